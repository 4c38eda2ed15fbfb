// Location service: the phone's satellite fix. The system starts and stops the service and
// reads its status and last data; the host feeds fixes and decides how a start behaves.
// A start while the app lacks the fine-location permission, or while the user has location
// switched off, fails: the status stays Failed until the next Start or Stop.
#pragma once

#include <span>

#include "platform/field_traits.h"
#include "platform/outbox.h"

namespace vesmara {

enum class LocationStatus { Stopped = 0, Initializing = 1, Running = 2, Failed = 3 };
std::span<const EnumEntry> EnumEntries(LocationStatus);

struct LocationData {
    float latitude = 0.0f;
    float longitude = 0.0f;
    float altitude = 0.0f;
    float horizontalAccuracy = 0.0f;
    double timestamp = 0.0;  // seconds; 0 means no data
};

enum class LocationStartBehaviour { Ready, Slow, Failed };

class LocationService {
public:
    explicit LocationService(Outbox& out) : out_(out) {}

    void Start(float desiredAccuracy, float updateDistance);
    void Stop();
    LocationStatus Status() const { return status_; }
    const LocationData& LastData() const { return data_; }
    bool IsEnabledByUser() const { return enabledByUser_; }
    float DesiredAccuracy() const { return accuracy_; }
    float UpdateDistance() const { return distance_; }

    // --- Host side ---
    void HostSetBehaviour(LocationStartBehaviour b, double slowSeconds = 0.0) {
        behaviour_ = b;
        slowSeconds_ = slowSeconds;
    }
    void HostSetEnabledByUser(bool enabled) { enabledByUser_ = enabled; }
    // Whether the app holds the fine-location permission.
    void HostSetPermitted(bool permitted) { permitted_ = permitted; }
    void HostSetData(const LocationData& data) { data_ = data; }
    void HostAdvance(double now);  // status changes that are due at this time
    void HostSetTime(double now) { now_ = now; }

private:
    Outbox& out_;
    LocationStatus status_ = LocationStatus::Stopped;
    LocationData data_;
    LocationStartBehaviour behaviour_ = LocationStartBehaviour::Ready;
    double slowSeconds_ = 0.0;
    double readyAt_ = 0.0;
    double now_ = 0.0;
    bool enabledByUser_ = true;
    bool permitted_ = true;
    float accuracy_ = 0.0f;
    float distance_ = 0.0f;
};

}  // namespace vesmara
