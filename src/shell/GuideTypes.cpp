/*
 * Binds the guide's classes to the names by which a host reaches them, and gives the headless host
 * a way to question and steer the running guide. RegisterGuideTypes fills the caller's registry,
 * platform types first and then the guide's own, group by group. The probe keeps no state:
 * questions about the stack and requests to open a screen go through SceneManager::Instance(),
 * which has nothing to give until a scene manager has started, while record and text lookups pass
 * straight to the collection and text code.
 */
#include "shell/GuideTypes.h"

#include "analytics/Gaplugin.h"
#include "capture/CaptureButton.h"
#include "collection/CollectionScene.h"
#include "collection/Collections.h"
#include "collection/VRCollectionScene.h"
#include "diagnostics/CatchLog.h"
#include "diagnostics/Debugger.h"
#include "diagnostics/StringUtils.h"
#include "hosts/headless/GuideProbe.h"
#include "map/ConfirmRoutePanel.h"
#include "map/MapBackdrop.h"
#include "map/MapMarker.h"
#include "map/MapScene.h"
#include "map/StaticMapScene.h"
#include "platform/binding.h"
#include "platform/platform_types.h"
#include "positioning/GyroCamera.h"
#include "positioning/GyroCamera2.h"
#include "positioning/LocationManager.h"
#include "positioning/MapKit.h"
#include "positioning/TouchManager.h"
#include "settings/DataManager.h"
#include "settings/LanguageSelectButton.h"
#include "settings/LanguageSelectScene.h"
#include "settings/SettingScene.h"
#include "settings/TextManager.h"
#include "settings/UILocalization.h"
#include "shell/AlertScene.h"
#include "shell/BackButton.h"
#include "shell/ClickHandler.h"
#include "shell/ConfirmPanel.h"
#include "shell/FooterMenuButton.h"
#include "shell/HelpScene.h"
#include "shell/HomeScene.h"
#include "shell/MenuButton.h"
#include "shell/SceneManager.h"
#include "shell/StartScene.h"
#include "shell/SwitchSceneButton.h"
#include "shell/UIList.h"
#include "shell/WarningPanel.h"
#include "vr/IwayaInfoScene.h"
#include "vr/VRIwayaScene.h"
#include "vr/VRKanzeonjiFarScene.h"
#include "vr/VRKanzeonjiScene.h"
#include "vr/VRKyakukanFarScene.h"
#include "vr/VRKyakukanScene.h"
#include "vr/VRMenuScene.h"
#include "vr/VRStartTopScene.h"
#include "vr/VRStartWarningScene.h"
#include "vr/VRTrialPanoramaScene.h"
#include "vr/VRTrialScene.h"
#include "vr/VRTrialStart.h"
#include "vr/VRVesmaraFarScene.h"
#include "vr/VRVesmaraScene.h"
#include "worlds/KanzeonjiScene.h"
#include "worlds/KyakukanScene.h"
#include "worlds/SiteModel.h"
#include "worlds/VesmaraScene.h"

namespace vesmara {

void RegisterGuideTypes(Registry& registry) {
    // A new component needs its header above and one line in the matching group. The quoted string
    // is the name that is looked up, and it does not follow a renaming of the C++ class, so data
    // that uses the old name keeps working only while the string stays.
    RegisterPlatformTypes(registry);
    // shell
    registry.Register<SceneManager>("SceneManager");
    registry.Register<StartScene>("StartScene");
    registry.Register<AlertScene>("AlertScene");
    registry.Register<ConfirmPanel>("ConfirmPanel");
    registry.Register<WarningPanel>("WarningPanel");
    registry.Register<HomeScene>("HomeScene");
    registry.Register<MenuButton>("MenuButton");
    registry.Register<FooterMenuButton>("FooterMenuButton");
    registry.Register<BackButton>("BackButton");
    registry.Register<SwitchSceneButton>("SwitchSceneButton");
    registry.Register<HelpScene>("HelpScene");
    // A static class is registered with a function that describes it, in place of a component
    // type; Gaplugin, TextManager, MapKit and TouchManager below take the same form.
    registry.RegisterStatic("Debugger", DescribeDebugger);
    registry.RegisterStatic("StringUtils", DescribeStringUtils);
    // capture and diagnostics
    registry.Register<CaptureButton>("CaptureButton");
    registry.Register<CatchLog>("CatchLog");
    // analytics
    registry.RegisterStatic("Gaplugin", DescribeGaplugin);
    // settings
    registry.Register<DataManager>("DataManager");
    registry.RegisterStatic("TextManager", DescribeTextManager);
    registry.Register<UILocalization>("UILocalization");
    registry.Register<LanguageSelectScene>("LanguageSelectScene");
    registry.Register<LanguageSelectButton>("LanguageSelectButton");
    registry.Register<SettingScene>("SettingScene");
    // map
    registry.Register<StaticMapScene>("StaticMapScene");
    registry.Register<MapScene>("MapScene");
    registry.Register<MapMarker>("MapMarker");
    registry.Register<ConfirmRoutePanel>("ConfirmRoutePanel");
    registry.Register<MapBackdrop>("MapBackdrop");
    // positioning
    registry.Register<LocationManager>("LocationManager");
    registry.RegisterStatic("MapKit", DescribeMapKit);
    registry.Register<GyroCamera>("GyroCamera");
    registry.Register<GyroCamera2>("GyroCamera2");
    registry.RegisterStatic("TouchManager", DescribeTouchManager);
    // worlds
    registry.Register<VesmaraScene>("VesmaraScene");
    registry.Register<KanzeonjiScene>("KanzeonjiScene");
    registry.Register<KyakukanScene>("KyakukanScene");
    registry.Register<SiteModel>("SiteModel");
    // vr
    registry.Register<VRVesmaraScene>("VRVesmaraScene");
    registry.Register<VRKanzeonjiScene>("VRKanzeonjiScene");
    registry.Register<VRKyakukanScene>("VRKyakukanScene");
    registry.Register<VRStartWarningScene>("VRStartWarningScene");
    registry.Register<VRStartTopScene>("VRStartTopScene");
    registry.Register<VRMenuScene>("VRMenuScene");
    registry.Register<VRVesmaraFarScene>("VRVesmaraFarScene");
    registry.Register<VRKanzeonjiFarScene>("VRKanzeonjiFarScene");
    registry.Register<VRKyakukanFarScene>("VRKyakukanFarScene");
    registry.Register<IwayaInfoScene>("IwayaInfoScene");
    registry.Register<VRIwayaScene>("VRIwayaScene");
    registry.Register<VRTrialScene>("VRTrialScene");
    registry.Register<VRTrialStart>("VRTrialStart");
    registry.Register<VRTrialPanoramaScene>("VRTrialPanoramaScene");
    // collection
    registry.Register<CollectionScene>("CollectionScene");
    registry.Register<VRCollectionScene>("VRCollectionScene");
    // interface widgets
    registry.Register<UIList>("UIList");
    registry.Register<ClickHandler>("ClickHandler");
}

namespace {

// The guide as the headless host checks it.
class GuideChecks final : public GuideProbe {
public:
    // Before a scene manager exists the answer is an empty list inside a filled optional, so the
    // caller sees a stack without screens, not an absent answer. The engine argument goes unused
    // because the manager is found through its own static accessor.
    std::optional<std::vector<std::string>> Stack(Engine&) const override {
        SceneManager* sm = SceneManager::Instance();
        if (!sm) return std::vector<std::string>{};
        return sm->SceneNames();
    }
    // The optional is filled in both cases; without a manager it holds a null pointer, so testing
    // has_value() alone does not show that there is a parameter to read.
    std::optional<SceneParamPtr> CurrentParam(Engine&) const override {
        SceneManager* sm = SceneManager::Instance();
        return sm ? sm->CurrentSceneParam() : SceneParamPtr();
    }
    ProbeResult OpenScreen(Engine&, const std::string& name, bool replace,
                           SceneParamPtr param) const override {
        SceneManager* sm = SceneManager::Instance();
        if (!sm) return ProbeResult::Fail("the scene stack has not started yet");
        // The two calls differ for the screen already shown: a push of the current name returns at
        // once, while a replace empties the stack and loads the screen again. Where a load
        // follows, a null param becomes an empty one.
        if (replace)
            sm->ReplaceScene(name, std::move(param));
        else
            sm->PushScene(name, std::move(param));
        // The default result means that the request was handed over. A push that the stack ignored
        // ends here too, so this does not prove that a load began.
        return {};
    }
    std::shared_ptr<ParamRecord> CollectionRecord(int number) const override {
        return CollectionRecordFor(number);
    }
    std::optional<std::optional<std::string>> TextFor(const std::string& key) const override {
        return TextManagerLookup(key);
    }
};

}  // namespace

const GuideProbe& TheGuideProbe() {
    // Built on the first call and kept until the program ends, so callers may hold the reference;
    // the language runs this initialisation once even when several threads arrive together.
    static const GuideChecks probe;
    return probe;
}

}  // namespace vesmara
