/*
 * Turns a solid's shape, size and colour into world-space triangles that share no vertices.
 * AppendSolid drops sizes that leave nothing to draw, lays out the corners in local space with the
 * base centred on the origin at y = 0, and passes each polygon to a FaceWriter. That finds one
 * normal for the polygon, points it away from a spot inside the solid and appends the transformed
 * vertices to the caller's vector. Corners therefore only have to run around a face, in either
 * direction.
 */
#include "render/SolidMesh.h"

#include <cmath>
#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>
#include <initializer_list>

namespace vesmara {

namespace {

// The negated test also sends NaN to 0. Halves round up, so 0.5 gives 127.5 and is stored as 128.
uint8_t Channel(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return static_cast<uint8_t>(std::lround(v * 255.0f));
}

struct FaceWriter {
    const glm::mat4& world;
    glm::mat3 normalMatrix;
    glm::vec3 inside;  // a point inside the solid, local space
    uint8_t rgba[4];
    std::vector<SolidVertex>& out;

    // A convex polygon, corners in order around it; drawn as a fan from the first corner.
    void Face(std::initializer_list<glm::vec3> corners) {
        const glm::vec3* c = corners.begin();
        const size_t n = corners.size();
        glm::vec3 normal(0.0f);
        // Summing over the fan keeps the normal usable when one triangle has collapsed, as when
        // both ridge ends of a square hip roof coincide.
        for (size_t i = 1; i + 1 < n; ++i) normal += glm::cross(c[i] - c[0], c[i + 1] - c[0]);
        if (!(glm::length(normal) > 0.0f)) return;
        glm::vec3 centre(0.0f);
        for (size_t i = 0; i < n; ++i) centre += c[i];
        centre /= static_cast<float>(n);
        // Only the normal is flipped. The vertices keep the order given, so winding does not tell
        // the outer side.
        if (glm::dot(normal, centre - inside) < 0.0f) normal = -normal;
        glm::vec3 worldNormal = normalMatrix * normal;
        const float length = glm::length(worldNormal);
        if (!(length > 0.0f)) return;
        worldNormal /= length;
        for (size_t i = 1; i + 1 < n; ++i) {
            for (const glm::vec3& p : {c[0], c[i], c[i + 1]}) {
                SolidVertex v;
                v.position = glm::vec3(world * glm::vec4(p, 1.0f));
                v.normal = worldNormal;
                for (int k = 0; k < 4; ++k) v.rgba[k] = rgba[k];
                out.push_back(v);
            }
        }
    }
};

}  // namespace

void AppendSolid(SolidShape shape, glm::vec3 size, const Color& color,
                 const glm::mat4& localToWorld, std::vector<SolidVertex>& out) {
    const float x = std::abs(size.x), y = std::abs(size.y), z = std::abs(size.z);
    const bool flat = shape == SolidShape::Ground;
    if (!(x > 0.0f) || !(z > 0.0f) || !std::isfinite(x) || !std::isfinite(z)) return;
    // Ground has no height, so its y may be zero or NaN without dropping it.
    if (!flat && (!(y > 0.0f) || !std::isfinite(y))) return;
    const float hx = x * 0.5f, hz = z * 0.5f;
    // The inverse transpose keeps normals perpendicular to their faces under uneven scale, and
    // outward under mirroring. A quarter of the height lies inside the box and both roofs; for
    // Ground the point sits below the plane, so its normal comes out along local +y.
    FaceWriter w{localToWorld,
                 glm::transpose(glm::inverse(glm::mat3(localToWorld))),
                 {0.0f, flat ? -1.0f : y * 0.25f, 0.0f},
                 {Channel(color.r), Channel(color.g), Channel(color.b), Channel(color.a)},
                 out};
    const glm::vec3 b0{-hx, 0, -hz}, b1{hx, 0, -hz}, b2{hx, 0, hz}, b3{-hx, 0, hz};  // base
    switch (shape) {
        case SolidShape::Ground:
            w.Face({b0, b1, b2, b3});
            break;
        case SolidShape::Box: {
            const glm::vec3 t0{-hx, y, -hz}, t1{hx, y, -hz}, t2{hx, y, hz}, t3{-hx, y, hz};
            w.Face({b0, b1, b2, b3});
            w.Face({t0, t1, t2, t3});
            w.Face({b0, b1, t1, t0});
            w.Face({b1, b2, t2, t1});
            w.Face({b2, b3, t3, t2});
            w.Face({b3, b0, t0, t3});
            break;
        }
        case SolidShape::GableRoof: {
            const glm::vec3 r0{-hx, y, 0}, r1{hx, y, 0};  // the ridge
            w.Face({b0, b1, b2, b3});
            w.Face({b0, b1, r1, r0});
            w.Face({b3, b2, r1, r0});
            w.Face({b0, b3, r0});
            w.Face({b1, b2, r1});
            break;
        }
        case SolidShape::HipRoof: {
            w.Face({b0, b1, b2, b3});
            // The ridge stops short of each end by the smaller half size, which gives all four
            // slopes the same pitch. A 6 x 4 base has hx = 3 and hz = 2, so the ridge runs from x
            // = -1 to 1. With a square base it shrinks to a point and the roof is a pyramid.
            if (hx >= hz) {  // the ridge runs along x
                const glm::vec3 r0{-(hx - hz), y, 0}, r1{hx - hz, y, 0};
                w.Face({b0, b1, r1, r0});
                w.Face({b3, b2, r1, r0});
                w.Face({b0, b3, r0});
                w.Face({b1, b2, r1});
            } else {  // along z
                const glm::vec3 r0{0, y, -(hz - hx)}, r1{0, y, hz - hx};
                w.Face({b0, b3, r1, r0});
                w.Face({b1, b2, r1, r0});
                w.Face({b0, b1, r0});
                w.Face({b3, b2, r1});
            }
            break;
        }
    }
}

}  // namespace vesmara
