// TouchManager: the state and position of the first touch on the screen, for screens that
// need raw touch input. In the development editor the mouse's button 0 stands in for the touch
// (the platform's Mouse, IsEditor); on a phone, and on our hosts, the touches are read.
//
// All static, main thread. No screen of the guide calls it yet.
#pragma once

#include <glm/vec3.hpp>
#include <span>

#include "platform/binding.h"
#include "platform/camera.h"

namespace vesmara {

// Began to Canceled are the platform's touch phases, passed through unchanged.
enum class TouchInfo { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4, None = 99 };
std::span<const EnumEntry> EnumEntries(TouchInfo);

class TouchManager {
public:
    // The last touch position reported on a phone, in screen pixels; z stays 0.
    static glm::vec3 TouchPosition;

    static TouchInfo GetTouch();
    // The first touch's position (stored in TouchPosition), or (0, 0, 0) without a touch.
    static glm::vec3 GetTouchPosition();
    // GetTouchPosition() taken through the camera's screen-to-world conversion.
    static glm::vec3 GetTouchWorldPosition(const Camera& camera);

    // A screen point (pixels, origin bottom-left; z the distance in front of the camera) to
    // world coordinates, for a screen of screenWidth x screenHeight pixels.
    static glm::vec3 ScreenToWorldPoint(const Camera& camera, glm::vec3 screen, float screenWidth,
                                        float screenHeight);
};

void DescribeTouchManager(StaticBinding& b);

}  // namespace vesmara
