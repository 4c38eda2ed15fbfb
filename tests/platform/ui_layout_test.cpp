/*
 * Checks how rectangles are placed from anchors, pivot, offset and size delta, how placements nest
 * and scale, and how the point test and the canvas scale factor treat ordinary and unusable input.
 * Coordinates start at the bottom-left with y upwards. Nested layouts start from RootPlacement,
 * and each PlaceChild call takes its parent's placement, so parents must be placed before their
 * children.
 */
#include "platform/ui_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vesmara {
namespace {

// Fed to the point test and the scale factor to show that values which are not finite are handled,
// not passed on.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

// Uses EXPECT so that all four numbers are reported for a failing case. The tolerance absorbs
// float rounding from anchors such as 80/2280 that have no exact binary form.
void ExpectRectNear(const Rect& actual, const Rect& expected, const std::string& what) {
    constexpr float tol = 1e-3f;
    EXPECT_NEAR(actual.x, expected.x, tol) << what;
    EXPECT_NEAR(actual.y, expected.y, tol) << what;
    EXPECT_NEAR(actual.width, expected.width, tol) << what;
    EXPECT_NEAR(actual.height, expected.height, tol) << what;
}

struct LayoutCase {
    std::string name;
    Rect parent;
    RectLayout layout;
    Rect expected;
};

// Must stay above LayoutCases, which copies it during start-up; objects in one source file are
// initialised in order of definition.
const Rect Portrait{0, 0, 1080, 1920};

// Each layout lists lower anchor, upper anchor, pivot, offset and size delta. The size is the
// anchor span plus the delta, and the pivot point sits at the pivot's fraction between the anchors
// plus the offset. For the top-right case x is 1080 - 10 - 200 = 870 and y is 1920 - 20 - 100 =
// 1800.
const std::vector<LayoutCase> LayoutCases = {
    {"stretch fills the parent",
     Portrait,
     {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}},
     {0, 0, 1080, 1920}},
    {"stretch with a negative size delta insets evenly about a centred pivot",
     Portrait,
     {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -100}},
     {20, 50, 1040, 1820}},
    {"stretch with the pivot at the bottom-left shrinks from the top-right",
     Portrait,
     {{0, 0}, {1, 1}, {0, 0}, {0, 0}, {-40, -100}},
     {0, 0, 1040, 1820}},
    {"bottom-left corner anchor and pivot",
     Portrait,
     {{0, 0}, {0, 0}, {0, 0}, {10, 20}, {200, 100}},
     {10, 20, 200, 100}},
    {"top-right corner anchor and pivot, offset inwards",
     Portrait,
     {{1, 1}, {1, 1}, {1, 1}, {-10, -20}, {200, 100}},
     {870, 1800, 200, 100}},
    {"the defaults: a 100 square in the middle", Portrait, RectLayout{}, {490, 910, 100, 100}},
    {"centre anchor with a top-left pivot",
     Portrait,
     {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 1}, {30, -40}, {200, 100}},
     {570, 820, 200, 100}},
    {"a bar stretched across the top",
     Portrait,
     {{0, 1}, {1, 1}, {0.5f, 1}, {0, -50}, {0, 120}},
     {0, 1750, 1080, 120}},
    {"anchors are fractions of a parent that is not at the origin",
     {100, 200, 400, 300},
     {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 40}},
     {200, 330, 200, 40}},
    {"safe-area anchors of a 1080 by 2280 screen",
     {0, 0, 1080, 2280},
     {{0, 80.0f / 2280.0f}, {1, 2200.0f / 2280.0f}, {0.5f, 0.5f}, {0, 0}, {0, 0}},
     {0, 80, 1080, 2120}},
    {"a size delta past zero gives a negative size",
     Portrait,
     {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {-10, 50}},
     {545, 935, -10, 50}},
};

TEST(UiLayout, PlacesRectanglesByAnchorsAndPivot) {
    for (const LayoutCase& c : LayoutCases)
        ExpectRectNear(LayoutRect(c.parent, c.layout), c.expected, c.name);
}

TEST(UiLayout, NestedRectanglesLayOutInTheirParent) {
    const RectPlacement root = RootPlacement(Portrait);
    const RectLayout panel{{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-200, -200}};
    const RectLayout closeButton{{1, 1}, {1, 1}, {1, 1}, {-10, -10}, {80, 80}};
    const RectLayout icon{{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {40, 40}};

    // The panel spans 100 to 980 across and 100 to 1820 up. The button's corner is 10 inside that,
    // so it starts at 980 - 10 - 80 = 890 and 1820 - 10 - 80 = 1730.
    const RectPlacement p = PlaceChild(root, panel, {1, 1});
    const RectPlacement b = PlaceChild(p, closeButton, {1, 1});
    const RectPlacement i = PlaceChild(b, icon, {1, 1});
    ExpectRectNear(p.canvas, {100, 100, 880, 1720}, "panel");
    ExpectRectNear(b.canvas, {890, 1730, 80, 80}, "button in the panel's top-right corner");
    ExpectRectNear(i.canvas, {910, 1750, 40, 40}, "icon centred in the button");
}

TEST(UiLayout, ScaleAppliesAboutThePivotAndToEverythingBelow) {
    const RectPlacement root = RootPlacement({0, 0, 1000, 1000});
    const RectPlacement panel =
        PlaceChild(root, {{0, 0}, {0, 0}, {0, 0}, {100, 100}, {200, 100}}, {0.5f, 0.5f});
    // The local rectangle stays free of the element's own scale, while the canvas rectangle has
    // the scales of the element and its ancestors applied.
    ExpectRectNear(panel.local, {100, 100, 200, 100}, "the panel's own rectangle is unscaled");
    ExpectRectNear(panel.canvas, {100, 100, 100, 50}, "halved about its bottom-left pivot");

    const RectPlacement corner =
        PlaceChild(panel, {{1, 1}, {1, 1}, {1, 1}, {0, 0}, {50, 50}}, {1, 1});
    // The panel's top-right corner is at (200, 150) on the canvas. The child's 50 units shrink to
    // 25, so it starts at (175, 125).
    ExpectRectNear(corner.canvas, {175, 125, 25, 25}, "a child keeps to the scaled corner");

    // Scales compound: doubled inside the halved panel, a child is back to canvas size.
    const RectPlacement doubled =
        PlaceChild(panel, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {100, 100}}, {2, 2});
    ExpectRectNear(doubled.canvas, {100, 100, 100, 100},
                   "doubled about its pivot in a halved parent");

    // A mirroring scale swaps sides but keeps the size positive.
    const RectPlacement mirrored = PlaceChild(root, RectLayout{}, {-1, 1});
    ExpectRectNear(mirrored.canvas, {450, 450, 100, 100}, "mirrored about its own centre");
    const RectPlacement left =
        PlaceChild(mirrored, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {10, 10}}, {1, 1});
    // The parent covers 450 to 550, and its local left edge maps to 550. The child's 10 units run
    // leftwards from there, giving x = 540.
    ExpectRectNear(left.canvas, {540, 450, 10, 10},
                   "the left edge of a mirrored parent is on the right");
}

// Edges count as inside, so a rectangle of zero size still contains its own corner. A negative
// width contains nothing, even a point between its two edges, and NaN in the point or the size
// also gives false.
TEST(UiLayout, RectContainsIsInclusiveAndRejectsDegenerateRectangles) {
    struct Case {
        Rect rect;
        glm::vec2 point;
        bool inside;
    };
    const Rect r{0, 0, 10, 20};
    const std::vector<Case> cases = {
        {r, {5, 5}, true},
        {r, {0, 0}, true},
        {r, {10, 20}, true},
        {r, {10.01f, 5}, false},
        {r, {5, -0.01f}, false},
        {r, {NaN, 5}, false},
        {{5, 5, 0, 0}, {5, 5}, true},
        {{0, 0, -10, 10}, {-5, 5}, false},
        {{0, 0, NaN, 10}, {0, 5}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RectContains(c.rect, c.point), c.inside)
            << "rect " << c.rect.x << "," << c.rect.y << " " << c.rect.width << "x" << c.rect.height
            << " point " << c.point.x << "," << c.point.y;
}

// The weight blends the width ratio (0) and the height ratio (1) by powers, not by a plain
// average. For 1080x2280 the ratios are 1 and 1.1875, so a weight of 0.5 gives sqrt(1.1875) =
// 1.0897, where an average would give 1.09375.
TEST(UiLayout, CanvasScaleFactorFollowsWidthHeightOrBetween) {
    struct Case {
        glm::vec2 screen;
        glm::vec2 reference;
        float match;
        float expected;
    };
    const glm::vec2 ref{1080, 1920};
    // One unusable size is enough for the fallback of 1, even when the weight ignores that side: a
    // reference width of 0 gives 1 at weight 1, where only the height would count.
    const std::vector<Case> cases = {
        // A tall phone: only the height differs from the reference.
        {{1080, 2280}, ref, 0.0f, 1.0f},
        {{1080, 2280}, ref, 1.0f, 1.1875f},
        {{1080, 2280}, ref, 0.5f, 1.0897247f},
        {{1080, 2280}, ref, 0.9f, 1.1672671f},
        {{1080, 1920}, ref, 0.3f, 1.0f},
        {{540, 960}, ref, 0.7f, 0.5f},
        // The same phone in landscape against a portrait reference.
        {{2280, 1080}, ref, 0.0f, 2.1111111f},
        {{2280, 1080}, ref, 1.0f, 0.5625f},
        {{2280, 1080}, ref, 0.5f, 1.0897247f},
        // The weight is clamped to 0..1; NaN counts as 0.
        {{1080, 2280}, ref, 1.5f, 1.1875f},
        {{2280, 1080}, ref, -2.0f, 2.1111111f},
        {{2280, 1080}, ref, NaN, 2.1111111f},
        // Unusable sizes give 1.
        {{1080, 2280}, {0, 1920}, 1.0f, 1.0f},
        {{1080, 2280}, {1080, -1920}, 1.0f, 1.0f},
        {{0, 0}, ref, 0.5f, 1.0f},
        {{-1080, 2280}, ref, 0.0f, 1.0f},
        {{NaN, 2280}, ref, 1.0f, 1.0f},
        {{1080, 2280}, {Inf, 1920}, 0.0f, 1.0f},
        // A ratio too large for a float falls back instead of giving infinity.
        {{3e38f, 3e38f}, {1e-38f, 1e-38f}, 0.5f, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CanvasScaleFactor(c.screen, c.reference, c.match), c.expected, 1e-5f)
            << "screen " << c.screen.x << "x" << c.screen.y << " reference " << c.reference.x << "x"
            << c.reference.y << " match " << c.match;
}

}  // namespace
}  // namespace vesmara
