/*
 * Places local boxes in the world and answers containment and nearest-point questions about them.
 * PlaceBox turns a matrix into three perpendicular axes with half sizes, and OrientedBox then
 * projects points onto those axes; the two free Oriented functions redo the placement on each
 * call. WorldBounds works from the matrix itself, so under shear it encloses the sheared shape and
 * not the squared-up one.
 */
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

// A default Bounds is the single point at the origin, not an empty box: growing it by (2,0,0)
// gives center (1,0,0) and extents (1,0,0). Start from a first real point when the origin should
// not count.
void Bounds::Encapsulate(glm::vec3 p) {
    *this = FromMinMax(glm::min(Min(), p), glm::max(Max(), p));
}

void Bounds::Encapsulate(const Bounds& other) {
    *this = FromMinMax(glm::min(Min(), other.Min()), glm::max(Max(), other.Max()));
}

bool OrientedBox::Contains(glm::vec3 p) const {
    // The slack grows with the numbers involved, as float rounding does: with a largest magnitude
    // of 1000 it is 0.001.
    const float tol = 1e-6f * std::max({MaxAbs(center), MaxAbs(extents), MaxAbs(p)});
    if (!std::isfinite(tol)) return false;  // NaN or infinite coordinates are never inside
    const glm::vec3 d = p - center;
    for (int i = 0; i < 3; ++i) {
        // Written as a negated <= so that a NaN projection counts as outside.
        if (!(std::abs(glm::dot(d, axes[i])) <= extents[i] + tol)) return false;
    }
    return true;
}

glm::vec3 OrientedBox::ClosestPoint(glm::vec3 p) const {
    // A point within the tolerance comes back unchanged, not pulled onto the face.
    if (Contains(p)) return p;
    const glm::vec3 d = p - center;
    glm::vec3 out = center;
    for (int i = 0; i < 3; ++i) {
        // Clamping each axis on its own gives the nearest point only because the axes are
        // perpendicular unit vectors. std::clamp also needs extents that are not negative.
        out += std::clamp(glm::dot(d, axes[i]), -extents[i], extents[i]) * axes[i];
    }
    return out;
}

OrientedBox PlaceBox(glm::vec3 boxCenter, glm::vec3 boxSize, const glm::mat4& localToWorld) {
    OrientedBox box;
    box.center = TransformPoint(localToWorld, boxCenter);
    glm::dvec3 chosen[3];
    bool found[3] = {false, false, false};
    // Takes out of v its parts along the axes chosen so far, leaving what is perpendicular to
    // them.
    const auto squared = [&](glm::dvec3 v) {
        for (int j = 0; j < 3; ++j) {
            if (found[j]) v -= glm::dot(v, chosen[j]) * chosen[j];
        }
        return v;
    };
    // The columns in order, each squared against those taken before it; a zero column, or one
    // lying along earlier ones, is left for later.
    for (int i = 0; i < 3; ++i) {
        const glm::dvec3 column{glm::vec3(localToWorld[i])};
        const double columnLen = glm::length(column);
        // The half size uses the whole column length, before squaring: column (3,0,0) with size 2
        // gives 3. The absolute value lets a negative size describe the same box.
        box.extents[i] = static_cast<float>(columnLen) * std::abs(boxSize[i]) * 0.5f;
        const glm::dvec3 v = squared(column);
        const double len = glm::length(v);
        // The limit is relative, so a tiny scale still yields an axis; a zero column fails because
        // 0 > 0 is false.
        if (len > 1e-6 * columnLen) {
            chosen[i] = v / len;
            found[i] = true;
        }
    }
    // The axes left over are flat (or lie along others): any directions square to those taken
    // will do. Each takes the world axis that stands out most from them.
    for (int i = 0; i < 3; ++i) {
        if (found[i]) continue;
        glm::dvec3 best{0.0};
        double bestLen = -1.0;
        for (int k = 0; k < 3; ++k) {
            glm::dvec3 axis{0.0};
            axis[k] = 1.0;
            const glm::dvec3 v = squared(axis);
            const double len = glm::length(v);
            // Strictly greater, so the first of equal candidates wins: with only x taken, world x
            // leaves length 0, y leaves 1 and is kept over z.
            if (len > bestLen) {
                best = v;
                bestLen = len;
            }
        }
        chosen[i] = bestLen > 0.0 ? best / bestLen : glm::dvec3{0.0};
        found[i] = true;
    }
    for (int i = 0; i < 3; ++i) box.axes[i] = glm::vec3(chosen[i]);
    return box;
}

Bounds WorldBounds(glm::vec3 boxCenter, glm::vec3 boxSize, const glm::mat4& localToWorld) {
    const glm::vec3 half = glm::abs(boxSize) * 0.5f;
    Bounds out;
    out.center = TransformPoint(localToWorld, boxCenter);
    for (int row = 0; row < 3; ++row) {
        float e = 0.0f;
        // Sums how far each half edge reaches along this world axis. Half sizes (2,1,0) turned 90
        // degrees about z give extents (1,2,0).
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
