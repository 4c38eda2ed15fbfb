// The GPX replay feed: a recorded walk played back at its own timing, N times as fast.
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "hosts/feeds/LocationFeed.h"
#include "platform/format.h"
#include "positioning/GpxTrack.h"

namespace vesmara {

namespace {

// A GPX point carries no accuracy; a replayed fix claims what a phone outdoors usually has.
constexpr float ReplayAccuracyMetres = 5.0f;

// Stamps a replayed point with the moment it is handed out; the recording's own times only set the
// pace.
double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Drives GpxReplay with the host's clock and turns the point index it returns into a fix. track_
// must stay declared before replay_, which is built from the member after the parameter has been
// moved away.
class GpxFeed final : public LocationFeed {
public:
    GpxFeed(std::string name, GpxTrack track, double speed, Log& log)
        : name_(std::move(name)),
          track_(std::move(track)),
          speed_(speed),
          replay_(track_, speed),
          log_(log) {}

    std::optional<LocationData> Poll(double seconds) override {
        // Replay time starts at the first Poll, not at opening: polls at 12.0 and 13.5 advance the
        // replay to 0 and 1.5 seconds.
        if (!start_) start_ = seconds;
        const std::optional<size_t> due = replay_.Advance(seconds - *start_);
        // Checked before the early return, so the end is logged, once, even when this poll has no
        // point due.
        if (replay_.Finished() && !endLogged_) {
            endLogged_ = true;
            log_.Write("gpx " + name_ + ": replay ended at its last point (" +
                       std::to_string(replay_.Size()) + ")");
        }
        if (!due) return std::nullopt;
        const GpxPoint& p = track_.points[*due];
        LocationData fix;
        fix.latitude = static_cast<float>(p.latitude);
        fix.longitude = static_cast<float>(p.longitude);
        // A point without an elevation is replayed at altitude 0.
        fix.altitude = static_cast<float>(p.elevation.value_or(0.0));
        fix.horizontalAccuracy = ReplayAccuracyMetres;
        fix.timestamp = WallSeconds();
        return fix;
    }

    std::string Describe() const override {
        std::string line = "gpx " + name_ + " x" + FormatDouble(speed_) + ", point " +
                           std::to_string(replay_.Reached()) + "/" + std::to_string(replay_.Size());
        if (replay_.Finished()) line += ", ended";
        return line;
    }

private:
    std::string name_;  // the file's name, without its folder
    GpxTrack track_;
    double speed_;
    GpxReplay replay_;
    Log& log_;
    std::optional<double> start_;  // the host's clock at the first Poll
    bool endLogged_ = false;
};

}  // namespace

LocationFeedResult OpenGpxFeed(const std::filesystem::path& file, double speed, Log& log) {
    // The finite test is needed for NaN, which a plain `speed <= 0` would let through.
    if (!std::isfinite(speed) || speed <= 0)
        return {nullptr, "gpx replay speed must be a number greater than 0 (got " +
                             FormatDouble(speed) + ")"};
    auto loaded = LoadGpx(file, true);
    if (const auto* error = std::get_if<GpxError>(&loaded)) return {nullptr, error->Text()};
    GpxTrack track = std::get<GpxTrack>(std::move(loaded));
    // Logged before the empty check, so a refused file still shows why its points were dropped.
    for (const std::string& line : track.skipped) log.Warn(line);
    // Must precede the duration below: an empty track has no last offset to read.
    if (track.points.empty())
        return {nullptr, file.string() + ": no track point can be replayed (" +
                             std::to_string(track.skipped.size()) + " skipped)"};
    const std::string name = file.filename().string();
    // Taken at speed 1, so the log gives the recorded length: a 600 second walk at x4 logs 600 but
    // plays in 150.
    const double duration = ReplayOffsets(track, 1.0).back();
    // Reads the point count before the track is moved into the feed.
    log.Write("gpx " + name + ": " + std::to_string(track.points.size()) + " points over " +
              FormatDouble(duration) + " s, replayed x" + FormatDouble(speed));
    return {std::make_unique<GpxFeed>(name, std::move(track), speed, log), ""};
}

}  // namespace vesmara
