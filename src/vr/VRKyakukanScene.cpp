/*
 * Supplies the Kyakukan data to the shared two-area controller and lets the visitor's location
 * setting decide whether the service is started.
 */
#include "vr/VRKyakukanScene.h"

namespace vesmara {

namespace {
const TwoAreaSite kKyakukan{"VRKyakukanScene_KyakukanA",       "VRKyakukanScene_KyakukanB",
                            "VRKyakukanScene_YesButton",       "VRKyakukanScene_NoButton",
                            "VRKyakukanScene_Warning",         "Prefabs/KyakukanASphere",
                            "Prefabs/KyakukanBSphere",         Common::CollectionName::KyakukanA,
                            Common::CollectionName::KyakukanB, &LocationManager::IsInKyakunanA,
                            &LocationManager::IsInKyakunanB};
}  // namespace

// The base keeps a reference to kKyakukan and not a copy, so the data must outlive the screen;
// namespace scope ensures that.
VRKyakukanScene::VRKyakukanScene() : TwoAreaScreen(kKyakukan) {}

void VRKyakukanScene::OnStart() {
    LocationManager* lm = LocationManager::Instance();
    // Without a location manager this passes false; the load task starts either way.
    StartScreen(lm && lm->isEnabledByUser);
}

void VRKyakukanScene::Describe(Binding<VRKyakukanScene>& b) {
    DescribeTwoArea(b, "noKyakukanA", "noKyakukanB", "OnPanoramaKyakukanA", "OnPanoramaKyakukanB");
}

}  // namespace vesmara
