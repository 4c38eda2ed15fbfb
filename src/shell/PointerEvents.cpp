/*
 * Answers which interface object a touch lands on, by testing the collected elements from the last
 * drawn back to the first.
 */
#include "shell/PointerEvents.h"

#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

namespace vesmara {

namespace {

bool TakesPointer(const SceneObject& o) {
    if (const Button* b = o.GetComponent<Button>(); b && b->Enabled()) return true;
    if (const Toggle* t = o.GetComponent<Toggle>(); t && t->Enabled()) return true;
    if (const ScrollView* s = o.GetComponent<ScrollView>(); s && s->Enabled()) return true;
    // Every component is looked at, since an object may carry several Images and a disabled or
    // destroyed one must not hide another that takes presses.
    for (const auto& c : o.Components())
        if (const auto* image = dynamic_cast<const Image*>(c.get());
            image && !image->Destroyed() && image->Enabled() && image->raycastTarget)
            return true;
    return false;
}

}  // namespace

SceneObject* PointerHitObject(Engine& engine, glm::vec2 point) {
    // Kept between calls: a touch that starts allocates nothing once it has grown.
    thread_local std::vector<UiElement> elements;
    CollectUiElements(engine, elements);
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
        if (!RectContains(it->screenRect, point)) continue;
        if (it->clipped && !RectContains(it->clip, point)) continue;
        // An object that takes no pointer, such as a plain label, lets the touch through to what
        // lies behind it.
        if (TakesPointer(*it->object)) return it->object;
    }
    return nullptr;
}

}  // namespace vesmara
