/*
 * Runs the location status as a small state machine. Start chooses the next status from the
 * permission, the user's switch and the behaviour set by the host, and HostAdvance later completes
 * a slow start. Start and Stop emit an event on every call, even when the status stays the same.
 */
#include "platform/location.h"

#include <array>

namespace vesmara {

std::span<const EnumEntry> EnumEntries(LocationStatus) {
    // Static, because the returned span points into it.
    static constexpr std::array<EnumEntry, 4> entries{
        {{"Stopped", 0}, {"Initializing", 1}, {"Running", 2}, {"Failed", 3}}};
    return entries;
}

void LocationService::Start(float desiredAccuracy, float updateDistance) {
    accuracy_ = desiredAccuracy;
    distance_ = updateDistance;
    out_.Emit("location", {{"action", "start"}, {"accuracy", desiredAccuracy},
                           {"distance", updateDistance}});
    // A repeated start keeps the status and any pending deadline, but its accuracy and distance
    // are already stored.
    if (status_ == LocationStatus::Running || status_ == LocationStatus::Initializing) return;
    if (!permitted_ || !enabledByUser_) {
        status_ = LocationStatus::Failed;
        return;
    }
    switch (behaviour_) {
        case LocationStartBehaviour::Ready: status_ = LocationStatus::Running; break;
        case LocationStartBehaviour::Failed: status_ = LocationStatus::Failed; break;
        case LocationStartBehaviour::Slow:
            status_ = LocationStatus::Initializing;
            readyAt_ = now_ + slowSeconds_;
            break;
    }
}

void LocationService::Stop() {
    out_.Emit("location", {{"action", "stop"}});
    status_ = LocationStatus::Stopped;
}

void LocationService::HostAdvance(double now) {
    now_ = now;
    // A start at 10 with 3 slow seconds is due at 13; the small tolerance absorbs rounding in the
    // clock.
    if (status_ == LocationStatus::Initializing && now + 1e-9 >= readyAt_)
        status_ = LocationStatus::Running;
}

}  // namespace vesmara
