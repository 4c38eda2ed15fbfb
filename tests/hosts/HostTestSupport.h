// Helpers for the host tests: a scratch folder per test, files in and out, and running the
// `vesmara` program (or another) with its output caught in files.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vesmara::test {

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A folder of its own for each test; the caller removes it.
inline fs::path ScratchFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path dir =
        fs::temp_directory_path() / ("vesmara-hosts-" + std::to_string(::getpid()) + "-" +
                                     info->test_suite_name() + "-" + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// A folder of its own for each test (and each use within one), removed when it goes.
struct Scratch {
    Scratch() {
        static int made = 0;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() /
              ("vesmara-hosts-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" +
               info->name() + "-" + std::to_string(++made));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    fs::path dir;
};

struct ProgramRun {
    int status = -1;  // the exit status; -1 when it did not exit by itself
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs `program` with `args` in `dir`, its output caught in files there; killed after `limit`.
inline ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                             const fs::path& dir,
                             std::chrono::seconds limit = std::chrono::seconds(60)) {
    const fs::path out = dir / "program.out";
    const fs::path err = dir / "program.err";
    std::vector<char*> argv;  // made before the fork: the child only redirects and runs
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(126);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ProgramRun run;
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << program << " did not end within " << limit.count() << " s";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.out = ReadText(out);
    run.err = ReadText(err);
    return run;
}

// The guide program, for a visit: --headless --script VISIT --assets --prefs --fresh-prefs, then
// `extra`.
inline ProgramRun RunVisit(const fs::path& dir, const std::string& visit,
                           const std::vector<std::string>& extra,
                           std::chrono::seconds limit = std::chrono::seconds(60)) {
    const fs::path script = dir / "test.visit";
    WriteText(script, visit);
    std::vector<std::string> args = {"--headless",
                                     "--script",
                                     script.string(),
                                     "--assets",
                                     VESMARA_SOURCE_ASSETS,
                                     "--prefs",
                                     (dir / "prefs.xml").string(),
                                     "--fresh-prefs"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunProgram(VESMARA_PROGRAM, args, dir, limit);
}

}  // namespace vesmara::test
