/*
 * Schedules one screen change at start and picks its target when the timer fires. OnStart does the
 * display and safe-area work, then Invoke names switchScene by text, so that text must stay equal
 * to the name registered in Describe.
 */
#include "shell/StartScene.h"

#include "platform/format.h"
#include "positioning/LocationManager.h"
#include "settings/DataManager.h"
#include "settings/TextManager.h"
#include "shell/SceneManager.h"

namespace vesmara {

void StartScene::OnStart() {
    Engine& e = GetEngine();
    e.GetDisplay().SetSleep(SleepTimeout::Never);
    BaseSceneBehaviour::OnStart();
    if (LocationManager* lm = LocationManager::Instance()) lm->safeArea = e.GetDisplay().SafeArea();
    Invoke("switchScene", 3.0f);
}

void StartScene::switchScene() {
    DataManager* data = DataManager::Instance();
    // Without a data manager isLang is false, which also keeps getLanguageType below from being
    // called on null.
    const bool isLang = data && data->isSetLanguageType();
    GetEngine().GetLog().Write("isLang:" + FormatBool(isLang));
    if (isLang) TextManager::Init(data->getLanguageType());
    if (SceneManager* sm = SceneManager::Instance())
        sm->ReplaceScene(
            std::string("Resources/Scenes/") + (isLang ? "HomeScene" : "LanguageSelectScene"),
            nullptr);
}

void StartScene::Describe(Binding<StartScene>& b) {
    BaseSceneBehaviour::Describe(b);
    b.Handler("switchScene", &StartScene::switchScene);
}

}  // namespace vesmara
