// Panoramas: the six faces of a cube map, each a square 90-degree view from one point, and
// their resampling into an equirectangular picture (longitude around +y, latitude up).
//
// - A face looks along `forward` with `up` at its top and `right` = up x forward at its right,
//   as a camera turned that way sees it (left-handed world: +x right when looking along +z).
// - The equirectangular picture is width x width / 2: column centre = +z, right quarter = +x,
//   top row straight up, bottom row straight down.
// Pure pixels: no GL.
#pragma once

#include <array>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "render/PngImage.h"

namespace vesmara {

enum class CubeFace { PosX = 0, NegX = 1, PosY = 2, NegY = 3, PosZ = 4, NegZ = 5 };
inline constexpr int CubeFaceCount = 6;

struct CubeFaceBasis {
    glm::vec3 forward;
    glm::vec3 up;
    glm::vec3 right;
};

const CubeFaceBasis& BasisOf(CubeFace face);
// The rotation that turns a camera (looking along +z, +y up) to look at `face`.
glm::quat FaceRotation(CubeFace face);

// The unit direction of an equirectangular pixel centre (x from the left, y from the top).
glm::vec3 EquirectDirection(float x, float y, int width, int height);

// The equirectangular picture of six square faces of one size, bilinearly sampled. Empty
// (0 x 0) when the faces are not squares of one size or width is not a positive even number.
RgbaImage CubeToEquirect(const std::array<RgbaImage, CubeFaceCount>& faces, int width);

}  // namespace vesmara
