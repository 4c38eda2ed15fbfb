// GpxTrack: the reader of walked tracks in GPX form, for replay into the location service and
// for drawing on site plots. Pure apart from LoadGpx, which reads a file.
//
//   <gpx version="1.1" creator="..." xmlns="http://www.topografix.com/GPX/1/1">
//     <trk><trkseg>
//       <trkpt lat="34.0700"
//       lon="134.5550"><ele>12.5</ele><time>2026-04-18T09:30:00Z</time></trkpt>
//       ...
//     </trkseg></trk>
//   </gpx>
//
// Only <trkpt> elements are read, those of every <trk>/<trkseg> in document order; routes and
// waypoints are not tracks and are ignored. Element names match with or without a namespace
// prefix ("gpx:trkpt" too).
//
// A file is refused (GpxError) when it holds a NUL byte, is not well-formed XML, has more than
// one top-level element, has a root other than <gpx>, or holds no <trkpt> at all. A file whose
// every point is skipped is not refused: it reads as a track without points, and `skipped`
// says why.
//
// A point is skipped, with one line in `skipped`, when
//   - lat or lon is missing, is not a plain decimal ("-12.5", "+3", ".5"; no exponent, no
//     "inf"/"nan"), or lies outside -90..90 / -180..180 (the limits included);
//   - <ele> is present but not a plain decimal;
//   - <time> is present but not YYYY-MM-DDTHH:MM:SS[.f...] followed by Z or ±HH:MM (see
//     ParseGpxTime), whatever `requireTime` says;
//   - it has no <time> and `requireTime` is set;
//   - its time is earlier than that of the last point kept (an equal time is kept).
// The line named is that of the faulty element: <trkpt> for lat, lon and a missing time, <ele>
// or <time> otherwise. Lines are 1-based; LF, CR and CRLF each end a line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vesmara {

struct GpxPoint {
    double latitude = 0;              // degrees, -90..90
    double longitude = 0;             // degrees, -180..180
    std::optional<double> elevation;  // metres, as written
    std::optional<double> time;       // seconds since 1970-01-01T00:00:00Z
    int line = 0;                     // of the <trkpt> start tag
};

struct GpxTrack {
    std::vector<GpxPoint> points;      // in file order, times never decreasing
    std::vector<std::string> skipped;  // in file order: "FILE:LINE: point skipped: why"
};

struct GpxError {
    std::string file;
    int line = 0;  // 1-based; 0 when no line applies (a file that cannot be read)
    std::string message;

    // "FILE:LINE: message", or "FILE: message" when line is 0.
    std::string Text() const;
};

// Reads GPX text; `fileName` only names the file in messages.
std::variant<GpxTrack, GpxError> ReadGpx(std::string_view text, std::string_view fileName,
                                         bool requireTime = true);

// Reads the file at `path` (named in messages as path.string()) and then as ReadGpx.
std::variant<GpxTrack, GpxError> LoadGpx(const std::filesystem::path& path,
                                         bool requireTime = true);

// Seconds since 1970 UTC of YYYY-MM-DDTHH:MM:SS[.f...](Z|+HH:MM|-HH:MM), with XML white space
// around it allowed. Checked: a real calendar day (leap years included), hours 00-23, minutes
// and seconds 00-59 (no leap second), zone offsets up to ±23:59. Years 0000-9999.
std::optional<double> ParseGpxTime(std::string_view text);

// Each point's seconds since the first point, divided by `speed` (2 plays twice as fast).
// Throws std::invalid_argument when speed is not finite and greater than 0, or when a point has
// no time (read the track with requireTime). An empty track gives an empty list.
std::vector<double> ReplayOffsets(const GpxTrack& track, double speed);

// Plays a track on a clock: the newest point whose replay offset has come. Points that fall
// between two calls are passed over (a phone keeps only its newest fix).
class GpxReplay {
public:
    // Throws std::invalid_argument as ReplayOffsets does.
    GpxReplay(const GpxTrack& track, double speed);

    // The index of the newest point due `elapsed` seconds after the start, when it was not
    // handed out before; nullopt when no new point has come (or `elapsed` went back).
    std::optional<size_t> Advance(double elapsed);

    size_t Reached() const { return next_; }  // points due so far, handed out or passed over
    size_t Size() const { return offsets_.size(); }
    bool Finished() const { return next_ == offsets_.size(); }
    double Duration() const { return offsets_.empty() ? 0.0 : offsets_.back(); }  // seconds

private:
    std::vector<double> offsets_;
    size_t next_ = 0;
};

}  // namespace vesmara
