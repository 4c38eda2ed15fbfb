// The gpsd feed: its address form, a scripted daemon on the loopback address (fixes, garbage,
// a receiver without a fix, the daemon going away and coming back, no daemon at all), and the
// real daemon fed by gpsfake under a headless visit.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "../platform/LoopbackCollector.h"
#include "HostTestSupport.h"
#include "hosts/feeds/GpsdFeed.h"

namespace vesmara {
namespace {

namespace fs = std::filesystem;

using namespace std::chrono_literals;
using test::ClosedPort;
using test::Eventually;
using test::Scratch;
using test::WriteText;

TEST(GpsdAddress, ReadsHostAndPortOrSaysWhy) {
    struct Case {
        const char* text;
        const char* address;  // nullptr: refused
        const char* why;
    };
    const Case cases[] = {
        {"", "localhost:2947", ""},
        {"gps.local", "gps.local:2947", ""},
        {"127.0.0.1:40001", "127.0.0.1:40001", ""},
        {"[::1]", "[::1]:2947", ""},
        {"[fe80::1%eth0]:9", "[fe80::1%eth0]:9", ""},
        {"host:65535", "host:65535", ""},
        {"host:0", nullptr, "the port must be a number from 1 to 65535"},
        {"host:65536", nullptr, "the port must be a number from 1 to 65535"},
        {"host:", nullptr, "the port must be a number from 1 to 65535"},
        {"host:29x", nullptr, "the port must be a number from 1 to 65535"},
        {"host:+29", nullptr, "the port must be a number from 1 to 65535"},
        {":2947", nullptr, "no host"},
        {"[]:2947", nullptr, "no host"},
        {"::1", nullptr, "an IPv6 address goes in brackets: [ADDRESS]:PORT"},
        {"[::1", nullptr, "an IPv6 address in brackets needs its closing ]"},
        {"[::1]2947", nullptr, "only :PORT may follow the ]"},
        {"host name:2947", nullptr, "the host holds a character no host name has"},
        {"a/b", nullptr, "the host holds a character no host name has"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string why;
        const std::optional<GpsdAddress> a = ParseGpsdAddress(c.text, why);
        ASSERT_EQ(a.has_value(), c.address != nullptr) << why;
        if (a) {
            EXPECT_EQ(a->Text(), c.address);
        }
        EXPECT_EQ(why, c.why);
    }
    Log log;
    const LocationFeedResult r = OpenGpsdFeed("host:0", log);
    EXPECT_EQ(r.feed, nullptr);
    EXPECT_EQ(r.error, "gpsd address \"host:0\": the port must be a number from 1 to 65535");
}

// A daemon of our own on 127.0.0.1 that the test drives line by line.
class ScriptedDaemon {
public:
    ScriptedDaemon() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd_, 4) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("the scripted daemon cannot listen");
        port_ = ntohs(addr.sin_port);
    }
    ~ScriptedDaemon() {
        Hang();
        close(fd_);
    }

    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

    // Takes the next client and answers as the daemon does: its version, then, once the
    // client asked to watch, the reports the test sends. The watch request is returned.
    std::string Accept(std::chrono::milliseconds limit = 5000ms) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(limit.count())) <= 0) return "";
        client_ = accept(fd_, nullptr, nullptr);
        Send(
            R"({"class":"VERSION","release":"3.22","rev":"3.22","proto_major":3,"proto_minor":14})");
        std::string request;
        char buffer[512];
        while (request.find('\n') == std::string::npos) {
            pollfd c{client_, POLLIN, 0};
            if (poll(&c, 1, 5000) <= 0) break;
            const ssize_t n = read(client_, buffer, sizeof buffer);
            if (n <= 0) break;
            request.append(buffer, static_cast<size_t>(n));
        }
        return request;
    }
    void Send(const std::string& line) {
        const std::string text = line + "\r\n";
        (void)!write(client_, text.data(), text.size());
    }
    void Hang() {
        if (client_ >= 0) close(client_);
        client_ = -1;
    }

private:
    int fd_ = -1;
    int client_ = -1;
    int port_ = 0;
};

struct CapturedLog {
    CapturedLog() {
        log.AddListener([this](LogLevel, std::string_view line) { lines.emplace_back(line); });
    }
    size_t Count(const std::string& part) const {
        return static_cast<size_t>(
            std::count_if(lines.begin(), lines.end(),
                          [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }
    Log log;
    std::vector<std::string> lines;
};

std::string Tpv(int mode, const std::string& more) {
    return R"({"class":"TPV","device":"/dev/ttyS0","mode":)" + std::to_string(mode) + more + "}";
}

// Polls the feed the way a host does (its clock advancing 0.1 s a call) until a fix comes.
std::optional<LocationData> NextFix(LocationFeed& feed, double& clock) {
    std::optional<LocationData> fix;
    Eventually([&] {
        clock += 0.1;
        fix = feed.Poll(clock);
        return fix.has_value();
    });
    return fix;
}

// The feed's line once it holds `part` (the state may move on after it), or "" after 5 s.
std::string DescribesSoon(LocationFeed& feed, double& clock, const std::string& part) {
    std::string line;
    Eventually([&] {
        clock += 0.1;
        feed.Poll(clock);
        line = feed.Describe();
        return line.find(part) != std::string::npos;
    });
    return line.find(part) != std::string::npos ? line : "";
}

TEST(GpsdFeed, FixesComeGarbageIsSkippedAndTheLastFixOutlivesTheDaemon) {
    ScriptedDaemon daemon;
    CapturedLog log;
    GpsdTuning fast;
    fast.firstRetry = 300ms;
    fast.maxRetry = 600ms;
    LocationFeedResult r = OpenGpsdFeed(daemon.Address(), log.log, fast);
    ASSERT_NE(r.feed, nullptr) << r.error;
    LocationFeed& feed = *r.feed;
    const std::string name = "gpsd " + daemon.Address();
    double clock = 0;

    const std::string watch = daemon.Accept();
    EXPECT_NE(watch.find("?WATCH="), std::string::npos) << watch;
    EXPECT_NE(watch.find("\"enable\":true"), std::string::npos) << watch;
    EXPECT_NE(watch.find("\"json\":true"), std::string::npos) << watch;
    EXPECT_EQ(DescribesSoon(feed, clock, "connected"), name + ": connected, no fix yet");

    daemon.Send(Tpv(3, R"(,"time":"2026-03-22T10:00:01.500Z","lat":33.51397,"lon":130.5151,)"
                       R"("altHAE":39.0,"altMSL":12.0,"eph":4.5)"));
    std::optional<LocationData> fix = NextFix(feed, clock);
    ASSERT_TRUE(fix);
    EXPECT_EQ(fix->latitude, 33.51397f);
    EXPECT_EQ(fix->longitude, 130.5151f);
    EXPECT_EQ(fix->altitude, 12.0f);
    EXPECT_EQ(fix->horizontalAccuracy, 4.5f);
    EXPECT_DOUBLE_EQ(fix->timestamp, 1774173601.5);  // the receiver's time
    EXPECT_EQ(feed.Describe(), name + ": 3D fix ±4.5 m, 1 fixes");
    EXPECT_EQ(feed.Poll(clock), std::nullopt);  // each fix once

    // Garbage, a fix out of range and a receiver that lost the sky: no fix comes, the last one
    // stands, and one line says lines were skipped.
    daemon.Send("not a report at all");
    daemon.Send(Tpv(2, R"(,"lat":95.5,"lon":1000)"));
    daemon.Send(Tpv(1, ""));
    std::string line = DescribesSoon(feed, clock, "2 unreadable");
    EXPECT_EQ(line.find(name + ": the receiver has no fix; last fix "), 0u) << line;
    EXPECT_NE(line.find(" s ago, 1 fixes, 2 unreadable"), std::string::npos) << line;
    EXPECT_EQ(log.Count("a line that is no report skipped (\"not a report at all\")"), 1u)
        << testing::PrintToString(log.lines);
    EXPECT_EQ(feed.Poll(clock), std::nullopt);

    // The daemon goes: the last fix stands, the feed says so and comes back by itself.
    daemon.Hang();
    line = DescribesSoon(feed, clock, "connection lost");
    EXPECT_EQ(line.find(name + ": connection lost (closed by the daemon); last fix "), 0u) << line;
    EXPECT_NE(line.find(" s ago; retrying in "), std::string::npos) << line;
    EXPECT_EQ(log.Count("connection lost (closed by the daemon); the last fix stands"), 1u);
    EXPECT_FALSE(daemon.Accept().empty());
    daemon.Send(Tpv(2, R"(,"lat":33.5140,"lon":130.5152)"));
    fix = NextFix(feed, clock);
    ASSERT_TRUE(fix);
    EXPECT_EQ(fix->latitude, 33.5140f);
    EXPECT_EQ(fix->altitude, 0.0f);    // a 2D fix has no height
    EXPECT_GT(fix->timestamp, 1.7e9);  // no time sent: this computer's clock
    EXPECT_EQ(log.Count(name + ": connected"), 2u);
}

// No daemon: one line, a feed that keeps trying without a line each time, and that goes at once.
TEST(GpsdFeed, SaysOnceThatItCannotConnectAndKeepsTrying) {
    CapturedLog log;
    GpsdTuning fast;
    fast.firstRetry = 10ms;
    fast.maxRetry = 40ms;
    const std::string address = "127.0.0.1:" + std::to_string(ClosedPort());
    LocationFeedResult r = OpenGpsdFeed(address, log.log, fast);
    ASSERT_NE(r.feed, nullptr) << r.error;
    double clock = 0;
    ASSERT_NE(DescribesSoon(*r.feed, clock, "cannot connect"), "") << r.feed->Describe();
    std::this_thread::sleep_for(300ms);  // several attempts
    r.feed->Poll(clock);
    EXPECT_EQ(log.Count("gpsd " + address + ": cannot connect ("), 1u);
    EXPECT_EQ(r.feed->Describe().find("gpsd " + address + ": cannot connect ("), 0u);
    const auto before = std::chrono::steady_clock::now();
    r.feed.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
}

// --- The real daemon ---

std::optional<std::string> FindProgram(const std::string& name, const std::string& path) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        const fs::path candidate = fs::path(path.substr(start, end - start)) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return std::nullopt;
}

// One NMEA sentence with its checksum.
std::string Sentence(const std::string& body) {
    unsigned sum = 0;
    for (const char c : body) sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

// Degrees as NMEA writes them: whole degrees, then minutes with four decimals.
std::string DegreesMinutes(double degrees, int width) {
    const int whole = static_cast<int>(degrees);
    char text[32];
    std::snprintf(text, sizeof text, "%0*d%07.4f", width, whole, (degrees - whole) * 60);
    return text;
}

// gpsd, started by gpsfake replaying a short walk by the Seicho ruins, feeds a headless visit,
// whose location manager sees the visitor near the site.
TEST(GpsdFeed, FixesFromGpsfakeReachTheLocationManager) {
    const char* envPath = std::getenv("PATH");
    const std::string path = std::string(envPath ? envPath : "/usr/bin:/bin") + ":/usr/sbin:/sbin";
    const std::optional<std::string> gpsfake = FindProgram("gpsfake", path);
    if (!gpsfake) GTEST_SKIP() << "gpsfake is not installed (Debian: gpsd-clients)";
    ASSERT_TRUE(FindProgram("gpsd", path)) << "gpsfake is here but gpsd is not (Debian: gpsd)";

    const Scratch scratch;
    const fs::path& dir = scratch.dir;
    // Inside the Seicho near box (130.5140 to 130.5162 E, 33.51327 to 33.51577 N).
    const double walk[][2] = {{33.51390, 130.51510}, {33.51400, 130.51512}, {33.51410, 130.51514}};
    std::string nmea;
    for (int i = 0; i < 3; ++i) {
        const std::string lat = DegreesMinutes(walk[i][0], 2), lon = DegreesMinutes(walk[i][1], 3);
        const std::string time = "01300" + std::to_string(i) + ".00";
        nmea += Sentence("GPRMC," + time + ",A," + lat + ",N," + lon + ",E,0.5,0.0,180426,,,A");
        nmea += Sentence("GPGGA," + time + "," + lat + ",N," + lon + ",E,1,08,0.9,12.0,M,27.0,M,,");
    }
    WriteText(dir / "walk.nmea", nmea);
    const int port = ClosedPort();

    const std::string log = (dir / "gpsfake.log").string();
    const std::string portText = std::to_string(port);
    const std::string nmeaFile = (dir / "walk.nmea").string();
    const std::string pathVariable = "PATH=" + path;
    char* const argv[] = {const_cast<char*>(gpsfake->c_str()),
                          const_cast<char*>("-q"),
                          const_cast<char*>("-P"),
                          const_cast<char*>(portText.c_str()),
                          const_cast<char*>("-c"),
                          const_cast<char*>("0.2"),
                          const_cast<char*>(nmeaFile.c_str()),
                          nullptr};
    char* const envp[] = {const_cast<char*>(pathVariable.c_str()), nullptr};
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);  // gpsfake and its gpsd in a group of their own, ended together
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(126);
        execve(argv[0], argv, envp);
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    setpgid(pid, pid);
    struct EndGroup {
        pid_t pid;
        ~EndGroup() {
            kill(-pid, SIGTERM);
            int status = 0;
            for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(20ms);
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    } endGroup{pid};

    // The daemon listens once gpsfake has it running.
    ASSERT_TRUE(Eventually(
        [&] {
            const int s = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(static_cast<uint16_t>(port));
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const bool up = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
            close(s);
            return up;
        },
        15000ms))
        << test::ReadText(dir / "gpsfake.log");

    const std::string address = "127.0.0.1:" + std::to_string(port);
    const std::string visit =
        "launch\n"
        "wait 4\n"
        "expect log \"gpsd " +
        address +
        ": connected\"\n"
        "expect field LocationManager.IsNearVesmaraSeicho true\n"
        "expect field LocationManager.IsNearIwayajou false\n";
    const test::ProgramRun run = test::RunVisit(dir, visit, {"--gpsd", address});
    EXPECT_EQ(run.status, 0) << run.err << "\ngpsfake: " << test::ReadText(dir / "gpsfake.log");
}

}  // namespace
}  // namespace vesmara
