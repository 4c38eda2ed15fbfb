/*
 * Reads the computer's environment and clock and puts them in the form a phone reports them. No
 * state is kept between calls.
 */
#include "hosts/desktop/DesktopPhone.h"

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <string>

namespace vesmara {

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

int32_t PhoneLanguageForLocale(std::string_view locale) {
    // Cuts off encoding and modifier, so "zh_TW.UTF-8" becomes "zh_tw"; with neither present, npos
    // keeps the whole name.
    const std::string l = Lower(locale.substr(0, locale.find_first_of(".@")));
    const std::string language = l.substr(0, l.find_first_of("_-"));
    if (language == "ja") return 22;
    if (language == "ko") return 23;
    if (language == "zh") {
        for (const char* traditional : {"hant", "tw", "hk", "mo"}) {
            const std::string tag(traditional);
            // A tag must fill a whole part of the name: in "zh-hant-tw", "hant" at 3 has a
            // separator on both sides. The at > 0 test keeps l[at - 1] in range.
            for (size_t at = l.find(tag); at != std::string::npos; at = l.find(tag, at + 1)) {
                const bool startsPart = at > 0 && (l[at - 1] == '_' || l[at - 1] == '-');
                const bool endsPart = at + tag.size() == l.size() || l[at + tag.size()] == '_' ||
                                      l[at + tag.size()] == '-';
                if (startsPart && endsPart) return 41;
            }
        }
        return 6;
    }
    return 10;
}

std::string_view ComputerLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(name); v && *v) return v;
    return "";
}

double ComputerLocalClock() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) return static_cast<double>(now);
    // tm_gmtoff is seconds east of UTC, daylight saving included: one hour east adds 3600.
    return static_cast<double>(now) + static_cast<double>(local.tm_gmtoff);
}

}  // namespace vesmara
