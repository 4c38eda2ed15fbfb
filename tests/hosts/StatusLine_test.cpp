/*
 * Checks the exact text made from a location fix and a source name: coordinates to six decimals,
 * accuracy to one, then the source. One loop runs a table of ordinary and non-finite fixes, one
 * with a zero timestamp, and an empty source.
 */
#include "hosts/desktop/StatusLine.h"

#include <gtest/gtest.h>

#include <limits>

namespace vesmara {
namespace {

LocationData Fix(float lon, float lat, float accuracy, double timestamp = 1798010515.0) {
    LocationData d;
    d.longitude = lon;
    d.latitude = lat;
    d.horizontalAccuracy = accuracy;
    d.timestamp = timestamp;
    return d;
}

TEST(DesktopStatusLine, SaysTheFixAndItsSource) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        LocationData fix;
        const char* source;
        const char* expected;
    };
    // 12.25 is exact in binary and the tie rounds to even, hence 12.2; 130.5151f prints as its
    // nearest float, 130.515106. With a zero timestamp the finite coordinates are left out.
    const Case cases[] = {
        {Fix(130.5151f, 33.51397f, 5.0f), "keyboard",
         "lon 130.515106  lat 33.513969  \u00B15.0 m  keyboard"},
        {Fix(-0.1276f, 51.5072f, 12.25f), "gpx walk.gpx x4, point 12/40",
         "lon -0.127600  lat 51.507198  \u00B112.2 m  gpx walk.gpx x4, point 12/40"},
        {Fix(nan, inf, -inf), "gpsd localhost:2947",
         "lon nan  lat inf  \u00B1-inf m  gpsd localhost:2947"},
        {Fix(130.5f, 33.5f, 5.0f, 0.0), "gpsd localhost:2947, waiting",
         "no fix  gpsd localhost:2947, waiting"},
        {Fix(130.5f, 33.5f, 5.0f), "", "lon 130.500000  lat 33.500000  \u00B15.0 m"},
    };
    for (const Case& c : cases) EXPECT_EQ(StatusLineText(c.fix, c.source), c.expected);
}

}  // namespace
}  // namespace vesmara
