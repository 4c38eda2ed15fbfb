/*
 * Decides which screen follows a site button, from network reachability and the site's near test.
 * The buttons go through OnSiteButton, which reports the site and starts a frame task; that task
 * is SiteTask's, which waits a limited number of frames for the location service and then pushes
 * one screen. The Site constants hold what differs between the buttons. siteTaskRunning turns
 * further presses away during the wait.
 */
#include "vr/VRStartTopScene.h"

#include <string>

#include "analytics/Gaplugin.h"
#include "platform/ui.h"
#include "positioning/LocationManager.h"
#include "shell/SceneManager.h"

namespace vesmara {

namespace {
constexpr const char* kStaticMapScene = "Resources/Scenes/StaticMapScene";
constexpr const char* kMapScene = "Resources/Scenes/MapScene";
constexpr int32_t kFarDelaySeconds = 3;
}  // namespace

// The two numbers are the near delay in seconds, then the map location type: Vesmara has 1 and 0,
// Kyakukan 0 and 2.
const VRStartTopScene::Site VRStartTopScene::kVesmara{"VRVesmaraStart",
                                                      &LocationManager::IsNearVesmaraSeicho,
                                                      "Vesmara",
                                                      1,
                                                      0,
                                                      "Resources/Scenes/VRVesmaraFarScene"};
const VRStartTopScene::Site VRStartTopScene::kIwaya{"VRIwayaJoStart",
                                                    &LocationManager::IsNearIwayajou,
                                                    "",
                                                    0,
                                                    1,
                                                    "Resources/Scenes/IwayaInfoScene"};
const VRStartTopScene::Site VRStartTopScene::kKyakukan{"VRKyakukanStart",
                                                       &LocationManager::IsNearKyakukan,
                                                       "Kyakukan",
                                                       0,
                                                       2,
                                                       "Resources/Scenes/VRKyakukanFarScene"};
const VRStartTopScene::Site VRStartTopScene::kKanzeonji{"VRKanzeonjiStart",
                                                        &LocationManager::IsNearKanzeonji,
                                                        "Kanzeonji",
                                                        0,
                                                        3,
                                                        "Resources/Scenes/VRKanzeonjiFarScene"};

void VRStartTopScene::OnStart() {
    // Started with the screen, because SiteTask only waits for the service and does not start it.
    if (LocationManager* lm = LocationManager::Instance())
        lm->StartLocation(kLocationAccuracy, kLocationAccuracy);
    GetEngine().GetCompass().SetEnabled(true);
    BaseSceneBehaviour::OnStart();
    FitSafeArea(panel.Get(), false);
}

void VRStartTopScene::OnDestroy() {
    if (LocationManager* lm = LocationManager::Instance()) lm->StopLocation();
}

void VRStartTopScene::OnSiteButton(const Site& site, FrameTask (VRStartTopScene::*task)()) {
    // A press during the wait is logged and dropped before the screen report, so it is not counted
    // as an opened site.
    if (siteTaskRunning) {
        GetEngine().GetLog().Write("VRStartTopScene: a site is being opened; " +
                                   std::string(site.report) + " ignored");
        return;
    }
    Gaplugin::ReportScreen(GetEngine(), site.report);
    StartTask((this->*task)());
}

void VRStartTopScene::OnVesmaraButton() {
    OnSiteButton(kVesmara, &VRStartTopScene::_OnVesmaraButton);
}
void VRStartTopScene::OnIwayaButton() {
    OnSiteButton(kIwaya, &VRStartTopScene::_OnIwayaButton);
}
void VRStartTopScene::OnKyakukanButton() {
    OnSiteButton(kKyakukan, &VRStartTopScene::_OnKyakukanButton);
}
void VRStartTopScene::OnKanzeonjiButton() {
    OnSiteButton(kKanzeonji, &VRStartTopScene::_OnKanzeonjiButton);
}

FrameTask VRStartTopScene::_OnVesmaraButton() {
    // Not a coroutine itself: it hands back the task SiteTask creates, as do the three methods
    // after it.
    return SiteTask(kVesmara);
}
FrameTask VRStartTopScene::_OnIwayaButton() {
    return SiteTask(kIwaya);
}
FrameTask VRStartTopScene::_OnKyakukanButton() {
    return SiteTask(kKyakukan);
}
FrameTask VRStartTopScene::_OnKanzeonjiButton() {
    return SiteTask(kKanzeonji);
}

// The site is held by reference across co_await, so the argument must outlive the task. The static
// Site constants do; a temporary would not.
FrameTask VRStartTopScene::SiteTask(const Site& site) {
    siteTaskRunning = true;
    // Goes on after the last frame whether or not the service became usable.
    for (int32_t count = gpsCheckCount; count > 0; --count) {
        // Looked up afresh on each pass, since the manager may change while the task is suspended.
        // A service that is already usable costs no frame; one that never becomes usable costs
        // gpsCheckCount frames.
        LocationManager* lm = LocationManager::Instance();
        if (lm && lm->LocationEnable()) break;
        co_await NextFrame{};
    }
    // Cleared ahead of the early returns below, so that none of them leaves the buttons blocked.
    siteTaskRunning = false;
    SceneManager* sm = SceneManager::Instance();
    if (!sm) co_return;
    // Tested before the position, so an offline visitor gets the static map whether near or far,
    // and without a table.
    if (GetEngine().Phone().Network() == NetworkReachability::NotReachable) {
        sm->PushScene(kStaticMapScene, nullptr);
        co_return;
    }
    LocationManager* lm = LocationManager::Instance();
    // Without a location manager the visitor counts as far.
    const bool isNear = lm && (lm->*site.isNear)();
    // Stays null for a near visitor when the site names no near screen. IwayaInfoScene, given no
    // table, keeps its panorama button and does not move on.
    SceneParamPtr table;
    if (!isNear) {
        // For Kyakukan from afar the table holds MapLocType 2, the map scene and 3 seconds. Near
        // the site it holds the scene "Kyakukan" and 0 seconds instead.
        table = MakeSceneParam();
        (*table)[std::string("MapLocType")] = site.mapLocType;
        (*table)[std::string("Scene")] = std::string(kMapScene);
        (*table)[std::string("switchSceneTime")] = kFarDelaySeconds;
    } else if (!site.nearScene.empty()) {
        table = MakeSceneParam();
        (*table)[std::string("Scene")] = std::string(site.nearScene);
        (*table)[std::string("switchSceneTime")] = site.nearDelay;
    }
    // Near and far push the same screen; the table alone tells it where to go next and after how
    // long.
    sm->PushScene(std::string(site.screen), table);
}

void VRStartTopScene::Describe(Binding<VRStartTopScene>& b) {
    BaseSceneBehaviour::Describe(b);
    b.Field("panel", &VRStartTopScene::panel);
    b.Field("siteTaskRunning", &VRStartTopScene::siteTaskRunning);
    // gpsCheckCount belongs to the class and not to an instance, so a lambda that ignores its
    // argument exposes it instead of a member pointer.
    b.Query("gpsCheckCount", [](VRStartTopScene&) { return gpsCheckCount; });
    b.Handler("OnVesmaraButton", &VRStartTopScene::OnVesmaraButton);
    b.Handler("OnIwayaButton", &VRStartTopScene::OnIwayaButton);
    b.Handler("OnKyakukanButton", &VRStartTopScene::OnKyakukanButton);
    b.Handler("OnKanzeonjiButton", &VRStartTopScene::OnKanzeonjiButton);
    // These operations start the task directly, without the running check and the screen report
    // that OnSiteButton adds for the handlers above.
    b.Operation("_OnVesmaraButton",
                [](VRStartTopScene& s, ScriptArgs&) { s.StartTask(s._OnVesmaraButton()); });
    b.Operation("_OnIwayaButton",
                [](VRStartTopScene& s, ScriptArgs&) { s.StartTask(s._OnIwayaButton()); });
    b.Operation("_OnKyakukanButton",
                [](VRStartTopScene& s, ScriptArgs&) { s.StartTask(s._OnKyakukanButton()); });
    b.Operation("_OnKanzeonjiButton",
                [](VRStartTopScene& s, ScriptArgs&) { s.StartTask(s._OnKanzeonjiButton()); });
}

}  // namespace vesmara
