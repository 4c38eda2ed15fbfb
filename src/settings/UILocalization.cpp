/*
 * Looks the key up and writes the result to one target on the owner, trying the label before the
 * image; the value is kept even when neither exists.
 */
#include "settings/UILocalization.h"

#include "platform/engine.h"
#include "platform/ui.h"
#include "settings/TextManager.h"

namespace vesmara {

void UILocalization::translation() {
    const std::optional<std::string_view> found = TextManager::Get(key);
    if (!found) {
        value.clear();
        return;
    }
    // Copied, because the view found lasts only until the next Init.
    value = *found;
    SceneObject& owner = Owner();
    if (Label* label = owner.GetComponent<Label>()) {
        label->text = value;
        return;
    }
    if (Image* image = owner.GetComponent<Image>()) {
        // Here the value is a resource path, so it is checked before the sprite changes.
        if (!GetEngine().Resources().HasImage(value)) {
            GetEngine().GetLog().Warn("UILocalization " + owner.Path() + ": no image \"" + value +
                                      "\" for key \"" + key + "\"; picture kept");
            return;
        }
        image->sprite = value;
    }
}

void UILocalization::Describe(Binding<UILocalization>& b) {
    b.Field("key", &UILocalization::key);
    b.Field("value", &UILocalization::value);
    b.Operation("translation", [](UILocalization& self, ScriptArgs&) { self.translation(); });
}

}  // namespace vesmara
