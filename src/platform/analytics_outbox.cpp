/*
 * Stores analytics calls as numbered JSON lines in an append-only file and uploads them in batches
 * from a worker thread. On the main thread a call goes through Append and WriteHeld into the file,
 * and Notify wakes WorkerMain, which reads batches back, posts them and appends an "ack" marker.
 * Markers raise `floor`; records up to it are retired, and Compact later rewrites the file without
 * them. The file state is shared under fileMutex. Records that cannot be written wait in `held`,
 * and the worker's log lines wait in `lines` until the main thread pumps them.
 */
#include "platform/analytics_outbox.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <system_error>
#include <thread>
#include <utility>

namespace vesmara {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// OpenStore and ReadHead compare these bytes literally, so changing one character makes existing
// files count as foreign.
constexpr std::string_view HeaderLine = "{\"outbox\":\"vesmara analytics\",\"version\":1}\n";

// Invalid UTF-8 in a screen name must not throw on the frame: it is replaced.
std::string Dump(const json& j) {
    // The indent of -1 keeps the JSON on one line, which the line-based file form depends on.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string ErrnoText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// Wall-clock time, for the records' stamps. Retry intervals use the steady Clock, which a change
// of the phone's time does not move.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Formats milliseconds since the epoch in UTC: 1500 gives "1970-01-01T00:00:01.500Z".
std::string IsoTime(int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm t{};
    gmtime_r(&seconds, &t);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                  static_cast<int>(ms % 1000));
    return text;
}

// --- The file form ---

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { Reset(); }
    // A move leaves -1 behind, so the descriptor is closed by one owner. Declaring the moves also
    // rules out copies.
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        // Without this test a self-move would close the descriptor it is meant to keep.
        if (this != &o) {
            Reset();
            fd_ = std::exchange(o.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // May be called repeatedly. Closing the descriptor that took the file lock also gives that
    // lock up.
    void Reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// What a line is, read from its start only: the records and markers are written by us with
// their number first. The rest of a record is checked only when it is sent or listed.
struct LineHead {
    // Unreadable is the default, so the plain `{}` that ReadHead returns on a mismatch means just
    // that.
    enum Kind { Record, Marker, Header, Unreadable } kind = Unreadable;
    int64_t n = 0;
};

// Takes the line without its newline. {"seq":12,"uid":... reads as record 12 and {"ack":12} as
// marker 12, while {"ack":12}x is unreadable. Spaces are not accepted, so writers must keep to the
// exact prefixes.
LineHead ReadHead(std::string_view line) {
    if (line == HeaderLine.substr(0, HeaderLine.size() - 1)) return {LineHead::Header, 0};
    auto number = [&](std::string_view prefix, char end, LineHead::Kind kind) -> LineHead {
        if (line.substr(0, prefix.size()) != prefix) return {};
        const char* first = line.data() + prefix.size();
        const char* last = line.data() + line.size();
        int64_t n = 0;
        const auto [ptr, ec] = std::from_chars(first, last, n);
        // Refuses a missing or overflowing number and anything below 1. The end test stands before
        // the dereference, because the number may be the last thing in the line.
        if (ec != std::errc() || ptr == last || *ptr != end || n <= 0) return {};
        if (kind == LineHead::Marker && ptr + 1 != last) return {};
        return {kind, n};
    };
    // The three kinds mean the same to a reader: records up to the number are retired.
    for (const std::string_view marker : {"{\"ack\":", "{\"drop\":", "{\"gone\":"}) {
        const LineHead h = number(marker, '}', LineHead::Marker);
        if (h.kind != LineHead::Unreadable) return h;
    }
    return number("{\"seq\":", ',', LineHead::Record);
}

struct LiveRecord {
    int64_t seq;
    uint32_t bytes;  // the line with its newline
};

// The state an outbox file describes: records above the highest marker are live.
struct Scan {
    bool header = false;
    int64_t lastSeq = 0;
    int64_t floor = 0;
    size_t complete = 0;  // bytes up to the last newline
    std::vector<LiveRecord> records;
    // Views into the scanned text, good only while that text is kept unchanged.
    std::vector<std::string_view> recordLines;  // kept when asked for
};

// Walks the text once, newline by newline. A last piece without a newline is not read, and
// `complete` is left at its start, which is where OpenStore cuts the file.
Scan ScanText(std::string_view text, bool keepLines) {
    Scan s;
    size_t at = 0;
    bool first = true;
    for (size_t nl = text.find('\n'); nl != std::string_view::npos; nl = text.find('\n', at)) {
        const std::string_view line = text.substr(at, nl - at);
        const LineHead head = ReadHead(line);
        if (first) s.header = head.kind == LineHead::Header;
        first = false;
        if (head.kind == LineHead::Record) {
            s.records.push_back({head.n, static_cast<uint32_t>(line.size() + 1)});
            if (keepLines) s.recordLines.push_back(line);
            s.lastSeq = std::max(s.lastSeq, head.n);
        } else if (head.kind == LineHead::Marker) {
            s.floor = std::max(s.floor, head.n);
            // Markers count towards the highest number too: a file that holds nothing but a marker
            // for 40 goes on with record 41.
            s.lastSeq = std::max(s.lastSeq, head.n);
        }
        at = nl + 1;
    }
    s.complete = at;
    return s;
}

// Reads the bytes from `from` up to but not including `to`. If the file ends early, the result is
// false and `out` keeps what was read. pread leaves the descriptor's position alone.
bool ReadAll(int fd, uint64_t from, uint64_t to, std::string& out) {
    out.resize(static_cast<size_t>(to - from));
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n =
            ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(from + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            out.resize(done);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// `done` is set on failure too, since callers need to know whether part of a line reached the
// file.
bool WriteAll(int fd, std::string_view data, size_t& done, int& error) {
    done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns zero sets no errno, so it is reported as a full disk.
            error = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Removes a partly written line; false when even that failed.
bool CutBack(int fd, uint64_t size) {
    // The descriptors passed here are opened with O_APPEND, so the next write lands at the new end
    // without a seek.
    return ::ftruncate(fd, static_cast<off_t>(size)) == 0;
}

// Marker("ack", 12) gives {"ack":12} and a newline, the exact form ReadHead looks for.
std::string Marker(std::string_view kind, int64_t n) {
    return "{\"" + std::string(kind) + "\":" + std::to_string(n) + "}\n";
}

// --- HTTP helpers ---

size_t DiscardBody(char*, size_t size, size_t count, void*) {
    // libcurl takes any other count as a failed write and ends the transfer, so the whole size is
    // reported as consumed.
    return size * count;
}

// A non-zero result makes libcurl abort the request, so the destructor's join need not wait for
// the full request timeout.
int AbortWhenStopping(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(stop)->load() ? 1 : 0;
}

struct PostResult {
    bool ok = false;
    std::string why;  // "HTTP 503", "Couldn't connect to server", ...
};

void InitCurlOnce() {
    // The initialisation is process-wide, so all clients share this one flag.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// --- The client's state ---

struct OutboxAnalytics::Impl {
    // A record that has no number yet. Its uid is fixed here, so it stays the same however often
    // the write or the upload is tried again.
    struct Held {
        std::string uid;
        std::string body;  // the record's JSON without seq and uid
    };

    Impl(Log& logRef, std::filesystem::path outboxPath, const DeploymentConfig& config,
         UploadTuning tuningIn)
        : log(logRef),
          path(std::move(outboxPath)),
          endpoint(config.analyticsEndpoint),
          key(config.analyticsKey),
          cap(std::max<size_t>(config.outboxCap, 1)),
          tuning(tuningIn),
          random(std::random_device{}()) {
        // With a batch size of zero NextBatch would find nothing to send, and records would pile
        // up to the cap.
        tuning.batchSize = std::max<size_t>(tuning.batchSize, 1);
    }

    // Settings (read by both threads, never changed).
    Log& log;
    const std::filesystem::path path;
    // When empty, nothing is posted and the worker's only task is compaction.
    const std::string endpoint;
    const std::string key;
    const size_t cap;
    UploadTuning tuning;

    // Main thread only.
    std::deque<Held> held;
    // True from the first failed write until the next good one; it limits the warning to one line
    // and turns on the retry interval.
    bool storeFailing = false;
    Clock::time_point nextStoreTry{};
    bool dropping = false;
    std::mt19937_64 random;

    // The file, under fileMutex (each thread holds it for one write at most, except for the
    // last step of a compaction: a small copy and a rename).
    std::mutex fileMutex;
    Fd fd;                      // appends; holds the file's lock
    uint64_t fileSize = 0;      // bytes of whole lines written
    bool tornTail = false;      // a failed write left part of a line that could not be cut
    bool unsynced = false;      // appended since the file was opened, so the close syncs it
    int64_t lastSeq = 0;        // the highest number given
    int64_t floor = 0;          // every record up to this one is retired
    bool floorUnsaved = false;  // an ack marker that could not be written yet
    std::deque<LiveRecord> live;
    uint64_t liveBytes = 0;
    uint64_t generation = 0;  // counts rewrites of the file

    // Mirrors live.size(), so that Stats, WriteHeld and the worker's flush wait can read it
    // without fileMutex.
    std::atomic<size_t> liveCount{0};
    std::atomic<size_t> heldCount{0};
    std::atomic<uint64_t> dropped{0};
    std::atomic<uint64_t> sent{0};
    std::atomic<uint64_t> failedPosts{0};
    std::atomic<size_t> appendsSinceCheck{0};
    std::atomic<bool> collecting{true};
    std::atomic<bool> storeReady{false};
    // Atomic because libcurl's progress callback and the upload loop read it without wakeMutex.
    std::atomic<bool> stop{false};

    std::mutex wakeMutex;
    std::condition_variable wakeCv;
    bool wake = true;  // under wakeMutex; true so that a previous run's records go out

    std::mutex linesMutex;
    std::vector<std::pair<LogLevel, std::string>> lines;  // from the upload thread

    std::thread worker;

    // --- Log lines ---

    std::string Scrub(std::string line) const {
        // An empty key would match at every position, so it is ruled out before the search.
        if (key.empty()) return line;
        const std::string mark = Redacted(key);
        for (size_t at = line.find(key); at != std::string::npos; at = line.find(key, at)) {
            line.replace(at, key.size(), mark);
            // Continuing after the mark keeps the search out of the text just put in, so the loop
            // ends.
            at += mark.size();
        }
        return line;
    }
    void Say(LogLevel level, const std::string& line) { log.Write(Scrub(line), level); }
    // Used by the upload thread in place of Say, so that the Log is written from the main thread
    // alone. The key is scrubbed here, and Pump writes the lines as they are.
    void Queue(LogLevel level, const std::string& line) {
        std::lock_guard lock(linesMutex);
        lines.emplace_back(level, Scrub(line));
    }
    void Pump() {
        std::vector<std::pair<LogLevel, std::string>> ready;
        {
            std::lock_guard lock(linesMutex);
            // The lines are taken out under the lock and written after it, so a slow log does not
            // hold up the worker.
            ready.swap(lines);
        }
        for (const auto& [level, line] : ready) log.Write(line, level);
    }

    void Notify() {
        {
            std::lock_guard lock(wakeMutex);
            // Set under the mutex: otherwise the worker could test the flag, miss this change and
            // then go to sleep on it.
            wake = true;
        }
        wakeCv.notify_one();
    }

    // --- The file (either thread, under fileMutex) ---

    // Appends whole lines. A failed write is cut back so that no part of a line stays; when
    // that fails too, the next write starts with a newline to end the fragment.
    bool WriteLocked(std::string buffer, std::string& why) {
        // Without the newline the first new record would run on from the fragment and both would
        // become one unreadable line.
        if (tornTail) buffer.insert(buffer.begin(), '\n');
        size_t done = 0;
        int error = 0;
        if (WriteAll(fd.get(), buffer, done, error)) {
            fileSize += buffer.size();
            tornTail = false;
            unsynced = true;
            return true;
        }
        why = ErrnoText(error);
        // If nothing was written there is nothing to cut.
        if (done > 0 && !CutBack(fd.get(), fileSize)) {
            struct stat st {};
            // The fragment stays in the file, so the size is taken from the file itself; offsets
            // must match where the next bytes land.
            if (::fstat(fd.get(), &st) == 0) fileSize = static_cast<uint64_t>(st.st_size);
            tornTail = true;
        }
        return false;
    }

    // `live` is in rising order of number, so retiring works from the front: with records 2, 3 and
    // 4 and `through` 3, only 4 stays. A `through` below the present floor changes nothing.
    void RetireLocked(int64_t through) {
        floor = std::max(floor, through);
        while (!live.empty() && live.front().seq <= floor) {
            liveBytes -= live.front().bytes;
            live.pop_front();
        }
        liveCount = live.size();
    }

    // --- Opening (main thread) ---

    bool OpenStore(std::string& why) {
        Fd f(::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
        if (!f) {
            why = ErrnoText(errno);
            return false;
        }
        // LOCK_NB makes a second client fail at once instead of blocking the main thread. The lock
        // lasts as long as the descriptor, so the early returns below release it.
        if (::flock(f.get(), LOCK_EX | LOCK_NB) != 0) {
            why = errno == EWOULDBLOCK ? "in use by another client" : ErrnoText(errno);
            return false;
        }
        struct stat st {};
        std::string text;
        if (::fstat(f.get(), &st) != 0) {
            why = ErrnoText(errno);
            return false;
        }
        const auto size = static_cast<uint64_t>(st.st_size);
        // Someone else's file is left as it is, and not read whole.
        if (size > 0 && (!ReadAll(f.get(), 0, std::min<uint64_t>(size, HeaderLine.size()), text) ||
                         text != HeaderLine.substr(0, text.size()))) {
            why = "not an analytics outbox; left as it is";
            return false;
        }
        if (!ReadAll(f.get(), 0, size, text)) {
            why = ErrnoText(errno);
            return false;
        }
        // A file shorter than the header has already matched the header's beginning, so it is a
        // half-made outbox. If the cut fails, the short text has no complete first line and the
        // header test below refuses it.
        if (text.size() < HeaderLine.size() && CutBack(f.get(), 0)) {
            text.clear();  // the app stopped while it was making the file
        }
        if (text.empty()) {
            size_t done = 0;
            int error = 0;
            if (!WriteAll(f.get(), HeaderLine, done, error)) {
                why = ErrnoText(error);
                // A partly written header is taken away again so that the next attempt starts from
                // an empty file.
                if (done > 0) CutBack(f.get(), 0);
                return false;
            }
            text = HeaderLine;
        }
        const Scan scan = ScanText(text, false);
        if (!scan.header) {
            why = "not an analytics outbox; left as it is";
            return false;
        }
        if (scan.complete < text.size()) {
            // The end of a line that was being written when the app stopped.
            if (!CutBack(f.get(), scan.complete)) {
                why = ErrnoText(errno);
                return false;
            }
            Say(LogLevel::Warning,
                "analytics outbox " + path.string() + ": removed an incomplete last line");
        }
        std::remove((path.string() + ".tmp").c_str());  // a compaction that did not finish

        // Up to here the work is done on the local descriptor, so a failure leaves `fd` and the
        // counters as they were.
        std::lock_guard lock(fileMutex);
        fd = std::move(f);
        fileSize = scan.complete;
        tornTail = false;
        lastSeq = scan.lastSeq;
        floor = 0;
        live.clear();
        liveBytes = 0;
        for (const LiveRecord& r : scan.records) {
            live.push_back(r);
            liveBytes += r.bytes;
        }
        // Applied after all records are in `live`, because a marker stands behind the records it
        // retires.
        RetireLocked(scan.floor);
        // Tells the worker's reader to open the file afresh from the start.
        ++generation;
        // Set last, since the worker tests it without the lock.
        storeReady = true;
        return true;
    }

    // --- Appending (main thread) ---

    std::string NewUid() {
        // Two 64-bit random numbers as 32 hex digits, plus the terminator.
        char text[33];
        std::snprintf(text, sizeof text, "%016llx%016llx",
                      static_cast<unsigned long long>(random()),
                      static_cast<unsigned long long>(random()));
        return text;
    }

    void Append(json record) {
        // While collection is off a record is discarded, not held for later.
        if (!collecting) return;
        // The stamp is the time of the call, however long the record then waits for the file or
        // the network.
        record["time"] = NowMs();
        held.push_back({NewUid(), Dump(record)});
        WriteHeld(false);
    }

    // Writes the records waiting in memory, oldest first, in one write; at the cap the same
    // write carries the drop marker. `force` ignores the retry interval.
    void WriteHeld(bool force) {
        if (held.empty()) return;
        uint64_t droppedNow = 0;
        std::string why;
        bool written = false;
        // While the store is failing, a disk attempt is made at most once per storeRetry. A call
        // that merely waits leaves `why` empty, so it is not treated as a new failure and does not
        // push the next attempt further away.
        const bool wait = storeFailing && !force && Clock::now() < nextStoreTry;
        if (!wait && (storeReady || OpenStore(why))) {
            std::lock_guard lock(fileMutex);
            std::string buffer;
            std::vector<LiveRecord> added;
            // Counted in a copy; lastSeq moves on only after the write has succeeded.
            int64_t seq = lastSeq;
            for (const Held& h : held) {
                const size_t before = buffer.size();
                // The number goes first because ReadHead reads only the start of a line. A body
                // {"call":"check","time":5} becomes {"seq":7,"uid":"...","call":"check","time":5}.
                // Append has put `time` into every body, so a member does follow the comma.
                buffer += "{\"seq\":" + std::to_string(++seq) + ",\"uid\":\"" + h.uid + "\",";
                buffer.append(h.body, 1);  // the body without its opening brace
                buffer += '\n';
                added.push_back({seq, static_cast<uint32_t>(buffer.size() - before)});
            }
            // With a cap of 100, 99 live records and 3 new ones, the excess is 2 and the new floor
            // is the number of live[1]. With 1 live and 101 new, the excess is again 2, but it
            // reaches into the new ones and the floor is the number of added[0].
            const size_t total = live.size() + added.size();
            const size_t excess = total > cap ? total - cap : 0;
            int64_t newFloor = floor;
            if (excess > 0) {
                newFloor = excess <= live.size() ? live[excess - 1].seq
                                                 : added[excess - live.size() - 1].seq;
                buffer += Marker("drop", newFloor);
            }
            // Memory follows the file: the list, the counters and `held` change only once the
            // write has gone through.
            if (WriteLocked(std::move(buffer), why)) {
                for (const LiveRecord& r : added) {
                    live.push_back(r);
                    liveBytes += r.bytes;
                }
                lastSeq = seq;
                RetireLocked(newFloor);
                droppedNow = excess;
                written = true;
                held.clear();
            }
        }
        if (written) {
            storeFailing = false;
        } else {
            if (!why.empty()) StoreFailed(why);
            // No marker can be written now, so stored records cannot be retired and the held ones
            // must make room. With a cap of 100, 98 stored and 3 held, the oldest held record
            // goes.
            while (!held.empty() && held.size() + liveCount > cap) {
                held.pop_front();
                ++droppedNow;
            }
        }
        heldCount = held.size();
        // Called with zero as well, because a call without drops is what ends a run of them.
        NoteDrops(droppedNow);
        if (written) {
            // With a collector, each successful write wakes the worker. Without one it is woken
            // only when enough writes have gathered for a compaction check.
            const size_t appends = ++appendsSinceCheck;
            if (!endpoint.empty() || appends >= tuning.compactCheckEvery) Notify();
        }
    }

    void StoreFailed(const std::string& why) {
        // Every failure moves the next attempt, even when the warning below is held back.
        nextStoreTry = Clock::now() + tuning.storeRetry;
        if (storeFailing) return;
        storeFailing = true;
        Say(LogLevel::Warning, "analytics outbox " + path.string() + ": cannot write (" + why +
                                   "); records wait in memory until it can be written");
    }

    // A run of appends that each drop records gets one line.
    void NoteDrops(uint64_t droppedNow) {
        if (droppedNow == 0) {
            dropping = false;
            return;
        }
        // fetch_add returns the total before this addition, which is the figure the message gives.
        const uint64_t before = dropped.fetch_add(droppedNow);
        if (dropping) return;
        dropping = true;
        Say(LogLevel::Warning, "analytics outbox " + path.string() + " is full (" +
                                   std::to_string(cap) + " records): dropping the oldest (" +
                                   std::to_string(before) + " dropped before)");
    }

    // --- Compaction (upload thread) ---

    // Rewrites the file with only its live records once retired lines make up most of it. The
    // bulk is copied and synced without the lock; the lock covers the lines appended meanwhile
    // and the rename.
    bool Compact(std::string& why) {
        uint64_t size = 0;
        int64_t floorNow = 0;
        std::string text;
        {
            std::lock_guard lock(fileMutex);
            if (!fd) return true;
            // The min keeps the unsigned subtraction from wrapping. With 300 KB in the file and
            // 100 KB live, 200 KB are retired, which is more than the live part, so the file is
            // rewritten if compactMinBytes is reached as well.
            const uint64_t retired = fileSize - std::min<uint64_t>(fileSize, liveBytes);
            if (retired < tuning.compactMinBytes || retired < liveBytes) return true;
            size = fileSize;
            floorNow = floor;
        }
        // The bytes below `size` can be read without the lock: appends land behind them, and a
        // failed write is cut back no further than the whole lines already there.
        Fd reader(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!reader || !ReadAll(reader.get(), 0, size, text)) {
            why = ErrnoText(errno);
            return false;
        }
        const Scan scan = ScanText(text, true);
        std::string fresh(HeaderLine);
        if (floorNow > 0) fresh += Marker("gone", floorNow);  // keeps the numbering going
        for (size_t i = 0; i < scan.records.size(); ++i) {
            // Uses the floor copied above. Records retired since then are still copied, but the
            // marker that retired them comes along in the tail.
            if (scan.records[i].seq <= floorNow) continue;
            fresh.append(scan.recordLines[i]);
            fresh += '\n';
        }
        const std::string tmp = path.string() + ".tmp";
        Fd out(::open(tmp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644));
        size_t done = 0;
        int error = 0;
        // The lock is taken on the temporary file before it gets the real name, so another client
        // finds the path locked from the moment of the rename. The sync comes before the rename so
        // that the name does not pass to a file whose bulk is not yet on disk.
        if (!out || ::flock(out.get(), LOCK_EX | LOCK_NB) != 0 ||
            !WriteAll(out.get(), fresh, done, error) || ::fdatasync(out.get()) != 0) {
            // `error` is set by WriteAll alone; the other calls leave their reason in errno.
            why = ErrnoText(error ? error : errno);
            std::remove(tmp.c_str());
            return false;
        }
        // Held until the end, so no line can be appended to the old file between the copy of the
        // tail and the rename.
        std::lock_guard lock(fileMutex);
        std::string tail;
        // The rename replaces the file in one step: if the app stops before it, the old file still
        // stands, and the leftover temporary file is removed at the next opening.
        if (!ReadAll(fd.get(), size, fileSize, tail) || !WriteAll(out.get(), tail, done, error) ||
            std::rename(tmp.c_str(), path.c_str()) != 0) {
            why = ErrnoText(error ? error : errno);
            std::remove(tmp.c_str());
            return false;
        }
        // This closes the old descriptor and its lock; the new one is locked already.
        fd = std::move(out);
        fileSize = fresh.size() + tail.size();
        tornTail = false;
        // Offsets into the old file mean nothing in the new one, so NextBatch has to start over.
        ++generation;
        return true;
    }

    // --- Uploading (upload thread) ---

    bool WaitForStop(std::chrono::milliseconds delay) {
        // True when the client is closing. Wake-ups for new records do not shorten the delay,
        // because the predicate looks at `stop` alone.
        std::unique_lock lock(wakeMutex);
        return wakeCv.wait_for(lock, delay, [&] { return stop.load(); });
    }

    std::chrono::milliseconds Backoff(int failures, std::mt19937_64& rng) const {
        // Doubles with each failure up to maxRetry. With a firstRetry of one second, the third
        // failure gives four seconds, and the wait is then drawn from two to four.
        auto delay = tuning.firstRetry;
        for (int i = 1; i < failures && delay < tuning.maxRetry; ++i) delay *= 2;
        delay = std::min(delay, tuning.maxRetry);
        // Half fixed, half random, so that phones that lost the collector together do not
        // return to it together.
        const auto half = delay / 2;
        std::uniform_int_distribution<int64_t> spread(0, half.count());
        return half + std::chrono::milliseconds(spread(rng));
    }

    PostResult Post(CURL*& curl, curl_slist*& headers, const std::string& body) {
        // The handle and its fixed options are set up once and kept for later posts, which also
        // lets libcurl reuse the connection; only the body changes.
        if (!curl) {
            // Only a client with a collector pays for the HTTP library's start-up.
            InitCurlOnce();
            curl = curl_easy_init();
            if (!curl) return {false, "no HTTP client"};
            headers = curl_slist_append(headers, "Content-Type: application/json");
            // An empty Expect header stops libcurl from asking for a "100 Continue" before it
            // sends a larger body.
            headers = curl_slist_append(headers, "Expect:");
            if (!key.empty())
                headers = curl_slist_append(headers, ("Authorization: Bearer " + key).c_str());
            curl_easy_setopt(curl, CURLOPT_URL, endpoint.c_str());
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
            // Keeps libcurl from using signals for its timeouts, as a program with several threads
            // requires.
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            // A redirect is not followed; its 3xx status then counts as a failed post.
            curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
#if LIBCURL_VERSION_NUM >= 0x075500
            curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
#endif
            curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                             static_cast<long>(tuning.requestTimeout.count()));
            curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                             static_cast<long>(tuning.requestTimeout.count()));
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DiscardBody);
            curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, AbortWhenStopping);
            curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &stop);
            // libcurl calls the progress function only when this is switched off, and without it a
            // request could not be aborted on closing.
            curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        }
        // libcurl keeps the pointer and does not copy the data, so the body must live until the
        // request has ended.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        const CURLcode rc = curl_easy_perform(curl);
        if (rc != CURLE_OK) return {false, curl_easy_strerror(rc)};
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        // Only a 2xx status counts as delivered. Any other answer, a 400 as much as a 503, leaves
        // the batch to be sent again.
        if (status >= 200 && status < 300) return {true, {}};
        return {false, "HTTP " + std::to_string(status)};
    }

    // The worker's place in the file. `offset` stands at the start of a line and belongs to the
    // file of that `generation`.
    struct Reader {
        Fd fd;
        uint64_t generation = 0;
        uint64_t offset = 0;
    };
    // `lastSeq` is the number the "ack" marker will carry, so it covers every record in the body.
    struct Batch {
        std::string body;
        int64_t lastSeq = 0;
        size_t count = 0;
    };

    // The next live records after `after` in the file, batchSize at most; `after` moves on.
    Batch NextBatch(Reader& reader, int64_t& after, size_t& unreadable) {
        uint64_t end = 0;
        int64_t floorNow = 0;
        {
            std::lock_guard lock(fileMutex);
            if (!fd) return {};
            // After a rewrite, or at the first call, reading starts at the top of the file;
            // `after` then keeps records that were already taken from being sent twice.
            if (reader.generation != generation || !reader.fd) {
                reader.fd = Fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
                reader.generation = generation;
                reader.offset = 0;
            }
            end = fileSize;
            floorNow = floor;
        }
        // The floor can overtake the reader when records are dropped at the cap; those are then
        // passed over.
        after = std::max(after, floorNow);
        Batch batch;
        std::string records;
        std::string text;
        uint64_t chunk = 64 * 1024;
        while (reader.fd && reader.offset < end && batch.count < tuning.batchSize) {
            if (!ReadAll(reader.fd.get(), reader.offset, std::min(end, reader.offset + chunk),
                         text))
                break;
            if (text.find('\n') == std::string::npos) {
                if (reader.offset + chunk >= end) break;  // only part of a line is there
                chunk *= 2;                               // a line longer than the chunk
                continue;
            }
            size_t at = 0;
            for (size_t nl = text.find('\n');
                 nl != std::string::npos && batch.count < tuning.batchSize;
                 nl = text.find('\n', at)) {
                const std::string_view line(text.data() + at, nl - at);
                at = nl + 1;
                // Moves on line by line, so when the batch fills in the middle of a chunk the next
                // call starts at the first line not yet read.
                reader.offset += line.size() + 1;
                const LineHead head = ReadHead(line);
                if (head.kind == LineHead::Header || head.kind == LineHead::Marker) continue;
                // Lines go into the request as they are, so one broken line would spoil the whole
                // body. A skipped line is retired by the next marker with a higher number.
                if (head.kind == LineHead::Unreadable || !json::accept(line)) {
                    ++unreadable;
                    continue;
                }
                if (head.n <= after) continue;
                records += records.empty() ? "" : ",";
                records.append(line);
                after = head.n;
                batch.lastSeq = head.n;
                ++batch.count;
            }
        }
        if (batch.count > 0) batch.body = "{\"records\":[" + records + "]}";
        return batch;
    }

    void WorkerMain() {
        Reader reader;
        CURL* curl = nullptr;
        curl_slist* headers = nullptr;
        std::mt19937_64 rng(std::random_device{}());
        int64_t readThrough = 0;  // records up to here are in `batch` or were sent
        // Kept after a failed post, so that the retry sends the same records.
        Batch batch;
        int failures = 0;
        // This flag and the next limit a run of failures to one log line.
        bool compactFailed = false;
        bool ackFailed = false;

        auto compact = [&] {
            std::string why;
            const bool ok = Compact(why);
            if (!ok && !compactFailed)
                Queue(LogLevel::Warning,
                      "analytics outbox " + path.string() + ": cannot compact (" + why + ")");
            compactFailed = !ok;
        };
        auto acknowledge = [&](int64_t through) {
            std::string why;
            bool ok = false;
            {
                std::lock_guard lock(fileMutex);
                ok = WriteLocked(Marker("ack", through), why);
                // Lets Close try the marker once more. A later marker that is written covers this
                // one, as its number is higher.
                floorUnsaved = !ok;
                // Retired in memory even if the marker failed, so the records are not sent again
                // in this run; without any later marker the next run would send them again.
                RetireLocked(through);
            }
            if (!ok && !ackFailed)
                Queue(LogLevel::Warning, "analytics outbox " + path.string() +
                                             ": cannot note sent records (" + why + ")");
            ackFailed = !ok;
        };

        while (true) {
            {
                std::unique_lock lock(wakeMutex);
                wakeCv.wait(lock, [&] { return stop.load() || wake; });
                if (stop) break;
                // Cleared before the work starts, so a Notify that comes during it leads to
                // another round.
                wake = false;
            }
            if (!storeReady) continue;
            // Without a collector this is the only way to a compaction, because the round ends
            // just below.
            if (appendsSinceCheck >= tuning.compactCheckEvery) {
                appendsSinceCheck = 0;
                compact();
            }
            if (endpoint.empty() || !collecting) continue;
            // Gives a small number of records time to gather into one request. The wait ends early
            // once a full batch is live.
            if (tuning.flushDelay.count() > 0 && liveCount < tuning.batchSize) {
                std::unique_lock lock(wakeMutex);
                wakeCv.wait_for(lock, tuning.flushDelay,
                                [&] { return stop.load() || liveCount >= tuning.batchSize; });
                if (stop) break;
            }

            // Goes on until no record is left. Switching collection off ends the loop after the
            // attempt in progress and any back-off wait, but `batch` is kept and goes out first
            // when collection is on again.
            while (!stop && collecting) {
                if (batch.count == 0) {
                    size_t unreadable = 0;
                    batch = NextBatch(reader, readThrough, unreadable);
                    if (unreadable > 0)
                        Queue(LogLevel::Warning, "analytics outbox " + path.string() +
                                                     ": skipped " + std::to_string(unreadable) +
                                                     " unreadable records");
                    if (batch.count == 0) break;
                }
                const PostResult result = Post(curl, headers, batch.body);
                if (result.ok) {
                    // Noted only after the collector has accepted the batch. If the app stops
                    // between the two, the next run sends these records again, under the same
                    // uids.
                    acknowledge(batch.lastSeq);
                    sent += batch.count;
                    batch = Batch();
                    if (failures > 0)
                        Queue(LogLevel::Info, "analytics upload resumed after " +
                                                  std::to_string(failures) + " failed attempts");
                    failures = 0;
                    continue;
                }
                // A request aborted by closing is not counted as a failure.
                if (stop) break;
                ++failedPosts;
                if (++failures == 1)
                    Queue(LogLevel::Warning, "analytics upload to " + AddressForDisplay(endpoint) +
                                                 " failed (" + result.why +
                                                 "); retrying with back-off");
                if (WaitForStop(Backoff(failures, rng))) break;
            }
            // The markers written above may have retired most of the file, so this is the time to
            // look.
            compact();
        }

        // The handle goes before the header list it refers to. Both calls accept null, as when
        // nothing was ever posted.
        curl_easy_cleanup(curl);
        curl_slist_free_all(headers);
    }

    void Close() {
        std::lock_guard lock(fileMutex);
        if (!fd) return;
        std::string why;
        // The last chance to note sent records whose marker could not be written earlier.
        if (floorUnsaved) floorUnsaved = !WriteLocked(Marker("ack", floor), why);
        if (unsynced) ::fdatasync(fd.get());  // a run that appended nothing leaves the disk alone
        fd.Reset();
    }
};

// --- The client ---

OutboxAnalytics::OutboxAnalytics(Outbox& out, Log& log, std::filesystem::path outboxPath,
                                 const DeploymentConfig& config, UploadTuning tuning)
    : AnalyticsClient(out),
      impl_(std::make_unique<Impl>(log, std::move(outboxPath), config, tuning)) {
    std::string why;
    if (!impl_->OpenStore(why)) impl_->StoreFailed(why);  // retried with the first record
    // Started after the opening, so the worker's first round, for which `wake` begins as true,
    // already finds the records of an earlier run.
    impl_->worker = std::thread([impl = impl_.get()] { impl->WorkerMain(); });
}

OutboxAnalytics::~OutboxAnalytics() {
    {
        std::lock_guard lock(impl_->wakeMutex);
        // Set under the mutex so that the worker cannot miss it between testing its predicate and
        // going to sleep.
        impl_->stop = true;
    }
    impl_->wakeCv.notify_all();
    // After the join this thread alone uses the file and the queues, which the steps below rely
    // on.
    impl_->worker.join();
    // Forced past the retry interval, as no later call will come to write these records.
    impl_->WriteHeld(true);
    impl_->Close();
    // After the join, so that the worker's last lines are in the queue.
    impl_->Pump();
    if (!impl_->held.empty())
        impl_->Say(LogLevel::Warning, std::to_string(impl_->held.size()) +
                                          " analytics records could not be written and are lost");
}

void OutboxAnalytics::CheckAndFixDependencies(CheckDone done) {
    // The worker's log lines come out at the client's next call from the main thread; the other
    // calls begin the same way.
    Pump();
    // Recorded before the base runs: its answer may come at once and make further calls.
    impl_->Append({{"call", "check"}});
    AnalyticsClient::CheckAndFixDependencies(std::move(done));
}

void OutboxAnalytics::LogAppOpen() {
    Pump();
    impl_->Append({{"call", "event"}, {"event", "app_open"}});
    AnalyticsClient::LogAppOpen();
}

void OutboxAnalytics::SetCollectionEnabled(bool enabled) {
    Pump();
    // Set before the append, which would otherwise refuse the record of switching on. Switching
    // off puts no record into the file; it goes to the base class alone.
    impl_->collecting = enabled;
    if (enabled) {
        impl_->Append({{"call", "collection"}, {"enabled", true}});
        impl_->Notify();  // uploads paused while off resume now
    }
    AnalyticsClient::SetCollectionEnabled(enabled);
}

void OutboxAnalytics::SetCurrentScreen(const std::string& screenName,
                                       const std::string& screenClass) {
    Pump();
    impl_->Append({{"call", "screen"}, {"screen", screenName}, {"class", screenClass}});
    AnalyticsClient::SetCurrentScreen(screenName, screenClass);
}

void OutboxAnalytics::Pump() {
    impl_->Pump();
}

// Each counter is read on its own, so the figures may come from slightly different moments while
// the worker runs.
OutboxStats OutboxAnalytics::Stats() const {
    OutboxStats s;
    s.stored = impl_->liveCount;
    s.held = impl_->heldCount;
    s.dropped = impl_->dropped;
    s.sent = impl_->sent;
    s.failedPosts = impl_->failedPosts;
    return s;
}

// --- Listing ---

std::vector<std::string> ListOutbox(const std::filesystem::path& path) {
    Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    std::string text;
    // Opened for reading only and without the lock, so it works while a client is using the file;
    // a last line still being written is ignored by ScanText.
    if (!f || ::fstat(f.get(), &st) != 0 ||
        !ReadAll(f.get(), 0, static_cast<uint64_t>(st.st_size), text))
        throw OutboxError(path.string() + ": cannot read (" + ErrnoText(errno) + ")");
    const Scan scan = ScanText(text, true);
    if (!scan.header) throw OutboxError(path.string() + ": not an analytics outbox");
    std::vector<std::string> lines;
    for (size_t i = 0; i < scan.records.size(); ++i) {
        // Compared with the floor of the whole scan, since the marker that retires a record stands
        // further down the file.
        if (scan.records[i].seq <= scan.floor) continue;
        std::string line = "#" + std::to_string(scan.records[i].seq) + ' ';
        // Parsed without exceptions: broken JSON gives a discarded value, which is not an object
        // and is listed as unreadable.
        json body = json::parse(scan.recordLines[i], nullptr, false);
        if (!body.is_object()) {
            lines.push_back(line + "(unreadable)");
            continue;
        }
        // These are copies, so they survive the erase below, which leaves in `body` only what is
        // specific to the call.
        const json time = body.value("time", json());
        const json call = body.value("call", json());
        const json uid = body.value("uid", json());
        for (const char* field : {"seq", "uid", "time", "call"}) body.erase(field);
        // A line reads like #7 1970-01-01T00:00:01.500Z screen {"class":"C","screen":"Home"}
        // uid=..., with "-" in place of a field that is missing or of the wrong type.
        line += (time.is_number_integer() ? IsoTime(time.get<int64_t>()) : "-") + ' ' +
                (call.is_string() ? call.get<std::string>() : "-") + ' ' + Dump(body);
        lines.push_back(line + " uid=" + (uid.is_string() ? uid.get<std::string>() : "-"));
    }
    return lines;
}

}  // namespace vesmara
