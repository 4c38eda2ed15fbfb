// The renderer drawing for a window: into a context someone else made current, with a status
// line over the window's own framebuffer. An offscreen context stands in for the window's.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "hosts/desktop/WindowCapture.h"
#include "platform/capture.h"
#include "platform/detail/RichText.h"
#include "platform/detail/TextMetrics.h"
#include "platform/engine.h"
#include "platform/platform_types.h"
#include "render/GlContext.h"
#include "render/Renderer.h"

namespace vesmara {
namespace {

// A temporary folder of the test's own.
std::filesystem::path MakeFolder(const char* what) {
    // mkdtemp writes the unique name over the X's in place, so the pattern has to be a mutable
    // string, and afterwards it holds the path of the folder made.
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string("vesmara-") + what + "-XXXXXX"))
            .string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    return pattern;
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // anything reads the file back.
    std::ofstream(path, std::ios::binary) << text;
}

using json = nlohmann::json;

struct Rgb {
    int r, g, b;
};
Rgb At(const RgbaImage& image, int x, int y) {
    const uint8_t* p = image.At(x, y);
    return {p[0], p[1], p[2]};
}
// Compares each channel by itself, so a large error in one can't be averaged away by the others.
bool Near(Rgb a, Rgb b, int tolerance = 2) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}
// The plain mean, in whole numbers: the screen's fill {0x33, 0x66, 0x99} gives (51 + 102 + 153) /
// 3 = 102.
int Brightness(Rgb c) {
    return (c.r + c.g + c.b) / 3;
}

// Gives each test a current 240 x 120 context to act as the window, and an engine showing one flat
// colour. The tests adopt that context for a Renderer, then read both framebuffers to see which of
// them a call has drawn into.
class WindowDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        window_ = GlContext::Create(WindowWidth, WindowHeight, error);  // and current
        // The skip returns from SetUp here, with folder_ still empty and no engine made; TearDown
        // runs all the same and has to cope with that.
        if (!window_) GTEST_SKIP() << "no OpenGL ES context here: " << error;
        folder_ = MakeFolder("window-drawing");
        // A screen of one colour, edge to edge.
        const json rect = {{"type", "RectTransform"}, {"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}};
        // In nlohmann's braces a list made up only of pairs that start with a string becomes an
        // object, and any other list an array. The extra pair of braces round a single object or
        // component therefore makes it an array of one.
        const json screen = {
            {"objects",
             {{{"name", "Canvas"},
               {"components", {{{"type", "Canvas"}}}},
               {"children",
                {{{"name", "Fill"},
                  {"components", {rect, {{"type", "Image"}, {"color", "#336699"}}}}}}}}}}};
        std::filesystem::create_directories(folder_ / "Scenes");
        WriteFile(folder_ / "Scenes/Plain.json", screen.dump());
        RegisterPlatformTypes(registry_);
        resources_ = std::make_unique<ResourceStore>(folder_);
        engine_ = std::make_unique<Engine>(registry_, *resources_, prefs_);
        // The phone's size is 20 times the 54 x 114 area that the tests draw at, so both have the
        // same shape.
        engine_->GetDisplay().HostSetSize(1080, 2280);
        ASSERT_TRUE(engine_->Launch("Plain"));
        engine_->Step();
    }
    void TearDown() override {
        // The engine goes before the folder its resources come from. Removal reports through ec
        // instead of throwing, and the window's context is made current again before the fixture's
        // members are destroyed.
        engine_.reset();
        std::error_code ec;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
        if (window_) {
            std::string ignored;
            window_->MakeCurrent(ignored);
        }
    }

    // The window's framebuffer filled with one colour, as a window shows its backdrop.
    void ClearWindow(float grey) {
        // Bound explicitly, because drawing a frame may leave another framebuffer bound, and the
        // clear would then fill that one.
        glBindFramebuffer(GL_FRAMEBUFFER, window_->Framebuffer());
        glViewport(0, 0, WindowWidth, WindowHeight);
        glClearColor(grey, grey, grey, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    static constexpr int WindowWidth = 240;
    static constexpr int WindowHeight = 120;
    std::unique_ptr<GlContext> window_;
    std::filesystem::path folder_;
    Registry registry_;
    std::unique_ptr<ResourceStore> resources_;
    MemoryPreferences prefs_;
    std::unique_ptr<Engine> engine_;
};

TEST_F(WindowDrawing, AdoptedContextGetsAFramebufferOfItsOwnAtTheAreasSize) {
    std::string error;
    // Adopts whatever context is current, which is the one SetUp created, so this must come before
    // anything else is made current.
    auto adopted = GlContext::AdoptCurrent(54, 114, error);
    ASSERT_TRUE(adopted) << error;
    EXPECT_NE(adopted->Framebuffer(), window_->Framebuffer());
    EXPECT_NE(adopted->Description().find("a window's context"), std::string::npos);
    EXPECT_TRUE(adopted->MakeCurrent(error));

    Renderer renderer(std::move(adopted));
    ClearWindow(0.0f);
    // Drawn at the phone area's size while the display stays the phone's.
    ASSERT_TRUE(renderer.DrawFrame(*engine_, 54, 114)) << renderer.LastError();
    EXPECT_EQ(engine_->GetDisplay().Width(), 1080);
    RgbaImage frame;
    ASSERT_TRUE(renderer.ReadPixels(frame, error)) << error;
    ASSERT_EQ(frame.width, 54);
    ASSERT_EQ(frame.height, 114);
    for (const auto& [x, y] : {std::pair{0, 0}, {53, 113}, {27, 57}})
        EXPECT_TRUE(Near(At(frame, x, y), {0x33, 0x66, 0x99})) << x << "," << y;
    // The window's own pixels were left alone.
    RgbaImage window;
    // ClearWindow made the window black before the frame was drawn, so a frame that landed in the
    // wrong framebuffer would show here as the fill colour.
    ASSERT_TRUE(window_->ReadPixels(window, error)) << error;
    EXPECT_TRUE(Near(At(window, 10, 10), {0, 0, 0}));
    // A resized area gets a new target of that size.
    ASSERT_TRUE(renderer.DrawFrame(*engine_, 30, 60)) << renderer.LastError();
    EXPECT_EQ(renderer.Context()->Width(), 30);
    EXPECT_EQ(renderer.Context()->Height(), 60);
}

TEST_F(WindowDrawing, CaptureIsThePhonesScreenAtItsOwnSizeNotTheWindowsArea) {
    std::string error;
    auto adopted = GlContext::AdoptCurrent(54, 114, error);
    ASSERT_TRUE(adopted) << error;
    Renderer renderer(std::move(adopted));
    ASSERT_TRUE(renderer.DrawFrame(*engine_, 54, 114)) << renderer.LastError();
    // The writer is set without naming an engine, so CaptureScreen below reaches this renderer
    // only through it.
    HostSetScreenWriter(WindowScreenWriter(renderer));
    struct Size {
        int width, height;
    };
    // Upright, then turned. The far corner sampled in the second round, (2279, 1079), exists only
    // if the picture took the new width.
    for (const Size size : {Size{1080, 2280}, Size{2280, 1080}}) {
        engine_->GetDisplay().HostSetSize(size.width, size.height);
        // The step lets the engine run a frame at the new size; draining then discards earlier
        // events, so any capture event found below comes from this round.
        engine_->Step();
        (void)engine_->Out().Drain();
        // The width in the name gives each round its own file, so the second can't pass by reading
        // the first one's picture.
        const std::string path =
            (folder_ / ("capture-" + std::to_string(size.width) + ".png")).string();
        ASSERT_TRUE(CaptureScreen(*engine_, path, error)) << error;
        RgbaImage picture;
        ASSERT_TRUE(ReadPng(path, picture, error)) << error;
        EXPECT_EQ(picture.width, size.width);
        EXPECT_EQ(picture.height, size.height);
        for (const auto& [x, y] : {std::pair{0, 0},
                                   {size.width - 1, size.height - 1},
                                   {size.width / 2, size.height / 2}})
            EXPECT_TRUE(Near(At(picture, x, y), {0x33, 0x66, 0x99})) << x << "," << y;
        bool announced = false;
        // The kind is tested first, so the path is looked up only in capture events; one without a
        // path yields "" and doesn't match.
        for (const OutputEvent& e : engine_->Out().Drain())
            announced = announced || (e.kind == "capture" && e.data.value("path", "") == path);
        EXPECT_TRUE(announced) << "no capture event for " << path;
        EXPECT_EQ(engine_->GetDisplay().Width(), size.width);
        // The window's next frame is at its area's size again.
        ASSERT_TRUE(renderer.DrawFrame(*engine_, 54, 114)) << renderer.LastError();
        EXPECT_EQ(renderer.Context()->Width(), 54);
        EXPECT_EQ(renderer.Context()->Height(), 114);
    }
    // The writer was made from the local renderer, so it is taken out while that renderer still
    // exists.
    HostSetScreenWriter({});
}

TEST_F(WindowDrawing, StatusLineCoversOnlyTheBandAtTheBottom) {
    std::string error;
    // The area above the band: 120 - 26 = 94 rows.
    auto adopted = GlContext::AdoptCurrent(54, 94, error);
    ASSERT_TRUE(adopted) << error;
    Renderer renderer(std::move(adopted));
    EXPECT_FALSE(renderer.DrawStatusLine("too early", window_->Framebuffer(), WindowWidth,
                                         WindowHeight, 26));
    EXPECT_EQ(renderer.LastError(), "no frame drawn yet");
    ASSERT_TRUE(renderer.DrawFrame(*engine_, 54, 94)) << renderer.LastError();

    // Mid grey, about 128, lies between the limits of 50 and 180 used below, so band pixels left
    // undrawn would count as neither dark nor light.
    ClearWindow(0.5f);
    constexpr int Band = 26;
    ASSERT_TRUE(renderer.DrawStatusLine("lon 130.515106  lat 33.513969  \u00B15.0 m  keyboard",
                                        window_->Framebuffer(), WindowWidth, WindowHeight, Band))
        << renderer.LastError();
    RgbaImage window;
    ASSERT_TRUE(window_->ReadPixels(window, error)) << error;
    // Above the band (rows from the top) the window is as it was.
    for (int y = 0; y < WindowHeight - Band; ++y)
        for (int x = 0; x < WindowWidth; x += 7)
            ASSERT_TRUE(Near(At(window, x, y), {128, 128, 128}, 3)) << x << "," << y;
    // The band is dark with light text; the line is longer than the window and runs on to its
    // right edge, cut there rather than wrapped.
    int dark = 0, light = 0, lightAtRight = 0;
    for (int y = WindowHeight - Band; y < WindowHeight; ++y)
        for (int x = 0; x < WindowWidth; ++x) {
            const int b = Brightness(At(window, x, y));
            dark += b < 50;
            light += b > 180;
            lightAtRight += b > 180 && x >= WindowWidth - 20;
        }
    // The band has 240 x 26 = 6240 pixels, and more than 3120 of them must be dark: text may cover
    // part of it, but the background has to dominate.
    EXPECT_GT(dark, WindowWidth * Band / 2);
    EXPECT_GT(light, 40);
    EXPECT_GT(lightAtRight, 0);
    // The left margin has no text either.
    for (int y = WindowHeight - Band; y < WindowHeight; ++y)
        EXPECT_LT(Brightness(At(window, 2, y)), 50) << y;

    // A line a little too long is set smaller and ends inside the right margin.
    const std::string longer = "lon 130.515106  lat 33.513969  \u00B15.0 m  key";
    float natural = 0.0f;
    // DecodeUtf8 moves `at` past each character, which is why the loop has no step of its own; the
    // two bytes of the plus-minus sign are measured as one character.
    for (size_t at = 0; at < longer.size();)
        natural += TextMetrics::Shared().Advance(DecodeUtf8(longer, at), Band * 0.55f);
    // These two checks keep the sample line useful if the font's metrics change: its natural width
    // must be over 240 but under 350, since 350 x 0.6 = 210.
    ASSERT_GT(natural, WindowWidth) << "the line must not fit at the band's own text size";
    ASSERT_LT(natural * 0.6f, WindowWidth - 30) << "the line must fit when set smaller";
    ClearWindow(0.5f);
    ASSERT_TRUE(
        renderer.DrawStatusLine(longer, window_->Framebuffer(), WindowWidth, WindowHeight, Band));
    ASSERT_TRUE(window_->ReadPixels(window, error)) << error;
    // Counts lit pixels in the last quarter, from x = 180. None may lie in the final 8 columns,
    // yet some must be lit, so a line shrunk far too small or cut off early fails as well.
    int inMargin = 0, nearIt = 0;
    for (int y = WindowHeight - Band; y < WindowHeight; ++y)
        for (int x = WindowWidth * 3 / 4; x < WindowWidth; ++x) {
            const bool lit = Brightness(At(window, x, y)) > 180;
            inMargin += lit && x >= WindowWidth - 8;
            nearIt += lit;
        }
    EXPECT_EQ(inMargin, 0);
    EXPECT_GT(nearIt, 0);

    // An empty line is a plain band; the frame's own target is untouched by either.
    ClearWindow(0.5f);
    ASSERT_TRUE(
        renderer.DrawStatusLine("", window_->Framebuffer(), WindowWidth, WindowHeight, Band));
    ASSERT_TRUE(window_->ReadPixels(window, error)) << error;
    EXPECT_LT(Brightness(At(window, WindowWidth / 3, WindowHeight - Band / 2)), 50);
    // Reads the renderer's own target, not the window: its centre must still show the frame drawn
    // before the status lines.
    RgbaImage frame;
    ASSERT_TRUE(renderer.ReadPixels(frame, error)) << error;
    EXPECT_TRUE(Near(At(frame, 27, 47), {0x33, 0x66, 0x99}));
}

}  // namespace
}  // namespace vesmara
