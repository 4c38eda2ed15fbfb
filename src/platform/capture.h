// Screen capture: writing what the screen shows to a PNG file, and the folder checks a capture
// needs before it writes.
//
// - The host that can draw puts a writer in place (HostSetScreenWriter); the guide asks for a
//   capture through CaptureScreen, which draws the engine's screens as they stand at the call.
//   Call it at the end of a frame so that the picture is that frame as drawn.
// - Without a writer a capture fails with a reason and writes nothing.
// - A written file is announced to the host as a "capture" event with its path.
// Needs only the engine's outbox.
#pragma once

#include <functional>
#include <string>

namespace vesmara {

class Engine;

// Draws `engine`'s screens at its display size and writes them as a PNG to `path`; false with
// `error` when nothing was written.
using ScreenWriter =
    std::function<bool(Engine& engine, const std::string& path, std::string& error)>;

// --- Host side ---
// The writer for captures made on this thread; an empty one removes it.
void HostSetScreenWriter(ScreenWriter writer);

// --- Guide side ---
bool HasScreenWriter();
// `path` is a full file path chosen by the guide. True when the file was written.
bool CaptureScreen(Engine& engine, const std::string& path, std::string& error);

// Folders on the phone's storage.
bool DirectoryExists(const std::string& path);
// Makes the folder and any missing parents; false with `error` when it cannot.
bool CreateDirectories(const std::string& path, std::string& error);

}  // namespace vesmara
