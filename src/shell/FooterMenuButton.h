// FooterMenuButton: the footer of the screens, with the home and settings buttons.
//
// - OnHomeButton pushes the home screen (reporting nothing): on the home screen itself the
//   stack ignores it, elsewhere the stack grows by one home entry.
// - OnSettingButton reports "Setting" and pushes the settings screen.
#pragma once

#include "platform/engine.h"

namespace vesmara {

class FooterMenuButton : public Component {
public:
    void OnSettingButton();
    void OnHomeButton();

    static void Describe(Binding<FooterMenuButton>& b);
};

}  // namespace vesmara
