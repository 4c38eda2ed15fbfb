/*
 * Runs the screen as a state machine on three mode flags and one latch per area. OnFrame turns the
 * area under the avatar into a question, a yes records the panoramas and changes the mode, and
 * OnFixedStep watches a walk that began with a yes and can drop it back to the overview. Each mode
 * method sets flags, layout, sphere, camera and orientation together, so a mode should be changed
 * through these methods and not by its flag alone.
 */
#include "vr/VRVesmaraScene.h"

#include "collection/CollectionName.h"
#include "settings/DataManager.h"

namespace vesmara {

void VRVesmaraScene::OnStart() {
    LocationManager* lm = LocationManager::Instance();
    StartScreen(lm && lm->isEnabledByUser);
}

bool VRVesmaraScene::FindWorld() {
    vrScene = Ref<VesmaraScene>(VesmaraScene::Instance());
    return static_cast<bool>(vrScene);
}

// Koden counts here even where NowInDisable holds, although OnFrame asks nothing there.
bool VRVesmaraScene::InAnyArea() {
    VesmaraScene* w = vrScene.Get();
    return w && (w->NowInMinamimon() || w->NowInNakamon() || w->NowInSeiden() || w->NowInKoden());
}

void VRVesmaraScene::OnFrame() {
    if (!loaded || showSeidenMode || showKodenMode || showPanoramaMode) return;
    VesmaraScene* w = vrScene.Get();
    if (!w) return;
    // The areas are tested in a fixed order and the first match wins, so overlapping areas never
    // raise two questions in one frame. Each branch clears the latches of the other areas: going
    // from Nakamon to Seiden and back asks about Nakamon again.
    if (w->NowInMinamimon()) {
        noNakamon = noSeiden = noKoden = false;
        if (!noMinamimon)
            Ask(noMinamimon, "VRVesmaraScene_Minamimon", &VRVesmaraScene::YesMinamimon);
        return;
    }
    noMinamimon = false;
    if (w->NowInNakamon()) {
        noSeiden = noKoden = false;
        if (!noNakamon) Ask(noNakamon, "VRVesmaraScene_Nakamon", &VRVesmaraScene::YesNakamon);
        return;
    }
    noNakamon = false;
    if (w->NowInSeiden()) {
        noKoden = false;
        if (!noSeiden) Ask(noSeiden, "VRVesmaraScene_Seiden", &VRVesmaraScene::YesSeiden);
        return;
    }
    noSeiden = false;
    if (w->NowInKoden() && !w->NowInDisable()) {
        if (!noKoden) Ask(noKoden, "VRVesmaraScene_Koden", &VRVesmaraScene::YesKoden);
        return;
    }
    noKoden = false;
    // Outside the areas an open question no longer applies and its panel goes. A warning must
    // stay, because OnFixedStep raises it just after the return to the overview, when this method
    // starts running in full again.
    if (!WarningOpen()) RemovePanel();
}

void VRVesmaraScene::OnFixedStep() {
    if (!loaded || !(showSeidenMode || showKodenMode)) return;
    VesmaraScene* w = vrScene.Get();
    if (!w) return;
    // OnFukanMode lowers the mode flags, so the next step returns early and one departure gives
    // one warning.
    if (!w->TargetInEntry() || w->TargetInNoEntry()) {
        OnFukanMode();
        Warn();
    } else if (w->TargetInEnable()) {
        noWarning = false;
    } else if (!noWarning && !WarningOpen()) {
        Warn();
        noWarning = true;
    }
}

// The callback may run after this controller is gone, so it keeps a Ref and tests it instead of
// capturing a bare pointer.
void VRVesmaraScene::Ask(bool& latch, std::string_view questionKey,
                         void (VRVesmaraScene::*then)()) {
    Ref<VRVesmaraScene> self(this);
    Prompt(latch, questionKey, "VRVesmaraScene_YesButton", "VRVesmaraScene_NoButton", [self, then] {
        if (VRVesmaraScene* s = self.Get()) (s->*then)();
    });
}

void VRVesmaraScene::RecordAll() {
    DataManager* data = DataManager::Instance();
    if (!data) return;
    using Common::CollectionName;
    for (CollectionName n : {CollectionName::VesmaraMinamiMon, CollectionName::VesmaraNakaMon,
                             CollectionName::VesmaraSeiden, CollectionName::VesmaraKouden})
        data->setCollection(static_cast<int32_t>(n));
}

void VRVesmaraScene::YesMinamimon() {
    RecordAll();
    OnPanoramaMinamimon();
}

void VRVesmaraScene::YesNakamon() {
    RecordAll();
    OnPanoramaNakamon();
}

// The flag goes up before OnVRMode, which leaves it alone; it is what makes OnFixedStep watch this
// walk and OnFrame stop asking.
void VRVesmaraScene::YesSeiden() {
    RecordAll();
    showSeidenMode = true;
    OnVRMode();
}

void VRVesmaraScene::YesKoden() {
    RecordAll();
    showKodenMode = true;
    OnVRMode();
}

void VRVesmaraScene::OnFukanMode() {
    showSeidenMode = showKodenMode = showPanoramaMode = false;
    noMinamimon = noNakamon = noSeiden = noKoden = false;
    OverviewLayout();
    RemoveSphere();
    if (VesmaraScene* w = vrScene.Get()) w->SetFukanMode();
    DisplayRotation(ScreenOrientation::Portrait);
}

// Lowers only the panorama flag, so a walk begun with a yes keeps its Seiden or Koden flag.
void VRVesmaraScene::OnVRMode() {
    showPanoramaMode = false;
    WalkLayout();
    RemoveSphere();
    if (VesmaraScene* w = vrScene.Get()) w->SetFPSMode();
    DisplayRotation(ScreenOrientation::LandscapeLeft);
}

void VRVesmaraScene::OnPanoramaMinamimon() {
    showSeidenMode = showKodenMode = false;
    showPanoramaMode = true;
    PanoramaLayout(true);
    RemoveSphere();
    if (VesmaraScene* w = vrScene.Get()) w->CameraOff();
    // Must agree with the sphere and label set below, since OnSwitchMinamimon decides from it
    // which view comes next.
    suzaku = false;
    MakeSphere("Prefabs/VesmaraMinamimonSphere");
    SetSwitchLabel("VRVesmaraScene_PanoramaMinamimon");
    DisplayRotation(ScreenOrientation::LandscapeLeft);
}

void VRVesmaraScene::OnPanoramaNakamon() {
    showSeidenMode = showKodenMode = false;
    showPanoramaMode = true;
    PanoramaLayout(false);
    RemoveSphere();
    if (VesmaraScene* w = vrScene.Get()) w->CameraOff();
    MakeSphere("Prefabs/VesmaraNakamonSphere");
    DisplayRotation(ScreenOrientation::LandscapeLeft);
}

void VRVesmaraScene::OnSwitchMinamimon() {
    RemoveSphere();
    if (suzaku) {
        suzaku = false;
        MakeSphere("Prefabs/VesmaraMinamimonSphere");
        SetSwitchLabel("VRVesmaraScene_PanoramaMinamimon");
    } else {
        suzaku = true;
        MakeSphere("Prefabs/VesmaraSuzakuSphere");
        SetSwitchLabel("VRVesmaraScene_PanoramaSuzaku");
    }
}

void VRVesmaraScene::Describe(Binding<VRVesmaraScene>& b) {
    DescribeScreen(b);
    b.Field("vrScene", &VRVesmaraScene::vrScene);
    b.Field("showSeidenMode", &VRVesmaraScene::showSeidenMode);
    b.Field("showKodenMode", &VRVesmaraScene::showKodenMode);
    b.Field("noWarning", &VRVesmaraScene::noWarning);
    b.Field("noMinamimon", &VRVesmaraScene::noMinamimon);
    b.Field("noNakamon", &VRVesmaraScene::noNakamon);
    b.Field("noSeiden", &VRVesmaraScene::noSeiden);
    b.Field("noKoden", &VRVesmaraScene::noKoden);
    b.Field("suzaku", &VRVesmaraScene::suzaku);
    b.Handler("OnFukanMode", &VRVesmaraScene::OnFukanMode);
    b.Handler("OnVRMode", &VRVesmaraScene::OnVRMode);
    b.Handler("OnPanoramaMinamimon", &VRVesmaraScene::OnPanoramaMinamimon);
    b.Handler("OnPanoramaNakamon", &VRVesmaraScene::OnPanoramaNakamon);
    b.Handler("OnSwitchMinamimon", &VRVesmaraScene::OnSwitchMinamimon);
}

}  // namespace vesmara
