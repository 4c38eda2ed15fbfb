/*
 * Turns numbers into their shortest round-trip text, with NaN and the infinities spelled out
 * before conversion, and booleans into capitalised words.
 */
#include "platform/format.h"

#include <charconv>
#include <cmath>

namespace vesmara {

namespace {
// Keeps the argument's own type: 0.1f widened to double would print extra digits.
template <class F>
std::string Shortest(F value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc{}) return "0";
    return std::string(buf, end);
}
}  // namespace

std::string FormatFloat(float value) { return Shortest(value); }
std::string FormatDouble(double value) { return Shortest(value); }
std::string FormatBool(bool value) { return value ? "True" : "False"; }

}  // namespace vesmara
