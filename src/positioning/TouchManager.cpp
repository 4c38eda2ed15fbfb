/*
 * Reports the state and position of the first touch and converts that position to world space. The
 * queries ask the mouse whether this is the editor; if so button 0 is read, otherwise touch index
 * 0 of the platform. GetTouchWorldPosition feeds GetTouchPosition into ScreenToWorldPoint together
 * with the display's size. TouchPosition is the shared state: the phone path of GetTouchPosition
 * updates it, scripts reach it as a field and the binding's reset zeroes it.
 */
#include "positioning/TouchManager.h"

#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "platform/engine.h"
#include "platform/mouse.h"

namespace vesmara {

glm::vec3 TouchManager::TouchPosition{0.0f};

std::span<const EnumEntry> EnumEntries(TouchInfo) {
    static constexpr EnumEntry kEntries[] = {{"Began", 0}, {"Moved", 1},    {"Stationary", 2},
                                             {"Ended", 3}, {"Canceled", 4}, {"None", 99}};
    return kEntries;
}

TouchInfo TouchManager::GetTouch() {
    const Mouse& mouse = EditorMouse();
    if (mouse.IsEditor()) {
        // A held button reads as moving, never as standing still.
        if (mouse.GetButtonDown(0)) return TouchInfo::Began;
        // Tested after the press, so a frame in which both are true reads as Began.
        if (mouse.GetButton(0)) return TouchInfo::Moved;
        if (mouse.GetButtonUp(0)) return TouchInfo::Ended;
        return TouchInfo::None;
    }
    const TouchInput& touch = Platform().Touch();
    if (touch.TouchCount() == 0) return TouchInfo::None;
    return static_cast<TouchInfo>(touch.GetTouch(0).phase);
}

glm::vec3 TouchManager::GetTouchPosition() {
    const Mouse& mouse = EditorMouse();
    // The editor path returns the mouse position directly and leaves TouchPosition untouched.
    if (mouse.IsEditor()) return GetTouch() != TouchInfo::None ? mouse.Position() : glm::vec3(0.0f);
    const TouchInput& touch = Platform().Touch();
    if (touch.TouchCount() == 0) return glm::vec3(0.0f);  // TouchPosition keeps the last one
    const glm::vec2 p = touch.GetTouch(0).position;
    TouchPosition.x = p.x;
    TouchPosition.y = p.y;
    return TouchPosition;
}

glm::vec3 TouchManager::GetTouchWorldPosition(const Camera& camera) {
    const Display& d = camera.GetEngine().GetDisplay();
    return ScreenToWorldPoint(camera, GetTouchPosition(), static_cast<float>(d.Width()),
                              static_cast<float>(d.Height()));
}

glm::vec3 TouchManager::ScreenToWorldPoint(const Camera& camera, glm::vec3 screen,
                                           float screenWidth, float screenHeight) {
    const SceneObject& o = camera.Owner();
    // The camera's pixel rectangle; a degenerate one maps everything to its centre.
    const float px = camera.viewport.x * screenWidth;
    const float py = camera.viewport.y * screenHeight;
    const float pw = camera.viewport.z * screenWidth;
    const float ph = camera.viewport.w * screenHeight;
    // Pixels become -1..1 across the viewport: with a full viewport on an 800 pixel wide screen, x
    // = 600 gives 600 / 800 * 2 - 1 = 0.5.
    const float nx = pw > 0.0f ? (screen.x - px) / pw * 2.0f - 1.0f : 0.0f;
    const float ny = ph > 0.0f ? (screen.y - py) / ph * 2.0f - 1.0f : 0.0f;
    const float aspect = pw > 0.0f && ph > 0.0f ? pw / ph : 1.0f;
    const float distance = screen.z;
    // Half the height of the view at this distance. A perspective camera with a 60 degree field of
    // view sees 10 * tan(30°) = 5.77 units up at distance 10; at distance 0 all pixels fall on the
    // camera's own position. An orthographic size does not depend on distance.
    const float halfHeight =
        camera.orthographic
            ? camera.orthographicSize
            : distance * std::tan(camera.fieldOfView * 0.5f * 3.14159265358979f / 180.0f);
    const glm::vec3 local{nx * halfHeight * aspect, ny * halfHeight, distance};
    return o.WorldPosition() + o.WorldRotation() * local;
}

void DescribeTouchManager(StaticBinding& b) {
    b.Field("TouchPosition", &TouchManager::TouchPosition)
        .Query("GetTouch", [] { return TouchManager::GetTouch(); })
        .Query("GetTouchPosition", [] { return TouchManager::GetTouchPosition(); })
        .Reset([] { TouchManager::TouchPosition = glm::vec3(0.0f); });
}

}  // namespace vesmara
