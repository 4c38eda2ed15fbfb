// The destinations shared by the home screen's buttons and the menu list: each reports its
// screen to analytics first, then opens it through the scene stack (a push of the screen that
// is already shown is ignored by the stack, the report is made all the same).
//
// The sister-app check searches the phone's installed applications in order: empty names are
// skipped, names compare exactly, and a failure to read the list is logged and counts as the
// app not being installed.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace vesmara {

class Engine;

namespace home {

inline constexpr int32_t kMapLocTypeBoth = 4;  // the map shows every site

void OpenVRStart(Engine& engine);
void OpenVRTrial(Engine& engine);
void OpenMap(Engine& engine);  // the static map when the network cannot be reached
void OpenCollection(Engine& engine);
void OpenHelp(Engine& engine);
// After the "Appli" report and the check: the app's own link when installed and allowed, else
// its store page.
void OpenSisterApp(Engine& engine, bool installed);
void OpenLanguageSelect(Engine& engine);
void OpenSetting(Engine& engine);

std::vector<std::string> InstalledApplications(Engine& engine);
void LogError(Engine& engine, const std::exception& error);

// Whether `packageName` is among the installed applications; readName(list, i) gives the name
// of record i (empty when it cannot be read).
template <class ReadName>
bool CheckInstalledPackage(Engine& engine, const std::string& packageName, ReadName readName) {
    try {
        const std::vector<std::string> list = InstalledApplications(engine);
        const auto size = static_cast<int32_t>(list.size());
        for (int32_t i = 0; i < size; ++i) {
            const std::string name = readName(list, i);
            if (name.empty()) continue;
            if (name == packageName) return true;
        }
    } catch (const std::exception& error) {
        LogError(engine, error);
    }
    return false;
}

// The package name of record `index` of `list`; empty, with one log line, when it cannot be
// read.
std::string GetPackageName(Engine& engine, const std::vector<std::string>& list, int32_t index);

}  // namespace home
}  // namespace vesmara
