/*
 * Fills the settings screen from the stored settings and the location manager, and carries out its
 * button presses. OnStart starts the location service and shows the language, the alarm state and
 * the offset; OnDestroy stops the service. The position test buttons all go through OffsetTo,
 * which differs between them just in the target it is given. The offset itself lives in the
 * location manager, and SetOffsetGPS copies it into the labels after a change made here. The
 * managers are looked up at each use and may be null, in which case the step that needs them is
 * left out or a default is shown.
 */
#include "settings/SettingScene.h"

#include "collection/Collections.h"
#include "platform/format.h"
#include "platform/ui.h"
#include "positioning/LocationManager.h"
#include "settings/DataManager.h"
#include "settings/ScreenPictures.h"
#include "settings/TextManager.h"
#include "shell/SceneManager.h"

namespace vesmara {

namespace {

// The point `fraction` of the way from (x, y) to (z, w) of an area's corners, in single
// precision.
glm::vec2 Along(const glm::vec4& rect, float fraction) {
    // The four numbers are two corners, not a corner and a size. For corners (2, 4) and (6, 12), a
    // fraction of 0.5 gives (4, 8) and 0.7 gives (4.8, 9.6).
    const glm::vec2 from(rect.x, rect.y);
    const glm::vec2 to(rect.z, rect.w);
    return from + fraction * (to - from);
}

}  // namespace

void SettingScene::OnStart() {
    BaseSceneBehaviour::OnStart();
    FitSafeArea(panel.Get(), false);
    Engine& e = GetEngine();
    LocationManager* lm = LocationManager::Instance();
    if (lm) lm->StartLocation(1.0f, 1.0f);

    SceneObject& root = ScreenRoot(*this);
    DataManager* data = DataManager::Instance();
    const LanguageId lang = data ? data->getLanguageType() : kLanguageNotChosen;
    if (SceneObject* line = FindInScreen(root, kLanguageLabelPath))
        if (Label* label = line->GetComponent<Label>())
            // A language outside the five (the phone's, before one is chosen) shows English's
            // name, as the English texts stand in for it.
            label->text = std::string(TextManager::Get(Common::Common::LanguageNameKey(lang))
                                          .value_or(std::string_view()));

    // Without a DataManager the toggle shows as on, and a switch made by the visitor is then
    // logged but not stored.
    const bool aramActive = data ? data->getAramActive() : true;
    e.GetLog().Write("aramActive:" + FormatBool(aramActive));
    if (SceneObject* holder = FindInScreen(root, kAramTogglePath))
        if (Toggle* toggle = holder->GetComponent<Toggle>())
            // Shown as stored: this is no change by the visitor, so its handler is not called.
            toggle->SetIsOnWithoutNotify(aramActive);

    // An offset set on an earlier visit outlives the screen, so the labels are filled from the
    // manager at every start.
    SetOffsetGPS();
}

void SettingScene::OnDestroy() {
    // Pairs with StartLocation in OnStart. The offset is left alone here, so it still applies
    // after the screen has gone.
    if (LocationManager* lm = LocationManager::Instance()) lm->StopLocation();
}

void SettingScene::OnLanguageSelectButton() {
    if (SceneManager* sm = SceneManager::Instance())
        sm->ReplaceScene("Resources/Scenes/LanguageSelectScene", nullptr);
}

void SettingScene::OnAramSwitchButton() {
    // The handler gets no argument and reads the state back from the toggle, so the toggle must
    // already hold its new state when this runs.
    SceneObject* holder = FindInScreen(ScreenRoot(*this), kAramTogglePath);
    Toggle* toggle = holder ? holder->GetComponent<Toggle>() : nullptr;
    if (!toggle) {
        GetEngine().GetLog().Warn("SettingScene: no toggle at AramToggle; the alarm is unchanged");
        return;
    }
    GetEngine().GetLog().Write("AramToggle:" + FormatBool(toggle->isOn));
    if (DataManager* data = DataManager::Instance()) data->setAramActive(toggle->isOn);
}

void SettingScene::OnWebSiteLinkButton() {
    Engine& e = GetEngine();
    const std::string& address = e.Deployment().heritageWebUrl;
    // The scheme is checked before the phone is given the address. A scheme that is not allowed
    // and a failed opening both fall through to the one error line below, which shows the address
    // as AddressForDisplay gives it.
    if (AddressAllowed(address, e.Deployment().allowedSchemes)) {
        if (e.Phone().OpenUrl(address)) return;
    }
    e.GetLog().Error("heritageWebUrl: the heritage web page cannot be opened (" +
                     AddressForDisplay(address) + ")");
}

// Safe to call with parts absent: no manager shows as an offset of 0, and a label that is not set
// is skipped.
void SettingScene::SetOffsetGPS() {
    const LocationManager* lm = LocationManager::Instance();
    const glm::vec2 offset = lm ? lm->offsetGPS : glm::vec2(0.0f);
    if (Label* x = offsetXLabel.Get()) x->text = FormatFloat(offset.x);
    if (Label* y = offsetYLabel.Get()) y->text = FormatFloat(offset.y);
}

// The vector and the flag are cleared together, since OffsetTo needs both off before it reads the
// position. The labels are refreshed even when there is no manager.
void SettingScene::OnGPSOffsetReset() {
    if (LocationManager* lm = LocationManager::Instance()) {
        lm->offsetGPS = glm::vec2(0.0f);
        lm->offset = false;
    }
    SetOffsetGPS();
}

// The reset must come before the reading. With the phone at (10, 20) and a target of (12, 21) the
// offset becomes (2, 1), and a second press at the same spot gives (2, 1) again. Without the reset
// the second press would read the shifted position (12, 21) and set the offset to (0, 0). `target`
// is a plain function pointer, so the lambdas passed in cannot capture anything.
void SettingScene::OffsetTo(glm::vec2 (*target)(const LocationManager&)) {
    OnGPSOffsetReset();
    LocationManager* lm = LocationManager::Instance();
    if (!lm) return;
    const glm::vec2 p = lm->GetLocation();  // the offset is off now: the uncorrected position
    lm->offsetGPS = target(*lm) - p;
    lm->offset = true;
    SetOffsetGPS();
}

// The targets are read at each press: the Vesmara, Iwaya and Kyakukan points are screen data of
// the location manager.
void SettingScene::OnGPSOffsetVesmara() {
    OffsetTo([](const LocationManager& lm) { return lm.POS_SeidenCenter; });
}
void SettingScene::OnGPSOffsetMinamimon() {
    // 0.5 gives the middle of the area, whichever of the two corners comes first.
    OffsetTo([](const LocationManager& lm) { return Along(lm.POS_MinamimonRect, 0.5f); });
}
void SettingScene::OnGPSOffsetNakamon() {
    OffsetTo([](const LocationManager& lm) { return Along(lm.POS_NakamonRect, 0.5f); });
}
void SettingScene::OnGPSOffsetKoden() {
    // 0.7 lies off the middle, towards the second corner, so here the order of the corners in
    // POS_KodenRect matters: swapping them would move the target to the 0.3 point.
    OffsetTo([](const LocationManager& lm) { return Along(lm.POS_KodenRect, 0.7f); });
}
void SettingScene::OnGPSOffsetIwayajou() {
    OffsetTo([](const LocationManager& lm) { return lm.POS_Iwayajou; });
}
void SettingScene::OnGPSOffsetKyakukanA() {
    OffsetTo([](const LocationManager& lm) { return lm.POS_KyakukanACenter; });
}
void SettingScene::OnGPSOffsetKyakukanB() {
    OffsetTo([](const LocationManager& lm) { return lm.POS_KyakukanBCenter; });
}
void SettingScene::OnGPSOffsetKyakukanCenter() {
    OffsetTo([](const LocationManager& lm) { return lm.POS_KyakukanCenter; });
}
void SettingScene::OnGPSOffsetKyakukanLeftUp() {
    OffsetTo([](const LocationManager& lm) { return lm.POS_KyakukanLeftUp; });
}
void SettingScene::OnGPSOffsetKyakukanRightDown() {
    OffsetTo([](const LocationManager& lm) { return lm.POS_KyakukanRightDown; });
}
void SettingScene::OnGPSOffsetKanzeonjiA() {
    OffsetTo([](const LocationManager& lm) { return lm.POS_KanzeonjiACenter; });
}
void SettingScene::OnGPSOffsetKanzeonjiB() {
    OffsetTo([](const LocationManager& lm) { return lm.POS_KanzeonjiBCenter; });
}
void SettingScene::OnGPSOffsetKanzeonjiLeft() {
    OffsetTo([](const LocationManager& lm) { return lm.POS_KanzeonjiLeftCenter; });
}
void SettingScene::OnGPSOffsetKanzeonjiRight() {
    OffsetTo([](const LocationManager& lm) { return lm.POS_KanzeonjiRightCenter; });
}
void SettingScene::OnGPSOffsetKanzeonjiLeftBottom() {
    OffsetTo([](const LocationManager& lm) { return lm.POS_KanzeonjiLeftBottom; });
}
void SettingScene::OnGPSOffsetKanzeonjiRightBottom() {
    OffsetTo([](const LocationManager& lm) { return lm.POS_KanzeonjiRightBottom; });
}

// Binds names to members, so a new test button needs an entry here as well as its method, and a
// changed string no longer matches whatever refers to the old one. SetOffsetGPS can be bound
// although it is private because Describe is itself a member.
void SettingScene::Describe(Binding<SettingScene>& b) {
    BaseSceneBehaviour::Describe(b);
    b.Field("offsetXLabel", &SettingScene::offsetXLabel)
        .Field("offsetYLabel", &SettingScene::offsetYLabel)
        .Field("panel", &SettingScene::panel)
        .Handler("OnLanguageSelectButton", &SettingScene::OnLanguageSelectButton)
        .Handler("OnAramSwitchButton", &SettingScene::OnAramSwitchButton)
        .Handler("OnWebSiteLinkButton", &SettingScene::OnWebSiteLinkButton)
        .Handler("OnGPSOffsetVesmara", &SettingScene::OnGPSOffsetVesmara)
        .Handler("OnGPSOffsetMinamimon", &SettingScene::OnGPSOffsetMinamimon)
        .Handler("OnGPSOffsetKoden", &SettingScene::OnGPSOffsetKoden)
        .Handler("OnGPSOffsetNakamon", &SettingScene::OnGPSOffsetNakamon)
        .Handler("OnGPSOffsetIwayajou", &SettingScene::OnGPSOffsetIwayajou)
        .Handler("OnGPSOffsetKyakukanA", &SettingScene::OnGPSOffsetKyakukanA)
        .Handler("OnGPSOffsetKyakukanB", &SettingScene::OnGPSOffsetKyakukanB)
        .Handler("OnGPSOffsetKyakukanCenter", &SettingScene::OnGPSOffsetKyakukanCenter)
        .Handler("OnGPSOffsetKyakukanLeftUp", &SettingScene::OnGPSOffsetKyakukanLeftUp)
        .Handler("OnGPSOffsetKyakukanRightDown", &SettingScene::OnGPSOffsetKyakukanRightDown)
        .Handler("OnGPSOffsetKanzeonjiA", &SettingScene::OnGPSOffsetKanzeonjiA)
        .Handler("OnGPSOffsetKanzeonjiB", &SettingScene::OnGPSOffsetKanzeonjiB)
        .Handler("OnGPSOffsetKanzeonjiLeft", &SettingScene::OnGPSOffsetKanzeonjiLeft)
        .Handler("OnGPSOffsetKanzeonjiRight", &SettingScene::OnGPSOffsetKanzeonjiRight)
        .Handler("OnGPSOffsetKanzeonjiLeftBottom", &SettingScene::OnGPSOffsetKanzeonjiLeftBottom)
        .Handler("OnGPSOffsetKanzeonjiRightBottom", &SettingScene::OnGPSOffsetKanzeonjiRightBottom)
        .Handler("OnGPSOffsetReset", &SettingScene::OnGPSOffsetReset)
        .Handler("SetOffsetGPS", &SettingScene::SetOffsetGPS);
}

}  // namespace vesmara
