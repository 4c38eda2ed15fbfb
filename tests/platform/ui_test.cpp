/*
 * Checks the UI layer from the outside: screens are written as JSON, built into objects, attached
 * to an engine and then probed with points, taps and touches. The small helpers compose the JSON,
 * the fixture loads it and drives the pointer system, and the tests read back fields, rectangles
 * and the names of pressed controls. Presses land in one static list that outlives a test, so the
 * fixture empties it before each one. Scroll tests add a ready-made list to that fixture. Label
 * tests compare against widths taken from the shared text metrics, so they hold for whichever font
 * is installed.
 */
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/detail/RichText.h"
#include "platform/detail/ScreenBuilder.h"
#include "platform/engine.h"
#include "platform/platform_types.h"

namespace vesmara {
namespace {

using nlohmann::json;

// Appends its object's name to Presses() when a bound control calls it.
class Recorder : public Component {
public:
    // One list serves all recorders, and tests push their own marks into it as well, so the order
    // between bound handlers and code listeners can be read from a single sequence.
    static std::vector<std::string>& Presses() {
        static std::vector<std::string> presses;
        return presses;
    }
    void OnPressed() { Presses().push_back(Owner().Name()); }
    // The string is the name screen data uses to reach the method, so it must stay equal to the
    // handler name written by Binding() below.
    static void Describe(Binding<Recorder>& b) { b.Handler("OnPressed", &Recorder::OnPressed); }
};

// The static is filled by a lambda on the first call and the registry is never deleted, so the
// reference handed to each engine stays valid however late that engine is destroyed.
const Registry& Types() {
    static const Registry* registry = [] {
        auto* r = new Registry;
        RegisterPlatformTypes(*r);
        r->Register<Recorder>("Recorder");
        return r;
    }();
    return *registry;
}

// --- Screen data helpers: a canvas without a scaler has canvas units of one pixel ---

json RectAt(float x, float y, float w, float h) {
    // With both anchors and the pivot at zero, x and y are the offset of the bottom-left corner
    // from the parent's, and sizeDelta is the full size because the anchors coincide. RectAt(100,
    // 100, 400, 200) under a plain canvas covers x 100 to 500 and y 100 to 300; the hit points in
    // the tests are worked out from this.
    return {{"type", "RectTransform"}, {"anchorMin", {0, 0}},        {"anchorMax", {0, 0}},
            {"pivot", {0, 0}},         {"anchoredPosition", {x, y}}, {"sizeDelta", {w, h}}};
}

// The target is an object's name; the loader finds the component on that object that offers the
// handler. This function hides the Binding template for the code after it, which is why Recorder,
// whose Describe needs the template, is declared first.
json Binding(const std::string& target) {
    return json::array({{{"target", target}, {"handler", "OnPressed"}}});
}

// The button is bound to a Recorder on its own object, so a press reports the button's own name.
// The Image gives it a picture that can block touches even when the button component is off.
json ButtonAt(const std::string& name, float x, float y, float w, float h,
              json buttonFields = json::object(), json children = json::array()) {
    json button = {{"type", "Button"}, {"onClick", Binding(name)}};
    // Merged last, so the caller's fields add to the defaults or replace them; {"enabled", false}
    // leaves the binding in place.
    button.update(buttonFields);
    return {
        {"name", name},
        {"components", {RectAt(x, y, w, h), {{"type", "Image"}}, button, {{"type", "Recorder"}}}},
        {"children", children}};
}

// There is no control here, so a hit on this picture counts for a button above it in the tree, or
// for none at all.
json ImageAt(const std::string& name, float x, float y, float w, float h, bool raycastTarget) {
    return {{"name", name},
            {"components",
             {RectAt(x, y, w, h), {{"type", "Image"}, {"raycastTarget", raycastTarget}}}}};
}

// The canvas gets no scaler, so children placed with RectAt are in screen pixels. The given fields
// override the canvas entry in the same way as in ButtonAt.
json CanvasObject(const std::string& name, json canvasFields, json children) {
    json canvas = {{"type", "Canvas"}};
    canvas.update(canvasFields);
    return {{"name", name}, {"components", {canvas}}, {"children", children}};
}

// GoogleTest creates a new fixture object for each test, so each starts with an empty scene and a
// pointer system that follows no finger.
class UiTest : public ::testing::Test {
protected:
    UiTest()
        : resources_(std::filesystem::temp_directory_path()), engine_(Types(), resources_, prefs_) {
        // The list is static and would otherwise carry presses over from the previous test in the
        // same process.
        Recorder::Presses().clear();
    }

    // Builds the objects from screen data and adds them to the scene.
    void Load(const json& objects) {
        // A failed build is reported with its error but does not stop the test here; a later
        // Find() for the absent object then throws.
        BuildResult built = BuildFromJson(engine_, {{"objects", objects}}, "ui_test.json");
        EXPECT_TRUE(built.Ok()) << built.error;
        for (const auto& root : built.roots) engine_.Attach(root, nullptr);
    }

    // An empty string stands for "no control", whether the point met nothing or met a picture that
    // blocks.
    std::string HitName(glm::vec2 point) {
        Component* c = pointer_.HitTest(engine_, point);
        return c ? c->Owner().Name() : "";
    }

    // Inactive objects are found too, so a test can switch a hidden one on. A wrong path throws,
    // which fails the test at once instead of passing a null pointer on.
    SceneObject& Find(std::string_view path) {
        SceneObject* o = engine_.FindIncludingInactive(path);
        if (!o) throw std::runtime_error("no object " + std::string(path));
        return *o;
    }

    // Each call hands over a single finger, in a span over a local that is valid only during the
    // call. A finger not mentioned must keep its state: the two-finger test presses and releases
    // finger 2 while finger 1 stays down.
    void Touch(int finger, glm::vec2 at, TouchPhase phase) {
        TouchPoint t;
        t.fingerId = finger;
        t.position = at;
        t.phase = phase;
        pointer_.HandleTouches(engine_, std::span<const TouchPoint>(&t, 1));
    }

    // The engine is constructed from the two members before it, so they must be declared first;
    // destruction runs in reverse and they outlive it.
    ResourceStore resources_;
    MemoryPreferences prefs_;
    Engine engine_;
    PointerSystem pointer_;
};

// --- Screen data ---

TEST_F(UiTest, ScreenDataSetsEveryFieldByName) {
    // All the components sit on one object, "Panel", so it can serve as the target of its own
    // bindings and as its own scroll content. ScrollView's "horizontal" is left out on purpose of
    // the reading below: it must come back as true, its default.
    Load(json::array({CanvasObject(
        "Main", {{"renderMode", "Camera"}, {"sortingOrder", 3}},
        json::array(
            {{{"name", "Panel"},
              {"components",
               {{{"type", "RectTransform"},
                 {"anchorMin", {0.1, 0.2}},
                 {"anchorMax", {0.9, 0.8}},
                 {"pivot", {0, 1}},
                 {"anchoredPosition", {5, -6}},
                 {"sizeDelta", {-10, 20}}},
                {{"type", "CanvasScaler"},
                 {"referenceResolution", {720, 1280}},
                 {"matchWidthOrHeight", 0.9}},
                {{"type", "Label"},
                 {"text", "<b>Hi</b>"},
                 {"fontSize", 30},
                 {"color", "#FF000080"},
                 {"alignment", "MiddleCenter"},
                 {"overflow", "Truncate"},
                 {"richText", false},
                 {"lineSpacing", 1.5}},
                {{"type", "Image"}, {"sprite", "Help/Page1"}, {"raycastTarget", false}},
                {{"type", "Button"}, {"interactable", false}, {"onClick", Binding("Panel")}},
                {{"type", "Toggle"}, {"isOn", false}, {"onValueChanged", Binding("Panel")}},
                {{"type", "ScrollView"},
                 {"content", "Panel"},
                 {"normalizedPosition", {0.25, 0.75}},
                 {"vertical", false}},
                {{"type", "Recorder"}}}}}}))}));

    const Canvas* canvas = Find("Main").GetComponent<Canvas>();
    // A null here would be dereferenced by the next checks, so the test stops instead of
    // continuing.
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->renderMode, CanvasRenderMode::Camera);
    EXPECT_EQ(canvas->sortingOrder, 3);

    SceneObject& panel = Find("Main/Panel");
    const auto* rt = panel.GetComponent<RectTransform>();
    ASSERT_NE(rt, nullptr);
    // Values such as 0.1 have no exact binary form and pass from JSON's double to float, so they
    // are compared with tolerance; whole numbers, 0.25 and 0.75 are exact and can use plain
    // equality.
    EXPECT_FLOAT_EQ(rt->anchorMin.x, 0.1f);
    EXPECT_FLOAT_EQ(rt->anchorMin.y, 0.2f);
    EXPECT_FLOAT_EQ(rt->anchorMax.x, 0.9f);
    EXPECT_FLOAT_EQ(rt->anchorMax.y, 0.8f);
    EXPECT_EQ(rt->pivot, glm::vec2(0, 1));
    EXPECT_EQ(rt->anchoredPosition, glm::vec2(5, -6));
    EXPECT_EQ(rt->sizeDelta, glm::vec2(-10, 20));

    const auto* scaler = panel.GetComponent<CanvasScaler>();
    EXPECT_EQ(scaler->referenceResolution, glm::vec2(720, 1280));
    EXPECT_FLOAT_EQ(scaler->matchWidthOrHeight, 0.9f);

    const auto* label = panel.GetComponent<Label>();
    EXPECT_EQ(label->text, "<b>Hi</b>");
    EXPECT_EQ(label->fontSize, 30);
    EXPECT_FLOAT_EQ(label->color.r, 1.0f);
    EXPECT_FLOAT_EQ(label->color.g, 0.0f);
    // The last two hex digits are alpha: 80 is 128 of 255, about 0.502, not exactly one half.
    EXPECT_NEAR(label->color.a, 128.0f / 255.0f, 1e-6f);
    EXPECT_EQ(label->alignment, TextAlignment::MiddleCenter);
    EXPECT_EQ(label->overflow, TextOverflow::Truncate);
    EXPECT_FALSE(label->richText);
    EXPECT_FLOAT_EQ(label->lineSpacing, 1.5f);

    const auto* image = panel.GetComponent<Image>();
    EXPECT_EQ(image->sprite, "Help/Page1");
    EXPECT_FALSE(image->raycastTarget);

    const auto* button = panel.GetComponent<Button>();
    EXPECT_FALSE(button->interactable);
    ASSERT_EQ(button->onClick.size(), 1u);
    EXPECT_EQ(button->onClick[0].handler, "OnPressed");
    // The data names an object, but the binding resolves to the component on it that has the
    // handler. The scroll view's content below resolves to the object itself.
    EXPECT_EQ(button->onClick[0].target.Get(), panel.GetComponent<Recorder>());

    auto* toggle = panel.GetComponent<Toggle>();
    EXPECT_FALSE(toggle->isOn);
    ASSERT_EQ(toggle->onValueChanged.size(), 1u);

    const auto* scroll = panel.GetComponent<ScrollView>();
    EXPECT_EQ(scroll->content.Get(), &panel);
    EXPECT_EQ(scroll->normalizedPosition, glm::vec2(0.25f, 0.75f));
    EXPECT_TRUE(scroll->horizontal);
    EXPECT_FALSE(scroll->vertical);

    // The bound handler is the one the data named.
    toggle->SetIsOn(true);
    // A single entry shows that the toggle's binding ran once and that the button, bound to the
    // same recorder, was not set off.
    EXPECT_EQ(Recorder::Presses(), std::vector<std::string>{"Panel"});
}

TEST_F(UiTest, BadFieldValuesNameTheProblem) {
    struct Case {
        json component;
        std::string message;
    };
    // Each component is put alone on an object named "Thing". That is why the button case fails:
    // its target exists but carries no Recorder, so nothing there offers "OnPressed". A value of
    // the wrong type, such as true for an alignment, gets the same list of accepted words as a
    // misspelt one.
    const std::vector<Case> cases = {
        {{{"type", "Label"}, {"overflow", "Clip"}}, "expected one of Wrap, Overflow, Truncate"},
        {{{"type", "Canvas"}, {"renderMode", "World"}}, "expected one of Overlay, Camera"},
        {{{"type", "Label"}, {"alignment", true}}, "expected one of UpperLeft"},
        {{{"type", "RectTransform"}, {"anchorMin", json::array({0.5})}},
         "expected an array of 2 numbers"},
        {{{"type", "Button"}, {"onClick", Binding("Thing")}}, "unknown handler \"OnPressed\""},
        {{{"type", "Label"}, {"fontSize", 12.5}}, "expected an integer"},
        {{{"type", "Image"}, {"raycast", true}}, "unknown field \"raycast\" of Image"},
    };
    for (const Case& c : cases) {
        const json objects = json::array({{{"name", "Thing"}, {"components", {c.component}}}});
        BuildResult built = BuildFromJson(engine_, {{"objects", objects}}, "bad.json");
        // Only a fragment of the error is looked for, so the text around it may change without
        // touching these cases.
        EXPECT_NE(built.error.find(c.message), std::string::npos)
            << c.component.dump() << " gave: " << built.error;
    }
}

// --- Layout through the tree ---

TEST_F(UiTest, RectanglesFollowTheCanvasScalerAndTheScreen) {
    // The corner's anchors and pivot are all (1, 1), so its top and right edges stay on the
    // canvas's edges and only its left and bottom edges move with the scale.
    Load(json::array({{{"name", "Main"},
                       {"components",
                        {{{"type", "Canvas"}},
                         {{"type", "CanvasScaler"},
                          {"referenceResolution", {1080, 1920}},
                          {"matchWidthOrHeight", 1.0}}}},
                       {"children",
                        {{{"name", "Corner"},
                          {"components",
                           {{{"type", "RectTransform"},
                             {"anchorMin", {1, 1}},
                             {"anchorMax", {1, 1}},
                             {"pivot", {1, 1}},
                             {"sizeDelta", {200, 100}}},
                            {{"type", "Button"}, {"onClick", Binding("Corner")}},
                            {{"type", "Recorder"}}}}}}}}}));
    auto* corner = Find("Main/Corner").GetComponent<RectTransform>();
    const auto* canvas = Find("Main").GetComponent<Canvas>();

    // 1080 by 2280 against 1080 by 1920, following the height.
    EXPECT_FLOAT_EQ(canvas->ScaleFactor(), 1.1875f);
    // The canvas size is the screen divided by the factor: 1080 / 1.1875 is about 909.47 units
    // wide, and 2280 / 1.1875 is 1920 high. The corner's left edge is then 909.47 - 200 = 709.47
    // and its bottom 1920 - 100 = 1820.
    EXPECT_NEAR(canvas->Size().x, 1080.0f / 1.1875f, 1e-3f);
    EXPECT_NEAR(canvas->Size().y, 1920.0f, 1e-3f);
    const Rect inCanvas = corner->CanvasRect();
    EXPECT_NEAR(inCanvas.x, 1080.0f / 1.1875f - 200.0f, 1e-3f);
    EXPECT_NEAR(inCanvas.y, 1820.0f, 1e-3f);
    // The same rectangle in pixels is multiplied by the factor: 200 becomes 237.5 and 100 becomes
    // 118.75, so it starts at x 842.5 and y 2161.25.
    const Rect inPixels = corner->ScreenRect();
    EXPECT_NEAR(inPixels.x, 1080.0f - 237.5f, 1e-3f);
    EXPECT_NEAR(inPixels.y, 2280.0f - 118.75f, 1e-3f);
    EXPECT_NEAR(inPixels.width, 237.5f, 1e-3f);
    EXPECT_NEAR(inPixels.height, 118.75f, 1e-3f);
    EXPECT_EQ(HitName({1075, 2275}), "Corner");
    EXPECT_EQ(HitName({835, 2275}), "") << "left of the scaled rectangle";

    // Scripts read the factor and the rectangle by name.
    auto* scaler = Find("Main").GetComponent<CanvasScaler>();
    // A rectangle is matched as four words in the order x, y, width, height.
    const std::vector<std::string> factor{"1.1875"}, rect{"842.5", "2161.25", "237.5", "118.75"};
    EXPECT_TRUE(scaler->Type().FindField("scaleFactor")->matches(scaler, factor));
    EXPECT_TRUE(corner->Type().FindField("screenRect")->matches(corner, rect));

    // Turned to landscape the same corner shrinks to the shorter height.
    engine_.GetDisplay().HostSetOrientation(ScreenOrientation::LandscapeLeft);
    EXPECT_FLOAT_EQ(canvas->ScaleFactor(), 0.5625f);
    const Rect turned = corner->ScreenRect();
    EXPECT_NEAR(turned.x, 2280.0f - 112.5f, 1e-3f);
    EXPECT_NEAR(turned.y, 1080.0f - 56.25f, 1e-3f);
    EXPECT_NEAR(turned.width, 112.5f, 1e-3f);
    EXPECT_EQ(HitName({2275, 1075}), "Corner");
}

// --- Hit testing ---

TEST_F(UiTest, HitTestFindsTheTopMostControlAndHonoursBlockers) {
    // Later siblings lie on top of earlier ones, so the order of this list matters: "Shield"
    // covers part of "Under" only because it comes after it, and "Popup" comes last so that it
    // covers the others once it is switched on.
    Load(json::array({CanvasObject(
        "Main", json::object(),
        json::array({
            ButtonAt("Back", 100, 100, 400, 200),
            ButtonAt("Front", 300, 150, 400, 200),
            ButtonAt("Locked", 100, 600, 200, 200, {{"interactable", false}}),
            {{"name", "Hidden"},
             {"active", false},
             {"children", json::array({ButtonAt("HiddenButton", 400, 600, 200, 200)})}},
            // A picture that is the button's child presses the button, even past its edge.
            ButtonAt("Card", 100, 1000, 300, 200, json::object(),
                     json::array({ImageAt("Icon", 250, 50, 100, 100, true)})),
            ButtonAt("Under", 600, 1000, 300, 200),
            ImageAt("Shield", 700, 1000, 300, 200, true),
            ButtonAt("Open", 600, 1400, 300, 200),
            ImageAt("Glass", 600, 1400, 300, 200, false),
            // A switched-off button component presses nothing; its picture still blocks.
            ButtonAt("Off", 100, 1400, 300, 200, {{"enabled", false}}),
            // A switched-off canvas inside the main one: neither shown nor blocking.
            CanvasObject("Popup", {{"enabled", false}},
                         json::array({ButtonAt("PopupButton", 0, 0, 1080, 300)})),
        }))}));

    struct Case {
        glm::vec2 point;
        std::string control;  // empty: nothing pressed
    };
    // Back spans x 100 to 500 and Front x 300 to 700, so (400, 200) is in both and the later one
    // wins. Card ends at x 400, but its Icon spans 350 to 450, so (420, 1100) still gives Card.
    // Shield starts at x 700, which leaves Under free at 620 and blocked at 800. Locked is
    // returned although it cannot be pressed: refusing is left to the tap.
    const std::vector<Case> cases = {
        {{150, 150}, "Back"},   {{400, 200}, "Front"}, {{650, 320}, "Front"}, {{150, 320}, ""},
        {{150, 650}, "Locked"}, {{450, 650}, ""},      {{200, 1100}, "Card"}, {{420, 1100}, "Card"},
        {{620, 1100}, "Under"}, {{800, 1100}, ""},     {{700, 1500}, "Open"}, {{150, 1450}, ""},
        {{1000, 2000}, ""},     {{-1, 150}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HitName(c.point), c.control) << "at " << c.point.x << "," << c.point.y;

    // Switched on, the popup covers the bottom of the screen.
    Find("Main/Popup").GetComponent<Canvas>()->SetEnabled(true);
    EXPECT_EQ(HitName({400, 200}), "PopupButton");
    EXPECT_EQ(HitName({150, 650}), "Locked");
    // HiddenButton was never inactive itself, so activating its parent is enough. The parent has
    // no RectTransform, and the button is still placed relative to the canvas.
    Find("Main/Hidden").SetActive(true);
    EXPECT_EQ(HitName({450, 650}), "HiddenButton");

    // Switching the main canvas off hides the popup inside it as well.
    const Canvas* popup = Find("Main/Popup").GetComponent<Canvas>();
    EXPECT_TRUE(popup->Shown());
    // The popup's own flag stays on; Shown() has to take the canvases above it into account, and
    // the hit test and the element list have to agree with it.
    Find("Main").GetComponent<Canvas>()->SetEnabled(false);
    EXPECT_FALSE(popup->Shown());
    EXPECT_EQ(HitName({400, 200}), "");
    EXPECT_TRUE(CollectUiElements(engine_).empty());
}

TEST_F(UiTest, CanvasesStackByModeThenSortingOrderThenTreeOrder) {
    // All four buttons cover the same square, so nothing but the canvas order can decide which one
    // is hit.
    const auto full = [](const std::string& name) {
        return json::array({ButtonAt(name, 0, 0, 500, 500)});
    };
    // The camera canvas has the highest sortingOrder, 10, yet must come out last, because the mode
    // is compared before the order. First and Second tie at 1, and the later one in the tree is on
    // top.
    Load(json::array({
        CanvasObject("Raised", {{"sortingOrder", 2}}, full("RaisedButton")),
        CanvasObject("CameraCanvas", {{"renderMode", "Camera"}, {"sortingOrder", 10}},
                     full("CameraButton")),
        CanvasObject("First", {{"sortingOrder", 1}}, full("FirstButton")),
        CanvasObject("Second", {{"sortingOrder", 1}}, full("SecondButton")),
    }));

    // Each step switches the top canvas off and shows what is under it.
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"Raised", "RaisedButton"},
        {"Second", "SecondButton"},
        {"First", "FirstButton"},
        {"CameraCanvas", "CameraButton"},
        {"", ""},
    };
    for (const auto& [top, expected] : steps) {
        EXPECT_EQ(HitName({250, 250}), expected);
        // The check comes before the switch, so each row sees the state left by the rows above it.
        // The last row has no canvas to switch and only confirms that nothing is left.
        if (!top.empty()) Find(top).GetComponent<Canvas>()->SetEnabled(false);
    }

    // A canvas on an inactive object counts as switched off too.
    Find("First").GetComponent<Canvas>()->SetEnabled(true);
    EXPECT_EQ(HitName({250, 250}), "FirstButton");
    Find("First").SetActive(false);
    EXPECT_EQ(HitName({250, 250}), "");
}

// --- Presses ---

TEST_F(UiTest, TapPressesOnlyInteractableActiveControls) {
    Load(json::array({CanvasObject(
        "Main", json::object(),
        json::array({ButtonAt("Back", 100, 100, 400, 200), ButtonAt("Front", 300, 150, 400, 200),
                     ButtonAt("Locked", 100, 600, 200, 200, {{"interactable", false}})}))}));
    // Back lies under the same point; the single entry checked below shows that a tap does not
    // reach through to it.
    EXPECT_TRUE(pointer_.Tap(engine_, {400, 200}));
    EXPECT_FALSE(pointer_.Tap(engine_, {150, 650})) << "not interactable";
    EXPECT_FALSE(pointer_.Tap(engine_, {900, 900})) << "nothing there";
    EXPECT_EQ(Recorder::Presses(), std::vector<std::string>{"Front"});

    // Code may press too, with listeners after the data's bindings; an inactive button refuses.
    auto* back = Find("Main/Back").GetComponent<Button>();
    back->AddListener([] { Recorder::Presses().push_back("listener"); });
    EXPECT_TRUE(back->Press());
    EXPECT_EQ(Recorder::Presses(), (std::vector<std::string>{"Front", "Back", "listener"}));
    Find("Main/Back").SetActive(false);
    // The refusal covers the listener too: the list keeps its three entries.
    EXPECT_FALSE(back->Press());
    EXPECT_EQ(Recorder::Presses().size(), 3u);
    EXPECT_EQ(HitName({150, 150}), "") << "an inactive button is not hit";
}

TEST_F(UiTest, APressIsADownAndUpOnTheSameControl) {
    Load(json::array({CanvasObject(
        "Main", json::object(),
        json::array({ButtonAt("Back", 100, 100, 400, 200), ButtonAt("Front", 300, 150, 400, 200),
                     ButtonAt("Other", 100, 600, 400, 200)}))}));
    // Back and Front overlap between x 300 and 500, so each point is chosen where only one button
    // lies: 150 is left of Front, and 600 is right of Back.
    const glm::vec2 back{150, 150}, front{600, 250}, other{150, 650};

    Touch(0, back, TouchPhase::Began);
    Touch(0, back + glm::vec2(30, 5), TouchPhase::Moved);
    Touch(0, back + glm::vec2(30, 5), TouchPhase::Ended);
    EXPECT_EQ(Recorder::Presses(), std::vector<std::string>{"Back"}) << "moving within it is fine";

    Recorder::Presses().clear();
    Touch(0, back, TouchPhase::Began);
    Touch(0, other, TouchPhase::Ended);
    Touch(0, front, TouchPhase::Began);
    Touch(0, front, TouchPhase::Canceled);
    // The cancel must have dropped the finger's record. If it were kept, this release on the very
    // button where the touch began would count as a press.
    Touch(0, front, TouchPhase::Ended);
    Touch(0, other, TouchPhase::Ended);  // no finger down
    EXPECT_TRUE(Recorder::Presses().empty()) << "released elsewhere, cancelled, or never down";

    // Two fingers are followed apart.
    Touch(1, back, TouchPhase::Began);
    Touch(2, front, TouchPhase::Began);
    Touch(2, front, TouchPhase::Ended);
    Touch(1, back, TouchPhase::Ended);
    // The order is that of the releases, not of the touches: finger 1 went down first but came up
    // last.
    EXPECT_EQ(Recorder::Presses(), (std::vector<std::string>{"Front", "Back"}));
}

TEST_F(UiTest, ToggleFlipsOnTapAndReportsOnlyChanges) {
    Load(json::array({CanvasObject(
        "Main", json::object(),
        json::array({{{"name", "Alarm"},
                      {"components",
                       {RectAt(0, 0, 200, 100),
                        {{"type", "Toggle"}, {"isOn", true}, {"onValueChanged", Binding("Alarm")}},
                        {{"type", "Recorder"}}}}}}))}));
    auto* toggle = Find("Main/Alarm").GetComponent<Toggle>();
    std::vector<bool> seen;
    // The bound handler takes no argument and records only the name, so the listener is added to
    // see which value was reported.
    toggle->AddListener([&seen](bool on) { seen.push_back(on); });

    EXPECT_TRUE(pointer_.Tap(engine_, {50, 50}));
    EXPECT_FALSE(toggle->isOn);
    toggle->SetIsOn(false);  // no change: no call
    toggle->interactable = false;
    EXPECT_FALSE(pointer_.Tap(engine_, {50, 50}));
    EXPECT_FALSE(toggle->isOn);
    toggle->SetIsOn(true);  // code sets it even when the visitor cannot
    // Changes the value without a call, which also leaves the toggle off so that the script call
    // below is a real change.
    toggle->SetIsOnWithoutNotify(false);
    EXPECT_FALSE(toggle->isOn);
    EXPECT_EQ(Recorder::Presses(), (std::vector<std::string>{"Alarm", "Alarm"}));
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));

    // Scripts set it through the same door, and a bad word changes nothing.
    const OperationInfo* setIsOn = toggle->Type().FindOperation("SetIsOn");
    ASSERT_NE(setIsOn, nullptr);
    const std::vector<std::string> on{"true"}, maybe{"maybe"};
    ScriptArgs onArgs(on);
    EXPECT_EQ(setIsOn->call(toggle, onArgs), "");
    EXPECT_TRUE(toggle->isOn);
    ScriptArgs badArgs(maybe);
    EXPECT_NE(setIsOn->call(toggle, badArgs), "");
    EXPECT_TRUE(toggle->isOn);
    // Only one value was added since the last check: the good word was reported once and the bad
    // one not at all.
    EXPECT_EQ(seen, (std::vector<bool>{false, true, true}));
}

// --- Scroll views ---

class ScrollViewTest : public UiTest {
protected:
    // A 400 by 400 window at (100, 100) onto a list 1000 high; the list's top item starts at
    // the window's top, its bottom item 900 lower.
    void SetUp() override {
        // Anchored along the parent's top edge with the pivot at the top, an item takes the full
        // width of the list (sizeDelta.x is 0) and hangs down 100. An offset of -900 therefore
        // fills the last 100 of the content's 1000.
        const auto item = [](const std::string& name, float top) {
            return json{{"name", name},
                        {"components",
                         {{{"type", "RectTransform"},
                           {"anchorMin", {0, 1}},
                           {"anchorMax", {1, 1}},
                           {"pivot", {0.5, 1}},
                           {"anchoredPosition", {0, top}},
                           {"sizeDelta", {0, 100}}},
                          {{"type", "Image"}},
                          {{"type", "Button"}, {"onClick", Binding(name)}},
                          {{"type", "Recorder"}}}}};
        };
        json content = {{"name", "Content"},
                        {"components",
                         {{{"type", "RectTransform"},
                           {"anchorMin", {0, 1}},
                           {"anchorMax", {1, 1}},
                           {"pivot", {0.5, 1}},
                           {"sizeDelta", {0, 1000}}}}},
                        {"children", json::array({item("Top", 0), item("Bottom", -900)})}};
        // The window has a picture of its own, so a point in it that misses the items hits that
        // picture and gives no control. The content starts with its top at y 500 and its bottom at
        // -500.
        json list = {{"name", "List"},
                     {"components",
                      {RectAt(100, 100, 400, 400),
                       {{"type", "Image"}},
                       {{"type", "ScrollView"}, {"content", "Content"}, {"horizontal", false}}}},
                     {"children", json::array({content})}};
        Load(json::array({CanvasObject("Main", json::object(), json::array({list}))}));
        scroll_ = Find("Main/List").GetComponent<ScrollView>();
        content_ = Find("Main/List/Content").GetComponent<RectTransform>();
    }

    // Both point into the scene that engine_ holds; SetUp looks them up after loading, and the
    // fixture does not own them.
    ScrollView* scroll_ = nullptr;
    RectTransform* content_ = nullptr;
};

TEST_F(ScrollViewTest, ScrollMovesTheContentWithinItsEnds) {
    // The range is content minus window: 1000 - 400 = 600 vertically, and 0 horizontally because
    // the widths are equal. Position 1 is the top and 0 the bottom, so the content's lower edge
    // lies at 100 - position * 600.
    EXPECT_EQ(scroll_->ScrollRange(), glm::vec2(0, 600));
    EXPECT_EQ(HitName({300, 450}), "Top");
    EXPECT_EQ(HitName({300, -450}), "") << "Bottom lies below the window, clipped";

    // Dragged up by 300 of 600: half way, and the top item is out of the window above.
    EXPECT_EQ(scroll_->Scroll({0, 300}), glm::vec2(0, 0.5f));
    EXPECT_NEAR(content_->CanvasRect().y, -200.0f, 1e-3f);
    EXPECT_EQ(HitName({300, 750}), "") << "Top is outside the window now";
    EXPECT_EQ(HitName({300, 450}), "") << "the window's own picture is hit, no button";

    // Past the end it stops at the bottom, which is then in the window.
    EXPECT_EQ(scroll_->Scroll({0, 5000}), glm::vec2(0, 0));
    EXPECT_NEAR(content_->CanvasRect().y, 100.0f, 1e-3f);
    EXPECT_EQ(HitName({300, 150}), "Bottom");

    // The horizontal axis is switched off, and a NaN moves nothing.
    EXPECT_EQ(scroll_->Scroll({-300, std::nanf("")}), glm::vec2(0, 0));
    EXPECT_NEAR(content_->CanvasRect().x, 100.0f, 1e-3f);

    // The setter limits the position to 1, the top, and moves the content in the same call: 100 -
    // 600 = -500.
    scroll_->SetNormalizedPosition({0, 2});
    EXPECT_EQ(scroll_->normalizedPosition, glm::vec2(0, 1));
    EXPECT_NEAR(content_->CanvasRect().y, -500.0f, 1e-3f);
}

TEST_F(ScrollViewTest, ContentThatFitsDoesNotScroll) {
    content_->sizeDelta.y = 300;
    // The range stops at 0 instead of going to 300 - 400 = -100. Dividing a drag by that 0 would
    // give infinity, so Scroll() has to leave the position at 1 and the content where it is.
    EXPECT_EQ(scroll_->ScrollRange(), glm::vec2(0, 0));
    const float before = content_->CanvasRect().y;
    EXPECT_EQ(scroll_->Scroll({0, 200}), glm::vec2(0, 1));
    EXPECT_FLOAT_EQ(content_->CanvasRect().y, before);
}

TEST_F(ScrollViewTest, ScrollingWorksInCanvasUnitsUnderAScale) {
    // Doubled about its bottom-left corner: an 800 window onto a list 2000 high.
    Find("Main/List").GetTransform().localScale = {2, 2, 1};
    // The scale applies to window and content alike, so the range doubles to 2000 - 800 = 1200.
    // The drag is given in canvas units, not in the list's own: 600 of 1200 is half way, and the
    // content's lower edge moves to -500.
    EXPECT_EQ(scroll_->ViewportRect(), (Rect{100, 100, 800, 800}));
    EXPECT_EQ(scroll_->ScrollRange(), glm::vec2(0, 1200));
    EXPECT_EQ(scroll_->Scroll({0, 600}), glm::vec2(0, 0.5f));
    EXPECT_NEAR(content_->CanvasRect().y, 100.0f - 600.0f, 1e-3f);
}

TEST_F(ScrollViewTest, StartPlacesTheContentAtTheGivenPosition) {
    // The field is written directly, as loaded data would set it, and this alone does not move the
    // content; the first step has to bring it into place, at 100 - 150 = -50.
    scroll_->normalizedPosition = {0, 0.25f};
    engine_.Step();
    EXPECT_NEAR(content_->CanvasRect().y, 100.0f - 0.25f * 600.0f, 1e-3f);
}

TEST_F(ScrollViewTest, ADragScrollsInsteadOfPressing) {
    Touch(0, {300, 450}, TouchPhase::Began);
    Touch(0, {300, 455}, TouchPhase::Moved);
    EXPECT_EQ(scroll_->normalizedPosition, glm::vec2(0, 1)) << "below the drag threshold";
    // The distance is counted from where the finger went down, 450, so the first 5 that stayed
    // under the threshold are included: 300 / 600 takes the position from 1 to 0.5.
    Touch(0, {300, 750}, TouchPhase::Moved);
    EXPECT_NEAR(scroll_->normalizedPosition.y, 0.5f, 1e-5f) << "follows the finger from its start";
    // The release carries a position of its own, and it still scrolls: 690 is 240 above the start,
    // so 1 - 240 / 600 = 0.6. The touch began on Top, but having become a drag it must not press
    // it.
    Touch(0, {300, 690}, TouchPhase::Ended);
    EXPECT_NEAR(scroll_->normalizedPosition.y, 0.6f, 1e-5f);
    EXPECT_TRUE(Recorder::Presses().empty());

    // A short touch on an item in the window still presses it.
    scroll_->Scroll({0, 5000});
    Touch(0, {300, 130}, TouchPhase::Began);
    Touch(0, {300, 130}, TouchPhase::Ended);
    EXPECT_EQ(Recorder::Presses(), std::vector<std::string>{"Bottom"});
}

// --- Labels, measured with the real font ---

class LabelTest : public UiTest {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the bodies may rely on real
        // character widths.
        if (!TextMetrics::Shared().HasRealFont())
            GTEST_SKIP() << "no usable font on this machine; label measurements need one";
    }
    static float Width(std::string_view visible, float size) {
        return TextMetrics::Shared().MeasureWidth(visible, size);
    }
    // The width of text shown as written, markup included.
    static float RawWidth(std::string_view text, float size) {
        float w = 0;
        // The loop has no increment of its own: DecodeUtf8 moves "at" past the character it read.
        // The widths are added character by character, so tags count like other text.
        for (size_t at = 0; at < text.size();)
            w += TextMetrics::Shared().Advance(DecodeUtf8(text, at), size);
        return w;
    }
};

TEST_F(LabelTest, MeasuresWhatIsShown) {
    // This label belongs to no object or scene; its visible text and preferred width come from its
    // own fields alone.
    Label label;
    label.fontSize = 40;
    label.text = "<color=#FF0000>Area</color> A reached";
    EXPECT_EQ(label.VisibleText(), "Area A reached");
    EXPECT_FLOAT_EQ(label.PreferredWidth(), Width("Area A reached", 40));
    EXPECT_GT(label.PreferredWidth(), 0.0f);

    label.richText = false;
    EXPECT_EQ(label.VisibleText(), label.text);
    EXPECT_FLOAT_EQ(label.PreferredWidth(), RawWidth(label.text, 40));

    label.richText = true;
    label.text = "short\nthe longer line";
    // With several lines the preferred width is that of the widest one, not the sum.
    EXPECT_FLOAT_EQ(label.PreferredWidth(), Width("the longer line", 40));
    label.fontSize = 0;
    EXPECT_FLOAT_EQ(label.PreferredWidth(), 0.0f);
}

TEST_F(LabelTest, WrapsAtTheWidthByTheOverflowMode) {
    Label label;
    label.fontSize = 40;
    label.text = "<b>Area</b> A reached";
    // Wide enough for either expected line, with 1 to spare for rounding, but too narrow for all
    // three words, so the only fitting break is before "reached".
    const float fitsTwoWords = std::max(Width("Area A", 40), Width("reached", 40)) + 1;
    EXPECT_EQ(label.LinesFor(fitsTwoWords), (std::vector<std::string>{"Area A", "reached"}));
    // Text exactly as wide as the limit still fits and must not wrap.
    EXPECT_EQ(label.LinesFor(Width("Area A reached", 40)),
              std::vector<std::string>{"Area A reached"});
    // A width of 0 means no wrapping, rather than one character to a line.
    EXPECT_EQ(label.LinesFor(0), std::vector<std::string>{"Area A reached"});

    label.overflow = TextOverflow::Overflow;
    EXPECT_EQ(label.LinesFor(fitsTwoWords), std::vector<std::string>{"Area A reached"});

    // Shown as written, the markup takes room of its own.
    label.overflow = TextOverflow::Wrap;
    label.richText = false;
    EXPECT_EQ(label.LinesFor(std::max(RawWidth("<b>Area</b> A", 40), Width("reached", 40)) + 1),
              (std::vector<std::string>{"<b>Area</b> A", "reached"}));

    label.text = "";
    // Empty text gives no lines at all, not one empty line.
    EXPECT_TRUE(label.LinesFor(100).empty());
}

TEST_F(LabelTest, JapaneseWrapsBetweenCharacters) {
    Label label;
    label.fontSize = 20;
    label.text = "観音寺の発掘調査";
    const float em = TextMetrics::Shared().Advance(U'観', 20);
    // The limit below is counted in widths of the first character, which works only if all the
    // others are equally wide, so another kind of font stops the test here.
    for (char32_t c : std::u32string_view(U"音寺の発掘調査"))
        ASSERT_FLOAT_EQ(TextMetrics::Shared().Advance(c, 20), em) << "the font is not full-width";
    // At 3.5 widths three characters fit and a fourth does not, so the eight characters split into
    // 3, 3 and 2 without a space to break at.
    EXPECT_EQ(label.LinesFor(3.5f * em), (std::vector<std::string>{"観音寺", "の発掘", "調査"}));
}

TEST_F(LabelTest, CountsTheCharactersThatFitItsRectangle) {
    const float lineHeight = TextMetrics::Shared().LineHeight(40);
    const float width = std::max(Width("Area A", 40), Width("reached", 40)) + 1;
    // Unlike the labels above, this one needs a scene, because the count depends on the
    // RectTransform beside it. The values loaded here are replaced by each case below.
    Load(json::array(
        {CanvasObject("Main", json::object(),
                      json::array({{{"name", "Text"},
                                    {"components",
                                     {RectAt(0, 0, width, 1.5f * lineHeight),
                                      {{"type", "Label"},
                                       {"fontSize", 40},
                                       {"overflow", "Truncate"},
                                       {"text", "<color=red>Area</color> A reached"}}}}}}))}));
    auto* label = Find("Main/Text").GetComponent<Label>();
    auto* rect = Find("Main/Text").GetComponent<RectTransform>();

    struct Case {
        std::string text;
        bool richText;
        TextOverflow overflow;
        float width;
        float lines;  // the rectangle's height in lines
        size_t visible;
    };
    const std::string marked = "<color=red>Area</color> A reached";
    // Wide enough for the markup alone, too narrow for "A reached".
    const float rawWidth = RawWidth("<b>A</b>", 40) + 1;
    // The last case but one relies on this: if "A reached" fitted on one line, the count would be
    // 9 instead of 1.
    ASSERT_GT(Width("A reached", 40), rawWidth);
    // Truncate keeps whole lines only: 1.5 lines of height show just "Area A", 6 characters. With
    // room for both lines the count is 14, which includes the space at the break. Wrap and
    // Overflow are not cut by the height and also give 14. With rich text off the tags are
    // characters too, so "<b>A</b>" counts 8.
    const std::vector<Case> cases = {
        {marked, true, TextOverflow::Truncate, width, 1.5f, 6},
        {marked, true, TextOverflow::Truncate, width, 2.0f, 14},
        {marked, true, TextOverflow::Wrap, width, 1.5f, 14},
        {marked, true, TextOverflow::Overflow, width, 1.5f, 14},
        {marked, true, TextOverflow::Truncate, width, 0.0f, 0},
        {"Area\nA reached", true, TextOverflow::Truncate, width, 1.5f, 4},
        {"<b>A</b> reached", false, TextOverflow::Truncate, rawWidth, 1.5f, 8},
        {"<b>A</b> reached", true, TextOverflow::Truncate, rawWidth, 1.5f, 1},
        {"", true, TextOverflow::Truncate, width, 1.5f, 0},
    };
    // One label serves all the cases, so each sets all four inputs; one left out would keep the
    // value of the case before.
    for (const Case& c : cases) {
        label->text = c.text;
        label->richText = c.richText;
        label->overflow = c.overflow;
        rect->sizeDelta = {c.width, c.lines * lineHeight};
        EXPECT_EQ(label->VisibleCharacterCount(), c.visible)
            << "\"" << c.text << "\" rich " << c.richText << " in " << c.lines << " lines";
    }
}

}  // namespace
}  // namespace vesmara
