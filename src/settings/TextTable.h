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
    int line;  // 1-based
    std::string message;
};

struct TextTableResult {
    TextTable table;
    std::vector<TextTableProblem> problems;  // in line order
};

// Reads a text resource.
//
// A line ends at LF, CR or CRLF; a line break at the very end gives no empty last line. A line is
// split at its tabs: the first piece is the key, the second the value, further pieces are
// ignored. In the value (not the key) each backslash followed by 'n' becomes a line feed; no
// other escape exists, so "\\n" in the file gives a backslash and a line feed.
//
// Problems, each giving one entry for its line:
// - a UTF-8 byte-order mark at the start of the text is dropped (line 1; the line is still read);
// - a line that is not valid UTF-8 is skipped;
// - a line without a tab (a blank line included) is skipped;
// - a line whose key is empty is skipped;
// - a line whose key was already read keeps the first value.
// So line 1 can give two entries: the byte-order mark and one of the others.
TextTableResult ParseTextTable(std::string_view text);

}  // namespace vesmara
