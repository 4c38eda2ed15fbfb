/*
 * Eases its owner's local rotation towards a target each frame, taking the target from the
 * gyroscope's attitude or, while that sensor is off, from the compass heading. Both sensors are
 * switched on at start and off on destruction. Every frame first gives UpdateNorth the chance to
 * refresh the stored heading, then picks the target, turns the camera and rewrites the status
 * label. UpdateNorth decides when a reading is due and UpdateNorthNow takes it. The gyroscope's
 * target does not include northOffset.
 */
#include "positioning/GyroCamera.h"

#include <cmath>

#include "platform/engine.h"
#include "platform/format.h"
#include "platform/math.h"
#include "positioning/GyroCamera2.h"

namespace vesmara {

namespace {

// The camera's rotation for an attitude: the sensor frame turned into the engine's, with a
// phone lying face up looking down.
glm::quat CameraRotation(glm::quat attitude) {
    return QuatFromEuler({90.0f, 0.0f, 0.0f}) * GyroCamera2::changeAxis(attitude);
}

std::string WordsOf(glm::quat q) {
    return FormatFloat(q.x) + " " + FormatFloat(q.y) + " " + FormatFloat(q.z) + " " +
           FormatFloat(q.w);
}

}  // namespace

void GyroCamera::OnStart() {
    Engine& engine = GetEngine();
    engine.Gyro().SetEnabled(true);
    engine.GetCompass().SetEnabled(true);
    MovementRange = 360.0f;
    // Has to follow the enabling above, since UpdateNorth returns at once while the compass is
    // off.
    UpdateNorth();
}

void GyroCamera::OnDestroy() {
    Engine& engine = GetEngine();
    engine.Gyro().SetEnabled(false);
    engine.GetCompass().SetEnabled(false);
}

void GyroCamera::UpdateNorth() {
    Engine& engine = GetEngine();
    if (!engine.GetCompass().Enabled()) return;
    // Both fields at zero stand for no reading yet. A rejected reading leaves them so, and the
    // attempt is repeated on the next call.
    if (north == 0.0f && northTimestamp == 0.0f) UpdateNorthNow();
    if (engine.Time() - static_cast<double>(northTimestamp) < kNorthRefreshSeconds) return;
    // A refresh that is due waits until the camera's x and z angles are both within kLevelDegrees
    // of zero. Tilting the phone therefore postpones it, and the old north stays in use meanwhile.
    const glm::vec3 e = EulerAngles(Owner().GetTransform().localRotation);
    if (e.z < kLevelDegrees && e.z > -kLevelDegrees && e.x > -kLevelDegrees && e.x < kLevelDegrees)
        UpdateNorthNow();
}

void GyroCamera::UpdateNorthNow() {
    Engine& engine = GetEngine();
    const Compass& compass = engine.GetCompass();
    const float heading = compass.MagneticHeading();
    const glm::vec3 raw = compass.RawVector();
    if (orientation::Began(badCompass_, !std::isfinite(heading) || !IsFinite(raw)))
        engine.GetLog().Write("Unusable compass reading ignored: " + FormatFloat(heading) + " " +
                              FormatFloat(raw.x) + " " + FormatFloat(raw.y) + " " +
                              FormatFloat(raw.z));
    // Leaving before any field is written keeps the last good heading, its time and its vector
    // together as one set.
    if (badCompass_) return;
    northTaken_ = true;
    north = heading;
    northTimestamp = static_cast<float>(engine.Time());
    northVector = orientation::NormalizedOrZero(raw);
    const Gyroscope& gyro = engine.Gyro();
    // Without a usable attitude the previous offset stays. The difference is not wrapped: a
    // heading of 10 and a gyroscope y angle of 350 give -340.
    if (gyro.Enabled() && orientation::UsableAttitude(gyro.Attitude()))
        northOffset = north - EulerAngles(gyro.Attitude()).y;
}

void GyroCamera::OnFrame() {
    Engine& engine = GetEngine();
    const Gyroscope& gyro = engine.Gyro();
    orientation::LogUnavailableSensors(GetEngine(), noGyro_, noCompass_);
    // Runs before the target is chosen, so the compass branch below works with a heading taken in
    // this same frame.
    UpdateNorth();

    if (gyro.Enabled()) {
        const glm::quat attitude = gyro.Attitude();
        if (orientation::Began(badAttitude_, !orientation::UsableAttitude(attitude)))
            engine.GetLog().Write("Unusable attitude ignored: " + WordsOf(attitude));
        if (badAttitude_) return;  // the camera and its target stay as they were
        targetQuaternion = CameraRotation(attitude);
    } else if (engine.GetCompass().Enabled() && northTaken_) {
        // Without a usable reading yet (a compass giving NaN from the start) the heading would
        // be a made-up 0: the target stays as it is instead.
        targetQuaternion = QuatFromEuler({0.0f, north, 0.0f});
    }
    // The target is also a bound field and may be left from earlier when neither branch ran, so it
    // is checked here whatever its source. A NaN let through would stay in the camera's rotation,
    // because each Slerp starts from the last result.
    if (isNaN(targetQuaternion)) return;

    glm::quat& local = Owner().GetTransform().localRotation;
    // Each frame covers the share kEasing of the turn that is left, so the camera closes in on the
    // target without jumping to it.
    if (local != targetQuaternion) local = Slerp(local, targetQuaternion, kEasing);
    WriteStatus();
}

// Changes no state. With the compass off it falls back to the plain camera rotation for the
// attitude; otherwise it combines the levelled north, the inverse of the converted attitude and a
// half turn about z. OnFrame does not steer by the result, which goes to the label and to script
// calls.
glm::quat GyroCamera::AdjustCompass(glm::quat gyro) const {
    Engine& engine = GetEngine();
    const Compass& compass = engine.GetCompass();
    if (!compass.Enabled()) return CameraRotation(gyro);
    return orientation::LevelledNorth(compass.RawVector(), engine.Gyro().Gravity()) *
           Inverse(GyroCamera2::changeAxis(gyro)) * QuatFromEuler({0.0f, 0.0f, 180.0f});
}

// Tests for finite values, so infinities count as well as NaN.
bool GyroCamera::isNaN(glm::quat q) {
    return !IsFinite(q);
}

void GyroCamera::WriteStatus() {
    Label* label = GyroStatus.Get();
    // Leaving here spares the sensor reads and text building while there is no visible label.
    if (!label || !label->Owner().ActiveInHierarchy()) return;
    Engine& engine = GetEngine();
    const Gyroscope& gyro = engine.Gyro();
    const Compass& compass = engine.GetCompass();
    // Identity stands in while the gyroscope is off, so the lines below still have values to show.
    const glm::quat attitude = gyro.Enabled() ? gyro.Attitude() : Identity();
    const glm::quat adjust = AdjustCompass(attitude);
    std::string& t = label->text;  // rebuilt in place: its capacity is kept from frame to frame
    t.assign("\nカメラ:");
    orientation::AppendVector(t, EulerAngles(Owner().GetTransform().localRotation));
    t += "\ngyro:";
    orientation::AppendQuaternion(t, attitude);
    t += "\ngyro:";
    orientation::AppendVector(t, EulerAngles(attitude));
    orientation::AppendCompassLines(t, compass);
    t += "\nずれ :";
    orientation::AppendQuaternion(t, adjust);
    t += "\nずれ :";
    orientation::AppendVector(t, EulerAngles(adjust));
    t += "\nずれ :";
    orientation::AppendNumber(t, northOffset);
}

void GyroCamera::Describe(Binding<GyroCamera>& b) {
    b.Field("targetQuaternion", &GyroCamera::targetQuaternion);
    b.Field("MovementRange", &GyroCamera::MovementRange);
    b.Field("GyroStatus", &GyroCamera::GyroStatus);
    b.Field("northOffset", &GyroCamera::northOffset);
    b.Field("north", &GyroCamera::north);
    b.Field("northVector", &GyroCamera::northVector);
    b.Field("northTimestamp", &GyroCamera::northTimestamp);
    // This handler respects the refresh interval and the level test; the next one takes a reading
    // at once, whatever the state of either.
    b.Handler("UpdateNorth", &GyroCamera::UpdateNorth);
    b.Handler("_UpdateNorth", &GyroCamera::UpdateNorthNow);
    // The correction for the current attitude (identity without the gyroscope), as the status
    // label shows it.
    b.Query("AdjustCompass", [](GyroCamera& c) {
        const Gyroscope& gyro = c.GetEngine().Gyro();
        return c.AdjustCompass(gyro.Enabled() ? gyro.Attitude() : Identity());
    });
    // Pure functions with arguments: a script call writes the result to the log.
    b.Operation("AdjustCompass", [](GyroCamera& c, ScriptArgs& a) {
        const glm::quat q =
            c.AdjustCompass(MakeQuat(a.Float(0), a.Float(1), a.Float(2), a.Float(3)));
        // Asked after the arguments have been read, since reading them is what can raise the
        // error; a result from bad arguments is dropped without a log line.
        if (a.Error().empty())
            c.GetEngine().GetLog().Write("AdjustCompass:" + orientation::QuaternionText(q));
    });
    b.Operation("isNaN", [](GyroCamera& c, ScriptArgs& a) {
        const bool nan = isNaN(MakeQuat(a.Float(0), a.Float(1), a.Float(2), a.Float(3)));
        if (a.Error().empty()) c.GetEngine().GetLog().Write("isNaN:" + FormatBool(nan));
    });
}

}  // namespace vesmara
