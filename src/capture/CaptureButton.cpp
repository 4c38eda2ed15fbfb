#include "capture/CaptureButton.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/capture.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace vesmara {
namespace {

constexpr const char* kNoticeCanvas = "CopyRightCanvas";
constexpr const char* kLandscapeNotice = "CopyrightImg";
constexpr const char* kPortraitNotice = "CopyrightImg2";

// Climbs to the root of the hierarchy; null comes back as null, which SetInterfaceShown relies on.
SceneObject* Topmost(SceneObject* o) {
    while (o && o->Parent()) o = o->Parent();
    return o;
}

void SetShown(SceneObject* o, bool shown) {
    if (o) o->SetActive(shown);
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    // Moves day 0 to 1 March of year 0, so a leap day falls at the end of the counted year. For
    // 1970-01-01, z becomes 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10, which gives day
    // 1, month 1 and year 369 + 1600 + 1 = 1970.
    z += 719468;
    // Integer division rounds toward zero, so a negative z is shifted first to round down; doe
    // then stays within 0 to 146096.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts months from March, so 10 and 11 are January and February, which belong to the next
    // civil year.
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

}  // namespace

std::string CaptureButton::FileNameFor(double localClock) {
    // A clock the phone cannot show (not a number, or beyond a 64-bit count of seconds) reads as
    // the start of 1970 rather than as an undefined conversion.
    const double whole =
        std::isfinite(localClock) && std::fabs(localClock) < 9.0e15 ? std::floor(localClock) : 0.0;
    const auto seconds = static_cast<int64_t>(whole);
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    // A time before 1970 leaves a negative remainder, so one day is borrowed: -1 second becomes
    // day -1 and 86399, named 1969-12-31_23-59-59.
    if (rest < 0) rest += 86400, --days;
    int64_t year;
    unsigned month, day;
    CivilFromDays(days, year, month, day);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u_%02lld-%02lld-%02lld_vesmara.png",
                  static_cast<long long>(year), month, day, static_cast<long long>(rest / 3600),
                  static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
    return buf;
}

DeviceOrientation CaptureButton::getOrientation() const {
    const Display& d = GetEngine().GetDisplay();
    const DeviceOrientation o = d.Device();
    // A known orientation wins. Otherwise the display's shape decides, and a square one counts as
    // landscape.
    if (o != DeviceOrientation::Unknown) return o;
    return d.Width() < d.Height() ? DeviceOrientation::Portrait : DeviceOrientation::LandscapeLeft;
}

// Hiding and showing come before the task starts, so they are in place when the frame it captures
// is drawn. The sound is optional.
void CaptureButton::OnCaptureButton() {
    GetEngine().GetLog().Write("OnCaptureButton");
    if (se) se->Play();
    SetInterfaceShown(&Owner(), false);
    ShowNotice(getOrientation());
    CaptureScreenShot();
}

// Leaves the interface and notice as they are, so a caller that binds it directly must prepare the
// screen itself.
void CaptureButton::CaptureScreenShot() {
    StartTask(CaptureScreenTask(ObjectRef(&Owner())));
}

FrameTask CaptureButton::CaptureScreenTask(ObjectRef me) {
    Engine& engine = GetEngine();
    // Taken before any wait, so the name carries the time the task began, not the time the file
    // was written.
    const std::string fileName = FileNameFor(engine.LocalClock());
    engine.GetLog().Write("fileName:" + fileName);

    // The path is the camera folder and the clock's name only: nothing from outside reaches it.
    const std::string folder = engine.Phone().CameraFolder();
    if (folder.empty()) {
        Fail(me, "the phone names no camera folder");
        co_return;
    }
    if (!DirectoryExists(folder)) {
        engine.GetLog().Write("フォルダなしで作成");
        std::string error;
        if (!CreateDirectories(folder, error)) {
            Fail(me, error);
            co_return;
        }
    }
    const std::string path = JoinPath(folder, fileName);

    // The picture is this frame as drawn: interface hidden, notice shown.
    co_await EndOfFrame{};
    std::string error;
    if (!CaptureScreen(engine, path, error)) {
        Fail(me, error);
        co_return;
    }

    // Keeps the notice on screen for a second after the file is written. The file is announced to
    // the phone only on this path, once it exists.
    co_await Seconds{1.0f};
    HideNotice();
    SetInterfaceShown(me.Get(), true);
    engine.Phone().ScanFile(path);
}

void CaptureButton::SetInterfaceShown(SceneObject* me, bool shown) {
    // Only the root's Canvas component is switched; the root object itself stays active.
    if (SceneObject* top = Topmost(me))
        if (auto* canvas = top->GetComponent<Canvas>()) canvas->SetEnabled(shown);
}

void CaptureButton::ShowNotice(DeviceOrientation orientation) {
    SceneObject* notice = GetEngine().Find(kNoticeCanvas);
    if (!notice) return;
    // Any orientation but Portrait gets the landscape notice. Both are set each time, so one left
    // from an earlier capture cannot stay visible.
    const bool portrait = orientation == DeviceOrientation::Portrait;
    SetShown(notice->FindChild(kPortraitNotice), portrait);
    SetShown(notice->FindChild(kLandscapeNotice), !portrait);
}

void CaptureButton::HideNotice() {
    SceneObject* notice = GetEngine().Find(kNoticeCanvas);
    if (!notice) return;
    SetShown(notice->FindChild(kPortraitNotice), false);
    SetShown(notice->FindChild(kLandscapeNotice), false);
}

// Also covers failures before the capture, since the press has already changed the screen by then.
void CaptureButton::Fail(ObjectRef me, const std::string& why) {
    HideNotice();
    SetInterfaceShown(me.Get(), true);
    GetEngine().GetLog().Error("capture failed: " + why);
}

void CaptureButton::Describe(Binding<CaptureButton>& b) {
    b.Field("se", &CaptureButton::se);
    b.Handler("OnCaptureButton", &CaptureButton::OnCaptureButton);
    b.Handler("CaptureScreenShot", &CaptureButton::CaptureScreenShot);
    b.Query("getOrientation", &CaptureButton::getOrientation);
}

}  // namespace vesmara
