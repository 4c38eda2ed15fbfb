// Collider: box colliders and the axis-aligned bounds the engine reports for them.
//
// A box collider is a box of a given center and size in its object's local space, placed in the
// world by the object's local-to-world matrix (translation, rotation, scale). Its world bounds
// are the smallest axis-aligned box enclosing the placed box. Needs platform/math.h only.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace vesmara {

// Axis-aligned box by center and half size; faces count as inside.
struct Bounds {
    glm::vec3 center{0.0f};
    glm::vec3 extents{0.0f};

    static Bounds FromMinMax(glm::vec3 min, glm::vec3 max);

    glm::vec3 Min() const { return center - extents; }
    glm::vec3 Max() const { return center + extents; }
    glm::vec3 Size() const { return extents * 2.0f; }
    bool Contains(glm::vec3 p) const;
    // The point of the box nearest p; p itself when inside.
    glm::vec3 ClosestPoint(glm::vec3 p) const;
    // True when the boxes overlap or touch.
    bool Intersects(const Bounds& other) const;
    // Grows the box to take in p, or the other box.
    void Encapsulate(glm::vec3 p);
    void Encapsulate(const Bounds& other);
};

// A box placed in the world: center, three unit axes, half size along each.
struct OrientedBox {
    glm::vec3 center{0.0f};
    glm::vec3 axes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    glm::vec3 extents{0.0f};

    // Faces count as inside, give or take a millionth of the largest coordinate or extent
    // involved (rounding of the placement).
    bool Contains(glm::vec3 p) const;
    // The point on or in the box nearest p; p itself when inside.
    glm::vec3 ClosestPoint(glm::vec3 p) const;
};

// The box collider of boxCenter and boxSize (local space) placed by localToWorld. The matrix's
// columns give the axes and their lengths the scale; a shear is squared away (axes made
// orthogonal in column order), and a zero-scaled axis gives a flat box.
OrientedBox PlaceBox(glm::vec3 boxCenter, glm::vec3 boxSize, const glm::mat4& localToWorld);

// The axis-aligned bounds enclosing the placed box (exact for any affine matrix).
Bounds WorldBounds(glm::vec3 boxCenter, glm::vec3 boxSize, const glm::mat4& localToWorld);

bool ContainsPointOriented(glm::vec3 boxCenter, glm::vec3 boxSize, const glm::mat4& localToWorld,
                           glm::vec3 point);
glm::vec3 ClosestPointOriented(glm::vec3 boxCenter, glm::vec3 boxSize,
                               const glm::mat4& localToWorld, glm::vec3 point);

}  // namespace vesmara
