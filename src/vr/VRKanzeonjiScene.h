// VRKanzeonjiScene: the controller of the Kanzeonji on-site screen, a two-area screen. A yes
// records both Kanzeonji panoramas (6, then 7). The location service is started on start
// whatever the visitor's setting, then the compass.
#pragma once

#include "vr/TwoAreaScreen.h"
#include "worlds/KanzeonjiScene.h"

namespace vesmara {

class VRKanzeonjiScene : public TwoAreaScreen<KanzeonjiScene> {
public:
    VRKanzeonjiScene();

    void OnStart() override;
    static void Describe(Binding<VRKanzeonjiScene>& b);
};

}  // namespace vesmara
