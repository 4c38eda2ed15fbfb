/*
 * Holds the plain functions that the SiteWorld template builds on. ModelPoint turns a position in
 * degrees into a model point, and Approach computes one move toward such a point. GatherBoxes
 * collects an area's boxes into the list that AnyBoxContains tests. They keep no state of their
 * own.
 */
#include "worlds/SiteWorld.h"

namespace vesmara::world {

glm::vec3 ModelPoint(double latitude, double longitude, double refLatitude, double refLongitude,
                     double latitudeScale, double longitudeScale, float y) {
    // East counts as positive here and the return flips it: 0.0001 degrees east at a scale of
    // 85000 gives 8.5, returned as x = -8.5.
    const float x = static_cast<float>((longitude - refLongitude) * longitudeScale);
    const float z = static_cast<float>((latitude - refLatitude) * latitudeScale);
    return {-x, y, -z};
}

glm::vec3 Approach(glm::vec3 position, glm::vec3 target) {
    const float d = glm::distance(position, target);
    // Both limits are exclusive, so a gap of exactly 10 units takes the partial move and leaves 7.
    if (d > kJumpUnits || d < kSnapUnits) return target;
    return target + kKeepShare * (position - target);
}

BoxList GatherBoxes(const ObjectRef& area) {
    BoxList boxes;
    if (!area) return boxes;
    for (const auto& c : area->Components())
        if (auto* box = dynamic_cast<BoxCollider*>(c.get()); box && !box->Destroyed())
            boxes.emplace_back(box);
    return boxes;
}

bool AnyBoxContains(const BoxList& boxes, glm::vec3 point) {
    for (const Ref<BoxCollider>& box : boxes)
        if (box && box->WorldBounds().Contains(point)) return true;
    return false;
}

void Show(SceneObject* object, bool shown) {
    if (object) object->SetActive(shown);
}

void FrameOverview(Camera& camera, float aspect, const Framing& framing) {
    if (aspect > 2.3f) {
        camera.orthographicSize = framing.size2;
        camera.Owner().SetWorldPosition(framing.top2);
    } else if (aspect > 2.1f) {
        camera.orthographicSize = framing.size;
        camera.Owner().SetWorldPosition(framing.top);
    }
}

}  // namespace vesmara::world
