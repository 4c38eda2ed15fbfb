#include "shell/GuideTypes.h"

#include "collection/Collections.h"
#include "hosts/headless/GuideProbe.h"
#include "platform/binding.h"
#include "platform/platform_types.h"
#include "positioning/GyroCamera.h"
#include "positioning/GyroCamera2.h"
#include "positioning/LocationManager.h"
#include "positioning/MapKit.h"
#include "settings/DataManager.h"
#include "settings/TextManager.h"
#include "settings/UILocalization.h"
#include "shell/AlertScene.h"
#include "shell/ConfirmPanel.h"
#include "shell/SceneManager.h"
#include "shell/StartScene.h"
#include "shell/WarningPanel.h"
#include "vr/VRKanzeonjiScene.h"
#include "vr/VRKyakukanScene.h"
#include "vr/VRVesmaraScene.h"
#include "worlds/KanzeonjiScene.h"
#include "worlds/KyakukanScene.h"
#include "worlds/SiteModel.h"
#include "worlds/VesmaraScene.h"

namespace vesmara {

void RegisterGuideTypes(Registry& registry) {
    RegisterPlatformTypes(registry);
    // shell
    registry.Register<SceneManager>("SceneManager");
    registry.Register<StartScene>("StartScene");
    registry.Register<AlertScene>("AlertScene");
    registry.Register<ConfirmPanel>("ConfirmPanel");
    registry.Register<WarningPanel>("WarningPanel");
    // settings
    registry.Register<DataManager>("DataManager");
    registry.RegisterStatic("TextManager", DescribeTextManager);
    registry.Register<UILocalization>("UILocalization");
    // positioning
    registry.Register<LocationManager>("LocationManager");
    registry.RegisterStatic("MapKit", DescribeMapKit);
    registry.Register<GyroCamera>("GyroCamera");
    registry.Register<GyroCamera2>("GyroCamera2");
    // worlds
    registry.Register<VesmaraScene>("VesmaraScene");
    registry.Register<KanzeonjiScene>("KanzeonjiScene");
    registry.Register<KyakukanScene>("KyakukanScene");
    registry.Register<SiteModel>("SiteModel");
    // vr
    registry.Register<VRVesmaraScene>("VRVesmaraScene");
    registry.Register<VRKanzeonjiScene>("VRKanzeonjiScene");
    registry.Register<VRKyakukanScene>("VRKyakukanScene");
}

namespace {

// The guide as the headless host checks it.
class GuideChecks final : public GuideProbe {
public:
    std::optional<std::vector<std::string>> Stack(Engine&) const override {
        SceneManager* sm = SceneManager::Instance();
        if (!sm) return std::vector<std::string>{};
        return sm->SceneNames();
    }
    std::optional<SceneParamPtr> CurrentParam(Engine&) const override {
        SceneManager* sm = SceneManager::Instance();
        return sm ? sm->CurrentSceneParam() : SceneParamPtr();
    }
    ProbeResult OpenScreen(Engine&, const std::string& name, bool replace,
                           SceneParamPtr param) const override {
        SceneManager* sm = SceneManager::Instance();
        if (!sm) return ProbeResult::Fail("the scene stack has not started yet");
        if (replace)
            sm->ReplaceScene(name, std::move(param));
        else
            sm->PushScene(name, std::move(param));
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
    static const GuideChecks probe;
    return probe;
}

}  // namespace vesmara
