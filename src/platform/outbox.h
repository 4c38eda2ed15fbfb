// Outbox: everything the system produces, in the order produced, for the host to drain after
// each frame (log lines, screen changes, stack changes, preferences, addresses, sounds, ...).
// The headless host writes each as a trace line; the desktop host prints the log.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vesmara {

struct OutputEvent {
    std::string kind;     // "log", "screen", "stack", "url", "sound", "pref", "flush", ...
    nlohmann::json data;  // the event's own fields
};

class Outbox {
public:
    void Emit(std::string kind, nlohmann::json data) {
        events_.push_back({std::move(kind), std::move(data)});
    }
    std::vector<OutputEvent> Drain() { return std::exchange(events_, {}); }
    bool Empty() const { return events_.empty(); }

private:
    std::vector<OutputEvent> events_;
};

}  // namespace vesmara
