// IwayaInfoScene: the Iwaya castle information screen, the intermediate screen of the Iwaya
// site button. Opened with an empty table (the visitor is at the castle) it offers the button
// to the Iwaya panoramas and stays. Opened with a delay under "switchSceneTime" (the visitor is
// away) it hides that button, shows its notice and, after the delay, pushes the screen named
// under "Scene" with its own table: the map centred on Iwaya.
#pragma once

#include "shell/BaseSceneBehaviour.h"

namespace vesmara {

class IwayaInfoScene : public BaseSceneBehaviour {
public:
    static constexpr const char* kPanoramaScene = "Resources/Scenes/VRIwayaScene";

    ObjectRef panoramaButton;  // opens the Iwaya VR screen (screen data)
    ObjectRef warningPanel;    // the notice shown when the visitor is away (screen data)
    Ref<RectTransform> panel;  // content rectangle, fitted to the safe area (orientation form)

    void OnStart() override;
    void OnVRIwayaButton();
    void switchScene();

    static void Describe(Binding<IwayaInfoScene>& b);
};

}  // namespace vesmara
