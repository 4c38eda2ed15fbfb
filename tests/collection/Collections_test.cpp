// The collection catalogue: its numbers, sphere templates and text keys, the language-name
// table, the bundled templates and texts they name, and a catalogue entry as a table value.
#include "collection/Collections.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/resources.h"
#include "settings/TextTable.h"

namespace vesmara {
namespace {

namespace fs = std::filesystem;
using Common::CollectionName;
using Catalogue = Common::Common;

// One expected row of the catalogue, kept apart from the catalogue under test so that a change
// there shows up as a difference. Each spelling is written out because none can be derived from
// another: VesmaraMinamiMon goes with VesmaraMinamimonSphere, and IwayaGenzai with Iwaya02Sphere.
struct Entry {
    int32_t number;
    CollectionName name;
    const char* enumName;
    const char* sphereName;
    const char* text;
};

// Written out from the design, spellings and all: the numbers are stored on phones.
const Entry kCatalogue[] = {
    {0, CollectionName::VesmaraMinamiMon, "VesmaraMinamiMon", "VesmaraMinamimonSphere",
     "CollectionScene_VesmaraMinamimon"},
    {1, CollectionName::VesmaraNakaMon, "VesmaraNakaMon", "VesmaraNakamonSphere",
     "CollectionScene_VesmaraNakamon"},
    {2, CollectionName::VesmaraSeiden, "VesmaraSeiden", "VesmaraSeidenSphere",
     "CollectionScene_VesmaraSeiden"},
    {3, CollectionName::VesmaraKouden, "VesmaraKouden", "VesmaraKodenSphere",
     "CollectionScene_VesmaraKoden"},
    {4, CollectionName::KyakukanA, "KyakukanA", "KyakukanASphere", "CollectionScene_KyakukanA"},
    {5, CollectionName::KyakukanB, "KyakukanB", "KyakukanBSphere", "CollectionScene_KyakukanB"},
    {6, CollectionName::KanzeonjiA, "KanzeonjiA", "KanzeonjiASphere", "CollectionScene_KanzeonjiA"},
    {7, CollectionName::KanzeonjiB, "KanzeonjiB", "KanzeonjiBSphere", "CollectionScene_KanzeonjiB"},
    {8, CollectionName::IwayaGenzai, "IwayaGenzai", "Iwaya02Sphere", "CollectionScene_Iwaya"},
};

// The expected key for each language number, compared in both directions: the sizes must match and
// each pair must be found.
const std::pair<LanguageId, const char*> kLanguageNames[] = {
    {22, "LanguageSelectScene_JAButton"},  {10, "LanguageSelectScene_ENButton"},
    {6, "LanguageSelectScene_CHButton"},   {23, "LanguageSelectScene_KOButton"},
    {41, "LanguageSelectScene_CHTButton"},
};

// File stems: each is read as Text/<stem>.txt below the source assets.
const char* const kTextTables[] = {"Japanese", "English", "Chinese", "Korean",
                                   "ChineseTraditional"};

// Gives an empty string, not an error, when the file cannot be opened. The caller notices through
// its check that the parsed table is not empty.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(CollectionCatalogue, HoldsTheNineEntriesAsDesigned) {
    // Together with the lookups below, equal sizes rule out an extra entry that no row mentions.
    EXPECT_EQ(Catalogue::CollectionNameDic.size(), std::size(kCatalogue));
    for (const Entry& e : kCatalogue) {
        SCOPED_TRACE(e.enumName);
        // Pins the number behind the enumerator. Inserting a name in the middle would shift the
        // later ones, and numbers already stored would then mean other places.
        EXPECT_EQ(static_cast<int32_t>(e.name), e.number);
        EXPECT_EQ(FieldTraits<CollectionName>::Describe(e.name), e.enumName);
        const auto it = Catalogue::CollectionNameDic.find(e.name);
        ASSERT_NE(it, Catalogue::CollectionNameDic.end());
        EXPECT_EQ(it->second.sphereName, e.sphereName);
        EXPECT_EQ(it->second.text, e.text);
        // The lookup by number must give the same entry as the dictionary gives by name.
        EXPECT_EQ(Catalogue::Find(e.number), it->second);
    }
}

TEST(CollectionCatalogue, NumbersWithoutAnEntryFindNothing) {
    // MAX is one past the last entry, 8, and marks the end without being an entry itself.
    EXPECT_EQ(static_cast<int32_t>(CollectionName::MAX), 9);
    EXPECT_FALSE(Catalogue::CollectionNameDic.contains(CollectionName::MAX));
    // Covers the first number past the end, others beyond it, a negative one and both limits of
    // the type, so the lookup may not assume a range.
    for (const int32_t number : {9, 10, 12, -1, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(Catalogue::Find(number), std::nullopt);
        // The two lookups say "nothing" in different ways: Find gives an empty optional,
        // CollectionRecordFor a null pointer.
        EXPECT_EQ(CollectionRecordFor(number), nullptr);
    }
}

TEST(CollectionCatalogue, EverySphereTemplateIsBundledUnderItsName) {
    const ResourceStore store(VESMARA_SOURCE_ASSETS);
    for (const auto& [name, entry] : Catalogue::CollectionNameDic) {
        const std::string path = "Prefabs/" + entry.sphereName;
        SCOPED_TRACE(path);
        ASSERT_TRUE(store.HasTemplate(path));
        const ResourceStore::JsonResult loaded = store.LoadJson(path);
        ASSERT_TRUE(loaded.json) << loaded.error;
        const nlohmann::json& objects = (*loaded.json)["objects"];
        // Exactly one root object, so objects[0] below is the whole sphere.
        ASSERT_EQ(objects.size(), 1u);
        // The viewer's tests find the sphere in the scene by this name, so the template's file
        // name and its object's name must both equal sphereName.
        EXPECT_EQ(objects[0].value("name", ""), entry.sphereName);
    }
}

TEST(CollectionCatalogue, EveryTextKeyIsInAllFiveTables) {
    // Nine catalogue texts and five language names make 14 keys, each looked up in all five
    // tables.
    std::vector<std::string> keys;
    for (const auto& [name, entry] : Catalogue::CollectionNameDic) keys.push_back(entry.text);
    for (const auto& [lang, key] : Catalogue::LanguagesDic) keys.push_back(key);
    for (const char* file : kTextTables) {
        const TextTableResult parsed = ParseTextTable(
            ReadFile(fs::path(VESMARA_SOURCE_ASSETS) / "Text" / (std::string(file) + ".txt")));
        ASSERT_FALSE(parsed.table.empty()) << "Text/" << file << " did not read";
        for (const std::string& key : keys) {
            // Has to stop the test, since the next line dereferences the result of find.
            ASSERT_TRUE(parsed.table.contains(key)) << "Text/" << file << " lacks " << key;
            // A key that is present with an empty text counts as missing too, as it would show a
            // blank label.
            EXPECT_FALSE(parsed.table.find(key)->second.empty()) << file << ": " << key;
        }
    }
}

TEST(LanguageNames, EachLanguageHasItsOwnKeyAndAnyOtherTakesEnglish) {
    EXPECT_EQ(Catalogue::LanguagesDic.size(), std::size(kLanguageNames));
    for (const auto& [lang, key] : kLanguageNames) {
        SCOPED_TRACE(lang);
        // Without this check, at() would throw for a missing language instead of failing with the
        // trace above.
        ASSERT_TRUE(Catalogue::LanguagesDic.contains(lang));
        EXPECT_EQ(Catalogue::LanguagesDic.at(lang), key);
        EXPECT_EQ(Catalogue::LanguageNameKey(lang), key);
    }
    // 14 is French, 42 the "nothing chosen" mark of the preference store.
    for (const LanguageId other : {14, 42, 0, -1})
        EXPECT_EQ(Catalogue::LanguageNameKey(other), "LanguageSelectScene_ENButton") << other;
}

TEST(CollectionsParam, AnEntryTravelsInATableAndComesBackWhole) {
    const std::shared_ptr<ParamRecord> record = CollectionRecordFor(3);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->TypeName(), "Collections");
    EXPECT_EQ(record->Describe(), "Collections(VesmaraKodenSphere, CollectionScene_VesmaraKoden)");

    SceneParam table;
    // The table holds a shared pointer to the record, so what comes out is compared with the
    // catalogue entry and not just by its description.
    table[ParamValue(std::string("Collections"))] = record;
    const ParamValue& held = table.at(ParamValue(std::string("Collections")));
    EXPECT_EQ(ParamToString(held), record->Describe());
    EXPECT_EQ(CollectionsFromParam(held),
              Catalogue::CollectionNameDic.at(CollectionName::VesmaraKouden));

    // Other values hold no entry.
    struct Other final : ParamRecord {
        std::string Describe() const override { return "other"; }
        std::string TypeName() const override { return "Other"; }
    };
    // The number 3 and the text "3" are refused although 3 is a catalogue number: only a record
    // counts. The null record pointer means the pointer has to be tested before the record is
    // used, and Other shows that being a record is not enough.
    for (const ParamValue& v :
         {ParamValue(), ParamValue(int32_t{3}), ParamValue(std::string("3")),
          ParamValue(std::shared_ptr<ParamRecord>()),
          ParamValue(std::shared_ptr<ParamRecord>(std::make_shared<Other>()))})
        EXPECT_EQ(CollectionsFromParam(v), std::nullopt) << ParamToString(v);
}

}  // namespace
}  // namespace vesmara
