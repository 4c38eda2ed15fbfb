// HomeScene: the hub. Its buttons open the VR site selection, the VR trial, the map (or the
// static map when offline), the collection, the help and the sister app, each reported to
// analytics first.
//
// - Each creation (the home screen is made afresh on every return) runs the analytics
//   start-up: the dependency check, then the app-open event and the "VRHome" report.
// - Each start keeps portrait, records the phone's safe area and fits `panel` into it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/BaseSceneBehaviour.h"

namespace vesmara {

class HomeScene : public BaseSceneBehaviour {
public:
    Ref<RectTransform> panel;  // the screen's content panel

    void OnCreate() override;
    void OnStart() override;

    void OnVRStartButton();
    void OnVRTrialButton();
    void OnMapButton();
    void OnCollectionButton();
    void OnHelpButton();
    void OnApplyButton();

    static void Describe(Binding<HomeScene>& b);

private:
    bool CheckInstalledPackage(const std::string& packageName);
    std::string GetPackageName(const std::vector<std::string>& joApplicationInfoList,
                               int32_t index);
};

}  // namespace vesmara
