/*
 * Runs the location service and turns its newest data into one checked position that the geofence
 * questions are asked against. StartUp is a task spread over many frames, so screens may call
 * StartLocation or StopLocation while it waits; the started flag tells it at the end whether the
 * service is still wanted. Every geofence goes through GetLocation, which applies the dummy,
 * validity and offset rules in that order, and then leaves the comparison to the site helpers.
 * Nothing is cached between calls, so each question reads the service's data again.
 */
#include "positioning/LocationManager.h"

#include <cmath>
#include <string>

#include "platform/format.h"
#include "positioning/MapKit.h"
#include "positioning/SiteGeometry.h"

namespace vesmara {

namespace {

// The limits themselves are accepted. Longitude comes first: with the pair swapped, a site at
// (130.5, 33.5) would be rejected, because 130.5 is no latitude.
bool Usable(float longitude, float latitude) {
    return std::isfinite(longitude) && std::isfinite(latitude) && std::fabs(longitude) <= 180.0f &&
           std::fabs(latitude) <= 90.0f;
}

}  // namespace

void LocationManager::OnStart() {
    StartTask(StartUp());
}

// Ends in one of three ways: timed out, failed or reported. Only the last sets isEnabledByUser
// here; after the other two it stays false until something calls LocationEnable.
FrameTask LocationManager::StartUp() {
    Engine& engine = GetEngine();
    LocationService& service = engine.Location();
    // Comes before the first wait, so that a screen load during the wait does not destroy the
    // owner and the task with it.
    engine.DontDestroyOnLoad(&Owner());
    isEnabledByUser = false;
    // The request is not waited for; the service is started right after it.
    if (!service.IsEnabledByUser()) MapKit::requestLocationUse();

    int maxWait = kStartWaitSeconds;
    service.Start(kDesiredAccuracyMetres, kUpdateDistanceMetres);
    // Each pass waits one second and takes one from maxWait, so the loop gives up after 120
    // passes. A service that is no longer initialising ends it at once.
    while (service.Status() == LocationStatus::Initializing && maxWait > 0) {
        co_await Seconds{1.0f};
        --maxWait;
    }
    if (maxWait <= 0) {
        engine.GetLog().Write("Timed out");  // the service is left running
        co_return;
    }
    if (service.Status() == LocationStatus::Failed) {
        engine.GetLog().Write("Unable to determine device location");
        co_return;
    }
    // Running, or stopped by a screen meanwhile: either way the last data is reported.
    const LocationData& d = service.LastData();
    // Latitude is written first here, the reverse of the (longitude, latitude) order GetLocation
    // returns.
    engine.GetLog().Write("Location: " + FormatFloat(d.latitude) + " " + FormatFloat(d.longitude) +
                          " " + FormatFloat(d.altitude) + " " + FormatFloat(d.horizontalAccuracy) +
                          " " + FormatDouble(d.timestamp));
    isEnabledByUser = true;
    // A screen that called StartLocation during the wait still needs the service, so it is stopped
    // only when no such call is open.
    if (!started) service.Stop();
}

// Sets started before anything else, so a StartUp still waiting will leave the service on. A false
// result straight after the start can simply mean that the service is still initialising.
bool LocationManager::StartLocation(float /*accuracyX*/, float /*accuracyZ*/) {
    started = true;
    GetEngine().Location().Start(kDesiredAccuracyMetres, kUpdateDistanceMetres);
    return LocationEnable();
}

// Also withdraws the claim that StartUp checks. The result describes the status after stopping,
// and a stopped service counts as true.
bool LocationManager::StopLocation() {
    started = false;
    GetEngine().Location().Stop();
    return LocationEnable();
}

// Not a plain getter: each call sets isEnabledByUser, whatever the status turns out to be.
bool LocationManager::LocationEnable() {
    isEnabledByUser = true;
    const LocationStatus status = GetEngine().Location().Status();
    return status != LocationStatus::Initializing && status != LocationStatus::Failed;
}

glm::vec2 LocationManager::GetLocation() {
    // The dummy position skips the timestamp, range and offset steps and leaves unusableData_ as
    // it was.
    if (dummy) return dummyGPS;
    const LocationData& d = GetEngine().Location().LastData();
    // The negated comparison also treats a NaN timestamp as no fix. Clearing the flag ends the
    // bad-data episode, so later bad data is logged again.
    if (!(d.timestamp > 0.0)) {
        unusableData_ = false;
        return {0.0f, 0.0f};
    }
    // Near 130 degrees neighbouring float values lie about 0.000015 degrees apart, roughly 1.4 m
    // of longitude at these sites, so finer differences in the site constants are lost.
    float longitude = d.longitude;
    float latitude = d.latitude;
    if (!Usable(longitude, latitude)) {
        // Only the first rejected reading of an episode is logged; callers may ask many times
        // while the same data stands.
        if (!unusableData_)
            GetEngine().GetLog().Write("Unusable location ignored: " + FormatFloat(latitude) + " " +
                                       FormatFloat(longitude));
        unusableData_ = true;
        return {0.0f, 0.0f};
    }
    unusableData_ = false;
    // Added only to a real fix. Were it added to (0, 0) as well, "no fix" would turn into a
    // position and callers could no longer recognise it.
    if (offset) {
        longitude += offsetGPS.x;
        latitude += offsetGPS.y;
    }
    return {longitude, latitude};
}

// The margins go in as west, east, south, north, so y2 stands before y1. With the defaults the box
// runs from 130.5140 to 130.5162 in longitude and from 33.51327 to 33.51577 in latitude.
bool LocationManager::IsNearVesmaraSeicho() {
    return site::NearFix(GetLocation(), POS_VesmaraSeicho,
                         {NearRange, NearRange, NearRange_y2, NearRange_y1});
}

bool LocationManager::IsNearIwayajou() {
    return site::NearFix(GetLocation(), POS_Iwayajou,
                         {NearRangeIwaya, NearRangeIwaya, NearRangeIwaya, NearRangeIwaya});
}

// Here x2 is the west margin and x1 the east one, so x2 is passed first. The defaults give about
// 130.515464 to 130.517542 and 33.504165 to 33.507638.
bool LocationManager::IsNearKyakukan() {
    return site::NearFix(
        GetLocation(), POS_KyakukanCenter,
        {NearRangeKyakukan_x2, NearRangeKyakukan_x1, NearRangeKyakukan_y2, NearRangeKyakukan_y1});
}

// Same margin order as for Kyakukan. The box reaches further south (0.00142) than north (0.001):
// 33.5136 to 33.51602.
bool LocationManager::IsNearKanzeonji() {
    return site::NearFix(GetLocation(), POS_KanzeonjiCenter,
                         {NearRangeKanzeonji_x2, NearRangeKanzeonji_x1, NearRangeKanzeonji_y2,
                          NearRangeKanzeonji_y1});
}

// The area tests do not ask the matching IsNear test first. With the default constants both
// Kyakukan areas lie inside the IsNearKyakukan box and apart from each other: A ends at 130.51634,
// B begins at 130.5169.
bool LocationManager::IsInKyakunanA() {
    return site::AreaFix(GetLocation(), POS_KyakukanARect);
}
bool LocationManager::IsInKyakunanB() {
    return site::AreaFix(GetLocation(), POS_KyakukanBRect);
}
// Areas A and B span the same longitudes and differ only in latitude: A ends at 33.5146 and B
// begins at 33.51498, so a fix between them is in neither.
bool LocationManager::IsInKanzeonjiA() {
    return site::AreaFix(GetLocation(), POS_KanzeonjiARect);
}
bool LocationManager::IsInKanzeonjiB() {
    return site::AreaFix(GetLocation(), POS_KanzeonjiBRect);
}
// By default the four Vesmara rectangles follow one another northward without overlapping, from
// 33.513348 to 33.5156, so at most one of these tests is true for a given fix. Screen data can
// replace the rectangles, and nothing here checks that they stay apart.
bool LocationManager::IsInVesmaraMinamimon() {
    return site::AreaFix(GetLocation(), POS_MinamimonRect);
}
bool LocationManager::IsInVesmaraNakamon() {
    return site::AreaFix(GetLocation(), POS_NakamonRect);
}
bool LocationManager::IsInVesmaraSeiden() {
    return site::AreaFix(GetLocation(), POS_SeidenRect);
}
bool LocationManager::IsInVesmaraKoden() {
    return site::AreaFix(GetLocation(), POS_KodenRect);
}

// Names bound with Field can be set by screen data; those bound with Query are only read. A
// renamed string breaks the screens and scripts that use it, even though the code still compiles.
void LocationManager::Describe(Binding<LocationManager>& b) {
    b.Field("NearRange", &LocationManager::NearRange);
    b.Field("NearRange_y1", &LocationManager::NearRange_y1);
    b.Field("NearRange_y2", &LocationManager::NearRange_y2);
    b.Field("NearRangeIwaya", &LocationManager::NearRangeIwaya);
    b.Field("POS_Iwayajou", &LocationManager::POS_Iwayajou);
    b.Field("POS_VesmaraSeicho", &LocationManager::POS_VesmaraSeicho);
    b.Field("POS_MinamimonRect", &LocationManager::POS_MinamimonRect);
    b.Field("POS_NakamonRect", &LocationManager::POS_NakamonRect);
    b.Field("POS_SeidenRect", &LocationManager::POS_SeidenRect);
    b.Field("POS_KodenRect", &LocationManager::POS_KodenRect);
    b.Field("POS_SeidenCenter", &LocationManager::POS_SeidenCenter);
    b.Field("safeArea", &LocationManager::safeArea);
    b.Field("isEnabledByUser", &LocationManager::isEnabledByUser);
    b.Field("dummy", &LocationManager::dummy);
    b.Field("dummyGPS", &LocationManager::dummyGPS);
    b.Field("offset", &LocationManager::offset);
    b.Field("offsetGPS", &LocationManager::offsetGPS);
    b.Field("NearRangeKyakukan_x1", &LocationManager::NearRangeKyakukan_x1);
    b.Field("NearRangeKyakukan_x2", &LocationManager::NearRangeKyakukan_x2);
    b.Field("NearRangeKyakukan_y1", &LocationManager::NearRangeKyakukan_y1);
    b.Field("NearRangeKyakukan_y2", &LocationManager::NearRangeKyakukan_y2);
    b.Field("POS_Kyakukan", &LocationManager::POS_Kyakukan);
    b.Field("POS_KyakukanCenter", &LocationManager::POS_KyakukanCenter);
    b.Field("POS_KyakukanLeftUp", &LocationManager::POS_KyakukanLeftUp);
    b.Field("POS_KyakukanRightDown", &LocationManager::POS_KyakukanRightDown);
    b.Field("POS_KyakukanACenter", &LocationManager::POS_KyakukanACenter);
    b.Field("POS_KyakukanBCenter", &LocationManager::POS_KyakukanBCenter);
    b.Field("POS_KyakukanARect", &LocationManager::POS_KyakukanARect);
    b.Field("POS_KyakukanBRect", &LocationManager::POS_KyakukanBRect);
    // The Kanzeonji group is not screen data: scripts read it, screen data cannot name it.
    b.Query("NearRangeKanzeonji_x1", [](LocationManager& m) { return m.NearRangeKanzeonji_x1; });
    b.Query("NearRangeKanzeonji_x2", [](LocationManager& m) { return m.NearRangeKanzeonji_x2; });
    b.Query("NearRangeKanzeonji_y1", [](LocationManager& m) { return m.NearRangeKanzeonji_y1; });
    b.Query("NearRangeKanzeonji_y2", [](LocationManager& m) { return m.NearRangeKanzeonji_y2; });
    b.Query("POS_Kanzeonji", [](LocationManager& m) { return m.POS_Kanzeonji; });
    b.Query("POS_KanzeonjiCenter", [](LocationManager& m) { return m.POS_KanzeonjiCenter; });
    b.Query("POS_KanzeonjiLeftCenter",
            [](LocationManager& m) { return m.POS_KanzeonjiLeftCenter; });
    b.Query("POS_KanzeonjiRightCenter",
            [](LocationManager& m) { return m.POS_KanzeonjiRightCenter; });
    b.Query("POS_KanzeonjiRightBottom",
            [](LocationManager& m) { return m.POS_KanzeonjiRightBottom; });
    b.Query("POS_KanzeonjiLeftBottom",
            [](LocationManager& m) { return m.POS_KanzeonjiLeftBottom; });
    b.Query("POS_KanzeonjiBCenter", [](LocationManager& m) { return m.POS_KanzeonjiBCenter; });
    b.Query("POS_KanzeonjiACenter", [](LocationManager& m) { return m.POS_KanzeonjiACenter; });
    b.Query("POS_KanzeonjiBRect", [](LocationManager& m) { return m.POS_KanzeonjiBRect; });
    b.Query("POS_KanzeonjiARect", [](LocationManager& m) { return m.POS_KanzeonjiARect; });
    // Read-only, because StartUp relies on this flag changing only together with a start or stop
    // of the service.
    b.Query("started", [](LocationManager& m) { return m.started; });
    // Reading this, or a geofence query below, can write the log line about unusable data.
    b.Query("GetLocation", [](LocationManager& m) { return m.GetLocation(); });
    // This query sets isEnabledByUser as a side effect, just like the operation of the same name
    // further down, which drops the result.
    b.Query("LocationEnable", [](LocationManager& m) { return m.LocationEnable(); });
    b.Query("IsNearVesmaraSeicho", [](LocationManager& m) { return m.IsNearVesmaraSeicho(); });
    b.Query("IsNearIwayajou", [](LocationManager& m) { return m.IsNearIwayajou(); });
    b.Query("IsNearKyakukan", [](LocationManager& m) { return m.IsNearKyakukan(); });
    b.Query("IsNearKanzeonji", [](LocationManager& m) { return m.IsNearKanzeonji(); });
    b.Query("IsInKyakunanA", [](LocationManager& m) { return m.IsInKyakunanA(); });
    b.Query("IsInKyakunanB", [](LocationManager& m) { return m.IsInKyakunanB(); });
    b.Query("IsInKanzeonjiA", [](LocationManager& m) { return m.IsInKanzeonjiA(); });
    b.Query("IsInKanzeonjiB", [](LocationManager& m) { return m.IsInKanzeonjiB(); });
    b.Query("IsInVesmaraMinamimon", [](LocationManager& m) { return m.IsInVesmaraMinamimon(); });
    b.Query("IsInVesmaraNakamon", [](LocationManager& m) { return m.IsInVesmaraNakamon(); });
    b.Query("IsInVesmaraSeiden", [](LocationManager& m) { return m.IsInVesmaraSeiden(); });
    b.Query("IsInVesmaraKoden", [](LocationManager& m) { return m.IsInVesmaraKoden(); });
    // Both arguments are read from the script but have no effect on the service; the returned
    // status is dropped.
    b.Operation("StartLocation",
                [](LocationManager& m, ScriptArgs& a) { m.StartLocation(a.Float(0), a.Float(1)); });
    b.Operation("StopLocation", [](LocationManager& m, ScriptArgs&) { m.StopLocation(); });
    b.Operation("LocationEnable", [](LocationManager& m, ScriptArgs&) { m.LocationEnable(); });
}

}  // namespace vesmara
