/*
 * Alternates two panorama spheres by destroying one by name and creating the other. The start and
 * the button both go through SwitchSphere, and _sphereName carries the state from one call to the
 * next, so the order inside that method matters: the old value serves the removal and the label,
 * the flipped value serves the new sphere.
 */
#include "vr/VRIwayaScene.h"

#include <array>

#include "collection/CollectionName.h"
#include "platform/ui.h"
#include "settings/DataManager.h"
#include "settings/TextManager.h"
#include "shell/SceneManager.h"

namespace vesmara {

// The argument only selects the overload. The array is static, so the returned span stays valid
// after the call.
std::span<const EnumEntry> EnumEntries(VRIwayaScene::SphereName) {
    static constexpr std::array<EnumEntry, 2> entries{{{"Iwaya01Sphere", 0}, {"Iwaya02Sphere", 1}}};
    return entries;
}

VRIwayaScene::VRIwayaScene()
    : SphereDic{{SphereName::Iwaya01Sphere, "VRIwayaScene_Genzai"},
                {SphereName::Iwaya02Sphere, "VRIwayaScene_Kodai"}} {}

std::string VRIwayaScene::NameOf(SphereName sphere) {
    for (const EnumEntry& e : EnumEntries(sphere))
        if (e.value == static_cast<int>(sphere)) return e.name;
    // A value outside the table becomes its digits, so 5 gives "5".
    return std::to_string(static_cast<int32_t>(sphere));
}

void VRIwayaScene::OnStart() {
    BaseSceneBehaviour::OnStart();
    DisplayRotation(ScreenOrientation::LandscapeLeft);
    if (DataManager* data = DataManager::Instance())
        data->setCollection(static_cast<int32_t>(Common::CollectionName::IwayaGenzai));
    // _sphereName starts as Iwaya02Sphere, so this call labels the button from
    // "VRIwayaScene_Kodai" and makes Iwaya01Sphere.
    SwitchSphere();
}

void VRIwayaScene::OnSwitchSceneButton() {
    SwitchSphere();
}

void VRIwayaScene::SwitchSphere() {
    Engine& engine = GetEngine();
    if (SceneObject* shown = engine.Find(NameOf(_sphereName))) engine.Destroy(shown);

    SceneObject* button = switchSceneButton.Get();
    SceneObject* text = button ? button->FindChild("Text") : nullptr;
    if (Label* label = text ? text->GetComponent<Label>() : nullptr) {
        // Read before the flip below, so the button gets the text of the sphere being taken down,
        // which the next press brings back. An unknown sphere or a missing text empties the label.
        const auto key = SphereDic.find(_sphereName);
        label->text = key == SphereDic.end()
                          ? std::string()
                          : std::string(TextManager::Get(key->second).value_or(""));
    }

    _sphereName = _sphereName == SphereName::Iwaya02Sphere ? SphereName::Iwaya01Sphere
                                                           : SphereName::Iwaya02Sphere;
    const std::string name = NameOf(_sphereName);
    SceneManager* sm = SceneManager::Instance();
    const std::string path = "Prefabs/" + name;
    SceneObject* made = sm ? sm->CreateInstance(path, nullptr) : engine.Instantiate(path, nullptr);
    // The next switch searches for this name, so it has to come from NameOf just as the search
    // does.
    if (made) made->SetName(name);
}

void VRIwayaScene::Describe(Binding<VRIwayaScene>& b) {
    BaseSceneBehaviour::Describe(b);
    b.Field("switchSceneButton", &VRIwayaScene::switchSceneButton);
    b.Field("_sphereName", &VRIwayaScene::_sphereName);
    b.Handler("OnSwitchSceneButton", &VRIwayaScene::OnSwitchSceneButton);
    b.Handler("SwitchSphere", &VRIwayaScene::SwitchSphere);
}

}  // namespace vesmara
