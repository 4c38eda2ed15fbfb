/*
 * Adds to SiteWorld what is particular to this site: a fixed overview framing, two areas and a
 * correction of location fixes. OnStart fills the box lists from the area objects, and the area
 * tests in the header have nothing to test against before that.
 */
#include "worlds/KanzeonjiScene.h"

namespace vesmara {

void KanzeonjiScene::SetFukanMode(float aspect) {
    const world::Framing framing{Orthographicsize_new, Orthographicsize_new2, fukancameratop,
                                 fukancameratop2};
    EnterOverview(&framing, aspect);
}

// The fix holds longitude in x and latitude in y, and the two are corrected independently. Only a
// coordinate that needs it is written; the other keeps the value it already has. A fix at
// 130.52155, 33.5165 lies in the centre band and takes the reference Longitude, while its latitude
// is held at 33.51598.
void KanzeonjiScene::CorrectPath(glm::vec2 fix) {
    if (POS_KanzeonjiCenterHosei.x <= fix.x && fix.x <= POS_KanzeonjiCenterHosei.y)
        CurrentLongitude = Longitude;
    if (fix.y >= POS_KanzeonjiTopHosei)
        CurrentLatitude = static_cast<double>(POS_KanzeonjiTopHosei);
    if (fix.y <= POS_KanzeonjiBottomHosei)
        CurrentLatitude = static_cast<double>(POS_KanzeonjiBottomHosei);
}

void KanzeonjiScene::OnStart() {
    LocationManager* manager = LocationManager::Instance();
    StartWorld(manager ? &manager->POS_KanzeonjiCenter : nullptr);
    kanzeonjiAColliders = world::GatherBoxes(KanzeonjiAArea);
    kanzeonjiBColliders = world::GatherBoxes(KanzeonjiBArea);
}

// Passes false where Kyakukan, whose scales are screen data, passes true. The framing and
// correction values are constants, so they are offered as queries that scripts can read but not
// set.
void KanzeonjiScene::Describe(Binding<KanzeonjiScene>& b) {
    DescribeWorld(b, false);
    b.Field("KanzeonjiAArea", &KanzeonjiScene::KanzeonjiAArea);
    b.Field("KanzeonjiBArea", &KanzeonjiScene::KanzeonjiBArea);
    b.Query("kanzeonjiAColliders", [](KanzeonjiScene& w) { return w.kanzeonjiAColliders; });
    b.Query("kanzeonjiBColliders", [](KanzeonjiScene& w) { return w.kanzeonjiBColliders; });
    b.Query("Orthographicsize_new", [](KanzeonjiScene& w) { return w.Orthographicsize_new; });
    b.Query("Orthographicsize_new2", [](KanzeonjiScene& w) { return w.Orthographicsize_new2; });
    b.Query("fukancameratop", [](KanzeonjiScene& w) { return w.fukancameratop; });
    b.Query("fukancameratop2", [](KanzeonjiScene& w) { return w.fukancameratop2; });
    b.Query("POS_KanzeonjiCenterHosei",
            [](KanzeonjiScene& w) { return w.POS_KanzeonjiCenterHosei; });
    b.Query("POS_KanzeonjiTopHosei", [](KanzeonjiScene& w) { return w.POS_KanzeonjiTopHosei; });
    b.Query("POS_KanzeonjiBottomHosei",
            [](KanzeonjiScene& w) { return w.POS_KanzeonjiBottomHosei; });
    b.Query("NowInKanzeonjiA", [](KanzeonjiScene& w) { return w.NowInKanzeonjiA(); });
    b.Query("NowInKanzeonjiB", [](KanzeonjiScene& w) { return w.NowInKanzeonjiB(); });
    b.Query("TargetInKanzeonjiA", [](KanzeonjiScene& w) { return w.TargetInKanzeonjiA(); });
    b.Query("TargetInKanzeonjiB", [](KanzeonjiScene& w) { return w.TargetInKanzeonjiB(); });
    b.Operation("SetFukanMode",
                [](KanzeonjiScene& w, ScriptArgs& a) { w.SetFukanMode(a.Float(0)); });
}

}  // namespace vesmara
