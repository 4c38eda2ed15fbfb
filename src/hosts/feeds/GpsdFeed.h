// The gpsd feed's parts that hosts and tests may want beyond LocationFeed.h: the address form
// and the reconnect timing.
//
// Address: "" (localhost:2947), "HOST", "HOST:PORT", "[IPV6]" or "[IPV6]:PORT"; the port is a
// number from 1 to 65535.
//
// The thread connects, asks for the daemon's JSON reports and reads them as they come. A TPV
// report with a 2D or 3D fix and coordinates in range is a fix; one without a fix leaves the
// last fix standing; a line that is no report counts as unreadable (one log line per
// connection). A failed or lost connection is retried after `firstRetry`, doubled after each
// further failure up to `maxRetry`; a connection that delivered reports starts the count anew.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "hosts/feeds/LocationFeed.h"

namespace vesmara {

inline constexpr std::string_view DefaultGpsdHost = "localhost";
inline constexpr std::string_view DefaultGpsdPort = "2947";

struct GpsdAddress {
    std::string host;          // without brackets
    std::string port;          // digits
    std::string Text() const;  // "HOST:PORT", an IPv6 host in brackets
};

// The address, or nullopt with `why` set.
std::optional<GpsdAddress> ParseGpsdAddress(std::string_view text, std::string& why);

struct GpsdTuning {
    std::chrono::milliseconds firstRetry{1000};
    std::chrono::milliseconds maxRetry{30000};
};

LocationFeedResult OpenGpsdFeed(std::string_view hostPort, Log& log, const GpsdTuning& tuning);

}  // namespace vesmara
