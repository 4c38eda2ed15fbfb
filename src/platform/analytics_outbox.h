// The analytics client of a real phone build: every call is kept in an outbox file and
// uploaded in batches to the deployment's collector by a thread of its own.
//
// - Each call still emits its "analytics" event (the base class), then appends one record to
//   the outbox with a single write() on the calling thread: short, and kept by the system once
//   the call returns, so a crash of the app loses nothing. The network is only on the upload
//   thread.
// - The outbox is append-only JSON lines: a header line, the records
//   {"seq":N,"uid":"...","call":"screen",...,"time":MS}, and markers that retire every record up
//   to a number: {"ack":N} after the collector acknowledged, {"drop":N} at the cap, {"gone":N}
//   after compaction. The upload thread rewrites the file without retired records (atomically,
//   by rename) once they make up most of it. A second client of the same file keeps its
//   records in memory until the first one lets go of it.
// - The upload thread posts the oldest unsent records, `batchSize` at a time, as
//   {"records":[...]} with the key in the Authorization header. Records are retired only after
//   a 2xx answer; other answers and transport errors are retried with exponential back-off.
//   `uid` is fixed when the record is made, so a batch sent again after a crash can be
//   recognised by the collector; `seq` only grows within one outbox.
// - With no endpoint the records stay in the outbox. At the cap the oldest are dropped (counted,
//   one log line per run of drops). When the outbox cannot be written (a full disk, a missing
//   folder) the records wait in memory within the same cap, the call returns at once, and one
//   log line says so; they are written when the outbox can be written again.
// - Collection switched off: calls are not recorded and nothing is uploaded until it is on.
// - Log lines of the upload thread reach the engine log on the main thread, through Pump() or
//   the next call. The key never appears in a log line, a record or a listing.
//
// All member functions except Stats() are for the main thread.
//
// Sections: tuning · the client · listing.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/analytics.h"
#include "platform/deployment.h"
#include "platform/log.h"

namespace vesmara {

inline constexpr const char* DefaultOutboxPath = "vesmara-analytics.jsonl";

// --- Tuning ---

struct UploadTuning {
    size_t batchSize = 100;                           // records per request at most
    std::chrono::milliseconds flushDelay{5000};       // gather a batch this long before posting
    std::chrono::milliseconds firstRetry{2000};       // wait after a failure; doubles each time
    std::chrono::milliseconds maxRetry{300000};       // the longest wait between attempts
    std::chrono::milliseconds requestTimeout{15000};  // one request, connection included
    std::chrono::milliseconds storeRetry{5000};       // how often an unwritable outbox is retried
    size_t compactCheckEvery = 256;                   // appends between compaction checks
    size_t compactMinBytes = 64 * 1024;               // retired bytes that make compaction worth it
};

struct OutboxStats {
    size_t stored = 0;         // unsent records in the outbox file
    size_t held = 0;           // records waiting in memory for the file to be writable
    uint64_t dropped = 0;      // records dropped at the cap, oldest first
    uint64_t sent = 0;         // records the collector acknowledged
    uint64_t failedPosts = 0;  // requests that failed (each retried later)
};

// --- The client ---

class OutboxAnalytics : public AnalyticsClient {
public:
    // Opens (or creates) the outbox and starts the upload thread. `log` must outlive the
    // client. An outbox that cannot be opened is retried later (see the notes above).
    OutboxAnalytics(Outbox& out, Log& log, std::filesystem::path outboxPath,
                    const DeploymentConfig& config, UploadTuning tuning = {});
    // Stops the upload thread (a request in flight is abandoned and its records stay) and
    // writes any records still waiting in memory.
    ~OutboxAnalytics() override;
    OutboxAnalytics(const OutboxAnalytics&) = delete;
    OutboxAnalytics& operator=(const OutboxAnalytics&) = delete;

    void CheckAndFixDependencies(CheckDone done) override;
    void LogAppOpen() override;
    void SetCollectionEnabled(bool enabled) override;
    void SetCurrentScreen(const std::string& screenName, const std::string& screenClass) override;

    void Pump();                // the upload thread's log lines into the log; once a frame
    OutboxStats Stats() const;  // any thread

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// --- Listing ---

class OutboxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The unsent records of an outbox, oldest first, one line each:
//   "#12 2026-03-22T10:00:00.125Z screen {"class":"...","screen":"..."} uid=..."
// Throws OutboxError when the file cannot be read or is not an outbox.
std::vector<std::string> ListOutbox(const std::filesystem::path& path);

}  // namespace vesmara
