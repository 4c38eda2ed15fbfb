/*
 * Recognises taps by following one finger from touch-down to release, frame by frame. Both ends
 * are resolved by ClickTargetAt, which climbs from the object hit to the nearest one that takes
 * taps, and both must give this handler's owner. A completed tap goes through OnPointerClick to
 * the ClickEvent, which calls the bound handlers and then the listeners.
 */
#include "shell/ClickHandler.h"

#include <glm/geometric.hpp>

#include "platform/engine.h"
#include "platform/ui.h"

namespace vesmara {

namespace {

// A disabled component does not count, so the climb goes on to the parent and an element further
// up can take the tap.
bool TakesTaps(const SceneObject& o) {
    if (const auto* c = o.GetComponent<ClickHandler>(); c && c->Enabled()) return true;
    if (const auto* b = o.GetComponent<Button>(); b && b->Enabled()) return true;
    if (const auto* t = o.GetComponent<Toggle>(); t && t->Enabled()) return true;
    return false;
}

bool UnderScrollView(const SceneObject* o) {
    for (; o; o = o->Parent())
        if (const auto* s = o->GetComponent<ScrollView>(); s && s->Enabled()) return true;
    return false;
}

}  // namespace

void ClickEvent::Invoke(SceneObject* element) const {
    for (const HandlerBinding& h : bound) h.Invoke();
    // A listener may add others; those wait for the next tap.
    const size_t count = listeners_.size();
    for (size_t i = 0; i < count; ++i) listeners_[i](element);
}

SceneObject* ClickTargetAt(Engine& engine, glm::vec2 point) {
    for (SceneObject* o = PointerHitObject(engine, point); o; o = o->Parent())
        if (TakesTaps(*o)) return o;
    return nullptr;
}

void ClickHandler::OnFrame() {
    const TouchInput& touch = GetEngine().Touch();
    for (int i = 0; i < touch.TouchCount(); ++i) {
        const TouchPoint& t = touch.GetTouch(i);
        switch (t.phase) {
            case TouchPhase::Began:
                // While one finger is tracked, further fingers going down are ignored. Comparing
                // with the owner leaves a tap on a nested button to that button.
                if (finger < 0 && ClickTargetAt(GetEngine(), t.position) == &Owner()) {
                    finger = t.fingerId;
                    fingerStart = t.position;
                    // Tested from the object actually hit, which may lie deeper than the owner, so
                    // a scroll view between the two counts as well.
                    overScrollView = UnderScrollView(PointerHitObject(GetEngine(), t.position));
                }
                break;
            case TouchPhase::Moved:
            case TouchPhase::Stationary:
                // Past the threshold a scroll view takes the touch as a drag.
                if (t.fingerId == finger && overScrollView &&
                    glm::length(t.position - fingerStart) >= PointerSystem::DragThresholdPixels)
                    finger = -1;
                break;
            case TouchPhase::Ended:
                if (t.fingerId != finger) break;
                // Released before the click is raised, so the handler is ready for a new touch
                // whether or not this one counts as a tap.
                finger = -1;
                if (ClickTargetAt(GetEngine(), t.position) == &Owner())
                    OnPointerClick({t.position, t.deltaPosition});
                break;
            case TouchPhase::Canceled:
                if (t.fingerId == finger) finger = -1;
                break;
        }
    }
}

void ClickHandler::OnPointerClick(const PointerEventData&) {
    clickHandler.Invoke(&Owner());
}

void ClickHandler::AddClickHandler(ClickEvent::Listener handler) {
    clickHandler.AddListener(std::move(handler));
}

void ClickHandler::Describe(Binding<ClickHandler>& b) {
    // The script operation raises the event directly with empty pointer data, skipping the touch
    // tracking and the hit test.
    b.Field("clickHandler", &ClickHandler::clickHandler)
        .Operation("OnPointerClick",
                   [](ClickHandler& self, ScriptArgs&) { self.OnPointerClick({}); });
}

}  // namespace vesmara
