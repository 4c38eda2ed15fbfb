// Location feeds: real fixes for a host, from a recorded walk (GPX replay) or from a satellite
// receiver through the gpsd daemon. A host opens one from its options, polls it once a frame on
// the main thread and hands each fix to engine.Location().HostSetData(fix).
//
// - Poll never waits: the gpsd feed reads the daemon on a thread of its own.
// - A fix's timestamp is when it was taken, in seconds since 1970: a replayed point when it is
//   handed out, by this computer's clock; a receiver's fix at the receiver's time (this
//   computer's clock when it sends none). A host with a simulated clock may stamp fixes with its
//   own clock instead.
// - Log lines (points skipped, the daemon lost and found) go to `log`, on the main thread only:
//   during Open and Poll. `log` must outlive the feed.
// - Only fixes with finite coordinates in range are handed out; a source that goes quiet or
//   sends garbage leaves the last fix standing, and Describe says so.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/location.h"
#include "platform/log.h"

namespace vesmara {

// A source of real fixes for a host, polled once a frame on the main thread.
class LocationFeed {
public:
    virtual ~LocationFeed() = default;
    // The newest fix since the last call, if any. `seconds` is the host's clock since start.
    virtual std::optional<LocationData> Poll(double seconds) = 0;
    // One line for an overlay: the source and its state, e.g. "gpx walk.gpx x4, point 12/40".
    virtual std::string Describe() const = 0;
};

// From the options "--gpx FILE [--speed N]" and "--gpsd [HOST:PORT]" (default localhost:2947).
// Null plus an error text when the file or the address is refused.
struct LocationFeedResult {
    std::unique_ptr<LocationFeed> feed;
    std::string error;
};
// Replays the track at its own timing, `speed` times as fast (> 0); the first point comes at the
// first Poll. Points the reader skips are logged, one line each.
LocationFeedResult OpenGpxFeed(const std::filesystem::path& file, double speed, Log& log);
// Connects on its own thread and reconnects with back-off; an empty address is the default.
LocationFeedResult OpenGpsdFeed(std::string_view hostPort, Log& log);

}  // namespace vesmara
