// The headless host and the visit runner over the guide's real screens.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "hosts/headless/HeadlessHost.h"
#include "hosts/headless/VisitRunner.h"
#include "shell/GuideTypes.h"

namespace vesmara {
namespace {

namespace fs = std::filesystem;

// Scratch surroundings for one test: a registry with the guide's types, and options whose
// preferences and trace lie in a directory of its own. The process id in the name keeps test
// processes running side by side apart.
struct Visit {
    explicit Visit(const std::string& name) {
        dir = fs::temp_directory_path() /
              ("vesmara-visit-" + name + "-" + std::to_string(::getpid()));
        // Clears what an earlier run under the same name and process id may have left, so that no
        // old preferences are read.
        fs::remove_all(dir);
        fs::create_directories(dir);
        RegisterGuideTypes(registry);
        options.assets = VESMARA_SOURCE_ASSETS;
        options.prefs = dir / "prefs.xml";
        options.trace = (dir / "trace.jsonl").string();
    }
    ~Visit() { fs::remove_all(dir); }

    // Runs the script; returns the failure lines.
    std::string Run(const std::string& text) {
        auto parsed = ParseVisitScript(text, "test.visit");
        if (auto* err = std::get_if<VisitParseError>(&parsed)) return err->Text();
        HeadlessHost host(registry, TheGuideProbe(), options);
        std::ostringstream errors;
        VisitRunner runner(host, errors);
        runner.Run(std::get<VisitScript>(parsed));
        return errors.str();
    }

    fs::path dir;
    Registry registry;
    HeadlessOptions options;
};

TEST(VisitRunner, TraceLinesCarryFrameTimeAndKind) {
    Visit v("trace");
    // Run destroys its host before returning, so the trace is read after the run is over.
    ASSERT_EQ(v.Run("launch\nwait 3.1\n"), "");
    std::ifstream in(v.options.trace);
    std::string line;
    int lines = 0;
    bool sawScreen = false, sawLog = false;
    while (std::getline(in, line)) {
        ++lines;
        // With exceptions turned off, a malformed line yields a discarded value, which the next
        // check rejects as not being an object.
        auto j = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(j.is_object()) << line;
        // contains comes first because operator[] on a non-const JSON object would insert the
        // missing key.
        EXPECT_TRUE(j.contains("frame") && j["frame"].is_number_integer()) << line;
        EXPECT_TRUE(j.contains("t") && j["t"].is_number()) << line;
        EXPECT_TRUE(j.contains("ev") && j["ev"].is_string()) << line;
        sawScreen = sawScreen || j["ev"] == "screen";
        sawLog = sawLog || (j["ev"] == "log" && j["text"] == "isLang:False");
    }
    // Without this, an empty or missing trace would pass the checks in the loop unnoticed.
    EXPECT_GT(lines, 0);
    EXPECT_TRUE(sawScreen);
    EXPECT_TRUE(sawLog);
}

// Failed expectations name the line and say what was expected and what was seen.
TEST(VisitRunner, FailuresNameTheLineAndWhatWasSeen) {
    struct Case {
        const char* script;
        const char* fragment;
    };
    const Case cases[] = {
        {"launch\nexpect screen HomeScene\n",
         "test.visit:2: expect screen: expected \"HomeScene\", saw \"StartScene\""},
        {"launch\n\nexpect log nothing-like-this\n", "test.visit:3: expect log: no line equal to"},
        {"launch\nexpect text NoSuchObject x\n",
         "test.visit:2: expect text NoSuchObject: no object"},
        {"launch\nexpect field DataManager.isSetLanguageType true\n", "saw false"},
        {"expect screen StartScene\n", "test.visit:1: expect screen: the guide is not running"},
        {"launch\nexpect map-centre 1 2\n", "expect map-centre: no map view is shown"},
        {"launch\ncall NoSuchType.Go\n", "test.visit:2: call: no type \"NoSuchType\""},
    };
    for (const Case& c : cases) {
        // A new Visit for each case empties the directory, so cases do not see each other's files.
        Visit v("fail");
        // The streamed part is evaluated just when the check fails, so the second Run happens only
        // then.
        EXPECT_NE(v.Run(c.script).find(c.fragment), std::string::npos)
            << c.script << "\nsaw: " << v.Run(c.script);
    }
}

// The log cursor: log and log-contains match in order; no-log moves the cursor to the end.
TEST(VisitRunner, LogCursorMatchesInOrder) {
    Visit v("cursor");
    // StartScene is logged before isLang:False, so both are found while the cursor moves forward.
    EXPECT_EQ(v.Run("launch\nwait 3.1\nexpect log StartScene\nexpect log isLang:False\n"), "");
    // The same two in reverse: matching isLang:False takes the cursor past StartScene, which is
    // then no longer found.
    EXPECT_NE(v.Run("launch\nwait 3.1\nexpect log isLang:False\nexpect log StartScene\n"), "");
    // "zzz" was not logged, so no-log holds, yet it still moves the cursor past isLang:False.
    EXPECT_NE(v.Run("launch\nwait 3.1\nexpect no-log zzz\nexpect log isLang:False\n"), "");
}

}  // namespace
}  // namespace vesmara
