// The offscreen renderer at the phone's size, 1080 x 2280, on whatever GL driver EGL offers
// (Mesa's software rasteriser on a machine without a GPU).
//
// - BM_StartScreenFrame: one whole frame of the bundled start screen (background, title and
//   subtitle through the glyph atlas), waited for with glFinish. fps is frames per second;
//   allocs_per_frame the heap allocations of one DrawFrame.
// - BM_ClearAndFinish: the same context doing nothing but clear its framebuffer and glFinish:
//   the most any frame could reach there.
// - BM_StartScreenScreenshot: a frame read back and written as PNG, as `screenshot FILE.png`
//   does in a visit.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "alloc_counter.h"
#include "platform/engine.h"
#include "render/Renderer.h"
#include "shell/GuideTypes.h"

namespace {

namespace fs = std::filesystem;
using namespace vesmara;

constexpr int Width = 1080;
constexpr int Height = 2280;

// The start screen launched on a 1080 x 2280 display, and a renderer that has drawn it once.
struct Rig {
    Registry registry;
    ResourceStore resources{VESMARA_SOURCE_ASSETS};
    MemoryPreferences prefs;
    std::unique_ptr<Engine> engine;
    Renderer renderer;
    std::string error;

    Rig() {
        RegisterGuideTypes(registry);
        engine = std::make_unique<Engine>(registry, resources, prefs);
        engine->GetDisplay().HostSetSize(Width, Height);
        if (!engine->Launch("StartScene")) {
            error = "the start screen does not load";
            return;
        }
        engine->Step();
        if (!renderer.DrawFrame(*engine, Width, Height)) error = renderer.LastError();
    }
};

void BM_StartScreenFrame(benchmark::State& state) {
    Rig rig;
    if (!rig.error.empty()) {
        state.SkipWithError(rig.error.c_str());
        return;
    }
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = AllocationCount();
        if (!rig.renderer.DrawFrame(*rig.engine, Width, Height)) {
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
BENCHMARK(BM_StartScreenFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ClearAndFinish(benchmark::State& state) {
    Rig rig;
    if (!rig.error.empty()) {
        state.SkipWithError(rig.error.c_str());
        return;
    }
    GlContext& gl = *rig.renderer.Context();
    glBindFramebuffer(GL_FRAMEBUFFER, gl.Framebuffer());
    glViewport(0, 0, gl.Width(), gl.Height());
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.96f, 0.94f, 0.90f, 1.0f);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glFinish();
    }
    state.counters["fps"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ClearAndFinish)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StartScreenScreenshot(benchmark::State& state) {
    Rig rig;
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
