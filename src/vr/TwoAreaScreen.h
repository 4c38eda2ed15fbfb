// TwoAreaScreen<World>: the controller shared by the two temple sites' on-site screens. Built
// like the Vesmara VR screen with two areas, A and B, decided from the newest fix (with the
// offset), not from the avatar's place in the model. A yes records both of the site's
// panoramas and shows the area's panorama.
//
// - Walk mode is reached only from a button and keeps prompting; there is no walk-mode watch.
// - GpsStatus, when set and shown, is rewritten every frame once the world is known.
// The sites differ only in the data of a TwoAreaSite and in how they start.
#pragma once

#include "collection/CollectionName.h"
#include "positioning/LocationManager.h"
#include "vr/VRScreen.h"

namespace vesmara {

struct TwoAreaSite {
    const char* questionA;  // text keys
    const char* questionB;
    const char* yesKey;
    const char* noKey;
    const char* warningKey;
    const char* sphereA;  // template paths
    const char* sphereB;
    Common::CollectionName numberA;  // recorded in this order on either yes
    Common::CollectionName numberB;
    bool (LocationManager::*inA)();
    bool (LocationManager::*inB)();
};

template <class World>
class TwoAreaScreen : public VRScreen {
public:
    Ref<Label> GpsStatus;  // debug label (screen data); may be absent or hidden

    void OnFukanMode() override;
    void OnVRMode();
    void OnPanoramaA() { ShowPanorama(site_.sphereA); }
    void OnPanoramaB() { ShowPanorama(site_.sphereB); }

    void OnFrame() override;

protected:
    explicit TwoAreaScreen(const TwoAreaSite& site) : site_(site) {}

    // The site's own names for the latches and the panorama handlers.
    template <class T>
    static void DescribeTwoArea(Binding<T>& b, const char* latchA, const char* latchB,
                                const char* panoramaA, const char* panoramaB) {
        DescribeScreen(b);
        b.Field("GpsStatus", &TwoAreaScreen::GpsStatus);
        b.Field("vrScene", &TwoAreaScreen::vrScene);
        b.Field(latchA, &TwoAreaScreen::noA);
        b.Field(latchB, &TwoAreaScreen::noB);
        b.Handler("OnFukanMode", &TwoAreaScreen::OnFukanMode);
        b.Handler("OnVRMode", &TwoAreaScreen::OnVRMode);
        b.Handler(panoramaA, &TwoAreaScreen::OnPanoramaA);
        b.Handler(panoramaB, &TwoAreaScreen::OnPanoramaB);
    }

private:
    bool FindWorld() override;
    bool InAnyArea() override;
    void ForgetWorld() override { vrScene = Ref<World>(); }
    std::string_view WarningKey() const override { return site_.warningKey; }

    void Ask(bool& latch, std::string_view questionKey, void (TwoAreaScreen::*then)());
    void RecordBoth();
    void YesA();
    void YesB();
    void ShowPanorama(std::string_view sphereTemplate);

    const TwoAreaSite& site_;
    Ref<World> vrScene;
    bool noA = false;
    bool noB = false;
};

}  // namespace vesmara
