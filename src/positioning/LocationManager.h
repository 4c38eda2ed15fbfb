// LocationManager: the one owner of the phone's satellite position for the whole run. It starts
// the location service once at start-up (waiting up to 120 s for a first fix), lets screens
// start and stop the service, and hands out the newest fix as (longitude, latitude), corrected
// by two development aids: a fixed dummy position and an offset. It also carries the screen's
// safe area, which the start screen records and every screen reads.
//
// (0, 0) means "no fix". Lives on the start screen and survives every screen load.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "shell/SingletonBehaviour.h"

namespace vesmara {

class LocationManager : public SingletonBehaviour<LocationManager> {
public:
    static constexpr float kDesiredAccuracyMetres = 5.0f;
    static constexpr float kUpdateDistanceMetres = 1.0f;
    static constexpr int kStartWaitSeconds = 120;

    glm::vec4 safeArea{0.0f};  // x, y, width, height in screen pixels; set by the start screen
    bool isEnabledByUser = false;
    bool dummy = false;
    glm::vec2 dummyGPS{0.0f};  // returned as the fix while dummy is on, without the offset
    bool offset = false;
    glm::vec2 offsetGPS{0.0f};  // degrees of longitude, latitude added to each real fix

    // Both start the service with 5 m accuracy and 1 m update distance; the arguments are
    // not used. There is no counting: the first StopLocation stops it, whoever started it.
    bool StartLocation(float accuracyX, float accuracyZ);
    bool StopLocation();
    // Sets isEnabledByUser; false while the service is initialising or has failed.
    bool LocationEnable();
    // The newest fix after the dummy and offset rules, or (0, 0) when there is none. Data with
    // a non-finite or out-of-range coordinate counts as none (one log line when it begins).
    glm::vec2 GetLocation();

    void OnStart() override;
    static void Describe(Binding<LocationManager>& b);

private:
    FrameTask StartUp();

    bool started = false;        // between a screen's StartLocation and the next StopLocation
    bool unusableData_ = false;  // the last data read was rejected (and logged)
};

}  // namespace vesmara
