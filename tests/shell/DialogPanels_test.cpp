// ConfirmPanel and WarningPanel over a screen, made from the bundled templates: where they are
// made, their texts, the buttons and the backdrop, the warning's timing, taps that come twice,
// screen changes while a panel is open, and templates that are missing or broken.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"
#include "shell/ConfirmPanel.h"
#include "shell/GuideTypes.h"
#include "shell/SceneManager.h"
#include "shell/WarningPanel.h"

namespace vesmara {
namespace {

namespace fs = std::filesystem;

// Frame length from which the timing checks take their tolerances.
constexpr double kFrame = 1.0 / 60.0;

// A run whose first screen holds the scene stack and a portrait canvas "Screen" covered by a
// full-screen button "Behind"; "Other" is a second screen. The panels' templates are copies
// of the bundled ones unless a test replaces or removes them.
class DialogFixture : public ::testing::Test {
protected:
    // Throws when set-up fails, since gtest's ASSERT macros cannot be used in a constructor. The
    // engine is left to Launch, so a test can change the templates first.
    DialogFixture() {
        std::string pattern = (fs::temp_directory_path() / "vesmara-dialog-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        root_ = pattern;
        Write("Scenes/Boot", R"({"objects":[
            {"name":"SceneManager","components":[{"type":"SceneManager"}]},
            {"name":"Screen","components":[{"type":"Canvas"},
                {"type":"CanvasScaler","referenceResolution":[1080,1920],"matchWidthOrHeight":0.5}],
             "children":[{"name":"Behind","components":[
                {"type":"RectTransform","anchorMin":[0,0],"anchorMax":[1,1],"sizeDelta":[0,0]},
                {"type":"Image"},{"type":"Button"}]}]}]})");
        // Other brings no SceneManager; after a push the tests go on reading the stack that Boot
        // brought.
        Write("Scenes/Other",
              R"({"objects":[{"name":"OtherScreen","components":[{"type":"Canvas"}]}]})");
        fs::create_directories(root_ / "Prefabs");
        // Working on copies lets a test delete or overwrite a template without touching the source
        // assets.
        for (const char* name : {"ConfirmPanel", "WarningPanel"})
            fs::copy_file(
                fs::path(VESMARA_SOURCE_ASSETS) / "Prefabs" / (std::string(name) + ".json"),
                root_ / "Prefabs" / (std::string(name) + ".json"));
        RegisterGuideTypes(registry_);
        // These guards add a panel type only if RegisterGuideTypes has not, so neither name is
        // registered twice.
        if (!registry_.Find("ConfirmPanel")) registry_.Register<ConfirmPanel>("ConfirmPanel");
        if (!registry_.Find("WarningPanel")) registry_.Register<WarningPanel>("WarningPanel");
        prefs_ = std::make_unique<PreferenceFile>(root_ / "prefs.xml");
    }
    ~DialogFixture() override {
        // Ends the engine while log_, which its listener writes to, still exists; members declared
        // after engine_ would otherwise be destroyed before it.
        engine_.reset();
        // A destructor must not throw, so a failed removal goes into the error code.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // Takes the resource name without its extension and replaces an existing file. The stream is a
    // temporary that closes at the end of its statement, so the file is complete on return.
    void Write(const std::string& resource, std::string_view text) {
        const fs::path file = root_ / (resource + ".json");
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }

    // Replaces resources_ before engine_, so a test that launches a second time must reset engine_
    // first: the old engine was built on the store that goes away here.
    void Launch() {
        resources_ = std::make_unique<ResourceStore>(root_);
        engine_ = std::make_unique<Engine>(registry_, *resources_, *prefs_);
        engine_->GetLog().AddListener(
            [this](LogLevel, std::string_view line) { log_.emplace_back(line); });
        engine_->GetDisplay().HostSetSize(1080, 1920);
        if (!engine_->Launch("Boot")) throw std::runtime_error("the first screen does not load");
        engine_->Step();
        // Counts the taps that reach the screen itself, which is how the tests notice a tap that
        // got past a panel.
        Button* behind = E().Find("Screen/Behind")->GetComponent<Button>();
        behind->AddListener([this] { ++behindPresses_; });
    }

    Engine& E() { return *engine_; }
    SceneObject* Screen() { return E().Find("Screen"); }
    // Runs `action` in the input phase of the next frame, then the whole frame.
    void InFrame(const std::function<void()>& action) {
        // The queued closure holds its own copy of the action. Locals that the action captures by
        // reference stay valid, because the frame runs before this method returns.
        E().QueueInput([action](Engine&) { action(); });
        E().Step();
    }
    // The slack of 1e-9 absorbs rounding in the summed frame times: at 0.9999999999, RunUntil(1.0)
    // stops and does not run one frame too many.
    void RunUntil(double seconds) {
        while (E().Time() < seconds - 1e-9) E().Step();
    }
    size_t Live(std::string_view type) { return E().ComponentsOfType(type, false).size(); }
    // Tests call this straight after making a panel, before a frame has run, so the layout must
    // already be valid then.
    static glm::vec2 CentreOf(const Ref<Button>& button) {
        return button->Owner().GetComponent<RectTransform>()->ScreenRect().Center();
    }
    // Called from inside InFrame, so the tap falls in the input phase; two calls in one action
    // make two taps in the same frame.
    void Tap(glm::vec2 point) { pointer_.Tap(E(), point); }

    // A confirmation panel under the screen whose actions count their runs.
    ObjectRef AskCounting(std::function<void()> extraYes = nullptr) {
        // The action runs long after this call has returned, so extraYes is captured by value.
        return ConfirmPanel::CreateConfirmPanel(
            Screen(), "See the panorama of this area?", "Yes", "No",
            [this, extraYes] {
                // Counted before the extra action, which may itself open another panel or change
                // the screen.
                ++yesRuns_;
                // Calling an empty std::function would throw, hence the check.
                if (extraYes) extraYes();
            },
            [this] { ++noRuns_; });
    }

    fs::path root_;
    Registry registry_;
    std::unique_ptr<ResourceStore> resources_;
    std::unique_ptr<PreferenceFile> prefs_;
    std::unique_ptr<Engine> engine_;
    std::vector<std::string> log_;
    PointerSystem pointer_;
    int behindPresses_ = 0;
    int yesRuns_ = 0;
    int noRuns_ = 0;
};

using DialogConfirm = DialogFixture;
using DialogWarning = DialogFixture;
using DialogTemplates = DialogFixture;

// --- ConfirmPanel ---

TEST_F(DialogConfirm, MadeUnderTheRootWithTheGivenTextsOrEmptyLabels) {
    Launch();
    struct Case {
        const char* what;
        std::optional<std::string_view> description, yes, no;
    };
    const Case cases[] = {
        {"texts given", "Enter the Seiden area?", "See it", "Not now"},
        {"texts given as nothing", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Compared again below, to show that making a panel logs nothing even when the texts are
        // absent.
        const size_t logBefore = log_.size();
        ObjectRef made = ConfirmPanel::CreateConfirmPanel(
            Screen(), c.description, c.yes, c.no, [] {}, [] {});
        ASSERT_TRUE(made);
        EXPECT_EQ(made->Parent(), Screen());
        EXPECT_EQ(made->TemplatePath(), "Prefabs/ConfirmPanel");
        ConfirmPanel* panel = made->GetComponent<ConfirmPanel>();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(panel->Description && panel->YesButtonLabel && panel->NoButtonLabel);
        ASSERT_TRUE(panel->YesButton && panel->NoButton);
        // A text of nothing must give an empty label and not leave the template's own text
        // standing.
        EXPECT_EQ(panel->Description->text, c.description.value_or(""));
        EXPECT_EQ(panel->YesButtonLabel->text, c.yes.value_or(""));
        EXPECT_EQ(panel->NoButtonLabel->text, c.no.value_or(""));
        // The labels are the ones drawn on the buttons.
        EXPECT_EQ(panel->YesButtonLabel->Owner().Parent(), &panel->YesButton->Owner());
        EXPECT_EQ(panel->NoButtonLabel->Owner().Parent(), &panel->NoButton->Owner());
        EXPECT_EQ(log_.size(), logBefore) << log_.back();
        // The removal is complete once the frame has run; the reference then turns false, which is
        // how the other tests see that a panel is gone.
        E().Destroy(made.Get());
        E().Step();
        EXPECT_FALSE(made);
    }
}

TEST_F(DialogConfirm, WithoutARootItGoesToTheTopOfTheShownScreen) {
    Launch();
    ObjectRef made = ConfirmPanel::CreateConfirmPanel(
        nullptr, "?", "Yes", "No", [] {}, [] {});
    ASSERT_TRUE(made);
    // Without a parent the panel is a top-level object, and only its screen id ties it to the
    // shown screen.
    EXPECT_EQ(made->Parent(), nullptr);
    EXPECT_EQ(made->ScreenId(), E().ActiveScreenId());
}

TEST_F(DialogConfirm, ATapRunsThatButtonsActionOnceAndThePanelGoesAtTheEndOfTheFrame) {
    Launch();
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        yesRuns_ = noRuns_ = behindPresses_ = 0;
        bool presentDuringAction = false;
        // Declared before it is assigned because both actions capture it by reference; they read
        // it when the tap comes, and by then it refers to the panel.
        ObjectRef made;
        made = ConfirmPanel::CreateConfirmPanel(
            Screen(), "?", "Yes", "No",
            [&] {
                ++yesRuns_;
                presentDuringAction = static_cast<bool>(made);
            },
            [&] {
                ++noRuns_;
                presentDuringAction = static_cast<bool>(made);
            });
        ConfirmPanel* panel = made->GetComponent<ConfirmPanel>();
        const glm::vec2 point = CentreOf(yes ? panel->YesButton : panel->NoButton);
        InFrame([&] { Tap(point); });
        EXPECT_EQ(yesRuns_, yes ? 1 : 0);
        EXPECT_EQ(noRuns_, yes ? 0 : 1);
        EXPECT_EQ(behindPresses_, 0) << "the tap went through the panel";
        // Together with the next check this fixes the order: the action runs while the panel is
        // still there, and the panel is gone by the end of that same frame.
        EXPECT_TRUE(presentDuringAction) << "the panel went before its action ran";
        EXPECT_FALSE(made) << "the panel is still there after the frame of the tap";
        EXPECT_EQ(Live("ConfirmPanel"), 0u);
    }
}

TEST_F(DialogConfirm, TheBackdropBlocksTheScreenBelow) {
    Launch();
    const glm::vec2 corner{20.0f, 20.0f};
    // A control tap: with no panel open the corner does reach Behind and gives 1. Without it, an
    // unchanged count later would prove nothing.
    InFrame([&] { Tap(corner); });
    ASSERT_EQ(behindPresses_, 1) << "the screen's own button does not take the tap";
    ObjectRef made = AskCounting();
    InFrame([&] { Tap(corner); });
    // A second point, 20 from the far edge at mid width, tries the backdrop there too.
    InFrame([&] { Tap({540.0f, 1900.0f}); });
    EXPECT_EQ(behindPresses_, 1);
    EXPECT_EQ(yesRuns_ + noRuns_, 0);
    EXPECT_TRUE(made) << "a tap beside the card closed the panel";
}

TEST_F(DialogConfirm, AnEmptyActionOnlyClosesThePanel) {
    Launch();
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        ObjectRef made =
            ConfirmPanel::CreateConfirmPanel(Screen(), "?", "Yes", "No", nullptr, nullptr);
        ConfirmPanel* panel = made->GetComponent<ConfirmPanel>();
        // The panel has to test its action before running it, since an empty std::function throws
        // when called.
        InFrame([&] { (yes ? panel->YesButton : panel->NoButton)->Press(); });
        EXPECT_FALSE(made);
    }
}

TEST_F(DialogConfirm, OnlyTheFirstPressOfAFrameCounts) {
    Launch();
    struct Case {
        const char* what;
        std::vector<bool> presses;  // true: yes
        int yes, no;
    };
    // The panel stays until the frame ends, so later presses still reach live buttons and the
    // panel itself must drop them: yes then no gives 1 and 0, no then yes gives 0 and 1.
    const Case cases[] = {
        {"yes twice", {true, true}, 1, 0},
        {"yes then no", {true, false}, 1, 0},
        {"no then yes", {false, true}, 0, 1},
        {"no three times", {false, false, false}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        yesRuns_ = noRuns_ = 0;
        ObjectRef made = AskCounting();
        ConfirmPanel* panel = made->GetComponent<ConfirmPanel>();
        InFrame([&] {
            for (bool yes : c.presses) (yes ? panel->YesButton : panel->NoButton)->Press();
        });
        EXPECT_EQ(yesRuns_, c.yes);
        EXPECT_EQ(noRuns_, c.no);
        EXPECT_FALSE(made);
    }
}

TEST_F(DialogConfirm, TwoTapsOnYesWhoseActionAsksAgainLeaveOneNewPanel) {
    Launch();
    ObjectRef next;
    // The action opens a second panel in the same place while the first still exists. Both add to
    // yesRuns_, so a second tap that reached the new Yes button would make it 2.
    ObjectRef first = AskCounting([&] { next = AskCounting(); });
    const glm::vec2 point = CentreOf(first->GetComponent<ConfirmPanel>()->YesButton);
    InFrame([&] {
        Tap(point);
        Tap(point);  // the second finger lands before the frame ends
    });
    EXPECT_EQ(yesRuns_, 1);
    EXPECT_FALSE(first);
    ASSERT_TRUE(next);
    EXPECT_EQ(Live("ConfirmPanel"), 1u);
    EXPECT_EQ(behindPresses_, 0);
}

TEST_F(DialogConfirm, AScreenChangeTakesTheOpenPanelWithoutRunningAnAction) {
    Launch();
    ObjectRef made = AskCounting();
    // The panel hangs under Boot's canvas and goes with it. Being removed is no answer, so neither
    // action may run.
    InFrame([] { SceneManager::Instance()->PushScene("Other", nullptr); });
    EXPECT_EQ(E().ActiveScreenName(), "Other");
    EXPECT_FALSE(made);
    EXPECT_EQ(Live("ConfirmPanel"), 0u);
    EXPECT_EQ(yesRuns_ + noRuns_, 0);
}

TEST_F(DialogConfirm, AYesActionThatChangesTheScreenRunsOnceAndLeavesNoPanel) {
    Launch();
    ObjectRef made = AskCounting([] { SceneManager::Instance()->PushScene("Other", nullptr); });
    ConfirmPanel* panel = made->GetComponent<ConfirmPanel>();
    // A second run of the action would push Other again, and the stack would read Boot, Other,
    // Other.
    InFrame([&] {
        panel->YesButton->Press();
        panel->YesButton->Press();
    });
    // One more frame, so that a late effect of the second press would show before the checks.
    E().Step();
    EXPECT_EQ(E().ActiveScreenName(), "Other");
    EXPECT_EQ(yesRuns_, 1);
    EXPECT_EQ(SceneManager::Instance()->SceneNames(), (std::vector<std::string>{"Boot", "Other"}));
    EXPECT_FALSE(made);
    EXPECT_EQ(Live("ConfirmPanel"), 0u);
}

// --- WarningPanel ---

TEST_F(DialogWarning, ClosesAfterTheDurationReadAtItsStartCallingBackOnce) {
    Launch();
    // Ordered comparisons with NaN are false, so a plain test of elapsed time against the duration
    // could keep the panel open for good; the last case expects it to close at once.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float duration;
        bool callback;
        std::optional<float> laterDuration;  // set one second after the start
        double closesAfter;                  // seconds after the start
    };
    // The second and third cases set Duration to 1 and to 60 one second in and still expect 6 and
    // 2, so only the value at the start counts.
    const Case cases[] = {
        {"six seconds", 6.0f, true, std::nullopt, 6.0},
        {"a later change of the duration", 6.0f, true, 1.0f, 6.0},
        {"a later, longer duration", 2.0f, true, 60.0f, 2.0},
        {"no callback", 2.0f, false, std::nullopt, 2.0},
        {"no time", 0.0f, true, std::nullopt, 0.0},
        {"a duration that is not a number", nan, true, std::nullopt, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int calls = 0;
        double calledAt = -1.0;
        ObjectRef made;
        InFrame([&] {
            std::function<void()> callback;
            if (c.callback)
                callback = [&] {
                    ++calls;
                    calledAt = E().Time();
                    EXPECT_TRUE(made) << "the panel went before its callback";
                };
            // The callback checks made, which is assigned only when this call returns. Even with a
            // duration of 0 the callback therefore has to wait for a later step and cannot run in
            // here.
            made = WarningPanel::CreateWarningPanel(Screen(), "You are outside the site.",
                                                    c.duration, std::move(callback));
        });
        const double start = E().Time();  // its start step ran in the frame it was made
        // With no time to wait, the panel may be gone by the end of the frame that made it, so its
        // presence is demanded only for the longer durations.
        ASSERT_TRUE(made || c.closesAfter == 0.0);
        if (c.closesAfter > 0.0) {
            WarningPanel* panel = made->GetComponent<WarningPanel>();
            EXPECT_EQ(made->Parent(), Screen());
            EXPECT_EQ(panel->Description->text, "You are outside the site.");
            if (c.laterDuration) {
                RunUntil(start + 1.0);
                panel->Duration = *c.laterDuration;
            }
            // Leaves two frames of margin on both sides: with 6 seconds the panel must be open at
            // about 5.967 and gone at about 6.033.
            RunUntil(start + c.closesAfter - 2 * kFrame);
            EXPECT_TRUE(made) << "closed early, at " << E().Time() - start;
            EXPECT_EQ(calls, 0);
        }
        RunUntil(start + c.closesAfter + 2 * kFrame);
        EXPECT_FALSE(made) << "still open " << E().Time() - start << " s after its start";
        EXPECT_EQ(calls, c.callback ? 1 : 0);
        if (c.callback) {
            // Time moves in whole frames, so the call may fall up to one frame from the nominal
            // moment.
            EXPECT_NEAR(calledAt - start, c.closesAfter, kFrame + 1e-9);
        }
        // A further second shows that the callback does not come again after the panel has gone.
        RunUntil(E().Time() + 1.0);
        EXPECT_EQ(calls, c.callback ? 1 : 0);
    }
}

TEST_F(DialogWarning, APanelTakenAwayEarlyNeverCallsBack) {
    Launch();
    // The screen change has to come second: it leaves Other shown, while the panel is made under
    // the canvas of Boot.
    for (const bool byScreenChange : {false, true}) {
        SCOPED_TRACE(byScreenChange ? "screen change" : "destroyed by its owner");
        int calls = 0;
        ObjectRef made;
        InFrame([&] {
            made = WarningPanel::CreateWarningPanel(Screen(), "Outside the site", 6.0f,
                                                    [&] { ++calls; });
        });
        const double start = E().Time();
        // Three of the six seconds have passed, so the panel is still waiting when it is taken
        // away. The later run to ten seconds goes well past its due time and would expose a timer
        // that lived on.
        RunUntil(start + 3.0);
        ASSERT_TRUE(made);
        InFrame([&] {
            if (byScreenChange)
                SceneManager::Instance()->PushScene("Other", nullptr);
            else
                E().Destroy(made.Get());
        });
        EXPECT_FALSE(made);
        RunUntil(start + 10.0);
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(Live("WarningPanel"), 0u);
    }
}

// --- Templates ---

TEST_F(DialogTemplates, AMissingOrBrokenTemplateGivesNoPanelAndOneLogLine) {
    struct Case {
        const char* what;
        const char* templateText;  // null: no template at all
        bool confirm;
    };
    const Case cases[] = {
        {"no confirmation template", nullptr, true},
        {"no warning template", nullptr, false},
        {"a confirmation template without its component", R"({"objects":[{"name":"Bare"}]})", true},
        {"a warning template without its component", R"({"objects":[{"name":"Bare"}]})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old engine has to end before Launch replaces the store it was built on. The new
        // engine and store then start with this case's template.
        engine_.reset();
        log_.clear();
        const std::string name = c.confirm ? "ConfirmPanel" : "WarningPanel";
        fs::remove(root_ / "Prefabs" / (name + ".json"));
        if (c.templateText) Write("Prefabs/" + name, c.templateText);
        Launch();
        // Both counts are taken after Launch, so lines logged while starting up do not matter.
        const size_t logBefore = log_.size();
        const size_t childrenBefore = Screen()->Children().size();
        bool called = false;
        ObjectRef made;
        InFrame([&] {
            // The warning gets a duration of 0, so its callback would run within this frame if a
            // panel came up after all.
            made = c.confirm ? ConfirmPanel::CreateConfirmPanel(
                                   Screen(), "?", "Yes", "No", [&] { called = true; },
                                   [&] { called = true; })
                             : WarningPanel::CreateWarningPanel(Screen(), "!", 0.0f,
                                                                [&] { called = true; });
        });
        EXPECT_FALSE(made);
        // Has to be an ASSERT, because the next check reads log_.back().
        ASSERT_EQ(log_.size(), logBefore + 1);
        EXPECT_NE(log_.back().find("Prefabs/" + name), std::string::npos) << log_.back();
        // The "Bare" template can be built before its lack of a component is noticed; the object
        // must not stay behind under the screen.
        EXPECT_EQ(Screen()->Children().size(), childrenBefore);
        EXPECT_FALSE(called);
        // Put the bundled template back for the next case.
        fs::remove(root_ / "Prefabs" / (name + ".json"));
        // copy_file without options fails when the target exists, so the case's own template has
        // to be removed first.
        fs::copy_file(fs::path(VESMARA_SOURCE_ASSETS) / "Prefabs" / (name + ".json"),
                      root_ / "Prefabs" / (name + ".json"));
    }
}

TEST_F(DialogTemplates, TheCardsFitAPortraitAndALandscapeScreen) {
    Launch();
    for (const glm::ivec2 size : {glm::ivec2(1080, 1920), glm::ivec2(1920, 1080)}) {
        SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y));
        // The size changes while the engine runs, and the rectangles below are read without a Step
        // in between, so the layout has to follow at once.
        E().GetDisplay().HostSetSize(size.x, size.y);
        ObjectRef confirm = AskCounting();
        ObjectRef warning = WarningPanel::CreateWarningPanel(Screen(), "!", 5.0f, nullptr);
        const Rect screen{0, 0, static_cast<float>(size.x), static_cast<float>(size.y)};
        for (ObjectRef panel : {confirm, warning}) {
            const Rect backdrop = panel->GetComponent<RectTransform>()->ScreenRect();
            // Exact equality: the backdrop may leave no strip at an edge where a tap could reach
            // the screen below.
            EXPECT_EQ(backdrop, screen) << panel->Name();
            const Rect card =
                panel->FindChild("Panel")->GetComponent<RectTransform>()->ScreenRect();
            // If the lowest and the highest corner are both inside, the whole card is.
            EXPECT_TRUE(RectContains(screen, card.Min()) && RectContains(screen, card.Max()))
                << panel->Name() << " card runs off the screen";
        }
        ConfirmPanel* c = confirm->GetComponent<ConfirmPanel>();
        const Rect yes = c->YesButton->Owner().GetComponent<RectTransform>()->ScreenRect();
        const Rect no = c->NoButton->Owner().GetComponent<RectTransform>()->ScreenRect();
        const Rect question = c->Description->Owner().GetComponent<RectTransform>()->ScreenRect();
        EXPECT_LE(yes.Max().x, no.Min().x) << "the buttons overlap";
        // y grows upwards here, so the buttons lie below the question when their top edge is no
        // higher than its bottom edge.
        EXPECT_LE(yes.Max().y, question.Min().y) << "the buttons cover the question";
        EXPECT_GE(yes.height, 96.0f) << "too small to tap";
        // Both panels go, and a frame completes their removal, before the next size is tried.
        E().Destroy(confirm.Get());
        E().Destroy(warning.Get());
        E().Step();
    }
}

}  // namespace
}  // namespace vesmara
