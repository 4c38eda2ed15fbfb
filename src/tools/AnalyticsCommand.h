// `vesmara analytics [--outbox FILE]`: lists the analytics records waiting on this machine to
// be uploaded, oldest first (see platform/analytics_outbox.h for the outbox).
#pragma once

namespace vesmara {

// argv[0] is "analytics". Exit status: 0 listed (also when empty), 1 the outbox is missing or
// unreadable, 2 a usage error (on stderr, with the usage).
int RunAnalyticsCommand(int argc, char** argv);

}  // namespace vesmara
