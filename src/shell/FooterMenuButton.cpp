/*
 * Opens screens from the footer: settings through the shared home destinations, home by pushing
 * its scene path directly, which is skipped when there is no scene manager.
 */
#include "shell/FooterMenuButton.h"

#include "shell/HomeDestinations.h"
#include "shell/SceneManager.h"

namespace vesmara {

void FooterMenuButton::OnSettingButton() {
    home::OpenSetting(GetEngine());
}

void FooterMenuButton::OnHomeButton() {
    if (SceneManager* sm = SceneManager::Instance())
        sm->PushScene("Resources/Scenes/HomeScene", nullptr);
}

void FooterMenuButton::Describe(Binding<FooterMenuButton>& b) {
    b.Handler("OnSettingButton", &FooterMenuButton::OnSettingButton)
        .Handler("OnHomeButton", &FooterMenuButton::OnHomeButton);
}

}  // namespace vesmara
