// VRKanzeonjiScene: the controller of the Kanzeonji on-site screen. Built like the Vesmara VR
// screen with two areas, A and B, decided from the newest fix (with the offset), not from the
// avatar's place in the model. A yes records both Kanzeonji panoramas (6, then 7) and shows
// the area's panorama.
//
// - The location service is started on start whatever the visitor's setting, then the compass.
// - Walk mode is reached only from a button and keeps prompting; there is no walk-mode watch.
// - GpsStatus, when set and shown, is rewritten every frame once the world is known.
#pragma once

#include "vr/VRScreen.h"
#include "worlds/KanzeonjiScene.h"

namespace vesmara {

class VRKanzeonjiScene : public VRScreen {
public:
    Ref<Label> GpsStatus;  // debug label (screen data); may be absent or hidden

    void OnFukanMode() override;
    void OnVRMode();
    void OnPanoramaKanzeonjiA();
    void OnPanoramaKanzeonjiB();

    void OnStart() override;
    void OnFrame() override;
    static void Describe(Binding<VRKanzeonjiScene>& b);

private:
    bool FindWorld() override;
    bool InAnyArea() override;
    void ForgetWorld() override { vrScene = Ref<KanzeonjiScene>(); }
    std::string_view WarningKey() const override { return "VRKanzeonjiScene_Warning"; }

    void Ask(bool& latch, std::string_view questionKey, void (VRKanzeonjiScene::*then)());
    void RecordBoth();
    void YesA();
    void YesB();
    void ShowPanorama(std::string_view sphereTemplate);

    Ref<KanzeonjiScene> vrScene;
    bool noKanzeonjiA = false;
    bool noKanzeonjiB = false;
};

}  // namespace vesmara
