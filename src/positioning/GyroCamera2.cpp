/*
 * Composes the camera's rotation each frame from a fast source, the gyroscope's attitude, and a
 * slow one, a correction worked out from the compass. OnFrame reads the sensors into
 * targetCorrection, EaseCorrection moves correction toward it, and the product with the attitude
 * goes to the transform. TakeCompassTime and RunWatchdog share compassTimeCheck: the first clears
 * it on a fresh reading, the second counts it up, so the watchdog has to run after the sensor
 * branches. The orientation helpers at the top are free functions that keep no state of their own;
 * episode flags belong to the caller.
 */
#include "positioning/GyroCamera2.h"

#include <charconv>
#include <cmath>
#include <glm/geometric.hpp>

#include "platform/engine.h"
#include "platform/format.h"
#include "platform/math.h"

namespace vesmara {

// --- Shared helpers of the orientation cameras ---

namespace orientation {

namespace {

// Applied to the raw vectors and again to the field once its vertical part is gone.
constexpr float kShortestDirection = 1e-6f;

// A template so that a float is printed at its own precision: 0.1f gives "0.1", where widening it
// to double first would give "0.10000000149011612".
template <class F>
void AppendShortest(std::string& out, F value) {
    // NaN and infinity are caught before to_chars, which would spell them "nan" and "inf".
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "Infinity" : "-Infinity";
        return;
    }
    // The longest shortest-form double takes 24 characters, so 32 leave room to spare.
    char buf[32];
    // Adding zero turns a negative zero into a plain one: "-0" helps nobody reading the label.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value + F(0));
    if (ec != std::errc{}) {
        out += '0';
        return;
    }
    out.append(buf, end);
}

}  // namespace

glm::vec3 NormalizedOrZero(glm::vec3 v) {
    const float len = glm::length(v);
    if (std::isfinite(len) && len < kShortestDirection) return glm::vec3(0.0f);
    return v / len;  // a non-finite vector stays non-finite
}

// The dot product is the squared length, so the limit of 1e-6 rejects quaternions shorter than
// about 0.001.
bool UsableAttitude(glm::quat q) {
    return IsFinite(q) && glm::dot(q, q) > 1e-6f;
}

// The result is computed even when the input is unusable, so a caller must look at the flag before
// using it. Example: raw (0, 3, -4) and gravity (0, 0, -1) give f = (0, 0.6, -0.8); its part along
// down is 0.8, and taking that away leaves (0, 0.6, 0), which is usable.
glm::quat LevelledNorth(glm::vec3 raw, glm::vec3 gravity, bool* usable) {
    const glm::vec3 down = NormalizedOrZero(gravity);
    glm::vec3 f = NormalizedOrZero(raw);
    f -= glm::dot(down, f) * down;
    // After NormalizedOrZero down has length 1 or 0, and 0.5 merely tells the two apart. A field
    // parallel to gravity leaves f with almost no length and so no direction.
    if (usable)
        *usable = IsFinite(raw) && IsFinite(gravity) && glm::length(down) > 0.5f &&
                  glm::length(f) > kShortestDirection;
    return GyroCamera2::changeAxis(Inverse(LookRotation(f, -down)));
}

void AppendNumber(std::string& out, double value) {
    AppendShortest(out, value);
}

void AppendNumber(std::string& out, float value) {
    AppendShortest(out, value);
}

// Shows the field as the sensor gives it, without the screen turn that compassRawVector applies.
void AppendCompassLines(std::string& out, const Compass& compass) {
    out += "\n磁北からの角度:";
    AppendNumber(out, compass.MagneticHeading());
    out += "\n真北からの角度:";
    AppendNumber(out, compass.TrueHeading());
    out += "\n北方向 :";
    AppendVector(out, NormalizedOrZero(compass.RawVector()));
}

void AppendVector(std::string& out, glm::vec3 v) {
    out += '(';
    AppendNumber(out, v.x);
    out += ", ";
    AppendNumber(out, v.y);
    out += ", ";
    AppendNumber(out, v.z);
    out += ')';
}

void AppendQuaternion(std::string& out, glm::quat q) {
    out += '(';
    AppendNumber(out, q.x);
    out += ", ";
    AppendNumber(out, q.y);
    out += ", ";
    AppendNumber(out, q.z);
    out += ", ";
    AppendNumber(out, q.w);
    out += ')';
}

std::string QuaternionText(glm::quat q) {
    std::string s;
    AppendQuaternion(s, q);
    return s;
}

// For the conditions false, true, true, false, true it returns false, true, false, false, true. It
// must also be called with false conditions, or the flag stays set and the next episode goes
// unlogged.
bool Began(bool& flag, bool condition) {
    const bool began = condition && !flag;
    flag = condition;
    return began;
}

void LogUnavailableSensors(Engine& engine, bool& noGyro, bool& noCompass) {
    if (BecameUnavailable(noGyro, engine.Gyro())) engine.GetLog().Write("Gyroscope unavailable");
    if (BecameUnavailable(noCompass, engine.GetCompass()))
        engine.GetLog().Write("Compass unavailable");
}

}  // namespace orientation

// --- The camera ---

namespace {

// Arguments come in the order x, y, z, w. Callers look at a.Error() afterwards, before using the
// result.
glm::quat ScriptQuaternion(ScriptArgs& a) {
    return MakeQuat(a.Float(0), a.Float(1), a.Float(2), a.Float(3));
}

std::string WordsOf(glm::quat q) {
    return FormatFloat(q.x) + " " + FormatFloat(q.y) + " " + FormatFloat(q.z) + " " +
           FormatFloat(q.w);
}

std::string WordsOf(glm::vec3 v) {
    return FormatFloat(v.x) + " " + FormatFloat(v.y) + " " + FormatFloat(v.z);
}

}  // namespace

void GyroCamera2::OnStart() {
    Engine& engine = GetEngine();
    engine.Gyro().SetEnabled(true);
    engine.GetCompass().SetEnabled(true);
}

// The gyroscope has priority; the compass heading drives the camera only while the gyroscope is
// off. Either branch may leave haveRotation false, and then the transform is not touched.
void GyroCamera2::OnFrame() {
    Engine& engine = GetEngine();
    Gyroscope& gyro = engine.Gyro();
    Compass& compass = engine.GetCompass();
    orientation::LogUnavailableSensors(GetEngine(), noGyro_, noCompass_);

    glm::quat rotation = Identity();
    bool haveRotation = false;  // neither sensor on: this frame has no rotation to write
    if (gyro.Enabled()) {
        const glm::quat attitude = gyro.Attitude();
        const bool usable = orientation::UsableAttitude(attitude);
        if (orientation::Began(badAttitude_, !usable))
            engine.GetLog().Write("Unusable attitude ignored: " + WordsOf(attitude));
        const glm::quat g = changeAxis(attitude);
        // TakeCompassTime stands first so that it runs even with a bad attitude: the reading still
        // resets the watchdog, but it is used up without giving a target.
        if (TakeCompassTime() && usable) {
            bool levelled = false;
            const glm::vec3 raw = compassRawVector();
            const glm::vec3 gravity = gyro.Gravity();
            const glm::quat k = orientation::LevelledNorth(raw, gravity, &levelled) * Inverse(g) *
                                QuatFromEuler({0.0f, 0.0f, 180.0f});
            const bool good = levelled && !isNaN(k);
            if (orientation::Began(badCompass_, !good))
                engine.GetLog().Write("Unusable compass reading ignored: " + WordsOf(raw) +
                                      " gravity " + WordsOf(gravity));
            // After a bad reading the previous target stays, and the easing goes on toward it.
            if (good) targetCorrection = k;
        }
        if (usable) {
            // Runs in frames without a fresh reading too, so the correction keeps closing in
            // between compass updates.
            EaseCorrection();
            rotation = correction * g;
            haveRotation = true;
        }
    } else if (compass.Enabled()) {
        const float heading = compass.MagneticHeading();
        const bool good = std::isfinite(heading);
        if (orientation::Began(badHeading_, !good))
            engine.GetLog().Write("Unusable compass heading ignored: " + FormatFloat(heading));
        if (good) targetCorrection = QuatFromEuler({0.0f, heading, 0.0f});
        headingTaken_ = headingTaken_ || good;
        EaseCorrection();
        rotation = correction;
        // Before the first usable heading the correction holds nothing the compass said.
        haveRotation = headingTaken_;
        // Called only for the watchdog's sake: the heading above is read every frame, fresh or
        // not.
        TakeCompassTime();
    }

    if (haveRotation) {
        // EulerAngles reports yaw in 0..360, so each side of zero has its own test. With a range
        // of 90, half is 45: yaw 100 becomes 45, yaw 300 (60 to the other side) becomes 315, and
        // 330 stays. Only the written rotation is limited; correction is left as it is.
        if (MovementRange < 360.0f) {
            const glm::vec3 e = EulerAngles(rotation);
            const float half = MovementRange * 0.5f;
            if (e.y <= 180.0f && e.y > half)
                rotation = QuatFromEuler({e.x, half, e.z});
            else if (e.y > 180.0f && 360.0f - e.y > half)
                rotation = QuatFromEuler({e.x, 360.0f - half, e.z});
        }
        Owner().GetTransform().localRotation = rotation;
    }
    RunWatchdog();
    WriteStatus();
}

// A target 30 degrees away is approached by 3 degrees in this frame and 2.7 in the next; one 60
// degrees away is taken at once.
void GyroCamera2::EaseCorrection() {
    if (Angle(correction, targetCorrection) < kJumpDegrees)
        correction = Slerp(correction, targetCorrection, kEasing);
    else
        correction = targetCorrection;
}

bool GyroCamera2::TakeCompassTime() {
    const double stamp = GetEngine().GetCompass().Timestamp();
    // Written as a negated comparison so that a NaN timestamp counts as not fresh, like an
    // unchanged one.
    if (!(stamp > lastCompassUpdateTime)) return false;
    if (lastCompassUpdateTime > 0.0) compassTimeCheck = 0;
    lastCompassUpdateTime = stamp;
    return true;
}

// A fresh reading leaves the counter at 1 by the end of its frame; 90 frames later it reaches 91,
// and the compass goes off with the counter at -1. The next frame switches it on and counts to 0.
// Since the counter starts at 60, a compass silent from the start is restarted sooner.
void GyroCamera2::RunWatchdog() {
    Compass& compass = GetEngine().GetCompass();
    if (compassTimeCheck < 0) compass.SetEnabled(true);
    ++compassTimeCheck;
    if (compassTimeCheck > compassTimeCheckLimit) {
        compassTimeCheck = -1;
        compass.SetEnabled(false);
    }
}

// Runs last in the frame, so it shows the rotation just written, and a compassTimeCheck of -1 in
// the frame where the watchdog switched the compass off.
void GyroCamera2::WriteStatus() {
    Label* label = GyroStatus.Get();
    if (!label || !label->Owner().ActiveInHierarchy()) return;
    const Compass& compass = GetEngine().GetCompass();
    const glm::quat local = Owner().GetTransform().localRotation;
    std::string& t = label->text;  // rebuilt in place: its capacity is kept from frame to frame
    t.assign("[GyroCamera2]\n");
    t += "\nカメラ:";
    orientation::AppendQuaternion(t, local);
    t += "\nカメラang:";
    orientation::AppendVector(t, EulerAngles(local));
    orientation::AppendCompassLines(t, compass);
    t += "\n時間 :";
    orientation::AppendNumber(t, compass.Timestamp());
    t += "\ncompassTimeCheck :";
    char buf[16];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, compassTimeCheck);
    if (ec == std::errc{}) t.append(buf, end);
}

bool GyroCamera2::isNaN(glm::quat q) {
    return !IsFinite(q);
}

// Applying it twice gives the input back, and the length does not change, so a zero attitude stays
// zero.
glm::quat GyroCamera2::changeAxis(glm::quat q) {
    return MakeQuat(-q.x, -q.y, q.z, q.w);
}

glm::vec3 GyroCamera2::compassRawVector() {
    Engine* engine = Engine::CurrentOrNull();
    // Without an engine the zero vector comes back, which LevelledNorth reports as unusable.
    if (!engine) return glm::vec3(0.0f);
    const glm::vec3 v = engine->GetCompass().RawVector();
    if (!android_) return v;
    // Each case is a turn about the z axis, so z is kept: in landscape left a field of (1, 0, 0)
    // becomes (0, 1, 0).
    switch (engine->GetDisplay().Orientation()) {
        case ScreenOrientation::PortraitUpsideDown:
            return {-v.x, -v.y, v.z};
        case ScreenOrientation::LandscapeRight:
            return {v.y, -v.x, v.z};
        case ScreenOrientation::LandscapeLeft:
            return {-v.y, v.x, v.z};
        default:
            return v;
    }
}

void GyroCamera2::Describe(Binding<GyroCamera2>& b) {
    b.Field("lastCompassUpdateTime", &GyroCamera2::lastCompassUpdateTime);
    b.Field("correction", &GyroCamera2::correction);
    b.Field("targetCorrection", &GyroCamera2::targetCorrection);
    b.Field("MovementRange", &GyroCamera2::MovementRange);
    b.Field("GyroStatus", &GyroCamera2::GyroStatus);
    b.Field("compassTimeCheck", &GyroCamera2::compassTimeCheck);
    // A compile-time constant has no member pointer to bind, so it is offered as a read-only
    // query.
    b.Query("compassTimeCheckLimit", [](GyroCamera2&) { return compassTimeCheckLimit; });
    b.Query("compassRawVector", [](GyroCamera2&) { return compassRawVector(); });
    // Pure functions: a script call writes the result to the log ("changeAxis:(...)").
    b.Operation("changeAxis", [](GyroCamera2& c, ScriptArgs& a) {
        const glm::quat q = changeAxis(ScriptQuaternion(a));
        if (a.Error().empty())
            c.GetEngine().GetLog().Write("changeAxis:" + orientation::QuaternionText(q));
    });
    b.Operation("isNaN", [](GyroCamera2& c, ScriptArgs& a) {
        const bool nan = isNaN(ScriptQuaternion(a));
        if (a.Error().empty()) c.GetEngine().GetLog().Write("isNaN:" + FormatBool(nan));
    });
}

}  // namespace vesmara
