// KeyboardWalk: a simulated satellite fix that the arrow keys walk over the ground, in metres
// north, south, east or west, with a fixed accuracy. Positions are kept in double precision
// and handed out in the location service's single-precision form only at the end, so many
// short steps do not drift.
#pragma once

#include <glm/vec2.hpp>

#include "platform/location.h"

namespace vesmara {

class KeyboardWalk {
public:
    static constexpr double StepMetres = 3.0;
    static constexpr double LongStepMetres = 15.0;  // with Shift
    static constexpr float AccuracyMetres = 5.0f;

    explicit KeyboardWalk(glm::dvec2 startLongitudeLatitude);

    // Moves the fix; positive north and east. Near the poles the east step is not taken.
    void Walk(double northMetres, double eastMetres);
    glm::dvec2 Position() const { return position_; }  // longitude, latitude in degrees
    // The fix as the phone reports it, stamped with `timestamp` (the phone's clock, seconds).
    LocationData Fix(double timestamp) const;

private:
    glm::dvec2 position_;
};

}  // namespace vesmara
