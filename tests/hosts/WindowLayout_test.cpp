/*
 * Checks the arithmetic that places a phone screen in a desktop window, using tables of sizes with
 * exact results. The screen's aspect is fitted above a bottom band, a window size is chosen for
 * the room on a display, and window points are carried into screen pixels. The point tests take
 * their area from PhoneArea, so an error there shows up in them too. Window points count down from
 * the top, while areas and screen pixels count up from the bottom.
 */
#include "hosts/desktop/WindowLayout.h"

#include <gtest/gtest.h>

#include <string>

namespace vesmara {
namespace {

constexpr WindowSize Portrait{1080, 2280};
constexpr WindowSize Landscape{2280, 1080};

std::string Text(const PixelBox2& b) {
    return std::to_string(b.x) + "," + std::to_string(b.y) + " " + std::to_string(b.width) + "x" +
           std::to_string(b.height);
}

TEST(DesktopLayout, PhoneAreaKeepsTheAspectAboveTheBand) {
    struct Case {
        const char* what;
        WindowSize drawable;
        WindowSize screen;
        int band;
        PixelBox2 expected;
    };
    // The smaller of the two ratios sets the scale, and spare room is split evenly. In the 740 x
    // 1168 window the band leaves 1140 rows, half of 2280, so the phone is 540 wide and x is (740
    // - 540) / 2 = 100.
    const Case cases[] = {
        {"exact fit", {540, 1168}, Portrait, 28, {0, 28, 540, 1140}},
        {"too wide: centred across", {740, 1168}, Portrait, 28, {100, 28, 540, 1140}},
        {"too tall: centred up and down", {540, 1368}, Portrait, 28, {0, 128, 540, 1140}},
        {"landscape screen", {1140, 568}, Landscape, 28, {0, 28, 1140, 540}},
        {"high density: twice the pixels", {1080, 2336}, Portrait, 56, {0, 56, 1080, 2280}},
        {"no band", {540, 1140}, Portrait, 0, {0, 0, 540, 1140}},
        {"band taller than the window", {540, 20}, Portrait, 28, {}},
        {"empty window", {0, 0}, Portrait, 28, {}},
        {"empty screen", {540, 1168}, {0, 2280}, 28, {}},
    };
    for (const Case& c : cases) {
        const PixelBox2 got = PhoneArea(c.drawable, c.screen, c.band);
        EXPECT_EQ(got, c.expected)
            << c.what << ": got " << Text(got) << ", expected " << Text(c.expected);
    }
}

TEST(DesktopLayout, FitWindowFillsTheRoomUpToTheScale) {
    struct Case {
        const char* what;
        WindowSize screen;
        WindowSize room;
        double maxScale;
        WindowSize expected;
    };
    // The band comes off the height before scaling and is added back afterwards, and fractions are
    // dropped: 300 / 1080 of 2280 is 633.3, giving 633 + 28 = 661. With no room, one pixel each
    // way remains, hence 1 x 29.
    const Case cases[] = {
        // 1024 - 28 = 996 units for 2280 pixels: 0.4368 a pixel, so 471 wide.
        {"a 1280x1024 display, portrait", Portrait, {1280, 1024}, 1.0, {471, 1024}},
        {"narrow room: the width decides", Portrait, {300, 1024}, 1.0, {300, 661}},
        {"landscape keeps a scale from before", Landscape, {1280, 1024}, 0.4, {912, 460}},
        {"landscape, room smaller than the scale", Landscape, {1000, 1024}, 0.5, {1000, 501}},
        {"a large room never enlarges past 1", Portrait, {4000, 4000}, 1.0, {1080, 2308}},
        {"no room", Portrait, {0, 0}, 1.0, {1, 29}},
    };
    for (const Case& c : cases) {
        const WindowSize got = FitWindow(c.screen, 28, c.room, c.maxScale);
        EXPECT_EQ(got, c.expected) << c.what << ": got " << got.width << "x" << got.height;
        // The minimum of 1 x 29 is larger than an empty room, so this bound is checked only for
        // real rooms.
        if (c.room.width > 0) {
            EXPECT_LE(got.width, c.room.width) << c.what;
            EXPECT_LE(got.height, c.room.height) << c.what;
        }
    }
}

TEST(DesktopLayout, WindowPointsLandOnScreenPixelsFromTheBottomLeft) {
    // A 540 x 1168 window over 1080 x 2336 pixels (two pixels a window unit): the phone fills
    // it above a band of 56 pixels, one screen pixel a drawable pixel.
    const WindowSize drawable{1080, 2336};
    const glm::vec2 density{2.0f, 2.0f};
    const PixelBox2 area = PhoneArea(drawable, Portrait, 56);
    ASSERT_EQ(area, (PixelBox2{0, 56, 1080, 2280}));
    struct Case {
        const char* what;
        glm::vec2 window;
        glm::vec2 screen;
        bool inside;
    };
    // For (0, 0.5) the density gives one pixel down, 2336 - 1 = 2335 up, and 2335 - 56 = 2279
    // above the band. The left and bottom edges belong to the screen, the right and top edges do
    // not.
    const Case cases[] = {
        {"top-left corner", {0.0f, 0.0f}, {0.0f, 2280.0f}, false},  // the top edge is outside
        {"just inside the top-left", {0.0f, 0.5f}, {0.0f, 2279.0f}, true},
        {"centre", {270.0f, 570.0f}, {540.0f, 1140.0f}, true},
        {"bottom of the screen, on the band's edge", {100.0f, 1140.0f}, {200.0f, 0.0f}, true},
        {"on the band", {100.0f, 1150.0f}, {200.0f, -20.0f}, false},
        {"right edge", {540.0f, 570.0f}, {1080.0f, 1140.0f}, false},
    };
    for (const Case& c : cases) {
        // Starting from the opposite answer means the call has to write the flag for the case to
        // pass.
        bool inside = !c.inside;
        const glm::vec2 got = WindowToScreen(c.window, density, drawable, area, Portrait, &inside);
        EXPECT_FLOAT_EQ(got.x, c.screen.x) << c.what;
        EXPECT_FLOAT_EQ(got.y, c.screen.y) << c.what;
        EXPECT_EQ(inside, c.inside) << c.what;
    }
}

TEST(DesktopLayout, ALetterboxedAreaMapsOnlyItsOwnPixels) {
    // A wide window: the phone sits in the middle, margins left and right are off the screen.
    const WindowSize drawable{740, 1168};
    const PixelBox2 area = PhoneArea(drawable, Portrait, 28);
    bool inside = true;
    const glm::vec2 left =
        WindowToScreen({50.0f, 500.0f}, {1, 1}, drawable, area, Portrait, &inside);
    EXPECT_FALSE(inside);
    EXPECT_LT(left.x, 0.0f);
    const glm::vec2 first =
        WindowToScreen({100.0f, 500.0f}, {1, 1}, drawable, area, Portrait, &inside);
    EXPECT_TRUE(inside);
    EXPECT_FLOAT_EQ(first.x, 0.0f);
    // 1140 pixels of phone for 2280 of screen: two screen pixels a window unit.
    EXPECT_FLOAT_EQ(first.y, (1168.0f - 500.0f - 28.0f) * 2.0f);
    // An empty area has no scale to divide by; the result is the zero point and the flag, true
    // until now, must turn false.
    const glm::vec2 none = WindowToScreen({10.0f, 10.0f}, {1, 1}, drawable, {}, Portrait, &inside);
    EXPECT_FALSE(inside);
    EXPECT_EQ(none, glm::vec2(0.0f));
}

}  // namespace
}  // namespace vesmara
