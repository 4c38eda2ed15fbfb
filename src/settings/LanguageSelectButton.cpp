/*
 * Carries a language button's press through in order: log, store, load the texts, then push the
 * home scene, which is therefore requested only after TextManager::Init has been called for the
 * new language.
 */
#include "settings/LanguageSelectButton.h"

#include "analytics/Gaplugin.h"
#include "platform/engine.h"
#include "settings/DataManager.h"
#include "shell/SceneManager.h"

namespace vesmara {

void LanguageSelectButton::OnLanguageSelectButton() {
    const std::string_view name = Gaplugin::LanguageName(languageType);
    GetEngine().GetLog().Write("select:" +
                               (name.empty() ? std::to_string(languageType) : std::string(name)));
    // Without a DataManager the choice is not stored, but the texts are still loaded.
    if (DataManager* data = DataManager::Instance()) data->setLanguageType(languageType);
    TextManager::Init(languageType);
    if (SceneManager* sm = SceneManager::Instance())
        sm->PushScene("Resources/Scenes/HomeScene", nullptr);
}

void LanguageSelectButton::Describe(Binding<LanguageSelectButton>& b) {
    b.Field("languageType", &LanguageSelectButton::languageType);
    b.Handler("OnLanguageSelectButton", &LanguageSelectButton::OnLanguageSelectButton);
}

}  // namespace vesmara
