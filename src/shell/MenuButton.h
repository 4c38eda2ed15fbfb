// MenuButton: the menu of the screens. It sits on the menu button template
// "Prefabs/MenuButton" and on the menu list template "Prefabs/MenuList"; their buttons call
// its handlers.
//
// - OnMenuButton puts the list where the button was (under the same parent, named "MenuList",
//   its language line showing the current language) and removes the button; OnCloseButton
//   does the reverse, so a screen shows one or the other.
// - The destination handlers report to analytics and navigate as the home screen's do; the
//   list stays open and goes with the screen it was on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"

namespace vesmara {

class MenuButton : public Component {
public:
    static constexpr std::string_view ButtonTemplate = "Prefabs/MenuButton";
    static constexpr std::string_view ListTemplate = "Prefabs/MenuList";
    static constexpr std::string_view LanguageLabelPath = "MenuBack/Line1/LanguageText";

    void OnVRStartButton();
    void OnVRTrialButton();
    void OnMapButton();
    void OnCollectionButton();
    void OnHelpButton();
    void OnApplyButton();
    void OnLanguageSelectButton();
    void OnMenuButton();
    void OnCloseButton();
    void OnTouchMenuList();

    static void Describe(Binding<MenuButton>& b);

private:
    bool CheckInstalledPackage(const std::string& packageName);
    std::string GetPackageName(const std::vector<std::string>& joApplicationInfoList,
                               int32_t index);
};

}  // namespace vesmara
