// VesmaraScene: the site world of the Vesmara government-office ruins. As the other worlds,
// with eight areas and a walkable zone: in walk mode the avatar is kept inside the enable boxes
// and out of the disable boxes, pushed to the nearest allowed point (WarpEnableArea).
// Reference point: LocationManager's POS_SeidenCenter; scales are screen data.
//
// - Per frame, walk mode: a target outside the zone (or in a forbidden box) puts the avatar on
//   the allowed point nearest the target instead of moving it toward the target.
// - Fixed step, walk mode with the service ready and Root3D shown: an avatar outside the zone
//   is pushed back; then, when the target lies in Seiden (then Koden) but the avatar does not,
//   the avatar is re-placed at the fix, provided that place is itself allowed.
// - Overview mode makes no zone check.
#pragma once

#include "worlds/SiteWorld.h"

namespace vesmara {

class VesmaraScene : public SiteWorld<VesmaraScene> {
public:
    ObjectRef EnableArea;     // boxes of the walkable zone
    ObjectRef DisableArea;    // boxes the avatar may not stand in
    ObjectRef NoEntryArea;    // places the visitor may not enter
    ObjectRef SeidenArea;     // the four panorama areas
    ObjectRef KodenArea;      //
    ObjectRef NakamonArea;    //
    ObjectRef MinamimonArea;  //

    VesmaraScene() : SiteWorld(33.5146, 130.51516, 115000.0, 85000.0) {}

    bool NowInEnable() const { return InAvatar(enableColliders); }
    bool NowInDisable() const { return InAvatar(disableColliders); }
    bool NowInNoEntry() const { return InAvatar(noentryColliders); }
    bool NowInSeiden() const { return InAvatar(seidenColliders); }
    bool NowInKoden() const { return InAvatar(kodenColliders); }
    bool NowInNakamon() const { return InAvatar(nakamonColliders); }
    bool NowInMinamimon() const { return InAvatar(minamimonColliders); }
    bool TargetInEnable() const { return InTarget(enableColliders); }
    bool TargetInDisable() const { return InTarget(disableColliders); }
    bool TargetInNoEntry() const { return InTarget(noentryColliders); }
    bool TargetInSeiden() const { return InTarget(seidenColliders); }
    bool TargetInKoden() const { return InTarget(kodenColliders); }
    bool TargetInNakamon() const { return InTarget(nakamonColliders); }
    bool TargetInMinamimon() const { return InTarget(minamimonColliders); }

    void SetFukanMode();  // overview mode, without framing
    // Sets the avatar's local position to the allowed point nearest `position`: inside a
    // forbidden box, the nearest of its side faces level with `position` (enable boxes not
    // consulted); otherwise the nearest point of the enable boxes; (0, 0, 0) when there is no
    // candidate. Among equal distances the first candidate wins.
    void WarpEnableArea(glm::vec3 position);

    void OnStart() override;
    void OnFixedStep() override;
    static void Describe(Binding<VesmaraScene>& b);

private:
    friend class SiteWorld<VesmaraScene>;
    bool MayFollowTarget();
    // Re-places the avatar at the fix when that place lies in the zone and in no forbidden box.
    void WarpGPSIfAllowed();

    bool InAvatar(const world::BoxList& boxes) const {
        return world::AnyBoxContains(boxes, AvatarWorld());
    }
    bool InTarget(const world::BoxList& boxes) const {
        return world::AnyBoxContains(boxes, targetPosition);
    }

    world::BoxList enableColliders;
    world::BoxList disableColliders;
    world::BoxList noentryColliders;
    world::BoxList seidenColliders;
    world::BoxList kodenColliders;
    world::BoxList nakamonColliders;
    world::BoxList minamimonColliders;
};

}  // namespace vesmara
