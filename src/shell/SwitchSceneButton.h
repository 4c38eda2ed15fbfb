// SwitchSceneButton: a development aid that writes the name of the active object named
// "Sphere100" to the log; without one it does nothing.
#pragma once

#include "platform/engine.h"

namespace vesmara {

class SwitchSceneButton : public Component {
public:
    void OnSwitchSceneButton();

    static void Describe(Binding<SwitchSceneButton>& b);
};

}  // namespace vesmara
