// The snap list: the selection rule, taking the selection from the position, the move to the
// selected item and its snap, page mode, the wheel delay, touches driving the drag handlers,
// and the lists that cannot work (both axes, one item, none).
#include "shell/UIList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/detail/ScreenBuilder.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "shell/GuideTypes.h"

namespace vesmara {
namespace {

using nlohmann::json;

// Filled on the first call and shared by all tests in this file. It is never deleted, so the
// engines' references to it stay valid until the process ends.
const Registry& Types() {
    static const Registry* registry = [] {
        auto* r = new Registry;
        RegisterGuideTypes(*r);
        return r;
    }();
    return *registry;
}

// With both anchors and the pivot at zero, the position is the rectangle's lower left corner
// measured from the parent's, and sizeDelta is its full size. The numbers in these screens can
// thus be read directly as pixels.
json Rect(float x, float y, float w, float h) {
    return {{"type", "RectTransform"}, {"anchorMin", {0, 0}},        {"anchorMax", {0, 0}},
            {"pivot", {0, 0}},         {"anchoredPosition", {x, y}}, {"sizeDelta", {w, h}}};
}

// The defaults give a working horizontal list of five items. Setting vertical alone leaves
// horizontal on as well, which is how the test for both axes gets its shape; a proper vertical
// list has to switch horizontal off.
struct ListShape {
    bool horizontal = true;
    bool vertical = false;
    int items = 5;
    bool pageSwipe = false;
    bool withScrollView = true;
};

// A 500 x 100 list (100 x 500 when vertical) at the screen's lower left, one item per viewport,
// on a canvas without a scaler (one unit a pixel).
json ListScreen(const ListShape& shape) {
    // The layout follows the vertical flag alone, so a list with both axes on is laid out as a
    // vertical one.
    const bool h = !shape.vertical;
    json items = json::array();
    // The items take no raycasts, so a touch on one of them reaches the Image of the list itself,
    // where the drag handlers are.
    for (int i = 0; i < shape.items; ++i)
        items.push_back({{"name", "Item" + std::to_string(i)},
                         {"components",
                          {h ? Rect(500.0f * i, 0, 500, 100) : Rect(0, 500.0f * i, 100, 500),
                           {{"type", "Image"}, {"raycastTarget", false}}}}});
    // Five items make a content 2500 long in a 500 view, so the scroll range is 2000 and
    // neighbouring items lie 0.25 apart in normalized position. An empty list still gets a content
    // of one view's length.
    const float length = 500.0f * std::max(shape.items, 1);
    json list = {
        {"name", "List"},
        {"components", {h ? Rect(0, 0, 500, 100) : Rect(0, 0, 100, 500), {{"type", "Image"}}}},
        {"children",
         {{{"name", "Content"},
           {"id", "content"},
           {"components", {h ? Rect(0, 0, length, 100) : Rect(0, 0, 100, length)}},
           {"children", items}}}}};
    if (shape.withScrollView)
        list["components"].push_back({{"type", "ScrollView"},
                                      {"content", "content"},
                                      {"horizontal", shape.horizontal},
                                      {"vertical", shape.vertical},
                                      {"normalizedPosition", {0, 0}}});
    list["components"].push_back({{"type", "UIList"}, {"PageSwipe", shape.pageSwipe}});
    return json::array(
        {{{"name", "Canvas"}, {"components", {{{"type", "Canvas"}}}}, {"children", {list}}}});
}

// Builds each list from JSON in memory and drives it frame by frame. Only error lines are
// collected, and they add up over a whole test, so a test that loops has to clear them itself.
class UIListTest : public ::testing::Test {
protected:
    UIListTest()
        : resources_(std::filesystem::temp_directory_path()), engine_(Types(), resources_, prefs_) {
        engine_.GetDisplay().HostSetSize(1080, 1920);
        engine_.GetLog().AddListener([this](LogLevel level, std::string_view line) {
            if (level == LogLevel::Error) errors_.emplace_back(line);
        });
    }

    // The frame at the end lets the components start before the test touches them. The list is
    // then looked up by type, so only one may be alive: a test that makes several destroys the
    // canvas and runs a frame before the next one.
    UIList& Make(const ListShape& shape) {
        BuildResult built = BuildFromJson(engine_, {{"objects", ListScreen(shape)}}, "list.json");
        EXPECT_TRUE(built.Ok()) << built.error;
        for (const auto& root : built.roots) engine_.Attach(root, nullptr);
        Frame();
        return *engine_.FindObjectOfType<UIList>();
    }
    ScrollView& View() { return *engine_.FindObjectOfType<ScrollView>(); }
    // Reads the axis the view scrolls along. If both are on, the vertical one counts, which agrees
    // with the layout.
    float Position(const UIList& list) {
        const glm::vec2 p = View().normalizedPosition;
        return list.Owner().GetComponent<ScrollView>()->vertical ? p.y : p.x;
    }
    // Changes the scrolling axis only and hands the other component back as it was.
    void SetPosition(float p) {
        ScrollView& v = View();
        v.SetNormalizedPosition(v.vertical ? glm::vec2(v.normalizedPosition.x, p)
                                           : glm::vec2(p, v.normalizedPosition.y));
    }

    // One frame; the pointer system sees the touches first, as the host feeds it.
    void Frame(std::vector<TouchPoint> touches = {}) {
        if (!touches.empty()) engine_.QueueTouches(std::move(touches));
        engine_.QueueInput([this](Engine& e) { pointer_.Update(e); });
        engine_.Step();
    }
    // One call is one whole frame with a single finger, so calling it ten times holds the finger
    // for ten frames.
    void Touch(glm::vec2 at, TouchPhase phase) {
        TouchPoint t;
        t.position = at;
        t.phase = phase;
        Frame({t});
    }
    // Down at `from`, one frame per move by each step, up where it ends.
    void Swipe(glm::vec2 from, const std::vector<glm::vec2>& steps) {
        // The finger is lifted exactly where the last move ended, so the release adds no movement
        // of its own. A swipe of three steps takes five frames.
        Touch(from, TouchPhase::Began);
        glm::vec2 at = from;
        for (glm::vec2 step : steps) Touch(at += step, TouchPhase::Moved);
        Touch(at, TouchPhase::Ended);
    }
    // Frames until the list stops fitting (at most two seconds); the positions seen on the way.
    std::vector<float> Settle(const UIList& list) {
        // At least one frame runs even if the flag is not set yet, so the result is never empty.
        // The last entry is the position at the moment the fitting stopped. A list that never
        // stops returns 120 entries and leaves the failure to the caller's checks.
        std::vector<float> seen;
        // The flag is read through the registered type description, which gives its value as text.
        // The accessor takes a mutable pointer, hence the cast; nothing is written.
        const auto fitting = [&] {
            return engine_.Types().Find("UIList")->FindField("isToFit")->describe(
                       const_cast<UIList*>(&list)) == "true";
        };
        for (int i = 0; i < 120 && (fitting() || seen.empty()); ++i) {
            Frame();
            seen.push_back(Position(list));
        }
        return seen;
    }
    // Compares a registered field with a value given as text, so the tests can check the list's
    // state without an accessor for it.
    bool Field(const UIList& list, const char* name, const std::string& value) {
        const FieldAccess* f = engine_.Types().Find("UIList")->FindField(name);
        const std::vector<std::string> words{value};
        return f->matches(const_cast<UIList*>(&list), words);
    }

    // The engine's constructor is given the store and the preferences, and members are initialised
    // in the order they are declared, so both have to stand above it.
    ResourceStore resources_;
    MemoryPreferences prefs_;
    Engine engine_;
    PointerSystem pointer_;
    std::vector<std::string> errors_;
};

// --- Writing the selection ---

struct IndexCase {
    // The starting index is written first, through the same setter, so a row also shows that the
    // result does not depend on where the selection stood.
    int items;
    int32_t start;
    int32_t written;
    int32_t expected;
};

// With five items, 7 becomes 4 and -3 becomes 0. An empty list ends at 0 as well and not at -1, so
// a caller cannot tell from the index alone that there is nothing to select.
TEST_F(UIListTest, WritingTheIndexClampsIntoTheItems) {
    const IndexCase cases[] = {
        {5, 0, 2, 2}, {5, 0, 4, 4}, {5, 1, 7, 4},  {5, 3, -3, 0}, {5, 2, 2, 2},
        {1, 0, 1, 0}, {1, 0, 6, 0}, {1, 0, -1, 0}, {0, 0, 1, 0},  {2, 0, 9, 1},
    };
    for (const IndexCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.items) + " items, " + std::to_string(c.start) + " -> " +
                     std::to_string(c.written));
        ListShape shape;
        shape.items = c.items;
        UIList& list = Make(shape);
        list.SetSelectedIndex(c.start);
        const float before = Position(list);
        list.SetSelectedIndex(c.written);
        EXPECT_EQ(list.SelectedIndex(), c.expected);
        EXPECT_EQ(Position(list), before) << "writing the selection does not move the view";
        // The old list has to be gone before the next row, since Make finds its list by type and
        // could otherwise return this one.
        engine_.Destroy(engine_.Find("Canvas"));
        Frame();
    }
}

TEST_F(UIListTest, SelectedItemIsTheContentChildAndNothingPastTheEnd) {
    ListShape shape;
    UIList& list = Make(shape);
    SceneObject* content = engine_.Find("Canvas/List/Content");
    list.SetSelectedItem(content->FindChild("Item3"));
    EXPECT_EQ(list.SelectedIndex(), 3);
    EXPECT_EQ(list.SelectedItem(), content->FindChild("Item3"));
    // An object that is not a child of the content, and a null pointer, both leave the selection
    // where it was; neither resets it to 0.
    list.SetSelectedItem(engine_.Find("Canvas"));  // not an item
    EXPECT_EQ(list.SelectedIndex(), 3);
    list.SetSelectedItem(nullptr);
    EXPECT_EQ(list.SelectedIndex(), 3);

    // Items removed under the selection: no item at the index any more.
    for (int i = 0; i < 5; ++i) engine_.Destroy(content->FindChild("Item" + std::to_string(i)));
    Frame();
    EXPECT_EQ(list.ItemCount(), 0);
    EXPECT_EQ(list.SelectedItem(), nullptr);
}

// --- The selection from the position ---

TEST_F(UIListTest, TheNearestItemIsSelectedWithHalvesToEven) {
    // The position is multiplied by the number of steps between the items, here 4, and rounded.
    // 0.13 gives 0.52 and so item 1. 0.375, 0.625 and 0.875 give 1.5, 2.5 and 3.5, which go to the
    // even neighbours 2, 2 and 4. These three are exact in single precision, so they are true
    // ties.
    const std::pair<float, int32_t> cases[] = {
        {0.0f, 0}, {0.1f, 0},   {0.13f, 1},  {0.375f, 2},
        {0.6f, 2}, {0.625f, 2}, {0.875f, 4}, {1.0f, 4},
    };
    ListShape shape;
    UIList& list = Make(shape);
    for (auto [position, expected] : cases) {
        SetPosition(position);
        list.UpdateSellection();
        EXPECT_EQ(list.SelectedIndex(), expected) << "at " << position;
    }
}

TEST_F(UIListTest, ReleasedListMovesToTheSelectedItemAndSnaps) {
    struct Case {
        const char* what;
        bool vertical;
        float released;
        int32_t selected;
        float target;
    };
    // Each target is the selected index divided by the steps between the items: 0.9 times 4 is
    // 3.6, so item 4 is chosen and the target is 4 / 4 = 1.
    const Case cases[] = {
        {"horizontal, past item 2", false, 0.6f, 2, 0.5f},
        {"vertical, above its target", true, 0.6f, 2, 0.5f},
        {"vertical, below its target", true, 0.4f, 2, 0.5f},
        {"horizontal, near the end", false, 0.9f, 4, 1.0f},
        {"horizontal, near the start", false, 0.2f, 1, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListShape shape;
        shape.vertical = c.vertical;
        shape.horizontal = !c.vertical;
        UIList& list = Make(shape);
        // Calling the handlers directly and setting the position between them stands in for a
        // drag, so the release point is exact and free of touch thresholds.
        list.OnBeginDrag({});
        SetPosition(c.released);
        list.OnEndDrag({});
        const std::vector<float> seen = Settle(list);
        EXPECT_EQ(list.SelectedIndex(), c.selected);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), c.target) << "snapped exactly";
        EXPECT_TRUE(Field(list, "isToFit", "false"));
        // One whole range per second towards the target, never past it, until the snap.
        float before = c.released;
        // The last entry is left out because it is the snap, whose length depends on what
        // remained. From 0.6 the frames give about 0.583, 0.567 and 0.55 on the way to 0.5.
        for (size_t i = 0; i + 1 < seen.size(); ++i) {
            EXPECT_NEAR(std::abs(seen[i] - before), 1.0f / 60.0f, 1e-5f) << "frame " << i;
            EXPECT_LT(std::abs(seen[i] - c.target), std::abs(before - c.target));
            before = seen[i];
        }
        // After the loop, this is the last position before the snap. The list may jump only from
        // within 0.05 of its target, and the small addition covers rounding, as 0.55 lies right on
        // that limit.
        EXPECT_LT(std::abs(before - c.target), 0.05f + 1e-6f);
        engine_.Destroy(engine_.Find("Canvas"));
        Frame();
    }
}

TEST_F(UIListTest, ADragByTouchSnapsOnceReleased) {
    ListShape shape;
    UIList& list = Make(shape);
    // 1200 px to the left over a 2000 px range: the view follows to 0.6.
    Swipe({250, 50}, std::vector<glm::vec2>(12, {-100, 0}));
    // The selection is already taken at the release, before any fitting: 0.6 times 4 is 2.4, so
    // item 2. Only the position still has to move.
    EXPECT_EQ(list.SelectedIndex(), 2);
    Settle(list);
    EXPECT_EQ(Position(list), 0.5f);
    EXPECT_EQ(list.SelectedItem(), engine_.Find("Canvas/List/Content/Item2"));
}

TEST_F(UIListTest, ANewDragStopsTheFitting) {
    ListShape shape;
    UIList& list = Make(shape);
    SetPosition(0.9f);
    list.UpdateSellection();
    // The view stands at 0.9 and the target is now 0, which takes about 54 frames at one range per
    // second. The list is therefore still on its way during the touches that follow.
    list.SetSelectedIndex(0);
    list.fit();
    Frame();
    const float moving = Position(list);
    EXPECT_LT(moving, 0.9f);
    Touch({250, 50}, TouchPhase::Began);
    Touch({250, 50}, TouchPhase::Moved);
    EXPECT_LT(Position(list), moving) << "still fitting while the finger has not travelled";
    const float beforeDrag = Position(list);
    Touch({262, 50}, TouchPhase::Moved);  // past the threshold: the drag begins
    EXPECT_TRUE(Field(list, "isToFit", "false"));
    EXPECT_NEAR(Position(list), beforeDrag - 12.0f / 2000.0f, 1e-5f) << "only the finger moves it";
    const float held = Position(list);
    // Exact equality over ten frames shows that the fitting does not resume while the finger
    // rests, even though the list is still off its target.
    for (int i = 0; i < 10; ++i) Touch({262, 50}, TouchPhase::Stationary);
    EXPECT_EQ(Position(list), held);
    Touch({262, 50}, TouchPhase::Ended);
}

// --- Page mode ---

TEST_F(UIListTest, PageSwipeStepsByOneAndLeavesTheView) {
    struct Case {
        const char* what;
        bool vertical;
        std::vector<glm::vec2> steps;
        int32_t expected;
    };
    // The index steps by comparing the drag's last movement with its first.
    const Case cases[] = {
        {"horizontal, speeding up to the right", false, {{12, 0}, {30, 0}, {60, 0}}, 3},
        {"horizontal, slowing down to the right", false, {{60, 0}, {30, 0}, {12, 0}}, 1},
        {"horizontal, steady", false, {{20, 0}, {20, 0}, {20, 0}}, 2},
        {"vertical, speeding up upwards", true, {{0, 12}, {0, 30}, {0, 60}}, 1},
        {"vertical, slowing down upwards", true, {{0, 60}, {0, 30}, {0, 12}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListShape shape;
        shape.vertical = c.vertical;
        shape.horizontal = !c.vertical;
        shape.pageSwipe = true;
        UIList& list = Make(shape);
        // 0.5 is the place of item 2, so view and selection agree before the swipe and any later
        // movement of the view stands out.
        SetPosition(0.5f);
        list.UpdateSellection();
        list.SetSelectedIndex(2);
        Swipe(c.vertical ? glm::vec2(50, 250) : glm::vec2(250, 50), c.steps);
        EXPECT_EQ(list.SelectedIndex(), c.expected);
        EXPECT_FLOAT_EQ(Position(list), 0.5f) << "the view stays where the drag began";
        // One more frame after the release, since a fit started there would move the view only on
        // the next update.
        Frame();
        EXPECT_FLOAT_EQ(Position(list), 0.5f) << "and is not fitted";
        engine_.Destroy(engine_.Find("Canvas"));
        Frame();
    }
}

// --- The wheel ---

TEST_F(UIListTest, TheSelectionIsTakenHalfASecondAfterTheWheel) {
    ListShape shape;
    UIList& list = Make(shape);
    list.OnScroll({});
    // 0.76 lies near item 3 (0.76 times 4 is 3.04) but not on it, so both the delayed selection
    // and the snap to 0.75 can be seen.
    SetPosition(0.76f);
    for (int i = 0; i < 27; ++i) Frame();  // 0.45 s
    EXPECT_EQ(list.SelectedIndex(), 0);
    EXPECT_EQ(Position(list), 0.76f);
    for (int i = 0; i < 6; ++i) Frame();  // 0.55 s
    EXPECT_EQ(list.SelectedIndex(), 3);
    Settle(list);
    EXPECT_EQ(Position(list), 0.75f);
}

// --- Lists that cannot work ---

TEST_F(UIListTest, BothAxesAreRefusedOnStart) {
    // The second round gives the list no scroll view. The one it adds itself scrolls along both
    // axes, so it is refused with the same error.
    for (const bool withScrollView : {true, false}) {
        SCOPED_TRACE(withScrollView ? "both axes on" : "no scroll view: one is added");
        errors_.clear();
        ListShape shape;
        shape.vertical = true;
        shape.withScrollView = withScrollView;
        UIList& list = Make(shape);
        EXPECT_NE(list.Owner().GetComponent<ScrollView>(), nullptr);
        // Comparing the whole vector also shows that the error is reported once and that no other
        // error comes with it.
        EXPECT_EQ(errors_, std::vector<std::string>{
                               "UIList is not supported ScrollRect vertical && horizontal"});
        EXPECT_TRUE(Field(list, "isToFit", "false"));
        engine_.Destroy(engine_.Find("Canvas"));
        Frame();
    }
}

// With one item there are no steps between items, so dividing the index by that number would be 0
// / 0. The check for NaN covers this case, and the stored 0.3 has to survive a full second of
// frames.
TEST_F(UIListTest, AListOfOneItemNeverMovesByItself) {
    ListShape shape;
    shape.items = 1;
    UIList& list = Make(shape);
    SetPosition(0.3f);  // the content is no larger than the view: the position is only stored
    list.OnBeginDrag({});
    list.OnEndDrag({});
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_EQ(list.SelectedIndex(), 0);
    EXPECT_TRUE(Field(list, "isToFit", "false"));
    EXPECT_FALSE(std::isnan(Position(list)));
    EXPECT_EQ(Position(list), 0.3f);
}

}  // namespace
}  // namespace vesmara
