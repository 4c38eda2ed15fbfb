// VRVesmaraScene: the controller of the Vesmara on-site screen. It shows the site from above,
// asks once per stay whether to view the area the avatar walks into (Minamimon, Nakamon,
// Seiden, Koden), records the four Vesmara panoramas on a yes and then shows a panorama
// (Minamimon with its Suzaku switch, Nakamon) or enters walk mode (Seiden, Koden).
//
// - Prompts run per frame once loaded, unless a panorama is shown or walk mode was entered
//   from a yes; a walk mode entered from a button keeps prompting.
// - Walk mode from a yes is watched each fixed step: leaving the entry area (or entering the
//   no-entry area) falls back to the overview with a warning; straying out of the walkable
//   zone warns once until the target is back inside it.
// - The overview clears the area latches (so an area still stood in asks again at once);
//   walk mode keeps them. noWarning survives every mode change.
#pragma once

#include "vr/VRScreen.h"
#include "worlds/VesmaraScene.h"

namespace vesmara {

class VRVesmaraScene : public VRScreen {
public:
    void OnFukanMode() override;
    void OnVRMode();
    void OnPanoramaMinamimon();
    void OnPanoramaNakamon();
    void OnSwitchMinamimon();

    void OnStart() override;
    void OnFrame() override;
    void OnFixedStep() override;
    static void Describe(Binding<VRVesmaraScene>& b);

private:
    bool FindWorld() override;
    bool InAnyArea() override;
    void ForgetWorld() override { vrScene = Ref<VesmaraScene>(); }
    std::string_view WarningKey() const override { return "VRVesmaraScene_Warning"; }

    void Ask(bool& latch, std::string_view questionKey, void (VRVesmaraScene::*then)());
    void RecordAll();
    void YesMinamimon();
    void YesNakamon();
    void YesSeiden();
    void YesKoden();

    Ref<VesmaraScene> vrScene;
    bool showSeidenMode = false;
    bool showKodenMode = false;
    bool noWarning = false;
    bool noMinamimon = false;
    bool noNakamon = false;
    bool noSeiden = false;
    bool noKoden = false;
    bool suzaku = false;
};

}  // namespace vesmara
