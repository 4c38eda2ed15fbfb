// Launch to the first frame of the start screen, headless, timed as a whole process: the
// `vesmara` program runs a one-line visit ("launch") and exits. Reports the wall time per
// launch and the child's peak resident size.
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

void BM_LaunchToFirstFrame(benchmark::State& state) {
    const fs::path dir =
        fs::temp_directory_path() / ("vesmara-bench-launch-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string script = (dir / "launch.visit").string();
    const std::string prefs = (dir / "prefs.xml").string();
    std::ofstream(script) << "launch\n";
    const std::string program = VESMARA_PROGRAM;
    long peakKb = 0;
    for (auto _ : state) {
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
            state.SkipWithError("vesmara did not launch cleanly");
            break;
        }
        peakKb = std::max(peakKb, usage.ru_maxrss);
    }
    state.counters["peak_rss_MB"] = static_cast<double>(peakKb) / 1024.0;
    fs::remove_all(dir);
}
BENCHMARK(BM_LaunchToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
