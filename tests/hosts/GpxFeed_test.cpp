// The GPX replay feed: what it refuses, what it skips, and when each point comes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "HostTestSupport.h"
#include "hosts/feeds/LocationFeed.h"

namespace vesmara {
namespace {

namespace fs = std::filesystem;

using test::Scratch;
using test::WriteText;

struct CapturedLog {
    CapturedLog() {
        log.AddListener([this](LogLevel, std::string_view line) { lines.emplace_back(line); });
    }
    Log log;
    std::vector<std::string> lines;
};

std::string Track(const std::string& points) {
    return "<gpx version=\"1.1\">\n<trk><trkseg>\n" + points + "</trkseg></trk>\n</gpx>\n";
}

// A refused file or speed gives no feed and an error naming the file and, where one applies,
// the line; points skipped on the way are still logged.
TEST(GpxFeed, RefusesWhatCannotBeReplayedNamingFileAndLine) {
    const Scratch scratch;
    const fs::path& dir = scratch.dir;
    struct Case {
        const char* name;
        const char* text;  // nullptr: no file
        double speed;
        std::string error;                // after "<file>"
        std::vector<std::string> logged;  // after "<file>"
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"not XML", "<gpx>\n<trk><trkseg>\n<trkpt lat=\"1\" lon=\"2\">\n", 1, ":3: not XML", {}},
        {"no track points",
         "<gpx>\n<wpt lat=\"1\" lon=\"2\"><time>2026-04-18T00:30:00Z</time></wpt>\n</gpx>\n",
         1,
         ":1: no track points",
         {}},
        {"every point skipped",
         "<gpx><trk><trkseg>\n<trkpt lat=\"33.5\" lon=\"130.5\"/>\n"
         "<trkpt lat=\"nan\" lon=\"130.5\"><time>2026-04-18T00:30:00Z</time></trkpt>\n"
         "</trkseg></trk></gpx>\n",
         1,
         ": no track point can be replayed (2 skipped)",
         {":2: point skipped: no time", ":3: point skipped: lat \"nan\" is not a decimal number"}},
        {"no such file", nullptr, 1, ": no such file", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / (std::string(c.name) + ".gpx");
        if (c.text) WriteText(file, c.text);
        CapturedLog log;
        const LocationFeedResult r = OpenGpxFeed(file, c.speed, log.log);
        EXPECT_EQ(r.feed, nullptr);
        EXPECT_EQ(r.error.rfind(file.string() + c.error, 0), 0u) << r.error;
        std::vector<std::string> expected;
        for (const std::string& line : c.logged) expected.push_back(file.string() + line);
        EXPECT_EQ(log.lines, expected);
    }
    const fs::path good = dir / "good.gpx";
    WriteText(good,
              Track("<trkpt lat=\"1\" lon=\"2\"><time>2026-04-18T00:30:00Z</time></trkpt>\n"));
    for (const double speed : {0.0, -2.0, nan, std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(speed);
        CapturedLog log;
        const LocationFeedResult r = OpenGpxFeed(good, speed, log.log);
        EXPECT_EQ(r.feed, nullptr);
        EXPECT_EQ(r.error.rfind("gpx replay speed must be a number greater than 0", 0), 0u)
            << r.error;
    }
}

// Points at 0, 2 and 6 s of the track, played twice as fast from a first poll at 10 s of the
// host's clock; a bad point between them is skipped with one line and never comes.
TEST(GpxFeed, ReplaysAtTheTracksOwnTimingTimesTheSpeed) {
    const Scratch scratch;
    const fs::path& dir = scratch.dir;
    const fs::path file = dir / "walk.gpx";
    WriteText(
        file,
        Track("<trkpt lat=\"33.5131\" lon=\"130.5150\"><ele>12.5</ele>"
              "<time>2026-04-18T00:30:00Z</time></trkpt>\n"
              "<trkpt lat=\"33.5133\" lon=\"130.5151\"><time>2026-04-18T00:30:02Z</time></trkpt>\n"
              "<trkpt lat=\"91\" lon=\"130.5151\"><time>2026-04-18T00:30:03Z</time></trkpt>\n"
              "<trkpt lat=\"33.5135\" lon=\"130.5152\"><ele>-1</ele>"
              "<time>2026-04-18T00:30:06Z</time></trkpt>\n"));
    CapturedLog log;
    LocationFeedResult r = OpenGpxFeed(file, 2, log.log);
    ASSERT_NE(r.feed, nullptr) << r.error;
    LocationFeed& feed = *r.feed;
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0],
              file.string() + ":5: point skipped: lat \"91\" is out of range -90 to 90");
    EXPECT_EQ(log.lines[1], "gpx walk.gpx: 3 points over 6 s, replayed x2");
    EXPECT_EQ(feed.Describe(), "gpx walk.gpx x2, point 0/3");

    struct Step {
        double seconds;
        std::optional<float> latitude;  // of the fix handed out, if one is
    };
    const Step steps[] = {{10, 33.5131f},    {10.5, std::nullopt},  {10.99, std::nullopt},
                          {11, 33.5133f},    {12.99, std::nullopt}, {13, 33.5135f},
                          {20, std::nullopt}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.seconds);
        const std::optional<LocationData> fix = feed.Poll(step.seconds);
        ASSERT_EQ(fix.has_value(), step.latitude.has_value());
        if (fix) {
            EXPECT_EQ(fix->latitude, *step.latitude);
        }
        if (step.seconds == 10) {
            EXPECT_EQ(fix->longitude, 130.5150f);
            EXPECT_EQ(fix->altitude, 12.5f);
            EXPECT_EQ(fix->horizontalAccuracy, 5.0f);
            EXPECT_GT(fix->timestamp, 1.7e9);  // taken now, by this computer's clock
            EXPECT_EQ(feed.Describe(), "gpx walk.gpx x2, point 1/3");
        }
        if (step.seconds == 11) {
            EXPECT_EQ(fix->altitude, 0.0f);
        }  // no <ele>
    }
    EXPECT_EQ(feed.Describe(), "gpx walk.gpx x2, point 3/3, ended");
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[2], "gpx walk.gpx: replay ended at its last point (3)");
}

}  // namespace
}  // namespace vesmara
