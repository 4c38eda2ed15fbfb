// Site geometry: the tests behind the location manager's geofences, on raw degrees (x
// longitude, y latitude) without projection. Every comparison is strict and in single
// precision, so a point on an edge is outside and a NaN coordinate fails them all.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

namespace vesmara::site {

// A fix counts as present unless it lies within 1e-5 degrees of (0, 0): the squared length,
// not exact equality. NaN is present (and then fails every box).
inline bool FixPresent(glm::vec2 fix) {
    return !(fix.x * fix.x + fix.y * fix.y < 1e-10f);
}

// Margins of a near box in degrees around its centre.
struct Margins {
    float west;
    float east;
    float south;
    float north;
};

// Strictly inside the box centre ± margins, latitude tested first.
inline bool InNearBox(glm::vec2 fix, glm::vec2 centre, Margins m) {
    return fix.y > centre.y - m.south && fix.y < centre.y + m.north && fix.x > centre.x - m.west &&
           fix.x < centre.x + m.east;
}

// Strictly inside rect (x west, y south, z east, w north), latitude tested first.
inline bool InArea(glm::vec2 fix, glm::vec4 rect) {
    return fix.y > rect.y && fix.y < rect.w && fix.x > rect.x && fix.x < rect.z;
}

// The geofence answers for a fix as the manager hands it out: false without a fix.
inline bool NearFix(glm::vec2 fix, glm::vec2 centre, Margins m) {
    return FixPresent(fix) && InNearBox(fix, centre, m);
}
inline bool AreaFix(glm::vec2 fix, glm::vec4 rect) {
    return FixPresent(fix) && InArea(fix, rect);
}

}  // namespace vesmara::site
