/*
 * Checks text measuring and line breaking, first with an installed CJK font that a fixture loads
 * once for its tests, then without a usable font, where fixed widths stand in. The CJK
 * expectations rest on full-width characters being exactly one em: three of them fill a line of 3
 * * size, so the wrapped lines can be written out in full. Latin widths depend on the face, so
 * those tests measure a string first and derive the line width from the result. Layouts are judged
 * by their lines, width, height, overflow flag and count of visible characters.
 */
#include "platform/detail/TextMetrics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace vesmara {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Installed by scripts/install-deps.sh (Debian package fonts-noto-cjk).
constexpr const char* kNotoCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// One TextMetrics serves the whole suite: it is created before the first test, deleted after the
// last, and handed to the tests as const through Font().
class TextMetricsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { font_ = new TextMetrics(kNotoCjk); }
    static void TearDownTestSuite() {
        delete font_;
        font_ = nullptr;
    }
    void SetUp() override {
        // A font that fails to load still leaves an object with fallback metrics. Stopping in
        // SetUp keeps the test body from running against those, and prints the load error.
        ASSERT_TRUE(font_->HasRealFont())
            << font_->LoadError() << " (install the Debian package fonts-noto-cjk)";
    }

    static const TextMetrics& Font() { return *font_; }
    static TextMetrics* font_;
};

TextMetrics* TextMetricsTest::font_ = nullptr;

TEST_F(TextMetricsTest, LoadsTheFontWithoutError) {
    EXPECT_EQ(Font().FontPath(), kNotoCjk);
    EXPECT_EQ(Font().LoadError(), "");
}

TEST_F(TextMetricsTest, AdvancesArePlausibleInEms) {
    struct Case {
        char32_t cp;
        float minEm, maxEm;
    };
    // Bounds are in ems, so they hold for whatever size is used. Full-width characters must be
    // exactly 1, while control characters and the word joiner U+2060 take no room. Latin ranges
    // are loose because they depend on the face.
    const std::vector<Case> cases = {
        {U'i', 0.15f, 0.4f},     {U'm', 0.7f, 1.0f},   {U'M', 0.6f, 1.0f},
        {U'A', 0.45f, 0.8f},     {U'0', 0.45f, 0.65f}, {U' ', 0.15f, 0.35f},
        {U'.', 0.15f, 0.35f},    {U'漢', 1.0f, 1.0f},  {U'中', 1.0f, 1.0f},
        {U'あ', 1.0f, 1.0f},     {U'ア', 1.0f, 1.0f},  {U'。', 1.0f, 1.0f},
        {U'Ａ', 1.0f, 1.0f},     {U'한', 0.85f, 1.0f}, {U'\u3000', 1.0f, 1.0f},
        {U'\u2060', 0.0f, 0.0f}, {U'\n', 0.0f, 0.0f},  {U'\x01', 0.0f, 0.0f},
    };
    const float size = 40.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "U+" << std::hex << static_cast<uint32_t>(c.cp));
        const float em = Font().Advance(c.cp, size) / size;
        EXPECT_GE(em, c.minEm);
        EXPECT_LE(em, c.maxEm);
    }
    // A proportional face: narrow and wide Latin letters differ; a tab is four spaces.
    EXPECT_LT(Font().Advance(U'i', size) * 2.0f, Font().Advance(U'm', size));
    // Compared with the space's own advance, since the width of a space differs between faces.
    EXPECT_FLOAT_EQ(Font().Advance(U'\t', size), 4.0f * Font().Advance(U' ', size));
}

TEST_F(TextMetricsTest, WidthsAreProportionalToFontSize) {
    const std::vector<std::string> texts = {"Vesmara", "政庁跡の石碑", "한국어 안내", "Gate 3 門",
                                            "<color=#FF0000>赤</color> red"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const float at10 = Font().MeasureWidth(text, 10.0f);
        EXPECT_GT(at10, 0.0f);
        for (float size : {20.0f, 37.5f, 96.0f}) {
            // The tolerance scales with the text's width, so long and short strings are held to
            // the same precision. Advances rounded to whole pixels at each size would fail: a
            // glyph of 5.4 px at size 10 would round to 5, then to 20 instead of 18.75 when taken
            // at 37.5.
            EXPECT_NEAR(Font().MeasureWidth(text, size), at10 * size / 10.0f, at10 * 1e-5f) << size;
        }
    }
    for (float size : {10.0f, 24.0f}) {
        EXPECT_NEAR(Font().LineHeight(size * 2), Font().LineHeight(size) * 2, 1e-4f);
        EXPECT_NEAR(Font().Ascender(size * 2), Font().Ascender(size) * 2, 1e-4f);
        EXPECT_NEAR(Font().Descender(size * 2), Font().Descender(size) * 2, 1e-4f);
    }
}

TEST_F(TextMetricsTest, MeasureWidthSumsTheVisibleCharacters) {
    const float size = 24.0f;
    // Adds up bare advances, so pair kerning inside MeasureWidth would show up as a difference.
    const auto sum = [&](std::u32string_view cps) {
        float width = 0;
        for (char32_t cp : cps) width += Font().Advance(cp, size);
        return width;
    };
    EXPECT_NEAR(Font().MeasureWidth("Gate", size), sum(U"Gate"), 1e-4f);
    EXPECT_NEAR(Font().MeasureWidth("政庁跡", size), 3 * size, 1e-4f);
    // The tags add no width: three full-width characters remain, 3 * 24 = 72.
    EXPECT_NEAR(Font().MeasureWidth("<color=red>政庁</color>跡", size), 3 * size, 1e-4f);
    EXPECT_NEAR(Font().MeasureWidth("<b>A</b>", size), Font().Advance(U'A', size), 1e-4f);
    EXPECT_NEAR(Font().MeasureWidth("<foo>", size), sum(U"<foo>"), 1e-4f);  // not markup
    EXPECT_EQ(Font().MeasureWidth("", size), 0.0f);
    EXPECT_EQ(Font().MeasureWidth("<color=red></color>", size), 0.0f);
}

TEST_F(TextMetricsTest, LineMetricsArePlausible) {
    const float size = 50.0f;
    EXPECT_GT(Font().Ascender(size), 0.7f * size);
    EXPECT_LT(Font().Descender(size), 0.0f);
    EXPECT_GT(Font().Descender(size), -0.5f * size);
    // Descender is negative, so subtracting it adds the depth below the baseline. A line therefore
    // covers at least both extents, and the small allowance absorbs float rounding.
    EXPECT_GE(Font().LineHeight(size), Font().Ascender(size) - Font().Descender(size) - 1e-3f);
    EXPECT_GT(Font().LineHeight(size), 1.0f * size);
    EXPECT_LT(Font().LineHeight(size), 1.8f * size);
}

TEST_F(TextMetricsTest, NonPositiveOrNaNSizesMeasureZero) {
    // NaN is listed beside zero and negative sizes because size <= 0 is false for it, so a guard
    // written that way would let it through.
    for (float size : {0.0f, -12.0f, std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_EQ(Font().Advance(U'A', size), 0.0f) << size;
        EXPECT_EQ(Font().MeasureWidth("Gate 門", size), 0.0f) << size;
        EXPECT_EQ(Font().LineHeight(size), 0.0f) << size;
        const TextMetrics::Layout layout = Font().LayoutText("Gate 門", size, 100, 100);
        // With no usable size the text is neither wrapped nor dropped: it comes back as one line
        // of height zero, despite the limits of 100.
        EXPECT_THAT(layout.lines, ElementsAre("Gate 門")) << size;
        EXPECT_EQ(layout.height, 0.0f) << size;
    }
}

struct WrapCase {
    const char* name;
    std::string text;
    float widthInEms;  // the line width, in ems of a 20 px font (0: no wrapping)
    std::vector<std::string> lines;
};

TEST_F(TextMetricsTest, WrapsAtTheLineWidth) {
    const float size = 20.0f;
    // Latin widths come from the font, so those lines are given by the words' own widths.
    const float gateWidth = Font().MeasureWidth("North gate", size);
    // Two rows traced: in "あいう。えお" at 3 ems, 。 may not start a line, so う moves down with it and
    // the first line keeps two characters. In "あい「うえ」お" the bracket 「 may not end a line and moves
    // down; then え leaves "「う" because 」 may not start the next line.
    const std::vector<WrapCase> cases = {
        {"CJK breaks anywhere", "政庁跡の石碑です", 3, {"政庁跡", "の石碑", "です"}},
        {"a Korean word wider than the line, by syllable", "한국어안내", 2, {"한국", "어안", "내"}},
        {"Korean breaks at spaces only",
         "유적 안내소는 남문 옆에 있습니다",
         5.5f,
         {"유적", "안내소는", "남문 옆에", "있습니다"}},
        {"a long Korean word after a short one",
         "남문 한국어안내소입니다",
         3,
         {"남문", "한국어", "안내소", "입니다"}},
        {"Korean before a full stop", "남문 터입니다.", 5, {"남문", "터입니다."}},
        {"Japanese beside Korean still breaks", "남문 南門跡", 4, {"남문 南", "門跡"}},
        {"Simplified Chinese breaks anywhere", "这是南门遗址", 4, {"这是南门", "遗址"}},
        {"Traditional Chinese breaks anywhere", "這是南門遺址", 4, {"這是南門", "遺址"}},
        {"no closing mark at a line start", "あいう。えお", 3, {"あい", "う。え", "お"}},
        {"no opening bracket at a line end", "あい「うえ」お", 3, {"あい", "「う", "え」お"}},
        {"a newline always breaks", "門\n\n跡", 10, {"門", "", "跡"}},
        {"CR LF is one break", "門\r\n跡", 10, {"門", "跡"}},
        {"fits whole", "政庁跡", 3, {"政庁跡"}},
        {"no wrapping without a width", "政庁跡の石碑です", 0, {"政庁跡の石碑です"}},
        {"ideographic space is a break", "政庁\u3000跡の石碑", 3, {"政庁", "跡の石", "碑"}},
        {"markup is not shown", "<color=red>政庁跡</color>の石碑", 3, {"政庁跡", "の石碑"}},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A maximum height of 0 means no limit, which is why none of these cases may overflow.
        const TextMetrics::Layout layout = Font().LayoutText(c.text, size, c.widthInEms * size, 0);
        EXPECT_EQ(layout.lines, c.lines);
        EXPECT_FALSE(layout.overflowed);
        // Width 0 turns wrapping off, so there is no limit to compare with in that case.
        if (c.widthInEms > 0) {
            EXPECT_LE(layout.width, c.widthInEms * size + 1e-3f);
        }
        // Empty lines count as well: "門\n\n跡" is three line heights tall.
        EXPECT_NEAR(layout.height, static_cast<float>(c.lines.size()) * Font().LineHeight(size),
                    1e-3f);
    }

    // Latin: at spaces, which are dropped at the break.
    const TextMetrics::Layout words =
        Font().LayoutText("North gate of the castle", size, gateWidth + 0.5f, 0);
    EXPECT_THAT(words.lines, ElementsAre("North gate", "of the", "castle"));
    // The layout's width is that of its widest line. The space dropped at the break isn't counted,
    // or the result would exceed gateWidth by far more than the tolerance.
    EXPECT_NEAR(words.width, gateWidth, 1e-3f);
    // One pixel too narrow for "North gate": each word then takes a line of its own.
    const TextMetrics::Layout narrower =
        Font().LayoutText("North gate of", size, gateWidth - 1.0f, 0);
    EXPECT_THAT(narrower.lines, ElementsAre("North", "gate of"));
    // Latin next to CJK may break between them.
    EXPECT_THAT(Font().LayoutText("Gate門跡", size, Font().MeasureWidth("Gate門", size), 0).lines,
                ElementsAre("Gate門", "跡"));
}

// Hangul letters are word characters: a line too narrow for "first second", though wide enough
// for "first" and the second word's first letter, breaks at the space.
TEST_F(TextMetricsTest, HangulLettersBreakOnlyAtSpaces) {
    const float size = 20.0f;
    struct Case {
        const char* name;
        std::string first, letter, rest;  // the second word is letter + rest
    };
    // In the first row the first part holds a space of its own, so the break has to come at the
    // last space that fits, not at the first one.
    const std::vector<Case> cases = {
        {"syllables", "정전 터에", "있", "습니다"},
        {"compatibility jamo", "ㄱㄱ", "ㄴ", "ㄷ"},
        {"conjoining jamo", "\u1100\u1100", "\u1102", "\u1103"},
        {"extended jamo", "\u1100\u1100", "\uA960", "\uA961"},
        {"halfwidth jamo", "\uFFA1\uFFA1", "\uFFA4", "\uFFA7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string second = c.letter + c.rest;
        const std::string text = c.first + " " + second;
        // Wide enough for the first part, the space and one letter of the second word, with half a
        // pixel to spare. Breaking by syllable would leave that letter on the first line.
        const float width = Font().MeasureWidth(c.first + " " + c.letter, size) + 0.5f;
        // These two preconditions give the case its meaning: the whole text must not fit, and the
        // second word must fit on a line alone, since a longer word is broken by character.
        ASSERT_LT(width, Font().MeasureWidth(text, size));
        ASSERT_LE(Font().MeasureWidth(second, size), width);
        EXPECT_THAT(Font().LayoutText(text, size, width, 0).lines, ElementsAre(c.first, second));
    }
}

TEST_F(TextMetricsTest, WordWiderThanTheLineBreaksByCharacter) {
    const float size = 20.0f;
    const float width = Font().MeasureWidth("Vesm", size) + 0.1f;
    const TextMetrics::Layout layout = Font().LayoutText("Vesmaraguide", size, width, 0);
    // Twelve letters at about four per line need several lines. Stopping here also keeps lines[0]
    // below from being read out of an empty list.
    ASSERT_GE(layout.lines.size(), 3u);
    std::string joined;
    for (const std::string& line : layout.lines) {
        EXPECT_FALSE(line.empty());
        EXPECT_LE(Font().MeasureWidth(line, size), width);
        joined += line;
    }
    // Breaking inside a word may neither lose a letter nor insert a hyphen.
    EXPECT_EQ(joined, "Vesmaraguide");
    EXPECT_EQ(layout.lines[0], "Vesm");

    // A single character wider than the line still takes one line each, never none.
    EXPECT_THAT(Font().LayoutText("門跡", size, 5.0f, 0).lines, ElementsAre("門", "跡"));
}

TEST_F(TextMetricsTest, MaxHeightKeepsOnlyWholeLines) {
    const float size = 20.0f;
    const float line = Font().LineHeight(size);
    struct Case {
        float maxHeight;
        std::vector<std::string> lines;
        bool overflowed;
        size_t visibleCharacters;
    };
    // A height of exactly three lines still holds all three, while 2.5 lines hold two. The count
    // of visible characters covers the kept lines alone, 3 + 3 = 6, and a height below one line
    // keeps nothing yet still reports overflow.
    const std::vector<Case> cases = {
        {0, {"政庁跡", "の石碑", "です"}, false, 8},  // no limit
        {line * 3, {"政庁跡", "の石碑", "です"}, false, 8},
        {line * 2.5f, {"政庁跡", "の石碑"}, true, 6},
        {line * 2, {"政庁跡", "の石碑"}, true, 6},
        {line * 1.01f, {"政庁跡"}, true, 3},
        {line * 0.5f, {}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxHeight);
        const TextMetrics::Layout layout =
            Font().LayoutText("政庁跡の石碑です", size, 3 * size, c.maxHeight);
        EXPECT_EQ(layout.lines, c.lines);
        EXPECT_EQ(layout.overflowed, c.overflowed);
        EXPECT_EQ(layout.visibleCharacters, c.visibleCharacters);
    }
    // Line spacing scales the line advance, so fewer lines fit.
    const TextMetrics::Layout spaced =
        Font().LayoutText("政庁跡の石碑です", size, 3 * size, line * 2, 1.5f);
    // At spacing 1.5 two lines need 3 line heights but 2 are allowed, so one stays. Its height
    // includes the spacing: 1.5 line heights.
    EXPECT_THAT(spaced.lines, ElementsAre("政庁跡"));
    EXPECT_NEAR(spaced.height, line * 1.5f, 1e-3f);
}

TEST_F(TextMetricsTest, ManyThreadsMeasureAlike) {
    const TextMetrics metrics(kNotoCjk);  // a fresh cache, filled by the threads at once
    ASSERT_TRUE(metrics.HasRealFont());
    const std::string text = "North gate 政庁跡の石碑 한국어 안내 \U0001F3EF";
    const float expected = Font().MeasureWidth(text, 18.0f);
    // Sized before the threads start and not resized later, so each thread writes its own element
    // without a lock. Each round overwrites the last, so the final one is what gets compared.
    std::vector<float> results(8, 0.0f);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) results[t] = metrics.MeasureWidth(text, 18);
        });
    }
    // Joining comes first: reading results while a thread still writes would be a data race.
    for (std::thread& thread : threads) thread.join();
    for (float result : results) EXPECT_FLOAT_EQ(result, expected);
}

// Without a font file the fixed fallback metrics stand in, and the error says why.
TEST(TextMetricsFallback, UnusableFontFileGivesFallbackWithAnError) {
    // mkdtemp replaces the six X in place, so it needs a writable string that ends in them; the
    // result is then the folder's real name.
    std::string pattern = (fs::temp_directory_path() / "vesmara-font-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    const fs::path notAFont = folder / "not-a-font.ttf";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // font loader reads it.
    std::ofstream(notAFont) << "this is not a font";
    const fs::path empty = folder / "empty.ttf";
    // Creates a file of zero bytes. The braces matter: with parentheses this would declare a
    // stream variable called empty instead.
    std::ofstream{empty};

    struct Case {
        std::string path;
        int faceIndex;
        std::string why;
    };
    // Each row fails at a different point, and why is a fragment the error has to contain, so
    // distinct causes stay distinguishable in the message.
    const std::vector<Case> cases = {
        {"/nonexistent/NotoSansCJK-Regular.ttc", 0, "file not found"},
        {folder.string(), 0, "not a regular file"},
        {notAFont.string(), 0, "not a font file"},
        {empty.string(), 0, "cannot open face 0"},
        {kNotoCjk, 1000, "no such face in the file"},
        {kNotoCjk, -1, "face index -1 out of range"},
        {"", 0, "no font file given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " face " + std::to_string(c.faceIndex));
        const TextMetrics metrics(c.path, c.faceIndex);
        EXPECT_FALSE(metrics.HasRealFont());
        EXPECT_EQ(metrics.FontPath(), "");
        EXPECT_THAT(metrics.LoadError(), HasSubstr(c.why));
        EXPECT_THAT(metrics.LoadError(), HasSubstr(c.path));
        // The message has to fit on one line.
        EXPECT_EQ(metrics.LoadError().find('\n'), std::string::npos);

        // Half an em for narrow characters, a whole one for wide ones.
        EXPECT_FLOAT_EQ(metrics.Advance(U'A', 20), 10.0f);
        EXPECT_FLOAT_EQ(metrics.Advance(U'門', 20), 20.0f);
        EXPECT_FLOAT_EQ(metrics.Advance(U'한', 20), 20.0f);
        EXPECT_FLOAT_EQ(metrics.Advance(U'\n', 20), 0.0f);
        // Four letters and the space at half an em, 5 * 10, plus one wide character of 20 make 70.
        EXPECT_FLOAT_EQ(metrics.MeasureWidth("Gate 門", 20), 5 * 10.0f + 20.0f);
        // The fallback line height is 1.2 times the size.
        EXPECT_FLOAT_EQ(metrics.LineHeight(20), 24.0f);
        EXPECT_GT(metrics.Ascender(20), 0.0f);
        EXPECT_LT(metrics.Descender(20), 0.0f);
        // Wrapping works on the fallback widths too: 60 px hold three wide characters of 20.
        EXPECT_THAT(metrics.LayoutText("政庁跡の石碑", 20, 60, 0).lines,
                    ElementsAre("政庁跡", "の石碑"));
    }
    // The checks in the loop are EXPECTs, which don't leave the test, so the folder is removed
    // even when one fails.
    fs::remove_all(folder);
}

TEST(TextMetricsFallback, SharedFindsTheInstalledFont) {
    if (!fs::exists(kNotoCjk)) GTEST_SKIP() << kNotoCjk << " is not installed";
    const TextMetrics& shared = TextMetrics::Shared();
    EXPECT_TRUE(shared.HasRealFont()) << shared.LoadError();
    // No path is passed in here, so the test asks just that some file was chosen.
    EXPECT_FALSE(shared.FontPath().empty());
    // Comparing addresses shows that repeated calls return the same instance.
    EXPECT_EQ(&shared, &TextMetrics::Shared());
}

}  // namespace
}  // namespace vesmara
