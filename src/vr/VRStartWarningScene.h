// VRStartWarningScene: the notice shown before the VR site selection. Its next button takes
// the notice off the stack and opens the selection in its place.
#pragma once

#include "shell/BaseSceneBehaviour.h"

namespace vesmara {

class VRStartWarningScene : public BaseSceneBehaviour {
public:
    static constexpr const char* kNextScene = "Resources/Scenes/VRStartTopScene";

    Ref<RectTransform> panel;  // content rectangle, fitted to the safe area (portrait form)

    void OnStart() override;
    // One pop, then a push of the selection: the stack ends ..., <below>, VRStartTopScene.
    void OnNextButton();

    static void Describe(Binding<VRStartWarningScene>& b);
};

}  // namespace vesmara
