// TextManager: which resource each language loads, the first lookup without a table, lookups
// of missing keys, bad lines in a table, the reset between runs and what scripts reach.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/platform_types.h"
#include "settings/TextManager.h"

namespace vesmara {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Optional;

// Binary mode keeps the CR and CRLF line ends that some tables here depend on, and trunc lets a
// test replace a table that SetUp wrote.
void WriteFile(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A resource folder with a small table per language, each naming its own file in "Which".
class TextManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "text-manager-test-XXXXXX").string();
        // mkdtemp writes the unique name over the X's in the string itself, so pattern must be
        // modifiable and holds the real folder afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // Each table has exactly two entries, "Which" and "Shared"; tests that expect a size of 2
        // count on this.
        for (const char* name : {"Japanese", "English", "Chinese", "Korean", "ChineseTraditional"})
            WriteTable(name, std::string("Which\t") + name + "\nShared\tfrom " + name + "\n");
        RegisterPlatformTypes(registry_);
        registry_.RegisterStatic("TextManager", DescribeTextManager);
    }
    void TearDown() override {
        // The engine's log listener writes to log_, which is declared after engine_ and so would
        // be destroyed before it. Ending the engine here keeps log_ alive for as long as the
        // listener can be called.
        engine_.reset();
        // With an error code, a failed removal is ignored instead of throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    void WriteTable(std::string_view name, std::string_view text) {
        WriteFile(root_ / "Text" / (std::string(name) + ".txt"), text);
    }

    // A new run over `root` (the temp folder unless given): no table until a lookup or Init.
    Engine& Start(std::optional<fs::path> root = std::nullopt) {
        // The old engine was built on the current store and preference file, so it has to go
        // before the next two lines replace them.
        engine_.reset();
        resources_ = std::make_unique<ResourceStore>(root.value_or(root_));
        prefs_ = std::make_unique<PreferenceFile>(root_ / "prefs.xml");
        engine_ = std::make_unique<Engine>(registry_, *resources_, *prefs_);
        // Drops the lines of the previous run. The listener is added after the engine is built, so
        // log_ holds only what is logged from here on.
        log_.clear();
        engine_->GetLog().AddListener(
            [this](LogLevel, std::string_view line) { log_.emplace_back(line); });
        return *engine_;
    }

    // Names the loaded table by its own "Which" entry; "?" stands for a missing entry and matches
    // none of the language names. Like any Get, it loads Japanese if there is no table yet.
    static std::string Which() { return std::string(TextManager::Get("Which").value_or("?")); }

    fs::path root_;
    Registry registry_;
    std::unique_ptr<ResourceStore> resources_;
    std::unique_ptr<PreferenceFile> prefs_;
    std::unique_ptr<Engine> engine_;
    std::vector<std::string> log_;
};

TEST_F(TextManagerTest, EachLanguageLoadsItsResourceAndAnyOtherLoadsEnglish) {
    struct Case {
        LanguageId lang;
        const char* file;
    };
    const Case cases[] = {
        {22, "Japanese"},
        {10, "English"},
        {6, "Chinese"},
        {23, "Korean"},
        {41, "ChineseTraditional"},
        {14, "English"},  // French
        {40, "English"},  // the platform's other number for simplified Chinese
        {42, "English"},  // no language chosen
        {0, "English"},
        {-1, "English"},
    };
    // One run serves all cases, since each Init replaces the table. The first fallback id, 14,
    // comes right after ChineseTraditional, so reading "English" there shows that English was
    // really loaded and not that the old table stayed.
    Start();
    for (const Case& c : cases) {
        TextManager::Init(c.lang);
        EXPECT_EQ(Which(), c.file) << "Init(" << c.lang << ")";
    }
    EXPECT_THAT(log_, IsEmpty()) << "a language outside the five is not reported";
}

TEST_F(TextManagerTest, FirstLookupWithoutInitLoadsJapanese) {
    Start();
    // Looking at Dictionary() does not load a table; the Get on the next line does.
    EXPECT_EQ(TextManager::Dictionary(), nullptr);
    EXPECT_THAT(TextManager::Get("Shared"), Optional(std::string_view("from Japanese")));
    ASSERT_NE(TextManager::Dictionary(), nullptr);

    // Once a table exists a lookup loads nothing more: an edited file is not read again.
    WriteTable("Japanese", "Which\tedited\n");
    // The file now says "edited", so the old answer can only come from the table in memory.
    EXPECT_EQ(Which(), "Japanese");
}

TEST_F(TextManagerTest, FirstLookupOfTheBundledTablesAnswersFromJapanese) {
    // Only the resources come from the real assets; the preference file stays in the temporary
    // folder.
    Start(fs::path(VESMARA_SOURCE_ASSETS));
    EXPECT_THAT(TextManager::Get("HelpScene_Content"),
                Optional(std::string_view("Images/Help/Help1_ja")));
    // 14 is not one of the five languages, so this also replaces the Japanese table with the
    // bundled English one.
    TextManager::Init(14);
    EXPECT_THAT(TextManager::Get("HelpScene_Content"),
                Optional(std::string_view("Images/Help/Help1_en")));
}

TEST_F(TextManagerTest, MissingKeyYieldsNothingAndAnEmptyValueIsStillAValue) {
    WriteTable("Japanese", "Empty\t\nWhich\tJapanese\n");
    Start();
    // The two identical lookups take different paths: the first finds no table and loads Japanese
    // before searching, the second searches the table already there.
    EXPECT_EQ(TextManager::Get("NotThere"), std::nullopt) << "the lookup that loads the table";
    EXPECT_EQ(TextManager::Get("NotThere"), std::nullopt) << "with the table loaded";
    EXPECT_EQ(TextManager::Get(""), std::nullopt);
    // An empty value must stay distinct from a missing key: this yields an optional holding "",
    // while "NotThere" yields no value.
    EXPECT_THAT(TextManager::Get("Empty"), Optional(std::string_view("")));
    EXPECT_EQ(Which(), "Japanese");
}

TEST_F(TextManagerTest, ValuesTakeTheSecondPieceWithLineBreaksAndAnyLineEnd) {
    // The three lines end in CRLF, a lone CR and LF. In the first, the source text \\n puts a
    // backslash and an n in the file, which the parser turns into a real line feed.
    WriteTable("English",
               "Two\tfirst\\nsecond\r\n"
               "Three\tkept\tignored\talso ignored\r"
               "Last\tend\n");
    Start();
    TextManager::Init(10);
    EXPECT_THAT(TextManager::Get("Two"), Optional(std::string_view("first\nsecond")));
    EXPECT_THAT(TextManager::Get("Three"), Optional(std::string_view("kept")));
    EXPECT_THAT(TextManager::Get("Last"), Optional(std::string_view("end")));
    EXPECT_EQ(TextManager::Dictionary()->size(), 3u) << "a final line break adds no entry";
    EXPECT_THAT(log_, IsEmpty());
}

TEST_F(TextManagerTest, LineWithoutTabIsSkippedAndLoggedOnceWithItsLineNumber) {
    WriteTable("English",
               "Before\tone\n"
               "\n"
               "broken by hand\n"
               "After\ttwo\n");
    Start();
    TextManager::Init(10);
    EXPECT_THAT(TextManager::Get("Before"), Optional(std::string_view("one")));
    EXPECT_THAT(TextManager::Get("After"), Optional(std::string_view("two")));
    EXPECT_EQ(TextManager::Get("broken by hand"), std::nullopt);
    EXPECT_EQ(TextManager::Dictionary()->size(), 2u);
    // ElementsAre compares the whole log, so the four lookups above must not have logged the bad
    // lines again. Line numbers count from 1 and include skipped lines, which is why the line
    // after the blank one is 3.
    EXPECT_THAT(log_, ElementsAre("Text/English.txt:2: blank line skipped",
                                  "Text/English.txt:3: no tab; line skipped"));
}

TEST_F(TextManagerTest, RepeatedKeyKeepsItsFirstValueAndIsLoggedOnce) {
    WriteTable("Korean",
               "Title\tfirst\n"
               "Title\tsecond\n"
               "Other\tstill read\n"
               "Title\tthird\n");
    Start();
    TextManager::Init(23);
    EXPECT_THAT(TextManager::Get("Title"), Optional(std::string_view("first")));
    EXPECT_THAT(TextManager::Get("Other"), Optional(std::string_view("still read")));
    ASSERT_EQ(log_.size(), 2u);
    EXPECT_THAT(log_[0], HasSubstr("Text/Korean.txt:2: "));
    EXPECT_THAT(log_[0], HasSubstr("first value kept"));
    EXPECT_THAT(log_[1], HasSubstr("Text/Korean.txt:4: "));
}

TEST_F(TextManagerTest, InitReplacesTheWholeTable) {
    WriteTable("Japanese", "OnlyJapanese\tja\nWhich\tJapanese\n");
    Start();
    TextManager::Init(22);
    ASSERT_THAT(TextManager::Get("OnlyJapanese"), Optional(std::string_view("ja")));
    TextManager::Init(10);
    EXPECT_EQ(TextManager::Get("OnlyJapanese"), std::nullopt);
    EXPECT_EQ(Which(), "English");
    // The two entries are "Which" and "Shared" from the English table of SetUp. If Init merged
    // tables, "OnlyJapanese" would make it 3.
    EXPECT_EQ(TextManager::Dictionary()->size(), 2u);
}

TEST_F(TextManagerTest, MissingResourceLeavesAnEmptyTableWithOneLogLine) {
    fs::remove(root_ / "Text" / "Korean.txt");
    Start();
    TextManager::Init(23);
    // The table exists but is empty, and that difference matters: a null table would make the next
    // Get load Japanese, while an empty one counts as loaded and simply has no "Which".
    ASSERT_NE(TextManager::Dictionary(), nullptr);
    EXPECT_EQ(TextManager::Dictionary()->size(), 0u);
    EXPECT_EQ(TextManager::Get("Which"), std::nullopt) << "the empty table is not Japanese";
    EXPECT_THAT(log_, ElementsAre("Text/Korean: no text resource; the text table is empty"));
}

TEST_F(TextManagerTest, NewRunStartsWithoutATable) {
    Start();
    TextManager::Init(10);
    ASSERT_EQ(TextManagerLookup("Which"), std::optional<std::string>("English"));

    // Starting again replaces the engine, and the table of the old run must not carry over: the
    // English loaded above is gone and the first Get falls back to Japanese.
    Start();
    EXPECT_EQ(TextManager::Dictionary(), nullptr);
    EXPECT_EQ(TextManagerLookup("Which"), std::nullopt);
    EXPECT_EQ(Which(), "Japanese") << "the first lookup of the new run";
}

TEST_F(TextManagerTest, ProbeLookupLoadsNothing) {
    Start();
    // Unlike Get, TextManagerLookup does not load Japanese when there is no table. It can
    // therefore look at the state of a run without changing it, as the null Dictionary() on the
    // next line confirms.
    EXPECT_EQ(TextManagerLookup("Which"), std::nullopt);
    EXPECT_EQ(TextManager::Dictionary(), nullptr);
    TextManager::Init(41);
    EXPECT_EQ(TextManagerLookup("Which"), std::optional<std::string>("ChineseTraditional"));
    EXPECT_EQ(TextManagerLookup("NotThere"), std::nullopt);
}

// --- What visit scripts reach ---

class TextManagerScriptTest : public TextManagerTest {
protected:
    const TypeInfo& Type() const {
        const TypeInfo* type = registry_.Find("TextManager");
        EXPECT_NE(type, nullptr);
        return *type;
    }
    // Runs an operation as a script would, with its arguments as words and no instance. The
    // returned text is a message about the call, not the operation's value, and an empty one does
    // not prove success: Init without arguments returns "" and reports only to the log.
    std::string Call(std::string_view op, std::vector<std::string> words) const {
        const OperationInfo* info = Type().FindOperation(op);
        if (!info) return "no operation";
        ScriptArgs args(words);
        return info->call(nullptr, args);
    }
    // A field that is not registered also gives false, so an expected false means something only
    // beside a true result for the same field, as in the tests below.
    bool FieldMatches(std::string_view field, std::vector<std::string> words) const {
        const FieldAccess* f = Type().FindField(field);
        return f && f->matches(nullptr, words);
    }
    std::string Describe(std::string_view field) const {
        const FieldAccess* f = Type().FindField(field);
        return f ? f->describe(nullptr) : "no field";
    }
};

TEST_F(TextManagerScriptTest, InitAndGetAreCallable) {
    Start();
    // The word "nothing" matches a null table, the state before any lookup or Init.
    EXPECT_TRUE(FieldMatches("sDictionary", {"nothing"}));
    EXPECT_EQ(Describe("sDictionary"), "nothing");

    // The text found by Get is not handed back to the script; its effect shows in sDictionary,
    // which now holds the Japanese table.
    EXPECT_EQ(Call("Get", {"Which"}), "");
    EXPECT_TRUE(FieldMatches("sDictionary", {"Which", "Japanese"})) << "Get loaded Japanese";

    EXPECT_EQ(Call("Init", {"14"}), "");
    EXPECT_TRUE(FieldMatches("sDictionary", {"Which", "English"}));
    // A value with a space arrives as separate words: the first is the key, and the others
    // together must match "from English".
    EXPECT_TRUE(FieldMatches("sDictionary", {"Shared", "from", "English"}));
    // A single number is compared with the count of entries, so "2" matches and "3" below does
    // not.
    EXPECT_TRUE(FieldMatches("sDictionary", {"2"}));
    EXPECT_EQ(Describe("sDictionary"), "2 entries");
    EXPECT_FALSE(FieldMatches("sDictionary", {"nothing"}));
    EXPECT_FALSE(FieldMatches("sDictionary", {"Which", "Japanese"}));
    EXPECT_FALSE(FieldMatches("sDictionary", {"NotThere", "x"}));
    EXPECT_FALSE(FieldMatches("sDictionary", {"3"}));

    EXPECT_EQ(Call("Init", {"French"}), "argument 1 is not an integer");
    EXPECT_TRUE(FieldMatches("sDictionary", {"Which", "English"})) << "a bad call loads nothing";
    EXPECT_EQ(Call("Init", {}), "");
    // A word that is not an integer is refused through the returned text and logs nothing, while a
    // missing argument returns "" and logs this line. The log holds just the one entry after both
    // calls.
    EXPECT_THAT(log_, ElementsAre("TextManager.Init: expected one LanguageId"));
}

TEST_F(TextManagerScriptTest, FilePathDicListsTheFiveLanguages) {
    Start();
    // The words alternate between language id and resource name. All five pairs are needed: the
    // single pair below is correct, yet does not match.
    EXPECT_TRUE(FieldMatches("filePathDic", {"22", "Japanese", "10", "English", "6", "Chinese",
                                             "23", "Korean", "41", "ChineseTraditional"}));
    EXPECT_FALSE(FieldMatches("filePathDic", {"22", "Japanese"}));
}

}  // namespace
}  // namespace vesmara
