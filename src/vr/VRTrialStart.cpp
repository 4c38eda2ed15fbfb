/*
 * Both buttons go through OpenPanorama, which reports the press and then pushes the panorama view
 * with a table naming the choice. That view reads the entry on its own start, so the table has to
 * travel with the push.
 */
#include "vr/VRTrialStart.h"

#include <string>

#include "analytics/Gaplugin.h"
#include "platform/ui.h"
#include "shell/SceneManager.h"

namespace vesmara {

void VRTrialStart::OnStart() {
    BaseSceneBehaviour::OnStart();
    FitSafeArea(panel.Get(), true);
}

void VRTrialStart::OnNextButtonButtonA() {
    OpenPanorama("VRTrialStartA", "VRTrialA");
}

void VRTrialStart::OnNextButtonButtonB() {
    OpenPanorama("VRTrialStartB", "VRTrialB");
}

// The report goes out first, so it is sent even when no scene manager exists and nothing opens.
void VRTrialStart::OpenPanorama(const char* requestName, const char* panorama) {
    Gaplugin::ReportScreen(GetEngine(), requestName);
    SceneParamPtr param = MakeSceneParam();
    (*param)[std::string("PanoramaName")] = std::string(panorama);
    if (SceneManager* sm = SceneManager::Instance())
        sm->PushScene("Resources/Scenes/VRTrialPanoramaScene", std::move(param));
}

void VRTrialStart::Describe(Binding<VRTrialStart>& b) {
    BaseSceneBehaviour::Describe(b);
    b.Field("panel", &VRTrialStart::panel);
    b.Handler("OnNextButtonButtonA", &VRTrialStart::OnNextButtonButtonA);
    b.Handler("OnNextButtonButtonB", &VRTrialStart::OnNextButtonButtonB);
}

}  // namespace vesmara
