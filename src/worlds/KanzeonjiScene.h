// KanzeonjiScene: the site world of Kanzeonji temple, with the entry area and the areas A and
// B. Reference point: LocationManager's POS_KanzeonjiCenter. Its reference, scales and path
// correction are fixed, not screen data.
//
// Path correction: a fix whose longitude lies in the centre band (bounds included) is put on
// the centre line x = 0, and latitudes beyond the northern or southern limit (included) are
// held at that limit. WarpGPS does not apply it.
#pragma once

#include "worlds/SiteWorld.h"

namespace vesmara {

class KanzeonjiScene : public SiteWorld<KanzeonjiScene> {
public:
    ObjectRef KanzeonjiAArea;
    ObjectRef KanzeonjiBArea;

    // Overview framing for wide screens (fixed).
    const float Orthographicsize_new = 200.0f;
    const float Orthographicsize_new2 = 227.0f;
    const glm::vec3 fukancameratop{0.0f, 350.0f, -21.0f};
    const glm::vec3 fukancameratop2{0.0f, 350.0f, -13.0f};

    // Path correction (fixed): x = west, y = east longitude of the centre band; latitudes.
    const glm::vec2 POS_KanzeonjiCenterHosei{130.52145f, 130.52165f};
    const float POS_KanzeonjiTopHosei = 33.51598f;
    const float POS_KanzeonjiBottomHosei = 33.51385f;

    KanzeonjiScene() : SiteWorld(33.51502, 130.521575, 133500.0, 110000.0) {}

    bool NowInKanzeonjiA() const {
        return world::AnyBoxContains(kanzeonjiAColliders, AvatarWorld());
    }
    bool NowInKanzeonjiB() const {
        return world::AnyBoxContains(kanzeonjiBColliders, AvatarWorld());
    }
    bool TargetInKanzeonjiA() const {
        return world::AnyBoxContains(kanzeonjiAColliders, targetPosition);
    }
    bool TargetInKanzeonjiB() const {
        return world::AnyBoxContains(kanzeonjiBColliders, targetPosition);
    }

    // Overview mode; `aspect` is the screen's long side over its short side.
    void SetFukanMode(float aspect);

    void OnStart() override;
    static void Describe(Binding<KanzeonjiScene>& b);

private:
    friend class SiteWorld<KanzeonjiScene>;
    void CorrectPath(glm::vec2 fix);

    world::BoxList kanzeonjiAColliders;
    world::BoxList kanzeonjiBColliders;
};

}  // namespace vesmara
