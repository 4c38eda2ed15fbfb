// The preference file's XML form: reading it into a map and writing a map back.
//
//   <?xml version='1.0' encoding='utf-8' standalone='yes' ?>
//   <map>
//       <int name="AramActive" value="1" />
//       <string name="Collection">AAEAAAD...</string>
//   </map>
//
// Reading is strict about what the store relies on and lenient about the rest:
//   - the root must be one <map> element, with nothing but markup around it;
//   - <int> needs a name and a decimal 32-bit value; <string> needs a name and holds text only;
//   - <long>, <boolean> and <float> with a name and a value are kept as written, so that a
//     rewrite does not lose them; the store never reads them as ints or texts;
//   - any other element (<set>, <null>, ...) and text between elements are ignored and dropped
//     on the next write;
//   - a key that appears twice keeps its last value.
// Writing is deterministic: keys in byte order, one element a line, four spaces of indent.
// Control characters are written as character references so that every text without a NUL
// reads back unchanged. Pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vesmara::detail {

// A <long>, <boolean> or <float> value, kept as written.
struct OtherPreference {
    std::string element;  // "long", "boolean" or "float"
    std::string value;    // the value attribute, unchecked

    bool operator==(const OtherPreference&) const = default;
};

using PreferenceValue = std::variant<int32_t, std::string, OtherPreference>;
using PreferenceMap = std::map<std::string, PreferenceValue, std::less<>>;

struct PreferenceXmlError {
    size_t line = 0;   // 1-based; 0 when no line applies (for instance an empty file)
    std::string what;  // one line, e.g. "<int name=\"A\"> value \"x\" is not a 32-bit integer"
};

// Reads the file form into `values` (cleared first). On failure returns what was wrong and
// leaves `values` empty.
std::optional<PreferenceXmlError> ParsePreferenceXml(std::string_view bytes, PreferenceMap& values);

// The file form of `values`; an empty map is written as "<map />".
std::string FormatPreferenceXml(const PreferenceMap& values);

// The value as one text: a decimal int, the text itself, or an other value as written.
std::string PreferenceValueText(const PreferenceValue& value);

// `text` quoted for a one-line message: control characters escaped, long texts shortened.
std::string QuoteForMessage(std::string_view text);

}  // namespace vesmara::detail
