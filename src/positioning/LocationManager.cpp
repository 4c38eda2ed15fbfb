#include "positioning/LocationManager.h"

#include <cmath>
#include <string>

#include "platform/format.h"
#include "positioning/MapKit.h"

namespace vesmara {

namespace {

bool Usable(float longitude, float latitude) {
    return std::isfinite(longitude) && std::isfinite(latitude) && std::fabs(longitude) <= 180.0f &&
           std::fabs(latitude) <= 90.0f;
}

}  // namespace

void LocationManager::OnStart() {
    StartTask(StartUp());
}

FrameTask LocationManager::StartUp() {
    Engine& engine = GetEngine();
    LocationService& service = engine.Location();
    engine.DontDestroyOnLoad(&Owner());
    isEnabledByUser = false;
    if (!service.IsEnabledByUser()) MapKit::requestLocationUse();

    int maxWait = kStartWaitSeconds;
    service.Start(kDesiredAccuracyMetres, kUpdateDistanceMetres);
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
    engine.GetLog().Write("Location: " + FormatFloat(d.latitude) + " " + FormatFloat(d.longitude) +
                          " " + FormatFloat(d.altitude) + " " + FormatFloat(d.horizontalAccuracy) +
                          " " + FormatDouble(d.timestamp));
    isEnabledByUser = true;
    if (!started) service.Stop();
}

bool LocationManager::StartLocation(float /*accuracyX*/, float /*accuracyZ*/) {
    started = true;
    GetEngine().Location().Start(kDesiredAccuracyMetres, kUpdateDistanceMetres);
    return LocationEnable();
}

bool LocationManager::StopLocation() {
    started = false;
    GetEngine().Location().Stop();
    return LocationEnable();
}

bool LocationManager::LocationEnable() {
    isEnabledByUser = true;
    const LocationStatus status = GetEngine().Location().Status();
    return status != LocationStatus::Initializing && status != LocationStatus::Failed;
}

glm::vec2 LocationManager::GetLocation() {
    if (dummy) return dummyGPS;
    const LocationData& d = GetEngine().Location().LastData();
    if (!(d.timestamp > 0.0)) {
        unusableData_ = false;
        return {0.0f, 0.0f};
    }
    float longitude = d.longitude;
    float latitude = d.latitude;
    if (!Usable(longitude, latitude)) {
        if (!unusableData_)
            GetEngine().GetLog().Write("Unusable location ignored: " + FormatFloat(latitude) + " " +
                                       FormatFloat(longitude));
        unusableData_ = true;
        return {0.0f, 0.0f};
    }
    unusableData_ = false;
    if (offset) {
        longitude += offsetGPS.x;
        latitude += offsetGPS.y;
    }
    return {longitude, latitude};
}

void LocationManager::Describe(Binding<LocationManager>& b) {
    b.Field("safeArea", &LocationManager::safeArea);
    b.Field("isEnabledByUser", &LocationManager::isEnabledByUser);
    b.Field("dummy", &LocationManager::dummy);
    b.Field("dummyGPS", &LocationManager::dummyGPS);
    b.Field("offset", &LocationManager::offset);
    b.Field("offsetGPS", &LocationManager::offsetGPS);
    b.Query("started", [](LocationManager& m) { return m.started; });
    b.Query("GetLocation", [](LocationManager& m) { return m.GetLocation(); });
    b.Query("LocationEnable", [](LocationManager& m) { return m.LocationEnable(); });
    b.Operation("StartLocation",
                [](LocationManager& m, ScriptArgs& a) { m.StartLocation(a.Float(0), a.Float(1)); });
    b.Operation("StopLocation", [](LocationManager& m, ScriptArgs&) { m.StopLocation(); });
    b.Operation("LocationEnable", [](LocationManager& m, ScriptArgs&) { m.LocationEnable(); });
}

}  // namespace vesmara
