// The VR notice and the VR site selection over the bundled screens: where each site button
// sends the visitor near and far from the site, with which table and which report; the wait for
// the location service and its limit; the static map without a network; a second site press
// while one waits; the service and compass over the screen's life; and the VR menu screen.
#include <gmock/gmock.h>

#include "GuideRun.h"
#include "vr/VRStartTopScene.h"

namespace vesmara::testing_vr {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

const std::string kTop = Screen("VRStartTopScene");
const glm::vec2 kFarAway{130.40f, 33.40f};  // in no site's near box

// One row per site button. A near and a far press push the same screen and differ only in the
// table handed over, so a row holds the near table in full and just the one value that varies in
// the far table.
struct SiteCase {
    const char* handler;
    const char* report;  // as reported in English
    const char* screen;  // the intermediate screen
    // Read through the live LocationManager after each launch, so the fix matches the point that
    // instance holds. Null for Kanzeonji, which SitePoint covers.
    glm::vec2 LocationManager::*point;
    // Entries stand in the order Describe gives them, because the comparison is ordered. An empty
    // list means the near press hands over no entries.
    std::vector<std::string> nearTable;
    const char* farMapLocType;
};

// Keep the row order: later tests take Vesmara as kSites[0] and Kanzeonji as kSites[3].
const SiteCase kSites[] = {
    {"OnVesmaraButton",
     "ＶＲVesmara画面(英)",
     "VRVesmaraFarScene",
     &LocationManager::POS_VesmaraSeicho,
     {"Scene=text:Vesmara", "switchSceneTime=int:1"},
     "0"},
    {"OnIwayaButton",
     "ＶＲ岩屋城画面(英)",
     "IwayaInfoScene",
     &LocationManager::POS_Iwayajou,
     {},
     "1"},
    {"OnKyakukanButton",
     "ＶＲ客館跡画面(英)",
     "VRKyakukanFarScene",
     &LocationManager::POS_KyakukanCenter,
     {"Scene=text:Kyakukan", "switchSceneTime=int:0"},
     "2"},
    {"OnKanzeonjiButton",
     "ＶＲ観世音寺画面(英)",
     "VRKanzeonjiFarScene",
     nullptr,
     {"Scene=text:Kanzeonji", "switchSceneTime=int:0"},
     "3"},
};

glm::vec2 SitePoint(LocationManager& lm, const SiteCase& c) {
    return c.point ? lm.*c.point : lm.POS_KanzeonjiCenter;  // the Kanzeonji constants are fixed
}

// For Kyakukan this gives MapLocType=int:2, then the map scene's path, then switchSceneTime=int:3.
// Only the first entry differs between sites.
std::vector<std::string> FarTable(const SiteCase& c) {
    return {std::string("MapLocType=int:") + c.farMapLocType,
            "Scene=text:Resources/Scenes/MapScene", "switchSceneTime=int:3"};
}

class SiteSelection : public GuideRun {
protected:
    // The hook goes to Start, so a test can set the phone's service or network before the
    // selection opens. Events and log are cleared last, so later checks see only what a press
    // causes and not the start-up.
    void OpenSelection(const std::function<void(Engine&)>& before = nullptr) {
        Start(before);
        Open("VRStartTopScene");
        ASSERT_EQ(E().ActiveScreenName(), kTop);
        events_.clear();
        log_.clear();
    }
    // The delay outlasts the frame limit of the wait, so the service is still not usable when the
    // screen gives up on it.
    void SlowService(Engine& e) {
        e.Location().HostSetBehaviour(LocationStartBehaviour::Slow, 10.0);
    }
    bool StillOnSelection() { return Stack().back() == kTop; }
};

TEST_F(SiteSelection, EachSiteNearOrFarPushesItsScreenWithItsTableInThePressFrame) {
    for (const SiteCase& c : kSites)
        for (bool near : {true, false}) {
            SCOPED_TRACE(std::string(c.handler) + (near ? " near" : " far"));
            // Relaunching for each case gives a fresh stack and event list; otherwise the screen
            // pushed by the previous case would still be there.
            OpenSelection();
            Fix(near ? SitePoint(Location(), c) : kFarAway);
            Press(c.handler);
            // a usable service: no frame is waited
            EXPECT_THAT(Stack(), ElementsAre("Boot", kTop, Screen(c.screen)));
            EXPECT_THAT(Describe(Table()), ElementsAreArray(near ? c.nearTable : FarTable(c)));
            EXPECT_THAT(Reports(), ElementsAre(c.report));
            // Indexes of the first report and the first stack change, with -1 for not found. A
            // report that never came would pass the comparison below as -1, so the check of
            // Reports above is the one that catches it.
            long report = -1, stack = -1;
            for (size_t i = 0; i < events_.size(); ++i) {
                if (events_[i].kind == "analytics" && report < 0) report = static_cast<long>(i);
                if (events_[i].kind == "stack" && stack < 0) stack = static_cast<long>(i);
            }
            EXPECT_LT(report, stack) << "the report comes before the screen change";
        }
}

TEST_F(SiteSelection, TheWaitEndsAfterSixtyFramesAndAServiceWithoutAFixGoesFar) {
    OpenSelection([this](Engine& e) { SlowService(e); });
    Press("OnKanzeonjiButton");
    EXPECT_THAT(Reports(), ElementsAre("ＶＲ観世音寺画面(英)")) << "reported on the press";
    // One frame short of the limit, so that the single frame after it shows the exact frame on
    // which the wait ends.
    Frames(VRStartTopScene::gpsCheckCount - 1);
    EXPECT_TRUE(StillOnSelection()) << "still waiting after 59 frames";
    Frames(1);
    EXPECT_THAT(Stack(), ElementsAre("Boot", kTop, Screen("VRKanzeonjiFarScene")));
    EXPECT_THAT(Describe(Table()), ElementsAreArray(FarTable(kSites[3])));
}

TEST_F(SiteSelection, TheWaitEndsOnTheFrameTheServiceBecomesUsable) {
    OpenSelection(
        [](Engine& e) { e.Location().HostSetBehaviour(LocationStartBehaviour::Slow, 0.5); });
    Fix(Location().POS_VesmaraSeicho);
    Press("OnVesmaraButton");
    ASSERT_TRUE(StillOnSelection());
    int frames = 0;
    // The status is read before each step: if the service were already running here with the
    // selection still on top, the wait would have missed the frame on which it became usable. The
    // frame bound stops the loop if the screen never changes.
    while (StillOnSelection() && frames < VRStartTopScene::gpsCheckCount) {
        EXPECT_NE(E().Location().Status(), LocationStatus::Running) << "waited past the start";
        Frames(1);
        ++frames;
    }
    // The margin of ten frames tells a wait ended by the service from one ended by the limit.
    EXPECT_LT(frames, VRStartTopScene::gpsCheckCount - 10);
    EXPECT_EQ(Stack().back(), Screen("VRVesmaraFarScene"));
    EXPECT_THAT(Describe(Table()), ElementsAre("Scene=text:Vesmara", "switchSceneTime=int:1"));
}

TEST_F(SiteSelection, WithoutANetworkEverySiteLeadsToTheStaticMapEvenAtTheSite) {
    for (const SiteCase& c : kSites) {
        SCOPED_TRACE(c.handler);
        OpenSelection(
            [](Engine& e) { e.Phone().HostSetNetwork(NetworkReachability::NotReachable); });
        // The fix is at the site itself, so a near result would be possible here if the network
        // were not looked at first.
        Fix(SitePoint(Location(), c));
        Press(c.handler);
        EXPECT_THAT(Stack(), ElementsAre("Boot", kTop, Screen("StaticMapScene")));
        EXPECT_THAT(Describe(Table()), IsEmpty());
        EXPECT_THAT(Reports(), ElementsAre(c.report));
    }
}

TEST_F(SiteSelection, SitePressesWhileOneWaitsAreIgnored) {
    OpenSelection([this](Engine& e) { SlowService(e); });
    // The fix is at Kyakukan while Vesmara is pressed first, so opening the wrong site would show
    // in the screen and the table. The third press repeats the waiting site and is ignored too.
    Fix(Location().POS_KyakukanCenter);
    Press("OnVesmaraButton");
    Press("OnKyakukanButton");
    Press("OnVesmaraButton");
    EXPECT_THAT(Reports(), ElementsAre("ＶＲVesmara画面(英)"));
    EXPECT_TRUE(Logged("VRStartTopScene: a site is being opened; VRKyakukanStart ignored"));
    EXPECT_TRUE(Logged("VRStartTopScene: a site is being opened; VRVesmaraStart ignored"));
    Frames(VRStartTopScene::gpsCheckCount);
    EXPECT_THAT(Stack(), ElementsAre("Boot", kTop, Screen("VRVesmaraFarScene")));
    EXPECT_THAT(Describe(Table()), ElementsAreArray(FarTable(kSites[0])));
}

TEST_F(SiteSelection, TheServiceRunsWhileTheSelectionIsShownAndTheCompassStaysOn) {
    OpenSelection();
    EXPECT_EQ(E().Location().Status(), LocationStatus::Running);
    EXPECT_TRUE(E().GetCompass().EnabledAsSet());
    EXPECT_EQ(E().GetDisplay().Orientation(), ScreenOrientation::Portrait);
    Fix(kFarAway);
    Press("OnIwayaButton");
    // The new screen is on the stack from the press, but the old one is only torn down in the next
    // frame, and the service stops with it.
    Frames(1);  // the selection is gone
    EXPECT_EQ(E().ActiveScreenName(), Screen("IwayaInfoScene"));
    EXPECT_EQ(E().Location().Status(), LocationStatus::Stopped);
    EXPECT_TRUE(E().GetCompass().EnabledAsSet());
}

TEST_F(SiteSelection, TheNoticeIsReplacedByTheSelection) {
    Start();
    Open("VRStartWarningScene");
    Press("OnNextButton");
    Frames(1);
    // The notice was above Boot, so it is popped and the selection takes its place.
    EXPECT_THAT(Stack(), ElementsAre("Boot", kTop));
    EXPECT_EQ(E().ActiveScreenName(), kTop);

    // at the bottom of the stack there is nothing to pop: the selection goes on top
    SceneManager::Instance()->ReplaceScene(Screen("VRStartWarningScene"), nullptr);
    Frames(2);
    Press("OnNextButton");
    Frames(1);
    // Here the notice is itself the bottom entry, so it stays underneath.
    EXPECT_THAT(Stack(), ElementsAre(Screen("VRStartWarningScene"), kTop));
}

TEST_F(SiteSelection, TheMenuScreenLogsItsTableAndBringsVesmaraIn) {
    Start();
    SceneParamPtr table = MakeSceneParam();
    (*table)[std::string("Scene")] = std::string("Vesmara");
    (*table)[std::string("switchSceneTime")] = int32_t{1};
    Open("VRMenuScene", table);
    Frames(2);
    EXPECT_TRUE(Logged("key:Scene value:Vesmara"));
    EXPECT_TRUE(Logged("key:switchSceneTime value:1"));
    EXPECT_EQ(E().ActiveScreenName(), "Vesmara");
    // Both screens stay loaded: Vesmara is added to the menu screen and made active, not put in
    // its place.
    EXPECT_THAT(E().LoadedScreenNames(), ElementsAre(Screen("VRMenuScene"), "Vesmara"));
    EXPECT_NE(E().Find("OnSiteVesmara"), nullptr);
}

}  // namespace
}  // namespace vesmara::testing_vr
