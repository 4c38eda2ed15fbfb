// The click handler: which taps raise it (on the element or a picture inside it, not on a button
// inside it, not when the finger leaves or drags a scroll view), what its listeners receive, and
// the handlers the screen data names.
#include "shell/ClickHandler.h"

#include <gtest/gtest.h>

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

// Counts the no-argument calls the screen data binds to it.
class Counter : public Component {
public:
    int calls = 0;
    void OnCalled() { ++calls; }
    // Publishes OnCalled under the name that the card's clickHandler entry gives, so the call
    // comes through the screen data and not from test code.
    static void Describe(Binding<Counter>& b) { b.Handler("OnCalled", &Counter::OnCalled); }
};

// Built on the first call and never deleted, so the one registry outlives the engines of the
// fixtures that share it.
const Registry& Types() {
    static const Registry* registry = [] {
        auto* r = new Registry;
        RegisterGuideTypes(*r);
        r->Register<Counter>("Counter");
        return r;
    }();
    return *registry;
}

// With anchors and pivot at 0, anchoredPosition is the lowest corner within the parent and
// sizeDelta the full size: Rect(300, 0, 100, 200) covers x 300 to 400 and y 0 to 200.
json Rect(float x, float y, float w, float h) {
    return {{"type", "RectTransform"}, {"anchorMin", {0, 0}},        {"anchorMax", {0, 0}},
            {"pivot", {0, 0}},         {"anchoredPosition", {x, y}}, {"sizeDelta", {w, h}}};
}

// A card (0..400 x 0..200) with a click handler, a picture inside it (0..100) and a button
// inside it (300..400); beside it, a scroll view (500..900) holding a second card.
json Screen() {
    // The clickHandler entry targets the card's own id, where the Counter sits, so a click reaches
    // both the bound handler and the listeners added in code.
    json card = {
        {"name", "Card"},
        {"id", "card"},
        {"components",
         {Rect(0, 0, 400, 200),
          {{"type", "Image"}},
          {{"type", "ClickHandler"},
           {"clickHandler", {{{"target", "card"}, {"handler", "OnCalled"}}}}},
          {{"type", "Counter"}}}},
        {"children",
         {{{"name", "Picture"}, {"components", {Rect(0, 0, 100, 200), {{"type", "Image"}}}}},
          {{"name", "Inner"},
           {"components", {Rect(300, 0, 100, 200), {{"type", "Image"}}, {{"type", "Button"}}}}}}}};
    // The content is 1200 wide in a view of 400, which leaves 800 to scroll sideways.
    json scrolled = {
        {"name", "Scroller"},
        {"components",
         {Rect(500, 0, 400, 200),
          {{"type", "Image"}},
          {{"type", "ScrollView"}, {"content", "content"}, {"vertical", false}}}},
        {"children",
         {{{"name", "Content"},
           {"id", "content"},
           {"components", {Rect(0, 0, 1200, 200)}},
           {"children",
            {{{"name", "Card2"},
              {"components",
               {Rect(0, 0, 400, 200), {{"type", "Image"}}, {{"type", "ClickHandler"}}}}}}}}}}};
    return json::array({{{"name", "Canvas"},
                         {"components", {{{"type", "Canvas"}}}},
                         {"children", {card, scrolled}}}});
}

class ClickHandlerTest : public ::testing::Test {
protected:
    ClickHandlerTest()
        : resources_(std::filesystem::temp_directory_path()), engine_(Types(), resources_, prefs_) {
        // The canvas has no scaler, so the strokes use the same units as the rectangles.
        engine_.GetDisplay().HostSetSize(1080, 1920);
        BuildResult built = BuildFromJson(engine_, {{"objects", Screen()}}, "click.json");
        EXPECT_TRUE(built.Ok()) << built.error;
        for (const auto& root : built.roots) engine_.Attach(root, nullptr);
        Frame({});
        // Both cards report to clicked_ by name, which is how a case tells Card from Card2.
        for (const char* name : {"Canvas/Card", "Canvas/Scroller/Content/Card2"}) {
            SceneObject* o = engine_.Find(name);
            o->GetComponent<ClickHandler>()->AddClickHandler(
                [this](SceneObject* element) { clicked_.push_back(element->Name()); });
        }
    }

    // Touches are queued ahead of the pointer update, and both before Step, so the update works on
    // this frame's touches.
    void Frame(std::vector<TouchPoint> touches) {
        if (!touches.empty()) engine_.QueueTouches(std::move(touches));
        engine_.QueueInput([this](Engine& e) { pointer_.Update(e); });
        engine_.Step();
    }
    // Down at `from`, moved to each point a frame apart, up at the last one.
    void Stroke(std::vector<glm::vec2> points) {
        // The place in the list decides the phase: three points give Began, Moved, Ended, and two
        // give Began, Ended. A single point would only begin, so a tap is written as its point
        // twice.
        for (size_t i = 0; i < points.size(); ++i) {
            TouchPoint t;
            t.position = points[i];
            t.phase = i == 0                   ? TouchPhase::Began
                      : i + 1 == points.size() ? TouchPhase::Ended
                                               : TouchPhase::Moved;
            Frame({t});
        }
    }
    int BoundCalls() { return engine_.Find("Canvas/Card")->GetComponent<Counter>()->calls; }

    ResourceStore resources_;
    MemoryPreferences prefs_;
    // Constructed from resources_ and prefs_, so it must stay declared below them.
    Engine engine_;
    PointerSystem pointer_;
    std::vector<std::string> clicked_;
};

TEST_F(ClickHandlerTest, TapsRaiseTheEventWithTheElement) {
    struct Case {
        const char* what;
        std::vector<glm::vec2> stroke;
        std::vector<std::string> clicked;
    };
    // The wobble strays 30 sideways and still counts as a tap. The drag ends 60 from its start but
    // still over Card2, so it is the scrolling that cancels the click and not leaving the card.
    const Case cases[] = {
        {"a tap on the card", {{200, 100}, {200, 100}}, {"Card"}},
        {"a tap on the picture inside it", {{50, 100}, {50, 100}}, {"Card"}},
        {"a small wobble stays a tap", {{200, 100}, {230, 110}, {220, 100}}, {"Card"}},
        {"a tap on the button inside it", {{350, 100}, {350, 100}}, {}},
        {"down on the card, up outside", {{200, 100}, {200, 400}, {200, 400}}, {}},
        {"down outside, up on the card", {{200, 400}, {200, 100}, {200, 100}}, {}},
        {"a tap on the card in the scroll view", {{700, 100}, {700, 100}}, {"Card2"}},
        {"a drag of the scroll view", {{700, 100}, {680, 100}, {640, 100}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clicked_.clear();
        // The Counter keeps its total through the cases, so the check uses the difference.
        const int boundBefore = BoundCalls();
        Stroke(c.stroke);
        EXPECT_EQ(clicked_, c.clicked);
        // Only Card has a bound handler; a click on Card2 fills clicked_ but must leave the count
        // as it was.
        const bool cardClicked = !c.clicked.empty() && c.clicked[0] == "Card";
        EXPECT_EQ(BoundCalls() - boundBefore, cardClicked ? 1 : 0);
        // put the scroll view back for the next case
        engine_.Find("Canvas/Scroller")->GetComponent<ScrollView>()->SetNormalizedPosition({0, 0});
    }
}

TEST_F(ClickHandlerTest, EveryListenerGetsTheElementInOrder) {
    ClickHandler* handler = engine_.Find("Canvas/Card")->GetComponent<ClickHandler>();
    std::vector<std::string> order;
    handler->AddClickHandler([&](SceneObject* o) { order.push_back("second:" + o->Name()); });
    handler->AddClickHandler([&](SceneObject* o) { order.push_back("third:" + o->Name()); });
    // Raises the click directly, without touches. The fixture's own listener was added before the
    // two here, so three listeners and the bound handler have to run.
    handler->OnPointerClick({});
    EXPECT_EQ(clicked_, std::vector<std::string>{"Card"});
    EXPECT_EQ(order, (std::vector<std::string>{"second:Card", "third:Card"}));
    EXPECT_EQ(BoundCalls(), 1);
}

TEST_F(ClickHandlerTest, ADisabledHandlerTakesNoTaps) {
    // The same tap raises the event in the first case above, so the silence here comes from
    // SetEnabled alone.
    engine_.Find("Canvas/Card")->GetComponent<ClickHandler>()->SetEnabled(false);
    Stroke({{200, 100}, {200, 100}});
    EXPECT_TRUE(clicked_.empty());
    EXPECT_EQ(BoundCalls(), 0);
}

}  // namespace
}  // namespace vesmara
