// Log: the engine's log of plain lines, with listeners notified of every line.
//
// Every part of the system writes diagnostics here ("isLang:False", "Timed out"). The host
// records each line (the headless trace, the desktop console); the on-screen log listens.
// Needs nothing else of the engine layer.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vesmara {

enum class LogLevel { Info, Warning, Error };

class Log {
public:
    using Listener = std::function<void(LogLevel level, std::string_view line)>;

    void Write(std::string_view line, LogLevel level = LogLevel::Info);  // one line, as given
    void Warn(std::string_view line) { Write(line, LogLevel::Warning); }
    void Error(std::string_view line) { Write(line, LogLevel::Error); }

    int AddListener(Listener listener);  // returns a handle for RemoveListener
    void RemoveListener(int handle);

private:
    struct Entry {
        int handle;
        Listener listener;
    };
    std::vector<Entry> listeners_;
    int nextHandle_ = 1;
};

const char* LogLevelName(LogLevel level);  // "info", "warning", "error"

}  // namespace vesmara
