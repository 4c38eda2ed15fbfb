#include "platform/math.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <glm/gtc/matrix_transform.hpp>

namespace vesmara {

namespace {

using DQuat = glm::dquat;
using DVec3 = glm::dvec3;

constexpr double kDegToRad = std::numbers::pi / 180.0;
constexpr double kRadToDeg = 180.0 / std::numbers::pi;

// Below this cos(pitch) the pitch is taken as exactly +-90 degrees and roll is folded into yaw.
// Well above the rounding noise of a float quaternion built for a pitch of 90 degrees.
constexpr double kGimbalCos = 1e-5;

DQuat ToDouble(glm::quat q) {
    return DQuat(q.w, q.x, q.y, q.z);
}

glm::quat ToFloat(const DQuat& q) {
    return MakeQuat(static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z),
                    static_cast<float>(q.w));
}

DQuat NormalizedD(DQuat q) {
    const double len = std::sqrt(glm::dot(q, q));
    if (!std::isfinite(len)) return q;
    if (len < 1e-30) return DQuat(1.0, 0.0, 0.0, 0.0);
    return q / len;
}

DQuat AxisTurn(double degrees, const DVec3& unitAxis) {
    const double half = degrees * kDegToRad * 0.5;
    const double s = std::sin(half);
    return DQuat(std::cos(half), unitAxis.x * s, unitAxis.y * s, unitAxis.z * s);
}

// Wraps radians into (-pi, pi].
double WrapPi(double a) {
    a = std::remainder(a, 2.0 * std::numbers::pi);
    return a <= -std::numbers::pi ? a + 2.0 * std::numbers::pi : a;
}

// Degrees in [0, 360) as a float, without rounding up to 360 or keeping a negative zero.
float ReportDegrees(double radians) {
    double deg = std::fmod(radians * kRadToDeg, 360.0);
    if (deg < 0.0) deg += 360.0;
    const float out = static_cast<float>(deg) + 0.0f;
    return out >= 360.0f ? 0.0f : out;
}

DQuat FromToD(DVec3 from, DVec3 to) {
    const double fromLen = glm::length(from);
    const double toLen = glm::length(to);
    if (!(fromLen > 0.0) || !(toLen > 0.0)) return DQuat(1.0, 0.0, 0.0, 0.0);
    from /= fromLen;
    to /= toLen;
    const double d = glm::dot(from, to);
    if (d < -1.0 + 1e-12) {
        // Opposite: half a turn about any axis square to from.
        DVec3 axis = glm::cross(from, DVec3(1.0, 0.0, 0.0));
        if (glm::dot(axis, axis) < 1e-12) axis = glm::cross(from, DVec3(0.0, 1.0, 0.0));
        axis = glm::normalize(axis);
        return DQuat(0.0, axis.x, axis.y, axis.z);
    }
    const DVec3 c = glm::cross(from, to);
    return NormalizedD(DQuat(1.0 + d, c.x, c.y, c.z));
}

}  // namespace

glm::quat MakeQuat(float x, float y, float z, float w) {
    return glm::quat(w, x, y, z);
}

glm::quat Identity() {
    return MakeQuat(0.0f, 0.0f, 0.0f, 1.0f);
}

glm::quat QuatFromEuler(glm::vec3 degrees) {
    const DQuat qx = AxisTurn(degrees.x, DVec3(1.0, 0.0, 0.0));
    const DQuat qy = AxisTurn(degrees.y, DVec3(0.0, 1.0, 0.0));
    const DQuat qz = AxisTurn(degrees.z, DVec3(0.0, 0.0, 1.0));
    return ToFloat(qy * qx * qz);
}

glm::vec3 EulerAngles(glm::quat q) {
    const DQuat d = NormalizedD(ToDouble(q));
    const double x = d.x, y = d.y, z = d.z, w = d.w;
    // Entries of the rotation matrix R = Ry * Rx * Rz (row, column).
    const double r00 = 1.0 - 2.0 * (y * y + z * z);
    const double r01 = 2.0 * (x * y - w * z);
    const double r02 = 2.0 * (x * z + w * y);
    const double r10 = 2.0 * (x * y + w * z);
    const double r11 = 1.0 - 2.0 * (x * x + z * z);
    const double r12 = 2.0 * (y * z - w * x);
    const double r20 = 2.0 * (x * z - w * y);
    const double r21 = 2.0 * (y * z + w * x);
    const double r22 = 1.0 - 2.0 * (x * x + y * y);

    // Row 1 is (cos x sin z, cos x cos z, -sin x).
    const double cosPitch = std::sqrt(r10 * r10 + r11 * r11);
    const double pitch = std::atan2(-r12, cosPitch);
    const bool pitchUp = r12 <= 0.0;
    // yaw - roll is well conditioned near pitch +90, yaw + roll near -90:
    // r01 - r20 = (1 + sin x) sin(y - z), r00 + r21 = (1 + sin x) cos(y - z),
    // -r01 - r20 = (1 - sin x) sin(y + z), r00 - r21 = (1 - sin x) cos(y + z).
    const double combined =
        pitchUp ? std::atan2(r01 - r20, r00 + r21) : std::atan2(-r01 - r20, r00 - r21);
    double yaw = 0.0;
    double roll = 0.0;
    if (cosPitch < kGimbalCos) {
        yaw = combined;
    } else {
        yaw = std::atan2(r02, r22);
        roll = std::atan2(r10, r11);
        // Near the poles yaw and roll alone are noisy; correct them symmetrically so their
        // difference (or sum) matches the well-conditioned combination.
        const double error = WrapPi(combined - (pitchUp ? yaw - roll : yaw + roll));
        yaw += error * 0.5;
        roll += pitchUp ? -error * 0.5 : error * 0.5;
    }
    return {ReportDegrees(pitch), ReportDegrees(yaw), ReportDegrees(roll)};
}

glm::quat AngleAxis(float degrees, glm::vec3 axis) {
    const DVec3 a(axis);
    const double len = glm::length(a);
    if (!(len > 0.0)) return Identity();
    return ToFloat(AxisTurn(degrees, a / len));
}

glm::quat FromToRotation(glm::vec3 from, glm::vec3 to) {
    return ToFloat(FromToD(DVec3(from), DVec3(to)));
}

glm::quat LookRotation(glm::vec3 forward, glm::vec3 up) {
    DVec3 f(forward);
    const double fLen = glm::length(f);
    if (!(fLen > 0.0)) return Identity();
    f /= fLen;
    const DVec3 u(up);
    const double uLen = glm::length(u);
    DVec3 right = glm::cross(u, f);
    const double rightLen = glm::length(right);
    if (!(uLen > 0.0) || rightLen < 1e-6 * uLen) return ToFloat(FromToD(DVec3(0.0, 0.0, 1.0), f));
    right /= rightLen;
    const DVec3 newUp = glm::cross(f, right);
    return ToFloat(NormalizedD(glm::quat_cast(glm::dmat3(right, newUp, f))));
}

float Angle(glm::quat a, glm::quat b) {
    const DQuat r = glm::conjugate(NormalizedD(ToDouble(a))) * NormalizedD(ToDouble(b));
    const double vecLen = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    return static_cast<float>(2.0 * std::atan2(vecLen, std::abs(r.w)) * kRadToDeg);
}

glm::quat SlerpUnclamped(glm::quat a, glm::quat b, float t) {
    const DQuat qa = NormalizedD(ToDouble(a));
    DQuat qb = NormalizedD(ToDouble(b));
    if (glm::dot(qa, qb) < 0.0) qb = -qb;
    // Angle between the two as 4-vectors, accurate for nearly equal inputs.
    const DQuat diff = qa - qb;
    const DQuat sum = qa + qb;
    const double theta =
        2.0 * std::atan2(std::sqrt(glm::dot(diff, diff)), std::sqrt(glm::dot(sum, sum)));
    const double s = std::sin(theta);
    const double tt = t;
    if (s < 1e-9) return ToFloat(NormalizedD(qa + (qb - qa) * tt));
    const double wa = std::sin((1.0 - tt) * theta) / s;
    const double wb = std::sin(tt * theta) / s;
    return ToFloat(NormalizedD(qa * wa + qb * wb));
}

glm::quat Slerp(glm::quat a, glm::quat b, float t) {
    return SlerpUnclamped(a, b, Clamp01(t));
}

glm::quat Inverse(glm::quat q) {
    return glm::conjugate(q) / glm::dot(q, q);
}

glm::quat Normalized(glm::quat q) {
    return ToFloat(NormalizedD(ToDouble(q)));
}

float Dot(glm::quat a, glm::quat b) {
    return glm::dot(a, b);
}

glm::vec3 Rotate(glm::quat q, glm::vec3 v) {
    return q * v;
}
glm::vec3 Forward(glm::quat q) {
    return q * kForward;
}
glm::vec3 Up(glm::quat q) {
    return q * kUp;
}
glm::vec3 Right(glm::quat q) {
    return q * kRight;
}

bool SameRotation(glm::quat a, glm::quat b, float tol) {
    auto within = [tol](glm::quat p, glm::quat r) {
        return std::abs(p.x - r.x) <= tol && std::abs(p.y - r.y) <= tol &&
               std::abs(p.z - r.z) <= tol && std::abs(p.w - r.w) <= tol;
    };
    return within(a, b) || within(a, -b);
}

bool IsFinite(glm::quat q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

bool IsFinite(glm::vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

float MoveTowards(float current, float target, float maxDelta) {
    if (std::abs(target - current) <= maxDelta) return target;
    // A negative maxDelta moves away from target.
    return current + (target - current >= 0.0f ? maxDelta : -maxDelta);
}

glm::vec3 Lerp(glm::vec3 a, glm::vec3 b, float t) {
    return a + (b - a) * Clamp01(t);
}

float Clamp01(float value) {
    return std::clamp(value, 0.0f, 1.0f);
}

float Repeat(float value, float length) {
    if (!(length > 0.0f)) return 0.0f;
    float r = std::fmod(value, length);
    if (r < 0.0f) r += length;
    return r >= length ? 0.0f : r;
}

glm::mat4 TrsMatrix(glm::vec3 pos, glm::quat rot, glm::vec3 scale) {
    return glm::translate(glm::mat4(1.0f), pos) * glm::mat4_cast(rot) *
           glm::scale(glm::mat4(1.0f), scale);
}

glm::vec3 TransformPoint(const glm::mat4& m, glm::vec3 p) {
    return glm::vec3(m * glm::vec4(p, 1.0f));
}

glm::vec3 TransformVector(const glm::mat4& m, glm::vec3 v) {
    return glm::vec3(m * glm::vec4(v, 0.0f));
}

}  // namespace vesmara
