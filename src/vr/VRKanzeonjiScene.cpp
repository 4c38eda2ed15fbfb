/*
 * Supplies the Kanzeonji texts, spheres, collection numbers and area tests to the shared two-area
 * controller, which does the rest once StartScreen has run.
 */
#include "vr/VRKanzeonjiScene.h"

namespace vesmara {

namespace {
// The values are matched to TwoAreaSite's fields by position. Neighbours often share a type, so
// two swapped entries would still compile and, for example, show B's sphere for area A.
const TwoAreaSite kKanzeonji{"VRKanzeonjiScene_KanzeonjiA",      "VRKanzeonjiScene_KanzeonjiB",
                             "VRKanzeonjiScene_YesButton",       "VRKanzeonjiScene_NoButton",
                             "VRKanzeonjiScene_Warning",         "Prefabs/KanzeonjiASphere",
                             "Prefabs/KanzeonjiBSphere",         Common::CollectionName::KanzeonjiA,
                             Common::CollectionName::KanzeonjiB, &LocationManager::IsInKanzeonjiA,
                             &LocationManager::IsInKanzeonjiB};
}  // namespace

VRKanzeonjiScene::VRKanzeonjiScene() : TwoAreaScreen(kKanzeonji) {}

void VRKanzeonjiScene::OnStart() {
    StartScreen(true);
    GetEngine().GetCompass().SetEnabled(true);
}

void VRKanzeonjiScene::Describe(Binding<VRKanzeonjiScene>& b) {
    DescribeTwoArea(b, "noKanzeonjiA", "noKanzeonjiB", "OnPanoramaKanzeonjiA",
                    "OnPanoramaKanzeonjiB");
}

}  // namespace vesmara
