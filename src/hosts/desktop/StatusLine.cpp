/*
 * Builds the desktop's status text from one fix and a source label, printing each number through
 * Fixed and keeping nothing between calls.
 */
#include "hosts/desktop/StatusLine.h"

#include <cmath>
#include <cstdio>

namespace vesmara {

namespace {

std::string Fixed(double value, int decimals) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    // Just wide enough for the largest float at six decimals: sign, 39 digits, point, six decimals
    // and terminator make 48.
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

std::string StatusLineText(const LocationData& fix, std::string_view source) {
    std::string line;
    if (fix.timestamp == 0.0) {
        line = "no fix";
    } else {
        line = "lon " + Fixed(fix.longitude, 6) + "  lat " + Fixed(fix.latitude, 6) + "  \u00B1" +
               Fixed(fix.horizontalAccuracy, 1) + " m";
    }
    if (!source.empty()) {
        line += "  ";
        line += source;
    }
    return line;
}

}  // namespace vesmara
