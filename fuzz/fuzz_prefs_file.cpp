// Any bytes as the preference file must load without a crash: accepted bytes give their values
// and no problem, rejected bytes one problem line, an empty store and an exact copy kept aside.
// Accepted values survive a write and a read unchanged, and after a set and a flush a second
// instance reads the set values back, from the store and straight from the disk.
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <variant>

#include "platform/detail/PreferenceFile.h"
#include "platform/prefs.h"

namespace {

namespace fs = std::filesystem;
using vesmara::PreferenceFile;
using vesmara::detail::PreferenceMap;

struct CheckingObserver : vesmara::PreferenceObserver {
    void OnPreferenceProblem(std::string_view message) override {
        if (message.empty() || message.find('\n') != std::string_view::npos) std::abort();
        ++problems;
    }
    int problems = 0;
};

const fs::path& Folder() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "vesmara-fuzz-prefs-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        return fs::path(pattern);
    }();
    return folder;
}

void EmptyFolder() {
    for (const auto& entry : fs::directory_iterator(Folder())) fs::remove_all(entry.path());
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every value of `values` reads back from `prefs` as it is; `skip` has since been replaced.
void CheckHolds(const PreferenceFile& prefs, const PreferenceMap& values, std::string_view skip) {
    for (const auto& [key, value] : values) {
        if (key == skip || key == "fuzz-int") continue;
        if (!prefs.HasKey(key)) std::abort();
        if (const auto* number = std::get_if<int32_t>(&value)) {
            if (prefs.GetInt(key, ~*number) != *number) std::abort();
        } else if (const auto* text = std::get_if<std::string>(&value)) {
            if (prefs.GetString(key, *text + "x") != *text) std::abort();
        } else if (prefs.GetInt(key, 7) != 7 || prefs.GetString(key, "d") != "d") {
            std::abort();
        }
    }
}

// A key and a text from the input, NUL bytes (which the store refuses) replaced.
std::string Sanitized(std::string_view bytes) {
    std::string text(bytes);
    for (char& c : text) {
        if (c == '\0') c = '0';
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    PreferenceMap parsed;
    const bool accepted = !vesmara::detail::ParsePreferenceXml(bytes, parsed);
    if (accepted) {
        const std::string written = vesmara::detail::FormatPreferenceXml(parsed);
        PreferenceMap reread;
        if (vesmara::detail::ParsePreferenceXml(written, reread)) std::abort();
        if (reread != parsed) std::abort();
        if (vesmara::detail::FormatPreferenceXml(reread) != written) std::abort();
    } else if (!parsed.empty()) {
        std::abort();
    }

    EmptyFolder();
    const fs::path path = Folder() / "prefs.xml";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) std::abort();
    }

    const std::string key = "k" + Sanitized(bytes.substr(0, 16));
    const std::string value = Sanitized(bytes.substr(std::min<size_t>(size, 16), 256));
    uint32_t mix = 2166136261u;
    for (const char c : bytes) mix = (mix ^ static_cast<unsigned char>(c)) * 16777619u;
    const auto number = static_cast<int32_t>(mix);

    CheckingObserver observer;
    {
        PreferenceFile prefs(path, &observer);
        if (observer.problems != (accepted ? 0 : 1)) std::abort();
        if (!accepted) {
            fs::path aside = path;
            aside += ".bad-1";
            if (fs::exists(path) || ReadBytes(aside) != bytes) std::abort();
            if (prefs.HasKey("AramActive") || prefs.HasKey("Collection")) std::abort();
        }
        CheckHolds(prefs, parsed, {});
        static_cast<void>(prefs.GetInt("AramActive", 1));
        static_cast<void>(prefs.GetString("Collection"));
        static_cast<void>(prefs.HasKey("LanguageType"));

        prefs.SetString(key, value);
        prefs.SetInt("fuzz-int", number);
        if (prefs.GetString(key) != value || prefs.GetInt("fuzz-int", ~number) != number) {
            std::abort();
        }
        if (!prefs.Flush() || prefs.Dirty()) std::abort();
    }

    const PreferenceFile again(path, &observer);
    if (observer.problems != (accepted ? 0 : 1)) std::abort();
    if (again.GetString(key, value + "x") != value) std::abort();
    if (again.GetInt("fuzz-int", ~number) != number) std::abort();
    if (PreferenceFile::ReadStoredValue(path, key) != value) std::abort();
    if (PreferenceFile::ReadStoredValue(path, "fuzz-int") != std::to_string(number)) std::abort();
    CheckHolds(again, parsed, key);
    return 0;
}
