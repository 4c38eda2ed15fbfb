/*
 * Passes a capture request to the drawing function the host installed, and wraps the folder checks
 * around it. The writer is stored per thread, so setting it on one thread does not enable captures
 * on another. The "capture" event is emitted only after the writer reports success.
 */
#include "platform/capture.h"

#include <filesystem>
#include <system_error>

#include "platform/engine.h"

namespace vesmara {
namespace {

ScreenWriter& Writer() {
    thread_local ScreenWriter writer;
    return writer;
}

}  // namespace

void HostSetScreenWriter(ScreenWriter writer) {
    Writer() = std::move(writer);
}

bool HasScreenWriter() {
    return static_cast<bool>(Writer());
}

bool CaptureScreen(Engine& engine, const std::string& path, std::string& error) {
    if (path.empty()) return error = "no file path", false;
    if (!Writer()) return error = "this host cannot draw the screen", false;
    if (!Writer()(engine, path, error)) {
        // A reason given by the writer wins; this text only fills an empty one.
        if (error.empty()) error = "the screen could not be written to " + path;
        return false;
    }
    engine.Out().Emit("capture", {{"path", path}});
    return true;
}

bool DirectoryExists(const std::string& path) {
    // With an error_code a failed lookup does not throw and counts as no directory.
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

bool CreateDirectories(const std::string& path, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) return error = "cannot create " + path + ": " + ec.message(), false;
    if (!DirectoryExists(path)) return error = "cannot create " + path, false;
    return true;
}

}  // namespace vesmara
