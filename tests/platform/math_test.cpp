/*
 * Checks quaternion, vector, matrix and scalar helpers against hand-worked values, sweeps of
 * angles and degenerate inputs. Angles are in degrees, with +z forward, +y up and +x right. The
 * raw components and axis turns of QuatFromEuler are pinned directly, and many other tests then
 * use it to build their inputs and expected rotations. VecNear and RotNear do the tolerant
 * comparisons and print both sides on failure. The camera tests near the end combine these helpers
 * into yaw limiting, easing and a level check. The tests share no changing state, so they can run
 * in any order.
 */
#include "platform/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vesmara {
namespace {

// Sine and cosine of 45 degrees. A quaternion stores half the turn, so a 90 degree turn about one
// axis has this value both in that axis's component and in w.
const float kHalfSqrt2 = std::sqrt(0.5f);

::testing::AssertionResult VecNear(glm::vec3 actual, glm::vec3 expected, float tol) {
    // The tolerance applies to each component separately and is inclusive. A NaN component makes
    // its comparison false, so it ends in the failure branch instead of passing unnoticed.
    if (std::abs(actual.x - expected.x) <= tol && std::abs(actual.y - expected.y) <= tol &&
        std::abs(actual.z - expected.z) <= tol) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") vs expected ("
           << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

::testing::AssertionResult RotNear(glm::quat actual, glm::quat expected, float tol) {
    // Goes through SameRotation so that q and -q, which turn vectors identically, both match.
    // Tests that care about the sign of the components must compare them directly.
    if (SameRotation(actual, expected, tol)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << actual.x << ", " << actual.y << ", " << actual.z << ", " << actual.w
           << ") vs expected (" << expected.x << ", " << expected.y << ", " << expected.z << ", "
           << expected.w << ")";
}

// Four different values make any swapped pair visible. The order matters because glm's own
// quaternion constructor takes w first by default.
TEST(MathTest, MakeQuatTakesXyzw) {
    const glm::quat q = MakeQuat(1.0f, 2.0f, 3.0f, 4.0f);
    EXPECT_EQ(q.x, 1.0f);
    EXPECT_EQ(q.y, 2.0f);
    EXPECT_EQ(q.z, 3.0f);
    EXPECT_EQ(q.w, 4.0f);
}

// Compares raw components instead of using RotNear, so the overall sign is pinned too: a yaw of
// -90 must give a negative y with a positive w, not the negated quaternion.
TEST(MathTest, EulerQuaternionComponents) {
    struct Case {
        glm::vec3 euler;
        glm::quat expected;
    };
    // Each entry is sin(angle/2) on the turning axis and cos(angle/2) in w. For a yaw of 180 that
    // is sin 90 = 1 and cos 90 = 0, hence (0, 1, 0, 0).
    const std::vector<Case> cases = {
        {{0, 0, 0}, MakeQuat(0, 0, 0, 1)},
        {{90, 0, 0}, MakeQuat(kHalfSqrt2, 0, 0, kHalfSqrt2)},
        {{0, 90, 0}, MakeQuat(0, kHalfSqrt2, 0, kHalfSqrt2)},
        {{0, 0, 90}, MakeQuat(0, 0, kHalfSqrt2, kHalfSqrt2)},
        {{0, 180, 0}, MakeQuat(0, 1, 0, 0)},
        {{0, -90, 0}, MakeQuat(0, -kHalfSqrt2, 0, kHalfSqrt2)},
    };
    for (const Case& c : cases) {
        const glm::quat q = QuatFromEuler(c.euler);
        EXPECT_NEAR(q.x, c.expected.x, 1e-6f) << c.euler.x << "," << c.euler.y << "," << c.euler.z;
        EXPECT_NEAR(q.y, c.expected.y, 1e-6f) << c.euler.x << "," << c.euler.y << "," << c.euler.z;
        EXPECT_NEAR(q.z, c.expected.z, 1e-6f) << c.euler.x << "," << c.euler.y << "," << c.euler.z;
        EXPECT_NEAR(q.w, c.expected.w, 1e-6f) << c.euler.x << "," << c.euler.y << "," << c.euler.z;
    }
}

// Fixes both the turning direction of each axis and the order of composition. For euler (90, 90,
// 0) on forward, x goes first and takes +z to -y, which the yaw leaves alone, giving (0, -1, 0).
// With y first, +z would go to +x and stay there, giving (1, 0, 0).
TEST(MathTest, EulerRotatesAxesAndAppliesZThenXThenY) {
    struct Case {
        glm::vec3 euler;
        glm::vec3 input;
        glm::vec3 expected;
    };
    const std::vector<Case> cases = {
        // Single axes: forward onto right, up onto forward, right onto up.
        {{0, 90, 0}, {0, 0, 1}, {1, 0, 0}},
        {{90, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},
        {{90, 0, 0}, {0, 0, 1}, {0, -1, 0}},  // pitching +90 looks down
        {{0, -90, 0}, {0, 0, 1}, {-1, 0, 0}},
        {{0, 180, 0}, {0, 0, 1}, {0, 0, -1}},
        {{-90, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        {{0, 0, -90}, {1, 0, 0}, {0, -1, 0}},
        {{0, 90, 0}, {1, 0, 0}, {0, 0, -1}},
        // Two axes: each result differs when the order is changed.
        {{90, 90, 0}, {0, 0, 1}, {0, -1, 0}},  // x before y
        {{0, 90, 90}, {1, 0, 0}, {0, 1, 0}},   // z before y
        {{90, 0, 90}, {1, 0, 0}, {0, 0, 1}},   // z before x
        {{90, 90, 90}, {1, 0, 0}, {1, 0, 0}},  // z: up, x: forward, y: right
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(VecNear(Rotate(QuatFromEuler(c.euler), c.input), c.expected, 1e-6f))
            << "euler " << c.euler.x << "," << c.euler.y << "," << c.euler.z;
    }
}

// Callers chain rotations with the product, so its order is part of the contract: in a * b the
// vector is turned by b, then by a.
TEST(MathTest, ProductAppliesRightOperandFirst) {
    const glm::quat yaw = QuatFromEuler({0, 90, 0});
    const glm::quat pitch = QuatFromEuler({90, 0, 0});
    // Yaw first takes forward to right, which the pitch leaves alone.
    EXPECT_TRUE(VecNear(Rotate(pitch * yaw, kForward), {1, 0, 0}, 1e-6f));
    // Here the pitch comes first and takes forward to straight down, which lies on the yaw axis
    // and so does not move again.
    EXPECT_TRUE(VecNear(Rotate(yaw * pitch, kForward), {0, -1, 0}, 1e-6f));
}

// Different Euler triples can describe one rotation, so this pins which triple is reported. An
// input of (100, 0, 0) comes back as (80, 180, 180) because pitch is kept within 90 degrees of
// level.
TEST(MathTest, EulerAnglesReportsDegreesInZeroTo360) {
    struct Case {
        glm::vec3 euler;
        glm::vec3 expected;
    };
    // At gimbal lock roll is reported as 0 and yaw carries the remainder: (90, 30, 20) gives 30 -
    // 20 = 10, while (-90, 30, 20) gives pitch 270 and 30 + 20 = 50.
    const std::vector<Case> cases = {
        {{0, 0, 0}, {0, 0, 0}},
        {{10, 20, 30}, {10, 20, 30}},
        {{-30, -45, -60}, {330, 315, 300}},
        {{-5, 0, -5}, {355, 0, 355}},  // small tilts below level read near 360
        {{0, 400, 0}, {0, 40, 0}},
        {{0, 0, 180}, {0, 0, 180}},
        {{100, 0, 0}, {80, 180, 180}},  // pitch past vertical flips yaw and roll
        {{0, 270, 0}, {0, 270, 0}},
        // Gimbal lock: roll folds into yaw (yaw - roll at +90, yaw + roll at -90).
        {{90, 30, 0}, {90, 30, 0}},
        {{90, 30, 20}, {90, 10, 0}},
        {{-90, 30, 20}, {270, 50, 0}},
        {{270, 0, 45}, {270, 45, 0}},
    };
    for (const Case& c : cases) {
        const glm::vec3 e = EulerAngles(QuatFromEuler(c.euler));
        // The tolerance is in degrees, so it is wider than the 1e-6 used for unit vectors and
        // quaternion components.
        EXPECT_TRUE(VecNear(e, c.expected, 2e-3f))
            << "euler " << c.euler.x << "," << c.euler.y << "," << c.euler.z;
    }
}

// Guards the half-open range 0 <= angle < 360 against rounding. Floats near 360 are about 3e-5
// apart, so adding 360 to -1e-7 gives exactly 360, which callers must not see.
TEST(MathTest, EulerAnglesNeverReports360OrNegativeZero) {
    for (float tiny : {-1e-6f, -1e-7f, -0.0f, 1e-7f}) {
        const glm::vec3 e = EulerAngles(QuatFromEuler({tiny, tiny, tiny}));
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(e[i], 0.0f) << tiny;
            EXPECT_LT(e[i], 360.0f) << tiny;
            // The sign bit needs its own check because -0.0f >= 0.0f is true, so the lower bound
            // above accepts negative zero.
            EXPECT_FALSE(std::signbit(e[i])) << tiny;
        }
    }
    EXPECT_EQ(EulerAngles(Identity()), glm::vec3(0.0f));
}

// Converts to angles and back, then compares rotations, not angles, since the reported triple may
// differ from the one put in. The steps hit pitches of exactly 90 and -90 as well as ordinary
// ones.
TEST(MathTest, EulerRoundTripOverGrid) {
    int checked = 0;
    for (float x = -180.0f; x <= 180.0f; x += 15.0f) {
        for (float y = -180.0f; y <= 360.0f; y += 30.0f) {
            for (float z = -180.0f; z <= 180.0f; z += 45.0f) {
                const glm::quat q = QuatFromEuler({x, y, z});
                const glm::vec3 e = EulerAngles(q);
                for (int i = 0; i < 3; ++i) {
                    // ASSERT leaves the test at the first out-of-range angle, while the round-trip
                    // check further down uses EXPECT and goes on to list each failing combination.
                    ASSERT_GE(e[i], 0.0f);
                    ASSERT_LT(e[i], 360.0f);
                }
                // In the 0 to 360 range, a pitch of at most 90 either way reads as 0 to 90 or 270
                // to 360. Anything between means the equivalent triple with flipped yaw and roll
                // was not chosen.
                ASSERT_TRUE(e.x <= 90.0f || e.x >= 270.0f) << e.x;
                EXPECT_TRUE(RotNear(QuatFromEuler(e), q, 2e-6f)) << x << "," << y << "," << z;
                ++checked;
            }
        }
    }
    // The grid has 25 * 19 * 9 = 4275 combinations. The count shows that the loops really ran,
    // since an empty loop would otherwise pass.
    EXPECT_GT(checked, 1000);
}

// Steps through pitches just before, at and just past vertical, where the sine of the pitch hardly
// changes (sin 89.9 is about 0.9999985) and yaw and roll become hard to separate. The tolerance is
// ten times that of the grid test for this reason.
TEST(MathTest, EulerRoundTripNearGimbalLock) {
    const float pitches[] = {89.0f,  89.9f,   89.99f,    89.999f, 89.9999f,  90.0f,   90.0001f,
                             90.01f, 269.99f, 269.9999f, 270.0f,  270.0001f, -89.999f};
    for (float x : pitches) {
        for (float y : {0.0f, 37.0f, 200.0f}) {
            for (float z : {0.0f, -70.0f, 123.0f}) {
                const glm::quat q = QuatFromEuler({x, y, z});
                const glm::vec3 e = EulerAngles(q);
                EXPECT_TRUE(RotNear(QuatFromEuler(e), q, 2e-5f)) << x << "," << y << "," << z;
            }
        }
    }
}

// Axes of length 5 and 2 must give the same turn as unit axes. The 120 degree turn about (1, 1, 1)
// cycles the axes, taking x to y, which checks an axis off the coordinate directions.
TEST(MathTest, AngleAxisNormalisesAxis) {
    EXPECT_TRUE(RotNear(AngleAxis(90, {0, 5, 0}), QuatFromEuler({0, 90, 0}), 1e-6f));
    EXPECT_TRUE(RotNear(AngleAxis(-30, {2, 0, 0}), QuatFromEuler({-30, 0, 0}), 1e-6f));
    EXPECT_TRUE(VecNear(Rotate(AngleAxis(120, {1, 1, 1}), {1, 0, 0}), {0, 1, 0}, 1e-6f));
    // A zero axis has no direction, so the angle of 30 is ignored and the result is exactly the
    // identity, not NaN.
    EXPECT_EQ(AngleAxis(30, {0, 0, 0}), Identity());
}

// Covers known turns first, then properties only. A zero vector on either side gives the identity
// because there is no direction to turn from or to.
TEST(MathTest, FromToRotationTurnsOneDirectionOntoAnother) {
    struct Case {
        glm::vec3 from;
        glm::vec3 to;
        glm::quat expected;
    };
    const std::vector<Case> cases = {
        {{1, 0, 0}, {0, 1, 0}, QuatFromEuler({0, 0, 90})},
        {{0, 0, 1}, {1, 0, 0}, QuatFromEuler({0, 90, 0})},
        {{0, 0, 2}, {0, -3, 0}, QuatFromEuler({90, 0, 0})},  // lengths do not matter
        {{0, 1, 0}, {0, 1, 0}, Identity()},
        {{0, 0, 0}, {1, 0, 0}, Identity()},
        {{1, 0, 0}, {0, 0, 0}, Identity()},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(RotNear(FromToRotation(c.from, c.to), c.expected, 1e-6f))
            << c.from.x << "," << c.from.y << "," << c.from.z << " -> " << c.to.x << "," << c.to.y
            << "," << c.to.z;
    }
    // Opposite and general directions: the result is a unit rotation taking from onto to.
    const std::vector<std::pair<glm::vec3, glm::vec3>> pairs = {
        {{0, 0, 1}, {0, 0, -1}},           {{1, 0, 0}, {-1, 0, 0}},    {{1, 2, 3}, {-1, -2, -3}},
        {{0.3f, -0.8f, 0.5f}, {2, 1, -1}}, {{1, 0, 0}, {1, 1e-4f, 0}},
    };
    for (const auto& [from, to] : pairs) {
        // For opposite directions any axis square to them is a valid answer, so these pairs check
        // the unit length, the landing direction and the angle instead of one fixed quaternion.
        const glm::quat q = FromToRotation(from, to);
        EXPECT_NEAR(glm::length(q), 1.0f, 1e-6f);
        // The tight tolerance matters for (1, 0, 0) to (1, 1e-4, 0): returning the identity would
        // miss by 1e-4 in y and fail.
        EXPECT_TRUE(VecNear(Rotate(q, glm::normalize(from)), glm::normalize(to), 1e-6f))
            << from.x << "," << from.y << "," << from.z;
        // The reference angle is worked out in double with atan2 of the cross and dot products,
        // which stays accurate near 0 and 180 degrees, where an arccosine of the dot product loses
        // digits.
        const glm::dvec3 f = glm::normalize(glm::dvec3(from)), t = glm::normalize(glm::dvec3(to));
        const double turned =
            glm::degrees(std::atan2(glm::length(glm::cross(f, t)), glm::dot(f, t)));
        EXPECT_NEAR(Angle(Identity(), q), turned, 1e-2f);  // the shortest turn
    }
}

// Forward fixes yaw and pitch, and up only settles the roll about it. When up is zero or parallel
// to forward the roll is undefined, and the shortest turn of +z onto forward is used instead.
TEST(MathTest, LookRotationOfAxes) {
    struct Case {
        glm::vec3 forward;
        glm::vec3 up;
        glm::vec3 expectedEuler;
    };
    const std::vector<Case> cases = {
        {{0, 0, 1}, kUp, {0, 0, 0}},
        {{0, 0, 3}, kUp, {0, 0, 0}},
        {{1, 0, 0}, kUp, {0, 90, 0}},
        {{-1, 0, 0}, kUp, {0, -90, 0}},
        {{0, 0, -1}, kUp, {0, 180, 0}},
        {{1, 0, 1}, kUp, {0, 45, 0}},
        {{0, -1, 1}, kUp, {45, 0, 0}},
        {{0, 0, 1}, {1, 0, 0}, {0, 0, -90}},   // roll so +y points right
        {{0, 0, 1}, {0, -1, 0}, {0, 0, 180}},  // upside down
        {{0, 0, 1}, {0, 1, 1}, {0, 0, 0}},     // up only tilted toward forward
        {{0, 0, 0}, kUp, {0, 0, 0}},           // zero forward: identity
        // Forward along up: the shortest turn of +z onto forward.
        {{0, -1, 0}, kUp, {90, 0, 0}},
        {{0, 1, 0}, kUp, {-90, 0, 0}},
        {{1, 0, 0}, {0, 0, 0}, {0, 90, 0}},
    };
    for (const Case& c : cases) {
        const glm::quat q = LookRotation(c.forward, c.up);
        EXPECT_TRUE(RotNear(q, QuatFromEuler(c.expectedEuler), 1e-6f))
            << "forward " << c.forward.x << "," << c.forward.y << "," << c.forward.z;
        EXPECT_NEAR(glm::length(q), 1.0f, 1e-6f);
    }
    // Forward is both parallel to up and opposite to +z, so the shortest turn is 180 degrees about
    // an axis that is not unique. Only finiteness and the final direction can be checked.
    const glm::quat down = LookRotation({0, 0, -1}, {0, 0, -1});
    EXPECT_TRUE(IsFinite(down));
    EXPECT_TRUE(VecNear(Forward(down), {0, 0, -1}, 1e-6f));
}

// Uses forward and up vectors that are not square to each other. Forward must be met exactly, and
// up only as closely as that allows.
TEST(MathTest, LookRotationKeepsUpAsNearAsPossible) {
    const std::vector<std::pair<glm::vec3, glm::vec3>> cases = {
        {{0.3f, -0.8f, 0.5f}, {0, 1, 0}},
        {{-2, 1, -3}, {0.2f, 1, 0.1f}},
        {{1, 2, 3}, {-1, 0.5f, 0}},
    };
    for (const auto& [forward, up] : cases) {
        const glm::quat q = LookRotation(forward, up);
        EXPECT_TRUE(VecNear(Forward(q), glm::normalize(forward), 1e-6f));
        // +y lies in the plane of forward and up, on up's side: +x is square to up.
        EXPECT_NEAR(glm::dot(Right(q), up), 0.0f, 1e-6f);
        // Being square to +x alone would also allow an upside-down result, so the sign of this
        // product picks the right side.
        EXPECT_GT(glm::dot(Up(q), up), 0.0f);
        // Up cross forward must equal right, as y cross z equals x. A mirrored basis would fail
        // here.
        EXPECT_TRUE(VecNear(glm::cross(Up(q), Forward(q)), Right(q), 1e-6f));
    }
}

// The angle must ignore quaternion sign and length and lie in 0 to 180. For pitch 90 against yaw
// 90 only the w parts overlap, so the dot product is 0.5 and the angle is 2 * acos(0.5) = 120. For
// 0.01 degrees the float dot product rounds to 1, and its plain arccosine would report 0.
TEST(MathTest, AngleBetweenRotations) {
    struct Case {
        glm::quat a;
        glm::quat b;
        float expected;
    };
    const glm::quat tilted = QuatFromEuler({20, 30, 40});
    const std::vector<Case> cases = {
        {Identity(), QuatFromEuler({0, 90, 0}), 90},
        {Identity(), QuatFromEuler({0, 50, 0}), 50},
        {Identity(), QuatFromEuler({0, 30, 0}), 30},
        {QuatFromEuler({0, 10, 0}), QuatFromEuler({0, -10, 0}), 20},
        {Identity(), QuatFromEuler({0, 180, 0}), 180},
        {Identity(), QuatFromEuler({0, 270, 0}), 90},  // the shorter way round
        {QuatFromEuler({90, 0, 0}), QuatFromEuler({0, 90, 0}), 120},
        {tilted, -tilted, 0},
        {tilted, tilted * AngleAxis(44.9f, {1, 2, 3}), 44.9f},
        {Identity(), AngleAxis(0.01f, kUp), 0.01f},      // small angles keep precision
        {Identity(), MakeQuat(0, 0, 0, 1.0000001f), 0},  // |dot| just over 1
        {MakeQuat(0, 0, 0, 2), QuatFromEuler({0, 60, 0}), 60},
    };
    for (const Case& c : cases) {
        const float angle = Angle(c.a, c.b);
        EXPECT_NEAR(angle, c.expected, 1e-3f);
        // The angle is symmetric, so each pair is measured in the other order as well.
        EXPECT_NEAR(Angle(c.b, c.a), c.expected, 1e-3f);
    }
}

// Negating an end point must not change the path: towards -q90 the halfway point is still a yaw of
// 45. From yaw 10 to 350 the path likewise crosses 0 and does not go the long way through 180.
TEST(MathTest, SlerpInterpolatesAlongShorterArc) {
    const glm::quat q90 = QuatFromEuler({0, 90, 0});
    struct Case {
        glm::quat a;
        glm::quat b;
        float t;
        glm::quat expected;
    };
    const std::vector<Case> cases = {
        {Identity(), q90, 0.5f, QuatFromEuler({0, 45, 0})},
        {Identity(), -q90, 0.5f, QuatFromEuler({0, 45, 0})},
        {Identity(), q90, 0.0f, Identity()},
        {Identity(), q90, 1.0f, q90},
        {Identity(), q90, -1.0f, Identity()},  // t clamped
        {Identity(), q90, 1.5f, q90},
        {QuatFromEuler({0, 10, 0}), QuatFromEuler({0, 350, 0}), 0.5f, Identity()},
        {QuatFromEuler({0, 0, 0}), QuatFromEuler({90, 0, 0}), 0.25f, QuatFromEuler({22.5f, 0, 0})},
        {q90, q90, 0.3f, q90},
        {Identity(), QuatFromEuler({0, 179, 0}), 0.5f, QuatFromEuler({0, 89.5f, 0})},
    };
    for (const Case& c : cases) {
        const glm::quat q = Slerp(c.a, c.b, c.t);
        EXPECT_TRUE(RotNear(q, c.expected, 2e-6f)) << "t " << c.t;
        // Also catches a NaN result, for instance from equal end points, where the usual formula
        // would divide by the sine of a zero angle.
        EXPECT_NEAR(glm::length(q), 1.0f, 1e-6f);
    }
    // Without clamping, t extrapolates at the same rate: 2 * 90 = 180 and -0.5 * 90 = -45.
    EXPECT_TRUE(RotNear(SlerpUnclamped(Identity(), q90, 2.0f), QuatFromEuler({0, 180, 0}), 2e-6f));
    EXPECT_TRUE(RotNear(SlerpUnclamped(Identity(), q90, -0.5f), QuatFromEuler({0, -45, 0}), 2e-6f));
}

// Both orders of the product are checked because quaternion multiplication does not commute in
// general.
TEST(MathTest, InverseUndoesRotation) {
    const glm::vec3 v{0.3f, -1.2f, 2.5f};
    for (float x = -150.0f; x <= 180.0f; x += 55.0f) {
        for (float y = 0.0f; y < 360.0f; y += 70.0f) {
            for (float z = -90.0f; z <= 90.0f; z += 60.0f) {
                const glm::quat q = QuatFromEuler({x, y, z});
                EXPECT_TRUE(RotNear(q * Inverse(q), Identity(), 1e-6f));
                EXPECT_TRUE(RotNear(Inverse(q) * q, Identity(), 1e-6f));
                // The looser tolerance allows for rounding from two successive rotations of a
                // vector about 2.8 long.
                EXPECT_TRUE(VecNear(Rotate(Inverse(q), Rotate(q, v)), v, 1e-5f));
            }
        }
    }
    // Not of unit length: still the inverse.
    const glm::quat scaled = QuatFromEuler({10, 20, 30}) * 3.0f;
    // Conjugating alone would leave a product of length 3 * 3 = 9, so the inverse must also divide
    // by the squared length.
    EXPECT_TRUE(RotNear(scaled * Inverse(scaled), Identity(), 1e-6f));
}

// RotNear rests on this comparison, so its limits are pinned here. A tolerance of 0 accepts
// identical values, and a nudge of 1e-3 passes at 2e-3 but fails at 5e-4, with either sign.
TEST(MathTest, SameRotationTreatsNegatedAsEqual) {
    const glm::quat q = QuatFromEuler({12, 34, 56});
    EXPECT_TRUE(SameRotation(q, q, 0.0f));
    EXPECT_TRUE(SameRotation(q, -q, 0.0f));
    const glm::quat nudged = MakeQuat(q.x + 1e-3f, q.y, q.z, q.w);
    EXPECT_TRUE(SameRotation(q, nudged, 2e-3f));
    EXPECT_FALSE(SameRotation(q, nudged, 5e-4f));
    EXPECT_FALSE(SameRotation(q, -nudged, 5e-4f));
    // One degree of yaw moves the quaternion by about 0.009, well over the tolerance of 1e-3.
    EXPECT_FALSE(SameRotation(q, QuatFromEuler({12, 35, 56}), 1e-3f));
}

TEST(MathTest, NormalizedAndFiniteChecks) {
    EXPECT_TRUE(RotNear(Normalized(MakeQuat(0, 2, 0, 2)), QuatFromEuler({0, 90, 0}), 1e-6f));
    // A zero quaternion has no direction to keep, so it becomes the identity. That fallback must
    // not swallow NaN or infinity, which the loop below checks.
    EXPECT_EQ(Normalized(MakeQuat(0, 0, 0, 0)), Identity());

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(IsFinite(QuatFromEuler({1, 2, 3})));
    EXPECT_TRUE(IsFinite(glm::vec3(1, 2, 3)));
    for (int i = 0; i < 4; ++i) {
        // Puts one bad value at a time into an otherwise valid identity, so a check that skips a
        // component is caught.
        for (float bad : {nan, inf, -inf}) {
            glm::quat q = Identity();
            q[i] = bad;
            EXPECT_FALSE(IsFinite(q)) << i;
            EXPECT_FALSE(IsFinite(Normalized(q))) << i;  // stays detectable downstream
            if (i < 3) {
                glm::vec3 v(0.0f);
                v[i] = bad;
                EXPECT_FALSE(IsFinite(v)) << i;
            }
        }
    }
}

// Results that floats hold exactly are compared with EXPECT_EQ. MoveTowards stops at the target
// instead of overshooting: from 0 to 10 with a step of 20 it returns 10.
TEST(MathTest, ScalarHelpers) {
    struct MoveCase {
        float current, target, maxDelta, expected;
    };
    const std::vector<MoveCase> moves = {
        {0, 10, 3, 3}, {0, 10, 20, 10}, {10, 0, 3, 7},   {5, 5, 1, 5}, {-2, -3, 0.5f, -2.5f},
        {0, 1, 1, 1},  {0, 10, -2, -2}, {10, 0, -2, 12},  // a negative step moves away
    };
    for (const MoveCase& m : moves) {
        EXPECT_EQ(MoveTowards(m.current, m.target, m.maxDelta), m.expected)
            << m.current << " -> " << m.target;
    }

    struct ClampCase {
        float value, expected;
    };
    for (const ClampCase& c :
         std::vector<ClampCase>{{-0.5f, 0}, {0, 0}, {0.25f, 0.25f}, {1, 1}, {7, 1}}) {
        EXPECT_EQ(Clamp01(c.value), c.expected) << c.value;
    }

    const glm::vec3 a{0, 2, 4}, b{10, -2, 8};
    // A quarter of the way: 0 + 2.5, 2 - 1 and 4 + 1. Outside 0 to 1 the weight is clamped, so the
    // end points come back exactly.
    EXPECT_TRUE(VecNear(Lerp(a, b, 0.25f), {2.5f, 1, 5}, 1e-6f));
    EXPECT_EQ(Lerp(a, b, -1.0f), a);
    EXPECT_EQ(Lerp(a, b, 2.0f), b);

    EXPECT_NEAR(Repeat(370, 360), 10, 1e-4f);
    // Negative input wraps upwards to 350, where std::fmod would keep the sign and give -10. The
    // upper end is excluded, so 360 wraps to 0.
    EXPECT_NEAR(Repeat(-10, 360), 350, 1e-4f);
    EXPECT_EQ(Repeat(360, 360), 0);
}

TEST(MathTest, TrsMatrixScalesThenRotatesThenMoves) {
    const glm::mat4 m = TrsMatrix({0, 0, 5}, QuatFromEuler({0, 90, 0}), {2, 1, 1});
    // (1,0,0) scaled to (2,0,0), turned to (0,0,-2), moved to (0,0,3).
    EXPECT_TRUE(VecNear(TransformPoint(m, {1, 0, 0}), {0, 0, 3}, 1e-6f));
    EXPECT_TRUE(VecNear(TransformPoint(m, {0, 1, 0}), {0, 1, 5}, 1e-6f));
    // A vector is a direction, so it takes the scale and the turn but not the move by (0, 0, 5).
    EXPECT_TRUE(VecNear(TransformVector(m, {1, 0, 0}), {0, 0, -2}, 1e-6f));
    // The scale of 2 is on the local x axis, before the turn. If the turn came first, this point
    // would land on x and be doubled to (2, 0, 5).
    EXPECT_TRUE(VecNear(TransformPoint(m, {0, 0, 1}), {1, 0, 5}, 1e-6f));
}

// The orientation camera's yaw limit: with a movement range of 90, yaw above 45 either way is
// brought back to the limit; pitch and roll are kept.
glm::quat LimitYaw(glm::quat r, float movementRange) {
    const glm::vec3 e = EulerAngles(r);
    const float h = movementRange * 0.5f;
    // Relies on EulerAngles reporting 0 to 360, so yaws up to 180 count as turned one way and
    // larger ones as turned the other. A yaw of 60 becomes 45.
    if (e.y <= 180.0f && e.y > h) return QuatFromEuler({e.x, h, e.z});
    // Measures the turn back from 360: a yaw of 300 is 60 off, more than 45, so it becomes 360 -
    // 45 = 315.
    if (e.y > 180.0f && 360.0f - e.y > h) return QuatFromEuler({e.x, 360.0f - h, e.z});
    return r;
}

// The limit goes to the nearer side, which switches at 180: 179 goes to 45 and 181 to 315. Pitch 8
// and roll 5 show that the other two angles survive the trip through Euler angles.
TEST(MathTest, CameraYawLimitExamples) {
    struct Case {
        float yaw;
        float expectedYaw;
    };
    const std::vector<Case> cases = {
        {60, 45}, {300, 315}, {-60, 315}, {330, 330}, {30, 30}, {45, 45}, {179, 45}, {181, 315},
    };
    for (const Case& c : cases) {
        const glm::quat limited = LimitYaw(QuatFromEuler({8, c.yaw, 5}), 90.0f);
        const glm::vec3 e = EulerAngles(limited);
        EXPECT_NEAR(e.y, c.expectedYaw, 1e-3f) << c.yaw;
        EXPECT_NEAR(e.x, 8.0f, 1e-3f) << c.yaw;
        EXPECT_NEAR(e.z, 5.0f, 1e-3f) << c.yaw;
    }
}

// Multiplying on the right by a turn of n degrees gives a rotation exactly n degrees away,
// whatever the axis, so the distances are known beforehand.
TEST(MathTest, CameraCorrectionEasingExamples) {
    // A target 50 degrees away is at least 45 off (a jump); 30 degrees away is eased 10 % a frame.
    const glm::quat current = QuatFromEuler({10, 20, 0});
    const glm::quat far = current * AngleAxis(50, {0.2f, 1, 0});
    const glm::quat near = current * AngleAxis(30, {0.2f, 1, 0});
    EXPECT_GE(Angle(current, far), 45.0f);
    ASSERT_LT(Angle(current, near), 45.0f);
    // One tenth of 30 degrees is a step of 3, leaving 27 to go.
    const glm::quat step = Slerp(current, near, 0.1f);
    EXPECT_NEAR(Angle(current, step), 3.0f, 1e-3f);
    EXPECT_NEAR(Angle(step, near), 27.0f, 1e-3f);
}

// Yaw plays no part in the check, so headings of 123 and 300 both qualify while the tilts are
// small.
TEST(MathTest, CameraLevelCheckSeesSmallNegativeTiltNear360) {
    // The north reading only refreshes for e.x and e.z in (-10, 10): since angles read 0..360,
    // a tilt of -5 reads 355 and does not qualify, +5 does.
    struct Case {
        glm::vec3 euler;
        bool level;
    };
    const std::vector<Case> cases = {
        {{5, 123, 5}, true}, {{0, 300, 9.9f}, true}, {{-5, 0, 0}, false},
        {{0, 0, -5}, false}, {{10.5f, 0, 0}, false},
    };
    for (const Case& c : cases) {
        const glm::vec3 e = EulerAngles(QuatFromEuler(c.euler));
        const bool level = e.z < 10 && e.z > -10 && e.x > -10 && e.x < 10;
        EXPECT_EQ(level, c.level) << c.euler.x << "," << c.euler.z;
    }
}

}  // namespace
}  // namespace vesmara
