// The engine's frame loop and screen loading.
//
// - BM_Frame: one Engine::Step with 500 live objects, each with a per-frame step, one frame
//   task waiting a frame in a loop and one delayed call re-armed each time it runs. Measured
//   in steady state; allocs_per_iter is the heap allocations of one frame (the aim is none).
// - BM_BuildAndAttachScreen: a 200-object screen built from parsed data and attached.
// - BM_LoadScreenReplace: the same screen loaded by name, replacing its previous copy.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "alloc_counter.h"
#include "platform/binding.h"
#include "platform/detail/ScreenBuilder.h"
#include "platform/engine.h"
#include "platform/platform_types.h"

namespace {

namespace fs = std::filesystem;
using namespace vesmara;

class Ticker : public Component {
public:
    float phase = 0.0f;
    int refreshes = 0;

    void OnFrame() override {
        phase += GetEngine().DeltaTime();
        if (phase >= 1.0f) phase -= 1.0f;
    }
    // Re-arms itself: asked during the delayed-call phase, it runs again next frame.
    void RefreshDistanceLabel() {
        ++refreshes;
        Invoke("RefreshDistanceLabel", 0.0f);
    }

    static void Describe(Binding<Ticker>& b) {
        b.Field("phase", &Ticker::phase);
        b.Handler("RefreshDistanceLabel", &Ticker::RefreshDistanceLabel);
    }
};

FrameTask Heartbeat(int64_t* beats) {
    for (;;) {
        co_await NextFrame{};
        ++*beats;
    }
}

// A resource folder, a registry with the platform types and Ticker, and one engine.
struct Rig {
    fs::path root;
    Registry registry;
    std::unique_ptr<ResourceStore> resources;
    std::unique_ptr<PreferenceFile> prefs;
    std::unique_ptr<Engine> engine;

    Rig() {
        root = fs::temp_directory_path() / ("vesmara-bench-engine-" + std::to_string(::getpid()));
        fs::create_directories(root / "Scenes");
        RegisterPlatformTypes(registry);
        registry.Register<Ticker>("Ticker");
        resources = std::make_unique<ResourceStore>(root);
        prefs = std::make_unique<PreferenceFile>(root / "prefs.xml");
        engine = std::make_unique<Engine>(registry, *resources, *prefs);
    }
    ~Rig() {
        engine.reset();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// 40 list rows of 5 objects: a row with a rectangle, a picture and a button whose press plays
// the row's sound, a title, a subtitle, an icon and the sound itself.
nlohmann::json ListScreen() {
    nlohmann::json objects = nlohmann::json::array();
    for (int i = 0; i < 40; ++i) {
        const std::string row = "Row" + std::to_string(i);
        objects.push_back(
            {{"name", row},
             {"id", row},
             {"position", {0, -120 * i, 0}},
             {"components",
              {{{"type", "RectTransform"},
                {"anchorMin", {0, 1}},
                {"anchorMax", {1, 1}},
                {"sizeDelta", {0, 110}}},
               {{"type", "Image"}, {"color", "#f0f0f0ff"}},
               {{"type", "Button"},
                {"onClick", {{{"target", row + "-sound"}, {"handler", "Play"}}}}}}},
             {"children",
              {{{"name", "Title"},
                {"components",
                 {{{"type", "RectTransform"}},
                  {{"type", "Label"}, {"text", "Site " + std::to_string(i)}, {"fontSize", 40}}}}},
               {{"name", "Subtitle"},
                {"components",
                 {{{"type", "RectTransform"}},
                  {{"type", "Label"}, {"text", "A short line"}, {"fontSize", 28}}}}},
               {{"name", "Icon"},
                {"components",
                 {{{"type", "RectTransform"}}, {{"type", "Image"}, {"sprite", "Icons/Pin"}}}}},
               {{"name", "Sound"},
                {"id", row + "-sound"},
                {"components", {{{"type", "AudioSource"}, {"clip", "Click"}}}}}}}});
    }
    return {{"objects", objects}};
}

void BM_Frame(benchmark::State& state) {
    Rig rig;
    Engine& engine = *rig.engine;
    Ticker* first = nullptr;
    for (int i = 0; i < 500; ++i) {
        auto& t = engine.CreateObject("Ticker" + std::to_string(i))->AddComponent<Ticker>();
        if (!first) first = &t;
    }
    int64_t beats = 0;
    first->StartTask(Heartbeat(&beats));
    first->Invoke("RefreshDistanceLabel", 0.0f);
    for (int i = 0; i < 120; ++i) engine.Step();  // starts done, buffers at their size

    const int64_t beatsBefore = beats;
    const int refreshesBefore = first->refreshes;
    const uint64_t allocsBefore = AllocationCount();
    for (auto _ : state) engine.Step();
    const uint64_t allocs = AllocationCount() - allocsBefore;

    const auto frames = static_cast<int64_t>(state.iterations());
    if (beats - beatsBefore != frames || first->refreshes - refreshesBefore != frames)
        state.SkipWithError("the task or the delayed call did not run once per frame");
    state.counters["allocs_per_iter"] =
        benchmark::Counter(static_cast<double>(allocs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);

void BM_BuildAndAttachScreen(benchmark::State& state) {
    Rig rig;
    Engine& engine = *rig.engine;
    const nlohmann::json data = ListScreen();
    size_t objects = 0;
    for (auto _ : state) {
        BuildResult built = BuildFromJson(engine, data, "Scenes/List.json");
        if (!built.Ok()) {
            state.SkipWithError(built.error.c_str());
            break;
        }
        for (const auto& root : built.roots) engine.Attach(root, nullptr);
        state.PauseTiming();
        objects = 0;
        for (const auto& root : engine.Roots()) objects += 1 + root->Children().size();
        for (const auto& root : built.roots) engine.Destroy(root.get());
        built.roots.clear();
        engine.ApplyPendingChanges();
        state.ResumeTiming();
    }
    state.counters["objects"] = static_cast<double>(objects);
}
BENCHMARK(BM_BuildAndAttachScreen)->Unit(benchmark::kMillisecond);

void BM_LoadScreenReplace(benchmark::State& state) {
    Rig rig;
    std::ofstream(rig.root / "Scenes/List.json") << ListScreen().dump();
    Engine& engine = *rig.engine;
    if (!engine.Launch("List")) {
        state.SkipWithError("the screen does not load");
        return;
    }
    for (auto _ : state) {
        engine.LoadScreen("List", LoadMode::Replace);
        engine.ApplyPendingChanges();
    }
    state.counters["roots"] = static_cast<double>(engine.Roots().size());
}
BENCHMARK(BM_LoadScreenReplace)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
