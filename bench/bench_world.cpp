// The site worlds' steps, called directly on a launched screen with the location manager.
//
// - BM_VesmaraFrame: the Vesmara per-frame step in walk mode, the fix alternating between two
//   points 5 units apart inside the walkable zone: target refresh, zone check and smoothing
//   every call.
// - BM_VesmaraFramePushed: the same with the fix outside the zone: the push to its edge.
// - BM_VesmaraFixedStep: the Vesmara fixed step with the avatar in a forbidden box each time.
// - BM_KyakukanFrame: the Kyakukan per-frame step in walk mode, fixes as in BM_VesmaraFrame.
// allocs_per_iter counts heap allocations per call and must read 0; a step should stay under
// a microsecond.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "alloc_counter.h"
#include "platform/engine.h"
#include "platform/platform_types.h"
#include "positioning/LocationManager.h"
#include "worlds/KyakukanScene.h"
#include "worlds/VesmaraScene.h"

namespace {

namespace fs = std::filesystem;
using namespace vesmara;

// One world on the avatar, the model root at the origin, with the given areas.
std::string Screen(const std::string& world, const std::string& areaFields,
                   const std::string& areaObjects) {
    return R"({"objects": [
  {"name": "LocationManager", "components": [{"type": "LocationManager"}]},
  {"name": "FukanCamera", "id": "fukan", "components": [{"type": "Camera"}]},
  {"name": "Site", "children": [
    {"name": "Model", "id": "model"},)" +
           areaObjects + R"(
    {"name": "Avatar", "position": [0, 3, 0], "components": [
      {"type": "CharacterController"},
      {"type": ")" +
           world + R"(", "FPSCamera": "fps", "FukanCamera": "fukan", "Root3D": "model")" +
           areaFields + R"(}],
     "children": [{"name": "FPSCamera", "id": "fps", "components": [{"type": "Camera"}]}]}]}
]})";
}

const char* const kVesmaraAreas = R"(
    {"name": "Enable", "id": "enable", "components": [
      {"type": "BoxCollider", "center": [0, 5, 0], "size": [200, 10, 200]},
      {"type": "BoxCollider", "center": [150, 5, 0], "size": [40, 10, 40]}]},
    {"name": "Disable", "id": "disable", "components": [
      {"type": "BoxCollider", "center": [20, 5, 20], "size": [20, 10, 20]},
      {"type": "BoxCollider", "center": [-30, 5, 0], "size": [20, 10, 20]}]},
    {"name": "Seiden", "id": "seiden", "components": [
      {"type": "BoxCollider", "center": [25, 5, 10], "size": [30, 10, 20]}]},
    {"name": "Koden", "id": "koden", "components": [
      {"type": "BoxCollider", "center": [-45, 5, 0], "size": [30, 10, 10]}]},)";
const char* const kVesmaraFields =
    R"(, "EnableArea": "enable", "DisableArea": "disable", "SeidenArea": "seiden",
       "KodenArea": "koden")";

class WorldRun {
public:
    explicit WorldRun(const std::string& screen) {
        root_ = fs::temp_directory_path() / ("vesmara-bench-world-" + std::to_string(::getpid()));
        fs::create_directories(root_ / "Scenes");
        std::ofstream(root_ / "Scenes/World.json") << screen;
        RegisterPlatformTypes(registry_);
        registry_.Register<LocationManager>("LocationManager");
        registry_.Register<KyakukanScene>("KyakukanScene");
        registry_.Register<VesmaraScene>("VesmaraScene");
        resources_ = std::make_unique<ResourceStore>(root_);
        prefs_ = std::make_unique<PreferenceFile>(root_ / "prefs.xml");
        engine_ = std::make_unique<Engine>(registry_, *resources_, *prefs_);
        ok_ = engine_->Launch("World");
        if (ok_) engine_->Step();
    }
    ~WorldRun() {
        engine_.reset();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    bool Ok() const { return ok_; }
    LocationService& Service() { return engine_->Location(); }

private:
    fs::path root_;
    Registry registry_;
    std::unique_ptr<ResourceStore> resources_;
    std::unique_ptr<PreferenceFile> prefs_;
    std::unique_ptr<Engine> engine_;
    bool ok_ = false;
};

LocationData At(float longitude, float latitude, double stamp) {
    return {latitude, longitude, 0.0f, 5.0f, stamp};
}

void Report(benchmark::State& state, uint64_t allocations) {
    state.counters["allocs_per_iter"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

// Per-frame steps with the fix alternating between `a` and `b` (longitude, latitude).
template <class World>
void Frames(benchmark::State& state, const std::string& screen, glm::vec2 a, glm::vec2 b) {
    WorldRun run(screen);
    World* world = World::Instance();
    if (!run.Ok() || !world) {
        state.SkipWithError("the world did not start");
        return;
    }
    const LocationData fixes[2] = {At(a.x, a.y, 1.0), At(b.x, b.y, 2.0)};
    int i = 0;
    const uint64_t before = AllocationCount();
    for (auto _ : state) {
        run.Service().HostSetData(fixes[i]);
        i ^= 1;
        world->OnFrame();
        benchmark::DoNotOptimize(world->targetPosition);
    }
    Report(state, AllocationCount() - before);
}

// Vesmara: 0.00006 degrees of longitude is about 5 units.
constexpr glm::vec2 kSeiden{130.51517f, 33.5146f};

void BM_VesmaraFrame(benchmark::State& state) {
    Frames<VesmaraScene>(state, Screen("VesmaraScene", kVesmaraFields, kVesmaraAreas), kSeiden,
                         {kSeiden.x + 0.00006f, kSeiden.y});
}

void BM_VesmaraFramePushed(benchmark::State& state) {
    // About 170 and 175 units east: beyond the zone's edge at 100.
    Frames<VesmaraScene>(state, Screen("VesmaraScene", kVesmaraFields, kVesmaraAreas),
                         {kSeiden.x + 0.002f, kSeiden.y}, {kSeiden.x + 0.00206f, kSeiden.y});
}

void BM_VesmaraFixedStep(benchmark::State& state) {
    WorldRun run(Screen("VesmaraScene", kVesmaraFields, kVesmaraAreas));
    VesmaraScene* world = VesmaraScene::Instance();
    if (!run.Ok() || !world) {
        state.SkipWithError("the world did not start");
        return;
    }
    run.Service().HostSetData(At(kSeiden.x, kSeiden.y, 1.0));
    const uint64_t before = AllocationCount();
    for (auto _ : state) {
        world->WarpPos({15, 3, 20});  // inside a forbidden box
        world->OnFixedStep();
        benchmark::DoNotOptimize(world->Owner().GetTransform().localPosition);
    }
    Report(state, AllocationCount() - before);
}

void BM_KyakukanFrame(benchmark::State& state) {
    const std::string areas = R"(
    {"name": "A", "id": "a", "components": [{"type": "BoxCollider", "size": [10, 10, 10]}]},)";
    const glm::vec2 centre{130.5165f, 33.505302f};
    Frames<KyakukanScene>(state, Screen("KyakukanScene", R"(, "KyakukanAArea": "a")", areas),
                          centre, {centre.x + 0.00006f, centre.y});
}

BENCHMARK(BM_VesmaraFrame);
BENCHMARK(BM_VesmaraFramePushed);
BENCHMARK(BM_VesmaraFixedStep);
BENCHMARK(BM_KyakukanFrame);

}  // namespace

BENCHMARK_MAIN();
