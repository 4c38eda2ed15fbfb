// The gpsd feed: fixes from the gpsd daemon over its JSON protocol (libgps), read on a thread
// of its own so that a frame never waits for the network.
#include "hosts/feeds/GpsdFeed.h"

#include <fcntl.h>
#include <gps.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/format.h"

namespace vesmara {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Compares characters directly, so a negative char is simply no digit; std::isdigit must not be
// given one.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Brackets admit two more characters: the colons of an IPv6 address and the percent sign before
// its zone.
bool HostCharacter(char c, bool bracketed) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '.' || c == '-' ||
           c == '_' || (bracketed && (c == ':' || c == '%'));
}

// Uses the system clock because fixes are stamped in seconds since 1970; the steady Clock used for
// waiting has no such epoch.
double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string ErrnoText(int error) {
    return std::strerror(error);
}

// A line as it may be shown in a log line: printable ASCII, at most 60 characters, without its
// line end.
std::string Shown(const char* text) {
    std::string out;
    for (const char* p = text; *p && *p != '\r' && *p != '\n' && out.size() < 60; ++p)
        out += (*p >= 0x20 && *p < 0x7f) ? *p : '?';
    return out;
}

// Connecting holds only until the first attempt ends. Later attempts keep showing Lost or Refused
// until one succeeds.
enum class Link { Connecting, Connected, Lost, Refused };

// What the reading thread and the main thread share; the thread holds a share of its own, so a
// thread stuck in a blocking connect may outlive the feed.
struct Shared {
    Shared(GpsdAddress a, GpsdTuning t) : address(std::move(a)), tuning(t) {
        // Without a pipe both ends stay -1, and the waits below then notice a stop by their
        // timeout of at most one second.
        if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) wake[0] = wake[1] = -1;
    }
    // Runs when the last holder lets go, so the pipe is not closed while the thread may still poll
    // it.
    ~Shared() {
        for (const int fd : wake)
            if (fd >= 0) ::close(fd);
    }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    const GpsdAddress address;
    // Initialized from `address`, so it must stay declared after it.
    const std::string name = "gpsd " + address.Text();
    const GpsdTuning tuning;
    int wake[2] = {-1, -1};  // written once to stop the thread
    std::atomic<bool> stop{false};

    std::mutex mutex;  // guards everything below
    Link link = Link::Connecting;
    std::string why;                     // of the last failure
    Clock::time_point retryAt{};         // of the next attempt, while Lost or Refused
    bool receiverFix = false;            // the last report had a fix
    int mode = 0;                        // of the last report with a fix (2 or 3)
    float accuracy = 0.0f;               // of the last fix, metres
    std::optional<LocationData> newest;  // not yet handed out
    uint64_t fixes = 0;                  // reports with a usable fix
    uint64_t unreadable = 0;             // lines that were no report, or a fix out of range
    std::vector<std::pair<LogLevel, std::string>> lines;  // for the main thread's log
    bool ended = false;
    std::condition_variable endedCv;

    // Takes the mutex itself, so it must not be called with the mutex held. The line is only
    // queued here, because the log belongs to the main thread.
    void Say(LogLevel level, std::string line) {
        std::lock_guard lock(mutex);
        lines.emplace_back(level, name + ": " + line);
    }

    // Waits `delay` unless stopped; true when stopped.
    bool Sleep(std::chrono::milliseconds delay) {
        // A fixed deadline keeps early wake-ups from lengthening the wait. Each poll lasts at most
        // a second, so `stop` is seen even without the pipe.
        const auto until = Clock::now() + delay;
        while (!stop) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0) return false;
            pollfd p{wake[0], POLLIN, 0};
            ::poll(&p, wake[0] >= 0 ? 1 : 0,
                   static_cast<int>(std::min<int64_t>(left.count(), 1000)));
        }
        return true;
    }

    // With the default tuning, failures 1 to 6 wait 1, 2, 4, 8, 16 and 30 seconds. Doubling ends
    // once the maximum is reached, so a long outage cannot overflow the delay.
    std::chrono::milliseconds Backoff(int failures) const {
        auto delay = tuning.firstRetry;
        for (int i = 1; i < failures && delay < tuning.maxRetry; ++i) delay *= 2;
        return std::min(delay, tuning.maxRetry);
    }

    // Publishes the failure for Describe in one locked step. `newest` is left alone, so a fix read
    // just before the loss still reaches the next Poll.
    void Failed(Link l, std::string text, std::chrono::milliseconds delay) {
        std::lock_guard lock(mutex);
        link = l;
        why = std::move(text);
        retryAt = Clock::now() + delay;
        receiverFix = false;
    }

    // One report read by libgps into `data`; `message` is its line.
    void Take(const gps_data_t& data, const char* message, bool& reports, bool& unreadableSaid) {
        // PACKET_SET alone does not make a line a report; some other bit must be set too.
        const bool known = (data.set & ~PACKET_SET) != 0;
        const bool tpv = (data.set & MODE_SET) != 0;
        const gps_fix_t& f = data.fix;
        const bool hasFix = tpv && f.mode >= MODE_2D;
        const bool usable = hasFix && (data.set & LATLON_SET) && std::isfinite(f.latitude) &&
                            std::isfinite(f.longitude) && std::abs(f.latitude) <= 90 &&
                            std::abs(f.longitude) <= 180;
        if (known) reports = true;
        // A 3D fix at latitude 95 is known but not usable: it is counted and skipped here, before
        // receiverFix or the last fix can change.
        if (!known || (hasFix && !usable)) {
            {
                std::lock_guard lock(mutex);
                ++unreadable;
            }
            // The flag belongs to one call of Read, so a stream of bad lines logs once per
            // connection. Say locks for itself, which is why the count above has its own block.
            if (!unreadableSaid)
                Say(LogLevel::Warning, std::string(known ? "a fix without usable coordinates"
                                                         : "a line that is no report") +
                                           " skipped (\"" + Shown(message) +
                                           "\"); the last fix stands");
            unreadableSaid = true;
            return;
        }
        // Reports without a mode say nothing about the fix, so they leave the state as it is.
        if (!tpv) return;
        std::lock_guard lock(mutex);
        // A report below 2D clears only this flag; mode, accuracy and any fix still waiting for
        // Poll stay.
        receiverFix = usable;
        if (!usable) return;
        LocationData fix;
        fix.latitude = static_cast<float>(f.latitude);
        fix.longitude = static_cast<float>(f.longitude);
        double altitude = 0.0;
        // Height above sea level is preferred, with height above the ellipsoid as the fallback. A
        // 2D fix gets 0, as does a height that is not finite.
        if (f.mode >= MODE_3D) altitude = std::isfinite(f.altMSL) ? f.altMSL : f.altHAE;
        fix.altitude = std::isfinite(altitude) ? static_cast<float>(altitude) : 0.0f;
        // Without a horizontal error estimate the larger of the east and north errors stands in. A
        // result that is negative or not finite is reported as 0.
        double error = std::isfinite(f.eph) ? f.eph : std::max(f.epx, f.epy);
        fix.horizontalAccuracy =
            std::isfinite(error) && error >= 0 ? static_cast<float>(error) : 0.0f;
        const double t =
            static_cast<double>(f.time.tv_sec) + static_cast<double>(f.time.tv_nsec) * 1e-9;
        // The fallback also keeps the timestamp from being 0, which StatusLineText shows as "no
        // fix".
        fix.timestamp = t > 0 ? t : WallSeconds();
        // Overwrites a fix that Poll has not collected yet: the host gets the newest one, not a
        // backlog.
        newest = fix;
        mode = f.mode;
        accuracy = fix.horizontalAccuracy;
        ++fixes;
    }

    // Reads reports until the connection goes or the feed stops; the reason it went, or "" when
    // stopped.
    std::string Read(gps_data_t& data, bool& reports) {
        // Kept off the thread's stack because of its size, and one per thread so that two feeds
        // never share it.
        static thread_local char message[16384];
        bool unreadableSaid = false;
        while (!stop) {
            // libgps is asked first because it may already hold buffered lines, for which the
            // socket would not become readable again.
            if (!gps_waiting(&data, 0)) {
                pollfd p[2] = {{data.gps_fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
                const int n = ::poll(p, wake[0] >= 0 ? 2 : 1, 1000);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) return "poll: " + ErrnoText(errno);
                if (stop) return "";
                if (n == 0) continue;
            }
            // Cleared before each read so that Take judges the bits of this line alone, and so
            // that an errno still 0 after a failed read means the daemon closed the connection.
            data.set = 0;
            message[0] = '\0';
            errno = 0;
            if (gps_read(&data, message, sizeof message) < 0)
                return errno > 0 ? ErrnoText(errno) : "closed by the daemon";
            message[sizeof message - 1] = '\0';
            Take(data, message, reports, unreadableSaid);
        }
        return "";
    }

    // The thread's whole life: connect, read until the link goes, record why, wait, try again.
    // Either wait returning true, or `stop` after a read, leads to the single exit that reports
    // `ended`.
    void Run() {
        int failures = 0;
        while (!stop) {
            // Fresh for each attempt, so nothing from a dead connection carries over.
            gps_data_t data{};
            errno = 0;
            if (gps_open(address.host.c_str(), address.port.c_str(), &data) != 0) {
                const std::string text = errno != 0 ? gps_errstr(errno) : "no answer";
                const auto delay = Backoff(++failures);
                Failed(Link::Refused, text, delay);
                // Only the first failure in a row is logged. After a lost connection the count is
                // already at least 1, so refused retries stay silent and show only in Describe.
                if (failures == 1)
                    Say(LogLevel::Warning, "cannot connect (" + text + "); retrying with back-off");
                if (Sleep(delay)) break;
                continue;
            }
            gps_stream(&data, WATCH_ENABLE | WATCH_JSON, nullptr);
            {
                std::lock_guard lock(mutex);
                link = Link::Connected;
                why.clear();
            }
            Say(LogLevel::Info, "connected");
            bool reports = false;
            const std::string lost = Read(data, reports);
            // Closed before the stop check, so a stopped feed releases its connection too.
            gps_close(&data);
            if (stop) break;
            // A daemon that accepts and drops without a report keeps raising the delay: after
            // three failures such a drop is the fourth and waits 8 seconds, whereas one that
            // delivered reports waits 1.
            if (reports) failures = 0;
            const auto delay = Backoff(++failures);
            Failed(Link::Lost, lost, delay);
            Say(LogLevel::Warning,
                "connection lost (" + lost + "); the last fix stands, retrying with back-off");
            if (Sleep(delay)) break;
        }
        std::lock_guard lock(mutex);
        // Set under the mutex as the destructor's wait condition, so the notification cannot slip
        // between its check and its wait.
        ended = true;
        endedCv.notify_all();
    }
};

// The main thread's side of the feed. It meets the worker only through Shared and writes the
// queued lines to the log itself.
class GpsdFeed final : public LocationFeed {
public:
    GpsdFeed(GpsdAddress address, GpsdTuning tuning, Log& log)
        : shared_(std::make_shared<Shared>(std::move(address), tuning)), log_(log) {
        worker_ = std::thread([s = shared_] { s->Run(); });
    }

    ~GpsdFeed() override {
        // Set before the pipe is written, so the woken thread finds it true.
        shared_->stop = true;
        if (shared_->wake[1] >= 0) {
            // The byte is never read back: the pipe stays readable, and each later poll on it
            // returns at once.
            const char byte = 1;
            (void)!::write(shared_->wake[1], &byte, 1);
        }
        bool ended = false;
        {
            std::unique_lock lock(shared_->mutex);
            ended = shared_->endedCv.wait_for(lock, 2s, [&] { return shared_->ended; });
        }
        // A connect to an address that never answers blocks inside libgps; that thread keeps
        // its share of the state and ends on its own.
        if (ended)
            worker_.join();
        else
            worker_.detach();
        // Comes last so that lines queued while stopping are still logged; the log must therefore
        // be alive here.
        Flush();
    }
    GpsdFeed(const GpsdFeed&) = delete;
    GpsdFeed& operator=(const GpsdFeed&) = delete;

    std::optional<LocationData> Poll(double seconds) override {
        lastPoll_ = seconds;
        std::optional<LocationData> fix;
        {
            std::lock_guard lock(shared_->mutex);
            // lines_ is empty at this point because Flush clears it, so the swap gives the worker
            // an empty vector that keeps its capacity.
            if (!shared_->lines.empty()) lines_.swap(shared_->lines);
            // Takes the fix out, so each one is handed over at most once.
            fix = std::exchange(shared_->newest, std::nullopt);
        }
        Flush();
        if (fix) lastFixAt_ = seconds;
        return fix;
    }

    std::string Describe() const override {
        std::lock_guard lock(shared_->mutex);
        const Shared& s = *shared_;
        std::string line = s.name + ": ";
        switch (s.link) {
            case Link::Connecting:
                line += "connecting";
                break;
            case Link::Connected:
                if (s.receiverFix)
                    line += std::to_string(s.mode) + "D fix ±" + FormatFloat(s.accuracy) + " m";
                else if (s.fixes == 0)
                    line += "connected, no fix yet";
                else
                    line += "the receiver has no fix";
                break;
            case Link::Lost:
                line += "connection lost (" + s.why + ")";
                break;
            case Link::Refused:
                line += "cannot connect (" + s.why + ")";
                break;
        }
        // Measured on the host's clock as of the last Poll: a fix at 83.1 and a poll at 95.4 read
        // "12 s ago". Left out while the receiver has a fix.
        if (lastFixAt_ && !(s.link == Link::Connected && s.receiverFix))
            line +=
                "; last fix " + std::to_string(std::llround(lastPoll_ - *lastFixAt_)) + " s ago";
        if (s.link == Link::Lost || s.link == Link::Refused) {
            const auto left =
                std::chrono::duration_cast<std::chrono::seconds>(s.retryAt - Clock::now());
            // Whole seconds, cut down: 3.7 reads 3. The time may already have passed while the
            // next connect is blocking, hence the floor at 0.
            line += "; retrying in " + std::to_string(std::max<int64_t>(left.count(), 0)) + " s";
        }
        if (s.fixes > 0) line += ", " + std::to_string(s.fixes) + " fixes";
        if (s.unreadable > 0) line += ", " + std::to_string(s.unreadable) + " unreadable";
        return line;
    }

private:
    // Takes the mutex when it has no lines in hand, so call it unlocked. Writing happens outside
    // the lock, so a slow log does not hold up the reader.
    void Flush() {
        if (lines_.empty()) {
            std::lock_guard lock(shared_->mutex);
            if (shared_->lines.empty()) return;
            lines_.swap(shared_->lines);
        }
        for (const auto& [level, text] : lines_) log_.Write(text, level);
        lines_.clear();
    }

    std::shared_ptr<Shared> shared_;
    Log& log_;
    std::thread worker_;
    std::vector<std::pair<LogLevel, std::string>> lines_;  // reused: no allocation per frame
    double lastPoll_ = 0.0;
    std::optional<double> lastFixAt_;  // host clock when the last fix was handed out
};

}  // namespace

std::string GpsdAddress::Text() const {
    return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port;
}

// Splits host and port first, then checks each. Defaults fill in only what is absent: empty text
// gives both, a bare host gives the port.
std::optional<GpsdAddress> ParseGpsdAddress(std::string_view text, std::string& why) {
    GpsdAddress a{std::string(DefaultGpsdHost), std::string(DefaultGpsdPort)};
    if (text.empty()) return a;
    std::string_view host = text;
    std::optional<std::string_view> port;
    const bool bracketed = text.front() == '[';
    if (bracketed) {
        const size_t close = text.find(']');
        if (close == std::string_view::npos) {
            why = "an IPv6 address in brackets needs its closing ]";
            return std::nullopt;
        }
        // For "[a:b]:99" the bracket closes at index 4, so the host is the 3 characters "a:b" and
        // the rest is ":99".
        host = text.substr(1, close - 1);
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                why = "only :PORT may follow the ]";
                return std::nullopt;
            }
            port = rest.substr(1);
        }
    } else if (const size_t colon = text.find(':'); colon != std::string_view::npos) {
        // A second colon without brackets could belong to the address or to the port, so it is
        // refused rather than guessed.
        if (text.find(':', colon + 1) != std::string_view::npos) {
            why = "an IPv6 address goes in brackets: [ADDRESS]:PORT";
            return std::nullopt;
        }
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    if (host.empty()) {
        why = "no host";
        return std::nullopt;
    }
    if (!std::all_of(host.begin(), host.end(),
                     [&](char c) { return HostCharacter(c, bracketed); })) {
        why = "the host holds a character no host name has";
        return std::nullopt;
    }
    if (port) {
        // At most five digits, so stol can neither throw nor overflow; 70000 passes here and fails
        // the range check. "HOST:" has a port that is present but empty, and is refused too.
        const bool digits =
            !port->empty() && port->size() <= 5 && std::all_of(port->begin(), port->end(), IsDigit);
        const long value = digits ? std::stol(std::string(*port)) : 0;
        if (value < 1 || value > 65535) {
            why = "the port must be a number from 1 to 65535";
            return std::nullopt;
        }
        // Written back from the number, so "02947" becomes "2947".
        a.port = std::to_string(value);
    }
    a.host = std::string(host);
    return a;
}

LocationFeedResult OpenGpsdFeed(std::string_view hostPort, Log& log, const GpsdTuning& tuning) {
    std::string why;
    std::optional<GpsdAddress> address = ParseGpsdAddress(hostPort, why);
    if (!address) return {nullptr, "gpsd address \"" + std::string(hostPort) + "\": " + why};
    GpsdTuning t = tuning;
    // A first delay of 0 would stay 0 however often it doubled, and the thread would retry without
    // pause. The maximum is raised to match, never below the first.
    t.firstRetry = std::max(t.firstRetry, std::chrono::milliseconds(1));
    t.maxRetry = std::max(t.maxRetry, t.firstRetry);
    return {std::make_unique<GpsdFeed>(std::move(*address), t, log), ""};
}

LocationFeedResult OpenGpsdFeed(std::string_view hostPort, Log& log) {
    return OpenGpsdFeed(hostPort, log, GpsdTuning{});
}

}  // namespace vesmara
