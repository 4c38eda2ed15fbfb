// The far screens, the Iwaya information screen and the Iwaya VR screen over the bundled
// screens: the delayed switch to the screen the table names with the table itself, bad or
// missing delays and screen names, a return to a far screen, the information screen's two
// ways, and the Iwaya panoramas with their switch, labels and collection record.
#include <gmock/gmock.h>

#include "GuideRun.h"
#include "vr/IwayaInfoScene.h"
#include "vr/VRIwayaScene.h"

namespace vesmara::testing_vr {
namespace {

using ::testing::ElementsAre;

// Names without their folder; Screen() puts "Resources/Scenes/" in front wherever one is opened or
// compared.
const char* const kFarScreens[] = {"VRVesmaraFarScene", "VRKanzeonjiFarScene",
                                   "VRKyakukanFarScene"};

// An empty optional leaves its key out of the table altogether, which is a different case from a
// key holding empty text. Tests rely on this to tell "none" from "" in the log.
SceneParamPtr MakeTable(std::optional<ParamValue> delay, std::optional<ParamValue> scene) {
    SceneParamPtr t = MakeSceneParam();
    if (delay) (*t)[std::string("switchSceneTime")] = *delay;
    if (scene) (*t)[std::string("Scene")] = *scene;
    return t;
}

class FarScreens : public GuideRun {
protected:
    // Seconds from the far screen's first frame until the stack shows `next` on top; -1 when it
    // has not within `limit` seconds.
    double SecondsUntil(const std::string& next, double limit) {
        // The clock starts at the call, so call this when the far screen is loaded but has not yet
        // started. The stack is checked before each step, so a screen already on top gives 0.
        const double start = E().Time();
        while (E().Time() - start < limit) {
            if (Stack().back() == next) return E().Time() - start;
            Frames(1);
        }
        // The last step can both pass the limit and bring the switch, so the stack is looked at
        // once more before giving up.
        return Stack().back() == next ? E().Time() - start : -1.0;
    }
};

// Covers whole numbers, a float and texts, including one with spaces around the number. Each pair
// of screen and delay gets a fresh engine through Start(), so the stack must hold exactly three
// entries at the end.
TEST_F(FarScreens, EachMovesOnAfterItsDelayHandingOnTheSameTable) {
    struct Delay {
        ParamValue value;
        double seconds;
    };
    const Delay delays[] = {{int32_t{0}, 0.0},         {int32_t{1}, 1.0},         {int32_t{3}, 3.0},
                            {std::string("2.5"), 2.5}, {std::string(" 1 "), 1.0}, {0.5f, 0.5}};
    const double frame = 1.0 / 60.0;
    for (const char* far : kFarScreens)
        for (const Delay& d : delays) {
            SCOPED_TRACE(std::string(far) + " after " + ParamToString(d.value));
            Start();
            SceneParamPtr table = MakeTable(d.value, std::string("Kyakukan"));
            SceneManager::Instance()->PushScene(Screen(far), table);
            Frames(1);  // loaded; it starts in the next frame
            ASSERT_EQ(E().ActiveScreenName(), Screen(far));
            // The limit of 5 seconds lies above the longest delay, 3. A switch that never comes
            // gives -1, which fails the lower bound below.
            const double took = SecondsUntil("Kyakukan", 5.0);
            // started and switched by a delayed call: at least one frame even for 0 seconds
            EXPECT_GE(took, d.seconds + frame - 1e-6);
            // One more frame is allowed above the least time: a delay of 1 must take between
            // 1.0167 and 1.0333 seconds. The 1e-6 absorbs rounding in the summed frame times.
            EXPECT_LE(took, d.seconds + 2 * frame + 1e-6);
            EXPECT_THAT(Stack(), ElementsAre("Boot", Screen(far), "Kyakukan"));
            EXPECT_EQ(Table(), table) << "the very table object is handed on";
        }
}

TEST_F(FarScreens, ADelayThatIsMissingOrNotANumberKeepsTheScreen) {
    struct Case {
        std::optional<ParamValue> delay;
        const char* line;
    };
    // The log line quotes the value as text, so an empty text shows as "" and a missing key as
    // none. "nan" and "inf" are here because common number parsers accept them, yet neither is a
    // usable delay; "1.5s" checks that trailing characters are refused.
    const Case cases[] = {
        {std::nullopt, "switchSceneTime: none; the screen stays"},
        {std::string("soon"), "switchSceneTime: \"soon\" is not a number; the screen stays"},
        {std::string(""), "switchSceneTime: \"\" is not a number; the screen stays"},
        {std::string("1.5s"), "switchSceneTime: \"1.5s\" is not a number; the screen stays"},
        {std::string("nan"), "switchSceneTime: \"nan\" is not a number; the screen stays"},
        {std::string("inf"), "switchSceneTime: \"inf\" is not a number; the screen stays"},
        {true, "switchSceneTime: \"True\" is not a number; the screen stays"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Start();
        // The screen name is valid, so the delay alone can be what keeps the screen.
        Open("VRVesmaraFarScene", MakeTable(c.delay, std::string("Vesmara")));
        RunFor(5.0);
        EXPECT_EQ(Stack().back(), Screen("VRVesmaraFarScene"));
        EXPECT_TRUE(Logged(c.line));
    }
}

TEST_F(FarScreens, WithoutASceneNameNothingOpens) {
    // A number under Scene counts as no name, the same as a missing key. The delay is a valid 1
    // second and the run lasts 2, so the switch would have happened by then.
    for (const std::optional<ParamValue>& scene :
         {std::optional<ParamValue>(), std::optional<ParamValue>(int32_t{7})}) {
        SCOPED_TRACE(scene ? "a number under Scene" : "no Scene");
        Start();
        Open("VRKanzeonjiFarScene", MakeTable(int32_t{1}, scene));
        RunFor(2.0);
        EXPECT_EQ(Stack().back(), Screen("VRKanzeonjiFarScene"));
        EXPECT_TRUE(Logged("Scene: none; nothing to open"));
    }
}

TEST_F(FarScreens, GoingBackOneStepStartsItAgain) {
    Start();
    Open("VRVesmaraFarScene", MakeTable(int32_t{1}, std::string("Vesmara")));
    // 1.1 seconds covers the delay of 1 plus the frame or two that starting and switching take.
    RunFor(1.1);
    ASSERT_EQ(E().ActiveScreenName(), "Vesmara");
    SceneManager::Instance()->PopScene(nullptr, 1);
    Frames(1);
    ASSERT_EQ(E().ActiveScreenName(), Screen("VRVesmaraFarScene"));
    // 0.9 seconds falls short of the delay and the next 0.2 carries it to 1.1, past it. A delay
    // that did not start afresh would fail one of the two checks.
    RunFor(0.9);
    EXPECT_EQ(Stack().back(), Screen("VRVesmaraFarScene")) << "the delay runs again";
    RunFor(0.2);
    EXPECT_THAT(Stack(), ElementsAre("Boot", Screen("VRVesmaraFarScene"), "Vesmara"));
    // Going back brings the far screen's table back with it, so the second switch has the same
    // delay and target to work from.
    EXPECT_THAT(Describe(Table()), ElementsAre("Scene=text:Vesmara", "switchSceneTime=int:1"));
}

// --- The Iwaya information screen ---

using IwayaInfo = FarScreens;

// Opening without a table is what selects the near case: the button shows, the notice does not,
// and no delay runs.
TEST_F(IwayaInfo, NearItOffersThePanoramasAndStays) {
    Start();
    Open("IwayaInfoScene");
    auto* info = E().FindObjectOfType<IwayaInfoScene>();
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->panoramaButton->ActiveInHierarchy());
    EXPECT_FALSE(info->warningPanel->ActiveInHierarchy());
    RunFor(5.0);
    EXPECT_EQ(Stack().back(), Screen("IwayaInfoScene"));
    Press("OnVRIwayaButton");
    Frames(1);
    EXPECT_THAT(Stack(), ElementsAre("Boot", Screen("IwayaInfoScene"), Screen("VRIwayaScene")));
    // Describe() gives an empty list for a null table as well as for an empty one, so either
    // passes.
    EXPECT_TRUE(Describe(Table()).empty());
}

TEST_F(IwayaInfo, FarFromItShowsTheNoticeAndMovesOnToTheMap) {
    Start();
    SceneParamPtr table = MakeTable(int32_t{3}, std::string("Resources/Scenes/MapScene"));
    (*table)[std::string("MapLocType")] = int32_t{1};
    Open("IwayaInfoScene", table);
    auto* info = E().FindObjectOfType<IwayaInfoScene>();
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->panoramaButton->ActiveInHierarchy());
    EXPECT_TRUE(info->warningPanel->ActiveInHierarchy());
    // Press() searches active buttons and throws when none is bound to the handler, so the throw
    // shows that the button cannot be reached.
    EXPECT_THROW(Press("OnVRIwayaButton"), std::runtime_error) << "the button is hidden";
    // The delay is 3 seconds: still here after 2.9, gone after 3.1.
    RunFor(2.9);
    EXPECT_EQ(Stack().back(), Screen("IwayaInfoScene"));
    RunFor(0.2);
    EXPECT_EQ(Stack().back(), Screen("MapScene"));
    EXPECT_EQ(Table(), table);
}

// The notice and the delay are separate: a table with unreadable delay text still selects the far
// layout, while the switch is dropped and logged.
TEST_F(IwayaInfo, AnUnreadableDelayStillShowsTheNoticeButStays) {
    Start();
    Open("IwayaInfoScene",
         MakeTable(std::string("later"), std::string("Resources/Scenes/MapScene")));
    auto* info = E().FindObjectOfType<IwayaInfoScene>();
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->warningPanel->ActiveInHierarchy());
    RunFor(5.0);
    EXPECT_EQ(Stack().back(), Screen("IwayaInfoScene"));
    EXPECT_TRUE(Logged("switchSceneTime: \"later\" is not a number; the screen stays"));
}

// --- The Iwaya VR screen ---

class IwayaPanoramas : public FarScreens {
protected:
    // The names of the live Iwaya spheres at the top level, and the switch button's label.
    std::vector<std::string> Spheres() {
        std::vector<std::string> names;
        // Looks at top-level objects by name prefix. Callers match the whole list, so a sphere
        // left over from before a switch fails the test.
        for (const auto& r : E().Roots())
            if (r->Name().starts_with("Iwaya")) names.push_back(r->Name());
        return names;
    }
    std::string Label() {
        auto* scene = E().FindObjectOfType<VRIwayaScene>();
        // Without the screen or its Text child the result is a placeholder, so the test fails on a
        // readable mismatch.
        SceneObject* text = scene ? scene->switchSceneButton->FindChild("Text") : nullptr;
        return text ? text->GetComponent<vesmara::Label>()->text : "<no label>";
    }
    // The fallback differs from the one in Label(), so a missing text and a missing label can
    // never compare equal.
    static std::string TextOf(std::string_view key) {
        return std::string(TextManager::Get(key).value_or("<missing>"));
    }
};

TEST_F(IwayaPanoramas, TheSwitchAlternatesTheSpheresAndNamesTheOtherOne) {
    Start();
    Open("VRIwayaScene");
    EXPECT_EQ(E().GetDisplay().Orientation(), ScreenOrientation::LandscapeLeft);
    EXPECT_THAT(Spheres(), ElementsAre("Iwaya01Sphere"));
    EXPECT_EQ(Label(), TextOf("VRIwayaScene_Kodai"));
    auto* scene = E().FindObjectOfType<VRIwayaScene>();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(E().Find("Iwaya01Sphere")->TemplatePath(), "Prefabs/Iwaya01Sphere");
    // Entry i is the state after press i + 1. The third press repeats the first, which shows the
    // switch goes round rather than stopping at the second sphere.
    const char* const shown[] = {"Iwaya02Sphere", "Iwaya01Sphere", "Iwaya02Sphere"};
    const char* const labels[] = {"VRIwayaScene_Genzai", "VRIwayaScene_Kodai",
                                  "VRIwayaScene_Genzai"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Press("OnSwitchSceneButton");
        EXPECT_THAT(Spheres(), ElementsAre(shown[i]));
        EXPECT_EQ(Label(), TextOf(labels[i]));
    }
}

TEST_F(IwayaPanoramas, EveryOpeningRecordsTheIwayaPanoramaAndStartsFromThePresentView) {
    // Started once for both visits, so anything the first visit leaves behind would show in the
    // second.
    Start();
    for (int visit = 0; visit < 2; ++visit) {
        SCOPED_TRACE(visit);
        DataManager::Instance()->ClearAll();  // so this opening's record shows
        ASSERT_TRUE(DataManager::Instance()->getCollection().empty());
        Open("VRIwayaScene");
        EXPECT_THAT(DataManager::Instance()->getCollection(), ElementsAre(8));
        EXPECT_THAT(Spheres(), ElementsAre("Iwaya01Sphere"));
        // Leaves the screen on the second sphere, so the next visit proves that the choice is not
        // carried over.
        Press("OnSwitchSceneButton");
        SceneManager::Instance()->PopScene(nullptr, 1);
        Frames(2);
        EXPECT_THAT(Spheres(), ElementsAre()) << "the spheres go with the screen";
    }
}

TEST_F(IwayaPanoramas, AMissingSphereTemplateIsSkipped) {
    // Deletes from the temporary copy, not the bundled assets, and before Start(), which builds a
    // new resource store over that folder.
    Remove("Prefabs/Iwaya02Sphere");
    Start();
    Open("VRIwayaScene");
    Press("OnSwitchSceneButton");
    EXPECT_THAT(Spheres(), ElementsAre()) << "the shown one went; the missing one is not made";
    EXPECT_EQ(Label(), TextOf("VRIwayaScene_Genzai"));
    // The first press still moved the switch on and changed the label although nothing was made,
    // so this press returns to the first sphere.
    Press("OnSwitchSceneButton");
    EXPECT_THAT(Spheres(), ElementsAre("Iwaya01Sphere"));
}

}  // namespace
}  // namespace vesmara::testing_vr
