/*
 * Holds the screen state behind Display and the name tables for its enums. The size is stored
 * once, as the portrait size, and swapped on reading when the orientation is landscape, so turning
 * the screen needs no resize. The system's setters for orientation and sleep report real changes
 * through the outbox, while the host's setters only store what they are given.
 */
#include "platform/display.h"

#include <array>

namespace vesmara {

// The argument's value is unused; its type picks the overload. The table is static, so the
// returned span stays valid.
std::span<const EnumEntry> EnumEntries(ScreenOrientation) {
    static constexpr std::array<EnumEntry, 6> entries{{{"Unknown", 0},
                                                       {"Portrait", 1},
                                                       {"PortraitUpsideDown", 2},
                                                       {"LandscapeLeft", 3},
                                                       {"LandscapeRight", 4},
                                                       {"AutoRotation", 5}}};
    return entries;
}

std::span<const EnumEntry> EnumEntries(DeviceOrientation) {
    static constexpr std::array<EnumEntry, 7> entries{{{"Unknown", 0},
                                                       {"Portrait", 1},
                                                       {"PortraitUpsideDown", 2},
                                                       {"LandscapeLeft", 3},
                                                       {"LandscapeRight", 4},
                                                       {"FaceUp", 5},
                                                       {"FaceDown", 6}}};
    return entries;
}

namespace {
struct Word {
    const char* word;
    int value;
};
constexpr std::array<Word, 7> kWords{{{"unknown", 0},
                                      {"portrait", 1},
                                      {"portrait-upside-down", 2},
                                      {"landscape-left", 3},
                                      {"landscape-right", 4},
                                      {"face-up", 5},
                                      {"face-down", 6}}};
}  // namespace

const char* OrientationWord(ScreenOrientation o) {
    for (const Word& w : kWords)
        if (w.value == static_cast<int>(o)) return w.word;
    return "auto-rotation";
}

bool ParseOrientationWord(std::string_view word, ScreenOrientation& out) {
    // The limit of 4 refuses "face-up" and "face-down", whose values belong to DeviceOrientation.
    // On failure out is left untouched.
    for (const Word& w : kWords)
        if (word == w.word && w.value <= 4) return out = static_cast<ScreenOrientation>(w.value), true;
    return false;
}

bool ParseDeviceOrientationWord(std::string_view word, DeviceOrientation& out) {
    for (const Word& w : kWords)
        if (word == w.word) return out = static_cast<DeviceOrientation>(w.value), true;
    return false;
}

// Unknown and AutoRotation count as portrait here.
bool Display::IsLandscape() const {
    return orientation_ == ScreenOrientation::LandscapeLeft ||
           orientation_ == ScreenOrientation::LandscapeRight;
}

// With the default 1080 by 2280, landscape reads as 2280 by 1080.
int Display::Width() const { return IsLandscape() ? naturalHeight_ : naturalWidth_; }
int Display::Height() const { return IsLandscape() ? naturalWidth_ : naturalHeight_; }

glm::vec4 Display::SafeArea() const {
    // An area set by the host is returned as given, without swapping for orientation; the
    // full-screen default below follows the current one.
    if (safeAreaSet_) return safeArea_;
    return {0.0f, 0.0f, static_cast<float>(Width()), static_cast<float>(Height())};
}

void Display::SetOrientation(ScreenOrientation o) {
    // Setting the same orientation again emits nothing.
    if (o == orientation_) return;
    orientation_ = o;
    out_.Emit("orientation", {{"name", OrientationWord(o)}});
}

bool Display::AutoRotateAllowed(ScreenOrientation o) const {
    int i = static_cast<int>(o);
    // Only values 1 to 4 have a permission; the bound also keeps AutoRotation, 5, from reading
    // past the five-element array.
    return i >= 1 && i <= 4 && allowed_[i];
}

void Display::SetAutoRotate(ScreenOrientation o, bool allowed) {
    int i = static_cast<int>(o);
    if (i >= 1 && i <= 4) allowed_[i] = allowed;
}

void Display::SetSleep(SleepTimeout timeout) {
    if (timeout == sleep_) return;
    sleep_ = timeout;
    out_.Emit("sleep", {{"timeout", timeout == SleepTimeout::Never ? "never" : "system"}});
}

// Reads the current orientation, so a host changing both must set the orientation first. In
// landscape, 2280 by 1080 is stored as width 1080 and height 2280.
void Display::HostSetSize(int width, int height) {
    // Given in the current orientation; kept as the portrait size.
    naturalWidth_ = IsLandscape() ? height : width;
    naturalHeight_ = IsLandscape() ? width : height;
}

}  // namespace vesmara
