#include "vr/VRTrialPanoramaScene.h"

#include <string>

#include "shell/SceneManager.h"

namespace vesmara {

namespace {

// True only for a text entry "PanoramaName" equal to "VRTrialA", letter case included.
bool AsksForMinamimon(const SceneParamPtr& param) {
    if (!param) return false;
    const auto it = param->find(ParamValue(std::string("PanoramaName")));
    return it != param->end() && ParamToString(it->second) == "VRTrialA";
}

}  // namespace

void VRTrialPanoramaScene::OnStart() {
    BaseSceneBehaviour::OnStart();
    DisplayRotation(ScreenOrientation::LandscapeLeft);
    SceneManager* sm = SceneManager::Instance();
    const bool minamimon = sm && AsksForMinamimon(sm->CurrentSceneParam());
    const std::string path(minamimon ? kMinamimonTemplate : kSuzakuTemplate);
    // A missing template logs its path and leaves Sphere absent.
    SceneObject* made =
        sm ? sm->CreateInstance(path, nullptr) : GetEngine().Instantiate(path, nullptr);
    Sphere = ObjectRef(made);
    if (made) made->SetName(std::string(minamimon ? kMinamimonName : kSuzakuName));
}

void VRTrialPanoramaScene::Describe(Binding<VRTrialPanoramaScene>& b) {
    BaseSceneBehaviour::Describe(b);
    b.Field("Sphere", &VRTrialPanoramaScene::Sphere);
}

}  // namespace vesmara
