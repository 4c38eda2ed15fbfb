/*
 * Moves points between screen pixels, a parent's layout space and a child's anchored position.
 * Each public function takes the parent's placement once, so all the sums of one call rest on the
 * same rectangle.
 */
#include "map/MapLayout.h"

#include <cmath>

#include "platform/ui.h"

namespace vesmara {

namespace {

// The parent's placement and the point in the coordinates its children are laid out in.
glm::vec2 ScreenToLayout(const RectTransform& parent, const RectPlacement& p,
                         glm::vec2 screenPoint) {
    const float pixelsPerUnit = parent.ScaleFactor();
    // A scale factor that is zero, negative or not a number counts as 1, so the division stays
    // usable.
    const glm::vec2 canvas = screenPoint / (pixelsPerUnit > 0.0f ? pixelsPerUnit : 1.0f);
    glm::vec2 scale = p.frame.scale;
    if (!(std::abs(scale.x) > 0.0f)) scale.x = 1.0f;  // a flattened parent: no way back
    if (!(std::abs(scale.y) > 0.0f)) scale.y = 1.0f;
    return (canvas - p.frame.offset) / scale;
}

glm::vec2 PivotOf(const RectTransform& parent, const RectPlacement& p) {
    return p.local.Min() + parent.pivot * p.local.Size();
}

}  // namespace

glm::vec2 ScreenToLocal(const RectTransform& parent, glm::vec2 screenPoint) {
    const RectPlacement p = parent.Placement();
    return ScreenToLayout(parent, p, screenPoint) - PivotOf(parent, p);
}

void SetLocalPosition(RectTransform& child, const RectTransform& parent, glm::vec2 localPoint) {
    const RectPlacement p = parent.Placement();
    const glm::vec2 layoutPoint = PivotOf(parent, p) + localPoint;
    // The anchor reference point: the anchor box's corners mixed by the child's pivot.
    const glm::vec2 anchorBox = child.anchorMin + (child.anchorMax - child.anchorMin) * child.pivot;
    // With a parent from 0 to 200, anchors 0 and 1 and pivot 0.5, the reference is 100; a layout
    // point at 130 then gives an anchored position of 30.
    const glm::vec2 reference = p.local.Min() + anchorBox * p.local.Size();
    child.anchoredPosition = layoutPoint - reference;
}

void CoverScreenRect(RectTransform& child, const RectTransform& parent, glm::vec2 screenMin,
                     glm::vec2 screenMax) {
    const RectPlacement p = parent.Placement();
    const glm::vec2 a = ScreenToLayout(parent, p, screenMin);
    const glm::vec2 b = ScreenToLayout(parent, p, screenMax);
    child.anchorMin = child.anchorMax = glm::vec2(0.0f);
    child.pivot = glm::vec2(0.0f);
    // Zero anchors and pivot make the parent's minimum corner the reference. Taking min and abs
    // lets the screen corners come in either order, also under a mirrored parent.
    child.anchoredPosition = glm::min(a, b) - p.local.Min();
    child.sizeDelta = glm::abs(b - a);
}

}  // namespace vesmara
