/*
 * Turns the text of a visit script into a list of checked commands, and builds the usage text from
 * the same table that does the checking. ParseVisitScript walks the text line by line and sends
 * each line through EncodingProblem, SplitWords and ReadCommand, in that order, since splitting
 * and column counts rely on valid UTF-8. ReadCommand picks the rows of Forms() that match the verb
 * and expectation and holds the arguments against them with FitsCount, ShapeAt and ArgProblem.
 * These helpers report a problem as text, empty for none, and the first one ends the parse, so a
 * half-read script is not returned. Arguments stay words in the command: numbers are parsed here
 * just to check them.
 */
#include "hosts/headless/VisitScript.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

namespace vesmara {

namespace {

// --- The command table ---

// What an argument must look like.
enum class Arg {
    Text,         // any word, also empty
    Name,         // any non-empty word
    Target,       // @Handler, Type.field, Type#N, a name or path, then /Child/Path
    Member,       // Type.member
    PngFile,      // a file name ending in .png
    Number,       // a finite decimal number
    Reading,      // a decimal number, nan or inf: sensor values and fixes
    NonNegative,  // a finite number from 0
    Integer,      // a 64-bit integer
    Int32,        // a 32-bit integer
    Count,        // an integer from 0
    Positive,     // an integer from 1
    Choice,       // one of `choices`
    Literal,      // exactly `name`
    Date,         // YYYY-MM-DD, a real date
    Time,         // HH:MM:SS
    Parameter,    // a screen parameter: text, integer, or Collections:N
};

// Describes one argument position in the table. The views own nothing; they point at string
// literals, which last as long as the program. For a Literal, `name` is also the exact word that
// the script must contain.
struct ArgShape {
    Arg kind;
    std::string_view name;     // shown in usage and errors; for an unnamed Choice, empty
    std::string_view choices;  // for Choice: the words, split by '|'
};

// The makers from here on keep the table rows short. They may share names with the enumerators, as
// Text and Arg::Text do, because Arg is a scoped enum.
constexpr ArgShape Text(std::string_view name) {
    return {Arg::Text, name, {}};
}
constexpr ArgShape Name(std::string_view name) {
    return {Arg::Name, name, {}};
}
constexpr ArgShape Num(std::string_view name) {
    return {Arg::Number, name, {}};
}
constexpr ArgShape Reading(std::string_view name) {
    return {Arg::Reading, name, {}};
}
constexpr ArgShape NonNeg(std::string_view name) {
    return {Arg::NonNegative, name, {}};
}
constexpr ArgShape Integer(std::string_view name) {
    return {Arg::Integer, name, {}};
}
constexpr ArgShape Int32(std::string_view name) {
    return {Arg::Int32, name, {}};
}
constexpr ArgShape Count(std::string_view name) {
    return {Arg::Count, name, {}};
}
constexpr ArgShape Positive(std::string_view name) {
    return {Arg::Positive, name, {}};
}
constexpr ArgShape Member(std::string_view name) {
    return {Arg::Member, name, {}};
}
// The word goes into `name`, where ArgProblem compares it with the argument and ArgSyntax prints
// it, in quotes when the text is for an error message.
constexpr ArgShape Word(std::string_view word) {
    return {Arg::Literal, word, {}};
}
constexpr ArgShape Param(std::string_view name) {
    return {Arg::Parameter, name, {}};
}
// Leaves the name empty on purpose: ArgSyntax then prints the choices themselves, such as on|off,
// and the error text begins with "expected" instead of a name.
constexpr ArgShape OneOf(std::string_view choices) {
    return {Arg::Choice, {}, choices};
}
constexpr ArgShape Target{Arg::Target, "TARGET", {}};
constexpr ArgShape OnOff = OneOf("on|off");

constexpr std::string_view Orientations =
    "portrait|portrait-upside-down|landscape-left|landscape-right|face-up|face-down|unknown";
// Has a name, unlike the OneOf shapes, because the list is too long for a usage row. The row shows
// NAME, and VisitLanguageUsage prints the words once at the end.
constexpr ArgShape Orientation{Arg::Choice, "NAME", Orientations};

// How many arguments a form takes: the first `required`, then optional ones in groups of
// `group`, each group nested in the one before ([ALT [ACCURACY]]); or, when `repeats`, the
// last `group` arguments again and again ([KEY VALUE]...).
struct Arity {
    // Must not exceed the number of listed arguments, because ArgsSyntax indexes the list up to
    // this count.
    int required = -1;  // -1: all of them
    // Must be at least 1, as FitsCount and ShapeAt take a remainder by it.
    int group = 1;
    bool repeats = false;
};

// Takes exactly the listed arguments: Required turns the -1 into the size of the list, and without
// `repeats` that size is the upper limit too.
constexpr Arity All{};
// Optional arguments come one at a time: From(2) with four listed takes 2, 3 or 4.
constexpr Arity From(int required) {
    return {required, 1, false};
}
// Optional arguments come in whole groups: Together(1, 2) with three listed takes 1 or 3, but not
// 2.
constexpr Arity Together(int required, int group) {
    return {required, group, false};
}
// Has no upper limit. Repeat(1, 2) takes 1, 3, 5 and so on; Repeat(2) takes 2 or more, with the
// last shape used for each further argument.
constexpr Arity Repeat(int required, int group = 1) {
    return {required, group, true};
}

// One row of the table. Rows are filled by position, so the order of these fields is the order of
// the columns in Forms().
struct Form {
    std::string_view verb;
    std::string_view kind;  // the expectation, for "expect"
    std::vector<ArgShape> args;
    Arity arity;
    std::string_view help;
};

// Every command and expectation. A verb (or expectation) with several forms lists them one
// after another; a line is read by the first form it fits.
const std::vector<Form>& Forms() {
    // clang-format off
    static const std::vector<Form> forms = {
        // verb, expectation, arguments, arity, what it does
        // Runs
        {"launch", "", {}, All, "load the first screen and its managers"},
        {"quit", "", {}, All, "end as the phone ends the app; preferences are written"},
        {"kill", "", {}, All, "end the process at once; nothing more is written"},
        {"wait", "", {NonNeg("SECONDS")}, All, "run the simulated clock for SECONDS"},
        {"frames", "", {Count("N")}, All, "run N frames"},
        // Location
        {"fix", "", {Reading("LON"), Reading("LAT"), Reading("ALT"), Reading("ACCURACY")}, From(2),
            "newest location data, timestamped now"},
        {"fix", "", {Word("none")}, All, "no location data, timestamp 0"},
        {"location", "", {Word("ready")}, All, "the location service starts at once"},
        {"location", "", {Word("slow"), NonNeg("SECONDS")}, All,
            "the service initialises for SECONDS after each start"},
        {"location", "", {Word("failed")}, All, "the service fails each time it is started"},
        {"location-enabled", "", {OneOf("yes|no")}, All, "whether the phone's location is on"},
        {"permission", "", {OneOf("granted|denied")}, All, "the answer to the location permission"},
        // Phone
        {"network", "", {OnOff}, All, "whether the network is reachable"},
        {"phone-language", "", {Int32("ID")}, All, "the phone's language, a LanguageId number"},
        {"installed", "", {Name("PACKAGE")}, All, "an application installed on the phone"},
        {"analytics-check", "", {OneOf("available|failed|pending")}, All,
            "the analytics dependency check's answer"},
        {"clock", "", {{Arg::Date, "YYYY-MM-DD", {}}, {Arg::Time, "HH:MM:SS", {}}}, All,
            "the phone's local date and time from now on"},
        {"screen", "", {Positive("W"), Positive("H")}, All, "the screen size in pixels"},
        {"safe-area", "", {Num("X"), Num("Y"), NonNeg("W"), NonNeg("H")}, All,
            "the screen's safe area in pixels"},
        {"orientation", "", {Orientation}, All, "the screen orientation"},
        {"device-orientation", "", {Orientation}, All, "the phone's physical orientation"},
        // Sensors
        {"gyro", "", {OnOff}, All, "whether the phone has a working gyroscope"},
        {"compass", "", {OnOff}, All, "whether the phone has a working compass"},
        {"attitude", "", {Reading("X"), Reading("Y"), Reading("Z"), Reading("W")}, All,
            "a gyroscope attitude, timestamped now"},
        {"gravity", "", {Reading("X"), Reading("Y"), Reading("Z")}, All,
            "a gravity reading, timestamped now"},
        {"compass-reading", "",
            {Reading("MAGNETIC"), Reading("TRUE"), Reading("RX"), Reading("RY"), Reading("RZ")},
            All, "headings and raw field, timestamped now"},
        // Preferences and direct access
        {"pref-int", "", {Name("KEY"), Int32("N")}, All, "store an integer preference"},
        {"pref-text", "", {Name("KEY"), Text("TEXT")}, All, "store a text preference"},
        {"pref-clear", "", {}, All, "delete every preference"},
        {"set", "", {Member("Type.field"), Text("VALUE")}, Repeat(2),
            "set a field of the first live Type or class"},
        {"call", "", {Member("Type.Operation"), Text("ARG")}, Repeat(1),
            "call an operation on the first live Type or class"},
        {"push", "", {Name("NAME"), Name("KEY"), Param("VALUE")}, Repeat(1, 2),
            "push a screen with a table (Collections:N: record N)"},
        {"replace", "", {Name("NAME"), Name("KEY"), Param("VALUE")}, Repeat(1, 2),
            "replace the whole stack with a screen and a table"},
        // Visitor actions
        {"tap", "", {Target}, All, "press the first active button in TARGET's tree"},
        {"toggle", "", {Target, OnOff}, All, "switch a toggle on or off"},
        {"touch", "", {Num("X"), Num("Y")}, All, "touch down and up at a screen point"},
        {"touch-down", "", {Num("X"), Num("Y")}, All, "put a finger down"},
        {"touch-move", "", {Num("X"), Num("Y")}, All, "move the finger"},
        {"touch-up", "", {}, All, "lift the finger"},
        {"drag", "", {Num("X1"), Num("Y1"), Num("X2"), Num("Y2"), NonNeg("SECONDS")}, From(4),
            "press, move over SECONDS and release"},
        {"screenshot", "", {{Arg::PngFile, "FILE.png", {}}}, All, "write what the screen shows"},
        // Expectations: screens, log, reports and addresses
        {"expect", "screen", {Name("NAME")}, All, "the shown screen"},
        {"expect", "stack", {Name("NAME")}, Repeat(1), "the scene stack, bottom first"},
        {"expect", "log", {Text("TEXT")}, All, "a log line equal to TEXT after the cursor"},
        {"expect", "log-contains", {Text("TEXT")}, All, "a log line holding TEXT after the cursor"},
        {"expect", "no-log", {Text("TEXT")}, All, "no log line equal to TEXT after the cursor"},
        {"expect", "analytics", {Name("SCREEN")}, All, "a current-screen report after the cursor"},
        {"expect", "no-analytics", {}, All, "no report after the cursor"},
        {"expect", "analytics-count", {Name("SCREEN"), Count("N")}, All,
            "N reports of SCREEN in the whole run"},
        {"expect", "url", {Name("URL")}, All, "an address equal to URL opened after the cursor"},
        {"expect", "url-prefix", {Text("TEXT")}, All, "an address starting with TEXT opened"},
        {"expect", "url-contains", {Text("TEXT")}, All, "an address containing TEXT opened"},
        {"expect", "no-url", {}, All, "no address opened after the cursor"},
        // Expectations: stored state
        {"expect", "pref", {Name("KEY"), Text("VALUE")}, All, "a preference in memory"},
        {"expect", "no-pref", {Name("KEY")}, All, "no such preference in memory"},
        {"expect", "stored", {Name("KEY"), Text("VALUE")}, All, "a preference in the file on disk"},
        {"expect", "collection", {Int32("N")}, Repeat(0), "the stored collection; no N: empty"},
        {"expect", "param", {Name("KEY"), Text("VALUE")}, All, "an entry of the screen's table"},
        {"expect", "no-param", {Name("KEY")}, All, "no such entry in the screen's table"},
        // Expectations: layout
        {"expect", "text-key", {Target, Name("KEY")}, All, "a label shows the text for KEY"},
        {"expect", "anchors", {Target, Num("MINX"), Num("MINY"), Num("MAXX"), Num("MAXY")}, All,
            "a rectangle's anchors"},
        {"expect", "scale-weight", {Num("W")}, All, "the screen's canvas scaler match weight"},
        // Expectations: services and devices
        {"expect", "location", {OneOf("running|stopped"), Num("ACCURACY"), Num("DISTANCE")},
            Together(1, 2), "the location service, and what it was started with"},
        {"expect", "permission-request", {Integer("CODE")}, All, "a permission request with CODE"},
        {"expect", "no-permission-request", {}, All, "no permission request"},
        {"expect", "sleep", {OneOf("never|system")}, All, "the display's sleep timeout"},
        {"expect", "file", {Name("PATTERN")}, All, "a file the run wrote (* within a name)"},
        {"expect", "scan", {Name("PATTERN")}, All, "a file handed to the media scanner"},
        {"expect", "sound", {Name("NAME"), Count("N")}, All, "times an audio source has played"},
        {"expect", "image", {Target, Name("PATH")}, All, "the resource path of an image's picture"},
        {"expect", "map-centre", {Num("LON"), Num("LAT")}, All, "the map view's centre"},
        {"expect", "map-language", {Name("CODE")}, All, "the map view's language"},
        {"expect", "compass", {OnOff}, All, "the compass as the system last set it"},
        {"expect", "gyro", {OnOff}, All, "the gyroscope as the system last set it"},
        {"expect", "orientation", {Orientation}, All, "the screen orientation"},
        {"expect", "alarm", {Count("N")}, All, "times the alarm has played"},
        // Expectations: objects and fields
        {"expect", "position", {Target, Num("X"), Num("Y"), Num("Z"), NonNeg("TOL")}, From(4),
            "local position, each part within TOL (0.001)"},
        {"expect", "world-position", {Target, Num("X"), Num("Y"), Num("Z"), NonNeg("TOL")}, From(4),
            "world position, each part within TOL (0.001)"},
        {"expect", "rotation", {Target, Num("X"), Num("Y"), Num("Z"), Num("W"), NonNeg("TOL")},
            From(5), "local rotation, q or -q, within TOL (0.001)"},
        {"expect", "ortho-size", {Target, Num("SIZE"), NonNeg("TOL")}, From(2),
            "a camera's orthographic size within TOL (0.001)"},
        {"expect", "template", {Target, Name("PATH")}, All, "the template an object was made from"},
        {"expect", "exists", {Target}, All, "the object exists"},
        {"expect", "missing", {Target}, All, "the object does not exist"},
        {"expect", "active", {Target}, All, "the object is active in the scene"},
        {"expect", "inactive", {Target}, All, "the object exists and is not active"},
        {"expect", "text", {Target, Text("TEXT")}, All, "a label's text"},
        {"expect", "toggle", {Target, OnOff}, All, "a toggle's state"},
        {"expect", "field", {Member("Type.member"), Text("VALUE")}, Repeat(2),
            "a field or query of the first live Type or class"},
    };
    // clang-format on
    return forms;
}

// --- Words ---

bool IsDigit(char c) {
    // Compares with ASCII bounds instead of calling std::isdigit, which must not be given the
    // negative values that bytes of UTF-8 text can have where char is signed.
    return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// Changes ASCII letters only; the bytes of other UTF-8 characters pass through as they are.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Refuses a sign as well as an empty word. Callers rely on this where ParseInteger alone would let
// "+2" through.
bool IsDigits(std::string_view word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), IsDigit);
}

// The sizes are compared first because this form of std::equal reads as many characters from `b`
// as `a` has.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

// A C++ identifier: type, field, operation and handler names.
bool IsIdentifier(std::string_view word) {
    // The empty test has to come first, since word[0] is read right after it.
    if (word.empty() || IsDigit(word[0])) return false;
    return std::all_of(word.begin(), word.end(),
                       [](char c) { return IsLetter(c) || IsDigit(c) || c == '_'; });
}

// Splits at the first dot and needs an identifier on both sides. "A.b.c" fails because the rest,
// "b.c", still holds a dot, which no identifier may contain.
bool IsMember(std::string_view word) {
    const size_t dot = word.find('.');
    return dot != std::string_view::npos && IsIdentifier(word.substr(0, dot)) &&
           IsIdentifier(word.substr(dot + 1));
}

// A word for a message: quoted, with quotes and backslashes escaped, cut after 40 characters.
std::string Quote(std::string_view word) {
    constexpr int MaxCharacters = 40;
    std::string out = "\"";
    int characters = 0;
    for (size_t i = 0; i < word.size(); ++i) {
        const auto byte = static_cast<unsigned char>(word[i]);
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so only the others are counted
        // and the cut never lands inside a character. A word of 40 characters is shown whole; the
        // 41st is replaced by the dots. Added backslashes are not counted.
        if ((byte & 0xC0) != 0x80 && ++characters > MaxCharacters) {
            out += "...";
            break;
        }
        if (word[i] == '"' || word[i] == '\\') out += '\\';
        out += word[i];
    }
    return out + "\"";
}

bool IsLeapYear(int year) {
    // By this rule 2024 and 2000 are leap years and 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be from 1 to 12, as it indexes the array; IsDate tests that before it calls.
int DaysInMonth(int year, int month) {
    constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : Days[month - 1];
}

// The digits of `word` from `start`, `count` of them, as a number; -1 when one is not a digit.
int DigitsAt(std::string_view word, size_t start, size_t count) {
    // The caller makes sure that start + count lies within the word. IsDate and IsTime do so by
    // testing the exact length first. With at most four digits the value cannot overflow an int.
    int value = 0;
    for (size_t i = start; i < start + count; ++i) {
        if (!IsDigit(word[i])) return -1;
        value = value * 10 + (word[i] - '0');
    }
    return value;
}

bool IsDate(std::string_view word) {
    if (word.size() != 10 || word[4] != '-' || word[7] != '-') return false;
    const int year = DigitsAt(word, 0, 4);
    const int month = DigitsAt(word, 5, 2);
    const int day = DigitsAt(word, 8, 2);
    // A field with a non-digit arrives as -1 and fails its lower bound. The order matters, because
    // DaysInMonth may be asked only about a valid month. "2023-02-29" fails here, since that
    // February has 28 days, while "2024-02-29" passes.
    return year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

bool IsTime(std::string_view word) {
    if (word.size() != 8 || word[2] != ':' || word[5] != ':') return false;
    const int hours = DigitsAt(word, 0, 2);
    const int minutes = DigitsAt(word, 3, 2);
    const int seconds = DigitsAt(word, 6, 2);
    // The tests against 0 catch the -1 that DigitsAt gives for a non-digit. A leap second,
    // "23:59:60", is refused.
    return hours >= 0 && hours < 24 && minutes >= 0 && minutes < 60 && seconds >= 0 && seconds < 60;
}

bool HasChoice(std::string_view choices, std::string_view word) {
    size_t start = 0;
    while (true) {
        const size_t bar = choices.find('|', start);
        // For the last choice `bar` is npos, and the huge count that results is cut by substr to
        // the end of the text. Whole choices are compared, so with "on|off" neither "o" nor
        // "on|off" matches.
        if (choices.substr(start, bar - start) == word) return true;
        if (bar == std::string_view::npos) return false;
        start = bar + 1;
    }
}

// "a|b|c" as "a, b or c".
std::string ChoiceList(std::string_view choices) {
    std::string out(choices);
    const size_t last = out.rfind('|');
    if (last == std::string::npos) return out;
    // The last bar is replaced first, which leaves the loop with only bars that become commas:
    // "a|b|c" turns into "a|b or c", then "a, b or c".
    out.replace(last, 1, " or ");
    for (size_t bar = out.find('|'); bar != std::string::npos; bar = out.find('|', bar))
        out.replace(bar, 1, ", ");
    return out;
}

// @Handler, Type#N or a name, then /Child/Path; a leading / is a path from the root, by names
// only. A # after something that is not a type name ("Item (2)#b") is part of an object name.
std::string TargetProblem(std::string_view target) {
    if (target.empty()) return "TARGET must not be empty";
    const std::string bad = "bad TARGET " + Quote(target) + ": ";
    std::string_view path = target;
    const bool fromRoot = path.front() == '/';
    // Without its leading slash a root path can go through the same name check as the others. A
    // lone "/" leaves nothing and is reported as an empty name.
    if (fromRoot) path.remove_prefix(1);
    for (size_t start = 0;;) {
        const size_t slash = path.find('/', start);
        // Catches "A//B" and also "A/", where `start` equals the size and substr gives an empty
        // view. After this loop every name has at least one character, so first.front() below has
        // something to read.
        if (path.substr(start, slash - start).empty()) return bad + "an empty name in the path";
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    if (fromRoot) return {};
    // Only the first name can have a special form; the names after it are plain children.
    // Type.field gets no check of its own here and passes as an ordinary name.
    const std::string_view first = path.substr(0, path.find('/'));
    if (first.front() == '@') {
        if (!IsIdentifier(first.substr(1))) return bad + "expected @Handler with a handler name";
        return {};
    }
    if (const size_t hash = first.find('#');
        hash != std::string_view::npos && IsIdentifier(first.substr(0, hash))) {
        const std::string_view index = first.substr(hash + 1);
        const auto number = ParseInteger(index);
        // IsDigits refuses "+2", which ParseInteger would take; `number` is empty when the digits
        // overflow 64 bits; the last test keeps the index within 32 bits. So "Type#0" passes,
        // while "Type#" and "Type#-1" do not.
        if (!IsDigits(index) || !number || *number > std::numeric_limits<int32_t>::max())
            return bad + "expected Type#N with N a component index from 0";
    }
    return {};
}

// What is wrong with `word` as the argument `shape`; empty when nothing is.
std::string ArgProblem(const ArgShape& shape, std::string_view word) {
    const std::string got = ", got " + Quote(word);
    const std::string name(shape.name);
    switch (shape.kind) {
        case Arg::Text:
            return {};
        case Arg::Name:
            return word.empty() ? name + " must not be empty" : std::string();
        case Arg::Target:
            return TargetProblem(word);
        case Arg::Member:
            return IsMember(word) ? std::string() : "expected " + name + got;
        case Arg::PngFile:
            // The length must exceed 4, so a bare ".png" is refused; the same test keeps size() -
            // 4 from wrapping around on a short word. Upper case such as ".PNG" is accepted.
            return word.size() > 4 && EqualsIgnoringCase(word.substr(word.size() - 4), ".png")
                       ? std::string()
                       : "expected a file name ending in .png" + got;
        case Arg::Number:
        case Arg::NonNegative: {
            const auto value = ParseNumber(word);
            if (!value) return name + " must be a number" + got;
            // ParseNumber also reads nan and inf, which only Reading arguments may hold.
            if (!std::isfinite(*value)) return name + " must be a finite number" + got;
            // "-0" passes, because negative zero does not compare below 0.
            if (shape.kind == Arg::NonNegative && *value < 0)
                return name + " must not be negative" + got;
            return {};
        }
        case Arg::Reading:
            return ParseNumber(word) ? std::string() : name + " must be a number, nan or inf" + got;
        case Arg::Integer:
            return ParseInteger(word) ? std::string() : name + " must be an integer" + got;
        case Arg::Int32: {
            const auto value = ParseInteger(word);
            // 2147483647 passes and 2147483648 does not, although both fit the 64-bit result of
            // ParseInteger.
            const bool fits = value && *value >= std::numeric_limits<int32_t>::min() &&
                              *value <= std::numeric_limits<int32_t>::max();
            return fits ? std::string() : name + " must be a 32-bit integer" + got;
        }
        case Arg::Count: {
            const auto value = ParseInteger(word);
            // The upper limit is that of a 64-bit integer; beyond it ParseInteger gives no value
            // and the word is refused with the same message.
            return value && *value >= 0 ? std::string()
                                        : name + " must be a whole number from 0" + got;
        }
        case Arg::Positive: {
            const auto value = ParseInteger(word);
            return value && *value > 0 ? std::string()
                                       : name + " must be a whole number from 1" + got;
        }
        case Arg::Choice:
            if (HasChoice(shape.choices, word)) return {};
            if (shape.name.empty()) return "expected " + ChoiceList(shape.choices) + got;
            return name + " must be " + ChoiceList(shape.choices) + got;
        case Arg::Literal:
            return word == shape.name ? std::string() : "expected \"" + name + "\"" + got;
        case Arg::Date:
            return IsDate(word) ? std::string() : "expected a real date YYYY-MM-DD" + got;
        case Arg::Time:
            return IsTime(word) ? std::string()
                                : "expected a time HH:MM:SS from 00:00:00 to 23:59:59" + got;
        case Arg::Parameter: {
            constexpr std::string_view Record = "Collections:";
            // A value without this prefix is taken as it stands, even when empty. Once the prefix
            // has matched, cutting it off below stays within the word.
            if (word.substr(0, Record.size()) != Record) return {};
            const auto number = ParseInteger(word.substr(Record.size()));
            // A bare "Collections:" and "Collections:+3" fail IsDigits; a number too large for 64
            // bits fails the second test.
            return IsDigits(word.substr(Record.size())) && number
                       ? std::string()
                       : "Collections:N needs a collection number from 0" + got;
        }
    }
    return {};
}

// --- Forms ---

size_t Required(const Form& form) {
    return form.arity.required < 0 ? form.args.size() : static_cast<size_t>(form.arity.required);
}

// Decides by count alone, without looking at the words. ReadCommand uses it to tell a wrong count
// from a wrong argument.
bool FitsCount(const Form& form, size_t count) {
    const size_t required = Required(form);
    if (count < required) return false;
    if (!form.arity.repeats && count > form.args.size()) return false;
    // What goes beyond the required arguments must fill whole groups. For push, with 1 required
    // and groups of 2, four arguments leave 3 % 2 = 1 and are refused: a KEY has no VALUE.
    return (count - required) % static_cast<size_t>(form.arity.group) == 0;
}

// The argument shape for position `index`, past the listed ones for repeating forms.
const ArgShape& ShapeAt(const Form& form, size_t index) {
    const size_t listed = form.args.size();
    if (index < listed) return form.args[index];
    const size_t group = static_cast<size_t>(form.arity.group);
    // Steps through the last `group` shapes in turn. For push, three are listed with a group of 2,
    // so index 3 gives 1 + (3 - 1) % 2 = 1, the KEY, and index 4 gives 2, the VALUE.
    return form.args[listed - group + (index - (listed - group)) % group];
}

std::string ArgSyntax(const ArgShape& shape, bool quoteWords) {
    // Error messages quote fixed words to set them apart from placeholders: "slow" SECONDS. The
    // usage text leaves the quotes out.
    if (shape.kind == Arg::Literal && quoteWords) return "\"" + std::string(shape.name) + "\"";
    if (shape.kind == Arg::Choice && shape.name.empty()) return std::string(shape.choices);
    return std::string(shape.name);
}

// The arguments as usage shows them: LON LAT [ALT [ACCURACY]], NAME [KEY VALUE]..., NAME...,
// [ARG...]
std::string ArgsSyntax(const Form& form, bool quoteWords) {
    std::string out;
    auto add = [&out](const std::string& piece) {
        if (!out.empty()) out += ' ';
        out += piece;
    };
    const size_t listed = form.args.size();
    const size_t required = Required(form);
    const auto group = static_cast<size_t>(form.arity.group);
    for (size_t i = 0; i < required; ++i) add(ArgSyntax(form.args[i], quoteWords));
    // Nothing is optional here, so the dots join the last argument without a space, as in NAME...
    if (form.arity.repeats && required >= listed) {
        out += "...";
    } else if (form.arity.repeats && group == 1 && required + 1 == listed) {
        // A single optional argument that repeats has its dots inside the brackets, as for call:
        // Type.Operation [ARG...].
        add("[" + ArgSyntax(form.args[required], quoteWords) + "...]");
    } else if (form.arity.repeats) {
        std::string optional = "[";
        for (size_t i = required; i < listed; ++i)
            optional += (i > required ? " " : "") + ArgSyntax(form.args[i], quoteWords);
        // A group repeats as a whole, so the dots follow the bracket: push gives NAME [KEY
        // VALUE]...
        add(optional + "]...");
    } else {
        // Each group opens a bracket that stays open until the end, because a later group can be
        // given only when the earlier ones are. The forms of `fix` with numbers add "[ALT" and
        // "[ACCURACY", and then both brackets close as "]]".
        size_t open = 0;
        for (size_t i = required; i < listed; i += group, ++open) {
            std::string optional = "[";
            for (size_t j = i; j < i + group && j < listed; ++j)
                optional += (j > i ? " " : "") + ArgSyntax(form.args[j], quoteWords);
            add(optional);
        }
        out += std::string(open, ']');
    }
    return out;
}

// Names the command in messages and usage: the verb alone, or both words for an expectation, as in
// "expect screen".
std::string Label(const Form& form) {
    return form.kind.empty() ? std::string(form.verb)
                             : std::string(form.verb) + " " + std::string(form.kind);
}

std::string Syntax(const Form& form) {
    const std::string args = ArgsSyntax(form, false);
    return args.empty() ? Label(form) : Label(form) + " " + args;
}

// The forms of one verb and expectation, as "A, B or C".
std::string Alternatives(const std::vector<const Form*>& forms) {
    std::string out;
    for (size_t i = 0; i < forms.size(); ++i) {
        // " or " goes before the last form and a comma before the others. The three location forms
        // give: "ready", "slow" SECONDS or "failed".
        if (i > 0) out += i + 1 == forms.size() ? " or " : ", ";
        const std::string args = ArgsSyntax(*forms[i], true);
        out += args.empty() ? "no arguments" : args;
    }
    return out;
}

std::string ArgumentCount(size_t count) {
    if (count == 0) return "no arguments";
    return std::to_string(count) + (count == 1 ? " argument" : " arguments");
}

// The edit distance of two short words, for suggestions.
size_t Distance(std::string_view a, std::string_view b) {
    // A single row of the usual table is enough. Before step i, row[j] holds the distance from the
    // first i - 1 letters of `a` to the first j letters of `b`; the step overwrites it for i
    // letters.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // Keeps the value up and to the left, which the write to row[j - 1] has already destroyed
        // by the time it is needed.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            // The three choices are to drop a letter of `a`, to insert one of `b`, or to replace
            // one, which costs nothing when the letters are equal. "tp" against "tap" ends at 1.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// ` (did you mean "x"?)` for the closest known word within two edits, else empty.
std::string Suggestion(std::string_view word, const std::vector<std::string_view>& known) {
    constexpr size_t MaxEdits = 2;
    // Saves the work for long words. The table's words are far shorter, so none could be within
    // two edits.
    if (word.size() > 40) return {};
    std::string_view best;
    size_t bestDistance = MaxEdits + 1;
    for (std::string_view candidate : known) {
        const size_t distance = Distance(word, candidate);
        // The strict comparison keeps the earlier of two equally close words. The second test
        // refuses a candidate when the edits would amount to replacing all of it.
        if (distance < bestDistance && distance < candidate.size()) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best.empty() ? std::string() : " (did you mean " + Quote(best) + "?)";
}

// --- Lines ---

// The column (in characters, from 1) of byte `offset` of `line`.
int ColumnAt(std::string_view line, size_t offset) {
    // Continuation bytes are not counted, so after a two-byte character in column 1 the next one
    // is in column 2. A tab counts as one column.
    int column = 1;
    for (size_t i = 0; i < offset && i < line.size(); ++i)
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++column;
    return column;
}

// Invalid UTF-8 or a control character other than tab in `line`; empty when there is none.
std::string EncodingProblem(std::string_view line) {
    for (size_t i = 0; i < line.size();) {
        const auto lead = static_cast<unsigned char>(line[i]);
        if (lead < 0x80) {
            // A carriage return inside a line is reported too; ParseVisitScript removes just the
            // one at the end of a line beforehand.
            if ((lead < 0x20 && lead != '\t') || lead == 0x7F) {
                // Holds "U+" with four digits and the closing zero, seven bytes in all.
                char code[8];
                std::snprintf(code, sizeof code, "U+%04X", lead);
                return "control character " + std::string(code) + " at column " +
                       std::to_string(ColumnAt(line, i));
            }
            ++i;
            continue;
        }
        // The length of the sequence and the range its second byte must lie in, which rules
        // out overlong forms, surrogates and values past U+10FFFF.
        size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        // C0 and C1 could only start overlong forms, so two-byte sequences begin at C2. Those two,
        // stray continuation bytes and F5 to FF match no branch and leave the length at 0, which
        // makes the sequence invalid.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        }
        // The length is tested before the loop so that a sequence cut off by the end of the line
        // is not read past it.
        bool valid = length > 0 && i + length <= line.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(line[i + k]);
            // Only the second byte has the narrowed range; the later ones may be anything from 80
            // to BF. ED A0 80, a surrogate, fails here because after ED the second byte may go up
            // to 9F only.
            valid = k == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
        }
        if (!valid) return "invalid UTF-8 at column " + std::to_string(ColumnAt(line, i));
        i += length;
    }
    return {};
}

// Splits `line` into words (see the header); returns a problem, or empty.
std::string SplitWords(std::string_view line, std::vector<std::string>& words) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    size_t i = 0;
    while (true) {
        while (i < line.size() && isBlank(line[i])) ++i;
        // A # is tested for only where a word would start, so the one in "Type#2" belongs to its
        // word. A quoted "#x" starts with the quote and is an argument as well.
        if (i == line.size() || line[i] == '#') return {};
        std::string word;
        while (i < line.size() && !isBlank(line[i])) {
            // Quotes may open and close within a word without ending it: ab"c d"e gives the single
            // word "abc de". Outside quotes a backslash is an ordinary character.
            if (line[i] != '"') {
                word += line[i++];
                continue;
            }
            const size_t opened = i++;
            while (true) {
                if (i == line.size())
                    return "unterminated quote (opened at column " +
                           std::to_string(ColumnAt(line, opened)) + ")";
                const char c = line[i];
                if (c == '\\' && i + 1 < line.size() &&
                    (line[i + 1] == '"' || line[i + 1] == '\\')) {
                    word += line[i + 1];
                    i += 2;
                } else if (c == '"') {
                    ++i;
                    break;
                } else {
                    word += c;
                    ++i;
                }
            }
        }
        // Reached for "" too, which gives an empty word. That is how a script passes an empty text
        // argument.
        words.push_back(std::move(word));
    }
}

// Checks `words` (at least one) against the table and fills `command`; returns a problem, or
// empty.
std::string ReadCommand(std::vector<std::string> words, VisitCommand& command) {
    // `command` must come in fresh: for a verb other than "expect" its `kind` is not set here, and
    // the lookup below needs it empty to match the rows.
    command.verb = std::move(words[0]);
    size_t first = 1;
    const bool isExpect = command.verb == "expect";
    if (isExpect) {
        if (words.size() < 2) return "expect: missing the expectation, as in: expect screen NAME";
        command.kind = std::move(words[1]);
        first = 2;
    }
    // The words are moved out, so from here on they are to be read through `command`. The `args`
    // reference below is taken after this assignment.
    command.args.assign(std::make_move_iterator(words.begin() + static_cast<std::ptrdiff_t>(first)),
                        std::make_move_iterator(words.end()));
    const auto& args = command.args;

    // Collects pointers to the rows that share this verb and expectation, in table order. They
    // stay valid because the table is a static that is not changed after it is built.
    std::vector<const Form*> forms;
    for (const Form& form : Forms())
        if (form.verb == command.verb && form.kind == command.kind) forms.push_back(&form);
    if (forms.empty()) {
        std::vector<std::string_view> known;
        for (const Form& form : Forms())
            if (isExpect && form.verb == "expect") {
                known.push_back(form.kind);
            } else if (!isExpect && form.kind.empty()) {
                known.push_back(form.verb);
            }
        // The loop adds just the verbs without an expectation, so "expect" itself has to be added
        // for a slip such as "expct" to be answered.
        if (!isExpect) known.push_back("expect");
        return isExpect
                   ? "unknown expectation " + Quote(command.kind) + Suggestion(command.kind, known)
                   : "unknown command " + Quote(command.verb) + Suggestion(command.verb, known);
    }

    // The first form the arguments fit wins; otherwise say what was wrong with the form the
    // count picks, or list every form when the count alone does not pick one.
    const Form* chosen = nullptr;
    std::string problem;
    size_t badIndex = 0;
    size_t fitting = 0;
    for (const Form* form : forms) {
        if (!FitsCount(*form, args.size())) continue;
        ++fitting;
        std::string formProblem;
        size_t index = 0;
        for (; index < args.size(); ++index) {
            formProblem = ArgProblem(ShapeAt(*form, index), args[index]);
            if (!formProblem.empty()) break;
        }
        // Success on the first form that fits. `command` already holds the verb, kind and
        // arguments, so nothing is left to fill in.
        if (formProblem.empty()) return {};
        // Only the problem of the first form with a fitting count is kept, and `badIndex` belongs
        // to that form.
        if (!chosen) {
            chosen = form;
            problem = std::move(formProblem);
            badIndex = index;
        }
    }
    const std::string label = Label(*forms.front()) + ": ";
    // With exactly one fitting form `chosen` is set, because a form without a problem would have
    // returned above. "fix 13 north" fits only the form with numbers, so the message is about LAT.
    if (fitting == 1) {
        const Arg badKind = ShapeAt(*chosen, badIndex).kind;
        // When a verb has several forms, a wrong fixed word or choice may mean that another form
        // was intended, so the whole list is more use. "fix nowhere" fits only the form "none" by
        // count, but the answer names both forms.
        if (forms.size() == 1 || (badKind != Arg::Choice && badKind != Arg::Literal))
            return label + problem;
    }
    // A form picked by its leading word ("location slow") but given the wrong count.
    for (const Form* form : forms) {
        // "location slow" has the right count for "ready" and "failed", whose complaints would
        // mislead. This finds the form that starts with "slow" and says: expected "slow" SECONDS
        // (got 1 argument).
        if (!args.empty() && !form->args.empty() && form->args[0].kind == Arg::Literal &&
            form->args[0].name == args[0] && !FitsCount(*form, args.size()))
            return label + "expected " + ArgsSyntax(*form, true) + " (got " +
                   ArgumentCount(args.size()) + ")";
    }
    std::string message = label + "expected " + Alternatives(forms);
    // No form had a fitting count, so the count is the news. Otherwise the word that failed in the
    // first fitting form is quoted.
    if (!chosen) return message + " (got " + ArgumentCount(args.size()) + ")";
    return message + ", got " + Quote(args[badIndex]);
}

}  // namespace

// --- Reading ---

std::string VisitParseError::Text() const {
    if (line <= 0) return file + ": " + message;
    return file + ":" + std::to_string(line) + ": " + message;
}

std::variant<VisitScript, VisitParseError> ParseVisitScript(std::string_view text,
                                                            std::string_view fileName) {
    constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
    VisitScript script{std::string(fileName), {}};
    // Removed before the first line is cut, so that the mark neither sticks to the first word nor
    // shifts the columns of that line.
    if (text.substr(0, ByteOrderMark.size()) == ByteOrderMark)
        text.remove_prefix(ByteOrderMark.size());

    int lineNumber = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        // The last line need not end in a newline. `start` then becomes size() + 1, which ends the
        // loop; a text that does end in a newline gives no extra empty line.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Tested before the increment, because overflowing a signed int is undefined behaviour.
        if (lineNumber == std::numeric_limits<int>::max())
            return VisitParseError{script.file, lineNumber, "too many lines"};
        ++lineNumber;
        // Accepts files with CR LF line ends. Without this EncodingProblem would refuse each such
        // line for its control character.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        // Captures the line number by reference and is called at once, so the error carries the
        // current line.
        auto fail = [&](std::string message) {
            return VisitParseError{script.file, lineNumber, std::move(message)};
        };
        if (std::string problem = EncodingProblem(line); !problem.empty()) return fail(problem);
        std::vector<std::string> words;
        if (std::string problem = SplitWords(line, words); !problem.empty()) return fail(problem);
        // Blank lines and lines with only a comment make no command, but they have been counted,
        // so the numbers stored in later commands match the file.
        if (words.empty()) continue;
        VisitCommand command;
        command.line = lineNumber;
        if (std::string problem = ReadCommand(std::move(words), command); !problem.empty())
            return fail(problem);
        script.commands.push_back(std::move(command));
    }
    return script;
}

std::variant<VisitScript, VisitParseError> LoadVisitScript(const std::filesystem::path& path) {
    const std::string name = path.string();
    std::error_code error;
    // Asked first because on some platforms a directory can be opened as a stream and fails only
    // on reading. The form with an error code does not throw; a path that does not exist gives
    // false and is reported by the open below.
    if (std::filesystem::is_directory(path, error))
        return VisitParseError{name, 0, "is a directory, not a visit script"};
    // Binary mode keeps the bytes as they are on disk; line ends are dealt with by
    // ParseVisitScript.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Read before the message is built, since the library calls in between could change errno.
        const int code = errno;
        return VisitParseError{
            name, 0, "cannot open the visit script: " + std::generic_category().message(code)};
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return VisitParseError{name, 0, "cannot read the visit script"};
    return ParseVisitScript(text, name);
}

// --- Words ---

std::optional<double> ParseNumber(std::string_view word) {
    // These words are matched by hand in any mix of upper and lower case. Other spellings that
    // from_chars would take, such as "infinity", contain no digit where the check below needs one
    // and are refused.
    if (EqualsIgnoringCase(word, "nan")) return std::numeric_limits<double>::quiet_NaN();
    if (EqualsIgnoringCase(word, "inf") || EqualsIgnoringCase(word, "+inf"))
        return std::numeric_limits<double>::infinity();
    if (EqualsIgnoringCase(word, "-inf")) return -std::numeric_limits<double>::infinity();

    // sign? digits* (. digits*)? with a digit somewhere, then (e sign? digits+)?
    size_t i = 0;
    // from_chars does not accept a leading plus, so it is cut off. A second sign, as in "+-5", is
    // then met where a digit or dot must stand, and the word is refused.
    if (!word.empty() && word[0] == '+') {
        word.remove_prefix(1);
    } else if (!word.empty() && word[0] == '-') {
        // The minus is only stepped over, as from_chars has to see it.
        i = 1;
    }
    // Counts digits on both sides of the dot, so "5." and ".5" are numbers while "." and "-" are
    // not.
    size_t digits = 0;
    for (; i < word.size() && IsDigit(word[i]); ++i) ++digits;
    if (i < word.size() && word[i] == '.')
        for (++i; i < word.size() && IsDigit(word[i]); ++i) ++digits;
    if (digits == 0) return std::nullopt;
    if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
        ++i;
        if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
        // An exponent needs a digit of its own: "1e" and "1e+" are refused instead of being read
        // as 1.
        if (i == word.size() || !IsDigit(word[i])) return std::nullopt;
        while (i < word.size() && IsDigit(word[i])) ++i;
    }
    if (i != word.size()) return std::nullopt;

    double value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The form is known to be right by now, so this mainly catches values outside the range of a
    // double: "1e999" gives no value, not infinity.
    if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return value;
}

// Takes an optional sign and decimal digits, nothing else. "12.0", "1e3" and an empty word give no
// value.
std::optional<int64_t> ParseInteger(std::string_view word) {
    std::string_view digits = word;
    if (!word.empty() && word[0] == '+') {
        word.remove_prefix(1);
        // `digits` has to follow the shortened word here. After a minus the two differ: `word`
        // keeps the sign for from_chars, and `digits` is only for the check.
        digits = word;
    } else if (!word.empty() && word[0] == '-') {
        digits.remove_prefix(1);
    }
    if (!IsDigits(digits)) return std::nullopt;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // A number beyond 64 bits, such as 9223372036854775808, ends here with an error code and gives
    // no value.
    if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return value;
}

// --- Usage ---

std::string VisitLanguageUsage() {
    // The meaning starts at this column, or on the next line after a longer syntax.
    constexpr size_t MeaningColumn = 46;
    std::string out =
        "Visit scripts: one command a line; a word starting with # begins a comment; double\n"
        "quotes group words into one argument (\\\" and \\\\ inside them).\n"
        "Targets: @Handler, Type.field, Type#N, or an object name or path, each optionally\n"
        "followed by /Child/Path.\n"
        "\nCommands:\n";
    // Collects each named choice once, with the labels of the commands that use it. The pointers
    // refer to shapes inside the static table and so outlive this function.
    std::vector<std::pair<const ArgShape*, std::string>> namedChoices;
    bool inExpectations = false;
    for (const Form& form : Forms()) {
        // The heading is printed once, at the first expectation. The table therefore has to keep
        // its expectations together at the end; a command listed after them would appear under
        // this heading.
        if (form.verb == "expect" && !inExpectations) {
            out += "\nExpectations:\n";
            inExpectations = true;
        }
        const std::string syntax = "  " + Syntax(form);
        out += syntax;
        // Leaves at least two spaces before the meaning. "  launch" is 8 characters and gets 38
        // spaces; a syntax of 44 gets 2; one of 45 sends the meaning to the next line.
        if (syntax.size() + 2 <= MeaningColumn) {
            out += std::string(MeaningColumn - syntax.size(), ' ');
        } else {
            out += "\n" + std::string(MeaningColumn, ' ');
        }
        out += std::string(form.help) + "\n";
        for (const ArgShape& shape : form.args) {
            // Choices without a name are already spelled out in the syntax, so only the named ones
            // need a list at the end.
            if (shape.kind != Arg::Choice || shape.name.empty()) continue;
            auto same =
                std::find_if(namedChoices.begin(), namedChoices.end(), [&](const auto& entry) {
                    // Compares the words as well as the name, so two different lists that are both
                    // called NAME would be printed separately.
                    return entry.first->name == shape.name && entry.first->choices == shape.choices;
                });
            if (same == namedChoices.end()) {
                namedChoices.emplace_back(&shape, Label(form));
            } else {
                same->second += ", " + Label(form);
            }
        }
    }
    // Printed in the order in which the table first uses them. The orientation words, for example,
    // come once, under "NAME in orientation, device-orientation, expect orientation".
    for (const auto& [shape, labels] : namedChoices)
        out += "\n" + std::string(shape->name) + " in " + labels + ":\n  " +
               ChoiceList(shape->choices) + "\n";
    return out;
}

}  // namespace vesmara
