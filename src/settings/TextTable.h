// TextTable: the reader of a language's text resource, lines of key TAB value.
//
// Pure; needs nothing else of the system. A bad line never stops the load: it is skipped (or,
// for a repeated key, ignored) and reported with its line number, and the rest is read.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vesmara {

// Lets a TextTable be searched with a std::string_view without building a std::string.
struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept;
};

// Text key -> value.
using TextTable = std::unordered_map<std::string, std::string, StringHash, std::equal_to<>>;

struct TextTableProblem {
    int line;             // 1-based; line breaks are LF, CR or CRLF
    std::string message;  // what was wrong and what was done, e.g. "no tab; line skipped"
};

struct TextTableResult {
    TextTable table;
    std::vector<TextTableProblem> problems;  // in line order, at most one a line
};

// Reads a text resource.
//
// A line ends at LF, CR or CRLF; a line break at the very end gives no empty last line. A line is
// split at its tabs: the first piece is the key, the second the value, further pieces are
// ignored. In the value (not the key) each backslash followed by 'n' becomes a line feed; no
// other escape exists, so "\\n" in the file gives a backslash and a line feed.
//
// Problems, at most one entry a line:
// - a UTF-8 byte-order mark at the start of the text is dropped (line 1; the line is still read,
//   and a problem of its own joins the same entry);
// - a line that is not valid UTF-8 is skipped;
// - a line without a tab (a blank line included) is skipped;
// - a line whose key was already read keeps the first value.
// An empty key (a line starting with a tab) is a key like any other.
TextTableResult ParseTextTable(std::string_view text);

}  // namespace vesmara
