// LanguageSelectScene: the choice of one of the five languages. It is the first screen after
// start-up until a language has been chosen, and the menu and the settings screen lead back to
// it. On creation it switches on the toggle of the button of the current language; the buttons
// themselves (LanguageSelectButton) store the choice and open the home screen.
#pragma once

#include <string_view>

#include "settings/TextManager.h"
#include "shell/BaseSceneBehaviour.h"

namespace vesmara {

class LanguageSelectScene : public BaseSceneBehaviour {
public:
    Ref<RectTransform> panel;  // the content panel, fitted to the safe area (portrait form)

    // The name of the button that belongs to `lang`: "CHButton", "JAButton", "KOButton",
    // "CHTButton"; any other language, "ENButton".
    static std::string_view ButtonNameFor(LanguageId lang);

    void OnCreate() override;
    void OnStart() override;

    static void Describe(Binding<LanguageSelectScene>& b);
};

}  // namespace vesmara
