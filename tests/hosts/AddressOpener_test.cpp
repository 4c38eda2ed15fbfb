#include "hosts/desktop/AddressOpener.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "HostTestSupport.h"
#include "platform/deployment.h"
#include "platform/log.h"

namespace vesmara {
namespace {

// The lines written to a log, with their levels.
struct LogLines {
    Log log;
    std::vector<std::pair<LogLevel, std::string>> lines;
    LogLines() {
        log.AddListener([this](LogLevel level, std::string_view line) {
            lines.emplace_back(level, std::string(line));
        });
    }
};

// A spawner that records what it was asked to start and answers `result`.
struct FakeSpawner {
    int result = 0;
    pid_t nextPid = 4242;
    std::vector<std::string> files;
    std::vector<std::vector<std::string>> argvs;
    std::vector<bool> terminated;  // whether each argv ended with a null pointer where expected

    SpawnFunction Function() {
        return [this](pid_t* pid, const char* file, char* const argv[]) {
            files.emplace_back(file);
            std::vector<std::string> args;
            size_t i = 0;
            for (; argv[i] != nullptr && i < 8; ++i) args.emplace_back(argv[i]);
            argvs.push_back(args);
            terminated.push_back(argv[i] == nullptr);
            if (result == 0) *pid = nextPid++;
            return result;
        };
    }
};

PollFunction NeverEnds() {
    return [](pid_t, int*) -> pid_t { return 0; };
}

const std::vector<std::string> DefaultSchemes = DeploymentConfig{}.allowedSchemes;

TEST(AddressOpener, HandsTheAddressAsTheOnlyArgumentOfTheOpener) {
    // Characters a shell would act on reach the opener untouched, as one argument.
    const char* addresses[] = {
        "https://heritage.example.org/vesmara/",
        "http://maps.example.org/?saddr=&daddr=33.5,130.5&z=16",
        "vesmaraar://open/area?id=3",
        "https://example.org/a;touch%20x$(id)`id`'\"&b=|c",
        "HTTPS://Example.org/Upper",
    };
    for (const char* address : addresses) {
        FakeSpawner spawner;
        LogLines log;
        AddressOpener opener(spawner.Function(), NeverEnds());
        EXPECT_TRUE(opener.Open(address, DefaultSchemes, log.log)) << address;
        ASSERT_EQ(spawner.files.size(), 1u) << address;
        EXPECT_EQ(spawner.files[0], "xdg-open");
        EXPECT_EQ(spawner.argvs[0], (std::vector<std::string>{"xdg-open", address}));
        EXPECT_TRUE(spawner.terminated[0]) << "the argument vector is not null-terminated";
        EXPECT_TRUE(log.lines.empty()) << address;
        EXPECT_EQ(opener.Running(), 1u);
    }
}

TEST(AddressOpener, RefusesAddressesOutsideTheAllowedSchemesWithoutStartingAnything) {
    struct Case {
        const char* address;
        std::vector<std::string> schemes;
    };
    const Case cases[] = {
        {"javascript:alert(1)", DefaultSchemes},
        {"file:///etc/passwd", DefaultSchemes},
        {"--help", DefaultSchemes},
        {"-https://example.org/", DefaultSchemes},
        {"", DefaultSchemes},
        {"https://", DefaultSchemes},
        {"https:///no-host", DefaultSchemes},
        {"vesmaraar:", DefaultSchemes},
        {"http://heritage.example.org/", {"https"}},  // the deployment narrowed the list
        {"https://heritage.example.org/", {}},
    };
    for (const Case& c : cases) {
        FakeSpawner spawner;
        LogLines log;
        AddressOpener opener(spawner.Function(), NeverEnds());
        EXPECT_FALSE(opener.Open(c.address, c.schemes, log.log)) << c.address;
        EXPECT_TRUE(spawner.files.empty()) << c.address;
        ASSERT_EQ(log.lines.size(), 1u) << c.address;
        EXPECT_EQ(log.lines[0].first, LogLevel::Warning);
        EXPECT_NE(log.lines[0].second.find("not allowed"), std::string::npos)
            << log.lines[0].second;
        EXPECT_EQ(opener.Running(), 0u);
    }
}

TEST(AddressOpener, RefusalLineHidesCredentialsAndQuery) {
    FakeSpawner spawner;
    LogLines log;
    AddressOpener opener(spawner.Function(), NeverEnds());
    EXPECT_FALSE(opener.Open("ftp://user:hunter2@files.example.org/x?token=abc123", DefaultSchemes,
                             log.log));
    ASSERT_EQ(log.lines.size(), 1u);
    const std::string& line = log.lines[0].second;
    EXPECT_NE(line.find("files.example.org/x"), std::string::npos) << line;
    EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
    EXPECT_EQ(line.find("abc123"), std::string::npos) << line;
}

TEST(AddressOpener, AFailedStartIsOneLineAndLeavesNothingRunning) {
    for (int error : {ENOENT, EACCES, EAGAIN}) {
        FakeSpawner spawner;
        spawner.result = error;
        LogLines log;
        AddressOpener opener(spawner.Function(), NeverEnds());
        EXPECT_FALSE(opener.Open("https://heritage.example.org/", DefaultSchemes, log.log));
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].second.find("xdg-open"), std::string::npos);
        EXPECT_NE(log.lines[0].second.find(std::strerror(error)), std::string::npos)
            << log.lines[0].second;
        EXPECT_EQ(opener.Running(), 0u);
        opener.Reap(log.log);
        EXPECT_EQ(log.lines.size(), 1u);
    }
}

// PATH pointed at a folder of the test's own for the real spawner, put back afterwards.
class RealOpener : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* p = getenv("PATH")) savedPath_ = p;
        setenv("PATH", scratch_.dir.c_str(), 1);
    }
    void TearDown() override {
        if (savedPath_)
            setenv("PATH", savedPath_->c_str(), 1);
        else
            unsetenv("PATH");
    }
    // An "xdg-open" that writes its arguments, one a line, and exits 4 for an address that
    // contains "fail".
    void InstallOpener() {
        const test::fs::path script = scratch_.dir / "xdg-open";
        test::WriteText(script,
                        "#!/bin/sh\n"
                        "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                            (scratch_.dir / "args.").string() +
                            "$$\"\n"
                            "case \"$1\" in *fail*) exit 4;; esac\n");
        ::chmod(script.c_str(), 0755);
    }
    // Reaps until no opener runs, at most five seconds.
    static void ReapAll(AddressOpener& opener, Log& log) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (opener.Running() > 0 && std::chrono::steady_clock::now() < until) {
            opener.Reap(log);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::vector<std::string> ArgumentFiles() const {
        std::vector<std::string> texts;
        for (const auto& entry : test::fs::directory_iterator(scratch_.dir))
            if (entry.path().filename().string().rfind("args.", 0) == 0)
                texts.push_back(test::ReadText(entry.path()));
        std::sort(texts.begin(), texts.end());
        return texts;
    }

    test::Scratch scratch_;
    std::optional<std::string> savedPath_;
};

TEST_F(RealOpener, StartsTheOpenerWithoutAShellAndReapsIt) {
    InstallOpener();
    LogLines log;
    AddressOpener opener;
    const std::string tricky = "https://example.org/a;b$(id)'c'&d|e";
    EXPECT_TRUE(opener.Open(tricky, DefaultSchemes, log.log));
    EXPECT_TRUE(opener.Open("https://example.org/fail", DefaultSchemes, log.log));
    ReapAll(opener, log.log);
    EXPECT_EQ(opener.Running(), 0u) << "the openers were not collected";
    EXPECT_EQ(ArgumentFiles(), (std::vector<std::string>{"https://example.org/a;b$(id)'c'&d|e\n",
                                                         "https://example.org/fail\n"}));
    // The one that ended badly is one line; the one that succeeded is none.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].second.find("status 4"), std::string::npos) << log.lines[0].second;
    EXPECT_NE(log.lines[0].second.find("example.org/fail"), std::string::npos);
}

TEST_F(RealOpener, AMissingOpenerIsOneLine) {
    LogLines log;
    AddressOpener opener;
    EXPECT_FALSE(opener.Open("https://heritage.example.org/", DefaultSchemes, log.log));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].second.find("xdg-open cannot be started"), std::string::npos)
        << log.lines[0].second;
    EXPECT_EQ(opener.Running(), 0u);
}

}  // namespace
}  // namespace vesmara
