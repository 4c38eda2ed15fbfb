// The five bundled text resources: clean to read, holding the same keys, no value empty, and
// every key that the system looks up by name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "settings/TextTable.h"

#if !defined(VESMARA_SOURCE_ASSETS) && !defined(VESMARA_TEST_DATA)
#error "TextTables_test needs VESMARA_SOURCE_ASSETS (the assets/ folder) or VESMARA_TEST_DATA"
#endif

namespace vesmara {
namespace {

// The file names of the five languages' text resources.
constexpr std::string_view FileNames[] = {"Japanese", "English", "Chinese", "Korean",
                                          "ChineseTraditional"};

// The keys that the system's operations look up by name, with the screens that use them.
constexpr std::string_view LookedUpKeys[] = {
    "Apply_Link_ANDROID",
    "HelpScene_Content",
    "PageTitle_StaticMapScene_Image",
    "LanguageSelectScene_JAButton",
    "LanguageSelectScene_ENButton",
    "LanguageSelectScene_CHButton",
    "LanguageSelectScene_KOButton",
    "LanguageSelectScene_CHTButton",
    "CollectionScene_VesmaraMinamimon",
    "CollectionScene_VesmaraNakamon",
    "CollectionScene_VesmaraSeiden",
    "CollectionScene_VesmaraKoden",
    "CollectionScene_KyakukanA",
    "CollectionScene_KyakukanB",
    "CollectionScene_KanzeonjiA",
    "CollectionScene_KanzeonjiB",
    "CollectionScene_Iwaya",
    "MapScene_Maker_Vesmara",
    "MapScene_Maker_Iwaya",
    "MapScene_Maker_Kyakukan",
    "MapScene_Maker_Kanzeonji",
    "MapScene_RouteText",
    "MapScene_CloseText",
    "VRVesmaraScene_Minamimon",
    "VRVesmaraScene_Nakamon",
    "VRVesmaraScene_Seiden",
    "VRVesmaraScene_Koden",
    "VRVesmaraScene_YesButton",
    "VRVesmaraScene_NoButton",
    "VRVesmaraScene_Warning",
    "VRVesmaraScene_PanoramaMinamimon",
    "VRVesmaraScene_PanoramaSuzaku",
    "VRKanzeonjiScene_KanzeonjiA",
    "VRKanzeonjiScene_KanzeonjiB",
    "VRKanzeonjiScene_YesButton",
    "VRKanzeonjiScene_NoButton",
    "VRKanzeonjiScene_Warning",
    "VRKyakukanScene_KyakukanA",
    "VRKyakukanScene_KyakukanB",
    "VRKyakukanScene_YesButton",
    "VRKyakukanScene_NoButton",
    "VRKyakukanScene_Warning",
    "VRIwayaScene_Genzai",
    "VRIwayaScene_Kodai",
};

// Every key a table must hold. Extension point: when the screens' data exist under assets/,
// add the keys that their text components name (collect them here from the screen files), and
// any key that new code looks up by name to LookedUpKeys.
std::vector<std::string_view> RequiredKeys() {
    return {std::begin(LookedUpKeys), std::end(LookedUpKeys)};
}

struct LoadedTable {
    std::string name;
    std::string raw;
    TextTableResult parsed;
};

// The source tree's assets/ folder: VESMARA_SOURCE_ASSETS, or else found from VESMARA_TEST_DATA
// (tests/data, two levels below the source root; the folder itself need not exist).
std::filesystem::path AssetsDir() {
#if defined(VESMARA_SOURCE_ASSETS)
    return VESMARA_SOURCE_ASSETS;
#else
    std::filesystem::path data = std::filesystem::path(VESMARA_TEST_DATA).lexically_normal();
    if (!data.has_filename()) data = data.parent_path();  // a trailing separator
    return data.parent_path().parent_path() / "assets";
#endif
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot open " << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::vector<LoadedTable>& Tables() {
    static const std::vector<LoadedTable> tables = [] {
        std::vector<LoadedTable> loaded;
        for (const auto name : FileNames) {
            LoadedTable table;
            table.name = std::string(name);
            table.raw = ReadFile(AssetsDir() / "Text" / (table.name + ".txt"));
            table.parsed = ParseTextTable(table.raw);
            loaded.push_back(std::move(table));
        }
        return loaded;
    }();
    return tables;
}

std::set<std::string> KeysOf(const TextTable& table) {
    std::set<std::string> keys;
    for (const auto& entry : table) keys.insert(entry.first);
    return keys;
}

TEST(TextTables, LoadWithoutProblems) {
    for (const auto& table : Tables()) {
        EXPECT_FALSE(table.parsed.table.empty()) << table.name;
        for (const auto& problem : table.parsed.problems) {
            ADD_FAILURE() << table.name << " line " << problem.line << ": " << problem.message;
        }
    }
}

TEST(TextTables, AllHaveTheSameKeys) {
    std::set<std::string> all;
    for (const auto& table : Tables()) {
        const auto keys = KeysOf(table.parsed.table);
        all.insert(keys.begin(), keys.end());
    }
    for (const auto& table : Tables()) {
        std::string missing;
        for (const auto& key : all) {
            if (!table.parsed.table.contains(key)) missing += " " + key;
        }
        EXPECT_TRUE(missing.empty()) << table.name << " lacks:" << missing;
    }
}

TEST(TextTables, HoldEveryRequiredKey) {
    for (const auto& table : Tables()) {
        std::string missing;
        for (const auto key : RequiredKeys()) {
            if (!table.parsed.table.contains(key)) missing += " " + std::string(key);
        }
        EXPECT_TRUE(missing.empty()) << table.name << " lacks:" << missing;
    }
}

TEST(TextTables, NoValueIsEmpty) {
    for (const auto& table : Tables()) {
        for (const auto& [key, value] : table.parsed.table) {
            EXPECT_FALSE(value.empty()) << table.name << ": " << key;
        }
    }
}

TEST(TextTables, LanguageNamesAreTheSameInEveryTable) {
    // Each language is named in its own language, whatever the current table.
    constexpr std::string_view sharedKeys[] = {
        "LanguageSelectScene_JAButton", "LanguageSelectScene_ENButton",
        "LanguageSelectScene_CHButton", "LanguageSelectScene_KOButton",
        "LanguageSelectScene_CHTButton"};
    const auto& reference = Tables().front();
    for (const auto key : sharedKeys) {
        const auto expected = reference.parsed.table.find(key);
        ASSERT_NE(expected, reference.parsed.table.end()) << key;
        for (const auto& table : Tables()) {
            const auto it = table.parsed.table.find(key);
            ASSERT_NE(it, table.parsed.table.end()) << table.name << ": " << key;
            EXPECT_EQ(it->second, expected->second) << table.name << ": " << key;
        }
    }
}

TEST(TextTables, ImageKeysHoldResourcePaths) {
    // These values are loaded as images; a translated sentence here would show no picture.
    for (const auto key : {std::string_view("HelpScene_Content"),
                           std::string_view("PageTitle_StaticMapScene_Image")}) {
        for (const auto& table : Tables()) {
            const auto it = table.parsed.table.find(key);
            ASSERT_NE(it, table.parsed.table.end()) << table.name << ": " << key;
            EXPECT_TRUE(it->second.starts_with("Images/")) << table.name << ": " << it->second;
            EXPECT_EQ(it->second.find_first_of(" \n"), std::string::npos)
                << table.name << ": " << it->second;
        }
    }
}

}  // namespace
}  // namespace vesmara
