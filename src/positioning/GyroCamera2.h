// GyroCamera2: turns its camera with the phone's attitude and keeps the heading true by a
// correction taken from the compass's magnetic-field vector. On a phone without a gyroscope
// the camera turns with the magnetic heading alone.
//
// - Each fresh compass reading gives a target correction; the correction eases 10 % of the way
//   per frame toward it, or jumps when it is 45 degrees or more away. The camera's local
//   rotation is correction * attitude (in the engine's frame), written every frame.
// - MovementRange below 360 limits the yaw to +- half of it.
// - Compass watchdog: after 90 frames without a fresh reading the compass is switched off for
//   one frame and then on again. The first fresh reading after start does not reset it.
// - The sensors are switched on at start and left on when the camera goes.
// - Bad readings (NaN, a zero attitude, a field with no horizontal part) are skipped with one
//   log line when they begin; the camera keeps its rotation in a frame that has no usable one,
//   and without a gyroscope until the compass has given one usable heading.
//
// Sections: shared helpers of the orientation cameras · the camera.
#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <string>

#include "platform/binding.h"
#include "platform/ui.h"

namespace vesmara {

// --- Shared helpers of the orientation cameras ---

class Compass;

namespace orientation {

// v scaled to length 1; zero (never NaN) for a vector too short to have a direction.
glm::vec3 NormalizedOrZero(glm::vec3 v);
// An attitude the cameras can turn with: finite and not the zero quaternion.
bool UsableAttitude(glm::quat q);
// The horizontal part of the compass field as a rotation in the engine's frame:
// changeAxis(Inverse(LookRotation(f, -down))), where down is the gravity direction and f the
// field without its part along down. `usable` (when given) tells whether the field and gravity
// were finite and the field had a horizontal part.
glm::quat LevelledNorth(glm::vec3 raw, glm::vec3 gravity, bool* usable = nullptr);

// Text forms of the status labels, appended without a temporary string: numbers in shortest
// round-trip form ("0.5", "NaN"), vectors "(x, y, z)", quaternions "(x, y, z, w)".
void AppendNumber(std::string& out, double value);
void AppendNumber(std::string& out, float value);
void AppendVector(std::string& out, glm::vec3 v);
void AppendQuaternion(std::string& out, glm::quat q);
std::string QuaternionText(glm::quat q);
// The compass lines both status labels show: magnetic and true heading, the field's direction.
void AppendCompassLines(std::string& out, const Compass& compass);

// Sets `flag` and returns true when a condition begins (flag was clear); clears it otherwise.
// Bad input is logged once per episode this way.
bool Began(bool& flag, bool condition);

// True once when a sensor the system has switched on turns out not to work; the flag clears
// when it works. A sensor the system has switched off (the watchdog's pause) changes nothing.
template <class Sensor>
bool BecameUnavailable(bool& flag, const Sensor& sensor) {
    if (sensor.Enabled()) return flag = false;
    if (!sensor.EnabledAsSet() || flag) return false;
    return flag = true;
}

// Writes "Gyroscope unavailable" / "Compass unavailable" once when either sensor stops working.
void LogUnavailableSensors(Engine& engine, bool& noGyro, bool& noCompass);

}  // namespace orientation

// --- The camera ---

class GyroCamera2 : public Component {
public:
    static constexpr int compassTimeCheckLimit = 90;  // frames without a fresh compass reading
    static constexpr float kJumpDegrees = 45.0f;      // at or beyond: the correction jumps
    static constexpr float kEasing = 0.1f;            // of the remaining turn, per frame

    float MovementRange = 360.0f;  // degrees of yaw allowed (screen data); 360: no limit
    Ref<Label> GyroStatus;         // optional diagnostic label (screen data)

    void OnStart() override;
    void OnFrame() override;

    static bool isNaN(glm::quat q);  // any component NaN or infinite
    // A sensor quaternion (x, y, z, w) as (-x, -y, z, w): the sensors' frame to the engine's.
    static glm::quat changeAxis(glm::quat q);
    // The compass raw vector turned with the screen on Android: portrait upside down
    // (-x, -y, z), landscape right (y, -x, z), landscape left (-y, x, z); otherwise as read.
    static glm::vec3 compassRawVector();

    // --- Host side ---
    // Whether the app runs on Android (true unless a host says not).
    static void HostSetAndroid(bool android) { android_ = android; }
    static bool OnAndroid() { return android_; }

    static void Describe(Binding<GyroCamera2>& b);

private:
    void EaseCorrection();
    // A fresh compass reading: the watchdog is reset (except for the first one) and its time
    // kept. Returns whether the reading was fresh.
    bool TakeCompassTime();
    void RunWatchdog();
    void WriteStatus();

    double lastCompassUpdateTime = 0.0;  // compass timestamp of the last reading used
    glm::quat correction{1.0f, 0.0f, 0.0f, 0.0f};
    glm::quat targetCorrection{1.0f, 0.0f, 0.0f, 0.0f};
    int compassTimeCheck = 60;  // frames since the last fresh compass reading

    // Bad-input episodes, each logged once when it begins.
    bool badAttitude_ = false;
    bool badCompass_ = false;
    bool badHeading_ = false;
    bool headingTaken_ = false;  // without a gyroscope: a usable heading has been seen
    bool noGyro_ = false;
    bool noCompass_ = false;

    inline static bool android_ = true;
};

}  // namespace vesmara
