// DesktopPhone: what the desktop reports as the phone's own settings, taken from the computer.
#pragma once

#include <cstdint>
#include <string_view>

namespace vesmara {

// The phone's language number for a locale name such as "ja_JP.UTF-8" or "zh-Hant-TW":
// 22 Japanese, 23 Korean, 6 Chinese (simplified), 41 Chinese (traditional: Taiwan, Hong Kong,
// Macau or the Hant script), 10 English for anything else, an empty name included.
int32_t PhoneLanguageForLocale(std::string_view locale);

// The computer's locale name from LC_ALL, LC_MESSAGES or LANG, the first one set; "" if none.
std::string_view ComputerLocale();

// The computer's local date and time now, in seconds since 1970-01-01 00:00:00 local time read
// as if it were UTC (the form of the engine's local clock).
double ComputerLocalClock();

}  // namespace vesmara
