// Phone services: the parts of the phone's own framework the guide uses — runtime
// permissions, installed applications, the phone's language, network reachability, opening
// an address, the public camera folder and the media scanner.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/outbox.h"

namespace vesmara {

inline constexpr std::string_view kFineLocationPermission = "android.permission.ACCESS_FINE_LOCATION";

enum class NetworkReachability { NotReachable = 0, ViaCarrier = 1, ViaLocalArea = 2 };

class PhoneServices {
public:
    explicit PhoneServices(Outbox& out) : out_(out) {}

    // Permissions
    bool HasPermission(std::string_view permission) const;
    void RequestPermissions(const std::vector<std::string>& permissions, int requestCode);

    // Applications
    bool IsInstalled(std::string_view package) const { return installed_.contains(std::string(package)); }
    std::vector<std::string> InstalledPackages() const { return {installed_.begin(), installed_.end()}; }

    int32_t Language() const { return language_; }  // the phone's language number
    NetworkReachability Network() const { return network_; }

    // Opens an address in the browser or the application registered for its scheme. Only the
    // allowed schemes pass; anything else is refused with false (and never reaches a shell).
    bool OpenUrl(std::string_view url);
    // The schemes an address may use (lower case); the engine sets the deployment's.
    void SetAllowedSchemes(const std::vector<std::string>& schemes) {
        schemes_ = {schemes.begin(), schemes.end()};
    }

    // Files
    const std::string& CameraFolder() const { return cameraFolder_; }
    void ScanFile(std::string_view path);  // hand a new file to the gallery's media scanner

    // --- Host side ---
    void HostGrant(std::string_view permission, bool granted);
    void HostInstall(std::string package) { installed_.insert(std::move(package)); }
    void HostSetLanguage(int32_t language) { language_ = language; }
    void HostSetNetwork(NetworkReachability n) { network_ = n; }
    void HostSetCameraFolder(std::string folder) { cameraFolder_ = std::move(folder); }

private:
    Outbox& out_;
    std::set<std::string> granted_;
    std::set<std::string> installed_;
    std::set<std::string> schemes_{"https", "http"};
    int32_t language_ = 10;
    NetworkReachability network_ = NetworkReachability::ViaLocalArea;
    std::string cameraFolder_ = "DCIM/Camera";
};

// The scheme of an address, lower-cased ("https"), or empty when it has none.
std::string UrlScheme(std::string_view url);

}  // namespace vesmara
