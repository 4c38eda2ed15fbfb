/*
 * Turns GPX text into track points and the points into a replay schedule. LoadGpx reads a file's
 * bytes and passes them to ReadGpx, which runs one Reader over them: the whole text is checked and
 * parsed first, then each track point is either appended to the track or leaves a line in its
 * skipped list. The time of the last kept point carries over from segment to segment and track to
 * track, so the order holds for the whole file. ReplayOffsets needs that order, and GpxReplay
 * moves a cursor along the offsets it returns.
 */
#include "positioning/GpxTrack.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <pugixml.hpp>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/detail/PreferenceFile.h"

namespace vesmara {

namespace {

using detail::QuoteForMessage;

bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The result still points into the caller's text and lives no longer than it does.
std::string_view TrimXmlSpace(std::string_view text) {
    while (!text.empty() && IsXmlSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsXmlSpace(text.back())) text.remove_suffix(1);
    return text;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Start offsets of the lines of a text; LF, CR and CRLF each end a line.
class LineIndex {
public:
    explicit LineIndex(std::string_view text) {
        starts_.push_back(0);
        for (size_t i = 0; i < text.size(); ++i) {
            // Stepping over the CR lets the LF record the line start, so CRLF counts once:
            // "a\r\nb" gives the starts 0 and 3.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            if (text[i] == '\n' || text[i] == '\r') starts_.push_back(i + 1);
        }
    }

    // 1-based line of a byte offset; offsets past the end count as the last line.
    int LineOf(ptrdiff_t offset) const {
        if (offset < 0) offset = 0;
        const auto after =
            std::upper_bound(starts_.begin(), starts_.end(), static_cast<size_t>(offset));
        // The count of starts at or before the offset is the 1-based line. With starts 0 and 3,
        // offset 2 gives 1 and offset 3 gives 2.
        return static_cast<int>(after - starts_.begin());
    }

private:
    std::vector<size_t> starts_;
};

// The element's name without a namespace prefix.
std::string_view LocalName(const pugi::xml_node& node) {
    const std::string_view name = node.name();
    const size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool IsElement(const pugi::xml_node& node, std::string_view localName) {
    return node.type() == pugi::node_element && LocalName(node) == localName;
}

pugi::xml_node FirstChild(const pugi::xml_node& parent, std::string_view localName) {
    for (const pugi::xml_node& child : parent.children()) {
        if (IsElement(child, localName)) return child;
    }
    // An empty node converts to false, which is how callers see that the child is absent.
    return {};
}

// An element's text: its character data and CDATA sections, joined.
std::string TextOf(const pugi::xml_node& node) {
    // A comment or a CDATA section can split the text into several nodes, so taking the first one
    // could cut a number short. Text inside nested elements is left out.
    std::string text;
    for (const pugi::xml_node& child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            text += child.value();
        }
    }
    return text;
}

// An optional sign, then digits with at most one point and at least one digit; no exponent.
// A value beyond the range of a double reads as an infinity, one too small for it as zero.
std::optional<double> ParseDecimal(std::string_view text) {
    text = TrimXmlSpace(text);
    std::string_view body = text;
    const bool negative = !body.empty() && body.front() == '-';
    // std::from_chars accepts no leading plus, so the sign is taken off here and a minus is put
    // back at the end. A second sign then fails the scan below.
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
    bool digit = false;
    bool point = false;
    // The scan comes before std::from_chars because that function also accepts words such as "inf"
    // and "nan", and would stop quietly at trailing text.
    for (const char c : body) {
        if (IsDigit(c)) {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digit) return std::nullopt;
    double value = 0;
    const char* end = body.data() + body.size();
    const auto [ptr, ec] = std::from_chars(body.data(), end, value, std::chars_format::fixed);
    // The error code does not tell overflow from underflow and leaves value untouched, so the
    // digits decide. If the first character that is not '0' is a digit, the whole part is nonzero
    // and the number is too large; if it is the point, as in "0.000...1", the number is too small.
    // The infinity is then turned away by the callers' range checks.
    if (ec == std::errc::result_out_of_range) {
        const size_t lead = body.find_first_not_of('0');
        const bool huge = lead != std::string_view::npos && body[lead] != '.';
        value = huge ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// Days from 1970-01-01 to a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    // Years are counted from March, which puts the leap day at the end of the year; January and
    // February belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // Division truncates towards zero, so negative years are shifted first to round down: January
    // of year 0 becomes year -1 and lands in era -1, with yearOfEra 399.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // Traced for 1970-01-01: the year becomes 1969, era 4, yearOfEra 369, dayOfYear 306 and
    // dayOfEra 135080; 4 * 146097 + 135080 - 719468 is 0.
    return era * 146097 + dayOfEra - 719468;
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month must already be known to lie in 1..12, since it indexes the table.
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Reads `count` digits at `pos` into `value`, moving `pos` on.
bool ReadDigits(std::string_view text, size_t& pos, size_t count, int& value) {
    // `pos` must not exceed the text's size, or this unsigned subtraction wraps. On failure `pos`
    // stays put, but `value` may hold a partial number, so callers give up at once.
    if (text.size() - pos < count) return false;
    value = 0;
    for (size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (!IsDigit(c)) return false;
        value = value * 10 + (c - '0');
    }
    pos += count;
    return true;
}

bool Expect(std::string_view text, size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

// Reads one text, once: Read moves the collected track out. The text and file name are kept as
// views, so the caller's strings must outlive the reader.
class Reader {
public:
    Reader(std::string_view text, std::string_view fileName, bool requireTime)
        : text_(text), file_(fileName), requireTime_(requireTime), lines_(text) {}

    std::variant<GpxTrack, GpxError> Read() {
        // Checked before parsing because pugixml hands out names and values as C strings, which
        // would end at the NUL.
        if (const size_t nul = text_.find('\0'); nul != std::string_view::npos) {
            return Error(lines_.LineOf(static_cast<ptrdiff_t>(nul)), "NUL byte");
        }
        pugi::xml_document document;
        // Naming the encoding stops pugixml from guessing another one and converting the text, so
        // the offsets it reports count bytes of text_, as lines_ expects.
        const pugi::xml_parse_result parsed = document.load_buffer(
            text_.data(), text_.size(), pugi::parse_default, pugi::encoding_utf8);
        if (!parsed) {
            return Error(lines_.LineOf(parsed.offset),
                         std::string("not XML: ") + parsed.description());
        }
        pugi::xml_node root;
        for (const pugi::xml_node& node : document.children()) {
            if (node.type() != pugi::node_element) continue;
            // pugixml itself accepts several top-level elements, so the XML rule of a single root
            // is enforced here.
            if (root) return Error(LineOf(node), "more than one top-level element");
            root = node;
        }
        if (!IsElement(root, "gpx")) {
            return Error(LineOf(root),
                         "root element " + QuoteForMessage(root.name()) + " is not <gpx>");
        }

        bool anyPoint = false;
        for (const pugi::xml_node& trk : root.children()) {
            if (!IsElement(trk, "trk")) continue;
            for (const pugi::xml_node& segment : trk.children()) {
                if (!IsElement(segment, "trkseg")) continue;
                for (const pugi::xml_node& point : segment.children()) {
                    if (!IsElement(point, "trkpt")) continue;
                    // Set before the point is read, so a point that ends up skipped still counts
                    // as present.
                    anyPoint = true;
                    ReadPoint(point);
                }
            }
        }
        if (!anyPoint) return Error(LineOf(root), "no track points");
        return std::move(track_);
    }

private:
    int LineOf(const pugi::xml_node& node) const { return lines_.LineOf(node.offset_debug()); }

    GpxError Error(int line, std::string message) const {
        return GpxError{std::string(file_), line, std::move(message)};
    }

    // Borrows GpxError's text form, so skip lines and refusals name the file and line alike.
    void Skip(int line, const std::string& why) {
        track_.skipped.push_back(Error(line, "point skipped: " + why).Text());
    }

    // A lat or lon attribute within ±limit, or nullopt after a skip line.
    std::optional<double> Coordinate(const pugi::xml_node& point, std::string_view name,
                                     double limit) {
        // pugixml wants a terminated C string, which a string_view does not promise; hence the
        // copy.
        const pugi::xml_attribute attribute = point.attribute(std::string(name).c_str());
        if (!attribute) {
            Skip(LineOf(point), "no " + std::string(name) + " attribute");
            return std::nullopt;
        }
        const std::optional<double> value = ParseDecimal(attribute.value());
        const std::string shown = std::string(name) + " " + QuoteForMessage(attribute.value());
        if (!value) {
            Skip(LineOf(point), shown + " is not a decimal number");
            return std::nullopt;
        }
        // ParseDecimal yields no NaN, so two comparisons are enough, and they catch its infinities
        // too. A latitude of 90 passes and 90.5 does not.
        if (*value < -limit || *value > limit) {
            const std::string range = std::to_string(static_cast<int>(limit));
            Skip(LineOf(point), shown + " is out of range -" + range + " to " + range);
            return std::nullopt;
        }
        return value;
    }

    // The checks run in the order lat, lon, ele, time, and the first failure returns, so a point
    // leaves at most one skip line. It is appended after all of them, never half read.
    void ReadPoint(const pugi::xml_node& point) {
        GpxPoint read;
        read.line = LineOf(point);

        const std::optional<double> latitude = Coordinate(point, "lat", 90);
        if (!latitude) return;
        const std::optional<double> longitude = Coordinate(point, "lon", 180);
        if (!longitude) return;
        read.latitude = *latitude;
        read.longitude = *longitude;

        // A missing element leaves the elevation empty, whereas an empty one has no digits and
        // skips the point.
        if (const pugi::xml_node ele = FirstChild(point, "ele")) {
            const std::string text = TextOf(ele);
            read.elevation = ParseDecimal(text);
            if (!read.elevation) {
                Skip(LineOf(ele), "ele " + QuoteForMessage(text) + " is not a decimal number");
                return;
            }
            if (!std::isfinite(*read.elevation)) {
                Skip(LineOf(ele), "ele " + QuoteForMessage(text) + " is out of range");
                return;
            }
        }

        if (const pugi::xml_node time = FirstChild(point, "time")) {
            const std::string text = TextOf(time);
            read.time = ParseGpxTime(text);
            if (!read.time) {
                Skip(LineOf(time),
                     "time " + QuoteForMessage(text) +
                         " is not a valid YYYY-MM-DDTHH:MM:SS[.fff] time with Z or +HH:MM");
                return;
            }
            if (lastTime_ && *read.time < *lastTime_) {
                Skip(LineOf(time), "time " + QuoteForMessage(text) +
                                       " is earlier than that of the point on line " +
                                       std::to_string(lastTimeLine_));
                return;
            }
            // Reached after the last check that can reject the point, so a skipped point never
            // moves the bound. With times 10, 5, 7, both 5 and 7 are compared with 10 and skipped.
            lastTime_ = read.time;
            lastTimeLine_ = read.line;
        } else if (requireTime_) {
            Skip(read.line, "no time");
            return;
        }
        track_.points.push_back(read);
    }

    std::string_view text_;
    std::string_view file_;
    bool requireTime_;
    LineIndex lines_;
    GpxTrack track_;
    // Time of the last kept point that had one, and the line of that point; kept points without a
    // time leave both alone.
    std::optional<double> lastTime_;
    int lastTimeLine_ = 0;
};

}  // namespace

std::string GpxError::Text() const {
    if (line <= 0) return file + ": " + message;
    return file + ":" + std::to_string(line) + ": " + message;
}

std::optional<double> ParseGpxTime(std::string_view text) {
    text = TrimXmlSpace(text);
    size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Fields have fixed widths, and the chain stops at the first mismatch: "2026-4-18" fails on
    // the month, whose second character is not a digit.
    if (!ReadDigits(text, pos, 4, year) || !Expect(text, pos, '-') ||
        !ReadDigits(text, pos, 2, month) || !Expect(text, pos, '-') ||
        !ReadDigits(text, pos, 2, day) || !Expect(text, pos, 'T') ||
        !ReadDigits(text, pos, 2, hour) || !Expect(text, pos, ':') ||
        !ReadDigits(text, pos, 2, minute) || !Expect(text, pos, ':') ||
        !ReadDigits(text, pos, 2, second)) {
        return std::nullopt;
    }
    // The month is tested first because DaysInMonth indexes a table with it. Negative values
    // cannot occur, as ReadDigits takes digits alone.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59) {
        return std::nullopt;
    }

    // Digits past the fifteenth are below what a double holds next to a date.
    double fraction = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        const size_t first = pos;
        int64_t numerator = 0;
        int64_t denominator = 1;
        for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
            // Further digits are still stepped over, so the zone is looked for after them, but
            // stopping the sums at fifteen keeps both integers within 64 bits. ".25" becomes 25 /
            // 100.
            if (pos - first >= 15) continue;
            numerator = numerator * 10 + (text[pos] - '0');
            denominator *= 10;
        }
        if (pos == first) return std::nullopt;
        fraction = static_cast<double>(numerator) / static_cast<double>(denominator);
    }

    int offsetSeconds = 0;
    if (pos < text.size() && text[pos] == 'Z') {
        ++pos;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const int sign = text[pos] == '-' ? -1 : 1;
        ++pos;
        int offsetHours = 0, offsetMinutes = 0;
        if (!ReadDigits(text, pos, 2, offsetHours) || !Expect(text, pos, ':') ||
            !ReadDigits(text, pos, 2, offsetMinutes) || offsetHours > 23 || offsetMinutes > 59) {
            return std::nullopt;
        }
        // Local time is ahead of UTC for a plus sign, so the offset is subtracted below:
        // 09:30:00+09:00 gives 32400 seconds and the instant 00:30:00Z.
        offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
    } else {
        return std::nullopt;  // a time without a zone names no instant
    }
    if (pos != text.size()) return std::nullopt;

    const int64_t wholeSeconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 +
                                 minute * 60 + second - offsetSeconds;
    // The fraction moves the time forward before 1970 as well: 1969-12-31T23:59:59.5Z is -1 + 0.5
    // = -0.5.
    return static_cast<double>(wholeSeconds) + fraction;
}

std::variant<GpxTrack, GpxError> ReadGpx(std::string_view text, std::string_view fileName,
                                         bool requireTime) {
    return Reader(text, fileName, requireTime).Read();
}

std::variant<GpxTrack, GpxError> LoadGpx(const std::filesystem::path& path, bool requireTime) {
    const std::string name = path.string();
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    // Tested ahead of `ec`, since a missing file may set that too and would then get the vaguer
    // message.
    if (status.type() == std::filesystem::file_type::not_found) {
        return GpxError{name, 0, "no such file"};
    }
    if (ec) return GpxError{name, 0, "cannot read: " + ec.message()};
    // Some platforms let a stream open a directory and fail on the first read; this gives a
    // clearer message.
    if (status.type() != std::filesystem::file_type::regular) {
        return GpxError{name, 0, "not a regular file"};
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return GpxError{name, 0, "cannot open"};
    std::string bytes;
    char buffer[65536];
    // The last, short read sets the fail state yet still delivers bytes, so gcount has to be asked
    // as well. A file of 70000 bytes arrives as 65536 and then 4464.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<size_t>(in.gcount()));
    }
    // A complete read ends with eof set; stopping without it means that the data is cut short.
    if (in.bad() || !in.eof()) return GpxError{name, 0, "cannot read"};
    return ReadGpx(bytes, name, requireTime);
}

std::vector<double> ReplayOffsets(const GpxTrack& track, double speed) {
    if (!std::isfinite(speed) || speed <= 0) {
        throw std::invalid_argument("replay speed must be finite and greater than 0");
    }
    std::vector<double> offsets;
    offsets.reserve(track.points.size());
    for (const GpxPoint& point : track.points) {
        if (!point.time) {
            throw std::invalid_argument("point on line " + std::to_string(point.line) +
                                        " has no time to replay");
        }
        // The first pass has already shown that the front point has a time. Times 100, 110 and 130
        // at speed 2 give 0, 5 and 15.
        offsets.push_back((*point.time - *track.points.front().time) / speed);
    }
    return offsets;
}

// Keeps the offsets and not the track; the indices from Advance refer to the points of the track
// given here.
GpxReplay::GpxReplay(const GpxTrack& track, double speed) : offsets_(ReplayOffsets(track, speed)) {}

// The cursor moves forward only, and the scan relies on offsets that never decrease. With offsets
// 0, 5 and 15, Advance(6) returns 1, Advance(7) then returns nullopt, and Advance(20) returns 2.
std::optional<size_t> GpxReplay::Advance(double elapsed) {
    const size_t before = next_;
    // NaN compares false, so a clock that is not a number reaches nothing.
    while (next_ < offsets_.size() && offsets_[next_] <= elapsed) ++next_;
    if (next_ == before) return std::nullopt;
    return next_ - 1;
}

}  // namespace vesmara
