#include "vr/VRKyakukanScene.h"

#include "collection/CollectionName.h"
#include "settings/DataManager.h"

namespace vesmara {

void VRKyakukanScene::OnStart() {
    LocationManager* lm = LocationManager::Instance();
    StartScreen(lm && lm->isEnabledByUser);
}

bool VRKyakukanScene::FindWorld() {
    vrScene = Ref<KyakukanScene>(KyakukanScene::Instance());
    return static_cast<bool>(vrScene);
}

bool VRKyakukanScene::InAnyArea() {
    LocationManager* lm = LocationManager::Instance();
    return lm && (lm->IsInKyakunanA() || lm->IsInKyakunanB());
}

void VRKyakukanScene::OnFrame() {
    KyakukanScene* w = vrScene.Get();
    if (GpsStatus && GpsStatus->Owner().ActiveSelf() && w)
        WriteGpsStatus(GpsStatus.Get(), w->Latitude, w->Longitude, w->CurrentLatitude,
                       w->CurrentLongitude);
    if (!loaded || showPanoramaMode) return;
    LocationManager* lm = LocationManager::Instance();
    if (!lm) return;
    const bool inA = lm->IsInKyakunanA();
    const bool inB = !inA && lm->IsInKyakunanB();
    switch (TwoAreaPrompt(inA, inB, noKyakukanA, noKyakukanB)) {
        case AreaToAsk::A:
            Ask(noKyakukanA, "VRKyakukanScene_KyakukanA", &VRKyakukanScene::YesA);
            break;
        case AreaToAsk::B:
            Ask(noKyakukanB, "VRKyakukanScene_KyakukanB", &VRKyakukanScene::YesB);
            break;
        case AreaToAsk::None:
            break;
    }
}

void VRKyakukanScene::Ask(bool& latch, std::string_view questionKey,
                          void (VRKyakukanScene::*then)()) {
    Ref<VRKyakukanScene> self(this);
    Prompt(latch, questionKey, "VRKyakukanScene_YesButton", "VRKyakukanScene_NoButton",
           [self, then] {
               if (VRKyakukanScene* s = self.Get()) (s->*then)();
           });
}

void VRKyakukanScene::RecordBoth() {
    if (DataManager* data = DataManager::Instance()) {
        data->setCollection(static_cast<int32_t>(Common::CollectionName::KyakukanA));
        data->setCollection(static_cast<int32_t>(Common::CollectionName::KyakukanB));
    }
}

void VRKyakukanScene::YesA() {
    RecordBoth();
    OnPanoramaKyakukanA();
}

void VRKyakukanScene::YesB() {
    RecordBoth();
    OnPanoramaKyakukanB();
}

void VRKyakukanScene::OnFukanMode() {
    showPanoramaMode = false;
    noKyakukanA = noKyakukanB = false;
    OverviewLayout();
    RemoveSphere();
    if (KyakukanScene* w = vrScene.Get()) w->SetFukanMode(actualAspect);
    DisplayRotation(ScreenOrientation::Portrait);
}

void VRKyakukanScene::OnVRMode() {
    showPanoramaMode = false;
    WalkLayout();
    RemoveSphere();
    if (KyakukanScene* w = vrScene.Get()) w->SetFPSMode();
    DisplayRotation(ScreenOrientation::LandscapeLeft);
}

void VRKyakukanScene::ShowPanorama(std::string_view sphereTemplate) {
    showPanoramaMode = true;
    PanoramaLayout(false);
    RemoveSphere();
    if (KyakukanScene* w = vrScene.Get()) w->CameraOff();
    MakeSphere(sphereTemplate);
    DisplayRotation(ScreenOrientation::LandscapeLeft);
}

void VRKyakukanScene::OnPanoramaKyakukanA() {
    ShowPanorama("Prefabs/KyakukanASphere");
}

void VRKyakukanScene::OnPanoramaKyakukanB() {
    ShowPanorama("Prefabs/KyakukanBSphere");
}

void VRKyakukanScene::Describe(Binding<VRKyakukanScene>& b) {
    DescribeScreen(b);
    b.Field("GpsStatus", &VRKyakukanScene::GpsStatus);
    b.Field("vrScene", &VRKyakukanScene::vrScene);
    b.Field("noKyakukanA", &VRKyakukanScene::noKyakukanA);
    b.Field("noKyakukanB", &VRKyakukanScene::noKyakukanB);
    b.Handler("OnFukanMode", &VRKyakukanScene::OnFukanMode);
    b.Handler("OnVRMode", &VRKyakukanScene::OnVRMode);
    b.Handler("OnPanoramaKyakukanA", &VRKyakukanScene::OnPanoramaKyakukanA);
    b.Handler("OnPanoramaKyakukanB", &VRKyakukanScene::OnPanoramaKyakukanB);
}

}  // namespace vesmara
