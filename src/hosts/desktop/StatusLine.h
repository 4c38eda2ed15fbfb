// StatusLine: the one line the desktop shows under the phone's screen: the fix handed to the
// guide (longitude, latitude, accuracy) and where it came from.
#pragma once

#include <string>
#include <string_view>

#include "platform/location.h"

namespace vesmara {

// "lon 130.515100  lat 33.513970  ±5.0 m  keyboard"; "no fix  gpsd ..." while there is none
// (timestamp 0). Values that are not numbers read "nan" or "inf".
std::string StatusLineText(const LocationData& fix, std::string_view source);

}  // namespace vesmara
