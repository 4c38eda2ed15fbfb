/*
 * Shows one panorama sphere and swaps it for its companion on request. OnStart moves the record
 * from the scene table into _item, and SwitchSphere builds the sphere and the button's label from
 * it. OnSwitchSceneButton removes the shown sphere, puts the companion's record into _item and
 * calls SwitchSphere again. _item is the state they share: its sphere name is also how the shown
 * object is found, so it must change only after the removal.
 */
#include "collection/VRCollectionScene.h"

#include <array>

#include "platform/ui.h"
#include "settings/TextManager.h"
#include "shell/SceneManager.h"

namespace vesmara {

std::span<const EnumEntry> EnumEntries(VRCollectionScene::SphereName) {
    static constexpr std::array<EnumEntry, 4> entries{{
        {"VesmaraMinamiMon", 0},
        {"VesmaraMinamiMonSuzaku", 1},
        {"Iwaya01Sphere", 2},
        {"Iwaya02Sphere", 3},
    }};
    return entries;
}

// While a sphere is on view the switch button shows its companion's text.
VRCollectionScene::VRCollectionScene()
    : SphereNameDic{
          {SphereName::VesmaraMinamiMon,
           {"VesmaraMinamimonSphere", "VRVesmaraScene_PanoramaSuzaku"}},
          {SphereName::VesmaraMinamiMonSuzaku,
           {"VesmaraSuzakuSphere", "VRVesmaraScene_PanoramaMinamimon"}},
          {SphereName::Iwaya01Sphere, {"Iwaya01Sphere", "VRIwayaScene_Genzai"}},
          {SphereName::Iwaya02Sphere, {"Iwaya02Sphere", "VRIwayaScene_Kodai"}},
      } {}

// Searches by template name, since the map is keyed by the enumeration; "KyakukanASphere" matches
// no entry and gives nullopt.
std::optional<VRCollectionScene::SphereName> VRCollectionScene::Switchable(
    const std::string& sphereName) const {
    for (const auto& [sphere, record] : SphereNameDic)
        if (record.sphereName == sphereName) return sphere;
    return std::nullopt;
}

void VRCollectionScene::OnStart() {
    BaseSceneBehaviour::OnStart();
    DisplayRotation(ScreenOrientation::LandscapeLeft);

    std::optional<Common::Collections> record;
    if (SceneManager* sm = SceneManager::Instance(); sm && sm->CurrentSceneParam()) {
        const SceneParam& table = *sm->CurrentSceneParam();
        if (const auto it = table.find(std::string("Collections")); it != table.end())
            record = CollectionsFromParam(it->second);
    }
    if (!record) {
        GetEngine().GetLog().Warn(
            "VRCollectionScene: the scene table holds no \"Collections\" record; no sphere shown");
        return;
    }
    _item = std::move(*record);

    const auto& catalogue = Common::Common::CollectionNameDic;
    // These are the two switchable spheres that the catalogue itself lists. Their companions,
    // "Iwaya01Sphere" and "VesmaraSuzakuSphere", have no catalogue entry and are reached through
    // the button alone.
    if (_item.sphereName == catalogue.at(Common::CollectionName::IwayaGenzai).sphereName ||
        _item.sphereName == catalogue.at(Common::CollectionName::VesmaraMinamiMon).sphereName)
        if (SceneObject* button = switchSceneButton.Get()) button->SetActive(true);
    SwitchSphere();
}

void VRCollectionScene::SwitchSphere() {
    Engine& engine = GetEngine();
    engine.GetLog().Write("_item.sphereName:" + _item.sphereName);

    if (const std::optional<SphereName> shown = Switchable(_item.sphereName)) {
        // The label's key comes from SphereNameDic, not from _item.text, which after OnStart holds
        // the list's label key. For "Iwaya02Sphere" the value 3 pairs with 3 ^ 1 = 2, so the
        // button shows "VRIwayaScene_Genzai".
        const std::string& key = SphereNameDic.at(Companion(*shown)).text;
        SceneObject* button = switchSceneButton.Get();
        SceneObject* text = button ? button->FindChild("Text") : nullptr;
        if (Label* label = text ? text->GetComponent<Label>() : nullptr)
            label->text = std::string(TextManager::Get(key).value_or(""));
    }

    const std::string path = "Prefabs/" + _item.sphereName;
    SceneManager* sm = SceneManager::Instance();
    SceneObject* sphere =
        sm ? sm->CreateInstance(path, nullptr) : engine.Instantiate(path, nullptr);
    // OnSwitchSceneButton finds the sphere by exactly this name when it has to go.
    if (sphere) sphere->SetName(_item.sphereName);
}

void VRCollectionScene::OnSwitchSceneButton() {
    Engine& engine = GetEngine();
    if (SceneObject* shown = engine.Find(_item.sphereName)) engine.Destroy(shown);
    // From the south gate, 0 ^ 1 = 1 selects "VesmaraSuzakuSphere", and the next press leads back
    // to 0. A sphere without a companion leaves _item as it is, so the same one is made anew.
    if (const std::optional<SphereName> sphere = Switchable(_item.sphereName))
        _item = SphereNameDic.at(Companion(*sphere));
    SwitchSphere();
}

// The _item field is read and written through the FieldTraits specialisation in the header.
void VRCollectionScene::Describe(Binding<VRCollectionScene>& b) {
    BaseSceneBehaviour::Describe(b);
    b.Field("switchSceneButton", &VRCollectionScene::switchSceneButton)
        .Field("_item", &VRCollectionScene::_item)
        .Handler("SwitchSphere", &VRCollectionScene::SwitchSphere)
        .Handler("OnSwitchSceneButton", &VRCollectionScene::OnSwitchSceneButton);
}

}  // namespace vesmara
