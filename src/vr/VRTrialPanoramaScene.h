// VRTrialPanoramaScene: the trial's panorama view, in landscape. On start it makes the sphere
// that the table's "PanoramaName" asks for at the top level: "VRTrialA" (compared exactly)
// gives the south gate, anything else, or no entry, the Suzaku avenue. The camera and the way
// back belong to the screen data; nothing is recorded in the collection.
#pragma once

#include <string_view>

#include "shell/BaseSceneBehaviour.h"

namespace vesmara {

class VRTrialPanoramaScene : public BaseSceneBehaviour {
public:
    static constexpr std::string_view kMinamimonTemplate = "Prefabs/VesmaraMinamiMonSphere";
    static constexpr std::string_view kMinamimonName = "VesmaraMinamimonSphere";
    static constexpr std::string_view kSuzakuTemplate = "Prefabs/SuzakuodoriSphere";
    static constexpr std::string_view kSuzakuName = "SuzakuodoriSphere";

    void OnStart() override;

    static void Describe(Binding<VRTrialPanoramaScene>& b);

private:
    ObjectRef Sphere;  // the sphere made on start; absent when its template is missing
};

}  // namespace vesmara
