/*
 * Looks up one object by a fixed name when its registered handler runs, and logs the name if
 * found.
 */
#include "shell/SwitchSceneButton.h"

namespace vesmara {

void SwitchSceneButton::OnSwitchSceneButton() {
    if (SceneObject* sphere = GetEngine().Find("Sphere100"))
        GetEngine().GetLog().Write(sphere->Name());
}

void SwitchSceneButton::Describe(Binding<SwitchSceneButton>& b) {
    b.Handler("OnSwitchSceneButton", &SwitchSceneButton::OnSwitchSceneButton);
}

}  // namespace vesmara
