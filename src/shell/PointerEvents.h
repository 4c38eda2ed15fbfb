// Pointer events for interface components that react to touches themselves (the snap list and
// the click handler): what a handler is told about one step of the pointer, and which object a
// screen point lands on.
//
// - Positions and movements are in screen pixels, origin bottom-left, as touches are.
// - The hit object is found as the pointer system finds it: the top-most drawn object under
//   the point (inside its clip) that has an enabled Button, Toggle or ScrollView, or an
//   enabled Image that takes presses.
#pragma once

#include <glm/vec2.hpp>

namespace vesmara {

class Engine;
class SceneObject;

struct PointerEventData {
    glm::vec2 position{0.0f};  // where the pointer is now
    glm::vec2 delta{0.0f};     // its movement since the last step
};

// The top-most object under `point` that takes the pointer; null over nothing.
SceneObject* PointerHitObject(Engine& engine, glm::vec2 point);

}  // namespace vesmara
