// CatchLog: shows the engine's log lines on the text label of its own object, so that they can
// be read on the phone. Each line may begin with the time of day and be coloured by its kind;
// lines holding an ignored fragment are left out; when the label runs out of room the oldest
// whole lines are dropped so that the newest stay in view.
//
// Listens only while enabled: lines logged while it is disabled are lost, and the label keeps
// its text across a disable and enable. Without a label on its object it disables itself and
// logs "No text component found.".
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/binding.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace vesmara {

// The kinds of log line, numbered as the engine's log reports them to listeners elsewhere.
enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };
std::span<const EnumEntry> EnumEntries(LogType);
LogType LogTypeOf(LogLevel level);  // Info is Log; warnings and errors keep their kind

class CatchLog : public Component {
public:
    Ref<Label> text;      // the label on this object, found on creation
    std::string builder;  // scratch space for one line
    bool autoScroll = true;
    bool useTimeStamp = true;
    bool coloredByLogType = true;
    std::vector<std::string> ignore{"[OVR"};  // an empty entry filters nothing

    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;

    // The log's listener; the stack trace is not used.
    void HandleLog(std::string_view logText, std::string_view stackTrace, LogType logType);
    static std::string GetColoredString(std::string_view src, std::string_view color);
    // Drops whole lines from the top of t's text until the rest fits its rectangle.
    static void AdjustText(Label& t);

    static void Describe(Binding<CatchLog>& b);

private:
    int listener_ = 0;  // 0: not listening
};

}  // namespace vesmara
