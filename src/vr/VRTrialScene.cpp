/*
 * Fits the panel to the safe area on start and, on a press of the next button, pushes the trial's
 * choice screen; with no scene manager the press does nothing.
 */
#include "vr/VRTrialScene.h"

#include "platform/ui.h"
#include "shell/SceneManager.h"

namespace vesmara {

void VRTrialScene::OnStart() {
    BaseSceneBehaviour::OnStart();
    FitSafeArea(panel.Get(), false);
}

void VRTrialScene::OnNextButtonButton() {
    if (SceneManager* sm = SceneManager::Instance())
        sm->PushScene("Resources/Scenes/VRTrialStart", nullptr);
}

void VRTrialScene::Describe(Binding<VRTrialScene>& b) {
    BaseSceneBehaviour::Describe(b);
    b.Field("panel", &VRTrialScene::panel);
    b.Handler("OnNextButtonButton", &VRTrialScene::OnNextButtonButton);
}

}  // namespace vesmara
