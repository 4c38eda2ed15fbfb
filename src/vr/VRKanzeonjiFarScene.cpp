/*
 * Exposes the shared far-screen bindings for the Kanzeonji type, adding none.
 */
#include "vr/VRKanzeonjiFarScene.h"

namespace vesmara {

void VRKanzeonjiFarScene::Describe(Binding<VRKanzeonjiFarScene>& b) {
    DescribeFar(b);
}

}  // namespace vesmara
