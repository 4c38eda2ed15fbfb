// VRKyakukanScene: the controller of the Kyakukan on-site screen. Built like the Vesmara VR
// screen with two areas, A and B, decided from the newest fix (with the offset), not from the
// avatar's place in the model. A yes records both Kyakukan panoramas (4, then 5) and shows
// the area's panorama.
//
// - The location service is started on start only when the visitor allows it.
// - Walk mode is reached only from a button and keeps prompting; there is no walk-mode watch.
// - GpsStatus, when set and shown, is rewritten every frame once the world is known.
#pragma once

#include "vr/VRScreen.h"
#include "worlds/KyakukanScene.h"

namespace vesmara {

class VRKyakukanScene : public VRScreen {
public:
    Ref<Label> GpsStatus;  // debug label (screen data); may be absent or hidden

    void OnFukanMode() override;
    void OnVRMode();
    void OnPanoramaKyakukanA();
    void OnPanoramaKyakukanB();

    void OnStart() override;
    void OnFrame() override;
    static void Describe(Binding<VRKyakukanScene>& b);

private:
    bool FindWorld() override;
    bool InAnyArea() override;
    void ForgetWorld() override { vrScene = Ref<KyakukanScene>(); }
    std::string_view WarningKey() const override { return "VRKyakukanScene_Warning"; }

    void Ask(bool& latch, std::string_view questionKey, void (VRKyakukanScene::*then)());
    void RecordBoth();
    void YesA();
    void YesB();
    void ShowPanorama(std::string_view sphereTemplate);

    Ref<KyakukanScene> vrScene;
    bool noKyakukanA = false;
    bool noKyakukanB = false;
};

}  // namespace vesmara
