/*
 * Asks the phone for the fine-location permission unless it is already granted, and turns failures
 * on the way into log lines. The public call passes the phone and the host's switch to a helper
 * that returns, throws or sends the request, and its handlers write a message followed by a trace.
 */
#include "positioning/MapKit.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "platform/engine.h"

namespace vesmara {

namespace {

// A failure on the Android side of the bridge, with the trace the bridge reports.
class BridgeError : public std::runtime_error {
public:
    BridgeError(const std::string& text, std::string trace)
        : std::runtime_error(text), trace_(std::move(trace)) {}
    const std::string& Trace() const { return trace_; }

private:
    std::string trace_;
};

constexpr const char* kOwnTrace = "  at MapKit.requestLocationUse ()";

void Request(PhoneServices& phone, bool supportClasses) {
    const std::string permission(kFineLocationPermission);
    // Without the support classes the check is skipped and the request itself cannot be made.
    if (supportClasses && phone.HasPermission(permission)) return;
    if (!supportClasses)
        throw BridgeError(
            "java.lang.ClassNotFoundException: android.support.v4.app.ActivityCompat",
            "  at android.support.v4.app.ActivityCompat.requestPermissions (ActivityCompat.java)");
    phone.RequestPermissions({permission}, kLocationPermissionRequestCode);
}

}  // namespace

void MapKit::requestLocationUse() {
    // Both are fetched before the try block because the handlers below write to this log.
    Engine& engine = Platform();
    Log& log = engine.GetLog();
    try {
        Request(engine.Phone(), supportClasses_);
    } catch (const BridgeError& e) {
        // This handler has to stand before the std::exception one: BridgeError derives from it,
        // and the trace it carries would otherwise give way to kOwnTrace.
        log.Write(e.what());
        log.Write(e.Trace());
    } catch (const std::exception& e) {
        log.Write(e.what());
        log.Write(kOwnTrace);
    } catch (...) {
        log.Write("MapKit.requestLocationUse: unknown failure");
        log.Write(kOwnTrace);
    }
}

void DescribeMapKit(StaticBinding& b) {
    b.Operation("requestLocationUse", [](ScriptArgs&) { MapKit::requestLocationUse(); });
    b.Reset([] { MapKit::HostSetSupportClasses(true); });
}

}  // namespace vesmara
