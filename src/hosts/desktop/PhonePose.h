// PhonePose: how the person at the desktop holds the simulated phone, and what its gyroscope,
// gravity sensor and compass report when held so. The mouse turns it.
//
// - The phone is upright in front of the person: its back camera looks along the heading,
//   tilted down by the pitch. Held in landscape (left), its top points to the person's left.
// - The readings are those of a real phone's platform: attitude and gravity in the frame of
//   the screen as it is turned (x to its right, y to its top, z out of it; the attitude turns
//   those axes onto east, north and up), the compass field in the phone's own frame. So both
//   orientation cameras see a coherent phone in either orientation.
#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace vesmara {

struct PhoneReadings {
    glm::quat attitude{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 gravity{0.0f, -1.0f, 0.0f};  // in the phone's frame, units of g
    glm::vec3 field{0.0f};                 // magnetic field in the phone's frame, microtesla
    float headingDegrees = 0.0f;           // magnetic and true heading, 0..360
};

class PhonePose {
public:
    static constexpr float DegreesPerDragUnit = 0.25f;  // per window unit dragged
    static constexpr float MaxPitchDegrees = 85.0f;

    float Heading() const { return heading_; }  // degrees clockwise from north, 0..360
    float Pitch() const { return pitch_; }      // degrees, positive: looking down
    bool Landscape() const { return landscape_; }

    // The mouse moved by `delta` window units with the look button held: right turns right,
    // up looks up.
    void Drag(glm::vec2 delta);
    void Set(float headingDegrees, float pitchDegrees);  // pitch clamped, heading wrapped
    void SetLandscape(bool landscape) { landscape_ = landscape; }

    PhoneReadings Readings() const;

private:
    float heading_ = 0.0f;
    float pitch_ = 0.0f;
    bool landscape_ = false;
};

}  // namespace vesmara
