// CatchLog: what a log line becomes on the label (time stamp, colour by kind, ignored
// fragments), the label's settings on creation, listening only while enabled, and the dropping
// of whole old lines when the label runs out of room.
#include "diagnostics/CatchLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/detail/ScreenBuilder.h"
#include "platform/detail/TextMetrics.h"
#include "platform/engine.h"
#include "shell/GuideTypes.h"

namespace vesmara {
namespace {

using json = nlohmann::json;
using ::testing::ElementsAre;

// Used for the label and for the line height in Make. The two must agree, or a height given in
// lines would not hold that many.
constexpr int kFontSize = 30;

// Builds a real engine and a one-label canvas for each log under test. A line written to the
// engine's log reaches the enabled CatchLog, which adds its text to the label, and the tests read
// the label back.
class CatchLogTest : public ::testing::Test {
protected:
    CatchLogTest() : resources_(std::filesystem::temp_directory_path()) {
        RegisterGuideTypes(registry_);
        engine_ = std::make_unique<Engine>(registry_, resources_, prefs_);
        // A fixed clock makes the stamp predictable. The fraction .25 has an exact binary form, so
        // it shows as 250 milliseconds without rounding.
        engine_->HostSetLocalClock(1564668309.25);  // 2019-08-01 14:05:09.250
        // Collects errors alone. The line arrives as a view and is copied into a string, because
        // the test reads it after the call has ended.
        engine_->GetLog().AddListener([this](LogLevel level, std::string_view line) {
            if (level == LogLevel::Error) errors_.emplace_back(line);
        });
    }

    // A canvas with one object "Log" holding the given components; the label's rectangle is
    // `lines` lines high and wide enough that no test line wraps.
    CatchLog* Make(json catchLog, bool withLabel = true, float lines = 20.0f,
                   json label = json::object()) {
        // Both anchors are the same point, so sizeDelta is the real size of the rectangle: 2 lines
        // means twice the line height, with nothing added by the parent.
        const float height = lines * TextMetrics::Shared().LineHeight(kFontSize);
        json components = json::array({{{"type", "RectTransform"},
                                        {"anchorMin", {0, 0}},
                                        {"anchorMax", {0, 0}},
                                        {"pivot", {0, 0}},
                                        {"sizeDelta", {1000, height}}}});
        if (withLabel) {
            // The text, overflow and rich text settings here are starting values that creation is
            // expected to clear or change.
            json l = {{"type", "Label"},
                      {"text", "left from the layout"},
                      {"fontSize", kFontSize},
                      {"overflow", "Wrap"},
                      {"richText", false}};
            // Fields given by the caller replace the defaults above.
            l.update(label);
            components.push_back(l);
        }
        catchLog["type"] = "CatchLog";
        components.push_back(catchLog);
        json data = {{"objects",
                      {{{"name", "Canvas"},
                        {"components", {{{"type", "Canvas"}}}},
                        {"children", {{{"name", "Log"}, {"components", components}}}}}}}};
        BuildResult built = BuildFromJson(*engine_, data, "catchlog_test.json");
        // Throws because the ASSERT macros need a function that returns void. The error text of
        // the builder ends up in the failure.
        if (!built.Ok()) throw std::runtime_error(built.error);
        for (const auto& root : built.roots) engine_->Attach(root, nullptr);
        // The engine owns the component. The pointer is good until its owner is destroyed and the
        // pending changes are applied.
        return engine_->Find("Canvas/Log")->GetComponent<CatchLog>();
    }
    // Needs a log made with a label, as the result is dereferenced unchecked.
    Label& LabelOf(CatchLog* c) { return *c->Owner().GetComponent<Label>(); }

    Registry registry_;
    ResourceStore resources_;
    MemoryPreferences prefs_;
    // Declared after the registry, resources and preferences it is built from, so it is destroyed
    // before them.
    std::unique_ptr<Engine> engine_;
    std::vector<std::string> errors_;
};

TEST_F(CatchLogTest, CreationSetsUpTheLabelAsTheSettingsAsk) {
    struct Case {
        bool autoScroll, colored;
        TextOverflow overflow;
        bool richText;
    };
    // The two settings act separately: autoScroll turns the layout's Wrap into Truncate, and
    // coloredByLogType switches rich text on.
    const Case cases[] = {
        {true, true, TextOverflow::Truncate, true},
        {false, true, TextOverflow::Wrap, true},
        {true, false, TextOverflow::Truncate, false},
        {false, false, TextOverflow::Wrap, false},
    };
    for (const Case& c : cases) {
        CatchLog* log = Make({{"autoScroll", c.autoScroll}, {"coloredByLogType", c.colored}});
        EXPECT_EQ(LabelOf(log).overflow, c.overflow) << c.autoScroll << c.colored;
        EXPECT_EQ(LabelOf(log).richText, c.richText) << c.autoScroll << c.colored;
        EXPECT_EQ(LabelOf(log).text, "");
        // Takes this round's object away before the next is made, so that looking up "Canvas/Log"
        // cannot find the old one. Destroying takes effect when the pending changes are applied.
        engine_->Destroy(&log->Owner());
        engine_->ApplyPendingChanges();
    }
}

TEST_F(CatchLogTest, EachLineIsStampedAndColouredByItsKind) {
    struct Case {
        bool stamp, colored;
        LogLevel level;
        std::string shown;
    };
    // The stamp stays outside the colour tag, plain information gets no tag even with colours on,
    // and each message ends in a line feed.
    const std::vector<Case> cases = {
        {false, false, LogLevel::Info, "plain\n"},
        {false, false, LogLevel::Error, "plain\n"},
        {false, true, LogLevel::Info, "plain\n"},
        {false, true, LogLevel::Warning, "<color=yellow>plain</color>\n"},
        {false, true, LogLevel::Error, "<color=red>plain</color>\n"},
        {true, false, LogLevel::Warning, "[14:05:09:250] plain\n"},
        {true, true, LogLevel::Error, "[14:05:09:250] <color=red>plain</color>\n"},
    };
    for (const Case& c : cases) {
        CatchLog* log = Make({{"useTimeStamp", c.stamp}, {"coloredByLogType", c.colored}});
        engine_->GetLog().Write("plain", c.level);
        EXPECT_EQ(LabelOf(log).text, c.shown) << c.stamp << c.colored << LogLevelName(c.level);
        engine_->Destroy(&log->Owner());
        engine_->ApplyPendingChanges();
    }
    // The kinds the log itself never reports, handed in directly.
    CatchLog* log = Make({{"useTimeStamp", false}});
    // Assert shares the warning's yellow and Exception the error's red. The second argument never
    // reaches the label. Colours are not set here, so this also shows that they are on by default.
    log->HandleLog("a", "trace", LogType::Assert);
    log->HandleLog("b", "trace", LogType::Exception);
    log->HandleLog("c", "trace", LogType::Log);
    EXPECT_EQ(LabelOf(log).text, "<color=yellow>a</color>\n<color=red>b</color>\nc\n");
}

TEST_F(CatchLogTest, LinesHoldingAnIgnoredFragmentAreLeftOut) {
    struct Case {
        json ignore;  // null: the default list
        std::vector<std::string> written;
        std::string shown;
    };
    // Matching looks anywhere in the line and minds the case: "mid [OVR line" goes, "[ovr] another
    // case" stays. A given list replaces the default one. An empty fragment has to be passed over,
    // since each string contains it and nothing would be shown.
    const std::vector<Case> cases = {
        {nullptr, {"[OVR] frame late", "kept", "mid [OVR line"}, "kept\n"},
        {nullptr, {"[ovr] another case"}, "[ovr] another case\n"},
        {json::array({""}), {"[OVR] kept", "any"}, "[OVR] kept\nany\n"},
        {json::array({"", "drop"}), {"drop me", "keep me"}, "keep me\n"},
        {json::array(), {"[OVR] nothing filters"}, "[OVR] nothing filters\n"},
    };
    for (const Case& c : cases) {
        json fields = {{"useTimeStamp", false}, {"coloredByLogType", false}};
        // A null leaves the field out altogether, which is what brings the default list into play.
        if (!c.ignore.is_null()) fields["ignore"] = c.ignore;
        CatchLog* log = Make(fields);
        for (const std::string& line : c.written) engine_->GetLog().Write(line);
        EXPECT_EQ(LabelOf(log).text, c.shown) << c.ignore.dump();
        engine_->Destroy(&log->Owner());
        engine_->ApplyPendingChanges();
    }
}

TEST_F(CatchLogTest, WithoutALabelItDisablesItselfAndSaysSo) {
    CatchLog* log = Make({}, /*withLabel=*/false);
    EXPECT_FALSE(log->Enabled());
    // Matches the full list, so the error must come exactly once.
    EXPECT_THAT(errors_, ElementsAre("No text component found."));
    engine_->GetLog().Write("later line");  // nobody listens, nothing breaks
    EXPECT_FALSE(log->text);
}

TEST_F(CatchLogTest, LinesLoggedWhileDisabledAreLostAndTheTextStays) {
    CatchLog* log = Make({{"useTimeStamp", false}, {"coloredByLogType", false}});
    engine_->GetLog().Write("one");
    log->SetEnabled(false);
    engine_->GetLog().Write("lost");
    // The line is dropped, not held back: it does not appear after enabling either.
    EXPECT_EQ(LabelOf(log).text, "one\n");
    log->SetEnabled(true);
    engine_->GetLog().Write("two");
    // Enabling again keeps the old text and must not register a second listener, which would show
    // "two" twice.
    EXPECT_EQ(LabelOf(log).text, "one\ntwo\n");
    // Destroyed, it listens no more.
    engine_->Destroy(&log->Owner());
    engine_->ApplyPendingChanges();
    // No expectation follows, as the label went with its owner. The write just must not reach the
    // destroyed component.
    engine_->GetLog().Write("after");
}

TEST_F(CatchLogTest, AFullLabelDropsWholeOldLinesAndKeepsTheNewestInView) {
    struct Case {
        const char* what;
        float lines;  // the label's height in lines
        std::vector<std::string> written;
        std::string shown;
    };
    // The line feed that ends the text does not count as a further line, so three messages fit in
    // three lines. Text is dropped up to a line feed, not by message: "a\nb" and "c\nd" make four
    // lines, and in a room of three only "a" goes, leaving "b" from the first message.
    const std::vector<Case> cases = {
        {"everything fits", 3, {"a", "b", "c"}, "a\nb\nc\n"},
        {"one too many", 3, {"a", "b", "c", "d"}, "b\nc\nd\n"},
        {"many short lines", 2, {"1", "2", "3", "4", "5", "6"}, "5\n6\n"},
        {"a long first line goes whole",
         2,
         {"a rather long first line of the log", "bb", "ccc"},
         "bb\nccc\n"},
        {"line feeds inside a message count as lines", 3, {"a\nb", "c\nd"}, "b\nc\nd\n"},
    };
    for (const Case& c : cases) {
        CatchLog* log = Make({{"useTimeStamp", false}, {"coloredByLogType", false}}, true, c.lines);
        for (const std::string& line : c.written) engine_->GetLog().Write(line);
        EXPECT_EQ(LabelOf(log).text, c.shown) << c.what;
        engine_->Destroy(&log->Owner());
        engine_->ApplyPendingChanges();
    }
}

TEST_F(CatchLogTest, ColourMarkupCountsAsTextSoColouredLinesDropMore) {
    // Two lines of room: the markup of three red lines counts in the length but is not visible,
    // so more goes than the one line that is strictly too many.
    CatchLog* log = Make({{"useTimeStamp", false}}, true, 2.0f);
    engine_->GetLog().Error("a");
    engine_->GetLog().Error("b");
    // Two red lines fit, so markup alone drops nothing. It matters once a line too many arrives.
    EXPECT_EQ(LabelOf(log).text, "<color=red>a</color>\n<color=red>b</color>\n");
    // Each line has 19 characters of tags around one visible letter. The third line therefore
    // pushes out both "a" and "b", where plain text would lose "a" alone.
    engine_->GetLog().Error("c");
    const std::string& shown = LabelOf(log).text;
    EXPECT_EQ(shown.find("a</color>"), std::string::npos);
    EXPECT_EQ(shown.find("b</color>"), std::string::npos);
    // Plain lines in the same label drop only what is too many.
    CatchLog* plain = Make({{"useTimeStamp", false}}, true, 2.0f);
    // Colours are on here too, but plain information gets no tags, so the length equals what is
    // visible.
    engine_->GetLog().Write("a");
    engine_->GetLog().Write("b");
    engine_->GetLog().Write("c");
    EXPECT_EQ(LabelOf(plain).text, "b\nc\n");
}

TEST_F(CatchLogTest, AutoScrollOffOrAnOverflowingLabelKeepsEveryLine) {
    const std::vector<std::string> written = {"1", "2", "3", "4"};
    CatchLog* off = Make({{"useTimeStamp", false}, {"autoScroll", false}}, true, 2.0f);
    for (const std::string& line : written) engine_->GetLog().Write(line);
    // Four lines in a label two lines high: with autoScroll off nothing is removed, even what lies
    // outside the rectangle.
    EXPECT_EQ(LabelOf(off).text, "1\n2\n3\n4\n");
    engine_->Destroy(&off->Owner());
    engine_->ApplyPendingChanges();
    // Set back to overflow after creation: the label is left to run past its bottom.
    CatchLog* overflow = Make({{"useTimeStamp", false}}, true, 2.0f);
    // Creation had set Truncate, as autoScroll is on by default. All four lines staying shows that
    // the label's present mode is what counts when a line arrives.
    LabelOf(overflow).overflow = TextOverflow::Overflow;
    for (const std::string& line : written) engine_->GetLog().Write(line);
    EXPECT_EQ(LabelOf(overflow).text, "1\n2\n3\n4\n");
}

}  // namespace
}  // namespace vesmara
