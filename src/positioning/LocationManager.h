// LocationManager: the one owner of the phone's satellite position for the whole run. It starts
// the location service once at start-up (waiting up to 120 s for a first fix), lets screens
// start and stop the service, and hands out the newest fix as (longitude, latitude), corrected
// by two development aids: a fixed dummy position and an offset. It also carries the screen's
// safe area, which the start screen records and every screen reads.
//
// It holds the sites' geographic constants (points as longitude, latitude; rectangles as west,
// south, east, north) and answers from the current fix whether the visitor is near a site or
// inside one of its areas. The Vesmara, Iwaya and Kyakukan constants are screen data with these
// defaults; the Kanzeonji ones are fixed.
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

    // Vesmara Seicho and Iwaya (screen data).
    float NearRange = 0.0011f;       // west and east margin of IsNearVesmaraSeicho
    float NearRange_y1 = 0.0018f;    // north margin
    float NearRange_y2 = 0.0007f;    // south margin
    float NearRangeIwaya = 0.0002f;  // all four margins of IsNearIwayajou
    glm::vec2 POS_Iwayajou{130.5203f, 33.525867f};
    glm::vec2 POS_VesmaraSeicho{130.5151f, 33.51397f};
    glm::vec4 POS_MinamimonRect{130.51503f, 33.513348f, 130.5153f, 33.51372f};
    glm::vec4 POS_NakamonRect{130.51454f, 33.513763f, 130.51573f, 33.51402f};
    glm::vec4 POS_SeidenRect{130.51485f, 33.514065f, 130.51546f, 33.514824f};
    glm::vec4 POS_KodenRect{130.5147f, 33.5152f, 130.51569f, 33.5156f};
    glm::vec2 POS_SeidenCenter{130.51517f, 33.5146f};  // reference point of the Vesmara world

    glm::vec4 safeArea{0.0f};  // x, y, width, height in screen pixels; set by the start screen
    bool isEnabledByUser = false;
    bool dummy = false;
    glm::vec2 dummyGPS{0.0f};  // returned as the fix while dummy is on, without the offset
    bool offset = false;
    glm::vec2 offsetGPS{0.0f};  // degrees of longitude, latitude added to each real fix

    // Kyakukan (screen data).
    float NearRangeKyakukan_x1 = 0.001042f;               // east margin of IsNearKyakukan
    float NearRangeKyakukan_x2 = 0.001036f;               // west margin
    float NearRangeKyakukan_y1 = 0.002336f;               // north margin
    float NearRangeKyakukan_y2 = 0.001137f;               // south margin
    glm::vec2 POS_Kyakukan{130.51611f, 33.50571f};        // map marker
    glm::vec2 POS_KyakukanCenter{130.5165f, 33.505302f};  // near-box centre, world reference
    glm::vec2 POS_KyakukanLeftUp{130.51588f, 33.505978f};
    glm::vec2 POS_KyakukanRightDown{130.51698f, 33.50466f};
    glm::vec2 POS_KyakukanACenter{130.51616f, 33.50511f};
    glm::vec2 POS_KyakukanBCenter{130.51714f, 33.505474f};
    glm::vec4 POS_KyakukanARect{130.516f, 33.5047f, 130.51634f, 33.5054f};
    glm::vec4 POS_KyakukanBRect{130.5169f, 33.5052f, 130.51735f, 33.5056f};

    // Kanzeonji (fixed: not screen data, always these values).
    const float NearRangeKanzeonji_x1 = 0.001f;                  // east margin of IsNearKanzeonji
    const float NearRangeKanzeonji_x2 = 0.001f;                  // west margin
    const float NearRangeKanzeonji_y1 = 0.001f;                  // north margin
    const float NearRangeKanzeonji_y2 = 0.00142f;                // south margin
    const glm::vec2 POS_Kanzeonji{130.52158f, 33.515392f};       // map marker
    const glm::vec2 POS_KanzeonjiCenter{130.52158f, 33.51502f};  // near-box centre, world reference
    const glm::vec2 POS_KanzeonjiLeftCenter{130.52113f, 33.5158f};
    const glm::vec2 POS_KanzeonjiRightCenter{130.52191f, 33.51576f};
    const glm::vec2 POS_KanzeonjiRightBottom{130.5221f, 33.51496f};
    const glm::vec2 POS_KanzeonjiLeftBottom{130.5219f, 33.51406f};
    const glm::vec2 POS_KanzeonjiBCenter{130.52158f, 33.51504f};
    const glm::vec2 POS_KanzeonjiACenter{130.52158f, 33.51453f};
    const glm::vec4 POS_KanzeonjiBRect{130.5213f, 33.51498f, 130.5217f, 33.51509f};
    const glm::vec4 POS_KanzeonjiARect{130.5213f, 33.51446f, 130.5217f, 33.5146f};

    // Both start the service with 5 m accuracy and 1 m update distance; the arguments are
    // not used. There is no counting: the first StopLocation stops it, whoever started it.
    bool StartLocation(float accuracyX, float accuracyZ);
    bool StopLocation();
    // Sets isEnabledByUser; false while the service is initialising or has failed.
    bool LocationEnable();
    // The newest fix after the dummy and offset rules, or (0, 0) when there is none. Data with
    // a non-finite or out-of-range coordinate counts as none (one log line when it begins).
    glm::vec2 GetLocation();

    // Geofences on GetLocation(): false without a fix, on an edge or for a NaN coordinate.
    bool IsNearVesmaraSeicho();
    bool IsNearIwayajou();
    bool IsNearKyakukan();
    bool IsNearKanzeonji();
    bool IsInKyakunanA();
    bool IsInKyakunanB();
    bool IsInKanzeonjiA();
    bool IsInKanzeonjiB();
    bool IsInVesmaraMinamimon();
    bool IsInVesmaraNakamon();
    bool IsInVesmaraSeiden();
    bool IsInVesmaraKoden();

    void OnStart() override;
    static void Describe(Binding<LocationManager>& b);

private:
    FrameTask StartUp();

    bool started = false;        // between a screen's StartLocation and the next StopLocation
    bool unusableData_ = false;  // the last data read was rejected (and logged)
};

}  // namespace vesmara
