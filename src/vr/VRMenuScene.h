// VRMenuScene: a screen that writes its table to the log and brings the Vesmara on-site screen
// in beside itself, making that the active screen. Nothing in the guide opens it by path; a
// visit can push it (Resources/Scenes/VRMenuScene).
#pragma once

#include "shell/BaseSceneBehaviour.h"

namespace vesmara {

class VRMenuScene : public BaseSceneBehaviour {
public:
    static constexpr const char* kMixedScene = "Vesmara";

    void OnStart() override;

    static void Describe(Binding<VRMenuScene>& b);
};

}  // namespace vesmara
