#include "diagnostics/CatchLog.h"

#include <cmath>
#include <cstdio>

#include "platform/engine.h"

namespace vesmara {
namespace {

// Code points of a UTF-8 text, line feeds left out: the unit the label's visible count uses.
size_t CountedLength(std::string_view s) {
    size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && c != '\n') ++n;
    return n;
}

// "14:05:09": the time of day of a local clock reading.
std::string TimeOfDay(double clock) {
    const double day = std::isfinite(clock) ? std::fmod(std::floor(clock), 86400.0) : 0.0;
    const auto s = static_cast<int>(day < 0 ? day + 86400.0 : day);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
    return buf;
}

// The milliseconds of a local clock reading, 0 to 999.
int Milliseconds(double clock) {
    if (!std::isfinite(clock)) return 0;
    double frac = clock - std::floor(clock);
    const int ms = static_cast<int>(std::floor(frac * 1000.0));
    return ms < 0 ? 0 : (ms > 999 ? 999 : ms);
}

}  // namespace

std::span<const EnumEntry> EnumEntries(LogType) {
    static constexpr EnumEntry kEntries[] = {
        {"Error", 0}, {"Assert", 1}, {"Warning", 2}, {"Log", 3}, {"Exception", 4}};
    return kEntries;
}

LogType LogTypeOf(LogLevel level) {
    switch (level) {
        case LogLevel::Warning:
            return LogType::Warning;
        case LogLevel::Error:
            return LogType::Error;
        case LogLevel::Info:
            break;
    }
    return LogType::Log;
}

void CatchLog::OnCreate() {
    text = Owner().GetComponent<Label>();
    if (!text) {
        SetEnabled(false);
        GetEngine().GetLog().Error("No text component found.");
        return;
    }
    if (autoScroll) text->overflow = TextOverflow::Truncate;
    if (coloredByLogType) text->richText = true;
    text->text.clear();
}

void CatchLog::OnEnable() {
    builder = std::string();
    if (listener_ != 0) return;
    listener_ = GetEngine().GetLog().AddListener([this](LogLevel level, std::string_view line) {
        HandleLog(line, std::string_view(), LogTypeOf(level));
    });
}

void CatchLog::OnDisable() {
    if (listener_ != 0) GetEngine().GetLog().RemoveListener(listener_);
    listener_ = 0;
    builder = std::string();
}

void CatchLog::HandleLog(std::string_view logText, std::string_view stackTrace, LogType logType) {
    (void)stackTrace;
    builder.clear();
    for (const std::string& fragment : ignore)
        if (!fragment.empty() && logText.find(fragment) != std::string_view::npos) return;
    if (useTimeStamp) {
        // The time of day and the milliseconds come from two readings of the clock.
        const std::string time = TimeOfDay(GetEngine().LocalClock());
        char ms[8];
        std::snprintf(ms, sizeof ms, "%03d", Milliseconds(GetEngine().LocalClock()));
        builder += "[" + time + ":" + ms + "] ";
    }
    if (coloredByLogType && (logType == LogType::Assert || logType == LogType::Warning))
        builder += GetColoredString(logText, "yellow");
    else if (coloredByLogType && (logType == LogType::Error || logType == LogType::Exception))
        builder += GetColoredString(logText, "red");
    else
        builder += logText;
    builder += '\n';
    if (!text) return;
    text->text += builder;
    if (autoScroll && text->overflow == TextOverflow::Truncate) AdjustText(*text);
}

std::string CatchLog::GetColoredString(std::string_view src, std::string_view color) {
    std::string out = "<color=";
    out += color;
    out += ">";
    out += src;
    out += "</color>";
    return out;
}

void CatchLog::AdjustText(Label& t) {
    // Both counts leave line feeds out. Markup counts in the length but is never visible, so
    // a label that shows its whole text is left alone (or every coloured line would go at once),
    // and once it overflows, coloured lines make it drop more than the strict excess.
    const size_t visible = t.VisibleCharacterCount();
    const size_t length = CountedLength(t.text);
    if (visible == 0 || visible >= length) return;
    if (visible >= CountedLength(t.VisibleText())) return;
    auto excess = static_cast<long long>(length - visible);
    // Lines in order, taken from the text as it was before the first drop.
    const std::string original = t.text;
    size_t lineStart = 0;
    size_t removed = 0;
    while (excess > 0 && lineStart <= original.size()) {
        size_t end = original.find('\n', lineStart);
        const bool last = end == std::string::npos;
        if (last) end = original.size();
        const std::string_view line(original.data() + lineStart, end - lineStart);
        const size_t take = line.size() + (last ? 0 : 1);  // the line and its line feed
        removed += take;
        excess -= static_cast<long long>(CountedLength(line));
        lineStart = end + 1;
        if (last) break;
    }
    t.text.erase(0, std::min(removed, t.text.size()));
}

void CatchLog::Describe(Binding<CatchLog>& b) {
    b.Field("text", &CatchLog::text);
    b.Field("autoScroll", &CatchLog::autoScroll);
    b.Field("useTimeStamp", &CatchLog::useTimeStamp);
    b.Field("coloredByLogType", &CatchLog::coloredByLogType);
    b.Field("ignore", &CatchLog::ignore);
    b.Field("builder", &CatchLog::builder);
    b.Operation("HandleLog", [](CatchLog& self, ScriptArgs& a) {
        LogType type = LogType::Log;
        if (a.Count() > 1) type = static_cast<LogType>(a.Int(1, 3));
        self.HandleLog(a.Text(0), std::string_view(), type);
    });
}

}  // namespace vesmara
