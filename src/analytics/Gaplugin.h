// Gaplugin: the names under which the guide reports its screens to the analytics client.
//
// - A request name ("Map") is reported as its Japanese screen name followed by a mark of the
//   visitor's language in ASCII brackets: "マップ画面(日)". Names outside the table pass through
//   unchanged; languages outside the five guide languages are marked by their platform name
//   ("(French)"), numbers without a name by their digits.
// - Every report names the host activity's class (kHostActivityClass) as the screen class.
// - Main thread only: it reads the language preference and calls the engine's client.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vesmara {

class Engine;
class StaticBinding;

class Gaplugin {
public:
    Gaplugin() = delete;

    // The text reported for `_contentDescription` in the current language
    // (DataManager.getLanguageType()).
    static std::string GetLogScreen(std::string_view _contentDescription);
    // The same for a given language number.
    static std::string GetLogScreenFor(std::string_view _contentDescription, int32_t language);

    // The language's name in the platform's numbering ("Japanese", "SerboCroatian"); empty for
    // a number outside 0..42.
    static std::string_view LanguageName(int32_t language);

    // Sets the client's current screen to GetLogScreen(requestName) and the host activity.
    static void ReportScreen(Engine& engine, std::string_view requestName);

    // The start-up the home screen runs each time it is made: the dependency check, then the
    // app-open event, the collection switch and the "VRHome" report; a check that does not
    // answer "available" writes one error line instead.
    static void StartUp(Engine& engine);
};

void DescribeGaplugin(StaticBinding& b);

}  // namespace vesmara
