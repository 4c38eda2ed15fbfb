/*
 * Turns the bytes of a text resource into a key-to-value table in a single pass and gathers the
 * problems beside it. ParseTextTable cuts off a line, checks its encoding, splits it at the tab,
 * looks the key up and only then unescapes and stores the value. A failed check reports and goes
 * on to the next line. The two reporting lambdas share the pending byte-order mark: whichever runs
 * first consumes it, so it is mentioned once.
 */
#include "settings/TextTable.h"

#include <cstdint>
#include <utility>

namespace vesmara {

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<uint8_t>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        uint8_t secondMin = 0x80;
        uint8_t secondMax = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) secondMin = 0xA0;  // overlong
            if (lead == 0xED) secondMax = 0x9F;  // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) secondMin = 0x90;  // overlong
            if (lead == 0xF4) secondMax = 0x8F;  // above U+10FFFF
        } else {
            return false;
        }
        // A sequence cut off at the end, such as E3 81 with length 3 and 2 bytes left, is refused
        // here, before the reads below could pass the end.
        if (text.size() - i < length) return false;
        const auto second = static_cast<uint8_t>(text[i + 1]);
        // Only the second byte can have a narrowed range: E0 80 80 fails because 80 is below A0,
        // while E3 81 82 passes.
        if (second < secondMin || second > secondMax) return false;
        for (size_t k = 2; k < length; ++k) {
            const auto next = static_cast<uint8_t>(text[i + k]);
            if (next < 0x80 || next > 0xBF) return false;
        }
        i += length;
    }
    return true;
}

std::string UnescapeValue(std::string_view raw) {
    std::string value;
    value.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        // A backslash that ends the value has no partner and is copied as it stands.
        if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == 'n') {
            value.push_back('\n');
            ++i;
        } else {
            value.push_back(raw[i]);
        }
    }
    return value;
}

}  // namespace

size_t StringHash::operator()(std::string_view s) const noexcept {
    // A string and a view of the same characters hash alike, which lets a search by view find the
    // stored string.
    return std::hash<std::string_view>{}(s);
}

TextTableResult ParseTextTable(std::string_view text) {
    TextTableResult result;

    // A dropped byte-order mark belongs to line 1: it is reported together with a problem of
    // that line, or alone once line 1 turned out fine.
    bool markDropped = false;
    if (text.starts_with(ByteOrderMark)) {
        text.remove_prefix(ByteOrderMark.size());
        markDropped = true;
    }
    auto report = [&result, &markDropped](int line, std::string message) {
        if (markDropped) {
            message = "byte-order mark dropped; " + message;
            markDropped = false;
        }
        result.problems.push_back(TextTableProblem{line, std::move(message)});
    };
    auto reportMarkAlone = [&result, &markDropped] {
        if (!markDropped) return;
        result.problems.push_back(TextTableProblem{1, "byte-order mark dropped"});
        markDropped = false;
    };

    int lineNumber = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        ++lineNumber;
        if (lineNumber == 2) reportMarkAlone();
        const size_t end = text.find_first_of("\r\n", pos);
        const std::string_view line =
            text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        if (end == std::string_view::npos) {
            // CRLF counts as one break: in "a\r\nb" end is 1 and pos becomes 3, so no blank line
            // appears between.
            pos = text.size();
        } else if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
            pos = end + 2;
        } else {
            pos = end + 1;
        }

        if (!IsValidUtf8(line)) {
            report(lineNumber, "not valid UTF-8; line skipped");
            continue;
        }
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos) {
            report(lineNumber, line.empty() ? "blank line skipped" : "no tab; line skipped");
            continue;
        }
        const std::string_view key = line.substr(0, tab);
        const std::string_view rest = line.substr(tab + 1);
        // Without a second tab find gives npos, and the whole rest is the value.
        const std::string_view rawValue = rest.substr(0, rest.find('\t'));
        if (result.table.contains(key)) {
            report(lineNumber, "key \"" + std::string(key) + "\" repeated; first value kept");
            continue;
        }
        result.table.emplace(std::string(key), UnescapeValue(rawValue));
    }
    reportMarkAlone();
    return result;
}

}  // namespace vesmara
