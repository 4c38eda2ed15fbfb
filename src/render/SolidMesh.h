// SolidMesh: the triangles of a Solid in world space, flat-shaded (one normal a face), for the
// renderer's 3D pass. Pure geometry: no GL.
//
// - Faces are those mesh.h describes for each shape; roofs are closed underneath too.
// - Normals point out of the solid, also under a mirroring transform.
// - A size component that is zero or not finite leaves nothing to draw; a negative one counts
//   as its magnitude.
#pragma once

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <vector>

#include "platform/mesh.h"

namespace vesmara {

struct SolidVertex {
    glm::vec3 position;  // world
    glm::vec3 normal;    // world, unit length
    uint8_t rgba[4];
};

// Appends the solid's triangles (three vertices each) as placed by `localToWorld`.
void AppendSolid(SolidShape shape, glm::vec3 size, const Color& color,
                 const glm::mat4& localToWorld, std::vector<SolidVertex>& out);

}  // namespace vesmara
