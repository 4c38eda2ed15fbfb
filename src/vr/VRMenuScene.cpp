/*
 * On start, logs the table the screen was opened with, if there is one, then mixes in the
 * "Vesmara" scene; without a scene manager it does neither.
 */
#include "vr/VRMenuScene.h"

#include "diagnostics/Debugger.h"
#include "shell/SceneManager.h"

namespace vesmara {

void VRMenuScene::OnStart() {
    BaseSceneBehaviour::OnStart();
    SceneManager* sm = SceneManager::Instance();
    if (!sm) return;
    if (const SceneParamPtr& param = sm->CurrentSceneParam()) Debugger::Log(*param);
    sm->MixScene(kMixedScene);
}

void VRMenuScene::Describe(Binding<VRMenuScene>& b) {
    BaseSceneBehaviour::Describe(b);
}

}  // namespace vesmara
