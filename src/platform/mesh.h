// Solids: the simple shapes the renderer draws the site reconstructions with. A solid stands on
// its object's origin: it spans x and z symmetrically about the origin and rises from y = 0 to
// y = size.y, all in the object's local space (so the object's transform places, turns and
// scales it).
//
//   Box        a box of size.x by size.y by size.z.
//   GableRoof  a ridge along x at the full length, at height size.y over z = 0; two slopes down
//              to the eaves at z = ±size.z / 2 (y = 0), triangular gable ends at x = ±size.x / 2.
//   HipRoof    four slopes of equal pitch: the ridge at height size.y runs along the longer of x
//              and z and stops half the shorter side short of each end (a pyramid when square).
//   Ground     a flat rectangle size.x by size.z at y = 0 facing up; size.y is not used.
//
// PanoramaSphere: a sphere of `radius` about its object's origin, drawn from inside with an
// equirectangular picture: longitude runs around local +y (the picture's centre column is
// local +z, its right quarter local +x), latitude up (top row straight up). A camera at the
// centre sees the panorama.
#pragma once

#include <glm/vec3.hpp>
#include <span>
#include <string>

#include "platform/binding.h"
#include "platform/collider.h"
#include "platform/color.h"

namespace vesmara {

enum class SolidShape { Box = 0, GableRoof = 1, HipRoof = 2, Ground = 3 };
std::span<const EnumEntry> EnumEntries(SolidShape);

class Solid : public Component {
public:
    SolidShape shape = SolidShape::Box;
    glm::vec3 size{1.0f};
    Color color;

    // The local box the solid fills (flat for Ground), and its axis-aligned world bounds.
    Bounds LocalBounds() const;
    Bounds WorldBounds() const;

    static void Describe(Binding<Solid>& b);
};

class PanoramaSphere : public Component {
public:
    std::string texture;  // resource path of a PNG: "Panoramas/VesmaraSeiden"
    float radius = 50.0f;

    static void Describe(Binding<PanoramaSphere>& b);
};

}  // namespace vesmara
