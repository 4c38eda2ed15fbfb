// VRCollectionScene: one collected panorama, in landscape. The screen shows the sphere of the
// catalogue record handed in the scene table under "Collections"; for the Vesmara south gate
// and for Iwaya castle a switch button changes to the companion sphere and back.
//
// - One sphere at a time, made from "Prefabs/<sphereName>" at the top level and named so; a
//   switch removes the shown one by that name (at the end of the frame) and makes the other.
// - The switch button shows the text of the shown sphere's companion entry.
// - Without a record in the table the screen logs one line and shows no sphere.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>

#include "collection/Collections.h"
#include "shell/BaseSceneBehaviour.h"

namespace vesmara {

// A catalogue record as a field: {"sphereName": ..., "text": ...} in screen data, two words
// (sphere name, text key) in scripts.
template <>
struct FieldTraits<Common::Collections> {
    static bool FromJson(const nlohmann::json& j, Common::Collections& out, LinkContext& ctx) {
        if (!j.is_object() || !j.contains("sphereName") || !j.contains("text") ||
            !j["sphereName"].is_string() || !j["text"].is_string())
            return ctx.Fail("expected {\"sphereName\": text, \"text\": text}"), false;
        out = {j["sphereName"].get<std::string>(), j["text"].get<std::string>()};
        return true;
    }
    static bool FromWords(std::span<const std::string> w, Common::Collections& out,
                          std::string& err) {
        if (w.size() != 2) return err = "expected a sphere name and a text key", false;
        out = {w[0], w[1]};
        return true;
    }
    static bool Matches(const Common::Collections& v, std::span<const std::string> w) {
        return w.size() == 2 && w[0] == v.sphereName && w[1] == v.text;
    }
    static std::string Describe(const Common::Collections& v) {
        return v.sphereName + " " + v.text;
    }
};

class VRCollectionScene : public BaseSceneBehaviour {
public:
    // The switchable spheres; 0 pairs with 1 and 2 with 3.
    enum class SphereName : int32_t {
        VesmaraMinamiMon = 0,
        VesmaraMinamiMonSuzaku = 1,
        Iwaya01Sphere = 2,
        Iwaya02Sphere = 3,
    };

    ObjectRef switchSceneButton;  // hidden at first; its child "Text" is the label (screen data)

    VRCollectionScene();

    void OnStart() override;
    void SwitchSphere();         // shows _item's sphere and labels the switch button
    void OnSwitchSceneButton();  // removes the shown sphere and shows its companion

    const Common::Collections& Item() const { return _item; }
    // The switchable sphere whose template is `sphereName`; nullopt for any other sphere.
    std::optional<SphereName> Switchable(const std::string& sphereName) const;

    static void Describe(Binding<VRCollectionScene>& b);

private:
    static SphereName Companion(SphereName sphere) {
        return static_cast<SphereName>(static_cast<int32_t>(sphere) ^ 1);
    }

    std::map<SphereName, Common::Collections> SphereNameDic;
    Common::Collections _item{"", ""};
};

std::span<const EnumEntry> EnumEntries(VRCollectionScene::SphereName);

}  // namespace vesmara
