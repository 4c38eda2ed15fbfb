/*
 * Draws small screens offscreen with OpenGL ES and checks the pixels that come back. A test builds
 * a scene as JSON with the helper functions. The fixture's Show then writes it into a temporary
 * resource folder, launches an Engine on it and steps one frame, and Draw renders that engine and
 * reads the picture back for PixelAt, InkBox and InkBands to examine. One Renderer serves the
 * whole fixture, while folder, resources, engine and log belong to a single test, so Show must
 * come before Draw and held controls are cleared between tests. Further tests check mesh geometry,
 * PNG files and the glyph atlas directly, and context creation in child processes.
 */
#include "render/Renderer.h"

#include <GLES3/gl3.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/platform_types.h"
#include "platform/ui.h"
#include "render/GlContext.h"
#include "render/GlyphAtlas.h"
#include "render/PngImage.h"
#include "render/SolidMesh.h"
#include "shell/GuideTypes.h"

namespace vesmara {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;

// The registry is filled on the first call and never deleted, so engines can refer to it for the
// whole run without depending on the order in which statics are destroyed.
const Registry& PlatformTypes() {
    static const Registry* registry = [] {
        auto* r = new Registry;
        RegisterPlatformTypes(*r);
        return r;
    }();
    return *registry;
}

// --- Pixels ---

struct Rgb {
    // Channels are ints so that Near can subtract them and tests can add margins such as r + 60
    // without wrapping at 255.
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// GoogleTest finds this operator when it prints a failed comparison, so colours appear in messages
// as #C03020. Seven characters and the terminating zero fit the 16 bytes as long as the channels
// stay within 0..255.
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
    return out << text;
}

// Splits 0xRRGGBB by shifting first and masking after: 0xC03020 gives 192, 48, 32. Bits above the
// lowest 24 are dropped.
Rgb Hex(unsigned v) {
    return {static_cast<int>(v >> 16 & 0xFF), static_cast<int>(v >> 8 & 0xFF),
            static_cast<int>(v & 0xFF)};
}

// The tolerance holds for each channel separately and is inclusive, so a difference of exactly 2
// still passes by default. It absorbs rounding in blending and tinting.
bool Near(Rgb a, Rgb b, int tolerance = 2) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// x from the left, y from the bottom: the interface's own pixel coordinates.
Rgb PixelAt(const RgbaImage& image, int x, int y) {
    // Image rows are stored from the top, so the row is mirrored: in a 640-pixel image, y = 0
    // reads row 639 and y = 639 reads row 0. Alpha is dropped. There is no range check here, so
    // callers keep x and y inside the image.
    const uint8_t* p = image.At(x, image.height - 1 - y);
    return {p[0], p[1], p[2]};
}

// Because both ends are inclusive, x1 - x0 is one less than the number of columns covered, and the
// centres below are averages of pixel indices: columns 0 to 9 have their centre at 4.5.
struct Box {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive, y from the bottom; empty when x1 < x0
    int count = 0;
    // Tests the pixel count rather than the corners, since InkBox leaves x0 at the image width and
    // x1 at -1 when nothing matched. Assert on this before using the coordinates.
    bool Empty() const { return count == 0; }
    float CentreX() const { return (static_cast<float>(x0) + static_cast<float>(x1)) * 0.5f; }
    float CentreY() const { return (static_cast<float>(y0) + static_cast<float>(y1)) * 0.5f; }
};

// The bounding box of the pixels that satisfy `ink`, over the whole image.
Box InkBox(const RgbaImage& image, const std::function<bool(Rgb)>& ink) {
    Box box;
    // The minima start beyond the last column and row and the maxima at -1, so the first matching
    // pixel sets all four sides.
    box.x0 = image.width, box.y0 = image.height;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (ink(PixelAt(image, x, y))) {
                box.x0 = std::min(box.x0, x), box.x1 = std::max(box.x1, x);
                box.y0 = std::min(box.y0, y), box.y1 = std::max(box.y1, y);
                ++box.count;
            }
    return box;
}

// Runs of rows with ink, separated by rows without: one per line of text.
int InkBands(const RgbaImage& image, const std::function<bool(Rgb)>& ink) {
    int bands = 0;
    bool inBand = false;
    // A band is counted on its first inked row, when the row before had none. Rows inked as no,
    // yes, yes, no, yes therefore make two bands. Two lines of text whose ink touches or overlaps
    // in height would count as one.
    for (int y = 0; y < image.height; ++y) {
        bool any = false;
        for (int x = 0; x < image.width && !any; ++x) any = ink(PixelAt(image, x, y));
        if (any && !inBand) ++bands;
        inBand = any;
    }
    return bands;
}

// Takes the brightest channel, so saturated colours do not pass as dark. On a white page it also
// leaves out the paler pixels at the edges of black text, which makes ink boxes slightly tighter
// than the glyphs.
bool Dark(Rgb c) {
    return std::max({c.r, c.g, c.b}) < 64;
}

// The placeholder's two cell colours, magenta and mid grey. Its white cross is neither, so probes
// meant for this check must stay off the diagonals.
bool IsChecker(Rgb c) {
    return Near(c, Hex(0xFF00FF)) || Near(c, Hex(0x808080));
}

// --- Screen data: a canvas without a scaler has canvas units of one pixel ---

json RectAt(float x, float y, float w, float h) {
    // With both anchors and the pivot at the lower left corner, the position is the offset of the
    // rectangle's lower left corner from its parent's and sizeDelta is the full size. RectAt(40,
    // 400, 120, 80) at the top of a canvas covers columns 40 to 159 and rows 400 to 479.
    return {{"type", "RectTransform"}, {"anchorMin", {0, 0}},        {"anchorMax", {0, 0}},
            {"pivot", {0, 0}},         {"anchoredPosition", {x, y}}, {"sizeDelta", {w, h}}};
}

json ImageObject(const std::string& name, json rect, const std::string& color,
                 const std::string& sprite = "") {
    // The sprite key is left out when no name is given, which makes a plain coloured rectangle
    // instead of a request for a picture.
    json image = {{"type", "Image"}, {"color", color}};
    if (!sprite.empty()) image["sprite"] = sprite;
    return {{"name", name}, {"components", {rect, image}}};
}

json LabelObject(const std::string& name, json rect, const std::string& text, int fontSize,
                 const std::string& color, const std::string& alignment = "UpperLeft",
                 json extra = json::object()) {
    json label = {{"type", "Label"},
                  {"text", text},
                  {"fontSize", fontSize},
                  {"color", color},
                  {"alignment", alignment}};
    // Merged last, so a key in extra replaces the same key set above; tests pass richText or
    // overflow this way.
    label.update(extra);
    return {{"name", name}, {"components", {rect, label}}};
}

// The camera argument holds fields of the component, while place holds fields of the object around
// it, such as position and euler. Both are merged in last and replace keys of the same name.
json CameraObject(const std::string& name, json camera, json place = json::object()) {
    json c = {{"type", "Camera"}};
    c.update(camera);
    json o = {{"name", name}, {"components", {c}}};
    o.update(place);
    return o;
}

json SolidBackground(const std::string& color) {
    return CameraObject("Camera", {{"clearFlags", "SolidColor"}, {"background", color}});
}

json CanvasObject(json children) {
    // The brace depth matters: nlohmann::json turns a list of pairs that start with a string into
    // an object. One pair of braces fewer would make "components" an object rather than a list
    // holding one component.
    return {{"name", "Canvas"}, {"components", {{{"type", "Canvas"}}}}, {"children", children}};
}

// One renderer for the whole suite: a context is slow to make on a software rasteriser.
class RendererTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // This first context only probes whether one can be made. On failure the reason is kept in
        // unavailable_ and renderer_ stays null, and SetUp then skips each test instead of failing
        // it.
        std::string error;
        if (!GlContext::Create(16, 16, error)) {
            unavailable_ = new std::string(error);
            return;
        }
        renderer_ = new Renderer;
    }
    static void TearDownTestSuite() {
        // Either pointer may be null here, which delete accepts. Clearing them afterwards leaves
        // the suite ready to be set up again, for instance when tests are repeated.
        delete renderer_;
        renderer_ = nullptr;
        delete unavailable_;
        unavailable_ = nullptr;
    }

    void SetUp() override {
        // GTEST_SKIP returns from SetUp, so the test body does not run and root_ stays empty.
        // TearDown still runs after a skip and has to cope with that state.
        if (unavailable_) GTEST_SKIP() << "no OpenGL ES offscreen context here: " << *unavailable_;
        std::string pattern = (fs::temp_directory_path() / "vesmara-render-XXXXXX").string();
        // mkdtemp replaces the six X characters in place and so needs a writable buffer. root_ is
        // set only after it succeeds, so TearDown cannot remove a folder that was never made.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        root_ = pattern;
    }
    void TearDown() override {
        // The engine was built on references to the resources and preferences, so it goes before
        // the resources. The renderer outlives the test, so pointers to this engine's controls
        // must not stay in its held list.
        engine_.reset();
        resources_.reset();
        if (renderer_) renderer_->SetHeldControls({});
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ec;
        if (!root_.empty()) fs::remove_all(root_, ec);
    }

    void WriteFile(const std::string& relative, const std::string& bytes) {
        const fs::path file = root_ / relative;
        fs::create_directories(file.parent_path());
        // The stream is a temporary, closed and flushed at the end of the statement, so the bytes
        // are in the file before the caller goes on to load it. Binary mode keeps line ends as
        // given.
        std::ofstream(file, std::ios::binary) << bytes;
    }

    // Writes the objects as the screen "Shot", launches it on a display of w x h and runs a
    // frame (start steps, such as a scroll view placing its content).
    void Show(const json& objects, int width = 360, int height = 640,
              const Registry& types = PlatformTypes()) {
        // Show may be called several times in one test: the scene file is overwritten and a new
        // store and engine replace the old ones. Pointers from Find do not survive that, while
        // log_ keeps its lines from earlier calls.
        WriteFile("Scenes/Shot.json", json{{"objects", objects}}.dump());
        resources_ = std::make_unique<ResourceStore>(root_);
        engine_ = std::make_unique<Engine>(types, *resources_, prefs_);
        // Attached before Launch so that messages from loading the scene are caught too, which
        // also gives the assertion below something to print.
        engine_->GetLog().AddListener(
            [this](LogLevel, std::string_view line) { log_.emplace_back(line); });
        engine_->GetDisplay().HostSetSize(width, height);
        // A failed ASSERT returns only from Show, not from the test that called it, so the test
        // body carries on after reporting the failure.
        ASSERT_TRUE(engine_->Launch("Shot")) << (log_.empty() ? "" : log_.back());
        engine_->Step();
    }

    // Uses EXPECT because ASSERT needs a function returning void; after a failure the image is
    // returned as it stands. The size defaults match those of Show, and passing another one draws
    // the same engine at that size.
    RgbaImage Draw(int width = 360, int height = 640) {
        RgbaImage image;
        EXPECT_TRUE(renderer_->DrawFrame(*engine_, width, height)) << renderer_->LastError();
        std::string error;
        EXPECT_TRUE(renderer_->ReadPixels(image, error)) << error;
        EXPECT_EQ(image.width, width);
        EXPECT_EQ(image.height, height);
        return image;
    }

    // Counts lines that contain the part, so a line naming it twice still counts once. The lines
    // come from the whole test, across repeated calls to Show.
    int LogLinesWith(const std::string& part) const {
        return static_cast<int>(std::count_if(log_.begin(), log_.end(), [&](const std::string& l) {
            return l.find(part) != std::string::npos;
        }));
    }

    // Objects are named by their path from the root, as in "Canvas/Text", and inactive ones are
    // found too. A wrong path throws, so GoogleTest reports a failed test instead of the caller
    // dereferencing null.
    SceneObject& Find(std::string_view path) {
        SceneObject* o = engine_->FindIncludingInactive(path);
        if (!o) throw std::runtime_error("no object " + std::string(path));
        return *o;
    }

    static Renderer* renderer_;
    // Null means that the probe made a context; otherwise it holds the message for the skipped
    // tests.
    static std::string* unavailable_;
    fs::path root_;
    // Declared before the resources and the engine. Members are destroyed in reverse order, so
    // even without TearDown the engine would go before what it refers to.
    MemoryPreferences prefs_;
    std::unique_ptr<ResourceStore> resources_;
    std::unique_ptr<Engine> engine_;
    std::vector<std::string> log_;
};

Renderer* RendererTest::renderer_ = nullptr;
std::string* RendererTest::unavailable_ = nullptr;

// --- The interface ---

TEST_F(RendererTest, SmallScreenShowsImageLabelPlaceholderAndBackground) {
    Show(json::array(
        {SolidBackground("#204060"),
         CanvasObject(json::array(
             {ImageObject("Red", RectAt(40, 400, 120, 80), "#C03020"),
              ImageObject("Missing", RectAt(200, 400, 128, 80), "#FFFFFF", "Pictures/Nowhere"),
              ImageObject("Panel", RectAt(20, 180, 320, 100), "#F0F0F0"),
              LabelObject("Title", RectAt(40, 200, 280, 60), "Vesmara", 40, "#101010",
                          "MiddleLeft")}))}));
    const RgbaImage image = Draw();

    EXPECT_EQ(PixelAt(image, 100, 440), Hex(0xC03020));
    // The probes are two opposite corners and the gap between the panel, whose top row is 279, and
    // the pictures, which begin at row 400.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{5, 5}, {354, 634}, {180, 350}})
        EXPECT_EQ(PixelAt(image, x, y), Hex(0x204060)) << "at " << x << "," << y;
    EXPECT_EQ(PixelAt(image, 30, 190), Hex(0xF0F0F0));  // the panel, beside the text

    // The label's ink: dark, inside its rectangle, starting at its left edge, centred in height.
    const Box ink = InkBox(image, Dark);
    ASSERT_FALSE(ink.Empty()) << "no text drawn";
    EXPECT_GT(ink.count, 500);
    // The label's rectangle spans 40 to 320 across and 200 to 260 in height. Up to 8 pixels are
    // allowed on the left because a glyph need not begin exactly at its origin, and 8 around the
    // centre row 230.
    EXPECT_GE(ink.x0, 40);
    EXPECT_LE(ink.x0, 48);
    EXPECT_LE(ink.x1, 320);
    EXPECT_GE(ink.y0, 200);
    EXPECT_LE(ink.y1, 260);
    EXPECT_NEAR(ink.CentreY(), 230.0f, 8.0f);

    // The missing picture: a checker of 16-pixel cells over its rectangle, and one log line.
    const Rgb a = PixelAt(image, 208, 408), b = PixelAt(image, 224, 408);
    // Relative to the picture's corner at (200, 400), the samples lie at (8, 8) and (24, 8), in
    // neighbouring cells of the first row.
    EXPECT_TRUE(IsChecker(a)) << a;
    EXPECT_TRUE(IsChecker(b)) << b;
    EXPECT_NE(a, b);
    // This point is (40, 40) from the corner, in the third cell across and the third up. Two steps
    // each way return to the colour of the first cell.
    EXPECT_EQ(PixelAt(image, 240, 440), a);
    EXPECT_EQ(LogLinesWith("\"Pictures/Nowhere\": no such picture"), 1);
}

TEST_F(RendererTest, PictureKeepsItsOrientationAndTakesTheTint) {
    // Top row red and green, bottom row blue and white.
    RgbaImage quad;
    quad.width = quad.height = 2;
    // Four RGBA bytes a pixel, top row first. The corners all have different colours, so a flip or
    // a turn in either direction would show.
    quad.pixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    std::string error;
    fs::create_directories(root_ / "Pictures");
    ASSERT_TRUE(WritePng((root_ / "Pictures/Quad.png").string(), quad, true, error)) << error;
    Show(json::array(
        {SolidBackground("#000000"),
         CanvasObject(json::array(
             {ImageObject("Plain", RectAt(0, 0, 200, 200), "#FFFFFF", "Pictures/Quad"),
              ImageObject("Tinted", RectAt(0, 300, 200, 200), "#808080", "Pictures/Quad")}))}));
    const RgbaImage image = Draw();

    struct Case {
        int x, y;
        Rgb plain;
    };
    // Each picture pixel covers 100 x 100 screen pixels. Probing 20 pixels in from the corners
    // keeps clear of the middle, where filtering may blend neighbours.
    for (const Case& c : std::vector<Case>{{20, 180, Hex(0xFF0000)},
                                           {180, 180, Hex(0x00FF00)},
                                           {20, 20, Hex(0x0000FF)},
                                           {180, 20, Hex(0xFFFFFF)}}) {
        EXPECT_EQ(PixelAt(image, c.x, c.y), c.plain) << "at " << c.x << "," << c.y;
        // The tint #808080 multiplies by 128/255, so a full channel becomes 128 while the integer
        // half here is 127; Near's tolerance covers the difference. The tinted copy stands 300
        // pixels higher.
        const Rgb half{c.plain.r / 2, c.plain.g / 2, c.plain.b / 2};
        EXPECT_TRUE(Near(PixelAt(image, c.x, c.y + 300), half))
            << PixelAt(image, c.x, c.y + 300) << " tinted, wanted about " << half;
    }
    // The picture loaded both times, so nothing in the log may name it.
    EXPECT_EQ(LogLinesWith("Pictures/Quad"), 0);
}

TEST_F(RendererTest, PicturesThatCannotBeShownDrawThePlaceholderAndLogOnce) {
    // Begins with the PNG signature, so it is recognised as a PNG and fails only in decoding. That
    // separates "does not decode" from a missing file.
    WriteFile("Pictures/Broken.png", "\x89PNG\r\n\x1a\nthis is not really a picture");
    WriteFile("Pictures/Photo.jpg", "\xFF\xD8\xFF\xE0 a JPEG header and nothing else");
    struct Case {
        std::string sprite;
        std::string says;
    };
    // The names carry no file extension, yet Photo is still found as a .jpg and reported as a
    // JPEG. A name that climbs out of the resource folder is answered like a missing one.
    const std::vector<Case> cases = {{"Pictures/Nowhere", "no such picture"},
                                     {"Pictures/Broken", "does not decode"},
                                     {"Pictures/Photo", "is a JPEG"},
                                     {"../outside", "no such picture"}};
    json images = json::array();
    for (size_t i = 0; i < cases.size(); ++i)
        images.push_back(ImageObject("Image" + std::to_string(i),
                                     RectAt(0, static_cast<float>(i) * 100, 64, 64), "#FFFFFF",
                                     cases[i].sprite));
    // A second image of the same missing picture: one log line a picture, not an image.
    images.push_back(ImageObject("Again", RectAt(100, 0, 64, 64), "#FFFFFF", cases[0].sprite));
    Show(json::array({SolidBackground("#000000"), CanvasObject(images)}));
    Draw();
    const RgbaImage image = Draw();  // a second frame logs nothing new

    const auto white = [](Rgb c) { return Near(c, Hex(0xFFFFFF), 8); };
    // Runs one step past the cases on purpose: i equal to cases.size() stands for the "Again"
    // image at (100, 0), which shares the first case's sprite.
    for (size_t i = 0; i <= cases.size(); ++i) {
        const int x = i < cases.size() ? 0 : 100;
        const int y = i < cases.size() ? static_cast<int>(i) * 100 : 0;
        const std::string& sprite = cases[i < cases.size() ? i : 0].sprite;
        // Off the cross, 16-pixel cells of the two colours; on it, white corner to corner.
        EXPECT_TRUE(IsChecker(PixelAt(image, x + 24, y + 8))) << sprite;
        EXPECT_TRUE(IsChecker(PixelAt(image, x + 40, y + 8))) << sprite;
        // The offsets 24 and 40 lie in the second and third 16-pixel cells of the bottom row, so
        // the colours must differ.
        EXPECT_NE(PixelAt(image, x + 24, y + 8), PixelAt(image, x + 40, y + 8)) << sprite;
        // In a 64-pixel square one diagonal runs through (4, 4), (32, 32) and (59, 59), and the
        // other through (4, 59) and (59, 4), whose coordinates add up to 63.
        for (const auto& [dx, dy] :
             std::vector<std::pair<int, int>>{{32, 32}, {4, 4}, {59, 59}, {4, 59}, {59, 4}})
            EXPECT_PRED1(white, PixelAt(image, x + dx, y + dy))
                << sprite << " at " << dx << "," << dy;
        EXPECT_EQ(PixelAt(image, x + 70, y + 32), Hex(0x000000)) << "beside " << sprite;
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        // Together the two counts say that there is exactly one line for this picture and that it
        // gives the expected reason. The first sprite is used by two images over two frames and
        // still has one line.
        EXPECT_EQ(LogLinesWith("\"" + cases[i].sprite + "\": "), 1) << cases[i].sprite;
        EXPECT_EQ(LogLinesWith("\"" + cases[i].sprite + "\": " + cases[i].says), 1)
            << cases[i].sprite;
    }
}

TEST_F(RendererTest, RichTextColoursBoldAndMarkupShownWhenOff) {
    const json rect = RectAt(10, 300, 340, 60);
    // These accept only pixels nearly filled with the text colour. A half-covered edge of red text
    // on white is about (255, 128, 128) and fails the limit on green, so the edges do not blur
    // where the two runs meet.
    const auto red = [](Rgb c) { return c.r > 150 && c.g < 90 && c.b < 90; };
    const auto blue = [](Rgb c) { return c.b > 150 && c.r < 90 && c.g < 90; };
    // White sums to 765 and pure red or blue to 255, so this catches either colour and the darker
    // part of the smoothed edges.
    const auto ink = [](Rgb c) { return c.r + c.g + c.b < 600; };
    struct Case {
        std::string text;
        bool richText;
        bool redLeft, blueRight;
    };
    const std::vector<Case> cases = {
        {"<color=#FF0000>HHHH</color>HHHH", true, true, true},
        {"<color=red>HHHH</color>HHHH", true, true, true},
        {"<color=#FF0000>HHHH</color>HHHH", false, false, true},  // markup drawn, all blue
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + (c.richText ? " (rich)" : " (plain)"));
        Show(json::array(
            {SolidBackground("#FFFFFF"),
             CanvasObject(json::array({LabelObject("Text", rect, c.text, 40, "#0000FF",
                                                   "MiddleLeft", {{"richText", c.richText}})}))}));
        const RgbaImage image = Draw();
        const Box all = InkBox(image, ink);
        ASSERT_FALSE(all.Empty());
        const Box reds = InkBox(image, red), blues = InkBox(image, blue);
        EXPECT_EQ(!reds.Empty(), c.redLeft);
        EXPECT_EQ(!blues.Empty(), c.blueRight);
        // The tagged part comes first in the string, so the last red column must lie left of the
        // first blue one.
        if (c.redLeft && c.blueRight) {
            EXPECT_LT(reds.x1, blues.x0);
        }
        // The plain label is wider by the markup it shows.
        if (!c.richText) {
            EXPECT_GT(all.x1 - all.x0, 300);
        }
    }

    // Bold thickens the strokes, keeping the advance.
    const auto inkOf = [&](const std::string& text) {
        // Shows and draws a fresh screen on each call, so the two measurements differ only in the
        // text.
        Show(json::array({SolidBackground("#FFFFFF"), CanvasObject(json::array({LabelObject(
                                                          "Text", rect, text, 40, "#000000")}))}));
        return InkBox(Draw(), ink);
    };
    const Box regular = inkOf("IIII"), bold = inkOf("<b>IIII</b>");
    // More than a quarter more inked pixels proves that the strokes grew, while the overall width
    // may change by only 6 pixels. Scaled-up or wider-spaced text would fail the second check.
    EXPECT_GT(bold.count, regular.count * 5 / 4);
    EXPECT_NEAR(bold.x1 - bold.x0, regular.x1 - regular.x0, 6);
}

TEST_F(RendererTest, AlignmentPlacesTheTextInItsRectangle) {
    const float left = 40, bottom = 100, width = 280, height = 400;
    struct Case {
        std::string alignment;
        int column;  // 0 left, 1 centre, 2 right
        int row;     // 0 upper, 1 middle, 2 lower
    };
    const std::vector<Case> cases = {
        {"UpperLeft", 0, 0},   {"UpperCenter", 1, 0}, {"MiddleLeft", 0, 1}, {"MiddleCenter", 1, 1},
        {"MiddleRight", 2, 1}, {"LowerCenter", 1, 2}, {"LowerRight", 2, 2}};
    // The same shared metrics give the line height at this font size, so the vertical limits
    // follow the font in use rather than fixed numbers.
    const float line = TextMetrics::Shared().LineHeight(40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignment);
        Show(json::array(
            {SolidBackground("#FFFFFF"),
             CanvasObject(json::array({LabelObject("Text", RectAt(left, bottom, width, height),
                                                   "Hxh", 40, "#000000", c.alignment)}))}));
        const Box ink = InkBox(Draw(), Dark);
        ASSERT_FALSE(ink.Empty());
        const float inkWidth = static_cast<float>(ink.x1 - ink.x0);
        // The expected centre is worked out from the ink's own measured width, so no glyph widths
        // are needed. For ink 70 wide in the rectangle from 40 to 320, left wants 40 + 35 = 75,
        // centre 180 and right 320 - 35 = 285.
        const float wantX = c.column == 0   ? left + inkWidth * 0.5f
                            : c.column == 1 ? left + width * 0.5f
                                            : left + width - inkWidth * 0.5f;
        EXPECT_NEAR(ink.CentreX(), wantX, 6.0f);
        const float top = bottom + height;
        // Upper and lower text must begin within half a line of the edge at 500 or 100, on its
        // inner side. Middle text needs its centre within a quarter of a line of 300.
        switch (c.row) {
            case 0:
                EXPECT_LE(static_cast<float>(ink.y1), top);
                EXPECT_GE(static_cast<float>(ink.y1), top - line * 0.5f);
                break;
            case 1:
                EXPECT_NEAR(ink.CentreY(), bottom + height * 0.5f, line * 0.25f);
                break;
            default:
                EXPECT_GE(static_cast<float>(ink.y0), bottom);
                EXPECT_LE(static_cast<float>(ink.y0), bottom + line * 0.5f);
        }
    }
}

TEST_F(RendererTest, DrawnLinesAreTheLinesTheLabelMeasured) {
    struct Case {
        std::string text;
        std::string overflow;
        float height;
    };
    // The cases reach several lines in different ways: wrapping at spaces, wrapping text that has
    // no spaces, cutting off lines in a 120-pixel rectangle, and an explicit newline without
    // wrapping.
    const std::vector<Case> cases = {
        {"Walk the old streets of the town and find the ruins", "Wrap", 500},
        {"寺の跡を歩いて、昔の建物を見つけましょう。門は南にあります。", "Wrap", 500},
        {"Walk the old streets of the town and find the ruins", "Truncate", 120},
        {"Walk the old streets of the town\nand find the ruins", "Overflow", 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.overflow);
        // The bottom edge is 620 minus the height, so the rectangle's top stays at 620 and the
        // first line begins at the same place in each case.
        Show(json::array({SolidBackground("#FFFFFF"),
                          CanvasObject(json::array({LabelObject(
                              "Text", RectAt(20, 620 - c.height, 200, c.height), c.text, 32,
                              "#000000", "UpperLeft", {{"overflow", c.overflow}})}))}));
        const Label* label = Find("Canvas/Text").GetComponent<Label>();
        // Asks the label itself for its layout, in the same size as its rectangle. The renderer
        // must break and truncate the lines just as this layout does.
        const size_t lines = label->LayoutIn({200, c.height}).lines.size();
        // A single line would make the comparison of band and line counts nearly meaningless.
        ASSERT_GE(lines, 2u);
        const RgbaImage image = Draw();
        // Relies on at least one blank row between lines and none within a line, which holds when
        // taller letters fill the gaps of others, such as the one under the dot of an i.
        EXPECT_EQ(InkBands(image, Dark), static_cast<int>(lines));
        const Box ink = InkBox(image, Dark);
        if (c.overflow != "Overflow") {
            // The rectangle's right edge is 20 + 200 = 220, with two pixels of slack. Overflow
            // text is exempt because it may run past the edge.
            EXPECT_LE(ink.x1, 222);  // wrapped inside the rectangle
        }
        EXPECT_GE(ink.y0, static_cast<int>(620 - c.height) - 12);
    }
}

TEST_F(RendererTest, TextPastTheRasterLimitIsDrawnAtItsSize) {
    Show(json::array({SolidBackground("#FFFFFF"),
                      CanvasObject(json::array({LabelObject("Big", RectAt(0, 0, 1000, 1000), "H",
                                                            600, "#000000", "MiddleCenter")}))}),
         1000, 1000);
    const Box ink = InkBox(Draw(1000, 1000), Dark);
    ASSERT_FALSE(ink.Empty());
    const float capital = static_cast<float>(ink.y1 - ink.y0);
    // Capitals are taken as 0.73 of the font size, so an H at 600 should be about 438 pixels tall.
    // Text drawn at a smaller capped size without being scaled up would fall far outside the
    // tolerance of 20.
    EXPECT_NEAR(capital, 600 * 0.73f, 20.0f);
    EXPECT_NEAR(ink.CentreX(), 500.0f, 10.0f);
}

TEST_F(RendererTest, ControlsShowHeldDisabledAndOnStates) {
    // Each button gets a small child image in its lower left corner, so the test can tell whether
    // the button's state also tints what is inside it.
    const auto buttonAt = [](const std::string& name, float x, json button) {
        json b = {{"type", "Button"}};
        b.update(button);
        return json{
            {"name", name},
            {"components", {RectAt(x, 100, 60, 60), {{"type", "Image"}, {"color", "#FFFFFF"}}, b}},
            {"children", {ImageObject("Inner", RectAt(0, 0, 10, 10), "#FFFFFF")}}};
    };
    const auto toggleAt = [](const std::string& name, float x, bool on) {
        return json{{"name", name},
                    {"components",
                     {RectAt(x, 300, 60, 60),
                      {{"type", "Image"}, {"color", "#FFFFFF"}},
                      {{"type", "Toggle"}, {"isOn", on}}}}};
    };
    Show(json::array(
        {SolidBackground("#000000"),
         CanvasObject(json::array({buttonAt("Plain", 0, json::object()),
                                   buttonAt("Held", 100, json::object()),
                                   buttonAt("Off", 200, {{"interactable", false}}),
                                   toggleAt("On", 0, true), toggleAt("Unset", 100, false)}))}));
    Component* held = Find("Canvas/Held").GetComponent<Button>();
    // The renderer is told which controls are held; here that comes straight from the test,
    // without any pointer input. The span covers a single pointer.
    renderer_->SetHeldControls(std::span<Component* const>(&held, 1));
    const RgbaImage image = Draw();

    struct Case {
        const char* what;
        int x, y;
        Rgb want;
    };
    // A held control is multiplied by 0.78, and 255 x 0.78 = 199 = 0xC7. A disabled one is drawn
    // with that tint at half alpha over black, giving about 100 = 0x64. The point (105, 105) lies
    // in the child of the held button, which covers 100 to 109 both ways.
    const std::vector<Case> cases = {
        {"plain button", 40, 140, Hex(0xFFFFFF)},
        {"held button", 140, 140, Hex(0xC7C7C7)},
        {"held button's child", 105, 105, Hex(0xC7C7C7)},
        {"button not interactable", 240, 140, Hex(0x646464)},  // 0.78 white at half alpha
        {"toggle on, mark", 30, 330, Hex(0x2F5D50)},
        {"toggle on, edge", 5, 305, Hex(0xFFFFFF)},
        {"toggle off, centre", 130, 330, Hex(0xFFFFFF)},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Near(PixelAt(image, c.x, c.y), c.want))
            << c.what << ": " << PixelAt(image, c.x, c.y) << ", wanted " << c.want;

    // An empty list releases the control, and the next frame must return to exact white.
    renderer_->SetHeldControls({});
    EXPECT_EQ(PixelAt(Draw(), 140, 140), Hex(0xFFFFFF)) << "let go";
}

// Held as the pointer system reports it: down on a button, held; lifted, let go.
TEST_F(RendererTest, ButtonUnderAFingerIsDrawnHeldUntilItLifts) {
    const json button = {{"name", "Button"},
                         {"components",
                          {RectAt(100, 100, 120, 80),
                           {{"type", "Image"}, {"color", "#FFFFFF"}},
                           {{"type", "Button"}}}}};
    Show(json::array({SolidBackground("#000000"), CanvasObject(json::array({button}))}));
    PointerSystem pointer;
    std::vector<Component*> held;
    // Carries one touch through the whole path: the pointer system takes it, fills the held list,
    // and the renderer receives that list before the frame is drawn. The sampled pixel is the
    // touched point itself.
    const auto touch = [&](TouchPhase phase) {
        TouchPoint t;
        t.position = {160, 140};
        t.phase = phase;
        pointer.HandleTouches(*engine_, std::span<const TouchPoint>(&t, 1));
        pointer.HeldControls(held);
        renderer_->SetHeldControls(held);
        return PixelAt(Draw(), 160, 140);
    };
    EXPECT_TRUE(Near(touch(TouchPhase::Began), Hex(0xC7C7C7))) << "down";
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0], Find("Canvas/Button").GetComponent<Button>());
    EXPECT_TRUE(Near(touch(TouchPhase::Stationary), Hex(0xC7C7C7))) << "still down";
    EXPECT_EQ(touch(TouchPhase::Ended), Hex(0xFFFFFF)) << "lifted";
    // HeldControls has to replace the old contents of the vector, since the same one is passed on
    // each call and must come back empty after the lift.
    EXPECT_TRUE(held.empty());
}

// Corner radius and outline width are reference pixels: on a canvas scaled 2x, a radius of 10
// rounds 20 pixels of each corner and an outline of 3 is 6 pixels wide.
TEST_F(RendererTest, RoundedCornersAndOutlinesScaleWithTheCanvas) {
    // The reference width is 180 and a match of 0 scales by width alone, so a 360-pixel display
    // gives a factor of 2. The 100 x 60 rectangle at (20, 20) then covers 200 x 120 pixels from
    // (40, 40).
    const auto canvas = [](json image) {
        json rounded = {{"name", "Shape"}, {"components", {RectAt(20, 20, 100, 60), image}}};
        return json{{"name", "Canvas"},
                    {"components",
                     {{{"type", "Canvas"}},
                      {{"type", "CanvasScaler"},
                       {"referenceResolution", {180, 320}},
                       {"matchWidthOrHeight", 0}}}},
                    {"children", {rounded}}};
    };
    const auto image = [](json extra) {
        json i = {{"type", "Image"}, {"color", "#C03020"}, {"outlineColor", "#2040C0"}};
        i.update(extra);
        return i;
    };
    const Rgb fill = Hex(0xC03020), outline = Hex(0x2040C0), white = Hex(0xFFFFFF);
    struct Probe {
        int x, y;
        Rgb want;
    };
    struct Case {
        const char* what;
        json fields;
        std::vector<Probe> probes;  // the shape covers pixels 40..239 x 40..159
    };
    // With a 20-pixel radius the corner arc is centred on (60, 60). Pixel (44, 44) has its centre
    // 15.5 away on both axes, 21.9 in all, so it is cut off; (46, 46) is 19.1 away, inside the 20
    // and beyond the 14 where the outline ends. In the last case the radius is limited to 60, half
    // the height, which moves the arc's centre to (100, 100).
    const std::vector<Case> cases = {
        {"rounded and outlined",
         {{"cornerRadius", 10}, {"outlineWidth", 3}},
         {{140, 100, fill},
          {40, 100, outline},
          {45, 100, outline},
          {46, 100, fill},
          {140, 159, outline},
          {140, 153, fill},
          {41, 41, white},  // cut off by the 20-pixel corner
          {44, 44, white},  // a 10-pixel corner would keep it
          {46, 46, outline},
          {238, 158, white},
          {39, 100, white}}},
        {"rounded only", {{"cornerRadius", 10}}, {{40, 100, fill}, {44, 44, white}}},
        {"outlined only, square corners",
         {{"outlineWidth", 3}},
         {{40, 40, outline}, {239, 159, outline}, {46, 46, fill}}},
        {"neither", json::object(), {{40, 40, fill}, {239, 159, fill}}},
        {"negative sizes draw neither",
         {{"cornerRadius", -10}, {"outlineWidth", -3}},
         {{40, 40, fill}, {42, 100, fill}}},
        {"a radius past half the height makes round ends",
         {{"cornerRadius", 500}},
         {{40, 100, fill}, {52, 52, white}, {140, 100, fill}}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        Show(json::array({SolidBackground("#FFFFFF"), canvas(image(c.fields))}));
        const RgbaImage shot = Draw();
        for (const Probe& p : c.probes)
            EXPECT_TRUE(Near(PixelAt(shot, p.x, p.y), p.want, 3))
                << "at " << p.x << "," << p.y << ": " << PixelAt(shot, p.x, p.y) << ", wanted "
                << p.want;
        if (i == 0) {
            // The curved edge is smoothed: the pixels it crosses, those whose centres lie
            // within half a pixel of the 20-pixel arc about (60, 60), are between the outline's
            // colour and the page's.
            int between = 0, crossed = 0;
            // Scans only the lower left 20 x 20 square, which holds that corner's whole quarter
            // arc.
            for (int y = 40; y < 60; ++y)
                for (int x = 40; x < 60; ++x) {
                    // Measured from the pixel's centre, hence the added half, to the arc's centre.
                    const float away = std::hypot(static_cast<float>(x) + 0.5f - 60.0f,
                                                  static_cast<float>(y) + 0.5f - 60.0f);
                    // Only pixels whose centre lies within 0.3 of the arc are counted. Farther
                    // out, the blend comes closer to one pure colour and might fall within the
                    // tolerance of 8.
                    if (std::abs(away - 20.0f) > 0.3f) continue;
                    const Rgb px = PixelAt(shot, x, y);
                    ++crossed;
                    between += !Near(px, white, 8) && !Near(px, outline, 8);
                }
            // Makes sure that enough pixels were examined, as the equality below would also hold
            // for none.
            ASSERT_GT(crossed, 10);
            EXPECT_EQ(between, crossed);
        }
    }
}

TEST_F(RendererTest, ScrollViewClipsItsContent) {
    const json view = {
        {"name", "View"},
        {"components",
         {RectAt(50, 100, 200, 200), {{"type", "ScrollView"}, {"content", "Content"}}}},
        {"children", {ImageObject("Content", RectAt(0, 0, 300, 400), "#30A050")}}};
    Show(json::array({SolidBackground("#000000"), CanvasObject(json::array({view}))}));
    const RgbaImage image = Draw();
    // The viewport covers columns 50 to 249 and rows 100 to 299. The first probe lies within it,
    // the others at column 280 and row 320 outside. Show's step has already let the scroll view
    // place its content.
    EXPECT_EQ(PixelAt(image, 150, 200), Hex(0x30A050));
    EXPECT_EQ(PixelAt(image, 280, 200), Hex(0x000000)) << "content right of the viewport";
    EXPECT_EQ(PixelAt(image, 150, 320), Hex(0x000000)) << "content above the viewport";
}

// --- Cameras and solids ---

TEST_F(RendererTest, CamerasClearInDepthOrderWithinTheirViewports) {
    // The lowest layer: without a viewport of its own, this camera clears the full frame.
    const json fullBlue = CameraObject(
        "Blue", {{"depth", 0}, {"clearFlags", "SolidColor"}, {"background", "#0000FF"}});
    // The viewport is given in fractions of the frame, so 0.5 of 360 pixels makes columns 0 to 179
    // the green half. The probes at 90 and 270 sit in the middle of each half.
    const auto leftGreen = [](float depth, const std::string& flags) {
        return CameraObject("Green", {{"depth", depth},
                                      {"clearFlags", flags},
                                      {"background", "#00FF00"},
                                      {"viewport", {0, 0, 0.5, 1}}});
    };
    struct Case {
        const char* what;
        json cameras;
        Rgb left, right;
    };
    // The higher depth is cleared later and so ends up on top. Clearing only depth, or nothing,
    // leaves the blue from below visible, and with no camera at all the frame comes out black.
    const std::vector<Case> cases = {
        {"no camera", json::array(), Hex(0x000000), Hex(0x000000)},
        {"left half on top", {fullBlue, leftGreen(1, "SolidColor")}, Hex(0x00FF00), Hex(0x0000FF)},
        {"left half below", {leftGreen(-1, "SolidColor"), fullBlue}, Hex(0x0000FF), Hex(0x0000FF)},
        {"depth only keeps colour",
         {fullBlue, leftGreen(1, "Depth")},
         Hex(0x0000FF),
         Hex(0x0000FF)},
        {"nothing keeps colour", {fullBlue, leftGreen(1, "Nothing")}, Hex(0x0000FF), Hex(0x0000FF)},
    };
    for (const Case& c : cases) {
        Show(c.cameras);
        const RgbaImage image = Draw();
        EXPECT_EQ(PixelAt(image, 90, 320), c.left) << c.what;
        EXPECT_EQ(PixelAt(image, 270, 320), c.right) << c.what;
    }
}

TEST_F(RendererTest, SkyIsLightAtTheHorizonBlueAboveAndDarkBelow) {
    Show(json::array({CameraObject("Eye", {{"clearFlags", "Skybox"}, {"fieldOfView", 90}})}));
    const RgbaImage level = Draw();
    // With the camera level, the horizon crosses the middle of the 640 rows. Row 322 is just above
    // it, while rows 639 and 0 lie at the upper and lower edges of the view.
    const Rgb top = PixelAt(level, 180, 639), middle = PixelAt(level, 180, 322),
              bottom = PixelAt(level, 180, 0);
    EXPECT_GT(top.b, top.r + 60) << top;
    EXPECT_GT(middle.r, top.r + 60) << "horizon " << middle << " against zenith side " << top;
    EXPECT_LT(bottom.r + bottom.g + bottom.b, middle.r + middle.g + middle.b - 200) << bottom;

    // Looking straight up, the whole view is sky.
    Show(json::array({CameraObject("Eye", {{"clearFlags", "Skybox"}, {"fieldOfView", 60}},
                                   {{"euler", {-90, 0, 0}}})}));
    const RgbaImage up = Draw();
    // The bottom, middle and top rows must all be clearly blue, so neither the pale horizon nor
    // the dark ground may enter the view.
    for (int y : {0, 320, 639}) EXPECT_GT(PixelAt(up, 180, y).b, PixelAt(up, 180, y).r + 60);
}

TEST_F(RendererTest, SolidsAreLitAndNearerOnesHideFartherOnes) {
    const auto solid = [](const std::string& name, const std::string& shape, json size,
                          const std::string& color, json position) {
        return json{{"name", name},
                    {"position", position},
                    {"components",
                     {{{"type", "Solid"}, {"shape", shape}, {"size", size}, {"color", color}}}}};
    };
    // Above and in front, looking down 20 degrees at a box before a larger box and a ground.
    const json eye = CameraObject(
        "Eye", {{"clearFlags", "SolidColor"}, {"background", "#000000"}, {"fieldOfView", 60}},
        {{"position", {0, 3, -8}}, {"euler", {20, 0, 0}}});
    const json near = solid("Near", "Box", {2, 2, 2}, "#C83232", {0, 0, 0});
    const json far = solid("Far", "Box", {5, 3, 2}, "#3232C8", {0, 0, 6});
    const json ground = solid("Ground", "Ground", {40, 0, 40}, "#80A060", {0, 0, 0});
    // The same scene is listed in two opposite orders. The picture must pass the same checks both
    // times, so hiding has to come from distance and not from drawing order.
    for (const json& order :
         {json::array({eye, near, far, ground}), json::array({eye, ground, far, near})}) {
        Show(order);
        const RgbaImage image = Draw();
        // Lighting changes the brightness of each face, so solids are recognised by their
        // strongest channel and not by an exact colour. The ground has a smaller margin because
        // its green is less pronounced.
        const Box red = InkBox(image, [](Rgb c) { return c.r > c.g + 40 && c.r > c.b + 40; });
        const Box blue = InkBox(image, [](Rgb c) { return c.b > c.r + 40 && c.b > c.g + 40; });
        const Box green = InkBox(image, [](Rgb c) { return c.g > c.r + 20 && c.g > c.b + 20; });
        ASSERT_FALSE(red.Empty());
        ASSERT_FALSE(blue.Empty());
        ASSERT_FALSE(green.Empty()) << "ground";
        EXPECT_NEAR(red.CentreX(), 180.0f, 4.0f);
        // The near box stands in front: its centre is red, though the far box is behind it.
        const Rgb centre = PixelAt(image, 180, static_cast<int>(red.CentreY()));
        EXPECT_GT(centre.r, centre.b + 40) << centre;
        // Measured along the view, the far box is 5 wide at about 14 units and the near one 2 wide
        // at about 8, so 5/14 exceeds 2/8 and blue shows on both sides of red.
        EXPECT_GT(blue.x1 - blue.x0, red.x1 - red.x0);
        // Lit from above: the top face is brighter than the front face.
        const Rgb topFace = PixelAt(image, 180, red.y1 - 3);
        const Rgb frontFace = PixelAt(image, 180, red.y0 + 3);
        // Seen from above, the top face ends at the upper edge of the red area and the front face
        // at the lower edge. Sampling three pixels inside keeps clear of the boundary.
        EXPECT_GT(topFace.r, frontFace.r + 15) << topFace << " over " << frontFace;
        // The ground is below the horizon only.
        EXPECT_EQ(PixelAt(image, 5, 635), Hex(0x000000));
    }
}

// A world that stands still is drawn once and copied after; whatever changes in it shows in
// the very next frame.
TEST_F(RendererTest, StillWorldIsKeptAndChangesShowAtOnce) {
    const json eye = CameraObject("Eye",
                                  {{"clearFlags", "SolidColor"},
                                   {"background", "#204060"},
                                   {"orthographic", true},
                                   {"orthographicSize", 5}},
                                  {{"position", {0, 0, -10}}});
    const json box = {
        {"name", "Box"},
        {"components",
         {{{"type", "Solid"}, {"shape", "Box"}, {"size", {2, 2, 2}}, {"color", "#C83232"}}}}};
    Show(json::array({eye, box}));
    // Each call draws a new frame and reads one pixel, so calling either of these also moves the
    // renderer on by a frame.
    const auto centre = [&] { return PixelAt(Draw(), 180, 320); };
    const auto corner = [&] { return PixelAt(Draw(), 5, 5); };
    const Rgb lit = centre();
    EXPECT_GT(lit.r, lit.b + 60) << lit;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(centre(), lit) << "still, frame " << i;

    struct Change {
        const char* what;
        std::function<void()> apply;
        std::function<bool()> shows;
    };
    // These pointers belong to the engine started by the last Show; another Show in this test
    // would leave them dangling.
    Solid* solid = Find("Box").GetComponent<Solid>();
    Camera* camera = Find("Eye").GetComponent<Camera>();
    // The changes build on each other and depend on this order. The background turns green first,
    // so an empty centre can be recognised after the camera moves to x = 20, and the box then
    // follows it to the same x.
    const std::vector<Change> changes = {
        {"the solid's colour",
         [&] {
             solid->color = {0.2f, 0.2f, 0.8f, 1.0f};
         },
         [&] { return centre().b > centre().r + 60; }},
        {"the background",
         [&] {
             camera->background = {0.0f, 1.0f, 0.0f, 1.0f};
         },
         [&] { return corner() == Hex(0x00FF00); }},
        {"the camera moved off the box",
         [&] {
             Find("Eye").GetTransform().localPosition = {20, 0, -10};
         },
         [&] { return centre() == Hex(0x00FF00); }},
        {"the box moved under the camera",
         [&] {
             Find("Box").GetTransform().localPosition = {20, 0, 0};
         },
         [&] { return centre() != Hex(0x00FF00); }},
        {"the camera switched off", [&] { camera->SetEnabled(false); },
         [&] { return centre() == Hex(0x000000); }},
    };
    for (const Change& c : changes) {
        Draw();
        Draw();  // kept by now
        c.apply();
        // The check itself draws, so its first frame is the first one after the change. A kept
        // picture wrongly reused would show the old colour here.
        EXPECT_TRUE(c.shows()) << c.what;
    }
}

// A screen that stands still, world and interface, is drawn once more and then copied: the copy
// is the frame as drawn, to the byte, and any change to what is on the screen shows in the very
// next frame and stays.
TEST_F(RendererTest, StillScreenIsKeptExactlyAndChangesShowAtOnce) {
    const json eye = CameraObject("Eye",
                                  {{"clearFlags", "SolidColor"},
                                   {"background", "#204060"},
                                   {"orthographic", true},
                                   {"orthographicSize", 5}},
                                  {{"position", {0, 0, -10}}});
    const json box = {
        {"name", "Box"},
        {"components",
         {{{"type", "Solid"}, {"shape", "Box"}, {"size", {2, 2, 2}}, {"color", "#C83232"}}}}};
    const json button = {{"name", "Button"},
                         {"components",
                          {RectAt(20, 20, 120, 60),
                           {{"type", "Image"}, {"color", "#FFFFFF"}},
                           {{"type", "Button"}}}}};
    Show(json::array(
        {eye, box,
         CanvasObject(json::array(
             {ImageObject("Shade", RectAt(0, 0, 360, 640), "#00000080"), button,
              LabelObject("Title", RectAt(20, 560, 320, 60), "Still", 40, "#FFFFFF")}))}));
    const RgbaImage first = Draw();
    for (int i = 0; i < 4; ++i) {
        const RgbaImage again = Draw();
        // Compares the complete pixel buffers, alpha included and without tolerance, so a copy
        // that rounds, filters or shifts would fail.
        EXPECT_TRUE(again.pixels == first.pixels) << "still, frame " << i;
    }
    const Rgb shaded = PixelAt(first, 5, 300);
    // The shade has alpha 0x80, which lets through 127/255 of what is below: 0x20 becomes 0x10,
    // 0x40 becomes 0x20 and 0x60 becomes 0x30.
    EXPECT_TRUE(Near(shaded, Hex(0x102030))) << shaded;  // the background under half black

    Label& title = *Find("Canvas/Title").GetComponent<Label>();
    Image& shade = *Find("Canvas/Shade").GetComponent<Image>();
    Camera& camera = *Find("Eye").GetComponent<Camera>();
    Component* held = Find("Canvas/Button").GetComponent<Button>();
    // Counts nearly white pixels, which include the button's 120 x 60 = 7200; the comparisons take
    // those off again. The later green background is not counted because its red is 0.
    const auto inkOfTitle = [](const RgbaImage& image) {
        return InkBox(image, [](Rgb c) { return c.r > 200 && c.g > 200 && c.b > 200; }).count;
    };
    const int titleInk = inkOfTitle(first) - 120 * 60;  // less the white button
    ASSERT_GT(titleInk, 50);

    struct Change {
        const char* what;
        std::function<void()> apply;
        std::function<bool(const RgbaImage&)> shows;
    };
    // The list is cumulative, and later expectations rest on earlier steps. The shade is made
    // transparent before the background is tested through it, and hiding the opaque cover must
    // bring back the green set in the second step.
    const std::vector<Change> changes = {
        {"the shade's colour",
         [&] {
             shade.color = {0.0f, 0.0f, 0.0f, 0.0f};
         },
         [&](const RgbaImage& f) { return PixelAt(f, 5, 300) == Hex(0x204060); }},
        {"the background under the interface",
         [&] {
             camera.background = {0.0f, 1.0f, 0.0f, 1.0f};
         },
         [&](const RgbaImage& f) { return PixelAt(f, 5, 300) == Hex(0x00FF00); }},
        {"the title's text", [&] { title.text = "Still, and longer than before"; },
         [&](const RgbaImage& f) { return inkOfTitle(f) - 120 * 60 > titleInk * 2; }},
        {"a finger on the button",
         [&] { renderer_->SetHeldControls(std::span<Component* const>(&held, 1)); },
         [&](const RgbaImage& f) { return Near(PixelAt(f, 80, 50), Hex(0xC7C7C7)); }},
        {"the finger lifted", [&] { renderer_->SetHeldControls({}); },
         [&](const RgbaImage& f) { return PixelAt(f, 80, 50) == Hex(0xFFFFFF); }},
        {"an opaque cover over everything",
         [&] {
             shade.color = {1.0f, 0.0f, 0.0f, 1.0f};
         },
         [&](const RgbaImage& f) { return PixelAt(f, 5, 300) == Hex(0xFF0000); }},
        {"the cover's colour",
         [&] {
             shade.color = {0.0f, 0.0f, 1.0f, 1.0f};
         },
         [&](const RgbaImage& f) { return PixelAt(f, 5, 300) == Hex(0x0000FF); }},
        {"the cover gone", [&] { Find("Canvas/Shade").SetActive(false); },
         [&](const RgbaImage& f) { return PixelAt(f, 5, 300) == Hex(0x00FF00); }},
        {"the camera switched off", [&] { camera.SetEnabled(false); },
         [&](const RgbaImage& f) { return PixelAt(f, 5, 300) == Hex(0x000000); }},
    };
    for (const Change& c : changes) {
        Draw();
        Draw();  // kept by now
        c.apply();
        const RgbaImage changed = Draw();
        EXPECT_TRUE(c.shows(changed)) << c.what;
        // Later frames may come from the newly kept picture, so they must equal the first changed
        // frame byte for byte and not fall back to the earlier one.
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(Draw().pixels == changed.pixels) << c.what << ", still, frame " << i;
    }
}

struct SolidGeometry {
    double area = 0, volume = 0;
    // Stays true only while each triangle with an area has a normal of unit length that points
    // away from the inner point.
    bool outward = true;
};

// Surface area, and volume by the divergence theorem (which needs a closed, outward surface).
SolidGeometry Measure(const std::vector<SolidVertex>& v, glm::vec3 inside) {
    SolidGeometry g;
    // Takes the vertices three at a time as separate triangles and uses the first vertex's normal
    // for the whole face. The bound i + 2 leaves out an incomplete triple at the end.
    for (size_t i = 0; i + 2 < v.size(); i += 3) {
        const glm::vec3 a = v[i].position, b = v[i + 1].position, c = v[i + 2].position;
        const glm::vec3 cross = glm::cross(b - a, c - a);
        // The cross product's length is twice the triangle's area. Triangles without area are
        // skipped, as they add nothing and their normals say nothing about the shape.
        const double area = 0.5 * glm::length(cross);
        if (area == 0) continue;
        const glm::vec3 centroid = (a + b + c) / 3.0f;
        g.area += area;
        // Each flat face adds its area times its distance from the origin along the normal,
        // divided by 3. In a 2 x 3 x 4 box centred across x, the two 3 x 4 faces at x = 1 and x =
        // -1 add 12 x 1 / 3 = 4 each. An inward normal would subtract instead.
        g.volume += area * glm::dot(centroid, v[i].normal) / 3.0;
        if (glm::dot(v[i].normal, centroid - inside) <= 0) g.outward = false;
        // The volume above takes the normal as a unit vector, so a wrong length, for instance
        // after a scaling transform, must count as a failure too.
        if (std::abs(glm::length(v[i].normal) - 1.0f) > 1e-4f) g.outward = false;
    }
    return g;
}

TEST(SolidMesh, ShapesAreClosedOutwardAndOfTheirSize) {
    struct Case {
        SolidShape shape;
        glm::vec3 size;
        double area, volume;
    };
    const double sGable = std::sqrt(3.0 * 3.0 + 2.0 * 2.0);  // slope of a 4-deep, 3-high roof
    // Areas include the underside. For the gable roof that is 24 for the bottom, two slopes of 6 x
    // 3.61 and two end triangles of 6 each. The 4 x 3 x 6 hip roof is the 6 x 3 x 4 one turned by
    // a quarter, so it has the same figures with its ridge along the other axis.
    const std::vector<Case> cases = {
        {SolidShape::Box, {2, 3, 4}, 2 * (6 + 12 + 8), 24},
        {SolidShape::GableRoof, {6, 3, 4}, 24 + 2 * 6 * sGable + 4 * 3, 6 * 4 * 3 / 2.0},
        // Ridge along x: bottom + (2x - z) s + z s; a prism of x - z and a pyramid of z x z.
        {SolidShape::HipRoof, {6, 3, 4}, 24 + 2 * 6 * sGable, 2 * 6 + 16 * 3 / 3.0},
        {SolidShape::HipRoof, {4, 3, 6}, 24 + 2 * 6 * sGable, 2 * 6 + 16 * 3 / 3.0},
        {SolidShape::HipRoof, {4, 3, 4}, 16 + 2 * 4 * sGable, 16 * 3 / 3.0},  // a pyramid
    };
    // Placed, turned and mirrored: the transform must carry the normals along.
    const glm::mat4 place = glm::translate(glm::mat4(1.0f), glm::vec3(10, 0, -5)) *
                            glm::rotate(glm::mat4(1.0f), 0.7f, glm::vec3(0, 1, 0));
    for (const Case& c : cases) {
        // None of the three transforms changes lengths, so the same area and volume are expected.
        // The mirrored one reverses handedness, which would show up in normals derived from the
        // vertex order.
        for (const glm::mat4& m :
             {glm::mat4(1.0f), place, glm::scale(place, glm::vec3(-1, 1, 1))}) {
            SCOPED_TRACE(static_cast<int>(c.shape));
            std::vector<SolidVertex> v;
            AppendSolid(c.shape, c.size, Color{}, m, v);
            ASSERT_EQ(v.size() % 3, 0u);
            // A point on the axis at a quarter of the height lies inside the box and also inside
            // the narrowing roofs. It goes through the same matrix so that it stays inside the
            // placed solid.
            const glm::vec3 inside = glm::vec3(m * glm::vec4(0, c.size.y * 0.25f, 0, 1));
            const SolidGeometry g = Measure(v, inside);
            EXPECT_NEAR(g.area, c.area, 1e-3);
            EXPECT_NEAR(g.volume, c.volume, 1e-3);
            EXPECT_TRUE(g.outward);
        }
    }

    std::vector<SolidVertex> ground;
    AppendSolid(SolidShape::Ground, {4, 0, 5}, Color{}, glm::mat4(1.0f), ground);
    ASSERT_FALSE(ground.empty());
    // The ground is an open sheet, so its volume means nothing and only the area, 4 x 5 = 20, is
    // compared.
    EXPECT_NEAR(Measure(ground, {0, -1, 0}).area, 20, 1e-4);
    for (const SolidVertex& v : ground) EXPECT_EQ(v.normal, glm::vec3(0, 1, 0));

    // A zero, NaN or infinite side must yield no vertices at all rather than a degenerate solid.
    for (const glm::vec3 size : {glm::vec3(0, 1, 1), glm::vec3(1, 0, 1), glm::vec3(1, NAN, 1),
                                 glm::vec3(INFINITY, 1, 1)}) {
        std::vector<SolidVertex> none;
        AppendSolid(SolidShape::Box, size, Color{}, glm::mat4(1.0f), none);
        EXPECT_TRUE(none.empty());
    }
}

// --- Sizes, files and contexts ---

TEST_F(RendererTest, DrawsAtTheSizeAskedAndPutsTheDisplayBack) {
    Show(json::array({SolidBackground("#000000"),
                      CanvasObject(json::array({ImageObject("Half",
                                                            {{"type", "RectTransform"},
                                                             {"anchorMin", {0.5, 0}},
                                                             {"anchorMax", {1, 1}},
                                                             {"sizeDelta", {0, 0}}},
                                                            "#FFFFFF")}))}),
         1080, 2280);
    // The display was set to 1080 x 2280, but the anchors from 0.5 to 1 must be resolved against
    // the 200 pixels drawn, putting the edge between columns 99 and 100.
    const RgbaImage image = Draw(200, 100);  // laid out for 200 x 100
    EXPECT_EQ(PixelAt(image, 99, 50), Hex(0x000000));
    EXPECT_EQ(PixelAt(image, 100, 50), Hex(0xFFFFFF));
    EXPECT_EQ(PixelAt(image, 199, 99), Hex(0xFFFFFF));
    // DrawFrame may use another size only for the length of the call; code that reads the display
    // afterwards must find the host's own size again.
    EXPECT_EQ(engine_->GetDisplay().Width(), 1080);
    EXPECT_EQ(engine_->GetDisplay().Height(), 2280);
}

TEST_F(RendererTest, ScreenshotWritesTheFrameAsPng) {
    Show(json::array(
        {SolidBackground("#102030"),
         CanvasObject(json::array({ImageObject("Corner", RectAt(0, 600, 40, 40), "#F0E0D0")}))}));
    const std::string file = (root_ / "shot.png").string();
    std::string error;
    ASSERT_TRUE(renderer_->Screenshot(*engine_, 360, 640, file, error)) << error;
    RgbaImage written, drawn;
    ASSERT_TRUE(ReadPng(file, written, error)) << error;
    // Screenshot leaves its frame in the renderer, so reading it back gives the very pixels that
    // went into the file.
    ASSERT_TRUE(renderer_->ReadPixels(drawn, error)) << error;
    EXPECT_EQ(written.width, 360);
    EXPECT_EQ(written.height, 640);
    EXPECT_EQ(written.pixels, drawn.pixels);
    EXPECT_EQ(PixelAt(written, 10, 630), Hex(0xF0E0D0)) << "top-left corner, rows not flipped";
    EXPECT_EQ(PixelAt(written, 10, 10), Hex(0x102030));

    // The folder does not exist, so writing fails, and the message has to name the path that was
    // asked for.
    const std::string nowhere = (root_ / "no-such-folder" / "shot.png").string();
    EXPECT_FALSE(renderer_->Screenshot(*engine_, 360, 640, nowhere, error));
    EXPECT_THAT(error, HasSubstr(nowhere));

    // A zero width is refused and the size is named in the error. The draw after it shows that the
    // refusal does not leave the renderer unusable.
    EXPECT_FALSE(renderer_->DrawFrame(*engine_, 0, 640));
    EXPECT_THAT(renderer_->LastError(), HasSubstr("0x640"));
    EXPECT_TRUE(renderer_->DrawFrame(*engine_, 360, 640)) << "a refused size changes nothing";
}

TEST(PngImage, ReadsWhatItWritesAndRefusesWhatItCannot) {
    // The process id in the folder's name keeps test processes running at the same time out of
    // each other's files.
    const fs::path dir = fs::temp_directory_path() / ("vesmara-png-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    RgbaImage image;
    image.width = 3;
    image.height = 2;
    // The 24 bytes all differ and the largest is 5 x 40 + 3 x 5 = 215, so none wraps and a swapped
    // channel, pixel or row would be noticed.
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 4; ++k) image.pixels.push_back(static_cast<uint8_t>(i * 40 + k * 5));
    std::string error;
    for (bool alpha : {true, false}) {
        const std::string file = (dir / (alpha ? "rgba.png" : "rgb.png")).string();
        ASSERT_TRUE(WritePng(file, image, alpha, error)) << error;
        RgbaImage back;
        ASSERT_TRUE(ReadPng(file, back, error)) << error;
        ASSERT_EQ(back.width, 3);
        ASSERT_EQ(back.height, 2);
        // Written without alpha, each fourth byte must come back as 255, fully opaque, whatever
        // the source held.
        for (size_t i = 0; i < back.pixels.size(); ++i)
            EXPECT_EQ(back.pixels[i], (!alpha && i % 4 == 3) ? 255 : image.pixels[i]) << i;
    }
    std::ofstream(dir / "junk.png") << "not a png";
    RgbaImage out;
    EXPECT_FALSE(ReadPng((dir / "junk.png").string(), out, error));
    EXPECT_THAT(error, HasSubstr("junk.png"));
    EXPECT_FALSE(ReadPng((dir / "absent.png").string(), out, error));
    RgbaImage wrong = image;
    // Leaves 23 bytes where 3 x 2 pixels need 24; the writer has to notice the mismatch rather
    // than read past the end.
    wrong.pixels.pop_back();
    EXPECT_FALSE(WritePng((dir / "wrong.png").string(), wrong, true, error));
    fs::remove_all(dir);
}

TEST(GlyphAtlas, CachesGlyphsFillsItsPagesAndStartsAgainWhenCleared) {
    std::string error;
    // The atlas needs a current context. This one is declared first and so destroyed last, after
    // the atlas has gone.
    auto gl = GlContext::Create(8, 8, error);
    if (!gl) GTEST_SKIP() << "no OpenGL ES offscreen context here: " << error;
    GlyphAtlas atlas(TextMetrics::Shared().FontPath(), 0);
    ASSERT_TRUE(atlas.HasFont()) << atlas.LoadError();

    // The arguments are the character, the pixel size, bold and italic. Each combination is a
    // glyph of its own, as the checks below show, and a page of -1 means that there is nothing to
    // draw.
    const AtlasGlyph a = atlas.Get(U'A', 40, false, false);
    ASSERT_GE(a.page, 0);
    EXPECT_NEAR(a.height, 40 * 0.73, 3);  // a capital, standing on the baseline
    EXPECT_NEAR(a.top, a.height, 1);
    const AtlasGlyph again = atlas.Get(U'A', 40, false, false);
    // Equal texture coordinates show that the second request was answered from the atlas and not
    // given a new place.
    EXPECT_EQ(again.u0, a.u0);
    EXPECT_EQ(again.v0, a.v0);
    EXPECT_GT(atlas.Get(U'A', 40, true, false).width, a.width);  // bold: thicker strokes
    EXPECT_NE(atlas.Get(U'A', 40, false, true).u0, a.u0);        // italic: its own raster
    EXPECT_EQ(atlas.Get(U' ', 40, false, false).page, -1);

    // Large ideographs until the last page is full; each new one then has no place.
    char32_t cp = 0x4E00;
    while (!atlas.Full() && cp < 0x4E00 + 400) atlas.Get(cp++, 380, false, false);
    // The loop stops after 400 characters even if the atlas never fills, so such a failure ends
    // here instead of running on.
    ASSERT_TRUE(atlas.Full());
    EXPECT_EQ(atlas.PageCount(), GlyphAtlas::MaxPages);
    // cp has not been requested yet, so this glyph needs new room and gets none. The cached A in
    // the next check needs none and is still served.
    EXPECT_EQ(atlas.Get(cp++, 380, false, false).page, -1);
    EXPECT_GE(atlas.Get(U'A', 40, false, false).page, 0) << "glyphs already made stay";

    atlas.Clear();
    EXPECT_FALSE(atlas.Full());
    // Clearing starts again at the first page, so a glyph of the size that was refused fits now,
    // without the page count changing.
    const AtlasGlyph fresh = atlas.Get(cp, 380, false, false);
    EXPECT_EQ(fresh.page, 0);
    EXPECT_EQ(atlas.PageCount(), GlyphAtlas::MaxPages) << "pages are reused";
}

// In a fresh process each: which EGL driver loads is settled on the first EGL call.
class GlContextProcess : public ::testing::Test {
protected:
    // The threadsafe style starts the test program anew for each exit test instead of only forking
    // it, so the child inherits no EGL state from tests that ran before.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(GlContextProcess, WithoutADriverSaysWhyInsteadOfCrashing) {
    // The child exits with 0 only if neither the context nor the frame succeeded. The pattern also
    // requires both messages, first the one from Create and then the renderer's LastError, so a
    // silent failure does not pass.
    EXPECT_EXIT(
        {
            // The EGL dispatcher finds no vendor library, as on a machine without a driver.
            ::setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/vendor.json", 1);
            std::string error;
            const bool made = GlContext::Create(8, 8, error) != nullptr;
            std::fprintf(stderr, "context: %s\n", error.c_str());
            Renderer renderer;
            Registry registry;
            ResourceStore resources(fs::temp_directory_path());
            MemoryPreferences prefs;
            Engine engine(registry, resources, prefs);
            const bool drew = renderer.DrawFrame(engine, 8, 8);
            std::fprintf(stderr, "renderer: %s\n", renderer.LastError().c_str());
            std::exit(made || drew ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "context: no OpenGL ES context: .*\nrenderer: no OpenGL ES");
}

TEST_F(GlContextProcess, DefaultDisplayWithAPbufferDrawsToo) {
    std::string probe;
    if (!GlContext::Create(8, 8, probe)) GTEST_SKIP() << "no EGL here at all: " << probe;
    // The child reports through its exit code: 1 for no context, 2 for a failed read, 0 when it
    // has drawn. With surfaceless contexts turned off, the output must say pbuffer. The clear
    // colour 0.2, 0.4, 0.6 times 255 gives the expected 51, 102, 153 at the last pixel of the 32 x
    // 16 image.
    EXPECT_EXIT(
        {
            ::setenv("EGL_PLATFORM", "surfaceless", 1);  // Mesa's default display, no window system
            std::string error;
            GlContext::Options options;
            options.trySurfaceless = false;
            auto gl = GlContext::Create(32, 16, options, error);
            if (!gl) {
                std::fprintf(stderr, "no context: %s\n", error.c_str());
                std::exit(1);
            }
            glBindFramebuffer(GL_FRAMEBUFFER, gl->Framebuffer());
            glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            RgbaImage image;
            if (!gl->ReadPixels(image, error)) std::exit(2);
            const uint8_t* p = image.At(31, 15);
            std::fprintf(stderr, "%s %dx%d %d %d %d\n",
                         gl->Surfaceless() ? "surfaceless" : "pbuffer", image.width, image.height,
                         p[0], p[1], p[2]);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "pbuffer 32x16 51 102 153");
}

// --- The bundled start screen ---

TEST_F(RendererTest, StartScreenShowsItsTitleCentredInTheDataColours) {
    Registry guide;
    RegisterGuideTypes(guide);
    // Loads the project's own assets, whose path is set by the build, instead of the test's
    // temporary folder. Show is bypassed for that reason, so the launch steps are repeated here
    // and no log lines are collected.
    resources_ = std::make_unique<ResourceStore>(VESMARA_SOURCE_ASSETS);
    engine_ = std::make_unique<Engine>(guide, *resources_, prefs_);
    engine_->GetDisplay().HostSetSize(1080, 2280);
    ASSERT_TRUE(engine_->Launch("StartScene"));
    engine_->Step();
    const RgbaImage image = Draw(1080, 2280);

    EXPECT_EQ(PixelAt(image, 5, 5), Hex(0xF4EFE6));
    EXPECT_EQ(PixelAt(image, 540, 2000), Hex(0xF4EFE6));
    // Text is told apart by colour alone. A blended edge of the title with the subtitle's red of
    // 107 would have a blue of about 91 instead of 80, so the tolerance of 3 keeps the title out
    // of the subtitle's box.
    const Box title = InkBox(image, [](Rgb c) { return Near(c, Hex(0x3B2F2A), 3); });
    const Box subtitle = InkBox(image, [](Rgb c) { return Near(c, Hex(0x6B5B50), 3); });
    ASSERT_FALSE(title.Empty());
    ASSERT_FALSE(subtitle.Empty());
    EXPECT_NEAR(title.CentreX(), 540.0f, 12.0f);
    EXPECT_NEAR(subtitle.CentreX(), 540.0f, 12.0f);
    // Each inside its band of the screen's height, the title over the subtitle.
    EXPECT_GE(title.y0, static_cast<int>(0.52f * 2280));
    // Of 2280 rows the title may use 1185 to 1413, and the subtitle may go up to 1185 and down to
    // 1006 with its allowance.
    EXPECT_LE(title.y1, static_cast<int>(0.62f * 2280));
    EXPECT_GE(subtitle.y0, static_cast<int>(0.45f * 2280) - 20);  // descenders may dip
    EXPECT_LE(subtitle.y1, static_cast<int>(0.52f * 2280));
    // 96 canvas units scaled by 2280 / 1920: capitals about 0.73 em tall.
    EXPECT_NEAR(static_cast<float>(title.y1 - title.y0), 96 * 2280 / 1920.0f * 0.73f, 12.0f);
}

}  // namespace
}  // namespace vesmara
