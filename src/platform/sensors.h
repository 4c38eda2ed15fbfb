// Sensors: gyroscope (attitude, gravity), compass (headings, raw vector) and touch input.
// The system switches the gyroscope and compass on or off; a phone without the sensor
// ignores that. The host feeds readings; code polls the latest ones.
#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <span>
#include <vector>

#include "platform/field_traits.h"

namespace vesmara {

class Gyroscope {
public:
    bool Enabled() const { return enabled_ && available_; }
    bool EnabledAsSet() const { return enabled_; }  // what the system last asked for
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    glm::quat Attitude() const { return Enabled() ? attitude_ : glm::quat(1, 0, 0, 0); }
    glm::vec3 Gravity() const { return Enabled() ? gravity_ : glm::vec3(0.0f); }
    double Timestamp() const { return Enabled() ? timestamp_ : 0.0; }

    // --- Host side ---
    void HostSetAvailable(bool available) { available_ = available; }
    bool HostAvailable() const { return available_; }
    void HostSetAttitude(glm::quat q, double t) { attitude_ = q, timestamp_ = t; }
    void HostSetGravity(glm::vec3 g, double t) { gravity_ = g, timestamp_ = t; }

private:
    bool enabled_ = false;
    bool available_ = true;
    glm::quat attitude_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 gravity_{0.0f, -1.0f, 0.0f};
    double timestamp_ = 0.0;
};

class Compass {
public:
    bool Enabled() const { return enabled_ && available_; }
    bool EnabledAsSet() const { return enabled_; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    float MagneticHeading() const { return Enabled() ? magnetic_ : 0.0f; }
    float TrueHeading() const { return Enabled() ? true_ : 0.0f; }
    glm::vec3 RawVector() const { return Enabled() ? raw_ : glm::vec3(0.0f); }
    double Timestamp() const { return Enabled() ? timestamp_ : 0.0; }

    // --- Host side ---
    void HostSetAvailable(bool available) { available_ = available; }
    void HostSetReading(float magnetic, float trueHeading, glm::vec3 raw, double t) {
        magnetic_ = magnetic, true_ = trueHeading, raw_ = raw, timestamp_ = t;
    }

private:
    bool enabled_ = false;
    bool available_ = true;
    float magnetic_ = 0.0f;
    float true_ = 0.0f;
    glm::vec3 raw_{0.0f};
    double timestamp_ = 0.0;
};

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };
std::span<const EnumEntry> EnumEntries(TouchPhase);

struct TouchPoint {
    int fingerId = 0;
    glm::vec2 position{0.0f};       // pixels, origin bottom-left
    glm::vec2 deltaPosition{0.0f};  // since the last frame
    TouchPhase phase = TouchPhase::Began;
};

class TouchInput {
public:
    int TouchCount() const { return static_cast<int>(touches_.size()); }
    const TouchPoint& GetTouch(int i) const { return touches_[static_cast<size_t>(i)]; }
    bool MultiTouchEnabled() const { return multiTouch_; }
    void SetMultiTouchEnabled(bool on) { multiTouch_ = on; }

    // --- Host side: the touches of this frame ---
    void HostSetTouches(std::vector<TouchPoint> touches) { touches_ = std::move(touches); }

private:
    std::vector<TouchPoint> touches_;
    bool multiTouch_ = true;
};

}  // namespace vesmara
