// Deployment settings: the addresses and identifiers that differ between builds of the guide
// (the sister app, the store and web pages, the map tiles, the analytics collector and its key).
//
// Built-in defaults serve a development build; a JSON file may override any of them:
//
//   {
//     "analyticsEndpoint": "https://collector.example.org/v1/batch",
//     "analyticsKey": "...",
//     "outboxCap": 5000
//   }
//
// A file that is refused (bad JSON, an unknown or repeated key, a value of the wrong type, an
// address whose scheme is not allowed) yields the defaults as a whole and one error naming the
// file and line; the caller logs it. The analytics key is a secret: show it only through
// Redacted(), and no error text ever contains it (nor any other value read from the file,
// except a refused address).
//
// Sections: settings · loading · display.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vesmara {

// --- Settings ---

struct DeploymentConfig {
    std::string sisterAppPackage = "org.vesmara.ar";  // the installed-app check compares this
    std::string sisterAppStoreUrl = "https://apps.example.org/store/org.vesmara.ar";
    std::string heritageWebUrl = "https://heritage.example.org/vesmara/";
    std::string mapsBaseUrl = "https://maps.example.org/";
    std::string analyticsEndpoint;  // where batches are posted; empty: records stay on the phone
    std::string analyticsKey;       // secret; sent in the Authorization header only
    size_t outboxCap = 10000;       // records kept on the phone at most; the oldest go first
    // Schemes an address may use (lower case): the web, and the sister app's own link scheme.
    std::vector<std::string> allowedSchemes{"https", "http", "vesmaraar"};
};

// --- Loading ---

struct DeploymentLoad {
    DeploymentConfig config;  // the file's settings, or the defaults when it was refused
    std::string error;        // empty when accepted; else "FILE:LINE: what was wrong"
};

DeploymentLoad LoadDeploymentConfig(const std::filesystem::path& path);
// The same checks on text already read; `name` stands for the file in the error.
DeploymentLoad ParseDeploymentConfig(std::string_view text, std::string_view name);

// Whether `address` has a scheme from `allowed` (compared without case) and, for http and
// https, a host. Used for the file's addresses and for any address opened at run time.
bool AddressAllowed(std::string_view address, const std::vector<std::string>& allowed);

// --- Display ---

// What to show in place of a secret: "(none)" when empty, otherwise a fixed mark that tells
// nothing of its length or content.
std::string Redacted(std::string_view secret);

// An address fit for a log line: any "user:password@" and everything from '?' on removed.
std::string AddressForDisplay(std::string_view address);

}  // namespace vesmara
