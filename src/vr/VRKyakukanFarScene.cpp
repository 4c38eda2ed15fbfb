/*
 * Exposes the shared far-screen bindings for the Kyakukan type, adding none.
 */
#include "vr/VRKyakukanFarScene.h"

namespace vesmara {

void VRKyakukanFarScene::Describe(Binding<VRKyakukanFarScene>& b) {
    DescribeFar(b);
}

}  // namespace vesmara
