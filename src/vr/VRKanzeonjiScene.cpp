#include "vr/VRKanzeonjiScene.h"

#include "collection/CollectionName.h"
#include "settings/DataManager.h"

namespace vesmara {

void VRKanzeonjiScene::OnStart() {
    StartScreen(true);
    GetEngine().GetCompass().SetEnabled(true);
}

bool VRKanzeonjiScene::FindWorld() {
    vrScene = Ref<KanzeonjiScene>(KanzeonjiScene::Instance());
    return static_cast<bool>(vrScene);
}

bool VRKanzeonjiScene::InAnyArea() {
    LocationManager* lm = LocationManager::Instance();
    return lm && (lm->IsInKanzeonjiA() || lm->IsInKanzeonjiB());
}

void VRKanzeonjiScene::OnFrame() {
    KanzeonjiScene* w = vrScene.Get();
    if (GpsStatus && GpsStatus->Owner().ActiveSelf() && w)
        WriteGpsStatus(GpsStatus.Get(), w->Latitude, w->Longitude, w->CurrentLatitude,
                       w->CurrentLongitude);
    if (!loaded || showPanoramaMode) return;
    LocationManager* lm = LocationManager::Instance();
    if (!lm) return;
    const bool inA = lm->IsInKanzeonjiA();
    const bool inB = !inA && lm->IsInKanzeonjiB();
    switch (TwoAreaPrompt(inA, inB, noKanzeonjiA, noKanzeonjiB)) {
        case AreaToAsk::A:
            Ask(noKanzeonjiA, "VRKanzeonjiScene_KanzeonjiA", &VRKanzeonjiScene::YesA);
            break;
        case AreaToAsk::B:
            Ask(noKanzeonjiB, "VRKanzeonjiScene_KanzeonjiB", &VRKanzeonjiScene::YesB);
            break;
        case AreaToAsk::None:
            break;
    }
}

void VRKanzeonjiScene::Ask(bool& latch, std::string_view questionKey,
                           void (VRKanzeonjiScene::*then)()) {
    Ref<VRKanzeonjiScene> self(this);
    Prompt(latch, questionKey, "VRKanzeonjiScene_YesButton", "VRKanzeonjiScene_NoButton",
           [self, then] {
               if (VRKanzeonjiScene* s = self.Get()) (s->*then)();
           });
}

void VRKanzeonjiScene::RecordBoth() {
    if (DataManager* data = DataManager::Instance()) {
        data->setCollection(static_cast<int32_t>(Common::CollectionName::KanzeonjiA));
        data->setCollection(static_cast<int32_t>(Common::CollectionName::KanzeonjiB));
    }
}

void VRKanzeonjiScene::YesA() {
    RecordBoth();
    OnPanoramaKanzeonjiA();
}

void VRKanzeonjiScene::YesB() {
    RecordBoth();
    OnPanoramaKanzeonjiB();
}

void VRKanzeonjiScene::OnFukanMode() {
    showPanoramaMode = false;
    noKanzeonjiA = noKanzeonjiB = false;
    OverviewLayout();
    RemoveSphere();
    if (KanzeonjiScene* w = vrScene.Get()) w->SetFukanMode(actualAspect);
    DisplayRotation(ScreenOrientation::Portrait);
}

void VRKanzeonjiScene::OnVRMode() {
    showPanoramaMode = false;
    WalkLayout();
    RemoveSphere();
    if (KanzeonjiScene* w = vrScene.Get()) w->SetFPSMode();
    DisplayRotation(ScreenOrientation::LandscapeLeft);
}

void VRKanzeonjiScene::ShowPanorama(std::string_view sphereTemplate) {
    showPanoramaMode = true;
    PanoramaLayout(false);
    RemoveSphere();
    if (KanzeonjiScene* w = vrScene.Get()) w->CameraOff();
    MakeSphere(sphereTemplate);
    DisplayRotation(ScreenOrientation::LandscapeLeft);
}

void VRKanzeonjiScene::OnPanoramaKanzeonjiA() {
    ShowPanorama("Prefabs/KanzeonjiASphere");
}

void VRKanzeonjiScene::OnPanoramaKanzeonjiB() {
    ShowPanorama("Prefabs/KanzeonjiBSphere");
}

void VRKanzeonjiScene::Describe(Binding<VRKanzeonjiScene>& b) {
    DescribeScreen(b);
    b.Field("GpsStatus", &VRKanzeonjiScene::GpsStatus);
    b.Field("vrScene", &VRKanzeonjiScene::vrScene);
    b.Field("noKanzeonjiA", &VRKanzeonjiScene::noKanzeonjiA);
    b.Field("noKanzeonjiB", &VRKanzeonjiScene::noKanzeonjiB);
    b.Handler("OnFukanMode", &VRKanzeonjiScene::OnFukanMode);
    b.Handler("OnVRMode", &VRKanzeonjiScene::OnVRMode);
    b.Handler("OnPanoramaKanzeonjiA", &VRKanzeonjiScene::OnPanoramaKanzeonjiA);
    b.Handler("OnPanoramaKanzeonjiB", &VRKanzeonjiScene::OnPanoramaKanzeonjiB);
}

}  // namespace vesmara
