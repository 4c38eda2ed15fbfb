/*
 * Checks GPX reading and replay by feeding short inline documents through the reader and comparing
 * kept points, skip messages and refusals exactly. Text goes through ReadGpx, which returns either
 * a track or an error; a track holds its points plus one message per skipped point, and it then
 * feeds ReplayOffsets or a GpxReplay. Source line numbers tie these together: points, messages and
 * errors are identified by the line they came from, so adding or removing a line inside a test
 * document shifts the expected numbers. The replay tests need points that carry times, while
 * GpxReplay also keeps progress between calls, so its steps run in order. Apart from one sample
 * track loaded from the source tree, the inputs are built in the tests.
 */
#include "positioning/GpxTrack.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vesmara {
namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;

// Serves both as a replay speed that must be refused and as a clock value that must reach no
// point. Ordinary comparisons with NaN are false, so a plain "speed <= 0" check would let it
// through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// 2026-04-18T00:30:00Z.
constexpr double kWalkStart = 1776472200;

// Unwraps a document that is expected to be readable. ASSERT macros need a void function, so a
// refusal is recorded with ADD_FAILURE and an empty track is returned; callers that index points
// must therefore check the size first.
GpxTrack ReadOk(std::string_view text, bool requireTime = true) {
    auto result = ReadGpx(text, "t.gpx", requireTime);
    if (const auto* error = std::get_if<GpxError>(&result)) {
        ADD_FAILURE() << "refused: " << error->Text();
        return {};
    }
    // The error case has already returned, so std::get cannot throw here. Moving the variant lets
    // the track be moved out instead of copied.
    return std::get<GpxTrack>(std::move(result));
}

// Reduces a track to the source lines of its points, in track order, so that one vector comparison
// shows which points survived and in what order.
std::vector<int> LinesOf(const GpxTrack& track) {
    std::vector<int> lines;
    for (const GpxPoint& point : track.points) lines.push_back(point.line);
    return lines;
}

// ---- Times ----

struct TimeCase {
    const char* text;
    // Seconds since 1970-01-01T00:00:00Z, negative before it; nullopt means the text must be
    // refused.
    std::optional<double> seconds;
};

// A zone offset is subtracted from the written time: 09:30 at +09:00 is 00:30 UTC, and 19:00 on
// the 17th at -05:30 is 24:30, so 00:30 on the 18th. Blanks around the text are accepted, but not
// between its parts. The calendar follows the Gregorian leap rule, so 29 February is valid in 2000
// and 2024 and refused in 1900 and 2023.
TEST(GpxTime, ReadsZonesFractionsAndCalendarDays) {
    // Fractions such as .5, .25 and .75 are exact in binary. The row with 25 fractional digits
    // expects plain 0.5, because the last digit adds 1e-25, far below what a double can hold next
    // to 0.5.
    const TimeCase cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"1969-12-31T23:59:59Z", -1},
        {"2000-03-01T00:00:00Z", 951868800},
        {"2026-04-18T00:30:00Z", kWalkStart},
        {"2026-04-18T09:30:00+09:00", kWalkStart},
        {"2026-04-17T19:00:00-05:30", kWalkStart},
        {"2026-04-18T00:30:00+00:00", kWalkStart},
        {"2026-04-18T00:30:00-00:00", kWalkStart},
        {"2026-04-18T00:30:00.5Z", kWalkStart + 0.5},
        {"2026-04-18T00:30:00.250Z", kWalkStart + 0.25},
        {"2026-04-18T09:30:00.75+09:00", kWalkStart + 0.75},
        {"1970-01-01T00:00:00.5000000000000000000000001Z", 0.5},
        {" \t2026-04-18T00:30:00Z\r\n", kWalkStart},
        {"2024-02-29T12:00:00Z", 1709208000},
        {"2000-02-29T00:00:00Z", 951782400},
        {"0001-01-01T00:00:00Z", -62135596800.0},
        {"9999-12-31T23:59:59Z", 253402300799.0},
        // Refused.
        {"", std::nullopt},
        {"2026-04-18T00:30:00", std::nullopt},  // no zone
        {"2026-04-18 00:30:00Z", std::nullopt},
        {"2026-04-18t00:30:00Z", std::nullopt},
        {"2026-04-18T00:30:00z", std::nullopt},
        {"2026-4-18T00:30:00Z", std::nullopt},
        {"2026-04-18T0:30:00Z", std::nullopt},
        {"2026-04-18T00:30Z", std::nullopt},
        {"2026-04-18T00:30:00.Z", std::nullopt},
        {"2026-04-18T00:30:00,5Z", std::nullopt},
        {"2026-04-18T00:30:00Zx", std::nullopt},
        {"2026-04-18T00:30:00Z Z", std::nullopt},
        {"2026-04-18T00:30:00+0900", std::nullopt},
        {"2026-04-18T00:30:00+9:00", std::nullopt},
        {"2026-04-18T00:30:00+24:00", std::nullopt},
        {"2026-04-18T00:30:00+09:60", std::nullopt},
        {"2026-04-18T24:00:00Z", std::nullopt},
        {"2026-04-18T00:60:00Z", std::nullopt},
        {"2026-04-18T00:30:60Z", std::nullopt},
        {"2026-00-18T00:30:00Z", std::nullopt},
        {"2026-13-18T00:30:00Z", std::nullopt},
        {"2026-04-00T00:30:00Z", std::nullopt},
        {"2026-04-31T00:30:00Z", std::nullopt},
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"1900-02-29T00:00:00Z", std::nullopt},
        {"+2026-04-18T00:30:00Z", std::nullopt},
        {"2026-04-18T00:30:00+09:00:00", std::nullopt},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<double> seconds = ParseGpxTime(c.text);
        // Accepting and refusing must agree before values are compared; this also guards the
        // dereference of c.seconds below. A mismatch ends the whole test, so later rows are not
        // tried.
        ASSERT_EQ(seconds.has_value(), c.seconds.has_value());
        if (seconds) {
            EXPECT_DOUBLE_EQ(*seconds, *c.seconds);
        }
    }
}

// Near 1.78e9 neighbouring doubles lie about 2.4e-7 apart, so 0.001 s cannot be added exactly. The
// tolerance of 1e-6 leaves room for that rounding yet would expose a result cut to whole seconds
// or milliseconds, since .123456 would then be off by at least 0.000456.
TEST(GpxTime, KeepsMillisecondsOnPresentDayTimes) {
    const std::optional<double> a = ParseGpxTime("2026-04-18T00:30:00.001Z");
    const std::optional<double> b = ParseGpxTime("2026-04-18T00:30:00.123456Z");
    // Both results are dereferenced below, which is undefined for an empty optional.
    ASSERT_TRUE(a && b);
    EXPECT_NEAR(*a - kWalkStart, 0.001, 1e-6);
    EXPECT_NEAR(*b - kWalkStart, 0.123456, 1e-6);
}

// ---- Points kept and skipped ----

struct TrackCase {
    const char* name;
    const char* text;
    // When true, a point without a time is skipped with a message; when false it is kept without
    // one. A time that is present but malformed costs the point in both modes.
    bool requireTime;
    std::vector<int> pointLines;
    // Expected messages in document order. A bad time or elevation is reported on the line of its
    // own element, while a missing time or a bad coordinate is reported on the line of the point.
    std::vector<std::string> skipped;
};

TEST(GpxRead, KeepsGoodPointsAndNamesEachSkippedOne) {
    const TrackCase cases[] = {
        {"good points in every track and segment, routes and waypoints ignored",
         R"(<gpx version="1.1">
<wpt lat="1" lon="1"><time>2026-04-18T00:00:00Z</time></wpt>
<trk><trkseg>
<trkpt lat="34.07" lon="134.555"><time>2026-04-18T00:30:00Z</time></trkpt>
</trkseg><trkseg>
<trkpt lat="34.0701" lon="134.5551"><time>2026-04-18T00:30:02Z</time></trkpt>
</trkseg></trk>
<rte><rtept lat="2" lon="2"><time>2026-04-18T00:30:03Z</time></rtept></rte>
<trk><trkseg>
<trkpt lat="34.0702" lon="134.5552"><time>2026-04-18T00:30:04Z</time></trkpt>
</trkseg></trk>
</gpx>)",
         true,
         {4, 6, 10},
         {}},
        {"coordinates",
         R"(<gpx><trk><trkseg>
<trkpt lon="1"><time>2026-04-18T00:30:00Z</time></trkpt>
<trkpt lat="1"><time>2026-04-18T00:30:00Z</time></trkpt>
<trkpt lat="abc" lon="1"><time>2026-04-18T00:30:00Z</time></trkpt>
<trkpt lat="90.0001" lon="1"><time>2026-04-18T00:30:00Z</time></trkpt>
<trkpt lat="1" lon="-180.5"><time>2026-04-18T00:30:00Z</time></trkpt>
<trkpt lat="1e1" lon="1"><time>2026-04-18T00:30:00Z</time></trkpt>
<trkpt lat="nan" lon="1"><time>2026-04-18T00:30:00Z</time></trkpt>
<trkpt lat="1" lon="inf"><time>2026-04-18T00:30:00Z</time></trkpt>
<trkpt lat="" lon="1"><time>2026-04-18T00:30:00Z</time></trkpt>
<trkpt lat="-" lon="1"><time>2026-04-18T00:30:00Z</time></trkpt>
<trkpt lat="1.2.3" lon="1"><time>2026-04-18T00:30:00Z</time></trkpt>
<trkpt lat="0x10" lon="1"><time>2026-04-18T00:30:00Z</time></trkpt>
<trkpt lat="+-1" lon="1"><time>2026-04-18T00:30:00Z</time></trkpt>
<trkpt lat="1" lon="1000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"><time>2026-04-18T00:30:00Z</time></trkpt>
<trkpt lat="+90" lon="-180"><time>2026-04-18T00:30:00Z</time></trkpt>
<trkpt lat="-90" lon="180.000"><time>2026-04-18T00:30:00Z</time></trkpt>
<trkpt lat=" .5 " lon="5."><time>2026-04-18T00:30:00Z</time></trkpt>
</trkseg></trk></gpx>)",
         true,
         {16, 17, 18},
         {
             "t.gpx:2: point skipped: no lat attribute",
             "t.gpx:3: point skipped: no lon attribute",
             R"(t.gpx:4: point skipped: lat "abc" is not a decimal number)",
             R"(t.gpx:5: point skipped: lat "90.0001" is out of range -90 to 90)",
             R"(t.gpx:6: point skipped: lon "-180.5" is out of range -180 to 180)",
             R"(t.gpx:7: point skipped: lat "1e1" is not a decimal number)",
             R"(t.gpx:8: point skipped: lat "nan" is not a decimal number)",
             R"(t.gpx:9: point skipped: lon "inf" is not a decimal number)",
             R"(t.gpx:10: point skipped: lat "" is not a decimal number)",
             R"(t.gpx:11: point skipped: lat "-" is not a decimal number)",
             R"(t.gpx:12: point skipped: lat "1.2.3" is not a decimal number)",
             R"(t.gpx:13: point skipped: lat "0x10" is not a decimal number)",
             R"(t.gpx:14: point skipped: lat "+-1" is not a decimal number)",
             R"(t.gpx:15: point skipped: lon "1000000000000000000000000000000000000000..." is out of range -180 to 180)",
         }},
        {"times and elevations, named on their own lines",
         R"(<gpx><trk><trkseg>
<trkpt lat="1" lon="1">
  <ele>12.5</ele>
  <time>2026-04-18T00:30:10Z</time>
</trkpt>
<trkpt lat="1" lon="1">
  <time>2026-04-18T00:30:09Z</time>
</trkpt>
<trkpt lat="1" lon="1"><time>2026-04-18T00:30:10Z</time></trkpt>
<trkpt lat="1" lon="1"><ele>12.5</ele></trkpt>
<trkpt lat="1" lon="1">
  <time>2026-02-30T00:30:00Z</time>
</trkpt>
<trkpt lat="1" lon="1">
  <time>2026-04-18T00:30:11</time>
</trkpt>
<trkpt lat="1" lon="1">
  <ele>high</ele>
  <time>2026-04-18T00:30:12Z</time>
</trkpt>
<trkpt lat="1" lon="1"><time></time></trkpt>
<trkpt lat="1" lon="1"><time>2026-04-18T00:30:13Z</time></trkpt>
</trkseg></trk></gpx>)",
         true,
         {2, 9, 22},
         {
             R"(t.gpx:7: point skipped: time "2026-04-18T00:30:09Z" is earlier than that of the point on line 2)",
             "t.gpx:10: point skipped: no time",
             R"(t.gpx:12: point skipped: time "2026-02-30T00:30:00Z" is not a valid YYYY-MM-DDTHH:MM:SS[.fff] time with Z or +HH:MM)",
             R"(t.gpx:15: point skipped: time "2026-04-18T00:30:11" is not a valid YYYY-MM-DDTHH:MM:SS[.fff] time with Z or +HH:MM)",
             R"(t.gpx:18: point skipped: ele "high" is not a decimal number)",
             R"(t.gpx:21: point skipped: time "" is not a valid YYYY-MM-DDTHH:MM:SS[.fff] time with Z or +HH:MM)",
         }},
        {"without requireTime an untimed point is kept and does not reset the order",
         R"(<gpx><trk><trkseg>
<trkpt lat="1" lon="1"><time>2026-04-18T00:30:10Z</time></trkpt>
<trkpt lat="1" lon="1"/>
<trkpt lat="1" lon="1"><time>2026-04-18T00:30:05Z</time></trkpt>
<trkpt lat="1" lon="1"><time>bad</time></trkpt>
<trkpt lat="1" lon="1"><time>2026-04-18T00:30:12Z</time></trkpt>
</trkseg></trk></gpx>)",
         false,
         {2, 3, 6},
         {
             R"(t.gpx:4: point skipped: time "2026-04-18T00:30:05Z" is earlier than that of the point on line 2)",
             R"(t.gpx:5: point skipped: time "bad" is not a valid YYYY-MM-DDTHH:MM:SS[.fff] time with Z or +HH:MM)",
         }},
        {"time zones compared as instants",
         R"(<gpx><trk><trkseg>
<trkpt lat="1" lon="1"><time>2026-04-18T09:30:00+09:00</time></trkpt>
<trkpt lat="1" lon="1"><time>2026-04-18T00:29:59Z</time></trkpt>
<trkpt lat="1" lon="1"><time>2026-04-17T19:00:01-05:30</time></trkpt>
</trkseg></trk></gpx>)",
         true,
         {2, 4},
         {
             R"(t.gpx:3: point skipped: time "2026-04-18T00:29:59Z" is earlier than that of the point on line 2)",
         }},
        {"CRLF line ends",
         "<?xml version=\"1.0\"?>\r\n<gpx>\r\n<trk>\r\n<trkseg>\r\n"
         "<trkpt lat=\"1\" lon=\"1\">\r\n<time>2026-04-18T00:30:00Z</time>\r\n</trkpt>\r\n"
         "<trkpt lat=\"1\" lon=\"1\">\r\n<time>2026-04-18T00:29:00Z</time>\r\n</trkpt>\r\n"
         "<trkpt lat=\"91\" lon=\"1\">\r\n<time>2026-04-18T00:31:00Z</time>\r\n</trkpt>\r\n"
         "</trkseg></trk></gpx>\r\n",
         true,
         {5},
         {
             R"(t.gpx:9: point skipped: time "2026-04-18T00:29:00Z" is earlier than that of the point on line 5)",
             R"(t.gpx:11: point skipped: lat "91" is out of range -90 to 90)",
         }},
        {"CR line ends",
         "<gpx>\r<trk><trkseg>\r<trkpt lat=\"1\" lon=\"1\"/>\r\r<trkpt lat=\"x\" lon=\"1\"/>\r"
         "</trkseg></trk></gpx>",
         false,
         {3},
         {R"(t.gpx:5: point skipped: lat "x" is not a decimal number)"}},
        {"namespace prefixes, a byte-order mark and comments",
         "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- recorded -->\n"
         "<g:gpx xmlns:g=\"http://www.topografix.com/GPX/1/1\"><g:trk><g:trkseg>\n"
         "<g:trkpt lat=\"1\" lon=\"2\"><g:ele>3</g:ele><g:time>2026-04-18T00:30:00Z</g:time>"
         "</g:trkpt>\n"
         "<g:trkpt lat=\"1\" lon=\"2\"><!-- no time --></g:trkpt>\n"
         "</g:trkseg></g:trk></g:gpx>\n",
         true,
         {4},
         {"t.gpx:5: point skipped: no time"}},
        {"every point skipped leaves an empty track",
         R"(<gpx><trk><trkseg>
<trkpt lat="100" lon="1"/>
</trkseg></trk></gpx>)",
         false,
         {},
         {R"(t.gpx:2: point skipped: lat "100" is out of range -90 to 90)"}},
    };
    for (const TrackCase& c : cases) {
        SCOPED_TRACE(c.name);
        const GpxTrack track = ReadOk(c.text, c.requireTime);
        // Comparing whole vectors catches missing, extra and reordered entries alike, for the
        // messages below as well.
        EXPECT_EQ(LinesOf(track), c.pointLines);
        EXPECT_EQ(track.skipped, c.skipped);
    }
}

// Reads two points without requiring times, because the second has none. The first is written as
// 09:30:00.25 at +09:00, which is 00:30:00.25 UTC.
TEST(GpxRead, GivesCoordinatesElevationAndTimeOfEachPoint) {
    const GpxTrack track = ReadOk(R"(<gpx><trk><trkseg>
<trkpt lat="-33.856784" lon="151.215297"><ele>-2.75</ele><time>2026-04-18T09:30:00.25+09:00</time></trkpt>
<trkpt lat=" 34.07 " lon="+134.555"><extensions><ele>9</ele></extensions></trkpt>
</trkseg></trk></gpx>)",
                                  false);
    // Guards the two index accesses below, including when ReadOk has returned an empty track.
    ASSERT_EQ(track.points.size(), 2u);
    const GpxPoint& a = track.points[0];
    EXPECT_DOUBLE_EQ(a.latitude, -33.856784);
    EXPECT_DOUBLE_EQ(a.longitude, 151.215297);
    // An optional compared with a plain value is unequal when empty, so this also checks that the
    // elevation is present. Exact equality works because -2.75 and the quarter second below are
    // exact in binary, unlike the coordinates.
    EXPECT_EQ(a.elevation, -2.75);
    EXPECT_EQ(a.time, kWalkStart + 0.25);
    const GpxPoint& b = track.points[1];
    EXPECT_DOUBLE_EQ(b.latitude, 34.07);
    EXPECT_DOUBLE_EQ(b.longitude, 134.555);
    EXPECT_FALSE(b.elevation);  // an <ele> below <extensions> is not the point's
    EXPECT_FALSE(b.time);
}

// ---- Files refused ----

struct ErrorCase {
    // A string_view rather than a C string, because one case holds a NUL byte in the middle. With
    // its sv literal the length is kept; a const char* would end the text at that byte.
    std::string_view text;
    const char* error;
};

// These faults refuse the whole document instead of skipping a point. A document with no trkpt
// inside a trkseg is refused on the line of its root element, so waypoints, route points and a
// trkpt placed directly in trk do not count. That differs from a track whose points were all
// skipped, which is still read successfully and comes back empty.
TEST(GpxRead, RefusesWhatIsNoTrackFileAndNamesTheLine) {
    const ErrorCase cases[] = {
        {"", "t.gpx:1: not XML: No document element found"},
        {"\n\n  ", "t.gpx:3: not XML: No document element found"},
        {"<?xml version=\"1.0\"?>\n<gpx>\n<trk>\n</gpx>\n",
         "t.gpx:4: not XML: Start-end tags mismatch"},
        {"<gpx>\n<trk><trkseg>\n<trkpt lat=\"1 lon=\"2\"/>\n</trkseg></trk></gpx>",
         "t.gpx:3: not XML: Error parsing start element tag"},
        {"<?xml version=\"1.0\"?>\r\n<kml>\r\n</kml>",
         R"(t.gpx:2: root element "kml" is not <gpx>)"},
        {"<gpxx/>", R"(t.gpx:1: root element "gpxx" is not <gpx>)"},
        {"<gpx/>\n<gpx/>", "t.gpx:2: more than one top-level element"},
        {"<gpx>\n<wpt lat=\"1\" lon=\"1\"/>\n<rte><rtept lat=\"1\" lon=\"1\"/></rte>\n</gpx>",
         "t.gpx:1: no track points"},
        {"\n<gpx><trk><trkpt lat=\"1\" lon=\"1\"/></trk></gpx>", "t.gpx:2: no track points"},
        {"<gpx><trk><trkseg>\r\n<trkpt lat=\"1\0\" lon=\"1\"/>\n</trkseg></trk></gpx>"sv,
         "t.gpx:2: NUL byte"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.error);
        // Times are not required, so the untimed points in these documents cannot be the cause of
        // a refusal. The variant must outlive the pointer taken from it on the next line.
        const auto result = ReadGpx(c.text, "t.gpx", false);
        const auto* error = std::get_if<GpxError>(&result);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->Text(), c.error);
        EXPECT_EQ(error->file, "t.gpx");
    }
}

// ---- Files ----

std::string SamplePath() {
    // The sample lies beside the assets folder, so the path steps up from it. The macro has to be
    // supplied by the build as a string.
    return std::string(VESMARA_SOURCE_ASSETS) + "/../examples/tracks/vesmara-walk.gpx";
}

// Holds the sample file to a fixed shape: 100 points, none skipped, with point i at exactly 2 * i
// seconds after the start, so the last one is at 198 s. Editing the sample means updating these
// numbers.
TEST(GpxLoad, SampleWalkIsAHundredPointsTwoSecondsApartNearTheSite) {
    const auto result = LoadGpx(SamplePath());
    // The streamed part is evaluated only when the assertion fails. On success the variant holds a
    // track, and std::get for the error would throw.
    ASSERT_TRUE(std::holds_alternative<GpxTrack>(result)) << std::get<GpxError>(result).Text();
    const GpxTrack& track = std::get<GpxTrack>(result);
    EXPECT_TRUE(track.skipped.empty());
    ASSERT_EQ(track.points.size(), 100u);
    EXPECT_EQ(track.points.front().time, kWalkStart);
    for (size_t i = 0; i < track.points.size(); ++i) {
        const GpxPoint& point = track.points[i];
        SCOPED_TRACE(point.line);
        // 0.002 degrees is about 222 m north to south and, at this latitude, about 186 m east to
        // west.
        EXPECT_LT(std::abs(point.latitude - 33.5142), 0.002);
        EXPECT_LT(std::abs(point.longitude - 130.5151), 0.002);
        EXPECT_TRUE(point.elevation);
        // A missing time must stop the test here, because the next line dereferences it.
        ASSERT_TRUE(point.time);
        EXPECT_EQ(*point.time, kWalkStart + 2.0 * static_cast<double>(i));
        // The first point has no predecessor to measure a step from.
        if (i > 0) {
            // A walker's step in 2 s: between 1 and 5 metres.
            const GpxPoint& before = track.points[i - 1];
            // Treats the ground as flat, which is close enough over a few metres. A degree of
            // latitude is taken as 111000 m.
            const double north = (point.latitude - before.latitude) * 111000;
            // A degree of longitude shrinks with the cosine of the latitude; 0.5849 is about 33.51
            // degrees in radians. That makes it roughly 92800 m here, so leaving out the cosine
            // would overstate eastward steps by about a fifth.
            const double east = (point.longitude - before.longitude) * 111320 * std::cos(0.5849);
            const double metres = std::hypot(north, east);
            EXPECT_GT(metres, 1.0);
            EXPECT_LT(metres, 5.0);
        }
    }
}

// Failures to open a file are reported as path and reason without a line number, since no text has
// been read. The path must appear just as the caller gave it.
TEST(GpxLoad, NamesTheFileItCannotRead) {
    // The folder in the middle is not created by this test, so the file's parent is expected to be
    // absent too.
    const fs::path missing = fs::temp_directory_path() / "vesmara-gpx-missing" / "none.gpx";
    const auto absent = LoadGpx(missing);
    ASSERT_TRUE(std::holds_alternative<GpxError>(absent));
    EXPECT_EQ(std::get<GpxError>(absent).Text(), missing.string() + ": no such file");

    // A folder exists but cannot be read as a track, so it must give a different reason from a
    // missing path.
    const fs::path folder = fs::temp_directory_path();
    const auto directory = LoadGpx(folder);
    ASSERT_TRUE(std::holds_alternative<GpxError>(directory));
    EXPECT_EQ(std::get<GpxError>(directory).Text(), folder.string() + ": not a regular file");
}

// ---- Replay ----

TEST(GpxReplay, OffsetsFromTheFirstPointDividedBySpeed) {
    // The last time is 00:30:04.25 UTC, so the offsets from 00:30:00.25 are 0, 0.5, 0.5 and 4.
    // Dividing by speed gives 2 for the last point at speed 2 and 8 at speed 0.5. These values are
    // exact in binary, so the vectors can be compared for equality.
    const GpxTrack track = ReadOk(R"(<gpx><trk><trkseg>
<trkpt lat="1" lon="1"><time>2026-04-18T00:30:00.250Z</time></trkpt>
<trkpt lat="1" lon="1"><time>2026-04-18T00:30:00.750Z</time></trkpt>
<trkpt lat="1" lon="1"><time>2026-04-18T00:30:00.750Z</time></trkpt>
<trkpt lat="1" lon="1"><time>2026-04-18T09:30:04.25+09:00</time></trkpt>
</trkseg></trk></gpx>)");
    EXPECT_EQ(ReplayOffsets(track, 1), (std::vector<double>{0, 0.5, 0.5, 4}));
    EXPECT_EQ(ReplayOffsets(track, 2), (std::vector<double>{0, 0.25, 0.25, 2}));
    EXPECT_EQ(ReplayOffsets(track, 0.5), (std::vector<double>{0, 1, 1, 8}));
    EXPECT_TRUE(ReplayOffsets(GpxTrack{}, 1).empty());
}

TEST(GpxReplay, RefusesBadSpeedsAndUntimedPoints) {
    const GpxTrack track = ReadOk(R"(<gpx><trk><trkseg>
<trkpt lat="1" lon="1"><time>2026-04-18T00:30:00Z</time></trkpt>
<trkpt lat="1" lon="1"/>
</trkseg></trk></gpx>)",
                                  false);
    ASSERT_EQ(track.points.size(), 2u);
    // Dropping the untimed second point leaves a track that is valid for replay. The throws in the
    // loop can then come only from the speed, and the last check, on the full track, only from the
    // missing time.
    GpxTrack timed = track;
    timed.points.pop_back();
    // The speed must be finite and above zero, as offsets are divided by it: zero has no usable
    // quotient, a negative one would run backwards, and infinity would put the points all at
    // offset 0.
    for (const double speed : {0.0, -0.0, -1.0, kNaN, kInf, -kInf}) {
        SCOPED_TRACE(speed);
        EXPECT_THROW(ReplayOffsets(timed, speed), std::invalid_argument);
    }
    EXPECT_EQ(ReplayOffsets(timed, 3), std::vector<double>{0});
    EXPECT_THROW(ReplayOffsets(track, 1), std::invalid_argument);
}

// Points 0, 0.5, 0.5 and 4 s from the start at speed 1 (as above). Each step asks for the
// newest point due by then: points passed over between two calls are not handed out.
TEST(GpxReplay, HandsOutTheNewestPointDueOnItsClock) {
    // Latitudes 1 to 4 tell the points apart; the steps below refer to them by index, 0 to 3.
    const GpxTrack track = ReadOk(R"(<gpx><trk><trkseg>
<trkpt lat="1" lon="1"><time>2026-04-18T00:30:00Z</time></trkpt>
<trkpt lat="2" lon="1"><time>2026-04-18T00:30:00.5Z</time></trkpt>
<trkpt lat="3" lon="1"><time>2026-04-18T00:30:00.5Z</time></trkpt>
<trkpt lat="4" lon="1"><time>2026-04-18T00:30:04Z</time></trkpt>
</trkseg></trk></gpx>)");
    struct Step {
        // Seconds on the replay clock, after the speed has been applied to the offsets.
        double elapsed;
        // Index of the point that Advance must return, or nullopt when nothing new is due.
        std::optional<size_t> point;
        // Number of points due so far, including those passed over. After index 2 is handed out it
        // is 3, even if index 1 was never returned.
        size_t reached;
    };
    struct Case {
        const char* name;
        double speed;
        std::vector<Step> steps;
    };
    // At speed 2 the offsets become 0, 0.25, 0.25 and 2, so a step at 0.25 returns index 2 and
    // leaves three reached. Progress does not go back: after 0.5, a clock of 0 returns nothing and
    // the count stays at 3. A NaN clock must also leave the state intact, so that the following 0
    // still returns the first point.
    const Case cases[] = {
        {"frame by frame",
         1,
         {{-1, std::nullopt, 0},
          {0, 0, 1},
          {0.25, std::nullopt, 1},
          {0.5, 2, 3},  // two points at the same time: the later one
          {3.999, std::nullopt, 3},
          {4, 3, 4},
          {100, std::nullopt, 4}}},
        {"a late first call passes over the early points", 1, {{5, 3, 4}}},
        {"twice as fast", 2, {{0.2, 0, 1}, {0.25, 2, 3}, {1.999, std::nullopt, 3}, {2, 3, 4}}},
        {"a clock that goes back reaches nothing more", 1, {{0.5, 2, 3}, {0, std::nullopt, 3}}},
        {"a clock that is not a number reaches nothing", 1, {{kNaN, std::nullopt, 0}, {0, 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new replay for each case, because Advance changes its progress and the steps of a case
        // build on one another.
        GpxReplay replay(track, c.speed);
        EXPECT_EQ(replay.Size(), 4u);
        EXPECT_EQ(replay.Duration(), 4 / c.speed);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.elapsed);
            // Advance has to come first; the two checks after it read the state it leaves behind.
            EXPECT_EQ(replay.Advance(step.elapsed), step.point);
            EXPECT_EQ(replay.Reached(), step.reached);
            EXPECT_EQ(replay.Finished(), step.reached == 4);
        }
    }
    // The constructor itself refuses a bad speed, so no replay object comes into being with one.
    EXPECT_THROW(GpxReplay(track, 0), std::invalid_argument);
    // With no points there is nothing left to hand out, so it is finished before the first
    // Advance, and a later Advance returns nothing.
    GpxReplay empty(GpxTrack{}, 1);
    EXPECT_TRUE(empty.Finished());
    EXPECT_EQ(empty.Advance(10), std::nullopt);
}

}  // namespace
}  // namespace vesmara
