#include "hosts/desktop/DesktopAudio.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vesmara {
namespace {

// A temporary folder of the test's own.
std::filesystem::path MakeFolder(const char* what) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string("vesmara-") + what + "-XXXXXX"))
            .string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    return pattern;
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

namespace fs = std::filesystem;

// The alarm chime: 0.9 s of mono 16-bit sound at 22050 Hz whose loudest sample is 14540 / 32768
// and whose last sounding sample is number 18302 (the rest is silence).
const fs::path Alarm = fs::path(VESMARA_SOURCE_ASSETS) / "Sounds/Alarm.wav";
constexpr float AlarmPeak = 14540.0f / 32768.0f;
constexpr double AlarmSoundingSeconds = 18302.0 / 22050.0;

// SDL's disk driver: the "device" writes what it plays to a file, at the pace of real time.
class DiskAudio : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = MakeFolder("audio");
        output_ = folder_ / "played.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", output_.c_str(), 1);
    }
    void TearDown() override {
        for (const char* name : {"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE"}) unsetenv(name);
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    // What the device played, after it has run a while and been closed.
    std::vector<float> Played(std::unique_ptr<DesktopAudio>& audio) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1300));  // the clip and more
        audio.reset();
        std::ifstream in(output_, std::ios::binary);
        std::vector<float> samples;
        float v = 0;
        while (in.read(reinterpret_cast<char*>(&v), sizeof v)) samples.push_back(v);
        return samples;
    }
    static float Peak(const std::vector<float>& s) {
        float peak = 0;
        for (float v : s) peak = std::max(peak, std::abs(v));
        return peak;
    }
    // Seconds from the first to the last sample that is not silent.
    static double Sounding(const std::vector<float>& s, int channels, int rate) {
        const auto loud = [](float v) { return std::abs(v) > 1e-4f; };
        const auto first = std::find_if(s.begin(), s.end(), loud);
        const auto last = std::find_if(s.rbegin(), s.rend(), loud);
        if (first == s.end()) return 0.0;
        const auto span = static_cast<double>(s.rend() - last - (first - s.begin()));
        return span / channels / rate;
    }
    fs::path folder_;
    fs::path output_;
};

TEST_F(DiskAudio, PlaysTheClipAtItsVolume) {
    auto audio = std::make_unique<DesktopAudio>();
    std::string problem;
    ASSERT_TRUE(audio->Open(problem)) << problem;
    const int rate = audio->DeviceFormat().freq, channels = audio->DeviceFormat().channels;
    ASSERT_EQ(audio->DeviceFormat().format, AUDIO_F32SYS);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // some silence first
    ASSERT_TRUE(audio->Play(Alarm, 0.5f, problem)) << problem;
    const std::vector<float> played = Played(audio);
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(played.front(), 0.0f);  // nothing before the play
    EXPECT_NEAR(Peak(played), 0.5f * AlarmPeak, 0.5f * AlarmPeak * 0.1f);
    EXPECT_NEAR(Sounding(played, channels, rate), AlarmSoundingSeconds, 0.02);
}

TEST_F(DiskAudio, OverlappingPlaysAddUpAndAreClipped) {
    struct Case {
        int plays;
        float expectedPeak;
    };
    for (const Case c : {Case{2, 2.0f * AlarmPeak}, Case{3, 1.0f}}) {
        auto audio = std::make_unique<DesktopAudio>();
        std::string problem;
        ASSERT_TRUE(audio->Open(problem)) << problem;
        // A silent play decodes the clip; the loud ones then follow within microseconds, well
        // inside one 21 ms buffer, so they start together.
        ASSERT_TRUE(audio->Play(Alarm, 0.0f, problem)) << problem;
        for (int i = 0; i < c.plays; ++i) ASSERT_TRUE(audio->Play(Alarm, 1.0f, problem));
        const float peak = Peak(Played(audio));
        EXPECT_LE(peak, 1.0f) << c.plays << " plays";
        EXPECT_NEAR(peak, c.expectedPeak, 0.1f) << c.plays << " plays";
    }
}

TEST_F(DiskAudio, AFileThatDoesNotDecodeIsReportedOnce) {
    auto audio = std::make_unique<DesktopAudio>();
    std::string problem;
    ASSERT_TRUE(audio->Open(problem)) << problem;
    const fs::path bad = folder_ / "bad.wav";
    WriteFile(bad, "RIFF this is not a sound");
    EXPECT_FALSE(audio->Play(bad, 1.0f, problem));
    EXPECT_NE(problem.find("bad.wav does not decode"), std::string::npos) << problem;
    problem.clear();
    EXPECT_FALSE(audio->Play(bad, 1.0f, problem));
    EXPECT_EQ(problem, "");
    EXPECT_FALSE(audio->Play(folder_ / "missing.wav", 1.0f, problem));
    EXPECT_NE(problem.find("missing.wav does not decode"), std::string::npos) << problem;
    // The good clip still plays after the bad ones.
    EXPECT_TRUE(audio->Play(Alarm, 1.0f, problem)) << problem;
}

TEST(DesktopAudioWithoutDevice, SaysWhyAndPlaysNothing) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    DesktopAudio audio;
    std::string problem;
    EXPECT_FALSE(audio.Open(problem));
    EXPECT_EQ(problem.rfind("no audio", 0), 0u) << problem;
    EXPECT_FALSE(audio.IsOpen());
    problem.clear();
    EXPECT_FALSE(audio.Play(Alarm, 1.0f, problem));
    EXPECT_EQ(problem, "");
    unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
}  // namespace vesmara
