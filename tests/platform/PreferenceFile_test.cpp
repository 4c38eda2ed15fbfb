/*
 * Checks a store of typed values that loads an XML file in its constructor, changes values in
 * memory and writes them back on Flush(). The fixture gives a test a new temporary folder and a
 * path in it where no file exists yet, so a test that needs stored bytes must write them before it
 * builds the store. Results are judged from three sides: what the store returns, what a recording
 * observer was told, and what lies on disk, read as raw bytes, by a second store or by
 * ReadStoredValue(). Many cases damage the file or block the write, then check that the old bytes
 * and the values in memory both survive.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "platform/prefs.h"

namespace vesmara {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Copies what it is told into strings, since a view need not outlive the callback. A set is kept
// as "key=value" without its type, so the int 1 and the text "1" leave the same entry.
struct RecordingObserver : PreferenceObserver {
    void OnPreferenceSet(std::string_view key, std::string_view valueText) override {
        sets.push_back(std::string(key) + "=" + std::string(valueText));
    }
    void OnPreferenceFlush(bool ok) override { flushes.push_back(ok); }
    void OnPreferenceProblem(std::string_view message) override { problems.emplace_back(message); }
    std::vector<std::string> sets;
    std::vector<bool> flushes;
    std::vector<std::string> problems;
};

// Binary mode keeps line ends as they are stored. A missing file reads as an empty string, so a
// test that must tell the two apart also asks fs::exists or FolderEntries().
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole file. The view carries its length, so bytes after a NUL are written too.
void WriteBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Tests that loop over cases call TearDown() and SetUp() themselves to get an empty folder for
// each round. That renews folder_ and path_ but leaves the entries of observer_ in place.
class PreferenceFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "h-prefs-test-XXXXXX").string();
        // mkdtemp writes the real name over the X's, so it needs a writable string, and pattern
        // holds the folder's path afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        path_ = folder_ / "prefs.xml";
    }
    void TearDown() override {
        // With an error code remove_all does not throw, so a failed cleanup cannot break the test.
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        // The order of a directory listing is unspecified; sorting lets tests compare against a
        // fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder_;
    fs::path path_;
    RecordingObserver observer_;
};

// The default given to each GetInt differs from the stored number, so a lost value cannot pass for
// a stored one. The two limits of int32_t check that the whole range survives the way through
// text.
TEST_F(PreferenceFileTest, ValuesSurviveIntoASecondInstance) {
    {
        PreferenceFile prefs(path_, &observer_);
        prefs.SetInt("LanguageType", 10);
        prefs.SetInt("Min", std::numeric_limits<int32_t>::min());
        prefs.SetInt("Max", std::numeric_limits<int32_t>::max());
        prefs.SetInt("Zero", 0);
        prefs.SetString("Collection", "AAEAAAD/////AQAAAAAAAAAEAQAAAH9TeXN0ZW0=");
        prefs.SetString("Empty", "");
        EXPECT_TRUE(prefs.Dirty());
        EXPECT_TRUE(prefs.Flush());
        EXPECT_FALSE(prefs.Dirty());
    }
    PreferenceFile again(path_, &observer_);
    EXPECT_EQ(again.GetInt("LanguageType", 42), 10);
    EXPECT_EQ(again.GetInt("Min", 1), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(again.GetInt("Max", 1), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(again.GetInt("Zero", 1), 0);
    EXPECT_EQ(again.GetString("Collection"), "AAEAAAD/////AQAAAAAAAAAEAQAAAH9TeXN0ZW0=");
    EXPECT_TRUE(again.HasKey("Empty"));
    // An empty text is a stored value and not a missing one: the default "absent" must not come
    // back.
    EXPECT_EQ(again.GetString("Empty", "absent"), "");
    EXPECT_FALSE(again.HasKey("AramActive"));
    EXPECT_EQ(again.GetInt("AramActive", 1), 1);
    EXPECT_FALSE(again.Dirty());
    EXPECT_TRUE(observer_.problems.empty());
    EXPECT_THAT(FolderEntries(), ElementsAre("prefs.xml"));  // no temporary file left
}

// Pins the exact bytes. The keys are set in the order Collection, LanguageType, AramActive and
// must come out sorted by name, so the output does not depend on the order of the calls.
TEST_F(PreferenceFileTest, WritesTheSharedPreferencesForm) {
    PreferenceFile prefs(path_);
    prefs.SetString("Collection", "AAEA");
    prefs.SetInt("LanguageType", 10);
    prefs.SetInt("AramActive", -1);
    ASSERT_TRUE(prefs.Flush());
    EXPECT_EQ(ReadBytes(path_),
              "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n"
              "<map>\n"
              "    <int name=\"AramActive\" value=\"-1\" />\n"
              "    <string name=\"Collection\">AAEA</string>\n"
              "    <int name=\"LanguageType\" value=\"10\" />\n"
              "</map>\n");

    // Deleting all values does not remove the file: the next flush writes an empty, self-closed
    // map, which loads as a store without keys.
    prefs.DeleteAll();
    EXPECT_TRUE(prefs.Dirty());
    ASSERT_TRUE(prefs.Flush());
    EXPECT_EQ(ReadBytes(path_),
              "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n<map />\n");
    PreferenceFile again(path_);
    EXPECT_FALSE(again.HasKey("LanguageType"));
    EXPECT_FALSE(again.HasKey("Collection"));
}

TEST_F(PreferenceFileTest, MissingFileIsAnEmptyStoreWithoutProblem) {
    PreferenceFile prefs(path_, &observer_);
    EXPECT_EQ(prefs.Path(), path_);
    EXPECT_FALSE(prefs.HasKey("LanguageType"));
    EXPECT_EQ(prefs.GetInt("LanguageType", 42), 42);
    EXPECT_EQ(prefs.GetString("Collection", "none"), "none");
    EXPECT_FALSE(prefs.Dirty());
    // A flush with nothing to write still succeeds and still reaches the observer, though it
    // creates no file.
    EXPECT_TRUE(prefs.Flush());
    EXPECT_THAT(observer_.flushes, ElementsAre(true));
    EXPECT_TRUE(observer_.problems.empty());
    EXPECT_TRUE(FolderEntries().empty());  // nothing changed, nothing written
}

// A case with a known place gives the line number in `where`; a file that is empty or has only a
// declaration is reported by its name alone.
struct MalformedCase {
    const char* name;
    std::string bytes;
    std::string where;  // how the problem line starts
    std::string what;   // part of what it says was wrong
};

// One bad element rejects the whole file: even values that could be read before the damage are not
// taken over, and the original bytes move to a numbered file beside it.
TEST_F(PreferenceFileTest, MalformedFileStartsEmptyAndIsKeptAside) {
    const std::string head = "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n<map>\n";
    const std::string good = head +
                             "    <int name=\"AramActive\" value=\"1\" />\n"
                             "    <string name=\"Collection\">AAEA</string>\n</map>\n";
    // The range cases lie one step outside int32_t, whose limits are 2147483647 and -2147483648.
    // The first cut adds 8, the length of value="1, so the text ends before the closing quote; the
    // second drops the 7 characters of </map> and its line end.
    const std::vector<MalformedCase> cases = {
        {"not XML", "AramActive=1\nCollection=AAEA\n", "prefs.xml:1: ", "text outside"},
        {"binary", std::string("\x01\x02<<<\xff", 6), "prefs.xml:1: ", "malformed XML"},
        {"empty", "", "prefs.xml: ", "empty file"},
        {"only a declaration", "<?xml version='1.0' ?>\n", "prefs.xml: ", "no <map> element"},
        {"NUL byte", head + std::string("\0", 1) + "</map>\n", "prefs.xml:3: ", "NUL byte"},
        {"wrong root", "<?xml version='1.0' ?>\n<settings>\n</settings>\n",
         "prefs.xml:2: ", "\"settings\" is not <map>"},
        {"two roots", "<map />\n<map />\n", "prefs.xml:2: ", "more than one top-level"},
        {"int not a number", head + "    <int name=\"AramActive\" value=\"on\" />\n</map>\n",
         "prefs.xml:3: ", "value \"on\" is not a 32-bit integer"},
        {"int above 32 bits", head + "    <int name=\"A\" value=\"2147483648\" />\n</map>\n",
         "prefs.xml:3: ", "\"2147483648\" is not a 32-bit integer"},
        {"int below 32 bits", head + "\n    <int name=\"A\" value=\"-2147483649\" />\n</map>\n",
         "prefs.xml:4: ", "\"-2147483649\" is not a 32-bit integer"},
        {"int with a fraction", head + "    <int name=\"A\" value=\"1.0\" />\n</map>\n",
         "prefs.xml:3: ", "is not a 32-bit integer"},
        {"int with spaces", head + "    <int name=\"A\" value=\" 1\" />\n</map>\n",
         "prefs.xml:3: ", "is not a 32-bit integer"},
        {"int without a value", head + "    <int name=\"A\" />\n</map>\n",
         "prefs.xml:3: ", "<int name=\"A\"> without a value"},
        {"string without a name", head + "    <string>x</string>\n</map>\n",
         "prefs.xml:3: ", "<string> without a name"},
        {"string holding an element", head + "    <string name=\"A\">x<b/></string>\n</map>\n",
         "prefs.xml:3: ", "holds an element"},
        {"truncated in an element", good.substr(0, good.find("value=\"1") + 8),
         "prefs.xml:3: ", "malformed XML"},
        {"truncated before </map>", good.substr(0, good.size() - 7),
         "prefs.xml:4: ", "malformed XML"},
    };
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty folder, or the second one would be kept as bad-2 and fail the
        // checks for bad-1.
        TearDown();
        SetUp();
        WriteBytes(path_, c.bytes);
        // A fresh observer for the same reason: exactly one problem line is expected from each
        // case.
        RecordingObserver observer;
        PreferenceFile prefs(path_, &observer);
        EXPECT_FALSE(prefs.HasKey("AramActive"));
        EXPECT_FALSE(prefs.HasKey("Collection"));
        EXPECT_FALSE(prefs.Dirty());
        ASSERT_EQ(observer.problems.size(), 1u);
        const std::string& problem = observer.problems[0];
        EXPECT_THAT(problem, StartsWith(c.where + "unreadable preference file ("));
        EXPECT_THAT(problem, HasSubstr(c.what));
        EXPECT_THAT(problem, HasSubstr("kept as prefs.xml.bad-1; starting empty"));
        // The problem must stay a single line, even when the file's content has line breaks.
        EXPECT_EQ(problem.find('\n'), std::string::npos);
        // The bad file is moved and not copied, which leaves the path free for the next flush.
        EXPECT_FALSE(fs::exists(path_));
        EXPECT_EQ(ReadBytes(folder_ / "prefs.xml.bad-1"), c.bytes);

        // The store works normally afterwards.
        prefs.SetInt("AramActive", 0);
        EXPECT_TRUE(prefs.Flush());
        // A second store reads the value back, which shows that it reached the disk; the copy kept
        // aside must not change in that write.
        EXPECT_EQ(PreferenceFile(path_).GetInt("AramActive", 1), 0);
        EXPECT_EQ(ReadBytes(folder_ / "prefs.xml.bad-1"), c.bytes);
    }
}

// Files kept from earlier failures are never overwritten: with bad-1 and bad-2 taken, the new one
// becomes bad-3.
TEST_F(PreferenceFileTest, BadFileTakesTheFirstFreeNumber) {
    WriteBytes(folder_ / "prefs.xml.bad-1", "first");
    WriteBytes(folder_ / "prefs.xml.bad-2", "second");
    WriteBytes(path_, "<map><int name=\"A\" value=\"x\"/></map>");
    PreferenceFile prefs(path_, &observer_);
    ASSERT_EQ(observer_.problems.size(), 1u);
    // The semicolon closes the number, so a name such as bad-30 would not match.
    EXPECT_THAT(observer_.problems[0], HasSubstr("kept as prefs.xml.bad-3;"));
    EXPECT_EQ(ReadBytes(folder_ / "prefs.xml.bad-1"), "first");
    EXPECT_EQ(ReadBytes(folder_ / "prefs.xml.bad-2"), "second");
    EXPECT_EQ(ReadBytes(folder_ / "prefs.xml.bad-3"), "<map><int name=\"A\" value=\"x\"/></map>");
}

// A folder at the path is handled like an unreadable file: it is moved aside with its contents,
// and the store can then write a regular file under the old name.
TEST_F(PreferenceFileTest, FolderInPlaceOfTheFileIsKeptAside) {
    fs::create_directory(path_);
    WriteBytes(path_ / "inside", "kept");
    PreferenceFile prefs(path_, &observer_);
    ASSERT_EQ(observer_.problems.size(), 1u);
    EXPECT_THAT(observer_.problems[0], HasSubstr("not a regular file"));
    EXPECT_EQ(ReadBytes(folder_ / "prefs.xml.bad-1" / "inside"), "kept");
    prefs.SetInt("A", 1);
    EXPECT_TRUE(prefs.Flush());
    EXPECT_EQ(PreferenceFile::ReadStoredValue(path_, "A"), "1");
}

// The parent of the path is a plain file, so nothing can be created below it, whatever the user's
// rights. This also works for root, unlike a test based on permissions.
TEST_F(PreferenceFileTest, FlushIntoAFileInsteadOfAFolderFailsAndKeepsValues) {
    WriteBytes(folder_ / "file.txt", "a plain file");
    const fs::path unwritable = folder_ / "file.txt" / "prefs.xml";
    PreferenceFile prefs(unwritable, &observer_);
    // On loading, such a path counts as a missing file and is no problem; only the write fails.
    EXPECT_TRUE(observer_.problems.empty());
    prefs.SetInt("AramActive", 0);
    prefs.SetString("Collection", "AAEA");

    EXPECT_FALSE(prefs.Flush());
    // A failed flush is reported twice, as false to OnPreferenceFlush and as one line to
    // OnPreferenceProblem.
    EXPECT_THAT(observer_.flushes, ElementsAre(false));
    ASSERT_EQ(observer_.problems.size(), 1u);
    EXPECT_THAT(observer_.problems[0], StartsWith("prefs.xml: could not write preference file ("));
    EXPECT_THAT(observer_.problems[0], HasSubstr("values kept in memory"));
    EXPECT_TRUE(prefs.Dirty());
    EXPECT_EQ(prefs.GetInt("AramActive", 1), 0);
    EXPECT_EQ(prefs.GetString("Collection"), "AAEA");
    EXPECT_EQ(ReadBytes(folder_ / "file.txt"), "a plain file");

    EXPECT_FALSE(prefs.Flush());  // still dirty, so it tries again
    EXPECT_EQ(observer_.problems.size(), 2u);
}

// The new content goes to prefs.xml.tmp first and takes the real name only when complete, so a
// failure on the way leaves the old file as it was.
TEST_F(PreferenceFileTest, FailedFlushLeavesTheStoredFileWhole) {
    PreferenceFile prefs(path_, &observer_);
    prefs.SetString("Collection", "old");
    ASSERT_TRUE(prefs.Flush());
    const std::string before = ReadBytes(path_);

    // The += adds to the file name itself, giving prefs.xml.tmp; the / operator would name an
    // entry inside prefs.xml.
    fs::path temporary = path_;
    temporary += ".tmp";
    fs::create_directory(temporary);  // the temporary file cannot be created
    prefs.SetString("Collection", "new");
    EXPECT_FALSE(prefs.Flush());
    EXPECT_THAT(observer_.problems, ElementsAre(HasSubstr("prefs.xml.tmp")));
    EXPECT_EQ(ReadBytes(path_), before);
    EXPECT_EQ(PreferenceFile::ReadStoredValue(path_, "Collection"), "old");
    EXPECT_EQ(prefs.GetString("Collection"), "new");
    EXPECT_TRUE(prefs.Dirty());

    // Once the obstacle is gone, the same store writes the value it kept, with no need to set it
    // again.
    fs::remove(temporary);
    EXPECT_TRUE(prefs.Flush());
    EXPECT_EQ(PreferenceFile::ReadStoredValue(path_, "Collection"), "new");
    EXPECT_THAT(observer_.flushes, ElementsAre(true, false, true));
}

TEST_F(PreferenceFileTest, FlushIntoAReadOnlyFolderLeavesTheStoredFileWhole) {
    PreferenceFile prefs(path_, &observer_);
    prefs.SetInt("AramActive", 1);
    ASSERT_TRUE(prefs.Flush());
    const std::string before = ReadBytes(path_);

    // Without the write right, existing files can still be listed and read, but none can be
    // created.
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
    // Root is not bound by these rights, so a trial file shows whether the folder really refuses
    // writes. If it does not, the probe is removed and the test skipped, as the flush would
    // succeed.
    const bool folderRefusesWrites = !std::ofstream(folder_ / "probe");
    if (!folderRefusesWrites) {
        fs::remove(folder_ / "probe");
        fs::permissions(folder_, fs::perms::owner_all);
        GTEST_SKIP() << "this user can write into a read-only folder (root)";
    }
    prefs.SetInt("AramActive", 2);
    const bool flushed = prefs.Flush();
    // The rights come back before the checks, because the second flush and TearDown() both need to
    // write here.
    fs::permissions(folder_, fs::perms::owner_all);
    EXPECT_FALSE(flushed);
    EXPECT_THAT(observer_.problems, ElementsAre(HasSubstr("create prefs.xml.tmp")));
    EXPECT_EQ(ReadBytes(path_), before);
    EXPECT_THAT(FolderEntries(), ElementsAre("prefs.xml"));
    EXPECT_EQ(prefs.GetInt("AramActive", 0), 2);
    EXPECT_TRUE(prefs.Flush());
    EXPECT_EQ(PreferenceFile::ReadStoredValue(path_, "AramActive"), "2");
}

// Covers the last step of a flush: the temporary file is written, but the rename fails, and the
// store must remove that file again.
TEST_F(PreferenceFileTest, FailedRenameLeavesNoTemporaryFile) {
    PreferenceFile prefs(path_, &observer_);
    // The order matters. If the folder existed before the store was built, loading would move it
    // aside and the rename would succeed.
    fs::create_directory(path_);  // appears after loading: a file cannot replace it
    WriteBytes(path_ / "inside", "kept");
    prefs.SetInt("AramActive", 1);
    EXPECT_FALSE(prefs.Flush());
    EXPECT_THAT(observer_.problems, ElementsAre(HasSubstr("rename prefs.xml.tmp")));
    EXPECT_THAT(FolderEntries(), ElementsAre("prefs.xml"));
    EXPECT_EQ(ReadBytes(path_ / "inside"), "kept");
    EXPECT_TRUE(prefs.Dirty());
}

// A leftover under the temporary name must be removed and created anew. Writing into the longer
// stale file could leave its tail behind the new text, and writing through the link would change
// outside.txt.
TEST_F(PreferenceFileTest, LeftoverTemporaryFileIsReplacedNotWrittenThrough) {
    const std::vector<std::pair<const char*, bool>> leftovers = {{"stale file", false},
                                                                 {"symbolic link", true}};
    for (const auto& [name, isLink] : leftovers) {
        SCOPED_TRACE(name);
        TearDown();
        SetUp();
        fs::path temporary = path_;
        temporary += ".tmp";
        const fs::path outside = folder_ / "outside.txt";
        WriteBytes(outside, "outside");
        if (isLink) {
            fs::create_symlink(outside, temporary);
        } else {
            WriteBytes(temporary, "half a file from a crash, longer than what will be written");
        }
        PreferenceFile prefs(path_, &observer_);
        prefs.SetInt("A", 1);
        ASSERT_TRUE(prefs.Flush());
        // symlink_status looks at the entry itself. A plain status would follow a link and call it
        // a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path_)));
        EXPECT_EQ(PreferenceFile::ReadStoredValue(path_, "A"), "1");
        EXPECT_EQ(ReadBytes(outside), "outside");
        // Here too the entry itself is asked for, so that a link would be found even if its target
        // were gone.
        EXPECT_FALSE(fs::exists(fs::symlink_status(temporary)));
    }
}

// ReadStoredValue() works from the file alone and returns text for an int as well, "22" for 22. A
// missing key, a missing file and a malformed file all give nullopt.
TEST_F(PreferenceFileTest, ReadStoredValueSeesOnlyFlushedValues) {
    PreferenceFile prefs(path_);
    prefs.SetInt("LanguageType", 22);
    EXPECT_EQ(PreferenceFile::ReadStoredValue(path_, "LanguageType"), std::nullopt);
    ASSERT_TRUE(prefs.Flush());
    EXPECT_EQ(PreferenceFile::ReadStoredValue(path_, "LanguageType"), "22");

    // From here memory and disk differ: the store holds 41, while the file keeps 22 until the next
    // flush.
    prefs.SetInt("LanguageType", 41);
    prefs.SetString("Collection", "AAEA");
    EXPECT_EQ(PreferenceFile::ReadStoredValue(path_, "LanguageType"), "22");
    EXPECT_EQ(PreferenceFile::ReadStoredValue(path_, "Collection"), std::nullopt);
    ASSERT_TRUE(prefs.Flush());
    EXPECT_EQ(PreferenceFile::ReadStoredValue(path_, "LanguageType"), "41");
    EXPECT_EQ(PreferenceFile::ReadStoredValue(path_, "Collection"), "AAEA");
    EXPECT_EQ(PreferenceFile::ReadStoredValue(path_, "Missing"), std::nullopt);
    EXPECT_EQ(PreferenceFile::ReadStoredValue(folder_ / "absent.xml", "LanguageType"),
              std::nullopt);
    WriteBytes(folder_ / "bad.xml", "<map><int name=\"LanguageType\" value=\"x\"/></map>");
    EXPECT_EQ(PreferenceFile::ReadStoredValue(folder_ / "bad.xml", "LanguageType"), std::nullopt);
}

// Keys are written as XML attributes and texts as element content, so both need their own
// escaping. Whatever goes in must come back byte for byte, without a problem line.
TEST_F(PreferenceFileTest, SpecialCharactersSurviveTheFile) {
    // XML readers turn a raw carriage return into a newline, and whitespace in attributes into
    // spaces. XML 1.0 also forbids most control characters, and "&amp;" in a value must not be
    // decoded once too often. Bytes that are not valid UTF-8 must survive as well.
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"markup <&>\"'", "a < b && c > \"d\" 'e' ]]> &amp; &#65;"},
        {"line\nbreaks\r\n\ttab", "first\nsecond\r\nthird\rfourth\ttab"},
        {" spaced key ", "  "},
        {"only newline", "\n"},
        {"controls \x01\x1f\x7f", "\x01\x02\x1b[0m\x1f\x7f"},
        {"", "empty key"},
        {"Ваш язык 言語 🎧", "Vesmara — Věž, Ørsted, 🏛️"},
        {"invalid utf-8 \xff", "\xc3\x28 \xed\xa0\x80"},
        {"long", std::string(100000, 'x') + "<end>"},
    };
    {
        PreferenceFile prefs(path_);
        for (const auto& [key, value] : entries) prefs.SetString(key, value);
        prefs.SetInt("int & \"quoted\"\n", -7);
        ASSERT_TRUE(prefs.Flush());
    }
    RecordingObserver observer;
    PreferenceFile again(path_, &observer);
    EXPECT_TRUE(observer.problems.empty());
    for (const auto& [key, value] : entries) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(again.HasKey(key));
        EXPECT_EQ(again.GetString(key, "absent"), value);
        EXPECT_EQ(PreferenceFile::ReadStoredValue(path_, key), value);
    }
    EXPECT_EQ(again.GetInt("int & \"quoted\"\n", 0), -7);
    // This is the name the key would have if its newline had been stored raw and read back as a
    // space.
    EXPECT_FALSE(again.HasKey("int & \"quoted\" "));
}

// A text or key with a NUL is turned down whole, not cut at the NUL: the old value stays, no key
// "Lang" appears and the store stays clean.
TEST_F(PreferenceFileTest, NulCharacterIsRefused) {
    PreferenceFile prefs(path_, &observer_);
    prefs.SetString("Collection", "AAEA");
    ASSERT_TRUE(prefs.Flush());
    // The explicit lengths 5 and 9 are needed, since a string built from the bare literal would
    // end at the NUL.
    prefs.SetString("Collection", std::string("AA\0EA", 5));
    prefs.SetInt(std::string("Lang\0Type", 9), 10);
    EXPECT_EQ(prefs.GetString("Collection"), "AAEA");
    EXPECT_FALSE(prefs.HasKey(std::string("Lang\0Type", 9)));
    EXPECT_FALSE(prefs.HasKey("Lang"));
    EXPECT_FALSE(prefs.Dirty());
    ASSERT_EQ(observer_.problems.size(), 2u);
    // The message shows the NUL as the four visible characters \x00. A refused set is reported as
    // a problem only and never reaches OnPreferenceSet.
    EXPECT_THAT(observer_.problems[1], HasSubstr("\"Lang\\x00Type\" not stored"));
    EXPECT_THAT(observer_.sets, ElementsAre("Collection=AAEA"));
}

// A key holds one value of one type. Reading it as the other type gives the default, and the text
// "10" is not converted to the number 10.
TEST_F(PreferenceFileTest, TypesDoNotMix) {
    PreferenceFile prefs(path_);
    prefs.SetString("LanguageType", "10");
    EXPECT_EQ(prefs.GetInt("LanguageType", 42), 42);
    prefs.SetInt("AramActive", 1);
    EXPECT_EQ(prefs.GetString("AramActive", "default"), "default");

    prefs.SetInt("LanguageType", 6);  // an int over a text replaces it
    prefs.SetString("AramActive", "on");
    EXPECT_EQ(prefs.GetInt("LanguageType", 42), 6);
    EXPECT_EQ(prefs.GetString("LanguageType", "default"), "default");
    EXPECT_EQ(prefs.GetString("AramActive"), "on");
    ASSERT_TRUE(prefs.Flush());

    const std::string stored = ReadBytes(path_);
    EXPECT_THAT(stored, HasSubstr("<int name=\"LanguageType\" value=\"6\" />"));
    EXPECT_THAT(stored, HasSubstr("<string name=\"AramActive\">on</string>"));
    // The replaced value must be gone from the file too; otherwise one key would be stored under
    // two types.
    EXPECT_THAT(stored, Not(HasSubstr("<string name=\"LanguageType\"")));
    EXPECT_THAT(stored, Not(HasSubstr("<int name=\"AramActive\"")));
    PreferenceFile again(path_);
    EXPECT_EQ(again.GetInt("LanguageType", 42), 6);
    EXPECT_EQ(again.GetInt("AramActive", 1), 1);
}

// Kinds that have no getter here, long, boolean and float, are held as they were read and written
// out again, while set and null elements are dropped without a problem line. Windows line ends,
// comments, CDATA and a plus sign are accepted on reading.
TEST_F(PreferenceFileTest, OtherValueKindsAreKeptAndUnknownElementsDropped) {
    WriteBytes(path_,
               "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\r\n"
               "<!-- written on the phone -->\r\n"
               "<map>\r\n"
               "    <long name=\"installed\" value=\"1700000000000\" />\r\n"
               "    <boolean name=\"firstRun\" value=\"false\" />\r\n"
               "    <float name=\"volume\" value=\"0.5\" />\r\n"
               "    <set name=\"tags\"><string>a</string></set>\r\n"
               "    <null name=\"nothing\" />\r\n"
               "    <int name=\"AramActive\" value=\"+1\" />\r\n"
               "    <int name=\"LanguageType\" value=\"6\" />\r\n"
               "    <int name=\"LanguageType\" value=\"23\" />\r\n"
               "    <string name=\"Collection\"><![CDATA[AA<EA]]></string>\r\n"
               "</map>\r\n");
    PreferenceFile prefs(path_, &observer_);
    EXPECT_TRUE(observer_.problems.empty());
    EXPECT_EQ(prefs.GetInt("AramActive", 0), 1);
    EXPECT_EQ(prefs.GetInt("LanguageType", 42), 23);  // the last of a repeated key
    EXPECT_EQ(prefs.GetString("Collection"), "AA<EA");
    EXPECT_TRUE(prefs.HasKey("installed"));
    // HasKey() finds the long, but GetInt() returns the default and not a cut-off number, as
    // 1700000000000 does not fit in 32 bits.
    EXPECT_EQ(prefs.GetInt("installed", -1), -1);
    EXPECT_EQ(prefs.GetString("firstRun", "x"), "x");
    EXPECT_FALSE(prefs.HasKey("tags"));
    EXPECT_FALSE(prefs.HasKey("nothing"));

    // One real change is needed here, because a clean store would not write the file at all.
    prefs.SetInt("AramActive", 0);
    ASSERT_TRUE(prefs.Flush());
    EXPECT_EQ(PreferenceFile::ReadStoredValue(path_, "installed"), "1700000000000");
    EXPECT_EQ(PreferenceFile::ReadStoredValue(path_, "firstRun"), "false");
    EXPECT_EQ(PreferenceFile::ReadStoredValue(path_, "volume"), "0.5");
    // The kept element is written in the store's own form, ending in a bare newline although it
    // was read with a carriage return.
    EXPECT_THAT(ReadBytes(path_),
                HasSubstr("    <long name=\"installed\" value=\"1700000000000\" />\n"));
    EXPECT_EQ(PreferenceFile::ReadStoredValue(path_, "tags"), std::nullopt);
    EXPECT_EQ(PreferenceFile::ReadStoredValue(path_, "AramActive"), "0");
}

// Dirty() compares contents and does not count calls: deleting from an empty store or setting an
// equal value leaves it clean, while a change of type alone makes it dirty.
TEST_F(PreferenceFileTest, DirtyFollowsRealChanges) {
    PreferenceFile prefs(path_, &observer_);
    prefs.DeleteAll();
    EXPECT_FALSE(prefs.Dirty());
    prefs.SetInt("AramActive", 1);
    EXPECT_TRUE(prefs.Dirty());
    ASSERT_TRUE(prefs.Flush());
    EXPECT_FALSE(prefs.Dirty());

    prefs.SetInt("AramActive", 1);  // same value: nothing to write
    EXPECT_FALSE(prefs.Dirty());
    prefs.SetString("AramActive", "1");  // same digits, other type: a change
    EXPECT_TRUE(prefs.Dirty());
    ASSERT_TRUE(prefs.Flush());
    prefs.DeleteAll();
    EXPECT_TRUE(prefs.Dirty());
    EXPECT_FALSE(prefs.HasKey("AramActive"));
    EXPECT_EQ(PreferenceFile::ReadStoredValue(path_, "AramActive"), "1");  // not yet flushed
    ASSERT_TRUE(prefs.Flush());
    EXPECT_EQ(PreferenceFile::ReadStoredValue(path_, "AramActive"), std::nullopt);

    // The second set changed nothing but was still reported. The third entry is the text "1",
    // which looks the same here, and DeleteAll() adds no entry.
    EXPECT_THAT(observer_.sets, ElementsAre("AramActive=1", "AramActive=1", "AramActive=1"));
    EXPECT_THAT(observer_.flushes, ElementsAre(true, true, true));
}

// The value arrives as plain text, a number in decimal and a line break as it is, without the
// escaping used in the file.
TEST_F(PreferenceFileTest, ObserverSeesEachSetWithItsValueText) {
    PreferenceFile prefs(path_, &observer_);
    prefs.SetInt("LanguageType", -41);
    prefs.SetString("Collection", "AAEA");
    prefs.SetString("Note", "two\nlines");
    EXPECT_THAT(observer_.sets,
                ElementsAre("LanguageType=-41", "Collection=AAEA", "Note=two\nlines"));
    // Setting values does not write by itself; only the explicit call reports a flush.
    EXPECT_TRUE(observer_.flushes.empty());
    EXPECT_TRUE(prefs.Flush());
    EXPECT_THAT(observer_.flushes, ElementsAre(true));
}

// Takes the three ways to a problem line with no observer set: an unreadable file, a failed write
// and a refused NUL. It stands outside the fixture, so it makes and removes its own folder.
TEST(PreferenceFileWithoutObserver, BadInputDoesNotNeedAnObserver) {
    std::string pattern = (fs::temp_directory_path() / "h-prefs-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    WriteBytes(folder / "prefs.xml", "<map>");
    PreferenceFile prefs(folder / "prefs.xml");
    EXPECT_TRUE(fs::exists(folder / "prefs.xml.bad-1"));
    // The file just kept aside serves as the parent, and since it is no folder, the write must
    // fail.
    PreferenceFile unwritable(folder / "prefs.xml.bad-1" / "prefs.xml");
    unwritable.SetInt("A", 1);
    EXPECT_FALSE(unwritable.Flush());
    prefs.SetString("A", std::string(1, '\0'));
    EXPECT_FALSE(prefs.HasKey("A"));
    fs::remove_all(folder);
}

}  // namespace
}  // namespace vesmara
