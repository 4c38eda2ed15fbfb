/*
 * Writes each event as one JSON line and flushes it, so the trace is readable up to the last event
 * if a run breaks off.
 */
#include "hosts/headless/Trace.h"

namespace vesmara {

bool TraceWriter::Open(const std::string& path) {
    out_.open(path, std::ios::out | std::ios::trunc);
    return out_.is_open();
}

void TraceWriter::Write(int64_t frame, double t, const std::string& kind,
                        const nlohmann::json& data) {
    if (!out_.is_open()) return;
    nlohmann::ordered_json line;
    line["frame"] = frame;
    line["t"] = t;
    line["ev"] = kind;
    if (data.is_object())
        for (const auto& [k, v] : data.items()) line[k] = v;
    // Invalid UTF-8 in the data is replaced instead of throwing.
    out_ << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    out_.flush();
}

}  // namespace vesmara
