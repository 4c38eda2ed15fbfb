/*
 * Splits label markup into styled runs, strips it to visible text, or counts its characters. All
 * three jobs go through MarkupScanner, which alone decides what is a tag, so they agree on which
 * bytes are visible. The scanner keeps a depth for each tag kind and hands over a closing tag only
 * when one of its kind is open; ParseRichText relies on that when it pops its stacks. Visible
 * segments are then walked with DecodeUtf8, which turns malformed bytes into U+FFFD, so the
 * stripped text and the count match for broken input too.
 */
#include "platform/detail/RichText.h"

#include <array>
#include <cstdint>

namespace vesmara {
namespace {

constexpr char32_t ReplacementCharacter = 0xFFFD;

// Changes A to Z only and ignores the locale, so the bytes of multi-byte UTF-8 characters pass
// through untouched.
char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

// Returns -1 for a character that is no hex digit; ParseColor tests for it before casting to
// unsigned.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = AsciiLower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

struct NamedColor {
    std::string_view name;
    // Packed as 0xRRGGBBAA, the form FromPacked takes apart.
    uint32_t rgba;
};

// The size is spelled out, so a new name means raising 29 as well. A number larger than the list
// would add entries with an empty name, and those would match an empty value.
constexpr std::array<NamedColor, 29> NamedColors = {{
    {"red", 0xFF0000FF},       {"green", 0x008000FF},       {"blue", 0x0000FFFF},
    {"white", 0xFFFFFFFF},     {"black", 0x000000FF},       {"yellow", 0xFFFF00FF},
    {"cyan", 0x00FFFFFF},      {"aqua", 0x00FFFFFF},        {"magenta", 0xFF00FFFF},
    {"fuchsia", 0xFF00FFFF},   {"grey", 0x808080FF},        {"gray", 0x808080FF},
    {"orange", 0xFFA500FF},    {"purple", 0x800080FF},      {"lightblue", 0xADD8E6FF},
    {"brown", 0xA52A2AFF},     {"lime", 0x00FF00FF},        {"navy", 0x000080FF},
    {"darkblue", 0x0000A0FF},  {"maroon", 0x800000FF},      {"olive", 0x808000FF},
    {"teal", 0x008080FF},      {"silver", 0xC0C0C0FF},      {"pink", 0xFFC0CBFF},
    {"gold", 0xFFD700FF},      {"darkgrey", 0xA9A9A9FF},    {"darkgray", 0xA9A9A9FF},
    {"lightgrey", 0xD3D3D3FF}, {"transparent", 0x00000000},
}};

// Red sits in the top byte and alpha in the lowest: 0xFF8800FF gives 1, 136/255, 0 and 1.
Rgba FromPacked(uint32_t rgba) {
    auto channel = [rgba](int shift) {
        return static_cast<float>((rgba >> shift) & 0xFF) / 255.0f;
    };
    return {channel(24), channel(16), channel(8), channel(0)};
}

// Reads plain decimals only; a sign, an exponent or a space is rejected. For "12.5px" the suffix
// goes first, the digits build 1 and then 12, the point sets scale to 0.1, and the 5 adds 0.5.
std::optional<float> ParseSize(std::string_view value) {
    // A bare "px" is too short to lose its suffix and fails in the loop at the 'p'.
    if (value.size() > 2 && EqualsIgnoreCase(value.substr(value.size() - 2), "px")) {
        value.remove_suffix(2);
    }
    // The length limit keeps the sum far inside the range of a float, at most twelve digits.
    if (value.empty() || value.size() > 12) return std::nullopt;
    float result = 0;
    float scale = 0;  // > 0 once past the decimal point
    bool anyDigit = false;
    for (char c : value) {
        // A second point finds scale already set and falls through to the rejecting branch.
        if (c == '.' && scale == 0) {
            scale = 0.1f;
        } else if (c >= '0' && c <= '9') {
            anyDigit = true;
            if (scale == 0) {
                result = result * 10 + static_cast<float>(c - '0');
            } else {
                result += scale * static_cast<float>(c - '0');
                scale *= 0.1f;
            }
        } else {
            return std::nullopt;
        }
    }
    // Zero must not pass: a run with size 0 means the label's own size.
    if (!anyDigit || !(result > 0)) return std::nullopt;
    return result;
}

// Removes one matching pair of quotes. The length check keeps a lone quote from serving as both
// ends; mismatched quotes stay and make the value fail to parse later.
std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// Appends text with invalid UTF-8 replaced; valid sequences are copied as they are.
void AppendSanitized(std::string& out, std::string_view text) {
    size_t offset = 0;
    while (offset < text.size()) {
        const size_t start = offset;
        const char32_t cp = DecodeUtf8(text, offset);
        // A genuine U+FFFD in the text takes this branch too and is written back as the same
        // character.
        if (cp == ReplacementCharacter) {
            AppendUtf8(out, ReplacementCharacter);
        } else {
            out.append(text.substr(start, offset - start));
        }
    }
}

// Leaves the text out of the comparison, and the colour as well when neither side has one.
bool SameStyle(const TextRun& run, const TextRun& style) {
    return run.hasColor == style.hasColor && (!run.hasColor || run.color == style.color) &&
           run.bold == style.bold && run.italic == style.italic && run.size == style.size;
}

}  // namespace

std::optional<Rgba> ParseColor(std::string_view value) {
    if (!value.empty() && value.front() == '#') {
        const std::string_view hex = value.substr(1);
        if (hex.size() != 3 && hex.size() != 4 && hex.size() != 6 && hex.size() != 8) {
            return std::nullopt;
        }
        uint32_t packed = 0;
        for (char c : hex) {
            const int digit = HexDigit(c);
            if (digit < 0) return std::nullopt;
            // Short forms repeat each digit: #F80 is #FF8800.
            packed = hex.size() <= 4 ? (packed << 8) | static_cast<uint32_t>(digit * 17)
                                     : (packed << 4) | static_cast<uint32_t>(digit);
        }
        // Without alpha digits the colour is opaque: #F80 has packed to 0xFF8800 and becomes
        // 0xFF8800FF. Four or eight digits already fill all 32 bits.
        if (hex.size() == 3 || hex.size() == 6) packed = (packed << 8) | 0xFF;
        return FromPacked(packed);
    }
    for (const auto& named : NamedColors) {
        if (EqualsIgnoreCase(value, named.name)) return FromPacked(named.rgba);
    }
    return std::nullopt;
}

// The lead byte gives the length and the top bits, and each further byte adds six bits: E2 82 AC
// starts as 0x2, becomes 0x82 and ends as 0x20AC.
char32_t DecodeUtf8(std::string_view text, size_t& offset) {
    if (offset >= text.size()) return ReplacementCharacter;
    const auto byteAt = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byteAt(offset);
    // Stepping past the lead before it is checked guarantees progress, so loops driven by offset
    // end on malformed input too.
    ++offset;
    if (lead < 0x80) return lead;

    int length = 0;
    char32_t cp = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
        return ReplacementCharacter;
    }
    for (int i = 1; i < length; ++i) {
        if (offset >= text.size()) return ReplacementCharacter;
        const unsigned char next = byteAt(offset);
        // The offending byte is not consumed and gets decoded on its own next: E2 41 gives U+FFFD
        // and then "A".
        if (next < low || next > high) return ReplacementCharacter;
        // The narrowed range applies to the second byte only; later bytes may be anything from 80
        // to BF.
        low = 0x80;
        high = 0xBF;
        cp = (cp << 6) | (next & 0x3F);
        ++offset;
    }
    return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
    // Replaced before the length is chosen; otherwise a surrogate would be written as three bytes
    // that DecodeUtf8 rejects.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = ReplacementCharacter;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// `open` and `close` are the positions of the '<' and the '>'. The depth changes only after every
// check has passed, so rejected markup leaves the nesting alone; `tag` is overwritten either way.
bool MarkupScanner::TryTag(size_t open, size_t close, MarkupTag& tag) {
    std::string_view body = text_.substr(open + 1, close - open - 1);
    tag = MarkupTag{};
    if (!body.empty() && body.front() == '/') {
        tag.closing = true;
        body.remove_prefix(1);
    }
    std::string_view name = body;
    std::string_view value;
    const size_t equals = body.find('=');
    if (equals != std::string_view::npos) {
        name = body.substr(0, equals);
        value = Unquote(body.substr(equals + 1));
    }
    // Kept apart from the value's text, because "<b=>" has an empty value and still must not count
    // as "<b>".
    const bool hasValue = equals != std::string_view::npos;

    if (EqualsIgnoreCase(name, "color")) {
        tag.kind = MarkupTag::Kind::Color;
    } else if (EqualsIgnoreCase(name, "size")) {
        tag.kind = MarkupTag::Kind::Size;
    } else if (EqualsIgnoreCase(name, "b")) {
        tag.kind = MarkupTag::Kind::Bold;
    } else if (EqualsIgnoreCase(name, "i")) {
        tag.kind = MarkupTag::Kind::Italic;
    } else {
        return false;
    }
    // The kind's number is the index, so a new Kind needs a longer depth_ array.
    int& depth = depth_[static_cast<int>(tag.kind)];
    if (tag.closing) {
        if (hasValue || depth == 0) return false;
        --depth;
        return true;
    }
    if (tag.kind == MarkupTag::Kind::Color) {
        if (!hasValue) return false;
        const auto color = ParseColor(value);
        if (!color) return false;
        tag.color = *color;
    } else if (tag.kind == MarkupTag::Kind::Size) {
        if (!hasValue) return false;
        const auto size = ParseSize(value);
        if (!size) return false;
        tag.size = *size;
    } else if (hasValue) {
        return false;
    }
    ++depth;
    return true;
}

// Yields one tag or one non-empty piece of text per call. "a < <b>x" comes out as "a ", "< ", the
// bold tag and "x".
bool MarkupScanner::Next(Token& token) {
    if (pos_ >= text_.size()) return false;
    token.isTag = false;
    size_t textStart = pos_;
    if (text_[pos_] == '<') {
        // The search for '>' also stops at another '<', so in "<<b>" the first '<' is text and the
        // second still opens a tag.
        size_t close = pos_ + 1;
        while (close < text_.size() && text_[close] != '>' && text_[close] != '<') ++close;
        if (close < text_.size() && text_[close] == '>' && TryTag(pos_, close, token.tag)) {
            token.isTag = true;
            pos_ = close + 1;
            return true;
        }
        // Not a tag: the '<' is shown, and scanning resumes right after it.
        ++pos_;
    }
    const size_t next = text_.find('<', pos_);
    pos_ = next == std::string_view::npos ? text_.size() : next;
    token.text = text_.substr(textStart, pos_ - textStart);
    return true;
}

// Keeps a stack each for colours and sizes. "<color=red>a<color=blue>b</color>c" gives a red, a
// blue and again a red run, because the closing tag uncovers the outer colour.
std::vector<TextRun> ParseRichText(std::string_view text) {
    std::vector<TextRun> runs;
    std::vector<Rgba> colors;
    std::vector<float> sizes;
    int boldDepth = 0;
    int italicDepth = 0;
    TextRun style;

    MarkupScanner scanner(text);
    MarkupScanner::Token token;
    while (scanner.Next(token)) {
        if (!token.isTag) {
            // Text after tags that cancel out, as in "a<b></b>c", joins the previous run. `style`
            // never holds text itself, so a pushed copy starts empty.
            if (runs.empty() || !SameStyle(runs.back(), style)) {
                runs.push_back(style);
            }
            AppendSanitized(runs.back().text, token.text);
            continue;
        }
        const MarkupTag& tag = token.tag;
        switch (tag.kind) {
            case MarkupTag::Kind::Color:
                if (tag.closing) {
                    // The stack cannot be empty here: the scanner passes a closing tag only after
                    // an unmatched opening one, and each of those pushed an entry.
                    colors.pop_back();
                } else {
                    colors.push_back(tag.color);
                }
                break;
            case MarkupTag::Kind::Size:
                if (tag.closing) {
                    sizes.pop_back();
                } else {
                    sizes.push_back(tag.size);
                }
                break;
            case MarkupTag::Kind::Bold:
                // A count rather than a flag, so that the inner "</b>" of two nested bold tags
                // does not end the outer one.
                boldDepth += tag.closing ? -1 : 1;
                break;
            case MarkupTag::Kind::Italic:
                italicDepth += tag.closing ? -1 : 1;
                break;
        }
        style.hasColor = !colors.empty();
        style.color = colors.empty() ? Rgba{} : colors.back();
        style.size = sizes.empty() ? 0.0f : sizes.back();
        style.bold = boldDepth > 0;
        style.italic = italicDepth > 0;
    }
    return runs;
}

std::string StripRichText(std::string_view text) {
    std::string visible;
    // A starting size, not a limit: one malformed byte turns into the three bytes of U+FFFD.
    visible.reserve(text.size());
    MarkupScanner scanner(text);
    MarkupScanner::Token token;
    while (scanner.Next(token)) {
        if (!token.isTag) AppendSanitized(visible, token.text);
    }
    return visible;
}

// Counts code points rather than drawn glyphs, so a letter followed by a combining accent counts
// as two. A malformed sequence counts once for each U+FFFD that StripRichText would write.
size_t VisibleCharacterCount(std::string_view text) {
    size_t count = 0;
    MarkupScanner scanner(text);
    MarkupScanner::Token token;
    while (scanner.Next(token)) {
        if (token.isTag) continue;
        size_t offset = 0;
        while (offset < token.text.size()) {
            if (DecodeUtf8(token.text, offset) != U'\n') ++count;
        }
    }
    return count;
}

}  // namespace vesmara
