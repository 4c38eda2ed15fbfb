#include "vr/VRStartWarningScene.h"

#include "platform/ui.h"
#include "shell/SceneManager.h"

namespace vesmara {

void VRStartWarningScene::OnStart() {
    BaseSceneBehaviour::OnStart();
    FitSafeArea(panel.Get(), false);
}

void VRStartWarningScene::OnNextButton() {
    SceneManager* sm = SceneManager::Instance();
    if (!sm) return;
    // The pop asks for the screen below; the push in the same handler is the request that wins.
    sm->PopScene(nullptr, 1);
    sm->PushScene(kNextScene, nullptr);
}

void VRStartWarningScene::Describe(Binding<VRStartWarningScene>& b) {
    BaseSceneBehaviour::Describe(b);
    b.Field("panel", &VRStartWarningScene::panel);
    b.Handler("OnNextButton", &VRStartWarningScene::OnNextButton);
}

}  // namespace vesmara
