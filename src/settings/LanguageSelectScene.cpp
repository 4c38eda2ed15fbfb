/*
 * Turns the stored language into a button name, finds that button in the screen's object tree and
 * switches on the toggle held by its "Toggle" child; the start step then fits the panel to the
 * safe area.
 */
#include "settings/LanguageSelectScene.h"

#include "analytics/Gaplugin.h"
#include "platform/ui.h"
#include "settings/DataManager.h"
#include "settings/ScreenPictures.h"

namespace vesmara {

std::string_view LanguageSelectScene::ButtonNameFor(LanguageId lang) {
    switch (lang) {
        case 6:
            return "CHButton";
        case 22:
            return "JAButton";
        case 23:
            return "KOButton";
        case 41:
            return "CHTButton";
        default:
            return "ENButton";
    }
}

void LanguageSelectScene::OnCreate() {
    BaseSceneBehaviour::OnCreate();
    Engine& e = GetEngine();
    DataManager* data = DataManager::Instance();
    const LanguageId lang = data ? data->getLanguageType() : kLanguageNotChosen;
    const std::string_view name = Gaplugin::LanguageName(lang);
    // The log gets the number itself when LanguageName gives an empty name.
    e.GetLog().Write("lang:" + (name.empty() ? std::to_string(lang) : std::string(name)));
    SceneObject* button = FindInScreen(ScreenRoot(*this), ButtonNameFor(lang));
    SceneObject* holder = button ? button->FindChild("Toggle") : nullptr;
    Toggle* toggle = holder ? holder->GetComponent<Toggle>() : nullptr;
    // One test covers three cases: no such button, no "Toggle" child, or a child without a Toggle
    // component.
    if (!toggle) {
        e.GetLog().Warn("LanguageSelectScene: no toggle at " + std::string(ButtonNameFor(lang)) +
                        "/Toggle");
        return;
    }
    toggle->SetIsOn(true);
}

void LanguageSelectScene::OnStart() {
    BaseSceneBehaviour::OnStart();
    FitSafeArea(panel.Get(), false);
}

void LanguageSelectScene::Describe(Binding<LanguageSelectScene>& b) {
    BaseSceneBehaviour::Describe(b);
    b.Field("panel", &LanguageSelectScene::panel);
}

}  // namespace vesmara
