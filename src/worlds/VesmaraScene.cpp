/*
 * Keeps the avatar inside the enable boxes and out of the disable boxes. OnStart fills the box
 * lists that the area tests read, so before it runs they are empty and contain no point. Control
 * then comes in two ways: OnFrame of the base asks MayFollowTarget before a walk-mode move, and
 * OnFixedStep checks where the avatar actually stands. Both correct a bad place through
 * WarpEnableArea, which writes the avatar's local position.
 */
#include "worlds/VesmaraScene.h"

#include <glm/vec4.hpp>
#include <limits>

namespace vesmara {

namespace {

// A forbidden box offers its bounds' points nearest `position` moved this far toward smallest
// x, largest x, smallest z and largest z: for a box narrower than that, its side faces level
// with `position`.
constexpr float kFaceReach = 100.0f;

}  // namespace

void VesmaraScene::SetFukanMode() {
    // The aspect is not read here, because EnterOverview uses it only together with a framing.
    EnterOverview(nullptr, 0.0f);
}

void VesmaraScene::WarpEnableArea(glm::vec3 position) {
    glm::vec3 best{0.0f};
    float bestDistance = std::numeric_limits<float>::max();
    // Candidates are taken in the order they would be listed; a strictly nearer one wins.
    auto consider = [&](glm::vec3 candidate) {
        const float d = glm::distance(candidate, position);
        if (d < bestDistance) {
            best = candidate;
            bestDistance = d;
        }
    };
    bool forbidden = false;
    for (const Ref<BoxCollider>& box : disableColliders) {
        if (!box) continue;
        const Bounds bounds = box->WorldBounds();
        if (!bounds.Contains(position)) continue;
        // Example: in a box with x from 0 to 10 and z from 0 to 4, the position x = 3, z = 1 gets
        // side points at distances 3, 7, 1 and 3, so the avatar leaves through the face z = 0.
        consider(bounds.ClosestPoint(position + glm::vec3(-kFaceReach, 0.0f, 0.0f)));
        consider(bounds.ClosestPoint(position + glm::vec3(kFaceReach, 0.0f, 0.0f)));
        consider(bounds.ClosestPoint(position + glm::vec3(0.0f, 0.0f, -kFaceReach)));
        consider(bounds.ClosestPoint(position + glm::vec3(0.0f, 0.0f, kFaceReach)));
        forbidden = true;
    }
    // A position can lie in both kinds of box. The way out of the disable box then decides, and
    // the enable boxes add no candidate.
    if (!forbidden)
        for (const Ref<BoxCollider>& box : enableColliders)
            if (box) consider(box->WorldBounds().ClosestPoint(position));
    WarpPos(best);
}

bool VesmaraScene::MayFollowTarget() {
    // A target inside both an enable and a disable box is refused.
    if (TargetInEnable() && !TargetInDisable()) return true;
    WarpEnableArea(targetPosition);
    // False makes OnFrame return before Approach, which would otherwise pull the avatar off the
    // corrected point toward the refused target in the same frame.
    return false;
}

void VesmaraScene::WarpGPSIfAllowed() {
    LocationManager* manager = LocationManager::Instance();
    if (!manager) return;
    const glm::vec2 fix = manager->GetLocation();
    if (!site::FixPresent(fix)) return;
    // Uses the avatar's present height, as WarpGPS does, so the place tested below is the one it
    // would be moved to.
    const glm::vec3 local =
        MapFix(static_cast<double>(fix.y), static_cast<double>(fix.x), AvatarLocal().y);
    const SceneObject* parent = Owner().Parent();
    // MapFix gives a point local to the parent, while the boxes have world-space bounds. The w of
    // 1 makes the parent's translation count.
    const glm::vec3 place =
        parent ? glm::vec3(parent->LocalToWorld() * glm::vec4(local, 1.0f)) : local;
    if (!world::AnyBoxContains(enableColliders, place) ||
        world::AnyBoxContains(disableColliders, place))
        return;
    // WarpGPS reads the location again and also updates CurrentLatitude and CurrentLongitude; a
    // refused place leaves both unchanged.
    WarpGPS();
}

void VesmaraScene::OnStart() {
    LocationManager* manager = LocationManager::Instance();
    StartWorld(manager ? &manager->POS_SeidenCenter : nullptr);
    // The lists are taken once, so a box added to an area object afterwards plays no part in the
    // tests.
    enableColliders = world::GatherBoxes(EnableArea);
    disableColliders = world::GatherBoxes(DisableArea);
    noentryColliders = world::GatherBoxes(NoEntryArea);
    seidenColliders = world::GatherBoxes(SeidenArea);
    kodenColliders = world::GatherBoxes(KodenArea);
    nakamonColliders = world::GatherBoxes(NakamonArea);
    minamimonColliders = world::GatherBoxes(MinamimonArea);
}

void VesmaraScene::OnFixedStep() {
    LocationManager* manager = LocationManager::Instance();
    // A missing location fix does not stop the push-back below; WarpGPSIfAllowed checks for one
    // itself.
    if (!manager || !manager->LocationEnable() || !WalkMode() || !Root3DShown()) return;
    // Each test sees the avatar where the one before left it.
    if (!NowInEnable() || NowInDisable()) WarpEnableArea(AvatarWorld());
    // The avatar covers only part of the gap per frame, so the target can already lie in Seiden
    // while the avatar is still on its way.
    if (!NowInSeiden() && TargetInSeiden()) WarpGPSIfAllowed();
    if (!NowInKoden() && TargetInKoden()) WarpGPSIfAllowed();
}

void VesmaraScene::Describe(Binding<VesmaraScene>& b) {
    // True lets screen data set the reference and the scales. OnStart still overwrites the
    // reference when there is a LocationManager.
    DescribeWorld(b, true);
    b.Field("EnableArea", &VesmaraScene::EnableArea);
    b.Field("DisableArea", &VesmaraScene::DisableArea);
    b.Field("NoEntryArea", &VesmaraScene::NoEntryArea);
    b.Field("SeidenArea", &VesmaraScene::SeidenArea);
    b.Field("KodenArea", &VesmaraScene::KodenArea);
    b.Field("NakamonArea", &VesmaraScene::NakamonArea);
    b.Field("MinamimonArea", &VesmaraScene::MinamimonArea);
    // The lambda returns by value, so the caller gets a copy of the list and cannot add to or
    // remove from the one used by the tests.
    b.Query("enableColliders", [](VesmaraScene& w) { return w.enableColliders; });
    b.Query("disableColliders", [](VesmaraScene& w) { return w.disableColliders; });
    b.Query("noentryColliders", [](VesmaraScene& w) { return w.noentryColliders; });
    b.Query("seidenColliders", [](VesmaraScene& w) { return w.seidenColliders; });
    b.Query("kodenColliders", [](VesmaraScene& w) { return w.kodenColliders; });
    b.Query("nakamonColliders", [](VesmaraScene& w) { return w.nakamonColliders; });
    b.Query("minamimonColliders", [](VesmaraScene& w) { return w.minamimonColliders; });
    b.Query("NowInEnable", [](VesmaraScene& w) { return w.NowInEnable(); });
    b.Query("NowInDisable", [](VesmaraScene& w) { return w.NowInDisable(); });
    b.Query("NowInNoEntry", [](VesmaraScene& w) { return w.NowInNoEntry(); });
    b.Query("NowInSeiden", [](VesmaraScene& w) { return w.NowInSeiden(); });
    b.Query("NowInKoden", [](VesmaraScene& w) { return w.NowInKoden(); });
    b.Query("NowInNakamon", [](VesmaraScene& w) { return w.NowInNakamon(); });
    b.Query("NowInMinamimon", [](VesmaraScene& w) { return w.NowInMinamimon(); });
    b.Query("TargetInEnable", [](VesmaraScene& w) { return w.TargetInEnable(); });
    b.Query("TargetInDisable", [](VesmaraScene& w) { return w.TargetInDisable(); });
    b.Query("TargetInNoEntry", [](VesmaraScene& w) { return w.TargetInNoEntry(); });
    b.Query("TargetInSeiden", [](VesmaraScene& w) { return w.TargetInSeiden(); });
    b.Query("TargetInKoden", [](VesmaraScene& w) { return w.TargetInKoden(); });
    b.Query("TargetInNakamon", [](VesmaraScene& w) { return w.TargetInNakamon(); });
    b.Query("TargetInMinamimon", [](VesmaraScene& w) { return w.TargetInMinamimon(); });
    b.Handler("SetFukanMode", &VesmaraScene::SetFukanMode);
    b.Operation("WarpEnableArea", [](VesmaraScene& w, ScriptArgs& a) {
        w.WarpEnableArea({a.Float(0), a.Float(1), a.Float(2)});
    });
}

}  // namespace vesmara
