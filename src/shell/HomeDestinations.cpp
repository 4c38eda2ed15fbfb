/*
 * Carries out the navigation behind the home and menu buttons, so both report and open in the same
 * way. Most destinations send an analytics report and then push a screen by name on the shared
 * scene stack. The sister app leaves the guide instead, through an address that must pass the
 * deployment's scheme list, and its callers make the report themselves.
 */
#include "shell/HomeDestinations.h"

#include "analytics/Gaplugin.h"
#include "platform/engine.h"
#include "settings/TextManager.h"
#include "shell/SceneManager.h"

namespace vesmara::home {

namespace {

// The folder prefix becomes part of the stack's screen name, so "HelpScene" is stacked as
// "Resources/Scenes/HelpScene", and the stack compares that whole string. Without a scene manager
// nothing opens, though the caller's report has already gone out.
void Push(const char* screen, SceneParamPtr param = nullptr) {
    if (SceneManager* sm = SceneManager::Instance())
        sm->PushScene(std::string("Resources/Scenes/") + screen, std::move(param));
}

// Opens `address` when it is one the deployment allows; false (nothing opened) otherwise.
bool OpenChecked(Engine& engine, const std::string& address) {
    const DeploymentConfig& d = engine.Deployment();
    if (!AddressAllowed(address, d.allowedSchemes)) return false;
    return engine.Phone().OpenUrl(address);
}

}  // namespace

void OpenVRStart(Engine& engine) {
    Gaplugin::ReportScreen(engine, "VRStart");
    Push("VRStartWarningScene");
}

void OpenVRTrial(Engine& engine) {
    Gaplugin::ReportScreen(engine, "VRTrial");
    Push("VRTrialScene");
}

void OpenMap(Engine& engine) {
    Gaplugin::ReportScreen(engine, "Map");
    // Reachability is read at the moment of the press. The static map gets no parameters; only the
    // live map is told which sites to show.
    if (engine.Phone().Network() == NetworkReachability::NotReachable) {
        Push("StaticMapScene");
        return;
    }
    SceneParamPtr table = MakeSceneParam();
    (*table)[std::string("MapLocType")] = kMapLocTypeBoth;
    Push("MapScene", std::move(table));
}

void OpenCollection(Engine& engine) {
    Gaplugin::ReportScreen(engine, "Collection");
    Push("CollectionScene");
}

void OpenHelp(Engine& engine) {
    Gaplugin::ReportScreen(engine, "Help");
    Push("HelpScene");
}

void OpenSisterApp(Engine& engine, bool installed) {
    const DeploymentConfig& d = engine.Deployment();
    if (installed) {
        const std::optional<std::string_view> link = TextManager::Get("Apply_Link_ANDROID");
        // False from OpenChecked covers both a refused scheme and a phone that could not open the
        // link, so either one leads on to the store page.
        if (link && !link->empty() && OpenChecked(engine, std::string(*link))) return;
        // A translator's table without the link, or with one of a scheme not allowed.
        engine.GetLog().Warn("Apply_Link_ANDROID: no address that may be opened (" +
                             (link ? AddressForDisplay(*link) : std::string("missing")) +
                             "); opening the store page");
    }
    if (!OpenChecked(engine, d.sisterAppStoreUrl))
        engine.GetLog().Error("sisterAppStoreUrl: the store page cannot be opened (" +
                              AddressForDisplay(d.sisterAppStoreUrl) + ")");
}

void OpenLanguageSelect(Engine& engine) {
    Gaplugin::ReportScreen(engine, "LanguageSelect");
    Push("LanguageSelectScene");
}

void OpenSetting(Engine& engine) {
    Gaplugin::ReportScreen(engine, "Setting");
    Push("SettingScene");
}

std::vector<std::string> InstalledApplications(Engine& engine) {
    return engine.Phone().InstalledPackages();
}

void LogError(Engine& engine, const std::exception& error) {
    engine.GetLog().Write(error.what());
}

std::string GetPackageName(Engine& engine, const std::vector<std::string>& list, int32_t index) {
    // Valid indexes run from 0 to size - 1: index 3 of a list of 3 is refused. The empty name
    // returned then is skipped by the search in CheckInstalledPackage, which goes on with the next
    // record.
    if (index < 0 || static_cast<size_t>(index) >= list.size()) {
        engine.GetLog().Write("GetPackageName: no application record at index " +
                              std::to_string(index) + " of " + std::to_string(list.size()));
        return {};
    }
    return list[static_cast<size_t>(index)];
}

}  // namespace vesmara::home
