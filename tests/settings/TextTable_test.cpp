/*
 * Checks ParseTextTable on texts held in memory, with no engine or files. A parse gives two
 * results, the table and a list of problems with line numbers, and the tests compare both, since a
 * bad line must be reported and still leave the other lines loaded. A list of small cases covers
 * line ends, escapes, repeated keys, byte-order marks and invalid UTF-8. Separate tests then cover
 * message wording, lookup by string view and line counting over a long text.
 */
#include "settings/TextTable.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vesmara {
namespace {

using Entries = std::map<std::string, std::string>;

// One input with everything the parser should make of it. A case that expects no problems must say
// so with an empty list, because both results are compared in full.
struct ParseCase {
    std::string_view name;
    std::string_view text;
    Entries entries;
    // Line numbers from 1, in the order reported. A line appears once even if two things are wrong
    // with it: a byte-order mark followed by "oops" gives {1}, not {1, 1}.
    std::vector<int> problemLines;
};

// Hex escapes are closed by literal concatenation where a letter or digit follows.
const ParseCase ParseCases[] = {
    {"empty text", "", {}, {}},
    {"LF endings", "a\t1\nb\t2\n", {{"a", "1"}, {"b", "2"}}, {}},
    {"CRLF endings", "a\t1\r\nb\t2\r\n", {{"a", "1"}, {"b", "2"}}, {}},
    {"CR endings", "a\t1\rb\t2\r", {{"a", "1"}, {"b", "2"}}, {}},
    {"mixed endings, last line unterminated",
     "a\t1\r\nb\t2\rc\t3\nd\t4",
     {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}},
     {}},
    {"final CRLF yields no empty line", "a\t1\r\n", {{"a", "1"}}, {}},
    {"pieces after the second are ignored", "a\tone\ttwo\tthree\n", {{"a", "one"}}, {}},
    {"empty second piece before a third", "a\t\tthree\n", {{"a", ""}}, {}},
    {"empty value", "a\t\nb\t", {{"a", ""}, {"b", ""}}, {}},
    {"value keeps spaces", "a\t  two words \n", {{"a", "  two words "}}, {}},
    {"backslash n becomes a line feed", "g\tHello\\nWorld\\n\n", {{"g", "Hello\nWorld\n"}}, {}},
    {"escape is not applied to the key", "k\\ney\tv\n", {{"k\\ney", "v"}}, {}},
    {"backslash before backslash n", "a\tx\\\\ny\n", {{"a", "x\\\ny"}}, {}},
    {"lone and trailing backslashes stay", "a\t\\t\\\n", {{"a", "\\t\\"}}, {}},
    {"line without a tab is skipped", "a\t1\nnotab\nb\t2\n", {{"a", "1"}, {"b", "2"}}, {2}},
    {"blank line in the middle is skipped", "a\t1\n\nb\t2\n", {{"a", "1"}, {"b", "2"}}, {2}},
    {"CR CR is a blank line, CRLF is not",
     "a\t1\r\rb\t2\r\nc\t3",
     {{"a", "1"}, {"b", "2"}, {"c", "3"}},
     {2}},
    {"LF CR is a blank line", "a\t1\n\rb\t2", {{"a", "1"}, {"b", "2"}}, {2}},
    {"trailing blank line", "a\t1\n\n", {{"a", "1"}}, {2}},
    {"empty key is a key like any other", "\tvalue\nb\t2\n", {{"", "value"}, {"b", "2"}}, {}},
    {"repeated empty key", "\tone\n\ttwo\n", {{"", "one"}}, {2}},
    {"repeated key keeps the first value",
     "a\t1\nb\t2\na\t3\na\t4\n",
     {{"a", "1"}, {"b", "2"}},
     {3, 4}},
    {"keys are case-sensitive", "Key\t1\nkey\t2\n", {{"Key", "1"}, {"key", "2"}}, {}},
    {"byte-order mark is dropped",
     "\xEF\xBB\xBF"
     "a\t1\n",
     {{"a", "1"}},
     {1}},
    {"byte-order mark and a bad first line give one problem",
     "\xEF\xBB\xBF"
     "oops\nb\t2",
     {{"b", "2"}},
     {1}},
    {"byte-order mark alone", "\xEF\xBB\xBF", {}, {1}},
    {"byte-order mark, one good line",
     "\xEF\xBB\xBF"
     "a\t1",
     {{"a", "1"}},
     {1}},
    {"byte-order mark and a later bad line",
     "\xEF\xBB\xBF"
     "a\t1\nb\n",
     {{"a", "1"}},
     {1, 2}},
    {"byte-order mark, CR endings",
     "\xEF\xBB\xBF"
     "a\t1\rb\t2\r\rc\t3",
     {{"a", "1"}, {"b", "2"}, {"c", "3"}},
     {1, 3}},
    {"byte-order mark later is kept as text",
     "a\t1\n\xEF\xBB\xBF"
     "b\t2\n",
     {{"a", "1"},
      {"\xEF\xBB\xBF"
       "b",
       "2"}},
     {}},
    {"valid multibyte text",
     "名前\t日本語\\n한국어\nemoji\t\xF0\x9F\x98\x80\n",
     {{"名前", "日本語\n한국어"}, {"emoji", "\xF0\x9F\x98\x80"}},
     {}},
    {"UTF-8 range boundaries are valid",
     "a\t\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\n",
     {{"a",
       "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"}},
     {}},
    {"lone continuation byte", "a\t1\nb\t\x80\nc\t3", {{"a", "1"}, {"c", "3"}}, {2}},
    {"overlong two-byte form", "a\t1\nb\t\xC0\xAF\nc\t3", {{"a", "1"}, {"c", "3"}}, {2}},
    {"overlong three-byte form", "a\t1\nb\t\xE0\x9F\xBF\nc\t3", {{"a", "1"}, {"c", "3"}}, {2}},
    {"overlong four-byte form", "a\t1\nb\t\xF0\x8F\xBF\xBF\nc\t3", {{"a", "1"}, {"c", "3"}}, {2}},
    {"surrogate", "a\t1\nb\t\xED\xA0\x80\nc\t3", {{"a", "1"}, {"c", "3"}}, {2}},
    {"above U+10FFFF", "a\t1\nb\t\xF4\x90\x80\x80\nc\t3", {{"a", "1"}, {"c", "3"}}, {2}},
    {"byte 0xFF",
     "a\t1\n\xFF"
     "b\t2\nc\t3",
     {{"a", "1"}, {"c", "3"}},
     {2}},
    {"sequence cut by the line end", "a\t1\nb\t\xE3\x81\nc\t3", {{"a", "1"}, {"c", "3"}}, {2}},
    {"sequence cut by the text end", "a\t1\nb\t\xE3\x81", {{"a", "1"}}, {2}},
    {"continuation missing before ASCII",
     "a\t\xE3"
     "A\x81\n",
     {},
     {1}},
    {"invalid UTF-8 in an ignored third piece", "a\t1\t\xFF\nb\t2", {{"b", "2"}}, {1}},
    {"invalid line without a tab gives one problem", "\xFF\nb\t2", {{"b", "2"}}, {1}},
    {"skipped line does not claim its key", "a\t\xFF\na\t2\n", {{"a", "2"}}, {1}},
};

TEST(TextTable, ParsesTableOfCases) {
    for (const auto& c : ParseCases) {
        // All cases share the same expectations, so the case name in the trace is what tells which
        // one failed.
        SCOPED_TRACE(std::string(c.name));
        const TextTableResult result = ParseTextTable(c.text);
        // Copied into an ordered map of plain strings so that it can be compared with the expected
        // entries whatever order the table keeps.
        const Entries entries(result.table.begin(), result.table.end());
        EXPECT_EQ(entries, c.entries);
        std::vector<int> lines;
        for (const auto& problem : result.problems) {
            lines.push_back(problem.line);
            EXPECT_FALSE(problem.message.empty()) << "line " << problem.line;
        }
        EXPECT_EQ(lines, c.problemLines);
    }
}

TEST(TextTable, ProblemMessagesTellTheCasesApart) {
    // Each of the five lines has exactly one problem: a byte-order mark, no tab, blank, a repeated
    // key, invalid UTF-8. That is why problem i must be on line i + 1.
    const TextTableResult result = ParseTextTable(
        "\xEF\xBB\xBF"
        "a\t1\nnotab\n\na\t2\n\xFF\tx\n");
    ASSERT_EQ(result.problems.size(), 5u);
    for (size_t i = 0; i < result.problems.size(); ++i) {
        EXPECT_EQ(result.problems[i].line, static_cast<int>(i) + 1);
        // Starting at i + 1 compares each pair of messages once.
        for (size_t j = i + 1; j < result.problems.size(); ++j) {
            EXPECT_NE(result.problems[i].message, result.problems[j].message)
                << "lines " << result.problems[i].line << " and " << result.problems[j].line;
        }
    }
    EXPECT_EQ(result.problems[0].message, "byte-order mark dropped");
    EXPECT_EQ(result.problems[1].message, "no tab; line skipped");
    EXPECT_EQ(result.problems[2].message, "blank line skipped");
    EXPECT_EQ(result.problems[3].message, "key \"a\" repeated; first value kept");
    EXPECT_EQ(result.problems[4].message, "not valid UTF-8; line skipped");
}

TEST(TextTable, ByteOrderMarkJoinsTheProblemOfLineOne) {
    const TextTableResult result = ParseTextTable(
        "\xEF\xBB\xBF"
        "oops\nb\t2\n");
    ASSERT_EQ(result.problems.size(), 1u);
    EXPECT_EQ(result.problems[0].line, 1);
    EXPECT_EQ(result.problems[0].message, "byte-order mark dropped; no tab; line skipped");
}

TEST(TextTable, ABadLineLeavesEveryOtherLineLoaded) {
    // A translator's hand-broken line in the middle of a real table.
    const TextTableResult result = ParseTextTable(
        "HelpScene_Content\tImages/Help/Help1_en\n"
        "MapScene_Maker_Iwaya\tIwaya Castle Ruins\n"
        "Would you like directions to this site?\n"
        "MapScene_RouteText\tDirections\n");
    EXPECT_EQ(result.table.size(), 3u);
    EXPECT_EQ(result.table.at("MapScene_Maker_Iwaya"), "Iwaya Castle Ruins");
    EXPECT_EQ(result.table.at("MapScene_RouteText"), "Directions");
    ASSERT_EQ(result.problems.size(), 1u);
    EXPECT_EQ(result.problems[0].line, 3);
}

// The table is searched with a string_view, without building a std::string first. That works only
// if a view and a string with the same characters hash alike, which the last expectation checks
// directly.
TEST(TextTable, LooksUpByStringView) {
    const TextTableResult result = ParseTextTable("HelpScene_Content\tImages/Help/Help1_en\n");
    constexpr std::string_view key = "HelpScene_Content";
    const auto it = result.table.find(key);
    // Must stop the test when the key is missing, since the next line dereferences the iterator.
    ASSERT_NE(it, result.table.end());
    EXPECT_EQ(it->second, "Images/Help/Help1_en");
    // A key has to match in full; the first part of an existing key is not enough.
    EXPECT_FALSE(result.table.contains(std::string_view("HelpScene")));
    EXPECT_EQ(StringHash{}(key), StringHash{}(std::string(key)));
}

TEST(TextTable, NumbersManyLinesOnce) {
    // Every 100th line lacks its tab; line numbers stay exact over mixed endings.
    std::string text;
    std::vector<int> expected;
    const char* endings[] = {"\n", "\r\n", "\r"};
    for (int line = 1; line <= 1000; ++line) {
        if (line % 100 == 0) {
            text += "broken" + std::to_string(line);
            expected.push_back(line);
        } else {
            text += "k" + std::to_string(line) + "\tv" + std::to_string(line);
        }
        text += endings[line % 3];
    }
    const TextTableResult result = ParseTextTable(text);
    std::vector<int> lines;
    for (const auto& problem : result.problems) lines.push_back(problem.line);
    EXPECT_EQ(lines, expected);
    // 1000 lines less the 10 broken ones. The keys k1 to k999 are all different, so no entry is
    // lost as a repeat.
    EXPECT_EQ(result.table.size(), 990u);
    EXPECT_EQ(result.table.at("k999"), "v999");
    EXPECT_FALSE(result.table.contains("broken100"));
}

}  // namespace
}  // namespace vesmara
