// DataManager: what survives between runs, kept in the preference store under three keys:
// "LanguageType" (the chosen language), "AramActive" (the area alarm) and "Collection" (the
// collected panoramas, a stored list of 32-bit integers). One for the whole run.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "shell/SingletonBehaviour.h"

namespace vesmara {

inline constexpr int32_t kLanguageNotChosen = 42;

class DataManager : public SingletonBehaviour<DataManager> {
public:
    // Its own record, set by its start step; no search.
    static DataManager* Instance() { return instance.Get(); }

    void setLanguageType(int32_t type);
    int32_t getLanguageType() const;
    bool isSetLanguageType() const;
    void setAramActive(bool v);
    bool getAramActive() const;
    void setCollection(int32_t num);
    std::vector<int32_t> getCollection() const;
    void ClearAll();

    static void SaveList(const std::string& key, const std::vector<int32_t>& value);
    static std::vector<int32_t> LoadList(const std::string& key);
    // Dictionaries are kept as JSON text; nothing of the guide stores one yet.
    static void SaveDict(const std::string& key, const std::map<std::string, std::string>& value);
    static std::map<std::string, std::string> LoadDict(const std::string& key);

    void OnStart() override;
    static void Describe(Binding<DataManager>& b);

private:
    static std::string Serialize(const std::vector<int32_t>& obj);
    static std::vector<int32_t> Deserialize(const std::string& str);

    inline static Ref<DataManager> instance;
};

}  // namespace vesmara
