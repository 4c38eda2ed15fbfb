// VRTrialScene: the introduction of the VR trial, the first of its three screens. Portrait,
// its content fitted to the safe area; the next button opens the choice of panoramas.
#pragma once

#include "shell/BaseSceneBehaviour.h"

namespace vesmara {

class RectTransform;

class VRTrialScene : public BaseSceneBehaviour {
public:
    Ref<RectTransform> panel;  // the content panel (screen data)

    void OnStart() override;
    // Opens "Resources/Scenes/VRTrialStart" with no table.
    void OnNextButtonButton();

    static void Describe(Binding<VRTrialScene>& b);
};

}  // namespace vesmara
