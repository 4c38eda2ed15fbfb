// Placing interface rectangles at screen points: the map screen's markers and the map
// backdrop's shapes follow points that the map view gives in screen pixels (origin bottom-left,
// y up), while rectangles are laid out in their parent's layout coordinates.
#pragma once

#include <glm/vec2.hpp>

namespace vesmara {

class RectTransform;

// `screenPoint` in `parent`'s own coordinates, measured from its pivot (canvas units of the
// parent's layout, scale of the parent and above undone).
glm::vec2 ScreenToLocal(const RectTransform& parent, glm::vec2 screenPoint);

// Moves `child` (a rectangle laid out in `parent`) so that its pivot lands on `localPoint`, a
// point of `parent` measured from its pivot, whatever the child's anchors are.
void SetLocalPosition(RectTransform& child, const RectTransform& parent, glm::vec2 localPoint);

// Lays `child` out to cover the screen rectangle from `screenMin` to `screenMax` (pixels).
void CoverScreenRect(RectTransform& child, const RectTransform& parent, glm::vec2 screenMin,
                     glm::vec2 screenMax);

}  // namespace vesmara
