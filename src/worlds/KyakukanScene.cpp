/*
 * Adds two areas and a fixed overview framing to what SiteWorld provides; fixes get no correction
 * of their own here. OnStart hands over the reference point and then gathers the boxes that the
 * area tests search.
 */
#include "worlds/KyakukanScene.h"

namespace vesmara {

void KyakukanScene::SetFukanMode(float aspect) {
    const world::Framing framing{Orthographicsize_new, Orthographicsize_new2, fukancameratop,
                                 fukancameratop2};
    EnterOverview(&framing, aspect);
}

// Without a location manager StartWorld receives null instead of a reference point. The boxes are
// gathered once, so the area objects must be in place by then.
void KyakukanScene::OnStart() {
    LocationManager* manager = LocationManager::Instance();
    StartWorld(manager ? &manager->POS_KyakukanCenter : nullptr);
    kyakukanAColliders = world::GatherBoxes(KyakukanAArea);
    kyakukanBColliders = world::GatherBoxes(KyakukanBArea);
}

// The true marks the scales as screen data, unlike Kanzeonji's. Areas are fields for the screen
// data to fill, while framing values and area tests are read-only queries.
void KyakukanScene::Describe(Binding<KyakukanScene>& b) {
    DescribeWorld(b, true);
    b.Field("KyakukanAArea", &KyakukanScene::KyakukanAArea);
    b.Field("KyakukanBArea", &KyakukanScene::KyakukanBArea);
    b.Query("kyakukanAColliders", [](KyakukanScene& w) { return w.kyakukanAColliders; });
    b.Query("kyakukanBColliders", [](KyakukanScene& w) { return w.kyakukanBColliders; });
    b.Query("Orthographicsize_new", [](KyakukanScene& w) { return w.Orthographicsize_new; });
    b.Query("Orthographicsize_new2", [](KyakukanScene& w) { return w.Orthographicsize_new2; });
    b.Query("fukancameratop", [](KyakukanScene& w) { return w.fukancameratop; });
    b.Query("fukancameratop2", [](KyakukanScene& w) { return w.fukancameratop2; });
    b.Query("NowInKyakukanA", [](KyakukanScene& w) { return w.NowInKyakukanA(); });
    b.Query("NowInKyakukanB", [](KyakukanScene& w) { return w.NowInKyakukanB(); });
    b.Query("TargetInKyakukanA", [](KyakukanScene& w) { return w.TargetInKyakukanA(); });
    b.Query("TargetInKyakukanB", [](KyakukanScene& w) { return w.TargetInKyakukanB(); });
    b.Operation("SetFukanMode",
                [](KyakukanScene& w, ScriptArgs& a) { w.SetFukanMode(a.Float(0)); });
}

}  // namespace vesmara
