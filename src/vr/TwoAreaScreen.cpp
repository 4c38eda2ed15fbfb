/*
 * Turns the visitor's position into questions about two areas and moves the screen between
 * overview, walk and panorama modes. OnFrame tests the areas through the member pointers in site_
 * and lets TwoAreaPrompt pick a question. A yes runs YesA or YesB and ends in ShowPanorama, whose
 * showPanoramaMode flag stops the prompting until overview or walk mode clears it.
 */
#include "vr/TwoAreaScreen.h"

#include "settings/DataManager.h"
#include "worlds/KanzeonjiScene.h"
#include "worlds/KyakukanScene.h"

namespace vesmara {

template <class World>
bool TwoAreaScreen<World>::FindWorld() {
    vrScene = Ref<World>(World::Instance());
    return static_cast<bool>(vrScene);
}

template <class World>
bool TwoAreaScreen<World>::InAnyArea() {
    LocationManager* lm = LocationManager::Instance();
    return lm && ((lm->*site_.inA)() || (lm->*site_.inB)());
}

template <class World>
void TwoAreaScreen<World>::OnFrame() {
    World* w = vrScene.Get();
    if (GpsStatus && GpsStatus->Owner().ActiveSelf() && w)
        WriteGpsStatus(GpsStatus.Get(), w->Latitude, w->Longitude, w->CurrentLatitude,
                       w->CurrentLongitude);
    // LoadVRScene sets loaded last, so no question opens before the overview is laid out and the
    // area warning has been decided.
    if (!loaded || showPanoramaMode) return;
    LocationManager* lm = LocationManager::Instance();
    if (!lm) return;
    const bool inA = (lm->*site_.inA)();
    // Where the areas overlap, A wins and B's test is not even run.
    const bool inB = !inA && (lm->*site_.inB)();
    switch (TwoAreaPrompt(inA, inB, noA, noB)) {
        case AreaToAsk::A:
            Ask(noA, site_.questionA, &TwoAreaScreen::YesA);
            break;
        case AreaToAsk::B:
            Ask(noB, site_.questionB, &TwoAreaScreen::YesB);
            break;
        case AreaToAsk::None:
            break;
    }
}

template <class World>
void TwoAreaScreen<World>::Ask(bool& latch, std::string_view questionKey,
                               void (TwoAreaScreen::*then)()) {
    // The answer may arrive after this screen is gone, so the closure keeps a Ref and looks the
    // screen up again instead of holding a bare pointer.
    Ref<TwoAreaScreen> self(this);
    Prompt(latch, questionKey, site_.yesKey, site_.noKey, [self, then] {
        if (TwoAreaScreen* s = self.Get()) (s->*then)();
    });
}

template <class World>
void TwoAreaScreen<World>::RecordBoth() {
    if (DataManager* data = DataManager::Instance()) {
        data->setCollection(static_cast<int32_t>(site_.numberA));
        data->setCollection(static_cast<int32_t>(site_.numberB));
    }
}

template <class World>
void TwoAreaScreen<World>::YesA() {
    RecordBoth();
    OnPanoramaA();
}

template <class World>
void TwoAreaScreen<World>::YesB() {
    RecordBoth();
    OnPanoramaB();
}

template <class World>
void TwoAreaScreen<World>::OnFukanMode() {
    showPanoramaMode = false;
    // With the latches cleared, a visitor still standing in an area is asked again. OnVRMode
    // leaves them alone, so a question already put is not repeated there.
    noA = noB = false;
    OverviewLayout();
    RemoveSphere();
    if (World* w = vrScene.Get()) w->SetFukanMode(actualAspect);
    DisplayRotation(ScreenOrientation::Portrait);
}

template <class World>
void TwoAreaScreen<World>::OnVRMode() {
    showPanoramaMode = false;
    WalkLayout();
    RemoveSphere();
    if (World* w = vrScene.Get()) w->SetFPSMode();
    DisplayRotation(ScreenOrientation::LandscapeLeft);
}

template <class World>
void TwoAreaScreen<World>::ShowPanorama(std::string_view sphereTemplate) {
    showPanoramaMode = true;
    PanoramaLayout(false);
    RemoveSphere();
    if (World* w = vrScene.Get()) w->CameraOff();
    MakeSphere(sphereTemplate);
    DisplayRotation(ScreenOrientation::LandscapeLeft);
}

// The member bodies live in this source file, so a further world type needs its own line here or
// its screen fails to link.
template class TwoAreaScreen<KanzeonjiScene>;
template class TwoAreaScreen<KyakukanScene>;

}  // namespace vesmara
