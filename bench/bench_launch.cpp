// Whole `vesmara` processes, headless, timed from fork to exit: launch to the first frame of the
// start screen (a one-line visit), and launch to the south gate's panorama by taps alone
// (examples/tap_to_panorama.visit). Reports the wall time per run and the child's peak resident
// size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "alloc_counter.h"

namespace {

namespace fs = std::filesystem;

// Runs `script` in a fresh preference file once per iteration.
void RunVisitProcess(benchmark::State& state, const std::string& script) {
    const fs::path dir =
        fs::temp_directory_path() / ("vesmara-bench-launch-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string prefs = (dir / "prefs.xml").string();
    const std::string program = VESMARA_PROGRAM;
    long peakKb = 0;
    for (auto _ : state) {
        fs::remove(prefs);
        const pid_t pid = fork();
        if (pid == 0) {
            execl(program.c_str(), program.c_str(), "--headless", "--script", script.c_str(),
                  "--prefs", prefs.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the visit did not pass");
            break;
        }
        peakKb = std::max(peakKb, usage.ru_maxrss);
    }
    state.counters["peak_rss_MB"] = static_cast<double>(peakKb) / 1024.0;
    fs::remove_all(dir);
}

void BM_LaunchToFirstFrame(benchmark::State& state) {
    const fs::path script =
        fs::temp_directory_path() / ("vesmara-bench-launch-" + std::to_string(getpid()) + ".visit");
    std::ofstream(script) << "launch\n";
    RunVisitProcess(state, script.string());
    fs::remove(script);
}
BENCHMARK(BM_LaunchToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TapsToPanorama(benchmark::State& state) {
    const fs::path script =
        fs::path(VESMARA_SOURCE_ASSETS).parent_path() / "examples" / "tap_to_panorama.visit";
    RunVisitProcess(state, script.string());
}
BENCHMARK(BM_TapsToPanorama)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
