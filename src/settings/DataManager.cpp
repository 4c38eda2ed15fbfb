/*
 * Reads and writes the guide's lasting values through the platform's preference store; the object
 * keeps no copy, so each getter asks the store again. The language, alarm and collection setters
 * flush after writing, whereas SaveList and SaveDict leave flushing to their caller. Lists go
 * through the stored-list text form and dictionaries through JSON, and text that cannot be read is
 * logged and loaded as empty.
 */
#include "settings/DataManager.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "settings/StoredList.h"

namespace vesmara {

namespace {
PreferenceStore& Store() {
    return Platform().Prefs();
}
}  // namespace

// Instance() finds this object only once this has run; a later start of another one takes its
// place.
void DataManager::OnStart() {
    instance = Ref<DataManager>(this);
    GetEngine().DontDestroyOnLoad(&Owner());
}

void DataManager::setLanguageType(int32_t type) {
    Store().SetInt("LanguageType", type);
    Store().Flush();
}

// Until a language is stored the phone's is returned. It is not written back, so isSetLanguageType
// still answers false.
int32_t DataManager::getLanguageType() const {
    return Store().GetInt("LanguageType", GetEngine().Phone().Language());
}

// A missing key reads as the marker value, so storing kLanguageNotChosen itself also counts as no
// choice.
bool DataManager::isSetLanguageType() const {
    return Store().GetInt("LanguageType", kLanguageNotChosen) != kLanguageNotChosen;
}

void DataManager::setAramActive(bool v) {
    Store().SetInt("AramActive", v ? 1 : 0);
    Store().Flush();
}

// The alarm is on by default; a stored number other than 1 reads as off.
bool DataManager::getAramActive() const {
    return Store().GetInt("AramActive", 1) == 1;
}

std::vector<int32_t> DataManager::getCollection() const {
    return LoadList("Collection");
}

void DataManager::setCollection(int32_t num) {
    std::vector<int32_t> list = getCollection();
    list.push_back(num);
    // std::unique removes only neighbouring duplicates, so the sort must come first. Adding 5 to
    // 2, 5 gives 2, 5, 5 and then 2, 5 again.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    SaveList("Collection", list);
    // Written at once: a collected panorama must survive the app being killed right after.
    Store().Flush();
}

void DataManager::ClearAll() {
    Store().DeleteAll();
}

void DataManager::SaveList(const std::string& key, const std::vector<int32_t>& value) {
    Store().SetString(key, Serialize(value));
}

std::vector<int32_t> DataManager::LoadList(const std::string& key) {
    // A key never written is the normal first-run case, so it returns empty without the warning
    // below.
    if (!Store().HasKey(key)) return {};
    IntListReadResult r = DeserializeIntList(Store().GetString(key, ""));
    if (!r.Ok()) {
        // The stored text stays as it is until the next successful write.
        Platform().GetLog().Warn(key + ": the stored list is unreadable (" + r.problem +
                                 "); reading it as empty");
        return {};
    }
    return r.values;
}

void DataManager::SaveDict(const std::string& key,
                           const std::map<std::string, std::string>& value) {
    Store().SetString(key, nlohmann::json(value).dump());
}

std::map<std::string, std::string> DataManager::LoadDict(const std::string& key) {
    if (!Store().HasKey(key)) return {};
    // With exceptions turned off, bad JSON yields a discarded value. That is not an object, so it
    // takes the same warning path as a valid array or number.
    nlohmann::json j = nlohmann::json::parse(Store().GetString(key, ""), nullptr, false);
    std::map<std::string, std::string> out;
    if (!j.is_object()) {
        Platform().GetLog().Warn("LoadDict: the text at \"" + key + "\" is not a dictionary");
        return out;
    }
    // Entries that are not strings are skipped silently: {"a":"x","b":1} loads as just a.
    for (const auto& [k, v] : j.items())
        if (v.is_string()) out[k] = v.get<std::string>();
    return out;
}

std::string DataManager::Serialize(const std::vector<int32_t>& obj) {
    return SerializeIntList(obj);
}

// Unlike LoadList, unreadable text gives an empty list with no log line.
std::vector<int32_t> DataManager::Deserialize(const std::string& str) {
    IntListReadResult r = DeserializeIntList(str);
    return r.Ok() ? r.values : std::vector<int32_t>{};
}

// The setters read their value from script argument 0, while ClearAll is bound as a handler and
// takes none.
void DataManager::Describe(Binding<DataManager>& b) {
    b.Query("getLanguageType", &DataManager::getLanguageType)
        .Query("isSetLanguageType", &DataManager::isSetLanguageType)
        .Query("getAramActive", &DataManager::getAramActive)
        .Query("getCollection", &DataManager::getCollection)
        .Operation("setLanguageType",
                   [](DataManager& d, ScriptArgs& a) { d.setLanguageType(a.Int(0)); })
        .Operation("setAramActive",
                   [](DataManager& d, ScriptArgs& a) { d.setAramActive(a.Bool(0)); })
        .Operation("setCollection",
                   [](DataManager& d, ScriptArgs& a) { d.setCollection(a.Int(0)); })
        .Handler("ClearAll", &DataManager::ClearAll);
}

}  // namespace vesmara
