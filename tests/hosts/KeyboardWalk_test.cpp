#include "hosts/desktop/KeyboardWalk.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vesmara {
namespace {

constexpr glm::dvec2 Site{130.5151, 33.51397};
constexpr double MeanEarthRadius = 6371008.8;
constexpr double Pi = 3.14159265358979323846;

// Great-circle distance in metres on a sphere of the mean radius: within a few tenths of a
// percent of the ellipsoid over a few metres, and worked out apart from the walk's own formula.
double Metres(glm::dvec2 a, glm::dvec2 b) {
    const auto rad = [](double d) { return d * Pi / 180.0; };
    const double dLat = rad(b.y - a.y), dLon = rad(b.x - a.x);
    const double h =
        std::sin(dLat / 2) * std::sin(dLat / 2) +
        std::cos(rad(a.y)) * std::cos(rad(b.y)) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2.0 * MeanEarthRadius * std::asin(std::sqrt(h));
}

TEST(KeyboardWalk, EachStepCoversItsMetresInItsDirection) {
    struct Case {
        const char* what;
        double north, east;
    };
    const Case cases[] = {
        {"north", KeyboardWalk::StepMetres, 0},
        {"south", -KeyboardWalk::StepMetres, 0},
        {"east", 0, KeyboardWalk::StepMetres},
        {"west", 0, -KeyboardWalk::StepMetres},
        {"long north", KeyboardWalk::LongStepMetres, 0},
        {"long east", 0, KeyboardWalk::LongStepMetres},
    };
    for (const Case& c : cases) {
        KeyboardWalk walk(Site);
        walk.Walk(c.north, c.east);
        const glm::dvec2 p = walk.Position();
        const double expected = std::abs(c.north) + std::abs(c.east);
        EXPECT_NEAR(Metres(Site, p), expected, expected * 0.005) << c.what;
        // Only the one coordinate moves, the right way.
        EXPECT_EQ(p.y > Site.y, c.north > 0) << c.what;
        EXPECT_EQ(p.y < Site.y, c.north < 0) << c.what;
        EXPECT_EQ(p.x > Site.x, c.east > 0) << c.what;
        EXPECT_EQ(p.x < Site.x, c.east < 0) << c.what;
    }
}

TEST(KeyboardWalk, ManyShortStepsDoNotDrift) {
    // A hundred 3 m steps north and back: the single-precision fix would lose a quarter of a
    // metre at each step; the walk keeps its own position in double precision.
    KeyboardWalk walk(Site);
    for (int i = 0; i < 100; ++i) walk.Walk(KeyboardWalk::StepMetres, 0);
    EXPECT_NEAR(Metres(Site, walk.Position()), 300.0, 1.5);
    for (int i = 0; i < 100; ++i) walk.Walk(-KeyboardWalk::StepMetres, 0);
    EXPECT_NEAR(walk.Position().y, Site.y, 1e-9);
    EXPECT_NEAR(walk.Position().x, Site.x, 1e-9);
}

TEST(KeyboardWalk, FixIsTheWalkedPointWithTheFixedAccuracy) {
    KeyboardWalk walk(Site);
    walk.Walk(KeyboardWalk::LongStepMetres, -KeyboardWalk::StepMetres);
    const LocationData fix = walk.Fix(1798010515.0);
    EXPECT_EQ(fix.longitude, static_cast<float>(walk.Position().x));
    EXPECT_EQ(fix.latitude, static_cast<float>(walk.Position().y));
    EXPECT_EQ(fix.horizontalAccuracy, 5.0f);
    EXPECT_EQ(fix.timestamp, 1798010515.0);
    EXPECT_NE(fix.latitude, static_cast<float>(Site.y));  // 15 m is many float steps
}

TEST(KeyboardWalk, StaysOnTheGlobeAtItsEdges) {
    KeyboardWalk north({10.0, 89.99995});
    north.Walk(KeyboardWalk::LongStepMetres, 0);
    EXPECT_EQ(north.Position().y, 90.0);
    north.Walk(0, KeyboardWalk::LongStepMetres);  // no parallel to walk along at the pole
    EXPECT_EQ(north.Position().x, 10.0);
    KeyboardWalk dateLine({179.99999, 0.0});
    dateLine.Walk(0, KeyboardWalk::LongStepMetres);
    EXPECT_GT(dateLine.Position().x, -180.0);
    EXPECT_LT(dateLine.Position().x, -179.999);
}

}  // namespace
}  // namespace vesmara
