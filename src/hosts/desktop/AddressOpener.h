// AddressOpener: hands each address the guide opens to the desktop's opener program
// ("xdg-open"), which starts the browser or the application registered for the scheme.
//
// - The address is checked once more against the allowed schemes before anything starts.
// - The opener gets the argument vector {"xdg-open", address}: no shell ever sees the address.
// - Openers are not waited for. Reap, once a frame, collects those that have ended without
//   blocking; one that could not start or ended badly is one log line.
// - The process calls are injected, so tests can watch the argument vector without a browser.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesmara {

class Log;

inline constexpr const char* DesktopOpenerProgram = "xdg-open";

// Starts `file`, looked up on PATH, with the null-terminated `argv`; 0 with the child's id in
// `pid`, else an errno value. The real one is posix_spawnp.
using SpawnFunction = std::function<int(pid_t* pid, const char* file, char* const argv[])>;
// waitpid(pid, status, WNOHANG): the child's id once it has ended, 0 while it runs, -1 on error.
using PollFunction = std::function<pid_t(pid_t pid, int* status)>;

int SpawnOnPath(pid_t* pid, const char* file, char* const argv[]);
pid_t PollChild(pid_t pid, int* status);

class AddressOpener {
public:
    explicit AddressOpener(SpawnFunction spawn = SpawnOnPath, PollFunction poll = PollChild);

    // Starts the opener for `address` if its scheme is among `allowedSchemes`; true when it
    // started. A refusal or a failed start is one line in `log`.
    bool Open(std::string_view address, const std::vector<std::string>& allowedSchemes, Log& log);
    // Collects the openers that have ended; one that failed is one line in `log`.
    void Reap(Log& log);
    size_t Running() const { return children_.size(); }

private:
    SpawnFunction spawn_;
    PollFunction poll_;
    std::vector<std::pair<pid_t, std::string>> children_;  // with the address as shown
};

}  // namespace vesmara
