// Geofence predicates of the location manager, on the bundled start screen with a platform fix
// inside the box asked about (so every comparison runs and the answer is true). Each call reads
// the fix through GetLocation as the screens do. allocs_per_iter must read 0.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>

#include "alloc_counter.h"
#include "platform/binding.h"
#include "platform/engine.h"
#include "positioning/LocationManager.h"
#include "shell/GuideTypes.h"

namespace vesmara {
namespace {

using Predicate = bool (LocationManager::*)();

// The guide launched over the bundled assets, one frame run.
class GuideRun {
public:
    // Launches the start screen and runs one frame, so that a predicate is asked of a screen
    // already stepped. A failed launch is kept in launched_ instead of thrown, and Manager then
    // returns null.
    GuideRun()
        : resources_(VESMARA_SOURCE_ASSETS),
          prefs_(std::filesystem::temp_directory_path() / "bench-geofence-prefs.xml"),
          engine_(Types(), resources_, prefs_) {
        launched_ = engine_.Launch("StartScene");
        if (launched_) engine_.Step();
    }
    LocationManager* Manager() { return launched_ ? LocationManager::Instance() : nullptr; }
    // Takes longitude in x and latitude in y, the order in which the POS_ points are passed here.
    void Fix(glm::vec2 at) {
        LocationData d;
        d.longitude = at.x;
        d.latitude = at.y;
        d.timestamp = engine_.Time() + 1.0;
        engine_.Location().HostSetData(d);
    }

private:
    // Built once, on the first call, and shared by later runs: the benchmark library may call
    // Geofence several times while it settles the iteration count. Being static, the registry
    // outlives each engine made with it.
    static const Registry& Types() {
        static const Registry registry = [] {
            Registry r;
            RegisterGuideTypes(r);
            return r;
        }();
        return registry;
    }

    // Declared before engine_ so that the store and the preferences exist when the engine is
    // constructed and are destroyed after it.
    ResourceStore resources_;
    PreferenceFile prefs_;
    Engine engine_;
    bool launched_ = false;
};

// Takes two opposite corners, (x, y) and (z, w), in either order: (2, 10, 4, 20) gives (3, 15).
glm::vec2 Middle(glm::vec4 r) {
    return {(r.x + r.z) / 2.0f, (r.y + r.w) / 2.0f};
}

// Measures one predicate at the point `inside` picks from the manager's own fields, so the fix
// follows those fields if they change.
void Geofence(benchmark::State& state, Predicate predicate, glm::vec2 (*inside)(LocationManager&)) {
    GuideRun run;
    LocationManager* m = run.Manager();
    if (!m) {
        state.SkipWithError("the start screen has no LocationManager");
        return;
    }
    run.Fix(inside(*m));
    // This unmeasured call proves that the answer is true before timing starts, and keeps work
    // done only on a first call out of the allocation count.
    if (!(m->*predicate)()) {
        state.SkipWithError("the fix is not inside the box measured");
        return;
    }
    // Read after the setup, so launching the guide is not counted. The counter covers the whole
    // process, so an allocation on another thread during the loop would show as well.
    const uint64_t before = AllocationCount();
    for (auto _ : state) {
        bool answer = (m->*predicate)();
        benchmark::DoNotOptimize(answer);
    }
    const uint64_t allocations = AllocationCount() - before;
    state.counters["allocs_per_iter"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

using L = LocationManager;
// The four IsNear benchmarks put the fix exactly on a POS_ point. The lambdas capture nothing,
// which lets them convert to the plain function pointer Geofence takes.
BENCHMARK_CAPTURE(Geofence, IsNearVesmaraSeicho, &L::IsNearVesmaraSeicho,
                  [](L& m) { return m.POS_VesmaraSeicho; });
BENCHMARK_CAPTURE(Geofence, IsNearIwayajou, &L::IsNearIwayajou,
                  [](L& m) { return m.POS_Iwayajou; });
BENCHMARK_CAPTURE(Geofence, IsNearKyakukan, &L::IsNearKyakukan,
                  [](L& m) { return m.POS_KyakukanCenter; });
BENCHMARK_CAPTURE(Geofence, IsNearKanzeonji, &L::IsNearKanzeonji,
                  [](L& m) { return m.POS_KanzeonjiCenter; });
// From here on the area is a rectangle, and its middle keeps the fix away from the edges, where
// float rounding could change the answer.
BENCHMARK_CAPTURE(Geofence, IsInKyakunanA, &L::IsInKyakunanA,
                  [](L& m) { return Middle(m.POS_KyakukanARect); });
BENCHMARK_CAPTURE(Geofence, IsInKyakunanB, &L::IsInKyakunanB,
                  [](L& m) { return Middle(m.POS_KyakukanBRect); });
BENCHMARK_CAPTURE(Geofence, IsInKanzeonjiA, &L::IsInKanzeonjiA,
                  [](L& m) { return Middle(m.POS_KanzeonjiARect); });
BENCHMARK_CAPTURE(Geofence, IsInKanzeonjiB, &L::IsInKanzeonjiB,
                  [](L& m) { return Middle(m.POS_KanzeonjiBRect); });
BENCHMARK_CAPTURE(Geofence, IsInVesmaraMinamimon, &L::IsInVesmaraMinamimon,
                  [](L& m) { return Middle(m.POS_MinamimonRect); });
BENCHMARK_CAPTURE(Geofence, IsInVesmaraNakamon, &L::IsInVesmaraNakamon,
                  [](L& m) { return Middle(m.POS_NakamonRect); });
BENCHMARK_CAPTURE(Geofence, IsInVesmaraSeiden, &L::IsInVesmaraSeiden,
                  [](L& m) { return Middle(m.POS_SeidenRect); });
BENCHMARK_CAPTURE(Geofence, IsInVesmaraKoden, &L::IsInVesmaraKoden,
                  [](L& m) { return Middle(m.POS_KodenRect); });

}  // namespace
}  // namespace vesmara

BENCHMARK_MAIN();
