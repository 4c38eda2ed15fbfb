// Number formatting as the platform writes numbers in log lines and traces.
#pragma once

#include <string>

namespace vesmara {

// Shortest text that reads back to the same float ("0.5", "139.0123", "1E-05" style avoided:
// plain decimal where it fits). NaN is "NaN", infinities "Infinity" and "-Infinity".
std::string FormatFloat(float value);
std::string FormatDouble(double value);
std::string FormatBool(bool value);  // "True" / "False"

}  // namespace vesmara
