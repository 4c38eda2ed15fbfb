// Text lookups: TextManager::Get on a present and a missing key of the bundled English table.
// allocs_per_iter counts heap allocations per lookup and must read 0.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "alloc_counter.h"
#include "platform/engine.h"
#include "platform/platform_types.h"
#include "settings/TextManager.h"

namespace vesmara {
namespace {

// A run over the bundled assets with the English table loaded.
class TextRun {
public:
    TextRun()
        : resources_(VESMARA_SOURCE_ASSETS),
          prefs_(std::filesystem::temp_directory_path() / "bench-text-prefs.xml"),
          engine_(Types(), resources_, prefs_) {
        TextManager::Init(10);
    }

private:
    static const Registry& Types() {
        static const Registry registry = [] {
            Registry r;
            RegisterPlatformTypes(r);
            r.RegisterStatic("TextManager", DescribeTextManager);
            return r;
        }();
        return registry;
    }

    ResourceStore resources_;
    PreferenceFile prefs_;
    Engine engine_;
};

void Lookup(benchmark::State& state, std::string_view key, bool present) {
    TextRun run;
    if (TextManager::Get(key).has_value() != present) {
        state.SkipWithError(present ? "the key is missing from Text/English"
                                    : "the key is unexpectedly present");
        return;
    }
    const uint64_t before = AllocationCount();
    for (auto _ : state) {
        std::optional<std::string_view> value = TextManager::Get(key);
        benchmark::DoNotOptimize(value);
    }
    const uint64_t allocations = AllocationCount() - before;
    state.counters["allocs_per_iter"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

void BM_TextGetPresent(benchmark::State& state) {
    Lookup(state, "HelpScene_Content", true);
}
void BM_TextGetMissing(benchmark::State& state) {
    Lookup(state, "NoSuchScene_NoSuchKey", false);
}

BENCHMARK(BM_TextGetPresent);
BENCHMARK(BM_TextGetMissing);

}  // namespace
}  // namespace vesmara

BENCHMARK_MAIN();
