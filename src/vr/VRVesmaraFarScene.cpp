/*
 * Hands its binding to DescribeFar and registers nothing of its own.
 */
#include "vr/VRVesmaraFarScene.h"

namespace vesmara {

void VRVesmaraFarScene::Describe(Binding<VRVesmaraFarScene>& b) {
    DescribeFar(b);
}

}  // namespace vesmara
