// Preferences: the guide's persistent map from text keys to 32-bit integers and texts.
//
// System code sees PreferenceStore only. PreferenceFile keeps the store in one XML file in the
// phone's shared-preferences form (see platform/detail/PreferenceFile.h for the form and what
// reading it accepts). The file is read once, on construction, and written only by Flush; it
// is never kept open. Keys and texts are arbitrary bytes (UTF-8 in practice) except NUL, which
// the file form cannot hold: a set with a NUL in key or text is refused with a problem line.
// Single-threaded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/detail/PreferenceFile.h"

namespace vesmara {

// What the host records about the store (trace lines "pref", "flush"; problems go to the log).
struct PreferenceObserver {
    virtual ~PreferenceObserver() = default;
    // After each set; valueText is the decimal int or the text.
    virtual void OnPreferenceSet(std::string_view /*key*/, std::string_view /*valueText*/) {}
    virtual void OnPreferenceFlush(bool /*ok*/) {}
    // One line, e.g. "prefs.xml:3: unreadable preference file (...), kept as prefs.xml.bad-1;
    // starting empty".
    virtual void OnPreferenceProblem(std::string_view /*message*/) {}
};

// The interface system code uses.
class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;
    // A key stored with the other type reads as absent: the default is returned.
    virtual int32_t GetInt(std::string_view key, int32_t defaultValue) const = 0;
    virtual void SetInt(std::string_view key, int32_t value) = 0;
    virtual std::string GetString(std::string_view key,
                                  std::string_view defaultValue = "") const = 0;
    virtual void SetString(std::string_view key, std::string_view value) = 0;
    virtual bool HasKey(std::string_view key) const = 0;
    virtual void DeleteAll() = 0;
    // Writes to persistent storage; false (and one problem line) on failure.
    virtual bool Flush() = 0;
};

// A store that lives in memory only: for tools and tests that run the guide without a file.
class MemoryPreferences final : public PreferenceStore {
public:
    int32_t GetInt(std::string_view key, int32_t defaultValue) const override {
        auto it = ints_.find(std::string(key));
        return it == ints_.end() ? defaultValue : it->second;
    }
    void SetInt(std::string_view key, int32_t value) override {
        texts_.erase(std::string(key));
        ints_[std::string(key)] = value;
    }
    std::string GetString(std::string_view key, std::string_view defaultValue = "") const override {
        auto it = texts_.find(std::string(key));
        return it == texts_.end() ? std::string(defaultValue) : it->second;
    }
    void SetString(std::string_view key, std::string_view value) override {
        ints_.erase(std::string(key));
        texts_[std::string(key)] = std::string(value);
    }
    bool HasKey(std::string_view key) const override {
        return ints_.contains(std::string(key)) || texts_.contains(std::string(key));
    }
    void DeleteAll() override {
        ints_.clear();
        texts_.clear();
    }
    bool Flush() override { return true; }

private:
    std::map<std::string, int32_t> ints_;
    std::map<std::string, std::string> texts_;
};

class PreferenceFile final : public PreferenceStore {
public:
    // Loads the file if present. A missing file is an empty store (no problem). An unreadable
    // or malformed file: the store starts empty, one problem line names the file (and line
    // where known) and what was wrong, and the file is moved aside to "<name>.bad-N" (first
    // free N) so nothing stored is lost.
    explicit PreferenceFile(std::filesystem::path path, PreferenceObserver* observer = nullptr);

    int32_t GetInt(std::string_view key, int32_t defaultValue) const override;
    void SetInt(std::string_view key, int32_t value) override;
    std::string GetString(std::string_view key, std::string_view defaultValue = "") const override;
    void SetString(std::string_view key, std::string_view value) override;
    bool HasKey(std::string_view key) const override;
    void DeleteAll() override;
    // Atomic: writes "<path>.tmp" beside the file, syncs it, renames it over the file and syncs
    // the folder. On failure the file is untouched, the values stay in memory and the store
    // stays dirty. When nothing changed it writes nothing and succeeds.
    bool Flush() override;

    bool Dirty() const { return dirty_; }  // changed since the last successful flush
    const std::filesystem::path& Path() const { return path_; }

    // Reads one value straight from the file on disk (for checks that what was stored really
    // reached the disk): the decimal int or the text, nullopt when the file or key is missing
    // or the file does not read.
    static std::optional<std::string> ReadStoredValue(const std::filesystem::path& path,
                                                      std::string_view key);

private:
    void Load();
    void Set(std::string_view key, detail::PreferenceValue value);
    void Problem(const std::string& message) const;

    std::filesystem::path path_;
    PreferenceObserver* observer_;
    detail::PreferenceMap values_;
    bool dirty_ = false;
};

}  // namespace vesmara
