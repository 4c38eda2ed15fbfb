#include "hosts/desktop/PhonePose.h"

#include <algorithm>
#include <cmath>

#include "platform/math.h"

namespace vesmara {

namespace {

constexpr glm::vec3 ScreenRight{1.0f, 0.0f, 0.0f};
constexpr glm::vec3 ScreenOut{0.0f, 0.0f, 1.0f};
// The field near the sites, east-north-up: toward north and down into the ground.
constexpr glm::vec3 FieldEastNorthUp{0.0f, 30.0f, -35.0f};
constexpr glm::vec3 DownEastNorthUp{0.0f, 0.0f, -1.0f};

float Wrap360(float degrees) {
    const float d = std::fmod(degrees, 360.0f);
    return d < 0.0f ? d + 360.0f : d;
}

}  // namespace

void PhonePose::Drag(glm::vec2 delta) {
    // Window units grow downward: dragging up (negative y) looks up (the pitch falls).
    Set(heading_ + delta.x * DegreesPerDragUnit, pitch_ + delta.y * DegreesPerDragUnit);
}

void PhonePose::Set(float headingDegrees, float pitchDegrees) {
    if (std::isfinite(headingDegrees)) heading_ = Wrap360(headingDegrees);
    if (std::isfinite(pitchDegrees))
        pitch_ = std::clamp(pitchDegrees, -MaxPitchDegrees, MaxPitchDegrees);
}

PhoneReadings PhonePose::Readings() const {
    // Face up with the top to the north, raised upright (turned about the screen's right), then
    // turned to the heading about the vertical. Held sideways, the screen's frame stays upright
    // for the person, so the attitude is the same.
    const glm::quat q = AngleAxis(-heading_, ScreenOut) * AngleAxis(90.0f - pitch_, ScreenRight);
    PhoneReadings r;
    r.attitude = q;
    const glm::quat toScreen = glm::inverse(q);
    r.gravity = toScreen * DownEastNorthUp;
    const glm::vec3 f = toScreen * FieldEastNorthUp;
    // In landscape-left the screen's right is the phone's bottom and its top the phone's right.
    r.field = landscape_ ? glm::vec3(f.y, -f.x, f.z) : f;
    r.headingDegrees = heading_;
    return r;
}

}  // namespace vesmara
