// RichText: the colour markup of label text, and the UTF-8 walking every text path shares.
//
// Recognised tags: <color=V> ... </color> with V one of #RGB, #RGBA, #RRGGBB, #RRGGBBAA or a
// colour name (optionally quoted); <b> </b>, <i> </i>; <size=N> </size> with N > 0 pixels
// (an optional "px" suffix). Tag and colour names ignore case. Tags nest; a closing tag ends the
// innermost open tag of its kind, and open tags left unclosed run to the end of the text.
// Anything else in angle brackets - unknown or malformed tags, a closing tag with nothing open,
// a stray '<' - is ordinary visible text. Invalid UTF-8 in visible text becomes U+FFFD.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesmara {

struct Rgba {
    float r = 1, g = 1, b = 1, a = 1;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct TextRun {
    std::string text;       // visible UTF-8, markup removed
    Rgba color;             // meaningful when hasColor
    bool hasColor = false;  // false: the label's own colour
    bool bold = false;
    bool italic = false;
    float size = 0;  // pixels from <size=N>; 0: the label's own size
};

// The text split into runs of equal style; adjacent runs always differ in style. No empty runs.
std::vector<TextRun> ParseRichText(std::string_view text);
// The visible characters only.
std::string StripRichText(std::string_view text);
// Code points of the visible text, excluding line feeds.
size_t VisibleCharacterCount(std::string_view text);

// "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" or a colour name, any case.
std::optional<Rgba> ParseColor(std::string_view value);

// A recognised tag, as the scanner hands it over.
struct MarkupTag {
    enum class Kind { Color, Bold, Italic, Size };
    Kind kind = Kind::Bold;
    bool closing = false;
    Rgba color;      // Color, opening
    float size = 0;  // Size, opening
};

// Walks text as visible segments and recognised tags, allocating nothing. Segments are raw
// bytes of the input (possibly invalid UTF-8); consecutive segments may adjoin.
class MarkupScanner {
public:
    struct Token {
        bool isTag = false;
        std::string_view text;  // when !isTag
        MarkupTag tag;          // when isTag
    };

    explicit MarkupScanner(std::string_view text) : text_(text) {}
    bool Next(Token& token);  // false at the end

private:
    bool TryTag(size_t open, size_t close, MarkupTag& tag);

    std::string_view text_;
    size_t pos_ = 0;
    int depth_[4] = {0, 0, 0, 0};  // open tags by kind
};

// Decodes the code point at text[offset] and advances offset past it, by at least one byte.
// Malformed, overlong, surrogate or truncated sequences give U+FFFD, consuming the longest
// valid prefix. Never reads past the end; offset >= size gives U+FFFD and leaves it unchanged.
char32_t DecodeUtf8(std::string_view text, size_t& offset);
// Appends the UTF-8 form of codepoint; surrogates and values past U+10FFFF append U+FFFD.
void AppendUtf8(std::string& out, char32_t codepoint);

}  // namespace vesmara
