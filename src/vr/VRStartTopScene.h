// VRStartTopScene: the VR site selection. Four site buttons (Vesmara, Iwaya, Kyakukan,
// Kanzeonji) each report the choice to analytics and start a frame task that waits up to
// gpsCheckCount frames for the location service and then decides where the visitor goes:
//
// - no network at all: the static map, with no table;
// - near the site: the site's intermediate screen with {"Scene": the on-site screen,
//   "switchSceneTime": 1 for Vesmara, 0 for the temples}; Iwaya's information screen with no
//   table;
// - far from it (also when no fix came in time): the intermediate screen with
//   {"MapLocType": the site, "Scene": "Resources/Scenes/MapScene", "switchSceneTime": 3}.
//
// The location service runs from this screen's start to its destroy, and the compass is
// switched on (and left on). While one site task runs, further site presses are ignored: two
// tasks would both push, leaving two intermediate screens on the stack.
#pragma once

#include <cstdint>
#include <string_view>

#include "shell/BaseSceneBehaviour.h"

namespace vesmara {

class LocationManager;

class VRStartTopScene : public BaseSceneBehaviour {
public:
    static constexpr int32_t gpsCheckCount = 60;  // frames a site task waits at most
    static constexpr float kLocationAccuracy = 1.0f;

    Ref<RectTransform> panel;  // content rectangle, fitted to the safe area (portrait form)

    void OnStart() override;
    void OnDestroy() override;

    void OnVesmaraButton();
    void OnIwayaButton();
    void OnKyakukanButton();
    void OnKanzeonjiButton();

    // The site tasks, started by the buttons (scripts may start them directly).
    FrameTask _OnVesmaraButton();
    FrameTask _OnIwayaButton();
    FrameTask _OnKyakukanButton();
    FrameTask _OnKanzeonjiButton();

    bool SiteTaskRunning() const { return siteTaskRunning; }

    static void Describe(Binding<VRStartTopScene>& b);

    // What a site button does, per site.
    struct Site {
        std::string_view report;  // analytics request name
        bool (LocationManager::*isNear)();
        std::string_view nearScene;  // "Scene" on the near way; empty: no table (Iwaya)
        int32_t nearDelay;           // "switchSceneTime" on the near way
        int32_t mapLocType;          // "MapLocType" on the far way
        std::string_view screen;     // the intermediate screen pushed
    };
    static const Site kVesmara;
    static const Site kIwaya;
    static const Site kKyakukan;
    static const Site kKanzeonji;

private:
    void OnSiteButton(const Site& site, FrameTask (VRStartTopScene::*task)());
    FrameTask SiteTask(const Site& site);

    bool siteTaskRunning = false;  // from a task's start to its push
};

}  // namespace vesmara
