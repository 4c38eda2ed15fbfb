/*
 * Connects the home screen's buttons to the shared destinations and prepares the display each time
 * the screen starts. Analytics start-up belongs to creation and the layout work to start. The
 * button handlers keep no state and pass the engine on.
 */
#include "shell/HomeScene.h"

#include "analytics/Gaplugin.h"
#include "platform/ui.h"
#include "positioning/LocationManager.h"
#include "shell/HomeDestinations.h"

namespace vesmara {

void HomeScene::OnCreate() {
    Gaplugin::StartUp(GetEngine());
}

void HomeScene::OnStart() {
    DisplayRotation(ScreenOrientation::Portrait);
    // The location manager is optional here: without one the area is not recorded, yet the panel
    // below is still fitted.
    if (LocationManager* lm = LocationManager::Instance())
        lm->safeArea = GetEngine().GetDisplay().SafeArea();
    FitSafeArea(panel.Get(), false);
}

void HomeScene::OnVRStartButton() {
    home::OpenVRStart(GetEngine());
}
void HomeScene::OnVRTrialButton() {
    home::OpenVRTrial(GetEngine());
}
void HomeScene::OnMapButton() {
    home::OpenMap(GetEngine());
}
void HomeScene::OnCollectionButton() {
    home::OpenCollection(GetEngine());
}
void HomeScene::OnHelpButton() {
    home::OpenHelp(GetEngine());
}

void HomeScene::OnApplyButton() {
    Engine& e = GetEngine();
    // The report is made here because OpenSisterApp sends none, and it comes before the package
    // search so that it goes out whatever the search finds.
    Gaplugin::ReportScreen(e, "Appli");
    home::OpenSisterApp(e, CheckInstalledPackage(e.Deployment().sisterAppPackage));
}

bool HomeScene::CheckInstalledPackage(const std::string& packageName) {
    // The shared search calls the lambda back before it returns, so capturing this by pointer does
    // not outlive the scene. Each record is read through the member below, which adds the range
    // check and its log line.
    return home::CheckInstalledPackage(GetEngine(), packageName,
                                       [this](const std::vector<std::string>& list, int32_t i) {
                                           return GetPackageName(list, i);
                                       });
}

std::string HomeScene::GetPackageName(const std::vector<std::string>& joApplicationInfoList,
                                      int32_t index) {
    return home::GetPackageName(GetEngine(), joApplicationInfoList, index);
}

void HomeScene::Describe(Binding<HomeScene>& b) {
    BaseSceneBehaviour::Describe(b);
    b.Field("panel", &HomeScene::panel)
        .Handler("OnVRStartButton", &HomeScene::OnVRStartButton)
        .Handler("OnVRTrialButton", &HomeScene::OnVRTrialButton)
        .Handler("OnMapButton", &HomeScene::OnMapButton)
        .Handler("OnCollectionButton", &HomeScene::OnCollectionButton)
        .Handler("OnHelpButton", &HomeScene::OnHelpButton)
        .Handler("OnApplyButton", &HomeScene::OnApplyButton);
}

}  // namespace vesmara
