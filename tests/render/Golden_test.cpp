// The guide's screens as a visitor sees them, rendered small by a visit and compared with the
// committed pictures under tests/render/golden.
//
// - A pixel differs when one of its channels is off by more than ChannelTolerance; a screen
//   passes when at most MaxDifferingShare of its pixels differ (room for the edges of glyphs
//   and shapes to come out a shade apart on another rasteriser, none for a missing word).
// - On a failure the frame drawn and a picture of the difference (differing pixels red over
//   a faded golden) are written to golden-diff/ in the folder the test runs in (the build's
//   tests folder under ctest), and the message names both.
// - VESMARA_REFRESH_GOLDENS=1 writes the frames as the new goldens instead of comparing, and
//   skips; scripts/refresh-goldens.sh does that after an intended change of the look.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>

#include "hosts/headless/HeadlessHost.h"
#include "hosts/headless/VisitRunner.h"
#include "render/GlContext.h"
#include "render/PngImage.h"
#include "shell/GuideTypes.h"

namespace vesmara {
namespace {

namespace fs = std::filesystem;

constexpr int ChannelTolerance = 16;
constexpr double MaxDifferingShare = 0.001;

struct GoldenCase {
    const char* name;   // the golden is <name>.png
    const char* visit;  // brings the guide to the screen; the screenshot is taken after it
};

void PrintTo(const GoldenCase& c, std::ostream* out) {
    *out << c.name;
}

// Small phone screens: 540 x 1140 in portrait, 1140 x 540 for the panorama.
const GoldenCase Cases[] = {
    {"start", "screen 540 1140\nlaunch\nexpect screen StartScene\n"},
    {"language", "screen 540 1140\nlaunch\nwait 3.1\nexpect screen LanguageSelectScene\n"},
    {"alert",
     "screen 540 1140\npref-int LanguageType 10\nlaunch\nwait 3.1\n"
     "push Resources/Scenes/AlertScene\nframes 2\nexpect screen AlertScene\n"},
    {"home",
     "screen 540 1140\npref-int LanguageType 10\nlaunch\nwait 3.1\nexpect screen HomeScene\n"},
    // In Japanese, Seiden's question open over the reconstruction seen from above.
    {"onsite-overview",
     "screen 540 1140\npref-int LanguageType 22\nlocation ready\nlaunch\nwait 3.1\n"
     "replace Vesmara\nframes 2\nfix 130.51516 33.5141\nframes 60\nexpect screen Vesmara\n"
     "expect exists ConfirmPanel\n"},
    // A yes at Nakamon: its panorama in landscape, the phone held upright along the gate.
    {"panorama",
     "screen 540 1140\npref-int LanguageType 10\nlocation ready\ngyro on\nlaunch\nwait 3.1\n"
     "replace Vesmara\nframes 2\nfix 130.51516 33.5138\nframes 60\n"
     "tap ConfirmPanel.YesButton\nframes 2\nexpect field VRVesmaraScene.showPanoramaMode true\n"
     "screen 1140 540\nattitude 0.4545 -0.4545 -0.5417 0.5417\nframes 120\n"},
};

fs::path GoldenFolder() {
    return fs::path(VESMARA_TEST_DATA).parent_path() / "render" / "golden";
}

struct Comparison {
    int differing = 0;
    int worstChannel = 0;
    RgbaImage diff;  // differing pixels red, close ones orange, the rest the golden faded
};

Comparison Compare(const RgbaImage& golden, const RgbaImage& actual) {
    Comparison c;
    c.diff = golden;
    for (size_t i = 0; i + 3 < golden.pixels.size(); i += 4) {
        int worst = 0;
        for (size_t k = 0; k < 3; ++k)
            worst = std::max(worst, std::abs(golden.pixels[i + k] - actual.pixels[i + k]));
        c.worstChannel = std::max(c.worstChannel, worst);
        uint8_t* d = &c.diff.pixels[i];
        if (worst > ChannelTolerance) {
            ++c.differing;
            d[0] = 255, d[1] = 0, d[2] = 0;
        } else if (worst > 0) {
            d[0] = 255, d[1] = 160, d[2] = 0;
        } else {
            for (size_t k = 0; k < 3; ++k) d[k] = static_cast<uint8_t>(160 + d[k] * 95 / 255);
        }
        d[3] = 255;
    }
    return c;
}

class GoldenTest : public ::testing::TestWithParam<GoldenCase> {
protected:
    void SetUp() override {
        std::string error;
        if (!GlContext::Create(8, 8, error))
            GTEST_SKIP() << "no OpenGL ES offscreen context here: " << error;
        work_ = fs::temp_directory_path() /
                ("vesmara-golden-" + std::to_string(::getpid()) + "-" + GetParam().name);
        fs::remove_all(work_);
        fs::create_directories(work_);
    }
    void TearDown() override {
        std::error_code ec;
        if (!work_.empty()) fs::remove_all(work_, ec);
    }

    // Runs the case's visit, then the screenshot; the failures of the visit, if any.
    std::string Render(const fs::path& shot) {
        Registry registry;
        RegisterGuideTypes(registry);
        HeadlessOptions options;
        options.assets = VESMARA_SOURCE_ASSETS;
        options.prefs = work_ / "prefs.xml";
        const std::string text =
            std::string(GetParam().visit) + "screenshot \"" + shot.string() + "\"\n";
        auto parsed = ParseVisitScript(text, std::string(GetParam().name) + ".visit");
        if (auto* err = std::get_if<VisitParseError>(&parsed)) return err->Text();
        HeadlessHost host(registry, TheGuideProbe(), options);
        std::ostringstream errors;
        VisitRunner runner(host, errors);
        runner.Run(std::get<VisitScript>(parsed));
        return errors.str();
    }

    fs::path work_;
};

TEST_P(GoldenTest, ScreenLooksAsItsGolden) {
    const GoldenCase& c = GetParam();
    const fs::path shot = work_ / "actual.png";
    ASSERT_EQ(Render(shot), "");
    RgbaImage actual, golden;
    std::string error;
    ASSERT_TRUE(ReadPng(shot.string(), actual, error)) << error;

    const fs::path goldenFile = GoldenFolder() / (std::string(c.name) + ".png");
    if (std::getenv("VESMARA_REFRESH_GOLDENS")) {
        fs::create_directories(GoldenFolder());
        fs::copy_file(shot, goldenFile, fs::copy_options::overwrite_existing);
        GTEST_SKIP() << "wrote " << goldenFile.string() << " (" << actual.width << "x"
                     << actual.height << "): look at it before committing it";
    }
    ASSERT_TRUE(ReadPng(goldenFile.string(), golden, error))
        << error << "; scripts/refresh-goldens.sh makes the goldens";

    const fs::path out = fs::current_path() / "golden-diff";
    const auto keep = [&] {
        fs::create_directories(out);
        const fs::path kept = out / (std::string(c.name) + ".actual.png");
        fs::copy_file(shot, kept, fs::copy_options::overwrite_existing);
        return kept;
    };
    ASSERT_TRUE(actual.width == golden.width && actual.height == golden.height)
        << c.name << ": drawn " << actual.width << "x" << actual.height << ", golden "
        << golden.width << "x" << golden.height << "; the frame drawn is " << keep().string();

    const Comparison cmp = Compare(golden, actual);
    const int allowed =
        static_cast<int>(MaxDifferingShare * static_cast<double>(golden.width * golden.height));
    if (cmp.differing > allowed) {
        const fs::path kept = keep();
        const fs::path diff = out / (std::string(c.name) + ".diff.png");
        ASSERT_TRUE(WritePng(diff.string(), cmp.diff, false, error)) << error;
        ADD_FAILURE() << c.name << ": " << cmp.differing << " pixels differ by more than "
                      << ChannelTolerance << " (at most " << allowed << " may; worst channel "
                      << cmp.worstChannel << ") from " << goldenFile.string()
                      << "\n  drawn: " << kept.string() << "\n  difference: " << diff.string();
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, GoldenTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<GoldenCase>& param) {
                             std::string name = param.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The comparison itself: what passes and what fails, on pictures made here.
TEST(GoldenCompare, CountsOnlyPixelsPastTheTolerance) {
    RgbaImage golden;
    golden.width = 4;
    golden.height = 2;
    golden.pixels.assign(4 * 2 * 4, 100);
    struct Case {
        const char* what;
        int pixel, channel, delta;
        int differing;
    };
    const Case cases[] = {
        {"the same", 0, 0, 0, 0},
        {"within the tolerance", 3, 1, ChannelTolerance, 0},
        {"just past it", 5, 2, ChannelTolerance + 1, 1},
        {"darker past it", 7, 0, -(ChannelTolerance + 40), 1},
        {"alpha is not looked at", 2, 3, 120, 0},
    };
    for (const Case& k : cases) {
        RgbaImage actual = golden;
        actual.pixels[static_cast<size_t>(k.pixel * 4 + k.channel)] =
            static_cast<uint8_t>(100 + k.delta);
        const Comparison c = Compare(golden, actual);
        EXPECT_EQ(c.differing, k.differing) << k.what;
        const uint8_t* d = c.diff.At(k.pixel % 4, k.pixel / 4);
        if (k.differing) {
            EXPECT_EQ(d[0], 255) << k.what;
            EXPECT_EQ(d[1], 0) << k.what;
        }
    }
}

}  // namespace
}  // namespace vesmara
