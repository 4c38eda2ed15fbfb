/*
 * Checks the markup parser, the colour parser and the UTF-8 decoder and encoder behind them
 * against tables of input and expected result, then against random strings. One markup table feeds
 * two tests, so the list of styled runs and the stripped text are held to the same rows. Colours
 * are compared as packed 32-bit numbers and decoded text as vectors of code points, through two
 * small helpers. The random test ties the functions together: joined runs, stripped text and
 * visible count have to agree for the same input.
 */
#include "platform/detail/RichText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vesmara {
namespace {

// Rounds rather than truncates, since a channel such as 128/255 times 255 may land just below 128
// in float. Red takes the top byte, so expected values read in the order of #RRGGBBAA. Channels
// must lie in 0 to 1, or their bits spill into the neighbouring byte.
uint32_t Packed(const Rgba& c) {
    auto byte = [](float v) { return static_cast<uint32_t>(std::lround(v * 255.0f)); };
    return (byte(c.r) << 24) | (byte(c.g) << 16) | (byte(c.b) << 8) | byte(c.a);
}

// DecodeUtf8 moves offset forward through its reference parameter. The loop ends because each call
// made before the end of the text consumes at least one byte, even a malformed one.
std::vector<char32_t> Decode(std::string_view text) {
    std::vector<char32_t> cps;
    size_t offset = 0;
    while (offset < text.size()) cps.push_back(DecodeUtf8(text, offset));
    return cps;
}

// The defaulted arguments let a table row name just what differs from plain text; size 0 stands
// for a run outside any size tag.
struct ExpectedRun {
    ExpectedRun(std::string text_, std::optional<uint32_t> color_ = std::nullopt,
                bool bold_ = false, bool italic_ = false, float size_ = 0)
        : text(std::move(text_)), color(color_), bold(bold_), italic(italic_), size(size_) {}

    std::string text;
    std::optional<uint32_t> color;  // packed RGBA; none: the label's own colour
    bool bold;
    bool italic;
    float size;
};

struct MarkupCase {
    std::string input;
    std::vector<ExpectedRun> runs;
};

// Rows pin these rules: short hex digits are doubled (#0F8 becomes 00FF88 with alpha FF), an inner
// colour gives way to the outer one when closed, and tags may close out of order. Unknown tags,
// bad values and unmatched closing tags stay as visible text. Neighbouring runs of equal style
// merge, as in "aa", and a tag pair around nothing yields no run.
const std::vector<MarkupCase> MarkupCases = {
    {"Area A reached", {{"Area A reached"}}},
    {"Area <color=#FF0000>A</color> reached", {{"Area "}, {"A", 0xFF0000FF}, {" reached"}}},
    {"<color=red>x</color>", {{"x", 0xFF0000FF}}},
    {"<color=#0F8>x</color>", {{"x", 0x00FF88FF}}},
    {"<color=#12345680>x</color>", {{"x", 0x12345680}}},
    {"<color=#abcd>x</color>", {{"x", 0xAABBCCDD}}},
    {"<COLOR=Navy>x</Color>", {{"x", 0x000080FF}}},
    {"<color=\"lime\">x</color>", {{"x", 0x00FF00FF}}},
    {"<color=red>a<color=blue>b</color>c</color>d",
     {{"a", 0xFF0000FF}, {"b", 0x0000FFFF}, {"c", 0xFF0000FF}, {"d"}}},
    {"<color=green>open to the end", {{"open to the end", 0x008000FF}}},
    {"<foo>x</foo>", {{"<foo>x</foo>"}}},
    {"a < b and c<d", {{"a < b and c<d"}}},
    {"x</color> y", {{"x</color> y"}}},
    {"<color=#GG0000>x</color>", {{"<color=#GG0000>x</color>"}}},
    {"<color=#12345>x", {{"<color=#12345>x"}}},
    {"<color=notacolour>x", {{"<color=notacolour>x"}}},
    {"<color>x", {{"<color>x"}}},
    {"<b=1>x", {{"<b=1>x"}}},
    {"<>x</>", {{"<>x</>"}}},
    {"<color=red", {{"<color=red"}}},
    {"<<b>x", {{"<"}, {"x", std::nullopt, true}}},
    {"<b>bold <i>both</i></b> plain",
     {{"bold ", std::nullopt, true}, {"both", std::nullopt, true, true}, {" plain"}}},
    {"<b>a<color=red>b</b>c</color>",
     {{"a", std::nullopt, true}, {"b", 0xFF0000FF, true}, {"c", 0xFF0000FF}}},
    {"<size=30>big</size> small", {{"big", std::nullopt, false, false, 30}, {" small"}}},
    {"<size=12.5px>x", {{"x", std::nullopt, false, false, 12.5f}}},
    {"<size=0>x", {{"<size=0>x"}}},
    {"<size=big>x", {{"<size=big>x"}}},
    {"a<b></b>a", {{"aa"}}},
    {"<color=red></color>", {}},
    {"", {}},
    {"<color=red>政庁</color>跡", {{"政庁", 0xFF0000FF}, {"跡"}}},
};

TEST(RichText, ParsesMarkupIntoRuns) {
    for (const auto& c : MarkupCases) {
        SCOPED_TRACE("input: " + c.input);
        const auto runs = ParseRichText(c.input);
        // The loop below indexes c.runs by the parser's run count, so unequal sizes have to stop
        // the test here.
        ASSERT_EQ(runs.size(), c.runs.size());
        for (size_t i = 0; i < runs.size(); ++i) {
            SCOPED_TRACE("run " + std::to_string(i));
            const ExpectedRun& want = c.runs[i];
            EXPECT_EQ(runs[i].text, want.text);
            EXPECT_EQ(runs[i].hasColor, want.color.has_value());
            // A mismatch is already reported above; testing both sides keeps an empty optional
            // from being dereferenced.
            if (want.color && runs[i].hasColor) {
                EXPECT_EQ(Packed(runs[i].color), *want.color) << std::hex << Packed(runs[i].color);
            }
            EXPECT_EQ(runs[i].bold, want.bold);
            EXPECT_EQ(runs[i].italic, want.italic);
            EXPECT_FLOAT_EQ(runs[i].size, want.size);
        }
    }
}

TEST(RichText, StripsToTheVisibleText) {
    for (const auto& c : MarkupCases) {
        std::string joined;
        for (const auto& run : c.runs) joined += run.text;
        EXPECT_EQ(StripRichText(c.input), joined) << "input: " << c.input;
    }
}

TEST(RichText, ParsesColourValues) {
    struct Case {
        std::string_view value;
        std::optional<uint32_t> packed;
    };
    // Three, four, six or eight hex digits are accepted, five and nine are not. "#-12" has the
    // length of a three-digit colour, so it catches a number parser that accepts a sign.
    const Case cases[] = {
        {"#FFF", 0xFFFFFFFF},      {"#f00c", 0xFF0000CC},        {"#00ff00", 0x00FF00FF},
        {"#00000000", 0x00000000}, {"grey", 0x808080FF},         {"GRAY", 0x808080FF},
        {"orange", 0xFFA500FF},    {"#", std::nullopt},          {"", std::nullopt},
        {"#FFFFF", std::nullopt},  {"#FFFFFFFFF", std::nullopt}, {"FF0000", std::nullopt},
        {"#-12", std::nullopt},    {"reddish", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto color = ParseColor(c.value);
        // Once both sides agree, a parsed colour implies that c.packed holds a value to
        // dereference.
        ASSERT_EQ(color.has_value(), c.packed.has_value()) << "value: " << c.value;
        if (color) {
            EXPECT_EQ(Packed(*color), *c.packed) << "value: " << c.value;
        }
    }
}

TEST(RichText, CountsVisibleCodePoints) {
    struct Case {
        std::string_view text;
        size_t count;
    };
    // Tags and newlines don't count, spaces do: "line\nfeed\n" gives 4 + 4 = 8 and "<b>Area</b> A"
    // gives 4 + 1 + 1 = 6.
    const Case cases[] = {
        {"政庁跡", 3},
        {"<color=#FF0000>政庁</color>跡", 3},
        {"<b>Area</b> A", 6},
        {"line\nfeed\n", 8},
        {"한국어 text", 8},
        {"\xF0\x9F\x98\x80", 1},  // one emoji, four bytes
        {"\xE6\x94", 1},          // truncated sequence: one replacement
        {"\xFF\xFE", 2},
        {"<foo>", 5},
        {"", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VisibleCharacterCount(c.text), c.count) << "text: " << c.text;
    }
}

TEST(RichText, ReplacesInvalidUtf8InVisibleText) {
    // The lead byte C3 stands right before a tag. It must become one replacement without
    // swallowing the "<", or the closing tag would show up as text.
    EXPECT_EQ(StripRichText("a\xFF<b>b\xC3</b>"), "a\uFFFDb\uFFFD");
    EXPECT_EQ(StripRichText("\xE6\x94\xBF"), "政");
}

TEST(Utf8, DecodesAndRejectsMalformedSequences) {
    struct Case {
        std::string_view bytes;
        std::vector<char32_t> cps;
    };
    // Bytes that could still begin a valid sequence share one U+FFFD, as E6 94 does. E0 80 can't
    // begin one, so E0 80 AF gives three. The literal before "A" is split because \x94A would be
    // read as a single escape.
    const Case cases[] = {
        {"A\xC3\xA9", {U'A', 0xE9}},
        {"\xE6\x94\xBF", {0x653F}},
        {"\xF0\x9F\x98\x80", {0x1F600}},
        {"\xC0\xAF", {0xFFFD, 0xFFFD}},                          // overlong '/'
        {"\xE0\x80\xAF", {0xFFFD, 0xFFFD, 0xFFFD}},              // overlong
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},              // surrogate
        {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},  // past U+10FFFF
        {"\xE6\x94"
         "A",
         {0xFFFD, U'A'}},                // truncated, then ASCII
        {"\xF0\x9F\x98", {0xFFFD}},      // truncated at the end
        {"\x80\xBF", {0xFFFD, 0xFFFD}},  // stray continuation bytes
        {"\xF5\x80", {0xFFFD, 0xFFFD}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Decode(c.bytes), c.cps) << "bytes of size " << c.bytes.size();
    }
}

TEST(Utf8, StopsAtTheEndOfTheView) {
    // The third byte lies in memory just behind the view, so a decoder that ignored the view's
    // size would return 政 here.
    const std::string whole = "\xE6\x94\xBF";  // 政; the view holds only the first two bytes
    size_t offset = 0;
    EXPECT_EQ(DecodeUtf8(std::string_view(whole).substr(0, 2), offset), U'\uFFFD');
    EXPECT_EQ(offset, 2u);
    // At the end of the view the offset stays put, so callers have to test it themselves before
    // each call.
    offset = 2;
    EXPECT_EQ(DecodeUtf8(std::string_view(whole).substr(0, 2), offset), U'\uFFFD');
    EXPECT_EQ(offset, 2u);
}

TEST(Utf8, AppendRoundTrips) {
    // Besides zero and a plain letter, these are the edges of the encoded lengths: 0x7FF is the
    // last two-byte value, 0x800 and 0xFFFF bound the three-byte ones, 0x10000 and 0x10FFFF the
    // four-byte ones.
    for (char32_t cp : {U'\0', U'A', char32_t{0x7FF}, char32_t{0x800}, char32_t{0xFFFF},
                        char32_t{0x10000}, char32_t{0x10FFFF}}) {
        std::string text;
        AppendUtf8(text, cp);
        EXPECT_EQ(Decode(text), std::vector<char32_t>{cp})
            << "U+" << std::hex << static_cast<uint32_t>(cp);
    }
    // Surrogates and values past U+10FFFF have no UTF-8 form, so the replacement character is
    // written instead.
    for (char32_t cp : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}}) {
        std::string text;
        AppendUtf8(text, cp);
        EXPECT_EQ(text, "\uFFFD") << "U+" << std::hex << static_cast<uint32_t>(cp);
    }
}

// Random markup-like bytes: the three views of the text always agree and the result is valid.
TEST(RichText, RandomInputStaysConsistent) {
    const std::string_view pieces[] = {"<",  ">",    "/",    "=",   "color", "b",
                                       "i",  "size", "#F00", "red", "12",    "\n",
                                       "政", "\xE6", "\xFF", " ",   "x"};
    // The seed is fixed and the standard defines this generator's sequence, so a failing input
    // comes back on the next run.
    std::mt19937 random(20240611);
    for (int round = 0; round < 2000; ++round) {
        std::string input;
        // Zero to 23 pieces, so empty input is covered too.
        const int length = static_cast<int>(random() % 24);
        for (int i = 0; i < length; ++i) input += pieces[random() % std::size(pieces)];

        const std::string stripped = StripRichText(input);
        std::string joined;
        for (const auto& run : ParseRichText(input)) {
            EXPECT_FALSE(run.text.empty());
            joined += run.text;
        }
        ASSERT_EQ(joined, stripped) << "input: " << input;

        size_t count = 0;
        for (char32_t cp : Decode(stripped)) count += cp != U'\n';
        EXPECT_EQ(VisibleCharacterCount(input), count) << "input: " << input;

        // Re-encoding returns the same bytes only for valid UTF-8: a stray FF would decode to
        // U+FFFD and come back as three bytes.
        std::string reencoded;
        for (char32_t cp : Decode(stripped)) AppendUtf8(reencoded, cp);
        EXPECT_EQ(reencoded, stripped) << "visible text is not valid UTF-8; input: " << input;
    }
}

}  // namespace
}  // namespace vesmara
