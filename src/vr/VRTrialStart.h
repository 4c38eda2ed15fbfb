// VRTrialStart: the trial's choice of two panoramas. Portrait, its content fitted in the
// orientation form; button A reports "VRTrialStartA" and opens the south gate, button B reports
// "VRTrialStartB" and opens the Suzaku avenue, each with its "PanoramaName" in a new table.
#pragma once

#include "shell/BaseSceneBehaviour.h"

namespace vesmara {

class RectTransform;

class VRTrialStart : public BaseSceneBehaviour {
public:
    Ref<RectTransform> panel;  // the content panel (screen data)

    void OnStart() override;
    void OnNextButtonButtonA();
    void OnNextButtonButtonB();

    static void Describe(Binding<VRTrialStart>& b);

private:
    // Reports `requestName`, then pushes the panorama view with {"PanoramaName": panorama}.
    void OpenPanorama(const char* requestName, const char* panorama);
};

}  // namespace vesmara
