/*
 * Turns six cube faces into one equirectangular picture by walking the output pixels: each becomes
 * a direction, the direction picks the face it points at most, and that face is sampled
 * bilinearly. Camera rotations come from the same basis table, so views taken with FaceRotation
 * match what CubeToEquirect expects. The table and the faces array are both indexed by CubeFace
 * value and must keep that order.
 */
#include "render/Panorama.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/mat3x3.hpp>

namespace vesmara {

namespace {

constexpr CubeFaceBasis Make(glm::vec3 forward, glm::vec3 up) {
    // right = up x forward keeps (right, up, forward) a rotation of (x, y, z)
    return {forward,
            up,
            {up.y * forward.z - up.z * forward.y, up.z * forward.x - up.x * forward.z,
             up.x * forward.y - up.y * forward.x}};
}

constexpr std::array<CubeFaceBasis, CubeFaceCount> Bases{{
    Make({1, 0, 0}, {0, 1, 0}),
    Make({-1, 0, 0}, {0, 1, 0}),
    Make({0, 1, 0}, {0, 0, -1}),  // looking up, the top of the view is toward -z (behind)
    Make({0, -1, 0}, {0, 0, 1}),
    Make({0, 0, 1}, {0, 1, 0}),
    Make({0, 0, -1}, {0, 1, 0}),
}};

// Bilinear sample at (x, y) in pixel units (centres at +0.5), clamped to the edges.
void Sample(const RgbaImage& image, float x, float y, uint8_t* out) {
    // Taking off 0.5 puts whole numbers on pixel centres: x = 2.25 gives 1.75, a quarter of column
    // 1 and three quarters of column 2. The clamp matters because At checks no bounds.
    const float fx = std::clamp(x - 0.5f, 0.0f, static_cast<float>(image.width - 1));
    const float fy = std::clamp(y - 0.5f, 0.0f, static_cast<float>(image.height - 1));
    const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    const int x1 = std::min(x0 + 1, image.width - 1), y1 = std::min(y0 + 1, image.height - 1);
    const float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
    const uint8_t *a = image.At(x0, y0), *b = image.At(x1, y0);
    const uint8_t *c = image.At(x0, y1), *d = image.At(x1, y1);
    for (int k = 0; k < 4; ++k) {
        const float top = a[k] + (b[k] - a[k]) * tx;
        const float bottom = c[k] + (d[k] - c[k]) * tx;
        out[k] = static_cast<uint8_t>(std::lround(top + (bottom - top) * ty));
    }
}

}  // namespace

const CubeFaceBasis& BasisOf(CubeFace face) {
    return Bases[static_cast<size_t>(face)];
}

glm::quat FaceRotation(CubeFace face) {
    const CubeFaceBasis& b = BasisOf(face);
    // The columns send +x to right, +y to up and +z to forward; quat_cast needs such a pure
    // rotation, without mirroring.
    return glm::quat_cast(glm::mat3(b.right, b.up, b.forward));
}

glm::vec3 EquirectDirection(float x, float y, int width, int height) {
    const float lon = (x / static_cast<float>(width) - 0.5f) * glm::two_pi<float>();
    const float lat = (0.5f - y / static_cast<float>(height)) * glm::pi<float>();
    return {std::cos(lat) * std::sin(lon), std::sin(lat), std::cos(lat) * std::cos(lon)};
}

RgbaImage CubeToEquirect(const std::array<RgbaImage, CubeFaceCount>& faces, int width) {
    RgbaImage out;
    const int side = faces[0].width;
    if (width <= 0 || width % 2 != 0 || side <= 0) return out;
    // Sample indexes the pixels unchecked, so a face of another size must be refused here.
    for (const RgbaImage& f : faces)
        if (f.width != side || f.height != side ||
            f.pixels.size() != static_cast<size_t>(side) * static_cast<size_t>(side) * 4)
            return out;
    out.width = width;
    out.height = width / 2;
    out.pixels.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 4);
    const float half = static_cast<float>(side) * 0.5f;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const glm::vec3 d = EquirectDirection(
                static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, out.width, out.height);
            size_t best = 0;
            // Below any dot product of unit vectors, so the first face is always taken. The
            // winner's dot is at least about 0.577, which keeps the divisions below away from
            // zero.
            float bestDot = -2.0f;
            for (size_t i = 0; i < Bases.size(); ++i)
                if (const float dot = glm::dot(d, Bases[i].forward); dot > bestDot) {
                    bestDot = dot;
                    best = i;
                }
            const CubeFaceBasis& b = Bases[best];
            // Dividing by the forward part projects the direction onto the face's plane at
            // distance 1. For d = (0.6, 0, 0.8) PosZ wins with 0.8 and a = 0.75, which is x = 448
            // on a 512-pixel face.
            const float a = glm::dot(d, b.right) / bestDot;  // -1 at the left edge, 1 at the right
            const float u = glm::dot(d, b.up) / bestDot;     // 1 at the top edge
            uint8_t* p =
                out.pixels.data() +
                (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
            Sample(faces[best], (a + 1.0f) * half, (1.0f - u) * half, p);
        }
    return out;
}

}  // namespace vesmara
