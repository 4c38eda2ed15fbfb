// VRIwayaScene: the two 360-degree panoramas of Iwaya castle, the present site and the castle
// of old, in landscape, with a button that switches between them. Opening the screen records
// the Iwaya panorama in the collection, every time.
//
// - The spheres are made from "Prefabs/<name>" at the top level and named <name>; a switch
//   destroys the shown one by that name.
// - The switch button's label names the sphere it switches to: on start Iwaya01Sphere shows,
//   labelled with Iwaya02Sphere's text, and so on alternately.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "shell/BaseSceneBehaviour.h"

namespace vesmara {

class VRIwayaScene : public BaseSceneBehaviour {
public:
    enum class SphereName : int32_t { Iwaya01Sphere = 0, Iwaya02Sphere = 1 };

    ObjectRef switchSceneButton;  // its child "Text" holds the label (screen data)

    VRIwayaScene();

    void OnStart() override;
    void OnSwitchSceneButton();
    void SwitchSphere();

    // The template and object name of a sphere: "Iwaya01Sphere"; a number's digits otherwise.
    static std::string NameOf(SphereName sphere);

    static void Describe(Binding<VRIwayaScene>& b);

private:
    std::map<SphereName, std::string> SphereDic;         // sphere -> text key of its era
    SphereName _sphereName = SphereName::Iwaya02Sphere;  // the sphere taken down at the next switch
};

std::span<const EnumEntry> EnumEntries(VRIwayaScene::SphereName);

}  // namespace vesmara
