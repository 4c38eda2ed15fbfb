// MapKit: the guide's calls into the phone's Android framework through the engine's bridge.
// requestLocationUse asks for the fine-location permission when the app lacks it; it returns
// at once and nothing waits for the answer.
#pragma once

#include "platform/binding.h"

namespace vesmara {

inline constexpr int kLocationPermissionRequestCode = 1234;

class MapKit {
public:
    // Checks the permission and, when it is not granted, requests it with code 1234. A failure
    // of the bridge never leaves this call: its text and then its trace go to the log.
    static void requestLocationUse();

    // --- Host side ---
    // Whether the bridge reaches the Android support classes (true unless a host says not);
    // without them the permission request fails. Back to true at the start of every run.
    static void HostSetSupportClasses(bool present) { supportClasses_ = present; }

private:
    inline static bool supportClasses_ = true;
};

// Registered as the static class "MapKit": requestLocationUse for scripts, and the reset of the
// host switch.
void DescribeMapKit(StaticBinding& b);

}  // namespace vesmara
