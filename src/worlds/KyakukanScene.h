// KyakukanScene: the site world of the Kyakukan guest-house ruins, with the entry area and the
// areas A and B. Reference point: LocationManager's POS_KyakukanCenter; scales are screen data.
// The Kyakukan VR screen drives its modes and reads CurrentLatitude and CurrentLongitude.
#pragma once

#include "worlds/SiteWorld.h"

namespace vesmara {

class KyakukanScene : public SiteWorld<KyakukanScene> {
public:
    ObjectRef KyakukanAArea;
    ObjectRef KyakukanBArea;

    // Overview framing for wide screens (fixed).
    const float Orthographicsize_new = 200.0f;
    const float Orthographicsize_new2 = 227.0f;
    const glm::vec3 fukancameratop{0.0f, 350.0f, -14.0f};
    const glm::vec3 fukancameratop2{0.0f, 350.0f, -7.0f};

    KyakukanScene() : SiteWorld(33.505301, 130.516493, 150000.0, 95000.0) {}

    bool NowInKyakukanA() const { return world::AnyBoxContains(kyakukanAColliders, AvatarWorld()); }
    bool NowInKyakukanB() const { return world::AnyBoxContains(kyakukanBColliders, AvatarWorld()); }
    bool TargetInKyakukanA() const {
        return world::AnyBoxContains(kyakukanAColliders, targetPosition);
    }
    bool TargetInKyakukanB() const {
        return world::AnyBoxContains(kyakukanBColliders, targetPosition);
    }

    // Overview mode; `aspect` is the screen's long side over its short side.
    void SetFukanMode(float aspect);

    void OnStart() override;
    static void Describe(Binding<KyakukanScene>& b);

private:
    world::BoxList kyakukanAColliders;
    world::BoxList kyakukanBColliders;
};

}  // namespace vesmara
