#include "platform/collider.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/glm.hpp>

#include "platform/math.h"

namespace vesmara {

namespace {

float MaxAbs(glm::vec3 v) {
    return std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)});
}

}  // namespace

Bounds Bounds::FromMinMax(glm::vec3 min, glm::vec3 max) {
    return Bounds{(min + max) * 0.5f, (max - min) * 0.5f};
}

bool Bounds::Contains(glm::vec3 p) const {
    const glm::vec3 lo = Min();
    const glm::vec3 hi = Max();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

glm::vec3 Bounds::ClosestPoint(glm::vec3 p) const {
    return glm::clamp(p, Min(), Max());
}

bool Bounds::Intersects(const Bounds& other) const {
    const glm::vec3 lo = Min();
    const glm::vec3 hi = Max();
    const glm::vec3 otherLo = other.Min();
    const glm::vec3 otherHi = other.Max();
    return lo.x <= otherHi.x && hi.x >= otherLo.x && lo.y <= otherHi.y && hi.y >= otherLo.y &&
           lo.z <= otherHi.z && hi.z >= otherLo.z;
}

void Bounds::Encapsulate(glm::vec3 p) {
    *this = FromMinMax(glm::min(Min(), p), glm::max(Max(), p));
}

void Bounds::Encapsulate(const Bounds& other) {
    *this = FromMinMax(glm::min(Min(), other.Min()), glm::max(Max(), other.Max()));
}

bool OrientedBox::Contains(glm::vec3 p) const {
    const float tol = 1e-6f * std::max({MaxAbs(center), MaxAbs(extents), MaxAbs(p)});
    const glm::vec3 d = p - center;
    for (int i = 0; i < 3; ++i) {
        if (!(std::abs(glm::dot(d, axes[i])) <= extents[i] + tol)) return false;
    }
    return true;
}

glm::vec3 OrientedBox::ClosestPoint(glm::vec3 p) const {
    if (Contains(p)) return p;
    const glm::vec3 d = p - center;
    glm::vec3 out = center;
    for (int i = 0; i < 3; ++i) {
        out += std::clamp(glm::dot(d, axes[i]), -extents[i], extents[i]) * axes[i];
    }
    return out;
}

OrientedBox PlaceBox(glm::vec3 boxCenter, glm::vec3 boxSize, const glm::mat4& localToWorld) {
    OrientedBox box;
    box.center = TransformPoint(localToWorld, boxCenter);
    const glm::dvec3 worldAxes[3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
    glm::dvec3 chosen[3];
    for (int i = 0; i < 3; ++i) {
        const glm::dvec3 column{glm::vec3(localToWorld[i])};
        box.extents[i] = static_cast<float>(glm::length(column)) * std::abs(boxSize[i]) * 0.5f;
        // The column squared against the axes already chosen; failing that (zero scale, or a
        // column lying along earlier ones) the first world axis that is not.
        const glm::dvec3 candidates[4] = {column, worldAxes[i], worldAxes[(i + 1) % 3],
                                          worldAxes[(i + 2) % 3]};
        for (const glm::dvec3& candidate : candidates) {
            glm::dvec3 v = candidate;
            for (int j = 0; j < i; ++j) v -= glm::dot(v, chosen[j]) * chosen[j];
            const double len = glm::length(v);
            if (len > 1e-6 * glm::length(candidate)) {
                chosen[i] = v / len;
                break;
            }
        }
        box.axes[i] = glm::vec3(chosen[i]);
    }
    return box;
}

Bounds WorldBounds(glm::vec3 boxCenter, glm::vec3 boxSize, const glm::mat4& localToWorld) {
    const glm::vec3 half = glm::abs(boxSize) * 0.5f;
    Bounds out;
    out.center = TransformPoint(localToWorld, boxCenter);
    for (int row = 0; row < 3; ++row) {
        float e = 0.0f;
        for (int col = 0; col < 3; ++col) e += std::abs(localToWorld[col][row]) * half[col];
        out.extents[row] = e;
    }
    return out;
}

bool ContainsPointOriented(glm::vec3 boxCenter, glm::vec3 boxSize, const glm::mat4& localToWorld,
                           glm::vec3 point) {
    return PlaceBox(boxCenter, boxSize, localToWorld).Contains(point);
}

glm::vec3 ClosestPointOriented(glm::vec3 boxCenter, glm::vec3 boxSize,
                               const glm::mat4& localToWorld, glm::vec3 point) {
    return PlaceBox(boxCenter, boxSize, localToWorld).ClosestPoint(point);
}

}  // namespace vesmara
