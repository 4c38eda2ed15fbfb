/*
 * Checks the reader of the visit script language, mostly by running tables of lines through
 * ParseVisitScript and comparing the commands or the error that come back. A result is a variant,
 * which Parsed and Failed turn into a pointer that is null for the other outcome. The table of
 * valid lines serves twice: for the parsing itself, and as the list of commands that the usage
 * text must match exactly. The file loader is tested on scratch files, and the two number readers
 * are called directly. Tests share constant tables but no changing state, so they can run in any
 * order.
 */
#include "hosts/headless/VisitScript.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vesmara {
namespace {

using Words = std::vector<std::string>;

// The pointer leads into the variant passed in, so the caller must keep the result in a variable;
// passing the return value of ParseVisitScript directly would leave it dangling.
const VisitScript* Parsed(const std::variant<VisitScript, VisitParseError>& result) {
    return std::get_if<VisitScript>(&result);
}

// Counterpart of Parsed, with the same rule on lifetime: exactly one of the two is non-null for a
// result.
const VisitParseError* Failed(const std::variant<VisitScript, VisitParseError>& result) {
    return std::get_if<VisitParseError>(&result);
}

// Text for assertion messages, so that a valid line that is refused shows the reader's own reason.
std::string Describe(const std::variant<VisitScript, VisitParseError>& result) {
    if (const VisitParseError* error = Failed(result)) return "error: " + error->Text();
    return "parsed";
}

// --- Every command and expectation, in each of its shapes ---

struct ValidCase {
    // One line of script and the parts it must be split into. For example, expect text Title/Text
    // "Vesmara ruins" gives the verb "expect", the kind "text" and the two arguments Title/Text
    // and Vesmara ruins, without the quotes.
    std::string_view line;
    std::string verb;
    // The word after "expect"; empty for all other verbs.
    std::string kind;
    // Arguments stay as written: "+1e-3" and "NaN" are checked by the reader but not converted or
    // normalised.
    Words args;
};

// Rows often sit on a limit whose other side is in BadCases. -2147483648 is the lowest 32-bit
// integer, while 2147483648 is refused; 29 February exists in 2000 but not in 1900. A fix may be
// nan or inf, a wait may not. A "#" in a target need not introduce a component index: Panel/Item#x
// and "Item (2)#b" are accepted, though Button#1x/Text is refused. The .png ending also matches in
// upper case. A new command needs a row here, or the usage test fails.
const ValidCase ValidCases[] = {
    // Runs
    {"launch", "launch", "", {}},
    {"quit", "quit", "", {}},
    {"kill", "kill", "", {}},
    {"wait 2.5", "wait", "", {"2.5"}},
    {"wait 0", "wait", "", {"0"}},
    {"frames 60", "frames", "", {"60"}},
    {"frames 0", "frames", "", {"0"}},
    // Location
    {"fix 139.75 35.68", "fix", "", {"139.75", "35.68"}},
    {"fix 139.75 35.68 12", "fix", "", {"139.75", "35.68", "12"}},
    {"fix 139.75 35.68 12 5", "fix", "", {"139.75", "35.68", "12", "5"}},
    {"fix nan inf -inf NaN", "fix", "", {"nan", "inf", "-inf", "NaN"}},
    {"fix -0.5 +1e-3", "fix", "", {"-0.5", "+1e-3"}},
    {"fix none", "fix", "", {"none"}},
    {"location ready", "location", "", {"ready"}},
    {"location slow 3", "location", "", {"slow", "3"}},
    {"location slow 0.5", "location", "", {"slow", "0.5"}},
    {"location failed", "location", "", {"failed"}},
    {"location-enabled yes", "location-enabled", "", {"yes"}},
    {"location-enabled no", "location-enabled", "", {"no"}},
    {"permission granted", "permission", "", {"granted"}},
    {"permission denied", "permission", "", {"denied"}},
    // Phone
    {"network on", "network", "", {"on"}},
    {"network off", "network", "", {"off"}},
    {"phone-language 10", "phone-language", "", {"10"}},
    {"phone-language -2147483648", "phone-language", "", {"-2147483648"}},
    {"installed com.google.android.apps.maps", "installed", "", {"com.google.android.apps.maps"}},
    {"analytics-check available", "analytics-check", "", {"available"}},
    {"analytics-check failed", "analytics-check", "", {"failed"}},
    {"analytics-check pending", "analytics-check", "", {"pending"}},
    {"clock 2024-02-29 23:59:59", "clock", "", {"2024-02-29", "23:59:59"}},
    {"clock 2000-02-29 00:00:00", "clock", "", {"2000-02-29", "00:00:00"}},
    {"screen 1080 2340", "screen", "", {"1080", "2340"}},
    {"safe-area 0 80 1080 2120", "safe-area", "", {"0", "80", "1080", "2120"}},
    {"orientation landscape-left", "orientation", "", {"landscape-left"}},
    {"device-orientation face-up", "device-orientation", "", {"face-up"}},
    {"device-orientation portrait-upside-down", "device-orientation", "", {"portrait-upside-down"}},
    {"device-orientation unknown", "device-orientation", "", {"unknown"}},
    // Sensors
    {"gyro on", "gyro", "", {"on"}},
    {"compass off", "compass", "", {"off"}},
    {"attitude 0 0 0.7071 0.7071", "attitude", "", {"0", "0", "0.7071", "0.7071"}},
    {"attitude nan nan nan nan", "attitude", "", {"nan", "nan", "nan", "nan"}},
    {"gravity 0 -1 0", "gravity", "", {"0", "-1", "0"}},
    {"gravity nan 0 inf", "gravity", "", {"nan", "0", "inf"}},
    {"compass-reading 90 97.5 1 2 3", "compass-reading", "", {"90", "97.5", "1", "2", "3"}},
    {"compass-reading nan nan nan nan nan",
     "compass-reading",
     "",
     {"nan", "nan", "nan", "nan", "nan"}},
    // Preferences and direct access
    {"pref-int languageType 1", "pref-int", "", {"languageType", "1"}},
    {"pref-text note \"two words\"", "pref-text", "", {"note", "two words"}},
    {"pref-text note \"\"", "pref-text", "", {"note", ""}},
    {"pref-clear", "pref-clear", "", {}},
    {"set LocationManager.offset true", "set", "", {"LocationManager.offset", "true"}},
    {"set Avatar.target 1 2.5 -3", "set", "", {"Avatar.target", "1", "2.5", "-3"}},
    {"call VRVesmaraScene.DebugMoveUp", "call", "", {"VRVesmaraScene.DebugMoveUp"}},
    {"call SceneManager.PopScene 2", "call", "", {"SceneManager.PopScene", "2"}},
    {"call TextManager.Init 14", "call", "", {"TextManager.Init", "14"}},
    {"call A_b.c_1 x \"y z\" false", "call", "", {"A_b.c_1", "x", "y z", "false"}},
    {"push HomeScene", "push", "", {"HomeScene"}},
    {"push VRWarningScene Scene VRSelectScene switchSceneTime 1",
     "push",
     "",
     {"VRWarningScene", "Scene", "VRSelectScene", "switchSceneTime", "1"}},
    {"push CollectionViewScene Record Collections:3 Title \"Seiden area\"",
     "push",
     "",
     {"CollectionViewScene", "Record", "Collections:3", "Title", "Seiden area"}},
    {"replace HomeScene", "replace", "", {"HomeScene"}},
    {"replace MapScene MapLocType 2", "replace", "", {"MapScene", "MapLocType", "2"}},
    // Visitor actions and the forms of a target
    {"tap @OnVRStartButton", "tap", "", {"@OnVRStartButton"}},
    {"tap ConfirmPanel.YesButton", "tap", "", {"ConfirmPanel.YesButton"}},
    {"tap Button#0", "tap", "", {"Button#0"}},
    {"tap Button#12/Text", "tap", "", {"Button#12/Text"}},
    {"tap \"Start Button\"", "tap", "", {"Start Button"}},
    {"tap Canvas/Panel/Start", "tap", "", {"Canvas/Panel/Start"}},
    {"tap /Canvas/Panel", "tap", "", {"/Canvas/Panel"}},
    {"tap \"/Score #1/Text\"", "tap", "", {"/Score #1/Text"}},
    {"tap /Canvas#x/Panel", "tap", "", {"/Canvas#x/Panel"}},
    {"tap @OnVRStartButton/Text", "tap", "", {"@OnVRStartButton/Text"}},
    {"tap \"Item (2)#b\"", "tap", "", {"Item (2)#b"}},
    {"tap Panel/Item#x", "tap", "", {"Panel/Item#x"}},
    {"toggle VRVesmaraScene.switchButton/Text on",
     "toggle",
     "",
     {"VRVesmaraScene.switchButton/Text", "on"}},
    {"toggle AlarmToggle off", "toggle", "", {"AlarmToggle", "off"}},
    {"touch 540 1200", "touch", "", {"540", "1200"}},
    {"touch-down 10.5 20", "touch-down", "", {"10.5", "20"}},
    {"touch-move -5 3000", "touch-move", "", {"-5", "3000"}},
    {"touch-up", "touch-up", "", {}},
    {"drag 100 500 900 500", "drag", "", {"100", "500", "900", "500"}},
    {"drag 100 500 900 500 0.25", "drag", "", {"100", "500", "900", "500", "0.25"}},
    {"screenshot home.png", "screenshot", "", {"home.png"}},
    {"screenshot \"shots/Home Screen.PNG\"", "screenshot", "", {"shots/Home Screen.PNG"}},
    // Expectations: screens, log, reports and addresses
    {"expect screen HomeScene", "expect", "screen", {"HomeScene"}},
    {"expect stack StartScene", "expect", "stack", {"StartScene"}},
    {"expect stack HomeScene VRWarningScene VRSelectScene",
     "expect",
     "stack",
     {"HomeScene", "VRWarningScene", "VRSelectScene"}},
    {"expect log \"Start scene loaded\"", "expect", "log", {"Start scene loaded"}},
    {"expect log \"\"", "expect", "log", {""}},
    {"expect log-contains fix", "expect", "log-contains", {"fix"}},
    {"expect no-log \"No fix\"", "expect", "no-log", {"No fix"}},
    {"expect analytics ホーム", "expect", "analytics", {"ホーム"}},
    {"expect no-analytics", "expect", "no-analytics", {}},
    {"expect analytics-count ホーム 2", "expect", "analytics-count", {"ホーム", "2"}},
    {"expect url https://example.org/a?b=c#d", "expect", "url", {"https://example.org/a?b=c#d"}},
    {"expect url-prefix https://maps.", "expect", "url-prefix", {"https://maps."}},
    {"expect url-contains \"daddr=\"", "expect", "url-contains", {"daddr="}},
    {"expect no-url", "expect", "no-url", {}},
    // Expectations: stored state
    {"expect pref languageType 1", "expect", "pref", {"languageType", "1"}},
    {"expect no-pref alarm", "expect", "no-pref", {"alarm"}},
    {"expect stored collection \"AAEAAAD/////\"",
     "expect",
     "stored",
     {"collection", "AAEAAAD/////"}},
    {"expect collection", "expect", "collection", {}},
    {"expect collection 0", "expect", "collection", {"0"}},
    {"expect collection 0 1 2 3", "expect", "collection", {"0", "1", "2", "3"}},
    {"expect param Scene VRSelectScene", "expect", "param", {"Scene", "VRSelectScene"}},
    {"expect no-param MapLocType", "expect", "no-param", {"MapLocType"}},
    // Expectations: layout
    {"expect text-key Title/Text HomeTitle", "expect", "text-key", {"Title/Text", "HomeTitle"}},
    {"expect anchors Panel 0 0.037 1 0.98",
     "expect",
     "anchors",
     {"Panel", "0", "0.037", "1", "0.98"}},
    {"expect scale-weight 0.9", "expect", "scale-weight", {"0.9"}},
    // Expectations: services and devices
    {"expect location running", "expect", "location", {"running"}},
    {"expect location stopped", "expect", "location", {"stopped"}},
    {"expect location running 10 0.5", "expect", "location", {"running", "10", "0.5"}},
    {"expect permission-request 1234", "expect", "permission-request", {"1234"}},
    {"expect no-permission-request", "expect", "no-permission-request", {}},
    {"expect sleep never", "expect", "sleep", {"never"}},
    {"expect sleep system", "expect", "sleep", {"system"}},
    {"expect file *.png", "expect", "file", {"*.png"}},
    {"expect file Vesmara/shot_*.png", "expect", "file", {"Vesmara/shot_*.png"}},
    {"expect scan *.png", "expect", "scan", {"*.png"}},
    {"expect sound Alarm 1", "expect", "sound", {"Alarm", "1"}},
    {"expect image Background Textures/Seiden",
     "expect",
     "image",
     {"Background", "Textures/Seiden"}},
    {"expect map-centre 139.7 35.6", "expect", "map-centre", {"139.7", "35.6"}},
    {"expect map-language ja", "expect", "map-language", {"ja"}},
    {"expect compass on", "expect", "compass", {"on"}},
    {"expect gyro off", "expect", "gyro", {"off"}},
    {"expect orientation portrait", "expect", "orientation", {"portrait"}},
    {"expect orientation landscape-right", "expect", "orientation", {"landscape-right"}},
    {"expect alarm 0", "expect", "alarm", {"0"}},
    // Expectations: objects and fields
    {"expect position Avatar 1 2 3", "expect", "position", {"Avatar", "1", "2", "3"}},
    {"expect position Avatar 1 2 3 0.01", "expect", "position", {"Avatar", "1", "2", "3", "0.01"}},
    {"expect world-position Camera#0 0 1.6 0",
     "expect",
     "world-position",
     {"Camera#0", "0", "1.6", "0"}},
    {"expect world-position Camera#0 0 1.6 0 0",
     "expect",
     "world-position",
     {"Camera#0", "0", "1.6", "0", "0"}},
    {"expect rotation Sphere 0 0 0 1", "expect", "rotation", {"Sphere", "0", "0", "0", "1"}},
    {"expect rotation Sphere 0 0 0 -1 1e-4",
     "expect",
     "rotation",
     {"Sphere", "0", "0", "0", "-1", "1e-4"}},
    {"expect ortho-size MapCamera 5", "expect", "ortho-size", {"MapCamera", "5"}},
    {"expect ortho-size MapCamera 5 0.1", "expect", "ortho-size", {"MapCamera", "5", "0.1"}},
    {"expect template ConfirmPanel(Clone) Prefabs/ConfirmPanel",
     "expect",
     "template",
     {"ConfirmPanel(Clone)", "Prefabs/ConfirmPanel"}},
    {"expect exists ConfirmPanel", "expect", "exists", {"ConfirmPanel"}},
    {"expect missing ConfirmPanel", "expect", "missing", {"ConfirmPanel"}},
    {"expect active @OnNext", "expect", "active", {"@OnNext"}},
    {"expect inactive Notice/Overlay", "expect", "inactive", {"Notice/Overlay"}},
    {"expect text Title/Text \"Vesmara ruins\"", "expect", "text", {"Title/Text", "Vesmara ruins"}},
    {"expect text Title/Text \"\"", "expect", "text", {"Title/Text", ""}},
    {"expect toggle AlarmToggle on", "expect", "toggle", {"AlarmToggle", "on"}},
    {"expect field LocationManager.IsNearIwayajou true",
     "expect",
     "field",
     {"LocationManager.IsNearIwayajou", "true"}},
    {"expect field Avatar.position 0 1.5 -2",
     "expect",
     "field",
     {"Avatar.position", "0", "1.5", "-2"}},
};

TEST(VisitScriptTest, ReadsEveryCommandAndExpectation) {
    for (const ValidCase& c : ValidCases) {
        // Adds the row's line to any failure message in this pass; without it, a failure would not
        // tell which row it came from.
        SCOPED_TRACE(std::string(c.line));
        const auto result = ParseVisitScript(c.line, "valid.visit");
        const VisitScript* script = Parsed(result);
        // Fatal, since script is dereferenced next. It leaves the whole test, so rows after a
        // refused one are not tried in that run.
        ASSERT_NE(script, nullptr) << Describe(result);
        // Must hold before commands[0] is read.
        ASSERT_EQ(script->commands.size(), 1u);
        const VisitCommand& command = script->commands[0];
        EXPECT_EQ(command.line, 1);
        EXPECT_EQ(command.verb, c.verb);
        EXPECT_EQ(command.kind, c.kind);
        // Compares count, order and text of the arguments at once.
        EXPECT_EQ(command.args, c.args);
    }
}

// The command label a usage line starts with: "wait" or "expect screen".
std::string UsageLabel(const std::string& line) {
    // Splitting at white space is enough here, as the label consists of the first one or two
    // words: "  fix LON LAT" gives "fix", and "  expect stack NAME..." gives "expect stack".
    std::istringstream words(line);
    std::string verb, kind;
    words >> verb;
    // For other verbs the second word is an argument such as SECONDS, and reading it would give a
    // wrong label.
    if (verb == "expect") words >> kind;
    return kind.empty() ? verb : verb + " " + kind;
}

// The usage lists every command with a meaning, and the table above exercises each of them:
// a command added to the reader without a case here, or tested but not documented, fails.
TEST(VisitScriptTest, UsageListsExactlyTheTestedCommandsWithAMeaning) {
    // A set, so the several rows for one command, such as those for fix, count once and order does
    // not matter.
    std::set<std::string> tested;
    for (const ValidCase& c : ValidCases)
        tested.insert(c.kind.empty() ? c.verb : c.verb + " " + c.kind);

    const std::string usage = VisitLanguageUsage();
    std::istringstream lines(usage);
    std::set<std::string> listed;
    // Stays false until the first heading, so any introduction before it is skipped.
    bool inCommands = false;
    std::string pendingLabel;  // a syntax too long for the column, its meaning on the next line
    for (std::string line; std::getline(lines, line);) {
        // Both headings lead to the same handling, as "expect" is part of the label and keeps the
        // two groups apart.
        if (line == "Commands:" || line == "Expectations:") {
            inCommands = true;
            continue;
        }
        if (!inCommands) continue;
        // A blank line ends the list once "expect field" has been seen; earlier ones just separate
        // groups. Hence "expect field" has to stand in the last group of the usage: text after
        // that group is not read, and commands added there would count as not listed.
        if (line.empty()) {
            if (listed.count("expect field")) break;
            continue;
        }
        // rfind with position 0 tests the beginning alone, so this requires an indent of two
        // spaces. Fatal, because the checks below look at the character behind the indent.
        ASSERT_EQ(line.rfind("  ", 0), 0u) << line;
        // The third character tells the two kinds of line apart: a space means deeper indent and
        // so a meaning, anything else starts a new entry. For a line of just two spaces the index
        // reads the string's terminator, which is allowed.
        if (line[2] == ' ') {  // a continuation line with a meaning
            // A continuation is accepted just after an entry that still lacks its meaning. As the
            // label is cleared below, a second continuation line for the same entry fails here.
            ASSERT_FALSE(pendingLabel.empty()) << line;
            EXPECT_NE(line.find_first_not_of(' '), std::string::npos);
            pendingLabel.clear();
            continue;
        }
        // A new entry has begun, so the one before it can no longer receive a meaning.
        EXPECT_TRUE(pendingLabel.empty()) << "no meaning for " << pendingLabel;
        const std::string label = UsageLabel(line);
        // Several usage lines for one command add the same label, which the set keeps once.
        listed.insert(label);
        // Syntax, then at least two spaces, then a meaning; or the meaning on the next line.
        const size_t gap = line.find("  ", 2);
        // The search for the gap starts at 2 to step over the indent. In a line such as "  wait
        // SECONDS  text" it finds position 14, where the meaning begins after two spaces; a single
        // space, as between wait and SECONDS, does not count.
        if (gap == std::string::npos) {
            pendingLabel = label;
        } else {
            // Spaces at the end of a line would also look like a gap, so something has to follow
            // them.
            EXPECT_NE(line.find_first_not_of(' ', gap), std::string::npos) << line;
        }
    }
    // The last entry has no successor to notice a missing meaning, so it is checked after the
    // loop.
    EXPECT_TRUE(pendingLabel.empty());
    // Equality works both ways: a documented command without a row and a tested command without
    // documentation both fail, and the message shows the two sets.
    EXPECT_EQ(listed, tested);
}

// The test above compares labels and ignores what follows them; this one checks the notation for
// arguments, with brackets for optional ones and dots for repeated ones.
TEST(VisitScriptTest, UsageShowsOptionalAndRepeatedArguments) {
    const std::string usage = VisitLanguageUsage();
    for (const char* syntax :
         {"fix LON LAT [ALT [ACCURACY]]", "fix none", "location slow SECONDS",
          "clock YYYY-MM-DD HH:MM:SS", "set Type.field VALUE...", "call Type.Operation [ARG...]",
          "push NAME [KEY VALUE]...", "expect stack NAME...", "expect collection [N...]",
          "expect location running|stopped [ACCURACY DISTANCE]",
          "expect position TARGET X Y Z [TOL]", "drag X1 Y1 X2 Y2 [SECONDS]", "screenshot FILE.png",
          "landscape-left"}) {
        // Looks for the fragment anywhere in the text, so layout and order of the usage may change
        // freely.
        EXPECT_NE(usage.find(syntax), std::string::npos) << syntax;
    }
}

// --- Lines that must be refused, with the line and what was expected ---

struct BadCase {
    // A view instead of a C string, because one row contains a zero byte and has to give its
    // length explicitly; a plain literal would end before that byte.
    std::string_view text;
    // Where the error must be reported, counted from 1 over all lines, blank ones and comments
    // included.
    int line;
    std::string_view fragment;  // part of the message
};

const BadCase BadCases[] = {
    // Unknown words
    {"launch\n\nfrobnicate\n", 3, "unknown command \"frobnicate\""},
    {"lanch", 1, "unknown command \"lanch\" (did you mean \"launch\"?)"},
    {"Launch", 1, "unknown command \"Launch\""},
    {"\"\"", 1, "unknown command \"\""},
    {"expect", 1, "expect: missing the expectation"},
    {"expect scren HomeScene", 1, "unknown expectation \"scren\" (did you mean \"screen\"?)"},
    {"expect launch", 1, "unknown expectation \"launch\""},
    // Counts
    {"launch now", 1, "launch: expected no arguments (got 1 argument)"},
    {"touch-up 1 2", 1, "touch-up: expected no arguments (got 2 arguments)"},
    {"wait", 1, "wait: expected SECONDS (got no arguments)"},
    {"fix", 1, "fix: expected LON LAT [ALT [ACCURACY]] or \"none\" (got no arguments)"},
    {"fix 1", 1, "fix: expected LON LAT [ALT [ACCURACY]] or \"none\", got \"1\""},
    {"fix 1 2 3 4 5", 1, "(got 5 arguments)"},
    {"location", 1, "location: expected \"ready\", \"slow\" SECONDS or \"failed\" (got no"},
    {"location slow", 1, "location: expected \"slow\" SECONDS (got 1 argument)"},
    {"location ready 2", 1, "location: expected \"ready\" (got 2 arguments)"},
    {"clock 2024-05-01T10:00:00", 1, "clock: expected YYYY-MM-DD HH:MM:SS (got 1 argument)"},
    {"attitude 0 0 0", 1, "attitude: expected X Y Z W (got 3 arguments)"},
    {"set LocationManager.offset", 1, "set: expected Type.field VALUE... (got 1 argument)"},
    {"call", 1, "call: expected Type.Operation [ARG...] (got no arguments)"},
    {"push HomeScene Scene", 1, "push: expected NAME [KEY VALUE]... (got 2 arguments)"},
    {"push", 1, "push: expected NAME [KEY VALUE]..."},
    {"tap", 1, "tap: expected TARGET (got no arguments)"},
    {"tap A B", 1, "(got 2 arguments)"},
    {"drag 0 0 1", 1, "drag: expected X1 Y1 X2 Y2 [SECONDS] (got 3 arguments)"},
    {"expect stack", 1, "expect stack: expected NAME... (got no arguments)"},
    {"expect analytics-count Home", 1, "expect analytics-count: expected SCREEN N (got 1"},
    {"expect location running 10", 1,
     "expect location: expected running|stopped [ACCURACY DISTANCE] (got 2 arguments)"},
    {"expect position T 1 2", 1, "expect position: expected TARGET X Y Z [TOL] (got 3"},
    {"expect rotation T 0 0 0 1 0.1 2", 1, "(got 7 arguments)"},
    {"expect field Type.member", 1, "expect field: expected Type.member VALUE... (got 1"},
    {"expect no-url x", 1, "expect no-url: expected no arguments (got 1 argument)"},
    // Numbers
    {"wait -1", 1, "wait: SECONDS must not be negative, got \"-1\""},
    {"wait inf", 1, "wait: SECONDS must be a finite number, got \"inf\""},
    {"wait soon", 1, "wait: SECONDS must be a number, got \"soon\""},
    {"wait 1,5", 1, "SECONDS must be a number"},
    {"frames 1.5", 1, "frames: N must be a whole number from 0, got \"1.5\""},
    {"frames -1", 1, "N must be a whole number from 0"},
    {"fix east 35", 1, "fix: LON must be a number, nan or inf, got \"east\""},
    {"fix 1 2 3 x", 1, "fix: ACCURACY must be a number, nan or inf"},
    {"fix none 5", 1, "LON must be a number, nan or inf, got \"none\""},
    {"location slow -2", 1, "location: SECONDS must not be negative"},
    {"phone-language 2147483648", 1, "phone-language: ID must be a 32-bit integer"},
    {"phone-language ja", 1, "ID must be a 32-bit integer, got \"ja\""},
    {"screen 0 1920", 1, "screen: W must be a whole number from 1, got \"0\""},
    {"screen 1080 1920.5", 1, "H must be a whole number from 1"},
    {"safe-area 0 0 -1 10", 1, "safe-area: W must not be negative"},
    {"safe-area nan 0 1 1", 1, "X must be a finite number"},
    {"compass-reading 1 2 3 4 x", 1, "compass-reading: RZ must be a number, nan or inf"},
    {"pref-int Key 1.5", 1, "pref-int: N must be a 32-bit integer, got \"1.5\""},
    {"pref-int Key 4294967296", 1, "N must be a 32-bit integer"},
    {"touch x 1", 1, "touch: X must be a number, got \"x\""},
    {"touch-move 1 nan", 1, "touch-move: Y must be a finite number"},
    {"drag 0 0 1 1 -2", 1, "drag: SECONDS must not be negative"},
    {"expect analytics-count Home -1", 1, "N must be a whole number from 0"},
    {"expect collection 1 x", 1, "expect collection: N must be a 32-bit integer, got \"x\""},
    {"expect location running 10 x", 1, "expect location: DISTANCE must be a number"},
    {"expect permission-request abc", 1, "CODE must be an integer"},
    {"expect anchors P 0 0 1 inf", 1, "MAXY must be a finite number"},
    {"expect position T 1 2 3 -0.1", 1, "TOL must not be negative"},
    {"expect ortho-size T big", 1, "expect ortho-size: SIZE must be a number"},
    {"expect alarm once", 1, "expect alarm: N must be a whole number from 0"},
    {"expect sound Alarm 1.0", 1, "N must be a whole number from 0"},
    // Listed words
    {"fix nothing", 1, "fix: expected LON LAT [ALT [ACCURACY]] or \"none\", got \"nothing\""},
    {"location fast", 1,
     "location: expected \"ready\", \"slow\" SECONDS or \"failed\", got \"fast\""},
    {"location Ready", 1, "got \"Ready\""},
    {"location-enabled maybe", 1, "location-enabled: expected yes or no, got \"maybe\""},
    {"permission ok", 1, "permission: expected granted or denied"},
    {"network up", 1, "network: expected on or off, got \"up\""},
    {"analytics-check done", 1, "expected available, failed or pending"},
    {"orientation sideways", 1, "orientation: NAME must be portrait, portrait-upside-down"},
    {"device-orientation Portrait", 1, "got \"Portrait\""},
    {"gyro yes", 1, "gyro: expected on or off"},
    {"toggle AlarmToggle maybe", 1, "toggle: expected on or off, got \"maybe\""},
    {"expect location idle", 1, "expect location: expected running or stopped"},
    {"expect sleep always", 1, "expect sleep: expected never or system"},
    {"expect toggle T yes", 1, "expect toggle: expected on or off"},
    {"expect orientation flat", 1, "expect orientation: NAME must be"},
    // Dates and times
    {"clock 2024-02-30 10:00:00", 1, "clock: expected a real date YYYY-MM-DD, got \"2024-02-30\""},
    {"clock 2023-02-29 10:00:00", 1, "expected a real date"},
    {"clock 1900-02-29 10:00:00", 1, "expected a real date"},
    {"clock 2024-13-01 10:00:00", 1, "expected a real date"},
    {"clock 2024-5-1 10:00:00", 1, "expected a real date"},
    {"clock 0000-01-01 10:00:00", 1, "expected a real date"},
    {"clock 2024-05-01 24:00:00", 1, "expected a time HH:MM:SS"},
    {"clock 2024-05-01 10:60:00", 1, "expected a time HH:MM:SS"},
    {"clock 2024-05-01 10:00", 1, "expected a time HH:MM:SS"},
    {"clock 2024-05-01 1a:00:00", 1, "expected a time HH:MM:SS"},
    // Names, members, parameters, files
    {"installed \"\"", 1, "installed: PACKAGE must not be empty"},
    {"pref-int \"\" 1", 1, "pref-int: KEY must not be empty"},
    {"expect screen \"\"", 1, "expect screen: NAME must not be empty"},
    {"set Type 1", 1, "set: expected Type.field, got \"Type\""},
    {"set .field 1", 1, "expected Type.field"},
    {"set Type. 1", 1, "expected Type.field"},
    {"set A.b.c 1", 1, "expected Type.field"},
    {"call 3D.Move", 1, "call: expected Type.Operation, got \"3D.Move\""},
    {"call \"Scene Manager.Pop\"", 1, "expected Type.Operation"},
    {"expect field IsNear true", 1, "expect field: expected Type.member"},
    {"push A k Collections:x", 1, "push: Collections:N needs a collection number from 0"},
    {"push A k Collections:-1", 1, "Collections:N needs a collection number from 0"},
    {"replace A k Collections:", 1, "Collections:N needs"},
    {"push A \"\" 1", 1, "push: KEY must not be empty"},
    {"screenshot shot.jpg", 1, "screenshot: expected a file name ending in .png, got \"shot.jpg\""},
    {"screenshot .png", 1, "expected a file name ending in .png"},
    // Targets
    {"tap \"\"", 1, "tap: TARGET must not be empty"},
    {"tap A//B", 1, "tap: bad TARGET \"A//B\": an empty name in the path"},
    {"tap A/", 1, "an empty name in the path"},
    {"tap /", 1, "an empty name in the path"},
    {"tap @", 1, "tap: bad TARGET \"@\": expected @Handler with a handler name"},
    {"tap @On-Start", 1, "expected @Handler"},
    {"tap Button#", 1, "bad TARGET \"Button#\": expected Type#N with N a component index from 0"},
    {"tap Button#-1", 1, "expected Type#N"},
    {"tap Button#+1", 1, "expected Type#N"},
    {"tap Button#1x/Text", 1, "expected Type#N"},
    {"tap Button#2147483648", 1, "expected Type#N"},
    {"expect text-key @ Key", 1, "expect text-key: bad TARGET"},
    {"expect exists A//B", 1, "expect exists: bad TARGET"},
    {"expect position \"\" 1 2 3", 1, "expect position: TARGET must not be empty"},
    // Text and encoding
    {"tap \"Start", 1, "unterminated quote (opened at column 5)"},
    {"pref-text k \"say \\\"hi\\\"", 1, "unterminated quote (opened at column 13)"},
    {"pref-text k ab\"cd", 1, "unterminated quote (opened at column 15)"},
    {"pref-text \"\xE3\x81\x82\" \"x", 1, "unterminated quote (opened at column 15)"},
    {"launch\x01", 1, "control character U+0001 at column 7"},
    {"launch\nquit\rlaunch", 2, "control character U+000D at column 5"},
    {std::string_view("launch\0", 7), 1, "control character U+0000 at column 7"},
    {"pref-text k \x7F", 1, "control character U+007F at column 13"},
    {"tap \xFF", 1, "invalid UTF-8 at column 5"},
    {"tap \xC0\xAF", 1, "invalid UTF-8 at column 5"},
    {"tap \xED\xA0\x80", 1, "invalid UTF-8"},
    {"tap \xF4\x90\x80\x80", 1, "invalid UTF-8"},
    {"tap \xE3\x81", 1, "invalid UTF-8"},
    {"tap \xE3\x81\x82\x80", 1, "invalid UTF-8 at column 6"},
    {"# \xFF in a comment", 1, "invalid UTF-8 at column 3"},
    {"launch\n\xEF\xBB\xBFquit", 2, "unknown command"},
    // The first bad line stops the reading
    {"launch\nwait -1\nfrobnicate\n", 2, "wait: SECONDS must not be negative"},
    {"launch\r\n# note\r\n\r\n  fix 1 2 3 4 5\r\n", 4, "fix:"},
};

TEST(VisitScriptTest, RefusesBadLinesNamingTheLine) {
    for (const BadCase& c : BadCases) {
        SCOPED_TRACE(std::string(c.text));
        const auto result = ParseVisitScript(c.text, "bad.visit");
        const VisitParseError* error = Failed(result);
        // Fatal, since a line wrongly accepted leaves no error to look at.
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->file, "bad.visit");
        EXPECT_EQ(error->line, c.line);
        // A part is enough, so the rest of a message can be reworded, or gain a suggestion,
        // without touching the table.
        EXPECT_NE(error->message.find(c.fragment), std::string::npos) << error->message;
        EXPECT_EQ(error->Text(), "bad.visit:" + std::to_string(c.line) + ": " + error->message);
    }
}

TEST(VisitScriptTest, UnknownCommandTextNamesFileAndLine) {
    const auto result = ParseVisitScript("launch\n# set-up\nfrobnicate 1 2\n", "scripts/a.visit");
    const VisitParseError* error = Failed(result);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->Text(), "scripts/a.visit:3: unknown command \"frobnicate\"");
}

// Keeps an error readable when a script holds a very long word: of 300 characters the message
// quotes the first 40 and then three dots.
TEST(VisitScriptTest, LongWordsAreShortenedInMessages) {
    const std::string word(300, 'x');
    const auto result = ParseVisitScript("wait " + word, "long.visit");
    const VisitParseError* error = Failed(result);
    ASSERT_NE(error, nullptr);
    // Compared in full, since a mere search for the first 40 characters would also succeed on an
    // unshortened word.
    EXPECT_EQ(error->message,
              "wait: SECONDS must be a number, got \"" + std::string(40, 'x') + "...\"");
}

// The script line is network "a\"b", which reads as the word a"b. The message puts the backslash
// back, so that the quote inside the word cannot be taken for the end of the quotation.
TEST(VisitScriptTest, MessagesEscapeQuotesInWords) {
    const auto result = ParseVisitScript("network \"a\\\"b\"", "q.visit");
    const VisitParseError* error = Failed(result);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message, "network: expected on or off, got \"a\\\"b\"");
}

// --- Splitting words ---

struct SplitCase {
    // A whole pref-text line; the verb is checked apart from the arguments.
    std::string_view line;
    Words args;  // of pref-text
};

// Quotes may open and close inside a word, which goes on until a blank outside them: a"b c"d is
// the one word ab cd. Within quotes a backslash escapes a quote or another backslash and is
// otherwise kept, so \n stays two characters. Outside quotes it is an ordinary character, and a
// quote after it still opens: C:\dir\"x y" gives C:\dir\x y. A "#" starts a comment just where a
// word could start, so a#b is whole, and a quote left open inside a comment is no error.
const SplitCase SplitCases[] = {
    {"pref-text k \"a b\"", {"k", "a b"}},
    {"pref-text k a\"b c\"d", {"k", "ab cd"}},
    {"pref-text k \"a\"\"b\"", {"k", "ab"}},
    {"pref-text k \"say \\\"hi\\\"\"", {"k", "say \"hi\""}},
    {"pref-text k \"a\\\\b\"", {"k", "a\\b"}},
    {"pref-text k \"a\\\\\"", {"k", "a\\"}},
    {"pref-text k \"a\\nb\\x\"", {"k", "a\\nb\\x"}},
    {"pref-text k C:\\dir\\\"x y\"", {"k", "C:\\dir\\x y"}},
    {"pref-text k \"\"", {"k", ""}},
    {"pref-text k \"  \"", {"k", "  "}},
    {"pref-text k \"#not a comment\"", {"k", "#not a comment"}},
    {"pref-text k a#b", {"k", "a#b"}},
    {"pref-text k v # a comment \"unclosed", {"k", "v"}},
    {"pref-text k v #", {"k", "v"}},
    {"pref-text k v#x # a comment", {"k", "v#x"}},
    {"pref-text\tk\t\tv\t", {"k", "v"}},
    {"   pref-text   k   v   ", {"k", "v"}},
    {"pref-text k \"\tx\"", {"k", "\tx"}},
    {"pref-text k \"こんにちは 世界\"", {"k", "こんにちは 世界"}},
    {"pref-text \"a key\" \"\xF0\x9F\x8F\xAF\"", {"a key", "\xF0\x9F\x8F\xAF"}},
};

// pref-text carries all these rows because its second argument may be empty, blank or contain "#",
// so what is compared is the splitting and not a rule on the value.
TEST(VisitScriptTest, SplitsWordsWithQuotesAndComments) {
    for (const SplitCase& c : SplitCases) {
        SCOPED_TRACE(std::string(c.line));
        const auto result = ParseVisitScript(c.line, "split.visit");
        const VisitScript* script = Parsed(result);
        ASSERT_NE(script, nullptr) << Describe(result);
        ASSERT_EQ(script->commands.size(), 1u);
        EXPECT_EQ(script->commands[0].verb, "pref-text");
        EXPECT_EQ(script->commands[0].args, c.args);
    }
}

// Quotes affect how a word is split off, not what it means: a quoted "expect" is still the verb,
// and the quoted word after it still chooses the expectation.
TEST(VisitScriptTest, QuotedVerbAndExpectationAreWords) {
    const auto result = ParseVisitScript("\"expect\" \"screen\" Home", "q.visit");
    const VisitScript* script = Parsed(result);
    ASSERT_NE(script, nullptr) << Describe(result);
    ASSERT_EQ(script->commands.size(), 1u);
    EXPECT_EQ(script->commands[0].kind, "screen");
    EXPECT_EQ(script->commands[0].args, Words{"Home"});
}

// --- Whole scripts: lines, blanks, comments, line ends ---

struct ScriptCase {
    // Shown in failures instead of the text, which may consist of nothing but blanks or invisible
    // bytes.
    std::string_view name;
    std::string_view text;
    // Empty where the text holds no command; such a script is still valid and is not an error.
    std::vector<int> lines;  // of the commands read
};

const ScriptCase ScriptCases[] = {
    {"empty text", "", {}},
    {"only blanks and comments", "\n   \n\t\n# note\n  # indented note\n", {}},
    {"blank and comment lines keep numbering", "launch\n\n# x\nwait 1\n", {1, 4}},
    {"no final line end", "launch\nquit", {1, 2}},
    {"CRLF line ends", "launch\r\n\r\nwait 1\r\nquit\r\n", {1, 3, 4}},
    {"mixed line ends", "launch\r\nwait 1\nquit\r\n", {1, 2, 3}},
    {"byte order mark", "\xEF\xBB\xBFlaunch\nquit\n", {1, 2}},
    {"byte order mark before a comment", "\xEF\xBB\xBF# visit\nlaunch\n", {2}},
    {"byte order mark alone", "\xEF\xBB\xBF", {}},
    {"many blank lines", "\n\n\n\n\n\n\n\n\nlaunch", {10}},
};

// Compares line numbers alone; what the commands contain is covered by the tables above.
TEST(VisitScriptTest, ReadsWholeScripts) {
    for (const ScriptCase& c : ScriptCases) {
        SCOPED_TRACE(std::string(c.name));
        const auto result = ParseVisitScript(c.text, "whole.visit");
        const VisitScript* script = Parsed(result);
        ASSERT_NE(script, nullptr) << Describe(result);
        // The label given by the caller is kept in the script, just as it is in an error.
        EXPECT_EQ(script->file, "whole.visit");
        std::vector<int> lines;
        // Collected in reading order, so the comparison also fails if commands were lost, doubled
        // or swapped.
        for (const VisitCommand& command : script->commands) lines.push_back(command.line);
        EXPECT_EQ(lines, c.lines);
    }
}

// Covers both ways a word can meet the line end: behind a closing quote and directly. A carriage
// return left in place would turn x into another text, or be refused as a control character, as
// happens in BadCases when one stands in the middle of a line.
TEST(VisitScriptTest, CrlfIsNotPartOfTheLastWord) {
    const auto result =
        ParseVisitScript("pref-text k \"a b\"\r\nexpect text T x\r\n", "crlf.visit");
    const VisitScript* script = Parsed(result);
    ASSERT_NE(script, nullptr) << Describe(result);
    ASSERT_EQ(script->commands.size(), 2u);
    // The extra parentheses keep the comma in the braces from splitting the macro's arguments.
    EXPECT_EQ(script->commands[0].args, (Words{"k", "a b"}));
    EXPECT_EQ(script->commands[1].args, (Words{"T", "x"}));
}

// Mixes plain commands with an expectation, and the latter has a comment behind it that must not
// show up among its arguments.
TEST(VisitScriptTest, KeepsCommandsInOrder) {
    const auto result = ParseVisitScript(
        "launch\nfix 139.75 35.68\nexpect screen HomeScene  # after start\ntap @OnVRStartButton\n",
        "order.visit");
    const VisitScript* script = Parsed(result);
    ASSERT_NE(script, nullptr) << Describe(result);
    ASSERT_EQ(script->commands.size(), 4u);
    EXPECT_EQ(script->commands[0].verb, "launch");
    EXPECT_EQ(script->commands[1].verb, "fix");
    EXPECT_EQ(script->commands[2].kind, "screen");
    EXPECT_EQ(script->commands[2].args, Words{"HomeScene"});
    EXPECT_EQ(script->commands[3].args, Words{"@OnVRStartButton"});
}

// --- Loading files ---

class LoadVisitScriptTest : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so each has a fresh directory and cannot see another's
    // files.
    void SetUp() override {
        // The clock's count serves as a name that differs from one test to the next, not as a
        // time.
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        dir_ =
            std::filesystem::temp_directory_path() / ("visit_script_test_" + std::to_string(stamp));
        std::filesystem::create_directories(dir_);
    }
    // Also runs after a fatal failure, so the directory does not stay behind. The overload with an
    // error code does not throw on a failed removal, which therefore cannot turn a passed test
    // into a failed one.
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    // Puts the bytes into the scratch directory unchanged and returns the full path. The stream is
    // a local, so it is flushed and closed before the caller gets the path and loads the file.
    std::filesystem::path Write(const std::string& name, std::string_view text) {
        const std::filesystem::path path = dir_ / name;
        // Binary, as text mode on some platforms would rewrite the line ends that the tests are
        // about.
        std::ofstream out(path, std::ios::binary);
        // Written by length and not as a C string, so the content may hold any byte, zero
        // included.
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        return path;
    }
    std::filesystem::path dir_;
};

// Byte order mark and CRLF line ends have to get through the loader and be dealt with as in text
// passed directly.
TEST_F(LoadVisitScriptTest, ReadsAFileInBinary) {
    const auto path = Write("ok.visit", "\xEF\xBB\xBFlaunch\r\nwait 1\r\n");
    const auto result = LoadVisitScript(path);
    const VisitScript* script = Parsed(result);
    ASSERT_NE(script, nullptr) << Describe(result);
    // The path becomes the script's label, in the form path.string() gives.
    EXPECT_EQ(script->file, path.string());
    ASSERT_EQ(script->commands.size(), 2u);
    // Were the carriage return left on the word, this would not be equal to "1".
    EXPECT_EQ(script->commands[1].args, Words{"1"});
}

// An error inside a file reads the same as one from ParseVisitScript, with the path in place of
// the label.
TEST_F(LoadVisitScriptTest, LabelsLineErrorsWithThePath) {
    const auto path = Write("bad.visit", "launch\nfrobnicate\n");
    const auto result = LoadVisitScript(path);
    const VisitParseError* error = Failed(result);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->Text(), path.string() + ":2: unknown command \"frobnicate\"");
}

TEST_F(LoadVisitScriptTest, MissingFileAndDirectoryAreErrorsOnLineZero) {
    // The first path is not created by the test; the second exists but is the scratch directory
    // itself, which some systems let a stream open although it cannot be read.
    for (const auto& path : {dir_ / "absent.visit", dir_}) {
        SCOPED_TRACE(path.string());
        const auto result = LoadVisitScript(path);
        const VisitParseError* error = Failed(result);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->line, 0);
        EXPECT_FALSE(error->message.empty());
        EXPECT_EQ(error->Text(), path.string() + ": " + error->message);
    }
}

// --- Numbers ---

struct NumberCase {
    // A word and the exact double it must become.
    std::string_view word;
    double value;
};

// The accepted forms are wider than plain decimals: a sign, a point at either end, leading zeros
// and an exponent in either case. The last two rows are the largest finite and the smallest
// positive double, both still in range. "0e-400" is zero whatever its exponent, so it must not be
// taken for an underflow.
TEST(ParseNumberTest, ReadsDecimalNumbers) {
    const NumberCase cases[] = {
        {"0", 0.0},
        {"7", 7.0},
        {"-2.5", -2.5},
        {"+1.5", 1.5},
        {"1.", 1.0},
        {".5", 0.5},
        {"-.5", -0.5},
        {"1e3", 1000.0},
        {"1E-3", 0.001},
        {"2.5e+2", 250.0},
        {"007", 7.0},
        {"139.7671", 139.7671},
        {"0e-400", 0.0},
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
        {"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(std::string(c.word));
        const auto value = ParseNumber(c.word);
        ASSERT_TRUE(value.has_value());
        // Exact on purpose: a decimal must give the nearest double, the same that the compiler
        // gives for the literal. A tolerance would hide a rounding mistake in the last place.
        EXPECT_EQ(*value, c.value);
    }
}

// Holds the values that a comparison with == cannot judge, or not fully, and that therefore do not
// fit in the table above.
TEST(ParseNumberTest, ReadsSignsOfZeroAndInfinity) {
    const auto negativeZero = ParseNumber("-0");
    ASSERT_TRUE(negativeZero.has_value());
    // -0.0 == 0.0 is true, so the sign bit is the way to see that the minus was kept.
    EXPECT_TRUE(std::signbit(*negativeZero));
    // Infinity may have either sign and any of these mixes of case.
    for (std::string_view word : {"inf", "INF", "+Inf", "-inf", "-INF"}) {
        SCOPED_TRACE(std::string(word));
        const auto value = ParseNumber(word);
        ASSERT_TRUE(value.has_value());
        EXPECT_TRUE(std::isinf(*value));
        // "+Inf" begins with a plus and so must come out positive; just a leading minus sets the
        // sign bit.
        EXPECT_EQ(std::signbit(*value), word[0] == '-');
    }
    for (std::string_view word : {"nan", "NaN", "NAN"}) {
        const auto value = ParseNumber(word);
        ASSERT_TRUE(value.has_value()) << word;
        // A nan is unequal even to itself, so EXPECT_EQ would fail on a correct result.
        EXPECT_TRUE(std::isnan(*value)) << word;
    }
}

// The whole word has to be a number: "1f", "1.2.3" and "1 " begin like one and are still refused.
// Out-of-range values are refused and not rounded, so "1e400" does not become infinity and
// "1e-400" does not become zero. Unlike infinity, nan takes no sign, and the long spelling
// "infinity" is not accepted.
TEST(ParseNumberTest, RefusesAnythingElse) {
    for (std::string_view word :
         {"",         "+",   "-",     ".",     "-.",     "e5",      ".e5",  "1e",
          "1e+",      "1e-", "1.2.3", "0x10",  "1,5",    " 1",      "1 ",   "--1",
          "+-1",      "-+1", "++1",   "1e400", "-1e400", "1e-400",  "-nan", "+nan",
          "infinity", "in",  "nan1",  "1f",    "1d",     "\xD9\xA1"}) {
        // The quotes in the message make the empty word and the ones with a blank visible.
        EXPECT_FALSE(ParseNumber(word).has_value()) << '"' << word << '"';
    }
}

// Both ends of the 64-bit range must be readable. The lowest value needs care in the reader: its
// digits alone, 9223372036854775808, are one more than the highest positive value, so reading them
// as positive and negating afterwards would overflow.
TEST(ParseIntegerTest, ReadsWholeRange) {
    const struct {
        std::string_view word;
        // Wider than the 32-bit limit that BadCases shows for ids and preference numbers; that
        // limit is thus applied on top of this reader's range.
        int64_t value;
    } cases[] = {
        {"0", 0},
        {"-0", 0},
        {"+7", 7},
        {"007", 7},
        {"-42", -42},
        {"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
    };
    for (const auto& c : cases) {
        const auto value = ParseInteger(c.word);
        // Fatal, because reading an empty optional below would be undefined.
        ASSERT_TRUE(value.has_value()) << c.word;
        EXPECT_EQ(*value, c.value) << c.word;
    }
}

// Words of a whole value in decimal or exponent form, "1.0" and "1e3", are refused, though
// ParseNumber takes such forms. The large numbers lie one step beyond each end of the range and
// further out; they must give no value, neither a wrapped nor a clamped one.
TEST(ParseIntegerTest, RefusesAnythingElse) {
    for (std::string_view word :
         {"", "+", "-", "1.0", "1e3", " 1", "1 ", "0x1", "+-1", "-+1", "--1", "++1", "1_000",
          "9223372036854775808", "-9223372036854775809", "99999999999999999999", "nan", "inf"}) {
        EXPECT_FALSE(ParseInteger(word).has_value()) << '"' << word << '"';
    }
}

}  // namespace
}  // namespace vesmara
