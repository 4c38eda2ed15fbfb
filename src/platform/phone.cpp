/*
 * Answers permission and address questions from host-fed sets, and turns actions into outbox
 * messages. Asking for permissions changes nothing here: HasPermission reads only what HostGrant
 * last stored. OpenUrl runs an address through UrlScheme before it may be emitted.
 */
#include "platform/phone.h"

#include <cctype>

namespace vesmara {

bool PhoneServices::HasPermission(std::string_view permission) const {
    return granted_.contains(std::string(permission));
}

void PhoneServices::RequestPermissions(const std::vector<std::string>& permissions,
                                       int requestCode) {
    out_.Emit("permission", {{"permissions", permissions}, {"code", requestCode}});
}

void PhoneServices::HostGrant(std::string_view permission, bool granted) {
    if (granted)
        granted_.insert(std::string(permission));
    else
        granted_.erase(std::string(permission));
}

std::string UrlScheme(std::string_view url) {
    size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return "";
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        char c = url[i];
        bool ok = std::isalpha(static_cast<unsigned char>(c)) ||
                  (i > 0 && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' ||
                             c == '-' || c == '.'));
        if (!ok) return "";
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return scheme;
}

bool PhoneServices::OpenUrl(std::string_view url) {
    std::string scheme = UrlScheme(url);
    bool control = false;
    // Control bytes refuse an address even when its scheme is allowed. The cast keeps bytes from
    // 0x80 up from comparing as negative.
    for (char c : url)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) control = true;
    if (scheme.empty() || !schemes_.contains(scheme) || control) {
        out_.Emit("url-refused", {{"url", std::string(url)}});
        return false;
    }
    out_.Emit("url", {{"url", std::string(url)}});
    return true;
}

void PhoneServices::ScanFile(std::string_view path) {
    out_.Emit("scan", {{"path", std::string(path)}});
}

}  // namespace vesmara
