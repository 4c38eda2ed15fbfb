// VRKyakukanScene: the controller of the Kyakukan on-site screen, a two-area screen. A yes
// records both Kyakukan panoramas (4, then 5). The location service is started on start only
// when the visitor allows it.
#pragma once

#include "vr/TwoAreaScreen.h"
#include "worlds/KyakukanScene.h"

namespace vesmara {

class VRKyakukanScene : public TwoAreaScreen<KyakukanScene> {
public:
    VRKyakukanScene();

    void OnStart() override;
    static void Describe(Binding<VRKyakukanScene>& b);
};

}  // namespace vesmara
