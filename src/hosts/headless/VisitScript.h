// VisitScript: the reader of visit scripts, the headless host's QA language.
//
// A script is UTF-8 text with one command a line:
//   launch
//   fix 139.75 35.68 12 5        # longitude, latitude, altitude, accuracy
//   tap "Start Button"
//   expect screen HomeScene
// Words are split on spaces and tabs. A double quote starts a group that runs to the next
// unescaped quote, also in the middle of a word (a"b c"d is the one word `ab cd`); inside a
// group \" is a quote and \\ a backslash, any other backslash is kept. A word that begins with
// # outside quotes starts a comment that runs to the end of the line; a # later in a word
// (Type#0) is part of it. Blank and comment lines are skipped; CRLF line ends and a byte order
// mark at the start are accepted; invalid UTF-8 and control characters other than tab are not.
//
// Every line is checked against the command table in VisitScript.cpp as it is read: the verb,
// for `expect` the expectation, the number of arguments and each argument's kind (number,
// integer, listed word, date, target ...). The executor can then rely on the shape and convert
// words with ParseNumber and ParseInteger. Reading stops at the first bad line.
//
// Sections: commands, reading, words, usage.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vesmara {

// --- Commands ---

struct VisitCommand {
    int line = 0;      // 1-based line in the file
    std::string verb;  // "launch", "fix", "tap", "expect" ...
    std::string kind;  // for "expect": the expectation ("screen", "log" ...); else empty
    std::vector<std::string> args;  // the words after verb (and kind), quotes removed
};

struct VisitScript {
    std::string file;
    std::vector<VisitCommand> commands;
};

struct VisitParseError {
    std::string file;
    int line = 0;  // 0 when the file as a whole could not be read
    std::string message;

    std::string Text() const;  // "FILE:LINE: message", or "FILE: message" for line 0
};

// --- Reading ---

// Reads a whole script; `fileName` only labels errors and the result.
std::variant<VisitScript, VisitParseError> ParseVisitScript(std::string_view text,
                                                            std::string_view fileName);

// Reads the file at `path`; a file that cannot be read is an error on line 0.
std::variant<VisitScript, VisitParseError> LoadVisitScript(const std::filesystem::path& path);

// --- Words ---

// The whole word as a decimal number (sign, digits, point, exponent), or nan, inf, +inf, -inf
// in any case. A value that overflows double, or underflows it to zero (1e400, 1e-400), is
// rejected.
std::optional<double> ParseNumber(std::string_view word);

// The whole word as a decimal integer with an optional sign, within int64_t.
std::optional<int64_t> ParseInteger(std::string_view word);

// --- Usage ---

// Every command and expectation with its arguments and a line on what it does, for --help.
std::string VisitLanguageUsage();

}  // namespace vesmara
