/*
 * Chooses between two behaviours from the table the screen was opened with. Without a
 * "switchSceneTime" entry the panorama button stays usable and pushes the panorama scene; with
 * one, the notice takes its place and a timed call to switchScene hands over to the far-screen
 * helpers.
 */
#include "vr/IwayaInfoScene.h"

#include "platform/ui.h"
#include "shell/SceneManager.h"
#include "vr/FarScreen.h"

namespace vesmara {

void IwayaInfoScene::OnStart() {
    BaseSceneBehaviour::OnStart();
    FitSafeArea(panel.Get(), true);
    SceneManager* sm = SceneManager::Instance();
    const SceneParam* param = sm ? sm->CurrentSceneParam().get() : nullptr;
    // A missing manager, a missing table and a table without the key all end here, with both
    // objects left as the scene data set them.
    if (!param || !param->contains(ParamValue(std::string("switchSceneTime")))) return;
    if (SceneObject* button = panoramaButton.Get()) button->SetActive(false);
    if (SceneObject* notice = warningPanel.Get()) notice->SetActive(true);
    // When no delay can be read, nothing is scheduled and the notice simply stays.
    if (const std::optional<float> seconds = farscreen::SwitchSceneTime(GetEngine(), param, false))
        Invoke("switchScene", *seconds);
}

void IwayaInfoScene::OnVRIwayaButton() {
    if (SceneManager* sm = SceneManager::Instance()) sm->PushScene(kPanoramaScene, nullptr);
}

void IwayaInfoScene::switchScene() {
    farscreen::SwitchScene(GetEngine());
}

void IwayaInfoScene::Describe(Binding<IwayaInfoScene>& b) {
    BaseSceneBehaviour::Describe(b);
    b.Field("panoramaButton", &IwayaInfoScene::panoramaButton);
    b.Field("warningPanel", &IwayaInfoScene::warningPanel);
    b.Field("panel", &IwayaInfoScene::panel);
    b.Handler("OnVRIwayaButton", &IwayaInfoScene::OnVRIwayaButton);
    b.Handler("switchScene", &IwayaInfoScene::switchScene);
}

}  // namespace vesmara
