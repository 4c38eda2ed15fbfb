/*
 * Carries the work common to the on-site screens: start, panels, sphere, mode layouts and debug
 * label. StartScreen fits the panel and starts LoadVRScene, which calls the derived class's hooks
 * in a fixed order and sets loaded last. Questions and warnings go through Prompt and Warn, which
 * both clear the open panels before creating their own. A mode change combines one layout call
 * with RemoveSphere, followed by MakeSphere when a panorama is wanted.
 */
#include "vr/VRScreen.h"

#include <charconv>

#include "positioning/LocationManager.h"
#include "settings/DataManager.h"
#include "settings/TextManager.h"
#include "shell/ConfirmPanel.h"
#include "shell/SceneManager.h"
#include "shell/WarningPanel.h"

namespace vesmara {

namespace {

// Takes null so that callers can pass unset layout references straight through.
void Show(SceneObject* object, bool shown) {
    if (object) object->SetActive(shown);
}

std::optional<std::string_view> Text(std::string_view key) {
    return TextManager::Get(key);
}

// Shortest decimal text that reads back to the same value, appended without allocating.
void AppendNumber(std::string& out, double value) {
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    // to_chars writes no terminating zero, so the end comes from result.ptr. The shortest form of
    // a double needs at most 24 characters, which fits the buffer; 0.5 appends "0.5".
    out.append(buffer.data(), result.ptr);
}

void AppendNumber(std::string& out, int value) {
    std::array<char, 16> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), result.ptr);
}

}  // namespace

void VRScreen::StartScreen(bool startLocation) {
    BaseSceneBehaviour::OnStart();
    // Stored before the load task starts, because entering the overview hands this aspect to the
    // world.
    actualAspect = FitSafeArea(panel.Get(), true);
    if (startLocation)
        if (LocationManager* lm = LocationManager::Instance())
            lm->StartLocation(kLocationAccuracy, kLocationAccuracy);
    StartTask(LoadVRScene());
}

FrameTask VRScreen::LoadVRScene() {
    while (!FindWorld()) co_await NextFrame{};
    // Comes after the wait for FindWorld, since the overview acts on the world's camera mode.
    OnFukanMode();
    co_await Seconds{kLoadSettleSeconds};
    if (!InAnyArea()) Warn();
    loaded = true;
}

void VRScreen::OnDestroy() {
    if (LocationManager* lm = LocationManager::Instance()) lm->StopLocation();
    ForgetWorld();
}

void VRScreen::doAlarm() {
    DataManager* data = DataManager::Instance();
    if (data && data->getAramActive() && seAlarm) seAlarm->Play();
}

bool VRScreen::ConfirmOpen() const {
    SceneObject* o = confirmPanel.Get();
    if (!o) return false;
    const ConfirmPanel* p = o->GetComponent<ConfirmPanel>();
    // An object without a ConfirmPanel component counts as open, so RemovePanel still destroys it.
    return !p || !p->Answered();
}

void VRScreen::RemovePanel() {
    if (ConfirmOpen()) {
        GetEngine().Destroy(confirmPanel.Get());
        // Dropping the reference at once makes ConfirmOpen false without depending on when the
        // object is really destroyed.
        confirmPanel = ObjectRef();
    }
    if (WarningOpen()) {
        // Destroyed before its time is up: the callback is never called.
        GetEngine().Destroy(warningPanel.Get());
        warningPanel = ObjectRef();
    }
}

void VRScreen::Prompt(bool& latch, std::string_view questionKey, std::string_view yesKey,
                      std::string_view noKey, std::function<void()> yes) {
    doAlarm();
    // The caller tests this latch on later frames; without it the question and the alarm would
    // start over on each one.
    latch = true;
    RemovePanel();
    confirmPanel = ConfirmPanel::CreateConfirmPanel(&Owner(), Text(questionKey), Text(yesKey),
                                                    Text(noKey), std::move(yes), nullptr);
}

void VRScreen::Warn() {
    RemovePanel();
    Ref<VRScreen> self(this);
    warningPanel =
        WarningPanel::CreateWarningPanel(&Owner(), Text(WarningKey()), kWarningSeconds, [self] {
            // Once the time is up WarningOpen turns false again, and TwoAreaPrompt may close
            // panels as before. The Ref covers a screen destroyed within those seconds.
            if (VRScreen* s = self.Get()) s->warningPanel = ObjectRef();
        });
}

void VRScreen::RemoveSphere() {
    if (SceneObject* s = sphere.Get()) {
        s->SetActive(false);
        GetEngine().Destroy(s);
    }
    sphere = ObjectRef();
}

void VRScreen::ShowBars(bool shown) {
    Show(header.Get(), shown);
    Show(subheader.Get(), shown);
    Show(footer.Get(), shown);
    Show(menuButton.Get(), shown);
    Show(backButton ? &backButton->Owner() : nullptr, shown);
}

void VRScreen::OverviewLayout() {
    ShowBars(true);
    Show(panorama.Get(), false);
    Show(vr.Get(), false);
}

void VRScreen::WalkLayout() {
    Show(panoramaCamera ? &panoramaCamera->Owner() : nullptr, false);
    ShowBars(false);
    Show(panorama.Get(), false);
    Show(vr.Get(), true);
}

void VRScreen::PanoramaLayout(bool withSwitch) {
    Show(panoramaCamera ? &panoramaCamera->Owner() : nullptr, true);
    ShowBars(false);
    Show(panorama.Get(), true);
    Show(switchButton ? &switchButton->Owner() : nullptr, withSwitch);
    Show(vr.Get(), false);
}

// Overwrites the reference without destroying what it held, so call RemoveSphere first or the
// earlier sphere stays in the scene with nothing pointing to it.
void VRScreen::MakeSphere(std::string_view path) {
    const std::string p(path);
    SceneManager* sm = SceneManager::Instance();
    sphere = sm ? sm->CreateInstance(p, nullptr) : GetEngine().Instantiate(p, nullptr);
}

void VRScreen::SetSwitchLabel(std::string_view key) {
    if (!switchButton) return;
    SceneObject* child = switchButton->Owner().FindChild("Text");
    if (Label* label = child ? child->GetComponent<Label>() : nullptr)
        label->text = std::string(Text(key).value_or(""));
}

// Entering A with both latches clear answers A; after Prompt sets latchA, later frames answer
// None. Stepping into B clears latchA and answers B, so a return to A asks again.
VRScreen::AreaToAsk VRScreen::TwoAreaPrompt(bool inA, bool inB, bool& latchA, bool& latchB) {
    if (inA) {
        latchB = false;
        return latchA ? AreaToAsk::None : AreaToAsk::A;
    }
    latchA = false;
    if (inB) return latchB ? AreaToAsk::None : AreaToAsk::B;
    latchB = false;
    // RemovePanel closes warnings too. Outside both areas this runs on each frame, so without the
    // test the warning from the load task would vanish almost at once.
    if (!WarningOpen()) RemovePanel();
    return AreaToAsk::None;
}

void VRScreen::WriteGpsStatus(Label* label, double latitude, double longitude,
                              double currentLatitude, double currentLongitude) {
    std::string& s = statusText_;
    s.clear();
    s += "[GpsStatus]\n";
    s += "\n Latitude:";
    AppendNumber(s, latitude);
    s += "\n Longitude:";
    AppendNumber(s, longitude);
    s += "\n CuLatitude:";
    AppendNumber(s, currentLatitude);
    s += "\n CuLongitude:";
    AppendNumber(s, currentLongitude);
    s += "\n currentResolution:";
    const Display& d = GetEngine().GetDisplay();
    AppendNumber(s, d.Width());
    s += " x ";
    AppendNumber(s, d.Height());
    s += " @ ";
    AppendNumber(s, GetEngine().FramesPerSecond());
    s += "Hz";
    label->text.assign(s);
}

void VRScreen::MoveOffset(float dx, float dy) {
    // Steps add up in the location manager, not in this screen: three calls of DebugMoveUp raise y
    // by about 0.00006 and leave x unchanged.
    if (LocationManager* lm = LocationManager::Instance()) {
        lm->offsetGPS.x += dx;
        lm->offsetGPS.y += dy;
    }
}

void VRScreen::DebugMoveUp() {
    MoveOffset(0.0f, kDebugStepDegrees);
}
void VRScreen::DebugMoveDown() {
    MoveOffset(0.0f, -kDebugStepDegrees);
}
void VRScreen::DebugMoveRight() {
    MoveOffset(kDebugStepDegrees, 0.0f);
}
void VRScreen::DebugMoveLeft() {
    MoveOffset(-kDebugStepDegrees, 0.0f);
}

}  // namespace vesmara
