// DataManager: the language, the area alarm and the collection in the preference store; the
// stored form of the collection, when each value reaches the file, and unreadable stored lists.
#include "settings/DataManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "settings/Base64.h"
#include "settings/StoredList.h"
#include "shell/GuideTypes.h"

namespace vesmara {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Optional;

// Reads four bytes as a little-endian integer. The casts to uint32_t come before the shifts, so a
// top byte of 0x80 or more does not overflow a signed int; at() throws if the buffer is too short.
int32_t Int32At(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<int32_t>(static_cast<uint32_t>(bytes.at(at)) |
                                static_cast<uint32_t>(bytes.at(at + 1)) << 8 |
                                static_cast<uint32_t>(bytes.at(at + 2)) << 16 |
                                static_cast<uint32_t>(bytes.at(at + 3)) << 24);
}

// A first screen holding the manager, and a preference file in a temporary folder. Each Run is
// a new run of the app: the store is read again from the file, as after the app was killed.
class DataManagerTest : public ::testing::Test {
protected:
    DataManagerTest() {
        std::string pattern = (fs::temp_directory_path() / "vesmara-data-XXXXXX").string();
        // mkdtemp replaces the X characters inside pattern itself, so root_ can be taken from it
        // only after the call succeeds.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        root_ = pattern;
        const fs::path boot = root_ / "Scenes" / "Boot.json";
        fs::create_directories(boot.parent_path());
        std::ofstream(boot)
            << R"({"objects":[{"name":"DataManager","components":[{"type":"DataManager"}]}]})";
        RegisterGuideTypes(registry_);
        resources_ = std::make_unique<ResourceStore>(root_);
    }
    // The body runs before the members are destroyed. Resetting engine_ here ends it while log_,
    // which its listener writes to, still exists; log_ is declared after engine_ and would
    // otherwise be destroyed first. The error_code overload keeps a failed delete from throwing
    // out of the destructor.
    ~DataManagerTest() override {
        engine_.reset();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    fs::path PrefsPath() const { return root_ / "prefs.xml"; }

    // Values left in the file by an earlier run.
    void Stored(const std::function<void(PreferenceStore&)>& write) {
        // Writes through a separate PreferenceFile, so a store already held in prefs_ is not told
        // of the change. Call this before Run, which opens the file anew.
        PreferenceFile earlier(PrefsPath());
        write(earlier);
        if (!earlier.Flush()) throw std::runtime_error("cannot write the preference file");
    }

    // The old engine goes before prefs_ is replaced, because it was built on a reference to that
    // store. The phone language is set before Launch so that it is in place when the scene starts.
    // A reference returned by an earlier Run must not be used after this call.
    DataManager& Run(int32_t phoneLanguage = 10) {
        engine_.reset();
        prefs_ = std::make_unique<PreferenceFile>(PrefsPath());
        engine_ = std::make_unique<Engine>(registry_, *resources_, *prefs_);
        engine_->GetLog().AddListener(
            [this](LogLevel, std::string_view line) { log_.emplace_back(line); });
        engine_->Phone().HostSetLanguage(phoneLanguage);
        if (!engine_->Launch("Boot")) throw std::runtime_error("Boot does not load");
        // The instance has to be absent after Launch and present after the first Step. This check
        // also catches a pointer left over from the previous engine.
        if (DataManager::Instance()) throw std::runtime_error("recorded before its start step");
        engine_->Step();
        // Lines logged during start-up are dropped, so tests that count log lines see just those
        // caused by their own calls.
        log_.clear();
        return Manager();
    }
    DataManager& Manager() {
        DataManager* d = DataManager::Instance();
        if (!d) throw std::runtime_error("no DataManager");
        return *d;
    }
    // Reads the file itself and not prefs_, which is how the tests tell a flushed value from one
    // that is still in memory. An absent key gives nullopt.
    std::optional<std::string> OnDisk(std::string_view key) const {
        return PreferenceFile::ReadStoredValue(PrefsPath(), key);
    }

    fs::path root_;
    Registry registry_;
    std::unique_ptr<ResourceStore> resources_;
    std::unique_ptr<PreferenceFile> prefs_;
    std::unique_ptr<Engine> engine_;
    std::vector<std::string> log_;
};

// --- Language ---

TEST_F(DataManagerTest, NothingStoredOnAFrenchPhoneGivesThePhonesLanguageNotChosen) {
    DataManager& d = Run(14);
    EXPECT_EQ(d.getLanguageType(), 14);
    EXPECT_FALSE(d.isSetLanguageType());
}

TEST_F(DataManagerTest, StoredLanguageIsChosenUnlessItIs42) {
    struct Case {
        int32_t stored;
        bool chosen;
    };
    // The stored numbers all differ from the phone's 10, so a fallback to the phone language would
    // show. 42 is still returned as the language, yet it does not count as chosen.
    for (const Case& c : {Case{22, true}, Case{14, true}, Case{0, true}, Case{42, false}}) {
        SCOPED_TRACE("stored " + std::to_string(c.stored));
        Stored([&](PreferenceStore& p) { p.SetInt("LanguageType", c.stored); });
        DataManager& d = Run(10);
        EXPECT_EQ(d.getLanguageType(), c.stored);
        EXPECT_EQ(d.isSetLanguageType(), c.chosen);
    }
}

TEST_F(DataManagerTest, SetLanguageTypeReachesTheFileAtOnce) {
    DataManager& d = Run(14);
    d.setLanguageType(23);
    EXPECT_EQ(d.getLanguageType(), 23);
    EXPECT_TRUE(d.isSetLanguageType());
    EXPECT_THAT(OnDisk("LanguageType"), Optional(std::string("23")));
}

// --- Area alarm ---

TEST_F(DataManagerTest, AlarmIsOnWhenAbsentAndOnlyOneMeansOn) {
    // This has to come before the loop, whose Stored calls leave the key in the file for later
    // runs.
    EXPECT_TRUE(Run().getAramActive()) << "nothing stored";
    struct Case {
        int32_t stored;
        bool on;
    };
    for (const Case& c : {Case{1, true}, Case{0, false}, Case{2, false}, Case{-1, false}}) {
        SCOPED_TRACE("stored " + std::to_string(c.stored));
        Stored([&](PreferenceStore& p) { p.SetInt("AramActive", c.stored); });
        EXPECT_EQ(Run().getAramActive(), c.on);
    }
}

TEST_F(DataManagerTest, SetAramActiveStoresOneOrZeroAndReachesTheFileAtOnce) {
    DataManager& d = Run();
    // Off is set first because on is the default: a setter that did nothing would fail here.
    d.setAramActive(false);
    EXPECT_FALSE(d.getAramActive());
    EXPECT_THAT(OnDisk("AramActive"), Optional(std::string("0")));
    d.setAramActive(true);
    EXPECT_TRUE(d.getAramActive());
    EXPECT_THAT(OnDisk("AramActive"), Optional(std::string("1")));
}

// --- Collection ---

TEST_F(DataManagerTest, SetCollectionKeepsTheListSortedWithoutRepeats) {
    DataManager& d = Run();
    EXPECT_THAT(d.getCollection(), IsEmpty());
    d.setCollection(3);
    EXPECT_THAT(d.getCollection(), ElementsAre(3));
    d.setCollection(1);
    EXPECT_THAT(d.getCollection(), ElementsAre(1, 3));
    d.setCollection(3);
    EXPECT_THAT(d.getCollection(), ElementsAre(1, 3));
    EXPECT_THAT(log_, IsEmpty());
}

TEST_F(DataManagerTest, FourNumbersAreStoredAsA256ByteRecordBuffer) {
    DataManager& d = Run();
    // Four separate calls, each adding a new number, are what bring _version to 4 along with
    // _size.
    for (int32_t n = 0; n < 4; ++n) d.setCollection(n);
    const std::string text = prefs_->GetString("Collection");
    // 256 bytes are 85 full groups of three plus one byte, so 86 groups of four characters: 344.
    EXPECT_EQ(text.size(), 344u);
    const std::optional<std::vector<uint8_t>> bytes = Base64Decode(text);
    ASSERT_TRUE(bytes.has_value());
    ASSERT_EQ(bytes->size(), 256u);
    EXPECT_EQ(Int32At(*bytes, 186), 4) << "_size";
    EXPECT_EQ(Int32At(*bytes, 190), 4) << "_version";
    EXPECT_EQ(Int32At(*bytes, 199), 4) << "length of _items";
    // The values follow one another in four-byte steps from offset 204, so the fourth ends at 219
    // and the message end sits at 220.
    for (int32_t n = 0; n < 4; ++n) EXPECT_EQ(Int32At(*bytes, 204 + 4 * n), n);
    EXPECT_EQ(bytes->at(220), 0x0B) << "message end: the records take 221 bytes";
    for (size_t i = 221; i < bytes->size(); ++i) EXPECT_EQ(bytes->at(i), 0) << "byte " << i;
    EXPECT_THAT(DeserializeIntList(text).values, ElementsAre(0, 1, 2, 3));
}

TEST_F(DataManagerTest, CollectionReachesTheFileAtOnceAndSurvivesANewRun) {
    DataManager& d = Run();
    d.setCollection(5);
    d.setCollection(2);
    // Checks the flush from both sides: the store has nothing pending, and the text on disk equals
    // the text in memory.
    EXPECT_FALSE(prefs_->Dirty()) << "nothing left unwritten";
    const std::optional<std::string> onDisk = OnDisk("Collection");
    ASSERT_TRUE(onDisk.has_value());
    EXPECT_EQ(*onDisk, prefs_->GetString("Collection"));
    EXPECT_THAT(DeserializeIntList(*onDisk).values, ElementsAre(2, 5));

    // The app is killed without any other write; the next run has the collection.
    EXPECT_THAT(Run().getCollection(), ElementsAre(2, 5));
}

TEST_F(DataManagerTest, ZeroBytesPastTheMessageEndAreIgnored) {
    std::vector<uint8_t> bytes = EncodeIntListRecords(std::vector<int32_t>{4, 7});
    // Makes the buffer longer than the 256 bytes the manager writes for a short list. Reading must
    // stop at the message end, and the next setCollection brings the text back to 344 characters.
    bytes.resize(1024, 0);
    Stored([&](PreferenceStore& p) { p.SetString("Collection", Base64Encode(bytes)); });
    DataManager& d = Run();
    EXPECT_THAT(d.getCollection(), ElementsAre(4, 7));
    d.setCollection(5);
    EXPECT_THAT(d.getCollection(), ElementsAre(4, 5, 7));
    EXPECT_EQ(prefs_->GetString("Collection").size(), 344u) << "written in the usual form";
}

TEST_F(DataManagerTest, UnreadableStoredListReadsAsEmptyWithOneLineAndIsKept) {
    const std::string good = SerializeIntList(std::vector<int32_t>{1, 3});
    std::vector<uint8_t> oversized = EncodeIntListRecords(std::vector<int32_t>{1, 3});
    oversized[186] = 9;  // _size beyond the 4 values of _items
    // _size occupies bytes 186 to 189 with the lowest first, so 0x80 in byte 189 sets its sign
    // bit, while the 9 put in byte 186 above changes the low byte.
    std::vector<uint8_t> negative = EncodeIntListRecords(std::vector<int32_t>{1, 3});
    negative[189] = 0x80;  // _size < 0
    struct Case {
        const char* what;
        std::function<void(PreferenceStore&)> write;
    };
    // The truncated case keeps 200 characters, a multiple of four, which stand for at most 150
    // bytes. The cut therefore falls before _size at offset 186, and the records are incomplete
    // although the text length is valid.
    const Case cases[] = {
        {"not Base64", [](PreferenceStore& p) { p.SetString("Collection", "not Base64!"); }},
        {"empty text", [](PreferenceStore& p) { p.SetString("Collection", ""); }},
        {"other records", [](PreferenceStore& p) { p.SetString("Collection", "AAAAAAAA"); }},
        {"truncated", [&](PreferenceStore& p) { p.SetString("Collection", good.substr(0, 200)); }},
        {"_size past _items",
         [&](PreferenceStore& p) { p.SetString("Collection", Base64Encode(oversized)); }},
        {"negative _size",
         [&](PreferenceStore& p) { p.SetString("Collection", Base64Encode(negative)); }},
        {"an integer", [](PreferenceStore& p) { p.SetInt("Collection", 3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case ended by writing a readable list, so the file is removed to start from
        // the value under test alone.
        fs::remove(PrefsPath());
        Stored(c.write);
        const std::optional<std::string> before = OnDisk("Collection");
        ASSERT_TRUE(before.has_value());
        DataManager& d = Run();

        EXPECT_THAT(d.getCollection(), IsEmpty());
        // Run has emptied log_, so this one line comes from the getCollection call above. The
        // assertion also guards the access to log_[0].
        ASSERT_EQ(log_.size(), 1u);
        EXPECT_THAT(log_[0], HasSubstr("unreadable"));
        // Reading a bad value must neither delete nor rewrite it; it stays until setCollection
        // stores a new list, which then starts from empty and holds just the 6.
        EXPECT_EQ(OnDisk("Collection"), before) << "the stored value is left as it was";
        EXPECT_TRUE(prefs_->HasKey("Collection"));

        // The next write replaces it with a readable list.
        d.setCollection(6);
        EXPECT_THAT(d.getCollection(), ElementsAre(6));
        EXPECT_THAT(DeserializeIntList(OnDisk("Collection").value_or("")).values, ElementsAre(6));
        log_.clear();
    }
}

// --- Lists and clearing ---

TEST_F(DataManagerTest, SaveListAndLoadListUseAnyKeyWithoutFlushing) {
    // Started for its engine and store; the returned manager is not needed, since SaveList and
    // LoadList are static and take a key but no store.
    Run();
    EXPECT_THAT(DataManager::LoadList("Other"), IsEmpty());
    // The unsorted input with a repeat and a negative number shows that sorting and dropping
    // repeats belong to setCollection, not to the list storage.
    DataManager::SaveList("Other", {9, -2, 9});
    EXPECT_THAT(DataManager::LoadList("Other"), ElementsAre(9, -2, 9)) << "kept as given";
    EXPECT_EQ(OnDisk("Other"), std::nullopt) << "not written by itself";
}

TEST_F(DataManagerTest, ClearAllDeletesEveryKeyWithoutFlushing) {
    DataManager& d = Run(14);
    d.setLanguageType(22);
    d.setAramActive(false);
    d.setCollection(1);
    DataManager::SaveList("Other", {2});
    // The three setters have already flushed their values, while "Other" is still in memory.
    // Clearing empties the store in memory, so the getters return to their defaults: the phone's
    // 14, alarm on, no collection. The file keeps 22 because ClearAll leaves the flush to its
    // caller.
    d.ClearAll();
    EXPECT_EQ(d.getLanguageType(), 14);
    EXPECT_FALSE(d.isSetLanguageType());
    EXPECT_TRUE(d.getAramActive());
    EXPECT_THAT(d.getCollection(), IsEmpty());
    EXPECT_FALSE(prefs_->HasKey("Other"));
    EXPECT_THAT(OnDisk("LanguageType"), Optional(std::string("22"))) << "no flush";
}

}  // namespace
}  // namespace vesmara
