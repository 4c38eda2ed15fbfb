// VRScreen: what the three on-site VR screen controllers share. The layout references, the
// panel and sphere handling, the alarm, the debug moves and the load task that waits for the
// site world; each controller adds its world, its areas and its modes.
//
// - A confirmation panel that has been answered, or a panel already gone, counts as closed.
// - RemoveSphere hides the sphere within the call and destroys it with the frame's destroys;
//   the reference is cleared at once.
// - The load task looks the world up every frame until it exists, enters the overview, waits
//   half a second, warns when the visitor stands in no area, and then marks the screen loaded.
#pragma once

#include <array>
#include <functional>
#include <string_view>

#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/ui.h"
#include "shell/BaseSceneBehaviour.h"

namespace vesmara {

class VRScreen : public BaseSceneBehaviour {
public:
    static constexpr float kDebugStepDegrees = 0.00002f;
    static constexpr float kWarningSeconds = 6.0f;
    static constexpr float kLoadSettleSeconds = 0.5f;
    static constexpr float kLocationAccuracy = 0.01f;

    // Layout (screen data).
    Ref<Camera> panoramaCamera;
    ObjectRef header;
    ObjectRef subheader;
    ObjectRef footer;
    ObjectRef menuButton;
    Ref<Button> backButton;
    ObjectRef panorama;
    ObjectRef vr;
    Ref<Button> switchButton;
    Ref<AudioSource> seAlarm;
    Ref<RectTransform> panel;

    void RemoveSphere();
    void DebugMoveUp();
    void DebugMoveDown();
    void DebugMoveRight();
    void DebugMoveLeft();

    virtual void OnFukanMode() = 0;

    void OnDestroy() override;

protected:
    // Portrait, the safe area and the location service; then the load task.
    void StartScreen(bool startLocation);
    FrameTask LoadVRScene();
    // Stores the site world when it exists (one diagnostic line per failed lookup).
    virtual bool FindWorld() = 0;
    virtual bool InAnyArea() = 0;
    virtual void ForgetWorld() = 0;
    virtual std::string_view WarningKey() const = 0;

    void doAlarm();
    void RemovePanel();
    bool ConfirmOpen() const;
    bool WarningOpen() const { return static_cast<bool>(warningPanel); }
    // Alarm, latch, panels removed, then the question with `yes` as its yes action.
    void Prompt(bool& latch, std::string_view questionKey, std::string_view yesKey,
                std::string_view noKey, std::function<void()> yes);
    // Panels removed, then the warning of this screen for six seconds.
    void Warn();

    // The layout of each mode (bars, panorama controls, walk controls, panorama camera).
    void ShowBars(bool shown);
    void OverviewLayout();
    void WalkLayout();
    void PanoramaLayout(bool withSwitch);
    void MakeSphere(std::string_view path);
    void SetSwitchLabel(std::string_view key);
    // The prompt of a two-area site, A tested before B: keeps the latches and answers which
    // area to ask about; leaving both closes an unanswered question unless a warning is open.
    enum class AreaToAsk { None, A, B };
    AreaToAsk TwoAreaPrompt(bool inA, bool inB, bool& latchA, bool& latchB);
    // The debug label of a two-area site; the text buffer is kept from frame to frame.
    void WriteGpsStatus(Label* label, double latitude, double longitude, double currentLatitude,
                        double currentLongitude);

    template <class T>
    static void DescribeScreen(Binding<T>& b);

    ObjectRef sphere;
    bool showPanoramaMode = false;
    bool loaded = false;
    ObjectRef confirmPanel;
    ObjectRef warningPanel;
    float actualAspect = 0.0f;

private:
    void MoveOffset(float dx, float dy);
    std::string statusText_;
};

template <class T>
void VRScreen::DescribeScreen(Binding<T>& b) {
    BaseSceneBehaviour::Describe(b);
    b.Field("panoramaCamera", &VRScreen::panoramaCamera);
    b.Field("header", &VRScreen::header);
    b.Field("subheader", &VRScreen::subheader);
    b.Field("footer", &VRScreen::footer);
    b.Field("menuButton", &VRScreen::menuButton);
    b.Field("backButton", &VRScreen::backButton);
    b.Field("panorama", &VRScreen::panorama);
    b.Field("vr", &VRScreen::vr);
    b.Field("switchButton", &VRScreen::switchButton);
    b.Field("seAlarm", &VRScreen::seAlarm);
    b.Field("panel", &VRScreen::panel);
    b.Field("sphere", &VRScreen::sphere);
    b.Field("showPanoramaMode", &VRScreen::showPanoramaMode);
    b.Field("loaded", &VRScreen::loaded);
    b.Field("confirmPanel", &VRScreen::confirmPanel);
    b.Field("warningPanel", &VRScreen::warningPanel);
    b.Field("actualAspect", &VRScreen::actualAspect);
    b.Handler("OnFukanMode", &VRScreen::OnFukanMode);
    b.Handler("RemoveSphere", &VRScreen::RemoveSphere);
    b.Handler("DebugMoveUp", &VRScreen::DebugMoveUp);
    b.Handler("DebugMoveDown", &VRScreen::DebugMoveDown);
    b.Handler("DebugMoveRight", &VRScreen::DebugMoveRight);
    b.Handler("DebugMoveLeft", &VRScreen::DebugMoveLeft);
    b.Handler("doAlarm", &VRScreen::doAlarm);
    b.Handler("RemovePanel", &VRScreen::RemovePanel);
    b.Operation("LoadVRScene", [](T& t, ScriptArgs&) { t.StartTask(t.LoadVRScene()); });
}

}  // namespace vesmara
