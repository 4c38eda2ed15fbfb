// The offscreen renderer at the phone's size, 1080 x 2280 (2280 x 1080 in landscape), on
// whatever GL driver EGL offers (Mesa's software rasteriser on a machine without a GPU).
//
// Every frame benchmark ends the same way: glFinish, so the time is the whole frame drawn, and
// fps is frames per second. allocs_per_frame counts the heap allocations of one DrawFrame once
// the screen has been drawn before (glyphs made, pictures loaded); it must read 0.
// - BM_StartScreenFrame: the bundled start screen (background, title and subtitle).
// - BM_HomeScreenFrame: the home screen reached from the start screen.
// - BM_OnsiteOverviewFrame: the Vesmara on-site screen in its overview, the reconstruction
//   seen from above under the interface, with Seiden's question open. The view stands still
//   (the overview moves with nothing but the screen) and so does the interface, so the
//   renderer copies the frame it kept instead of drawing it again.
// - BM_OnsiteOverviewHeldFrame: the same with a finger going on and off the question's yes
//   button every frame, so that the interface is drawn each time over the model kept.
// - BM_OnsiteOverviewRedrawFrame: the same with the overview camera's size nudged every frame,
//   so that the model is drawn each time: what a frame costs when the view changes.
// - BM_PanoramaFrame: the same screen after a yes at Nakamon: its panorama in landscape, the
//   phone held upright and turning a little every frame, as in a hand (an engine step a
//   frame, a few microseconds, is inside the time).
// - BM_ClearAndFinish: the same context doing nothing but clear its framebuffer and glFinish:
//   the most any frame could reach there. The four frames above are compared with it.
// - BM_StartScreenScreenshot: a frame read back and written as PNG, as `screenshot FILE.png`
//   does in a visit.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <span>
#include <string>

#include "alloc_counter.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/location.h"
#include "platform/ui.h"
#include "render/Renderer.h"
#include "shell/ConfirmPanel.h"
#include "shell/GuideTypes.h"
#include "shell/SceneManager.h"

namespace {

namespace fs = std::filesystem;
using namespace vesmara;

constexpr int Width = 1080;
constexpr int Height = 2280;

enum class Screen { Start, Home, OnsiteOverview, Panorama };
// What changes between the frames measured.
enum class Motion { None, HoldYes, NudgeOverview, TurnPhone };

// The phone held upright in landscape, turned `degrees` about the vertical from looking along
// Nakamon's axis.
glm::quat Upright(float degrees) {
    const glm::quat yaw = glm::angleAxis(glm::radians(degrees - 90.0f), glm::vec3(0, 0, 1));
    const glm::quat pitch = glm::angleAxis(glm::radians(80.0f), glm::vec3(1, 0, 0));
    return yaw * pitch;
}

// The guide launched on a phone-sized display and brought to one screen, and a renderer that
// has drawn it a few times.
struct Rig {
    Registry registry;
    ResourceStore resources{VESMARA_SOURCE_ASSETS};
    MemoryPreferences prefs;
    std::unique_ptr<Engine> engine;
    Renderer renderer;
    int width = Width, height = Height;
    std::string error;

    explicit Rig(Screen screen) {
        RegisterGuideTypes(registry);
        prefs.SetInt("LanguageType", 10);
        engine = std::make_unique<Engine>(registry, resources, prefs);
        engine->GetDisplay().HostSetSize(Width, Height);
        LocationService& location = engine->Location();
        location.HostSetBehaviour(LocationStartBehaviour::Ready);
        location.HostSetEnabledByUser(true);
        location.HostSetPermitted(true);
        if (!engine->Launch("StartScene")) {
            error = "the start screen does not load";
            return;
        }
        engine->Step();
        if (screen != Screen::Start) Reach(screen);
        // Drawn before: glyphs made, pictures loaded, a still world kept.
        for (int i = 0; i < 3 && error.empty(); ++i)
            if (!renderer.DrawFrame(*engine, width, height)) error = renderer.LastError();
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine->Step();
    }
    void Fix(double longitude, double latitude) {
        LocationData d;
        d.longitude = static_cast<float>(longitude);
        d.latitude = static_cast<float>(latitude);
        d.horizontalAccuracy = 5.0f;
        d.timestamp = engine->Time() + 0.001;
        engine->Location().HostSetData(d);
    }

    void Reach(Screen screen) {
        Frames(186);  // past the start screen's 3 s wait
        SceneManager* sm = SceneManager::Instance();
        if (!sm) {
            error = "no scene stack";
            return;
        }
        if (screen == Screen::Home) {
            sm->ReplaceScene("Resources/Scenes/HomeScene", nullptr);
            Frames(2);
            return;
        }
        sm->ReplaceScene("Vesmara", nullptr);
        const bool panorama = screen == Screen::Panorama;
        if (panorama)
            Fix(130.51516, 33.5138);  // Nakamon
        else
            Fix(130.51516, 33.5144);  // Seiden
        Frames(60);                   // the world found, the half-second settle, the question
        if (!panorama) return;
        ConfirmPanel* panel = engine->FindObjectOfType<ConfirmPanel>();
        if (!panel || !panel->YesButton) {
            error = "no question at Nakamon";
            return;
        }
        Button* yes = panel->YesButton.Get();
        engine->QueueInput([yes](Engine&) { yes->Press(); });
        Frames(2);
        width = Height, height = Width;
        engine->GetDisplay().HostSetSize(width, height);
        engine->Gyro().HostSetAttitude(Upright(0.0f), engine->Time());
        Frames(120);  // the camera turned there
    }
};

void Frames(benchmark::State& state, Screen screen, Motion motion = Motion::None) {
    Rig rig(screen);
    if (!rig.error.empty()) {
        state.SkipWithError(rig.error.c_str());
        return;
    }
    Camera* overview = nullptr;
    if (motion == Motion::NudgeOverview) {
        SceneObject* o = rig.engine->FindIncludingInactive("FukanCamera");
        overview = o ? o->GetComponent<Camera>() : nullptr;
        if (!overview) {
            state.SkipWithError("no overview camera");
            return;
        }
    }
    constexpr int Turns = 64;
    std::array<glm::quat, Turns> turns{};
    for (int i = 0; i < Turns; ++i)
        turns[static_cast<size_t>(i)] = Upright(4.0f * std::sin(0.1f * static_cast<float>(i)));
    Component* yes = nullptr;
    if (motion == Motion::HoldYes) {
        ConfirmPanel* panel = rig.engine->FindObjectOfType<ConfirmPanel>();
        yes = panel && panel->YesButton ? panel->YesButton.Get() : nullptr;
        if (!yes) {
            state.SkipWithError("no question open");
            return;
        }
    }
    const float size = overview ? overview->orthographicSize : 0.0f;
    uint64_t allocations = 0;
    size_t frame = 0;
    for (auto _ : state) {
        ++frame;
        if (overview) overview->orthographicSize = size * (frame % 2 ? 1.0f : 1.0001f);
        if (motion == Motion::TurnPhone) {
            rig.engine->Gyro().HostSetAttitude(turns[frame % Turns], rig.engine->Time());
            rig.engine->Step();
        }
        if (yes) rig.renderer.SetHeldControls(std::span<Component* const>(&yes, frame % 2));
        const uint64_t before = AllocationCount();
        if (!rig.renderer.DrawFrame(*rig.engine, rig.width, rig.height)) {
            state.SkipWithError(rig.renderer.LastError().c_str());
            break;
        }
        allocations += AllocationCount() - before;
        glFinish();
    }
    state.counters["fps"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

void BM_StartScreenFrame(benchmark::State& state) {
    Frames(state, Screen::Start);
}
BENCHMARK(BM_StartScreenFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HomeScreenFrame(benchmark::State& state) {
    Frames(state, Screen::Home);
}
BENCHMARK(BM_HomeScreenFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OnsiteOverviewFrame(benchmark::State& state) {
    Frames(state, Screen::OnsiteOverview);
}
BENCHMARK(BM_OnsiteOverviewFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OnsiteOverviewHeldFrame(benchmark::State& state) {
    Frames(state, Screen::OnsiteOverview, Motion::HoldYes);
}
BENCHMARK(BM_OnsiteOverviewHeldFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OnsiteOverviewRedrawFrame(benchmark::State& state) {
    Frames(state, Screen::OnsiteOverview, Motion::NudgeOverview);
}
BENCHMARK(BM_OnsiteOverviewRedrawFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PanoramaFrame(benchmark::State& state) {
    Frames(state, Screen::Panorama, Motion::TurnPhone);
}
BENCHMARK(BM_PanoramaFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ClearAndFinish(benchmark::State& state) {
    Rig rig(Screen::Start);
    if (!rig.error.empty()) {
        state.SkipWithError(rig.error.c_str());
        return;
    }
    GlContext& gl = *rig.renderer.Context();
    glBindFramebuffer(GL_FRAMEBUFFER, gl.Framebuffer());
    glViewport(0, 0, gl.Width(), gl.Height());
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearColor(0.96f, 0.94f, 0.90f, 1.0f);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glFinish();
    }
    state.counters["fps"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ClearAndFinish)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StartScreenScreenshot(benchmark::State& state) {
    Rig rig(Screen::Start);
    if (!rig.error.empty()) {
        state.SkipWithError(rig.error.c_str());
        return;
    }
    const fs::path file =
        fs::temp_directory_path() / ("vesmara-bench-shot-" + std::to_string(::getpid()) + ".png");
    for (auto _ : state) {
        std::string error;
        if (!rig.renderer.Screenshot(*rig.engine, Width, Height, file.string(), error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    std::error_code ec;
    state.counters["png_kB"] = static_cast<double>(fs::file_size(file, ec)) / 1024.0;
    fs::remove(file, ec);
}
BENCHMARK(BM_StartScreenScreenshot)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
