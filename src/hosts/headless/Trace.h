// Trace: one JSON object a line, {"frame":N,"t":SECONDS,"ev":KIND,...}, for every event the
// guide produces in a headless run.
#pragma once

#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace vesmara {

class TraceWriter {
public:
    bool Open(const std::string& path);  // false when the file cannot be written
    bool IsOpen() const { return out_.is_open(); }
    void Write(int64_t frame, double t, const std::string& kind, const nlohmann::json& data);

private:
    std::ofstream out_;
};

}  // namespace vesmara
