/*
 * Converts steps in metres to degrees with the earth's radii of curvature at the current latitude,
 * and adds them to a stored position.
 */
#include "hosts/desktop/KeyboardWalk.h"

#include <cmath>

namespace vesmara {

namespace {

// WGS 84: metres per radian along the meridian and along the parallel at a latitude.
constexpr double SemiMajorMetres = 6378137.0;
constexpr double EccentricitySquared = 6.69437999014e-3;
constexpr double Pi = 3.14159265358979323846;

double Radians(double degrees) {
    return degrees * Pi / 180.0;
}

}  // namespace

KeyboardWalk::KeyboardWalk(glm::dvec2 startLongitudeLatitude) : position_(startLongitudeLatitude) {}

void KeyboardWalk::Walk(double northMetres, double eastMetres) {
    // Both radii use the latitude before the step. At the equator w is 1 and the meridian radius
    // about 6335439 m, so 3 m north adds about 0.000027 degrees.
    const double s = std::sin(Radians(position_.y));
    const double w = 1.0 - EccentricitySquared * s * s;
    const double meridian = SemiMajorMetres * (1.0 - EccentricitySquared) / (w * std::sqrt(w));
    const double parallel = SemiMajorMetres / std::sqrt(w) * std::cos(Radians(position_.y));
    position_.y += northMetres / meridian * 180.0 / Pi;
    position_.y = std::fmax(-90.0, std::fmin(90.0, position_.y));
    // The parallel shrinks to nothing at the poles, where dividing by it would fling the longitude
    // around.
    if (parallel > 1.0) {
        position_.x += eastMetres / parallel * 180.0 / Pi;
        // Crossing the date line continues on the other side: 180.5 becomes -179.5.
        if (position_.x > 180.0) position_.x -= 360.0;
        if (position_.x < -180.0) position_.x += 360.0;
    }
}

LocationData KeyboardWalk::Fix(double timestamp) const {
    LocationData d;
    d.longitude = static_cast<float>(position_.x);
    d.latitude = static_cast<float>(position_.y);
    d.altitude = 0.0f;
    d.horizontalAccuracy = AccuracyMetres;
    d.timestamp = timestamp;
    return d;
}

}  // namespace vesmara
