// Cameras: the viewpoints the renderer draws from. A camera looks along its object's +z with
// +y up; screens stack cameras by depth (lower first).
#pragma once

#include <span>

#include "platform/binding.h"
#include "platform/color.h"

namespace vesmara {

enum class CameraClear { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };
std::span<const EnumEntry> EnumEntries(CameraClear);

class Camera : public Component {
public:
    bool orthographic = false;
    float orthographicSize = 5.0f;  // half the view's height in world units
    float fieldOfView = 60.0f;      // vertical, degrees
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    float depth = 0.0f;
    CameraClear clearFlags = CameraClear::Skybox;
    Color background{0.19f, 0.30f, 0.47f, 1.0f};
    glm::vec4 viewport{0.0f, 0.0f, 1.0f, 1.0f};  // x, y, width, height as fractions

    static void Describe(Binding<Camera>& b);
};

}  // namespace vesmara
