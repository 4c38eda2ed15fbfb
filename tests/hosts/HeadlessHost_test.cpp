// The headless host's plumbing: the analytics outbox and its upload, the deployment settings,
// and a replayed walk, in process and through the program's options.
#include "hosts/headless/HeadlessHost.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../platform/LoopbackCollector.h"
#include "HostTestSupport.h"
#include "hosts/headless/VisitRunner.h"
#include "hosts/headless/VisitScript.h"
#include "shell/GuideTypes.h"

namespace vesmara {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using test::ReadText;
using test::Scratch;
using test::WriteText;

// The guide on the headless host, in this process.
struct Guide {
    explicit Guide(HeadlessOptions o) : options(std::move(o)) {
        RegisterGuideTypes(registry);
        host = std::make_unique<HeadlessHost>(registry, TheGuideProbe(), options);
    }
    static HeadlessOptions Options(const fs::path& dir) {
        HeadlessOptions o;
        o.assets = VESMARA_SOURCE_ASSETS;
        o.prefs = dir / "prefs.xml";
        o.trace = (dir / "trace.jsonl").string();
        return o;
    }
    // Runs script lines; returns the failures.
    std::string Run(const std::string& text) {
        auto parsed = ParseVisitScript(text, "test.visit");
        if (auto* err = std::get_if<VisitParseError>(&parsed)) return err->Text();
        std::ostringstream errors;
        VisitRunner runner(*host, errors);
        runner.Run(std::get<VisitScript>(parsed));
        return errors.str();
    }
    // Lines of this run's log that start with `prefix`.
    size_t LogLines(const std::string& prefix) {
        size_t n = 0;
        for (const std::string& line : host->Records().log.items) n += line.rfind(prefix, 0) == 0;
        return n;
    }

    HeadlessOptions options;
    Registry registry;
    std::unique_ptr<HeadlessHost> host;
};

std::vector<json> TraceEvents(const fs::path& trace, const std::string& kind) {
    std::vector<json> events;
    std::istringstream in(ReadText(trace));
    for (std::string line; std::getline(in, line);) {
        json j = json::parse(line, nullptr, false);
        if (j.is_object() && j.value("ev", "") == kind) events.push_back(j);
    }
    return events;
}

// What a record or an analytics event says, without its numbering and time.
std::string Call(const json& j) {
    std::string text = j.value("call", "?");
    for (const char* field : {"event", "screen", "class"})
        if (j.contains(field)) text += std::string(" ") + field + "=" + j[field].get<std::string>();
    if (j.contains("enabled")) text += " enabled=" + j["enabled"].dump();
    return text;
}

// Two runs on the same outbox, each reporting the home screen's start-up and screens of the
// test's own: the collector gets every record once, in the order made, and nothing again after
// the restart.
TEST(HeadlessAnalytics, TheCollectorGetsEachRecordOnceAcrossRuns) {
    const Scratch scratch;
    const fs::path& dir = scratch.dir;
    test::Collector collector;
    WriteText(dir / "deployment.json",
              R"({"analyticsEndpoint": ")" + collector.Url() + R"(", "analyticsKey": "key-5521"})");
    HeadlessOptions o = Guide::Options(dir);
    o.deployment = dir / "deployment.json";
    o.upload.flushDelay = 0ms;
    o.upload.firstRetry = 20ms;
    {
        Guide guide(o);
        ASSERT_EQ(guide.Run("pref-int LanguageType 10\nlaunch\nwait 4\n"), "");
        guide.host->GetEngine()->Analytics().SetCurrentScreen("Extra A", kHostActivityClass);
        guide.host->GetEngine()->Analytics().SetCurrentScreen("Extra B", kHostActivityClass);
        ASSERT_TRUE(test::Eventually([&] { return guide.host->Analytics()->Stats().stored == 0; }));
        EXPECT_EQ(guide.host->Analytics()->Stats().failedPosts, 0u);
        ASSERT_EQ(guide.Run("kill\nlaunch\nwait 4\n"), "");
        guide.host->GetEngine()->Analytics().SetCurrentScreen("Extra C", kHostActivityClass);
        ASSERT_TRUE(test::Eventually([&] { return guide.host->Analytics()->Stats().stored == 0; }));
        ASSERT_EQ(guide.Run("quit\n"), "");
    }

    std::vector<std::string> made;
    for (const json& e : TraceEvents(dir / "trace.jsonl", "analytics")) made.push_back(Call(e));
    ASSERT_GE(made.size(), 3u);  // at least the test's own screens

    std::vector<std::string> received;
    std::set<std::string> uids;
    int64_t lastSeq = 0;
    for (size_t i = 0; i < collector.Count(); ++i) {
        EXPECT_NE(collector.Requests()[i].head.find("Authorization: Bearer key-5521"),
                  std::string::npos);
        for (const json& r : collector.Records(i)) {
            EXPECT_TRUE(uids.insert(r.at("uid").get<std::string>()).second) << r.dump();
            EXPECT_GT(r.at("seq").get<int64_t>(), lastSeq) << r.dump();
            lastSeq = r.at("seq").get<int64_t>();
            received.push_back(Call(r));
        }
    }
    EXPECT_EQ(received, made);
    EXPECT_TRUE(ListOutbox(dir / "prefs.xml.outbox").empty());
}

// The upload thread's lines reach the run's log through the frames: a collector that is not
// there is named in one line, and the records stay.
TEST(HeadlessAnalytics, AnUnreachableCollectorIsOneLineInTheRunsLog) {
    const Scratch scratch;
    const fs::path& dir = scratch.dir;
    const std::string endpoint =
        "http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/batch";
    WriteText(dir / "deployment.json", R"({"analyticsEndpoint": ")" + endpoint + R"("})");
    HeadlessOptions o = Guide::Options(dir);
    o.deployment = dir / "deployment.json";
    o.upload.flushDelay = 0ms;
    o.upload.firstRetry = 10ms;
    o.upload.maxRetry = 20ms;
    Guide guide(o);
    ASSERT_EQ(guide.Run("launch\n"), "");
    guide.host->GetEngine()->Analytics().SetCurrentScreen("Extra", kHostActivityClass);
    const std::string line = "analytics upload to " + endpoint + " failed (";
    ASSERT_TRUE(test::Eventually([&] {
        guide.host->Frames(1);
        return guide.LogLines(line) == 1 && guide.host->Analytics()->Stats().failedPosts >= 3;
    }));
    guide.host->Frames(1);
    EXPECT_EQ(guide.LogLines(line), 1u);
    EXPECT_GE(guide.host->Analytics()->Stats().stored, 1u);
}

// Without a collector the records wait in the outbox beside the preference file, where
// `vesmara analytics` lists them; a fresh preference file starts a fresh outbox.
TEST(HeadlessAnalytics, WithoutACollectorRecordsWaitBesideThePreferences) {
    const Scratch scratch;
    const fs::path& dir = scratch.dir;
    const std::string visit = "pref-int LanguageType 10\nlaunch\nwait 4\nquit\n";
    const std::vector<std::string> traced = {"--trace", (dir / "trace.jsonl").string()};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const test::ProgramRun visitRun = test::RunVisit(dir, visit, traced);
        ASSERT_EQ(visitRun.status, 0) << visitRun.err;
        const size_t made = TraceEvents(dir / "trace.jsonl", "analytics").size();
        ASSERT_GT(made, 0u);
        const test::ProgramRun listing = test::RunProgram(
            VESMARA_PROGRAM, {"analytics", "--outbox", (dir / "prefs.xml.outbox").string()}, dir);
        ASSERT_EQ(listing.status, 0) << listing.err;
        EXPECT_NE(listing.out.find(std::to_string(made) + " unsent records"), std::string::npos)
            << listing.out;
    }
}

// The key of the settings shows nowhere: not in the log, the echo, the trace, the outbox or
// its listing, whether the file is taken or refused; a refused file is one line at each start.
TEST(HeadlessDeployment, TheKeyShowsNowhere) {
    const Scratch scratch;
    const fs::path& dir = scratch.dir;
    const std::string key = "Zq7-secret-key-0451";
    struct Case {
        const char* name;
        std::string settings;
        std::string expectLine;  // a line the visit expects
    };
    const fs::path file = dir / "deployment.json";
    const Case cases[] = {
        {"taken",
         "{\"analyticsKey\": \"" + key + "\",\n \"analyticsEndpoint\": \"http://127.0.0.1:" +
             std::to_string(test::ClosedPort()) + "/batch\"}",
         ""},
        {"refused", "{\"analyticsKey\": \"" + key + "\",\n \"analyticsKee\": \"" + key + "\"}",
         "deployment settings refused, the built-in ones apply: " + file.string() + ":2:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(file, c.settings);
        const std::string expectLine =
            c.expectLine.empty() ? "" : "expect log-contains \"" + c.expectLine + "\"\n";
        const std::string visit = "pref-int LanguageType 10\nlaunch\n" + expectLine +
                                  "wait 4\nexpect screen HomeScene\nquit\nlaunch\n" + expectLine +
                                  "wait 1\nkill\n";
        const fs::path trace = dir / (std::string(c.name) + ".jsonl");
        const test::ProgramRun run =
            test::RunVisit(dir, visit,
                           {"--deployment", file.string(), "--trace", trace.string(), "--echo",
                            "--outbox", (dir / (std::string(c.name) + ".outbox")).string()});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string outbox = ReadText(dir / (std::string(c.name) + ".outbox"));
        const test::ProgramRun listing = test::RunProgram(
            VESMARA_PROGRAM,
            {"analytics", "--outbox", (dir / (std::string(c.name) + ".outbox")).string()}, dir);
        // There is something to look in: the echo, the trace's reports, the records.
        EXPECT_NE(run.out.find("screen: Resources/Scenes/HomeScene"), std::string::npos);
        EXPECT_FALSE(TraceEvents(trace, "analytics").empty());
        EXPECT_NE(listing.out.find(" screen "), std::string::npos) << listing.out;
        for (const std::string* text : {&run.out, &run.err, &outbox, &listing.out, &listing.err}) {
            EXPECT_EQ(text->find(key), std::string::npos) << *text;
        }
        EXPECT_EQ(ReadText(trace).find(key), std::string::npos);
    }
}

TEST(HeadlessDeployment, ARefusedFileIsOneLineAtEachStartAndTheDefaultsApply) {
    const Scratch scratch;
    const fs::path& dir = scratch.dir;
    WriteText(dir / "deployment.json",
              "{\"heritageWebUrl\": \"https://other.example/\",\n \"outboxCap\": \"many\"}");
    HeadlessOptions o = Guide::Options(dir);
    o.deployment = dir / "deployment.json";
    Guide guide(o);
    const std::string line = "deployment settings refused, the built-in ones apply: " +
                             (dir / "deployment.json").string() + ":2:";
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(guide.Run("launch\nwait 1\n"), "");
        EXPECT_EQ(guide.LogLines(line), 1u);
        EXPECT_EQ(guide.host->GetEngine()->Deployment().heritageWebUrl,
                  DeploymentConfig{}.heritageWebUrl);
        ASSERT_EQ(guide.Run("kill\n"), "");
    }
}

// The phone opens addresses of the schemes the settings allow.
TEST(HeadlessDeployment, ThePhoneOpensTheSchemesTheSettingsAllow) {
    struct Case {
        const char* settings;  // nullptr: none given
        const char* address;
        bool opened;
    };
    const Case cases[] = {
        {nullptr, "vesmaraar://open", true},
        {nullptr, "geo:33.514,130.515", false},
        {R"({"allowedSchemes": ["https", "vesmaraar", "geo"]})", "geo:33.514,130.515", true},
        {R"({"allowedSchemes": ["https", "vesmaraar", "geo"]})", "ftp://files.example/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.settings ? c.settings : "(built-in)") + " " + c.address);
        const Scratch scratch;
        const fs::path& dir = scratch.dir;
        HeadlessOptions o = Guide::Options(dir);
        if (c.settings) {
            WriteText(dir / "deployment.json", c.settings);
            o.deployment = dir / "deployment.json";
        }
        Guide guide(o);
        ASSERT_EQ(guide.Run("launch\n"), "");
        EXPECT_EQ(guide.host->GetEngine()->Phone().OpenUrl(c.address), c.opened);
        EXPECT_EQ(guide.LogLines("deployment settings refused"), 0u);
    }
}

// A recorded walk played four times as fast on the simulated clock: each point at its moment,
// the same run twice giving the same trace.
TEST(HeadlessGpx, AWalkReplaysOnTheSimulatedClock) {
    const Scratch scratch;
    const fs::path& dir = scratch.dir;
    const std::string walk =
        std::string(VESMARA_SOURCE_ASSETS) + "/../examples/tracks/vesmara-walk.gpx";
    // Points 49 and 50 are 98 and 100 s into the walk: 24.5 and 25 s at four times the speed.
    const std::string visit =
        "launch\n"
        "expect log \"gpx vesmara-walk.gpx: 100 points over 198 s, replayed x4\"\n"
        "expect field LocationManager.GetLocation 130.51515 33.513\n"
        "expect log-contains \"Location: 33.513 130.51515 12 5 \"\n"
        "wait 24.98\n"
        "expect field LocationManager.GetLocation 130.515176 33.514188\n"
        "frames 1\n"
        "expect field LocationManager.GetLocation 130.51518 33.514212\n"
        "wait 30\n"
        "expect field LocationManager.GetLocation 130.51519 33.5154\n"
        "expect log \"gpx vesmara-walk.gpx: replay ended at its last point (100)\"\n"
        "fix 130.5 33.5\n"
        "expect field LocationManager.GetLocation 130.5 33.5\n";
    std::string traces[2];
    for (std::string& trace : traces) {
        const test::ProgramRun run = test::RunVisit(
            dir, visit, {"--gpx", walk, "--speed", "4", "--trace", (dir / "trace.jsonl").string()});
        EXPECT_EQ(run.status, 0) << run.err;
        trace = ReadText(dir / "trace.jsonl");
    }
    EXPECT_FALSE(traces[0].empty());
    EXPECT_EQ(traces[0], traces[1]);
}

// Options the program refuses before the visit begins, each with what was wrong.
TEST(HeadlessGpx, RefusedFeedOptionsEndTheProgramSayingWhy) {
    const Scratch scratch;
    const fs::path& dir = scratch.dir;
    WriteText(dir / "bad.gpx", "<gpx>\n<trk><trkseg>\n<trkpt lat=\"1\" lon=\"2\">\n</gpx>\n");
    WriteText(dir / "good.gpx",
              "<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"2\"><time>2026-04-18T00:30:00Z</time>"
              "</trkpt></trkseg></trk></gpx>\n");
    struct Case {
        std::vector<std::string> options;
        std::string says;
    };
    const Case cases[] = {
        {{"--gpx", (dir / "none.gpx").string()}, (dir / "none.gpx").string() + ": no such file"},
        {{"--gpx", (dir / "bad.gpx").string()}, (dir / "bad.gpx").string() + ":4: not XML"},
        {{"--gpx", (dir / "good.gpx").string(), "--speed", "0"}, "--speed needs a number above 0"},
        {{"--gpx", (dir / "good.gpx").string(), "--gpsd"}, "two sources of fixes"},
        {{"--gpsd", "localhost:99999"},
         "gpsd address \"localhost:99999\": the port must be a number from 1 to 65535"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const test::ProgramRun run = test::RunVisit(dir, "launch\n", c.options);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace vesmara
