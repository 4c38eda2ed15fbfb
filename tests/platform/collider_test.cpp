/*
 * Checks the box geometry behind colliders: the axis-aligned Bounds type first, then boxes placed
 * by a matrix and queried through WorldBounds, ContainsPointOriented, ClosestPointOriented and
 * PlaceBox. Tables of hand-worked cases drive much of it, and the failure message names the row.
 * Box sizes are full lengths while Bounds keeps a centre and half lengths, so a size of 2 comes
 * back as an extent of 1. The later tests go to the limits of placement: zero scale, NaN, infinity
 * and very distant points. The tests share no state, so they can run in any order.
 */
#include "platform/collider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/math.h"

namespace vesmara {
namespace {

::testing::AssertionResult VecNear(glm::vec3 actual, glm::vec3 expected, float tol) {
    // Each component is compared on its own, so tol bounds the error per axis and not the
    // distance. A NaN on either side makes its comparison false, so the result is a failure and
    // not a silent pass.
    if (std::abs(actual.x - expected.x) <= tol && std::abs(actual.y - expected.y) <= tol &&
        std::abs(actual.z - expected.z) <= tol) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") vs expected ("
           << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

TEST(ColliderTest, BoundsMinMaxAndContainsIncludesFaces) {
    // The second vector holds half lengths: centre (1, 2, 3) with extents (1, 2, 3) spans 0..2,
    // 0..4 and 0..6. These values are exact in float, which is why the checks below can use plain
    // equality.
    const Bounds b{{1, 2, 3}, {1, 2, 3}};
    EXPECT_EQ(b.Min(), glm::vec3(0, 0, 0));
    EXPECT_EQ(b.Max(), glm::vec3(2, 4, 6));
    EXPECT_EQ(b.Size(), glm::vec3(2, 4, 6));
    const Bounds fromCorners = Bounds::FromMinMax({0, 0, 0}, {2, 4, 6});
    EXPECT_EQ(fromCorners.center, b.center);
    EXPECT_EQ(fromCorners.extents, b.extents);

    struct Case {
        glm::vec3 p;
        bool inside;
    };
    // Faces, edges and corners count as inside, with no tolerance around them: x = 0 is in and x =
    // -1e-6 is out. The failing points leave the box on one axis at a time, except the last, which
    // leaves on three.
    const std::vector<Case> cases = {
        {{1, 2, 3}, true},        {{0, 2, 3}, true},       {{2, 4, 6}, true},
        {{0, 0, 0}, true},        {{1, 4, 0}, true},       {{-1e-6f, 2, 3}, false},
        {{1, 4.0001f, 3}, false}, {{1, 2, 6.001f}, false}, {{1, 2, -0.5f}, false},
        {{3, 5, 7}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(b.Contains(c.p), c.inside) << c.p.x << "," << c.p.y << "," << c.p.z;
    }
}

TEST(ColliderTest, BoundsClosestPointOnEachSide) {
    const Bounds b{{0, 0, 0}, {1, 2, 3}};
    struct Case {
        glm::vec3 p;
        glm::vec3 expected;
    };
    // Each axis is clamped to the box by itself, so (4, -5, 6) gives (1, -2, 3). A clamped
    // coordinate is either the limit or the input unchanged, so the results can be compared
    // exactly.
    const std::vector<Case> cases = {
        {{5, 0.5f, 1}, {1, 0.5f, 1}},
        {{-5, 0.5f, 1}, {-1, 0.5f, 1}},
        {{0.5f, 9, -1}, {0.5f, 2, -1}},
        {{0.5f, -9, -1}, {0.5f, -2, -1}},
        {{0.2f, 1, 10}, {0.2f, 1, 3}},
        {{0.2f, 1, -10}, {0.2f, 1, -3}},
        {{4, -5, 6}, {1, -2, 3}},
        {{4, 0, 6}, {1, 0, 3}},                      // corner, edge
        {{0.5f, -1.5f, 2.5f}, {0.5f, -1.5f, 2.5f}},  // inside: itself
        {{1, 2, 3}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(b.ClosestPoint(c.p), c.expected) << c.p.x << "," << c.p.y << "," << c.p.z;
    }
}

TEST(ColliderTest, BoundsIntersectsAndEncapsulate) {
    const Bounds a{{0, 0, 0}, {1, 1, 1}};
    struct Case {
        Bounds other;
        bool hit;
    };
    // Boxes meet when, on each axis, the centre distance is at most the sum of the extents.
    // Centres 2 apart with extents 1 + 1 touch and count as a hit, while 2.01 does not. In the
    // last row only y separates them: 3 against 1 + 0.5.
    const std::vector<Case> cases = {
        {{{1.5f, 0, 0}, {1, 1, 1}}, true},        // overlap
        {{{2, 0, 0}, {1, 1, 1}}, true},           // faces touch
        {{{2, 2, 2}, {1, 1, 1}}, true},           // corners touch
        {{{2.01f, 0, 0}, {1, 1, 1}}, false},      // gap on x only
        {{{0, 0, -3}, {1, 1, 1.9f}}, false},      // gap on z only
        {{{0, 0, 0}, {0.1f, 0.1f, 0.1f}}, true},  // inside
        {{{0, 0, 0}, {5, 5, 5}}, true},           // around
        {{{0.5f, 3, 0.5f}, {0.1f, 0.5f, 0.1f}}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(a.Intersects(c.other), c.hit) << c.other.center.x << "," << c.other.center.z;
        // The same pair is asked the other way round, because the answer must not depend on which
        // box is the receiver.
        EXPECT_EQ(c.other.Intersects(a), c.hit) << c.other.center.x << "," << c.other.center.z;
    }

    Bounds grown = a;
    // Only the sides the point lies beyond may move: x max goes from 1 to 3 and y min from -1 to
    // -2, while z = 0.5 is already covered and leaves z at -1..1.
    grown.Encapsulate(glm::vec3(3, -2, 0.5f));
    EXPECT_EQ(grown.Min(), glm::vec3(-1, -2, -1));
    EXPECT_EQ(grown.Max(), glm::vec3(3, 1, 1));
    // The added box spans z 9..11 and lies within the grown x and y ranges, so only z max changes,
    // from 1 to 11. The gap between the two boxes gets covered as well.
    grown.Encapsulate(Bounds{{0, 0, 10}, {1, 1, 1}});
    EXPECT_EQ(grown.Min(), glm::vec3(-1, -2, -1));
    EXPECT_EQ(grown.Max(), glm::vec3(3, 1, 11));
}

TEST(ColliderTest, WorldBoundsOfPlacedBoxes) {
    const float r2 = std::sqrt(2.0f);
    const float c30 = std::cos(glm::radians(30.0f));
    const float s30 = 0.5f;
    struct Case {
        const char* name;
        // The centre and full size are given in the box's local space, before localToWorld is
        // applied.
        glm::vec3 boxCenter;
        glm::vec3 boxSize;
        glm::mat4 localToWorld;
        glm::vec3 expectedCenter;
        glm::vec3 expectedExtents;
    };
    // A world extent is the sum of the half lengths, each weighted by the absolute value of its
    // matrix entry. For yaw 30, x is 0.866 * 1 + 0.5 * 3 = 2.366. In the offset case the centre
    // (1, 0, 0) scales to (2, 0, 0), turns to (0, 0, -2) and moves to (10, 0, -2), and the doubled
    // x half length ends up along z. Mirroring and negative sizes must still give positive
    // extents.
    const std::vector<Case> cases = {
        {"identity", {0, 0, 0}, {2, 4, 6}, glm::mat4(1.0f), {0, 0, 0}, {1, 2, 3}},
        {"cube yaw 45",
         {0, 0, 0},
         {2, 2, 2},
         TrsMatrix({0, 0, 0}, QuatFromEuler({0, 45, 0}), {1, 1, 1}),
         {0, 0, 0},
         {r2, 1, r2}},
        {"box yaw 30",
         {0, 0, 0},
         {2, 4, 6},
         TrsMatrix({0, 0, 0}, QuatFromEuler({0, 30, 0}), {1, 1, 1}),
         {0, 0, 0},
         {c30 + 3 * s30, 2, s30 + 3 * c30}},
        {"offset, scaled, yaw 90",
         {1, 0, 0},
         {1, 1, 1},
         TrsMatrix({10, 0, 0}, QuatFromEuler({0, 90, 0}), {2, 1, 1}),
         {10, 0, -2},
         {0.5f, 0.5f, 1}},
        {"mirrored",
         {1, 2, 3},
         {2, 2, 2},
         TrsMatrix({0, 0, 0}, Identity(), {-1, 1, 1}),
         {-1, 2, 3},
         {1, 1, 1}},
        {"negative size", {0, 0, 0}, {-2, 4, -6}, glm::mat4(1.0f), {0, 0, 0}, {1, 2, 3}},
        {"cube pitch 45 roll 45",
         {0, 0, 0},
         {2, 2, 2},
         TrsMatrix({0, 0, 0}, QuatFromEuler({45, 0, 45}), {1, 1, 1}),
         {0, 0, 0},
         // Rows of Rx(45) Rz(45): (c, -s, 0), (c s, c c, -s), (s s, s c, c) with c = s = 1/sqrt 2.
         {r2, 0.5f + 0.5f + std::sqrt(0.5f), 0.5f + 0.5f + std::sqrt(0.5f)}},
    };
    for (const Case& c : cases) {
        const Bounds b = WorldBounds(c.boxCenter, c.boxSize, c.localToWorld);
        EXPECT_TRUE(VecNear(b.center, c.expectedCenter, 1e-5f)) << c.name;
        EXPECT_TRUE(VecNear(b.extents, c.expectedExtents, 1e-5f)) << c.name;
    }
}

TEST(ColliderTest, WorldBoundsIsTightAroundTheCorners) {
    const glm::vec3 boxCenter{0.5f, -1, 2};
    const glm::vec3 boxSize{3, 1, 2};
    // The placements mix uneven, uniform and mirrored scales with turns about several axes, where
    // extents are hard to work out by hand. The test compares with the eight corners instead.
    const std::vector<glm::mat4> placements = {
        TrsMatrix({1, 2, 3}, QuatFromEuler({20, 30, 40}), {1, 2, 0.5f}),
        TrsMatrix({-4, 0, 7}, QuatFromEuler({-70, 200, 10}), {3, 3, 3}),
        TrsMatrix({0, 0, 0}, QuatFromEuler({90, 45, 0}), {1, -1, 2}),
    };
    for (const glm::mat4& m : placements) {
        const Bounds b = WorldBounds(boxCenter, boxSize, m);
        // The start values lie far outside the placed boxes, so the first corner replaces both of
        // them.
        glm::vec3 lo(1e9f), hi(-1e9f);
        for (int corner = 0; corner < 8; ++corner) {
            // The three low bits of the counter choose the side on x, y and z. Corner 5 is binary
            // 101, giving signs (1, -1, 1) and the local point (0.5 + 1.5, -1 - 0.5, 2 + 1) = (2,
            // -1.5, 3).
            const glm::vec3 sign{(corner & 1) ? 1.0f : -1.0f, (corner & 2) ? 1.0f : -1.0f,
                                 (corner & 4) ? 1.0f : -1.0f};
            const glm::vec3 p = TransformPoint(m, boxCenter + sign * boxSize * 0.5f);
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        // A box placed by such a matrix reaches its extremes at its corners, so the tightest
        // bounds equal their minimum and maximum. Comparing both sides catches bounds that are too
        // loose as well as too small.
        EXPECT_TRUE(VecNear(b.Min(), lo, 1e-5f));
        EXPECT_TRUE(VecNear(b.Max(), hi, 1e-5f));
    }
}

TEST(ColliderTest, OrientedContainsDiffersFromWorldBounds) {
    // A 2x2x2 cube turned 45 degrees about up: a diamond seen from above.
    const glm::mat4 m = TrsMatrix({0, 0, 0}, QuatFromEuler({0, 45, 0}), {1, 1, 1});
    const glm::vec3 size{2, 2, 2};
    struct Case {
        glm::vec3 p;
        bool inside;
    };
    // Seen from above, a point is inside when |x| + |z| is at most sqrt 2, about 1.414, and |y| is
    // at most 1. So (1.2, 0, 0.5) with a sum of 1.7 is out. The tip point lies right on an edge,
    // so the check has to absorb the rounding of the turn.
    const std::vector<Case> cases = {
        {{0, 0, 0}, true},
        {{1.2f, 0, 0}, true},
        {{1.4f, 0.9f, 0}, true},
        {{1.2f, 0, 0.5f}, false},
        {{1, 0, 1}, false},
        {{0, 1.01f, 0}, false},
        {{std::sqrt(2.0f), 1, 0}, true},  // the edge point at the diamond's tip, top face
        {{1.5f, 0, 0}, false},
    };
    // The diamond's tips reach 1.414 on x and z, so its world bounds are a wider square that also
    // covers the empty areas beside the diamond.
    const Bounds aabb = WorldBounds({0, 0, 0}, size, m);
    for (const Case& c : cases) {
        EXPECT_EQ(ContainsPointOriented({0, 0, 0}, size, m, c.p), c.inside)
            << c.p.x << "," << c.p.y << "," << c.p.z;
    }
    // The world bounds take in (1, 0, 1); the box itself does not.
    EXPECT_TRUE(aabb.Contains({1, 0, 1}));
}

// A box placed off-centre, turned and unevenly scaled; queries in the box's local space (box
// spans x -1..1, y -1..3, z -3..3) with the closest local point, both mapped into the world.
TEST(ColliderTest, OrientedClosestPointOnEachSideAndInside) {
    const glm::vec3 boxCenter{0, 1, 0};
    const glm::vec3 boxSize{2, 4, 6};
    // The scale is applied along the box's own axes before the turn, so those axes stay
    // perpendicular. Clamping per axis in local space therefore still gives the closest world
    // point, even with scales of 1, 2 and 0.5.
    const glm::mat4 m = TrsMatrix({5, -1, 2}, QuatFromEuler({20, 30, 40}), {1, 2, 0.5f});
    struct Case {
        const char* name;
        glm::vec3 query;
        glm::vec3 expected;
    };
    const std::vector<Case> cases = {
        {"+x", {3, 0.5f, 0.2f}, {1, 0.5f, 0.2f}},
        {"-x", {-4, 2, -1}, {-1, 2, -1}},
        {"+y", {0.3f, 5, 1}, {0.3f, 3, 1}},
        {"-y", {0.3f, -2, 1}, {0.3f, -1, 1}},
        {"+z", {0, 0, 7}, {0, 0, 3}},
        {"-z", {0.5f, 0, -9}, {0.5f, 0, -3}},
        {"corner", {5, 5, 5}, {1, 3, 3}},
        {"edge", {-2, 1, -4}, {-1, 1, -3}},
        {"inside", {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}},
        {"on face", {1, 2, -2}, {1, 2, -2}},
    };
    for (const Case& c : cases) {
        const glm::vec3 worldQuery = TransformPoint(m, c.query);
        const glm::vec3 closest = ClosestPointOriented(boxCenter, boxSize, m, worldQuery);
        EXPECT_TRUE(VecNear(closest, TransformPoint(m, c.expected), 1e-5f)) << c.name;
        // The answer is fed back in: a point reported as closest must itself count as part of the
        // box, although its coordinates have been rounded on the way.
        EXPECT_TRUE(ContainsPointOriented(boxCenter, boxSize, m, closest)) << c.name;
        // The expected point equals the query just for the rows that start inside or on a face, so
        // the table needs no extra flag.
        const bool inside = c.query == c.expected;
        EXPECT_EQ(ContainsPointOriented(boxCenter, boxSize, m, worldQuery), inside) << c.name;
        if (inside) {
            EXPECT_EQ(closest, worldQuery) << c.name;  // returned unchanged
        }
    }
    // Just past a face is outside.
    EXPECT_FALSE(ContainsPointOriented(boxCenter, boxSize, m, TransformPoint(m, {1.001f, 0, 0})));
}

TEST(ColliderTest, ZeroScaleGivesFlatBox) {
    // A zero y scale leaves the matrix without an inverse, so the query cannot simply be taken
    // back into local space. The box becomes a 2 by 2 plate at y = 0.
    const glm::mat4 m = TrsMatrix({0, 0, 0}, Identity(), {1, 0, 1});
    const glm::vec3 size{2, 2, 2};
    EXPECT_TRUE(ContainsPointOriented({0, 0, 0}, size, m, {0.5f, 0, 0.5f}));
    EXPECT_FALSE(ContainsPointOriented({0, 0, 0}, size, m, {0.5f, 0.01f, 0.5f}));
    EXPECT_TRUE(
        VecNear(ClosestPointOriented({0, 0, 0}, size, m, {0.5f, 3, 2}), {0.5f, 0, 1}, 1e-6f));
    const Bounds b = WorldBounds({0, 0, 0}, size, m);
    EXPECT_TRUE(VecNear(b.extents, {1, 0, 1}, 1e-6f));

    const OrientedBox box = PlaceBox({0, 0, 0}, size, m);
    for (int i = 0; i < 3; ++i) {
        // The matrix column for y is all zeros and cannot be normalised, yet the placed box must
        // still have three unit axes at right angles.
        EXPECT_NEAR(glm::length(box.axes[i]), 1.0f, 1e-6f) << i;
        for (int j = i + 1; j < 3; ++j)
            EXPECT_NEAR(glm::dot(box.axes[i], box.axes[j]), 0.0f, 1e-6f);
    }
}

// A flat axis in a turned box must not bend the axes that keep their scale, whichever column
// it is; the query points are given in the box's local space.
TEST(ColliderTest, ZeroScaleOnAnyAxisOfATurnedBox) {
    const glm::quat turn = QuatFromEuler({20, 45, 10});
    const glm::vec3 size{2, 2, 2};
    // One zero gives a plate, and two zeros give a line segment.
    const std::vector<glm::vec3> scales = {{0, 1, 1}, {1, 0, 1}, {1, 1, 0},
                                           {0, 0, 1}, {0, 2, 0}, {3, 0, 0}};
    for (const glm::vec3& scale : scales) {
        SCOPED_TRACE(::testing::Message() << scale.x << "," << scale.y << "," << scale.z);
        const glm::mat4 m = TrsMatrix({1, 2, 3}, turn, scale);
        // Both points map to the same world point, since a zero scale removes whatever coordinate
        // the flattened axis had.
        glm::vec3 inLocal(0.9f), outLocal(0.9f);
        for (int i = 0; i < 3; ++i) {
            if (scale[i] == 0.0f) outLocal[i] = 0.0f;  // flattened away
        }
        // Inside: a point of the flat box.
        EXPECT_TRUE(ContainsPointOriented({0, 0, 0}, size, m, TransformPoint(m, inLocal)));
        // Off the flat face, by a step along the flattened direction.
        for (int i = 0; i < 3; ++i) {
            if (scale[i] != 0.0f) continue;
            // The flattened direction has to come from the turn itself, because the matrix no
            // longer holds it.
            const glm::vec3 normal = Rotate(turn, glm::vec3(i == 0, i == 1, i == 2));
            const glm::vec3 onFace = TransformPoint(m, outLocal);
            EXPECT_FALSE(ContainsPointOriented({0, 0, 0}, size, m, onFace + 0.01f * normal));
            // The step of 2 runs at right angles to the flat box, so the closest point is the spot
            // it started from.
            EXPECT_TRUE(VecNear(ClosestPointOriented({0, 0, 0}, size, m, onFace + 2.0f * normal),
                                onFace, 1e-5f));
        }
        // Past the far corner along the kept axes: the corner is the closest point.
        glm::vec3 corner(1.0f), beyond(3.0f);
        // With scale (0, 2, 0), for instance, the corner is local (0, 1, 0) and the query (0, 3,
        // 0), which lie 2 and 6 from the centre in the world.
        for (int i = 0; i < 3; ++i) {
            if (scale[i] == 0.0f) corner[i] = beyond[i] = 0.0f;
        }
        EXPECT_TRUE(VecNear(ClosestPointOriented({0, 0, 0}, size, m, TransformPoint(m, beyond)),
                            TransformPoint(m, corner), 1e-5f));
    }
}

TEST(ColliderTest, NonFiniteInputIsNeverInside) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const glm::mat4 m = TrsMatrix({0, 0, 0}, QuatFromEuler({0, 30, 0}), {1, 1, 1});
    const glm::vec3 size{2, 2, 2};
    for (const glm::vec3& p : std::vector<glm::vec3>{
             {nan, 0, 0}, {inf, 0, 0}, {-inf, 0, 0}, {inf, inf, inf}, {0, 0, nan}}) {
        EXPECT_FALSE(ContainsPointOriented({0, 0, 0}, size, m, p)) << p.x << "," << p.z;
        EXPECT_FALSE(Bounds({{0, 0, 0}, {1, 1, 1}}).Contains(p)) << p.x << "," << p.z;
    }
    // A box of huge or infinite size: a finite point is inside, a NaN one is not.
    EXPECT_TRUE(ContainsPointOriented({0, 0, 0}, {1e30f, 1e30f, 1e30f}, m, {1e20f, 0, 0}));
    // glm fills the diagonal with NaN here, so even the box's own centre must be refused.
    EXPECT_FALSE(ContainsPointOriented({0, 0, 0}, size, glm::mat4(nan), {0, 0, 0}));
    // The closest point to a far finite point is still on the box.
    const glm::vec3 far = ClosestPointOriented({0, 0, 0}, size, m, {1e30f, 0, 0});
    EXPECT_TRUE(ContainsPointOriented({0, 0, 0}, size, m, far));
}

}  // namespace
}  // namespace vesmara
