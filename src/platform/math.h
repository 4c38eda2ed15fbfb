// Math: the engine's 3D conventions on glm vectors and quaternions.
//
// Coordinates are left-handed: x right, y up, z forward. Rotations are unit quaternions written
// (x, y, z, w); a * b applies b first, then a. Euler angles are in degrees and are applied as
// z (roll about forward), then x (pitch about right), then y (yaw about up), all about the world
// axes: QuatFromEuler(e) = AngleAxis(e.y, up) * AngleAxis(e.x, right) * AngleAxis(e.z, forward).
// A positive angle turns clockwise when looking along its axis, so Euler (0, 90, 0) turns
// forward onto right, (90, 0, 0) turns up onto forward and (0, 0, 90) turns right onto up.
//
// glm's quaternion constructor takes (w, x, y, z); build quaternions with MakeQuat instead.
// Needs nothing else of the engine layer.
#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace vesmara {

inline constexpr glm::vec3 kRight{1.0f, 0.0f, 0.0f};
inline constexpr glm::vec3 kUp{0.0f, 1.0f, 0.0f};
inline constexpr glm::vec3 kForward{0.0f, 0.0f, 1.0f};

glm::quat MakeQuat(float x, float y, float z, float w);
glm::quat Identity();

// Euler angles in degrees, applied z, then x, then y.
glm::quat QuatFromEuler(glm::vec3 degrees);
// The Euler angles of q in degrees, each in [0, 360); x lies in [0, 90] or [270, 360). When x is
// +-90 (gimbal lock) the roll is reported as 0 and the whole turn about up goes into y.
glm::vec3 EulerAngles(glm::quat q);

// Rotation by degrees about axis (normalised here); a zero axis gives identity.
glm::quat AngleAxis(float degrees, glm::vec3 axis);
// Shortest rotation turning direction from onto direction to; identity if either is zero.
glm::quat FromToRotation(glm::vec3 from, glm::vec3 to);
// The rotation turning +z onto forward with +y as near up as possible. A zero forward gives
// identity; a forward parallel to up (or a zero up) gives FromToRotation(+z, forward).
glm::quat LookRotation(glm::vec3 forward, glm::vec3 up = kUp);

// Angle in degrees (0..180) of the rotation taking a to b; q and -q count as equal.
float Angle(glm::quat a, glm::quat b);
// Spherical interpolation along the shorter arc; Slerp clamps t to [0, 1], SlerpUnclamped
// extrapolates. The result is normalised.
glm::quat Slerp(glm::quat a, glm::quat b, float t);
glm::quat SlerpUnclamped(glm::quat a, glm::quat b, float t);
glm::quat Inverse(glm::quat q);     // conjugate over squared length
glm::quat Normalized(glm::quat q);  // identity for a zero quaternion; NaN stays NaN
float Dot(glm::quat a, glm::quat b);

glm::vec3 Rotate(glm::quat q, glm::vec3 v);
glm::vec3 Forward(glm::quat q);  // Rotate(q, +z)
glm::vec3 Up(glm::quat q);       // Rotate(q, +y)
glm::vec3 Right(glm::quat q);    // Rotate(q, +x)

// True when every component of a is within tol of b, or of -b (q and -q are one rotation).
bool SameRotation(glm::quat a, glm::quat b, float tol);
bool IsFinite(glm::quat q);
bool IsFinite(glm::vec3 v);

// Steps current toward target by at most maxDelta, landing exactly on target; a negative
// maxDelta steps away from it.
float MoveTowards(float current, float target, float maxDelta);
glm::vec3 Lerp(glm::vec3 a, glm::vec3 b, float t);  // t clamped to [0, 1]
float Clamp01(float value);
float Repeat(float value, float length);  // value wrapped into [0, length)

// Translation * rotation * scale: scales first, then rotates, then moves.
glm::mat4 TrsMatrix(glm::vec3 pos, glm::quat rot, glm::vec3 scale);
glm::vec3 TransformPoint(const glm::mat4& m, glm::vec3 p);
glm::vec3 TransformVector(const glm::mat4& m, glm::vec3 v);  // linear part only, no translation

}  // namespace vesmara
