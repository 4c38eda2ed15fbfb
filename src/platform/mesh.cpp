/*
 * Works out the space a solid fills and binds the fields of both component types. World bounds
 * start from the local box and pass through the owner's matrix, so they need an owner.
 */
#include "platform/mesh.h"

#include <array>

namespace vesmara {

// The argument only selects the overload.
std::span<const EnumEntry> EnumEntries(SolidShape) {
    static constexpr std::array<EnumEntry, 4> entries{
        {{"Box", 0}, {"GableRoof", 1}, {"HipRoof", 2}, {"Ground", 3}}};
    return entries;
}

// A Box of size (4, 3, 2) gives (-2, 0, -1) to (2, 3, 1).
Bounds Solid::LocalBounds() const {
    const float height = shape == SolidShape::Ground ? 0.0f : size.y;
    const glm::vec3 half(size.x * 0.5f, height * 0.5f, size.z * 0.5f);
    return Bounds::FromMinMax({-half.x, 0.0f, -half.z}, {half.x, height, half.z});
}

Bounds Solid::WorldBounds() const {
    const Bounds local = LocalBounds();
    return vesmara::WorldBounds(local.center, local.Size(), Owner().LocalToWorld());
}

void Solid::Describe(Binding<Solid>& b) {
    b.Field("shape", &Solid::shape).Field("size", &Solid::size).Field("color", &Solid::color);
}

void PanoramaSphere::Describe(Binding<PanoramaSphere>& b) {
    b.Field("texture", &PanoramaSphere::texture).Field("radius", &PanoramaSphere::radius);
}

}  // namespace vesmara
