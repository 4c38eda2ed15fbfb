// Test helpers shared by the platform and host tests: a scripted HTTP collector on the loopback
// address, a port where nothing listens, and a wait for a condition that other threads make true.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vesmara::test {

using namespace std::chrono_literals;

// Polls `done` every few milliseconds; false when it still fails after `limit`.
inline bool Eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = 5000ms) {
    // The steady clock keeps the deadline right when the wall clock is set during a test. The
    // condition is tried before the deadline, so one that already holds returns true even with a
    // limit of zero.
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// A collector on 127.0.0.1: answers each request with the next status of its script (then
// with `otherwise`), and keeps what it was sent. A status of 0 never answers.
class Collector {
public:
    // The body holds at most Content-Length bytes. The time is taken once the whole request has
    // been read and before its reply is written, so gaps between entries show how long a sender
    // waited to try again.
    struct Request {
        std::string head;  // request line and headers
        std::string body;
        std::chrono::steady_clock::time_point at;
    };

    // The port in addr stays 0, so the system picks a free one and getsockname reads it back for
    // Url(). The thread starts last, when the socket already listens, so a client may connect as
    // soon as the constructor returns.
    explicit Collector(std::deque<int> script = {}, int otherwise = 200)
        : script_(std::move(script)), otherwise_(otherwise) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd_, 16) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("the test collector cannot listen");
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    // The flag must be set before the join, since the loops of the thread end only on it. The
    // socket is closed after the join so that Serve() never polls a closed descriptor.
    ~Collector() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/batch"; }

    // Returns a copy taken under the lock, so the caller can look through it while the thread goes
    // on adding requests.
    std::vector<Request> Requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    size_t Count() const {
        std::lock_guard lock(mutex_);
        return requests_.size();
    }

    // The records of request i, as posted.
    nlohmann::json Records(size_t i) const {
        // Throws when request i has not arrived, when its body is not JSON or when it has no
        // "records"; wait for Count() first.
        return nlohmann::json::parse(Requests().at(i).body).at("records");
    }

private:
    // Serves one connection at a time, one request on each. Further clients wait in the listen
    // queue, and behind a status of 0 they wait until the collector is destroyed.
    void Serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The 20 ms limit brings the loop back to stop_; a bare accept would block the
            // destructor's join while no client comes.
            if (poll(&p, 1, 20) <= 0) continue;
            const int c = accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            Answer(c);
            close(c);
        }
    }

    void Answer(int c) {
        std::string data;
        char buffer[4096];
        size_t headEnd = std::string::npos;
        size_t length = 0;
        while (!stop_) {
            pollfd p{c, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = read(c, buffer, sizeof buffer);
            if (n <= 0) return;
            data.append(buffer, static_cast<size_t>(n));
            if (headEnd == std::string::npos) {
                // Searches all the data so far, because the blank line that ends the headers may
                // be split between two reads.
                headEnd = data.find("\r\n\r\n");
                if (headEnd == std::string::npos) continue;
                // Header names may come in any case, so the search runs on a lowercase copy. 15 is
                // the length of "content-length:", and stoul skips the space after it. Without
                // that header the length stays 0.
                std::string lower = data.substr(0, headEnd);
                for (char& ch : lower) ch = static_cast<char>(std::tolower(ch));
                const size_t at = lower.find("content-length:");
                if (at != std::string::npos) length = std::stoul(lower.substr(at + 15));
            }
            // With a head of 100 bytes and a Content-Length of 20, the request is complete at 100
            // + 4 + 20 = 124 bytes.
            if (data.size() >= headEnd + 4 + length) break;
        }
        if (stop_) return;
        int status = otherwise_;
        {
            // The request is stored before the reply goes out, so a client that has its answer is
            // already counted in Count().
            std::lock_guard lock(mutex_);
            if (!script_.empty()) {
                status = script_.front();
                script_.pop_front();
            }
            requests_.push_back({data.substr(0, headEnd), data.substr(headEnd + 4, length),
                                 std::chrono::steady_clock::now()});
        }
        // The connection stays open and silent until the destructor sets stop_, which lets a test
        // run into the sender's own timeout.
        if (status == 0) {
            while (!stop_) std::this_thread::sleep_for(5ms);
            return;
        }
        const std::string reply = "HTTP/1.1 " + std::to_string(status) +
                                  " Scripted\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        (void)!write(c, reply.data(), reply.size());
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::deque<int> script_;
    int otherwise_;
    std::vector<Request> requests_;
    std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens.
inline int ClosedPort() {
    // Binding to port 0 makes the system choose a free number. The socket never listens and is
    // closed before the return, so a connection to that port is refused.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace vesmara::test
