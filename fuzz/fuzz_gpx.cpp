// Fuzz target for the GPX track reader (src/positioning/GpxTrack.h).
//
// Any bytes must read without a crash, with and without requireTime, into either the same error
// both times or two tracks. An error names the file and a line within the text, in one line.
// Every point kept is finite and in range, on a line of the text, in file order, with times that
// never go back; with requireTime every point has a time. Every skipped line names the file and a
// line of the text. The strict track is the lenient one without its untimed points, each of
// which is one skipped line more. Replay offsets start at 0, never go back and halve at double
// speed; a lenient track with an untimed point is refused for replay. Played on a clock that
// the input steps back and forth, the replay hands out only due points, each newer than the one
// before and the newest due, and ends at the last point.
//
// Seeds: fuzz/corpus/gpx/.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "positioning/GpxTrack.h"

namespace {

using vesmara::GpxError;
using vesmara::GpxPoint;
using vesmara::GpxTrack;

constexpr std::string_view kFile = "f.gpx";

void Require(bool condition) {
    if (!condition) std::abort();
}

// Lines of the text; LF, CR and CRLF each end one.
int LineCount(std::string_view text) {
    int lines = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        if (text[i] == '\n' || text[i] == '\r') ++lines;
    }
    return lines;
}

bool OneLine(std::string_view text) {
    return !text.empty() && text.find_first_of("\r\n") == std::string_view::npos;
}

void CheckError(const GpxError& error, int lines) {
    Require(error.file == kFile);
    Require(error.line >= 0 && error.line <= lines);
    Require(OneLine(error.message));
    const std::string text = error.Text();
    Require(OneLine(text));
    Require(std::string_view(text).starts_with(std::string(kFile) + ":"));
}

// "f.gpx:LINE: point skipped: why" with LINE within the text.
void CheckSkipped(std::string_view line, int lines) {
    Require(OneLine(line));
    Require(line.starts_with(std::string(kFile) + ":"));
    line.remove_prefix(kFile.size() + 1);
    int number = 0;
    size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9' && digits < 9) {
        number = number * 10 + (line[digits] - '0');
        ++digits;
    }
    Require(digits > 0 && number >= 1 && number <= lines);
    line.remove_prefix(digits);
    constexpr std::string_view kSkipped = ": point skipped: ";
    Require(line.starts_with(kSkipped) && line.size() > kSkipped.size());
}

void CheckTrack(const GpxTrack& track, bool requireTime, int lines) {
    int lastLine = 0;
    const GpxPoint* lastTimed = nullptr;
    for (const GpxPoint& point : track.points) {
        Require(std::isfinite(point.latitude) && std::abs(point.latitude) <= 90);
        Require(std::isfinite(point.longitude) && std::abs(point.longitude) <= 180);
        Require(!point.elevation || std::isfinite(*point.elevation));
        Require(point.line >= 1 && point.line <= lines && point.line >= lastLine);
        lastLine = point.line;
        Require(point.time || !requireTime);
        if (point.time) {
            Require(std::isfinite(*point.time));
            Require(!lastTimed || *point.time >= *lastTimed->time);
            lastTimed = &point;
        }
    }
    for (const std::string& line : track.skipped) CheckSkipped(line, lines);
}

bool SamePoint(const GpxPoint& a, const GpxPoint& b) {
    return a.latitude == b.latitude && a.longitude == b.longitude && a.elevation == b.elevation &&
           a.time == b.time && a.line == b.line;
}

void CheckReplay(const GpxTrack& strict, const GpxTrack& lenient) {
    const std::vector<double> normal = vesmara::ReplayOffsets(strict, 1);
    const std::vector<double> fast = vesmara::ReplayOffsets(strict, 2);
    Require(normal.size() == strict.points.size() && fast.size() == normal.size());
    for (size_t i = 0; i < normal.size(); ++i) {
        Require(std::isfinite(normal[i]) && normal[i] >= 0);
        Require(i > 0 || normal[i] == 0);
        Require(i == 0 || normal[i] >= normal[i - 1]);
        Require(fast[i] == normal[i] / 2);
    }

    bool untimed = false;
    for (const GpxPoint& point : lenient.points) untimed = untimed || !point.time;
    bool refused = false;
    try {
        static_cast<void>(vesmara::ReplayOffsets(lenient, 1));
    } catch (const std::invalid_argument&) {
        refused = true;
    }
    Require(refused == untimed);
}

// The clock visits the points' own offsets, just before, at or just after each, as the input's
// bytes choose, and may go back.
void CheckPlayback(const GpxTrack& track, std::string_view text) {
    constexpr double kSpeed = 1.5;
    const std::vector<double> offsets = vesmara::ReplayOffsets(track, kSpeed);
    vesmara::GpxReplay replay(track, kSpeed);
    Require(replay.Size() == offsets.size());
    Require(replay.Duration() == (offsets.empty() ? 0.0 : offsets.back()));
    std::optional<size_t> lastHanded;
    double furthest = -1;
    for (size_t i = 0; i < text.size() && i < 256 && !offsets.empty(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const double clock = offsets[byte % offsets.size()] + (byte % 3 == 0   ? -1e-3
                                                               : byte % 3 == 1 ? 0.0
                                                                               : 1e-3);
        const size_t before = replay.Reached();
        const std::optional<size_t> handed = replay.Advance(clock);
        furthest = std::max(furthest, clock);
        const auto due = static_cast<size_t>(
            std::upper_bound(offsets.begin(), offsets.end(), furthest) - offsets.begin());
        Require(replay.Reached() == due);
        Require(replay.Finished() == (due == offsets.size()));
        if (handed) {
            Require(*handed + 1 == replay.Reached() && offsets[*handed] <= clock);
            Require(!lastHanded || *handed > *lastHanded);
            lastHanded = handed;
        } else {
            Require(replay.Reached() == before);
        }
    }
    static_cast<void>(replay.Advance(replay.Duration()));
    Require(replay.Finished());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const int lines = LineCount(text);

    const auto strict = vesmara::ReadGpx(text, kFile, true);
    const auto lenient = vesmara::ReadGpx(text, kFile, false);
    const auto* strictError = std::get_if<GpxError>(&strict);
    const auto* lenientError = std::get_if<GpxError>(&lenient);
    Require((strictError == nullptr) == (lenientError == nullptr));
    if (strictError) {
        CheckError(*strictError, lines);
        Require(strictError->Text() == lenientError->Text());
        return 0;
    }

    const GpxTrack& strictTrack = std::get<GpxTrack>(strict);
    const GpxTrack& lenientTrack = std::get<GpxTrack>(lenient);
    CheckTrack(strictTrack, true, lines);
    CheckTrack(lenientTrack, false, lines);

    size_t kept = 0;
    size_t untimed = 0;
    for (const GpxPoint& point : lenientTrack.points) {
        if (!point.time) {
            ++untimed;
            continue;
        }
        Require(kept < strictTrack.points.size() && SamePoint(point, strictTrack.points[kept]));
        ++kept;
    }
    Require(kept == strictTrack.points.size());
    Require(strictTrack.skipped.size() == lenientTrack.skipped.size() + untimed);

    CheckReplay(strictTrack, lenientTrack);
    CheckPlayback(strictTrack, text);
    return 0;
}
