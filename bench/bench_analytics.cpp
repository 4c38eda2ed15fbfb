// Reporting a screen through the outbox client: SetCurrentScreen emits its event and appends
// one record to the outbox file on the calling thread, while the upload thread compacts.
//
// - BM_ReportScreen: appends far below the cap.
// - BM_ReportScreenAtCap: an outbox full at the default cap, so each append also drops the
//   oldest record (a drop marker in the same write); the upload thread rewrites the file
//   from time to time.
// us_per_report (wall time) must read 20 or less. p999_us is the 99.9th percentile of single
// reports (whole microseconds) and max_us the slowest seen; on a shared machine these also
// show the scheduler and the file system, not only this code.
// allocs_per_iter counts the heap allocations of one report.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "alloc_counter.h"
#include "platform/analytics_outbox.h"

namespace vesmara {
namespace {

namespace fs = std::filesystem;

void Report(benchmark::State& state, size_t cap, size_t prefill) {
    const fs::path dir =
        fs::temp_directory_path() / ("vesmara-bench-analytics-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        Outbox out;
        Log log;
        DeploymentConfig config;  // no endpoint: every record stays
        config.outboxCap = cap;
        OutboxAnalytics client(out, log, dir / "outbox.jsonl", config);
        for (size_t i = 0; i < prefill; ++i) client.SetCurrentScreen("Prefill", "MainActivity");
        out.Drain();

        const std::string screen = "マップ画面(日)";
        const std::string screenClass = "MainActivity";
        double slowest = 0.0;
        double total = 0.0;
        std::array<uint64_t, 1001> histogram{};  // by whole microseconds; the last is 1 ms+
        uint64_t n = 0;
        const uint64_t before = AllocationCount();
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            client.SetCurrentScreen(screen, screenClass);
            const std::chrono::duration<double, std::micro> took =
                std::chrono::steady_clock::now() - start;
            slowest = std::max(slowest, took.count());
            total += took.count();
            ++histogram[std::min<size_t>(static_cast<size_t>(took.count()), 1000)];
            if ((++n & 1023) == 0) out.Drain();  // the host drains once a frame
        }
        const uint64_t allocations = AllocationCount() - before;
        const OutboxStats stats = client.Stats();
        if (stats.held > 0) state.SkipWithError("records were held in memory: the file failed");
        state.counters["us_per_report"] = total / static_cast<double>(state.iterations());
        const auto wanted = static_cast<uint64_t>(0.999 * static_cast<double>(state.iterations()));
        uint64_t seen = 0;
        size_t p999 = 0;
        while (p999 < 1000 && (seen += histogram[p999]) < wanted) ++p999;
        state.counters["p999_us"] = static_cast<double>(p999);
        state.counters["max_us"] = slowest;
        state.counters["allocs_per_iter"] =
            static_cast<double>(allocations) / static_cast<double>(state.iterations());
        state.counters["stored"] = static_cast<double>(stats.stored);
    }
    fs::remove_all(dir);
}

void BM_ReportScreen(benchmark::State& state) {
    Report(state, size_t{1} << 30, 0);
}
void BM_ReportScreenAtCap(benchmark::State& state) {
    const size_t cap = DeploymentConfig{}.outboxCap;
    Report(state, cap, cap);
}

BENCHMARK(BM_ReportScreen)->UseRealTime();
BENCHMARK(BM_ReportScreenAtCap)->UseRealTime();

}  // namespace
}  // namespace vesmara

BENCHMARK_MAIN();
