// The Vesmara on-site screen, as the visitor walks it.
//
// - BM_OnsiteFrameOverview: one whole frame (Engine::Step) of the Vesmara screen reached
//   through the scene stack, in the overview, the fix alternating each frame between two
//   points inside Seiden with its question open: the world's steps, the area checks and the
//   panel logic every frame.
// - BM_OnsiteFrameWalk: the same after a yes on Seiden, in walk mode: the walk camera follows
//   the gyroscope (a new attitude each frame) and the walkable-zone checks run each fixed step.
//   allocs_per_iter counts heap allocations per frame and must read 0; a frame should stay
//   under 2 microseconds.
// - BM_OnsiteHourReplay: a one-hour walk (one fix a second, 60 frames a second) back and forth
//   through the site's areas, answering no question, replayed by the vesmara program headless
//   as a whole process. Reports the wall time per replay, the multiple of real time and the
//   child's peak resident size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "alloc_counter.h"
#include "platform/binding.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "shell/ConfirmPanel.h"
#include "shell/GuideTypes.h"
#include "shell/SceneManager.h"
#include "vr/VRVesmaraScene.h"
#include "worlds/VesmaraScene.h"

namespace vesmara {
namespace {

namespace fs = std::filesystem;

// Two points on the north-south axis inside Seiden (33.514065 to 33.514824), about 5 m apart.
constexpr std::array<glm::vec2, 2> kSeidenFixes{{{130.51516f, 33.5144f}, {130.51516f, 33.51445f}}};

// The guide over the bundled assets, on the Vesmara screen once it has finished loading.
class OnsiteRun {
public:
    OnsiteRun()
        : prefsPath_(fs::temp_directory_path() /
                     ("vesmara-bench-onsite-" + std::to_string(::getpid()) + ".xml")),
          resources_(VESMARA_SOURCE_ASSETS),
          prefs_(prefsPath_),
          engine_(Types(), resources_, prefs_) {
        engine_.Location().HostSetBehaviour(LocationStartBehaviour::Ready);
        engine_.Location().HostSetEnabledByUser(true);
        engine_.Location().HostSetPermitted(true);
        if (!engine_.Launch("StartScene")) return;
        Frames(186);  // past the start screen's 3 s wait
        SceneManager* sm = SceneManager::Instance();
        if (!sm) return;
        sm->ReplaceScene("Vesmara", nullptr);
        Fix(kSeidenFixes[0]);
        Frames(60);  // the world found, the half-second settle, the first question
        screen_ = engine_.FindObjectOfType<VRVesmaraScene>();
        world_ = VesmaraScene::Instance();
    }
    ~OnsiteRun() {
        std::error_code ec;
        fs::remove(prefsPath_, ec);
    }
    OnsiteRun(const OnsiteRun&) = delete;
    OnsiteRun& operator=(const OnsiteRun&) = delete;

    bool Ok() const { return screen_ != nullptr && world_ != nullptr; }
    Engine& GetEngine() { return engine_; }
    VesmaraScene* World() { return world_; }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine_.Step();
    }
    void Fix(glm::vec2 at) {
        LocationData d;
        d.longitude = at.x;
        d.latitude = at.y;
        d.horizontalAccuracy = 5.0f;
        d.timestamp = engine_.Time() + 0.001;
        engine_.Location().HostSetData(d);
    }
    // Presses the open question's yes button; false when no question is open.
    bool AnswerYes() {
        ConfirmPanel* panel = engine_.FindObjectOfType<ConfirmPanel>();
        if (!panel || !panel->YesButton) return false;
        Button* yes = panel->YesButton.Get();
        engine_.QueueInput([yes](Engine&) { yes->Press(); });
        Frames(2);
        return true;
    }

private:
    static const Registry& Types() {
        static const Registry registry = [] {
            Registry r;
            RegisterGuideTypes(r);
            return r;
        }();
        return registry;
    }

    fs::path prefsPath_;
    ResourceStore resources_;
    PreferenceFile prefs_;
    Engine engine_;
    VRVesmaraScene* screen_ = nullptr;
    VesmaraScene* world_ = nullptr;
};

void Report(benchmark::State& state, uint64_t allocations) {
    state.counters["allocs_per_iter"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

// Frames with the fix alternating between the two Seiden points and, when `gyro`, a slowly
// turning attitude. The inputs are prepared before the loop so that the loop measures frames.
void WalkFrames(benchmark::State& state, OnsiteRun& run, bool gyro) {
    Engine& engine = run.GetEngine();
    constexpr int kAttitudes = 64;
    std::array<glm::quat, kAttitudes> attitudes{};
    for (int i = 0; i < kAttitudes; ++i) {
        const float a = 0.05f * static_cast<float>(i);
        attitudes[static_cast<size_t>(i)] =
            glm::quat(std::cos(a / 2.0f), 0.0f, std::sin(a / 2.0f), 0.0f);
    }
    size_t i = 0;
    const uint64_t before = AllocationCount();
    for (auto _ : state) {
        run.Fix(kSeidenFixes[i & 1]);
        if (gyro) engine.Gyro().HostSetAttitude(attitudes[i % kAttitudes], engine.Time());
        ++i;
        engine.Step();
        benchmark::DoNotOptimize(run.World()->targetPosition);
    }
    Report(state, AllocationCount() - before);
}

void BM_OnsiteFrameOverview(benchmark::State& state) {
    OnsiteRun run;
    if (!run.Ok() || !run.GetEngine().FindObjectOfType<ConfirmPanel>()) {
        state.SkipWithError("the Vesmara screen did not ask about Seiden");
        return;
    }
    run.Frames(120);  // past the first-frame work of the question
    WalkFrames(state, run, false);
}

void BM_OnsiteFrameWalk(benchmark::State& state) {
    OnsiteRun run;
    run.GetEngine().Gyro().HostSetAvailable(true);
    if (!run.Ok() || !run.AnswerYes()) {
        state.SkipWithError("the Vesmara screen did not ask about Seiden");
        return;
    }
    if (!run.World()->NowInSeiden() || !run.GetEngine().Find("Root3D/Avatar/FPSCamera")) {
        state.SkipWithError("the avatar is not walking in Seiden");
        return;
    }
    run.Frames(120);
    WalkFrames(state, run, true);
}

BENCHMARK(BM_OnsiteFrameOverview);
BENCHMARK(BM_OnsiteFrameWalk);

// --- the one-hour replay ---

// One point of the walk: a stop on the route.
struct Stop {
    double longitude;
    double latitude;
};

// Up the axis through Minamimon, Nakamon, Seiden and Koden to the north edge, across Seiden to
// the east hall, and back; then the same in reverse. Each leg is walked at about 1.2 m a second.
constexpr std::array<Stop, 8> kRoute{{
    {130.51516, 33.51330},  // south of Minamimon
    {130.51516, 33.51550},  // Koden
    {130.51516, 33.51450},  // Seiden
    {130.51560, 33.51450},  // the east side hall
    {130.51480, 33.51450},  // west of Seiden
    {130.51516, 33.51390},  // Nakamon
    {130.51516, 33.51350},  // Minamimon
    {130.51516, 33.51330},  // back at the start
}};

constexpr int kReplaySeconds = 3600;

// The visit script of the hour: launch, the Vesmara screen, then a fix and 60 frames a second.
std::string HourVisit() {
    std::string s;
    s.reserve(static_cast<size_t>(kReplaySeconds) * 40 + 256);
    s += "location ready\nlaunch\nwait 3.1\nreplace Vesmara\nframes 2\n";
    // 0.00001 degree of latitude is about 1.1 m: one stop to the next in steps of that size.
    constexpr double kStep = 0.0000108;
    size_t leg = 0;
    double lon = kRoute[0].longitude;
    double lat = kRoute[0].latitude;
    char line[64];
    for (int second = 0; second < kReplaySeconds; ++second) {
        const Stop& to = kRoute[(leg + 1) % kRoute.size()];
        const double dx = to.longitude - lon;
        const double dy = to.latitude - lat;
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d <= kStep) {
            lon = to.longitude;
            lat = to.latitude;
            leg = (leg + 1) % kRoute.size();
        } else {
            lon += dx / d * kStep;
            lat += dy / d * kStep;
        }
        std::snprintf(line, sizeof line, "fix %.7f %.7f\nframes 60\n", lon, lat);
        s += line;
    }
    s += "expect screen Vesmara\nexpect collection\n";
    return s;
}

void BM_OnsiteHourReplay(benchmark::State& state) {
    const fs::path dir =
        fs::temp_directory_path() / ("vesmara-bench-onsite-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string script = (dir / "hour.visit").string();
    const std::string prefs = (dir / "prefs.xml").string();
    std::ofstream(script) << HourVisit();
    const std::string program = VESMARA_PROGRAM;
    long peakKb = 0;
    double wallSeconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            execl(program.c_str(), program.c_str(), "--headless", "--script", script.c_str(),
                  "--prefs", prefs.c_str(), "--fresh-prefs", static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        wallSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the hour's visit did not pass");
            break;
        }
        peakKb = std::max(peakKb, usage.ru_maxrss);
    }
    state.counters["peak_rss_MB"] = static_cast<double>(peakKb) / 1024.0;
    // The benchmark's own rate counters divide by this process's CPU time, not the child's.
    if (wallSeconds > 0.0)
        state.counters["x_real_time"] = static_cast<double>(kReplaySeconds) *
                                        static_cast<double>(state.iterations()) / wallSeconds;
    fs::remove_all(dir);
}
BENCHMARK(BM_OnsiteHourReplay)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vesmara

BENCHMARK_MAIN();
