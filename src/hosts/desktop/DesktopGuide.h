// DesktopGuide: the entry to the desktop host for the program's main, without SDL in sight.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vesmara {

class Registry;
class GuideProbe;

struct DesktopOptions {
    std::filesystem::path assets;
    std::filesystem::path prefs;
    bool landscape = false;            // start with the screen turned to landscape-left
    bool printFixes = false;           // print each fix handed to the location service
    std::filesystem::path gpx;         // a track to replay; empty: none
    double speed = 1.0;                // the replay's speed-up, > 0
    std::optional<std::string> gpsd;   // a gpsd address, "" for the default; nullopt: none
    std::filesystem::path deployment;  // deployment settings; empty: the built-in ones
    std::filesystem::path outbox;      // analytics outbox; empty: beside the preference file
};

// Exit statuses of RunDesktopGuide.
inline constexpr int DesktopQuit = 0;
inline constexpr int DesktopCannotStart = 2;  // no display, no GL, no first screen, bad feed

// Opens the guide's window and runs the guide until the person quits; the exit status. What
// kept it from starting is said in one line on standard error.
int RunDesktopGuide(const Registry& registry, const GuideProbe& probe, DesktopOptions options);

}  // namespace vesmara
