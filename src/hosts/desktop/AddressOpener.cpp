/*
 * Starts one opener process for each accepted address and later collects how it ended. Open checks
 * the address, spawns the child and stores its id; Reap polls the stored ids and removes those
 * that are finished. Reap has to be called again and again, because an ended child stays a zombie
 * until it is waited for.
 */
#include "hosts/desktop/AddressOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "platform/deployment.h"
#include "platform/log.h"

extern char** environ;

namespace vesmara {

int SpawnOnPath(pid_t* pid, const char* file, char* const argv[]) {
    return posix_spawnp(pid, file, nullptr, nullptr, argv, environ);
}

pid_t PollChild(pid_t pid, int* status) {
    return waitpid(pid, status, WNOHANG);
}

AddressOpener::AddressOpener(SpawnFunction spawn, PollFunction poll)
    : spawn_(std::move(spawn)), poll_(std::move(poll)) {}

bool AddressOpener::Open(std::string_view address, const std::vector<std::string>& allowedSchemes,
                         Log& log) {
    // The log and children_ get this form; the full address goes to the child alone.
    const std::string shown = AddressForDisplay(address);
    if (!AddressAllowed(address, allowedSchemes)) {
        log.Warn("address not opened, its scheme is not allowed: " + shown);
        return false;
    }
    // posix_spawnp takes non-const strings; the child gets copies.
    std::string program = DesktopOpenerProgram;
    // The copy also adds the terminating null that a string_view need not have.
    std::string argument(address);
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int error = spawn_(&pid, program.c_str(), argv);
    // posix_spawnp returns the error number rather than setting errno.
    if (error != 0) {
        log.Warn(std::string("address not opened: ") + DesktopOpenerProgram +
                 " cannot be started (" + std::strerror(error) + "): " + shown);
        return false;
    }
    children_.emplace_back(pid, shown);
    return true;
}

void AddressOpener::Reap(Log& log) {
    // The index moves on only past a running child; after an erase the next entry already sits at
    // i.
    for (size_t i = 0; i < children_.size();) {
        int status = 0;
        const pid_t done = poll_(children_[i].first, &status);
        if (done == 0) {
            ++i;
            continue;
        }
        // After -1 the status was not filled in, so it is not read.
        if (done == children_[i].first) {
            if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
                log.Warn(std::string(DesktopOpenerProgram) + " ended with status " +
                         std::to_string(WEXITSTATUS(status)) + " for " + children_[i].second);
            else if (WIFSIGNALED(status))
                log.Warn(std::string(DesktopOpenerProgram) + " was ended by signal " +
                         std::to_string(WTERMSIG(status)) + " for " + children_[i].second);
        }
        // Ended, or no longer ours to wait for (-1): either way it is gone.
        children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

}  // namespace vesmara
