// Every text key that the screens' data or the code uses is in all five text tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "settings/TextTable.h"

namespace vesmara {
namespace {

namespace fs = std::filesystem;

const fs::path kAssets = VESMARA_SOURCE_ASSETS;
// The source tree is taken to be "src" beside the assets folder. parent_path() drops only the last
// path component, so the macro must not end in a slash, or this would point inside the assets
// folder.
const fs::path kSources = fs::path(VESMARA_SOURCE_ASSETS).parent_path() / "src";
const char* const kLanguages[] = {"Japanese", "English", "Chinese", "Korean", "ChineseTraditional"};

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// "key" of every UILocalization component in a screen or template, with where it is.
void CollectScreenKeys(const nlohmann::json& j, const std::string& where,
                       std::map<std::string, std::string>& keys) {
    // Visits every nested object and array, so a component is found at any depth. emplace leaves
    // an existing key alone, so a key used in several places is reported with the first place
    // found.
    if (j.is_object()) {
        if (j.value("type", "") == "UILocalization" && j.contains("key") && j["key"].is_string())
            keys.emplace(j["key"].get<std::string>(), where);
        for (const auto& [k, v] : j.items()) CollectScreenKeys(v, where, keys);
    } else if (j.is_array()) {
        for (const auto& v : j) CollectScreenKeys(v, where, keys);
    }
}

std::map<std::string, std::string> KeysInUse() {
    std::map<std::string, std::string> keys;
    for (const auto& entry : fs::recursive_directory_iterator(kAssets)) {
        if (entry.path().extension() != ".json") continue;
        // With exceptions off, bad JSON comes back as a discarded value. That is neither object
        // nor array, so the file fails its expectation, adds no keys, and the scan goes on.
        auto j = nlohmann::json::parse(ReadFile(entry.path()), nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << entry.path();
        CollectScreenKeys(j, fs::relative(entry.path(), kAssets).string(), keys);
    }
    // Keys the code looks up by name.
    const std::string call = "TextManager::Get(\"";
    for (const auto& entry : fs::recursive_directory_iterator(kSources)) {
        if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h") continue;
        const std::string text = ReadFile(entry.path());
        // Only a literal written directly after the bracket is seen; a key held in a variable or
        // built at run time is not checked.
        for (size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
            const size_t begin = at + call.size();
            const size_t end = text.find('"', begin);
            if (end != std::string::npos)
                keys.emplace(text.substr(begin, end - begin),
                             fs::relative(entry.path(), kSources).string());
        }
    }
    return keys;
}

TEST(TextKeysUsed, EveryKeyIsInEveryTable) {
    const auto keys = KeysInUse();
    // Without keys the loops below would check nothing and the test would pass.
    ASSERT_FALSE(keys.empty()) << "no screen or code uses a text key: the scan is broken";
    for (const char* language : kLanguages) {
        const TextTableResult table =
            ParseTextTable(ReadFile(kAssets / "Text" / (std::string(language) + ".txt")));
        for (const auto& [key, where] : keys)
            EXPECT_TRUE(table.table.contains(key))
                << "Text/" << language << " lacks \"" << key << "\" (used in " << where << ")";
    }
}

}  // namespace
}  // namespace vesmara
