#include "platform/log.h"

#include <algorithm>

namespace vesmara {

void Log::Write(std::string_view line, LogLevel level) {
    // Listeners may add or remove listeners while being notified: iterate over a snapshot size.
    for (size_t i = 0; i < listeners_.size(); ++i) {
        Listener listener = listeners_[i].listener;
        listener(level, line);
    }
}

int Log::AddListener(Listener listener) {
    int handle = nextHandle_++;
    listeners_.push_back({handle, std::move(listener)});
    return handle;
}

void Log::RemoveListener(int handle) {
    std::erase_if(listeners_, [handle](const Entry& e) { return e.handle == handle; });
}

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "info";
}

}  // namespace vesmara
