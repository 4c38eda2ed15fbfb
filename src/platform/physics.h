// Physics objects the guide uses: box colliders (world bounds, containment, closest point) and
// the character controller's enabled flag that moving code switches off to place an avatar.
#pragma once

#include "platform/binding.h"
#include "platform/collider.h"

namespace vesmara {

class BoxCollider : public Component {
public:
    glm::vec3 center{0.0f};
    glm::vec3 size{1.0f};
    bool isTrigger = false;

    Bounds WorldBounds() const;                 // axis-aligned, enclosing the placed box
    bool ContainsPoint(glm::vec3 world) const;  // within the placed (oriented) box
    glm::vec3 ClosestPoint(glm::vec3 world) const;

    static void Describe(Binding<BoxCollider>& b);
};

// Moves an avatar with collisions in a physics engine; here only the flag and the move are
// modelled: Move adds the motion to the object's position.
class CharacterController : public Component {
public:
    float height = 2.0f;
    float radius = 0.5f;

    void Move(glm::vec3 motion);

    static void Describe(Binding<CharacterController>& b);
};

}  // namespace vesmara
