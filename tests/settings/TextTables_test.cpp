// The five bundled text resources: complete, consistent with each other and clean to read.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "settings/TextTable.h"

namespace vesmara {
namespace {

constexpr std::string_view FileNames[] = {"Japanese", "English", "Chinese", "Korean",
                                          "ChineseTraditional"};

// The keys that the system's code looks up by name.
constexpr std::string_view CodeKeys[] = {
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

struct LoadedTable {
    std::string name;
    std::string raw;
    TextTableResult parsed;
};

std::string ReadFile(const std::string& path) {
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
            table.raw =
                ReadFile(std::string(VESMARA_SOURCE_ASSETS) + "/Text/" + table.name + ".txt");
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

TEST(TextTables, HoldEveryKeyTheCodeLooksUp) {
    for (const auto& table : Tables()) {
        std::string missing;
        for (const auto key : CodeKeys) {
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

TEST(TextTables, FilesAreLfTerminatedAndSortedByKey) {
    for (const auto& table : Tables()) {
        SCOPED_TRACE(table.name);
        EXPECT_EQ(table.raw.find('\r'), std::string::npos) << "carriage return in the file";
        ASSERT_FALSE(table.raw.empty());
        EXPECT_EQ(table.raw.back(), '\n');
        std::istringstream lines(table.raw);
        std::string line;
        std::string previous;
        int number = 0;
        while (std::getline(lines, line)) {
            ++number;
            const std::string key = line.substr(0, line.find('\t'));
            EXPECT_LT(previous, key) << "line " << number;
            previous = key;
        }
    }
}

TEST(TextTables, LanguageNamesAndAppLinkAreTheSameInEveryTable) {
    // Language buttons show each language in its own script, whatever the current language.
    constexpr std::string_view sharedKeys[] = {
        "LanguageSelectScene_JAButton",  "LanguageSelectScene_ENButton",
        "LanguageSelectScene_CHButton",  "LanguageSelectScene_KOButton",
        "LanguageSelectScene_CHTButton", "Apply_Link_ANDROID"};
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

TEST(TextTables, ImagePathsDifferPerLanguage) {
    for (const auto key : {std::string_view("HelpScene_Content"),
                           std::string_view("PageTitle_StaticMapScene_Image")}) {
        std::set<std::string> values;
        for (const auto& table : Tables()) {
            const auto it = table.parsed.table.find(key);
            ASSERT_NE(it, table.parsed.table.end()) << table.name << ": " << key;
            EXPECT_TRUE(it->second.starts_with("Images/")) << table.name << ": " << it->second;
            values.insert(it->second);
        }
        EXPECT_EQ(values.size(), std::size(FileNames)) << key;
    }
}

}  // namespace
}  // namespace vesmara
