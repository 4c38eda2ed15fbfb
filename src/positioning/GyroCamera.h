// GyroCamera: turns its camera with the phone. Each frame the camera covers a fifth of the way
// toward the gyroscope's attitude (in the engine's frame, looking down for a phone lying face
// up), or toward the compass heading on a phone without a gyroscope.
//
// - A north reading (magnetic heading, field direction, heading minus the attitude's yaw) is
//   taken at start and refreshed at most every 10 s of real time while the camera is nearly
//   level; the compass fallback turns with it (once a usable reading has been taken), and the
//   status label shows it.
// - The camera is left alone when it already sits exactly on the target.
// - Both sensors are switched on at start and off when the camera goes.
// - Bad readings (NaN, a zero attitude) are skipped with one log line when they begin: the
//   camera stays where it was. A sensor that was switched on but does not work is logged once.
#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/binding.h"
#include "platform/ui.h"

namespace vesmara {

class GyroCamera : public Component {
public:
    static constexpr double kNorthRefreshSeconds = 10.0;
    static constexpr float kLevelDegrees = 10.0f;  // tilt below which the camera counts as level
    static constexpr float kEasing = 0.2f;         // of the remaining turn, per frame

    float MovementRange = 360.0f;  // screen data; set to 360 on start
    Ref<Label> GyroStatus;         // optional diagnostic label (screen data)

    void OnStart() override;
    void OnFrame() override;
    void OnDestroy() override;

    // The heading correction for an attitude, from the levelled compass field; without the
    // compass, the attitude in the engine's frame as the camera would take it.
    glm::quat AdjustCompass(glm::quat gyro) const;
    // Takes a north reading when there is none yet, or when 10 s have passed and the camera's
    // reported pitch and roll are both below 10 degrees (reported in 0..360, so a tilt of 355
    // does not count as level). Nothing without the compass.
    void UpdateNorth();
    // Takes a north reading now (scripts and screen data call it "_UpdateNorth"). A reading
    // with a NaN or infinite value is skipped and the last one kept.
    void UpdateNorthNow();
    static bool isNaN(glm::quat q);  // any component NaN or infinite

    static void Describe(Binding<GyroCamera>& b);

private:
    void WriteStatus();

    glm::quat targetQuaternion{1.0f, 0.0f, 0.0f, 0.0f};  // the rotation eased toward (stored)
    float northOffset = 0.0f;     // degrees: north minus the attitude's yaw at the reading
    float north = 0.0f;           // degrees: magnetic heading at the reading
    glm::vec3 northVector{0.0f};  // compass raw vector at the reading, normalised
    float northTimestamp = 0.0f;  // seconds since start-up at the reading
    bool northTaken_ = false;     // a usable north reading has been taken

    // Bad-input episodes, each logged once when it begins.
    bool badAttitude_ = false;
    bool badCompass_ = false;
    bool noGyro_ = false;
    bool noCompass_ = false;
};

}  // namespace vesmara
