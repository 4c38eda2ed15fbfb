// Debugger and StringUtils: the lines written for texts, tables, dictionaries and lists (nested
// ones in place, nothing as an empty value), the log levels, and snake case to Pascal case.
#include "diagnostics/Debugger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "diagnostics/StringUtils.h"
#include "platform/engine.h"
#include "shell/GuideTypes.h"

namespace vesmara {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using json = nlohmann::ordered_json;

// A running engine whose log lines are collected with their level.
class DebuggerTest : public ::testing::Test {
protected:
    // Types are registered before the engine is built, because the engine is handed the registry
    // as it stands at that point. The listener appends to both vectors for each line, so
    // levels_[i] belongs to lines_[i] as long as neither is cleared alone.
    DebuggerTest() : resources_(std::filesystem::temp_directory_path()) {
        RegisterGuideTypes(registry_);
        engine_ = std::make_unique<Engine>(registry_, resources_, prefs_);
        engine_->GetLog().AddListener([this](LogLevel level, std::string_view line) {
            // The line arrives as a view, so it is copied into a string that outlives the call.
            lines_.emplace_back(line);
            levels_.push_back(level);
        });
    }

    Registry registry_;
    ResourceStore resources_;
    MemoryPreferences prefs_;
    // Declared after the registry, the store and the preferences it is built from, so it is
    // destroyed before them.
    std::unique_ptr<Engine> engine_;
    std::vector<std::string> lines_;
    std::vector<LogLevel> levels_;
};

// The first half pairs texts with levels by position. The second half passes Log a single text in
// three forms and expects no line from any of them, unlike the containers in the tests below.
TEST_F(DebuggerTest, MessagesGoOutAtTheirLevelAndAPlainLogWritesNothing) {
    Debugger::Info("i");
    Debugger::Warn("w");
    Debugger::Error("e");
    EXPECT_THAT(lines_, ElementsAre("i", "w", "e"));
    EXPECT_THAT(levels_, ElementsAre(LogLevel::Info, LogLevel::Warning, LogLevel::Error));
    // levels_ keeps its three entries here; that does no harm, as just the lines are checked from
    // now on.
    lines_.clear();
    Debugger::Log("a text");
    Debugger::Log(std::string("another"));
    // This builds a JSON string value; nothing is parsed.
    Debugger::Log(json("a JSON text"));
    EXPECT_THAT(lines_, IsEmpty());
}

// The expected order is taken from the table itself, so the test holds whatever order SceneParam
// iterates in.
TEST_F(DebuggerTest, ASceneTableWritesOneLinePerEntryInItsOwnOrder) {
    SceneParam table;
    table[std::string("MapLocType")] = int32_t{4};
    table[std::string("Scene")] = std::string("Resources/Scenes/MapScene");
    table[std::string("switchSceneTime")] = int32_t{3};
    // A monostate stands for nothing and is written as an empty value: "key:Nothing value:".
    table[std::string("Nothing")] = std::monostate{};
    Debugger::Log(table);
    std::vector<std::string> inOrder;
    // std::get throws if a key holds another type, so the table above must keep to string keys.
    for (const auto& [key, value] : table) inOrder.push_back("key:" + std::get<std::string>(key));
    // Fatal, because the loop below indexes inOrder by the line number and both must have four
    // entries.
    ASSERT_EQ(lines_.size(), 4u);
    // The added space closes the key, so a key that merely begins with the expected one does not
    // match.
    for (size_t i = 0; i < lines_.size(); ++i) EXPECT_TRUE(lines_[i].starts_with(inOrder[i] + " "));
    EXPECT_THAT(lines_, UnorderedElementsAre("key:MapLocType value:4",
                                             "key:Scene value:Resources/Scenes/MapScene",
                                             "key:switchSceneTime value:3", "key:Nothing value:"));
    for (LogLevel l : levels_) EXPECT_EQ(l, LogLevel::Info);
}

// Booleans are written as True and False, and a monostate still takes up an index: the fourth item
// gives "count:3 value:".
TEST_F(DebuggerTest, ListsCountTheirItemsFromZero) {
    Debugger::Log(
        std::vector<ParamValue>{std::string("a"), std::string("b"), true, std::monostate{}});
    EXPECT_THAT(lines_, ElementsAre("count:0 value:a", "count:1 value:b", "count:2 value:True",
                                    "count:3 value:"));
    lines_.clear();
    Debugger::Log(json::array({"a", "b"}));
    EXPECT_THAT(lines_, ElementsAre("count:0 value:a", "count:1 value:b"));
}

// A container inside another gives no line of its own, so "key:list" and "key:dict" are absent.
// Inner lists count from zero again: [7] gives "count:0 value:7" although it is the third item of
// its list.
TEST_F(DebuggerTest, NestedDictionariesAndListsWriteInPlaceWithoutHeading) {
    // The ordered JSON type keeps keys as they stand in the text; a sorting one would put "dict"
    // before "first" and break the expected order.
    const json value = json::parse(R"({
        "first": 1,
        "list": ["x", {"inner": "y"}, [7]],
        "dict": {"a": "b", "deeper": {"c": null}},
        "last": false
    })");
    Debugger::Log(value);
    EXPECT_THAT(lines_, ElementsAre("key:first value:1", "count:0 value:x", "key:inner value:y",
                                    "count:0 value:7", "key:a value:b",
                                    "key:c value:", "key:last value:False"));
}

TEST_F(DebuggerTest, EmptyContainersWriteNothing) {
    Debugger::Log(SceneParam{});
    Debugger::Log(std::vector<ParamValue>{});
    Debugger::Log(json::object());
    // The keys "empty" and "none" leave no trace either, since their values are containers without
    // entries.
    Debugger::Log(json::parse(R"({"empty": {}, "none": []})"));
    EXPECT_THAT(lines_, IsEmpty());
}

// Asking for the engine where none runs ends the process; the utilities must not.
TEST(DebuggerWithoutEngine, WritesNothingAndDoesNotEndTheProcess) {
    // Precondition: the fixtures of earlier tests have destroyed their engines by now.
    ASSERT_EQ(Engine::CurrentOrNull(), nullptr);
    Debugger::Info("nobody hears this");
    Debugger::Error("nor this");
    SceneParam table;
    table[std::string("k")] = int32_t{1};
    Debugger::Log(table);
    Debugger::Log(json::array({"x"}));
    EXPECT_EQ(Engine::CurrentOrNull(), nullptr);
}

// Pieces between underscores are joined after raising the first character of each. "map_2d_view"
// gives "Map2dView": the digit has no upper case, and the d behind it is not first.
TEST(SnakeToPascal, PiecesStartInUpperCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"scene_stack_depth", "SceneStackDepth"},
        {"scene", "Scene"},
        {"Scene", "Scene"},
        {"already_Pascal_Case", "AlreadyPascalCase"},
        {"a_b_c", "ABC"},
        {"map_2d_view", "Map2dView"},
        {"", ""},
        // empty pieces stay empty
        {"a__b", "AB"},
        {"_a", "A"},
        {"a_", "A"},
        {"___", ""},
        // only the first character of a piece changes; other characters stay as they are
        {"mIxed_cASE", "MIxedCASE"},
        {"日本_map", "日本Map"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(StringUtils::SnakeToPascal(in), out) << in;
}

}  // namespace
}  // namespace vesmara
