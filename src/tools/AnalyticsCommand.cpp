/*
 * Parses the command line, reads the outbox in one call and prints a count followed by the lines
 * it got. Problems go to stderr and the records to stdout, and the return value tells a usage
 * error from a read failure.
 */
#include "tools/AnalyticsCommand.h"

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/analytics_outbox.h"

namespace vesmara {

namespace {

constexpr const char* kUsage =
    "usage: vesmara analytics [--outbox FILE]\n"
    "\n"
    "Lists the analytics records not yet acknowledged by the collector, oldest first: number,\n"
    "time (UTC), call, details and the record's unique id.\n"
    "\n"
    "  --outbox FILE  the outbox (default: vesmara-analytics.jsonl)\n";

int Usage(const std::string& problem) {
    std::cerr << "vesmara analytics: " << problem << "\n\n" << kUsage;
    return 2;
}

}  // namespace

int RunAnalyticsCommand(int argc, char** argv) {
    std::string outbox = DefaultOutboxPath;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (arg == "--outbox") {
            if (i + 1 >= argc) return Usage("--outbox needs a value");
            // A repeated --outbox replaces the earlier value.
            outbox = argv[++i];
        } else {
            return Usage("unknown argument " + std::string(arg));
        }
    }
    try {
        // The whole list is read before anything is printed, so an OutboxError leaves no partial
        // output.
        const std::vector<std::string> lines = ListOutbox(outbox);
        std::cout << outbox << ": " << lines.size() << " unsent record"
                  << (lines.size() == 1 ? "" : "s") << '\n';
        for (const std::string& line : lines) std::cout << line << '\n';
    } catch (const OutboxError& e) {
        std::cerr << "vesmara analytics: " << e.what() << '\n';
        return 1;
    }
    return 0;
}

}  // namespace vesmara
