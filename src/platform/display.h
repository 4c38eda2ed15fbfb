// Display: screen size, safe area, orientation and allowed rotations, sleep timeout and the
// device orientation reported by the sensors. The host sets what the phone reports; the
// system sets orientation, rotation permissions and the sleep timeout.
#pragma once

#include <glm/vec4.hpp>
#include <span>

#include "platform/field_traits.h"
#include "platform/outbox.h"

namespace vesmara {

enum class ScreenOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    AutoRotation = 5
};
std::span<const EnumEntry> EnumEntries(ScreenOrientation);

enum class DeviceOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    FaceUp = 5,
    FaceDown = 6
};
std::span<const EnumEntry> EnumEntries(DeviceOrientation);

// The script's names: portrait, portrait-upside-down, landscape-left, landscape-right, ...
const char* OrientationWord(ScreenOrientation o);
bool ParseOrientationWord(std::string_view word, ScreenOrientation& out);
bool ParseDeviceOrientationWord(std::string_view word, DeviceOrientation& out);

enum class SleepTimeout { System = -2, Never = -1 };

class Display {
public:
    explicit Display(Outbox& out) : out_(out) {}

    // Size in pixels in the current orientation (width and height swap with the family).
    int Width() const;
    int Height() const;
    glm::vec4 SafeArea() const;  // x, y, width, height; pixels, origin bottom-left
    ScreenOrientation Orientation() const { return orientation_; }
    void SetOrientation(ScreenOrientation o);  // the system turns the screen
    bool AutoRotateAllowed(ScreenOrientation o) const;
    void SetAutoRotate(ScreenOrientation o, bool allowed);
    SleepTimeout Sleep() const { return sleep_; }
    void SetSleep(SleepTimeout timeout);
    DeviceOrientation Device() const { return device_; }

    // --- Host side ---
    void HostSetSize(int width, int height);  // in the current orientation
    void HostSetSafeArea(glm::vec4 area) { safeArea_ = area; safeAreaSet_ = true; }
    void HostSetOrientation(ScreenOrientation o) { orientation_ = o; }
    void HostSetDevice(DeviceOrientation d) { device_ = d; }

private:
    bool IsLandscape() const;
    Outbox& out_;
    int naturalWidth_ = 1080;
    int naturalHeight_ = 2280;
    glm::vec4 safeArea_{0.0f};
    bool safeAreaSet_ = false;
    ScreenOrientation orientation_ = ScreenOrientation::Portrait;
    bool allowed_[5] = {false, true, true, true, true};
    SleepTimeout sleep_ = SleepTimeout::System;
    DeviceOrientation device_ = DeviceOrientation::Portrait;
};

}  // namespace vesmara
