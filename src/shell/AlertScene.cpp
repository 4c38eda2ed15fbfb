/*
 * Turns the screen upright, fits its panel and starts a three second delay, after which the home
 * scene replaces this one; without a scene manager at that moment, nothing happens.
 */
#include "shell/AlertScene.h"

#include "platform/ui.h"
#include "shell/SceneManager.h"

namespace vesmara {

void AlertScene::OnStart() {
    DisplayRotation(ScreenOrientation::Portrait);
    FitSafeArea(panel.Get(), false);
    Invoke("switchScene", 3.0f);
}

void AlertScene::switchScene() {
    if (SceneManager* sm = SceneManager::Instance())
        sm->ReplaceScene("Resources/Scenes/HomeScene", nullptr);
}

void AlertScene::Describe(Binding<AlertScene>& b) {
    BaseSceneBehaviour::Describe(b);
    b.Field("panel", &AlertScene::panel);
    b.Handler("switchScene", &AlertScene::switchScene);
}

}  // namespace vesmara
