// SettingScene: the settings screen. It shows the current language with a way to change it,
// switches the area alarm, opens the heritage web page, and holds the position test buttons
// that shift the satellite position onto chosen points of the sites (a development aid).
//
// - The location service runs while the screen is shown: started on start, stopped on destroy.
// - A test button clears the offset, reads the position and sets the offset so that the
//   position of the moment reads as its target. The offset stays with the location manager for
//   the rest of the run; it is not stored. Before the first fix the position reads (0, 0), so
//   the offset becomes the target itself.
// - Found by name in the screen: "SettingBackImage/LanguageText" (the current language) and
//   "AramToggle" (the alarm toggle, whose changes call OnAramSwitchButton).
#pragma once

#include <glm/vec2.hpp>

#include "shell/BaseSceneBehaviour.h"

namespace vesmara {

class Label;
class LocationManager;

class SettingScene : public BaseSceneBehaviour {
public:
    static constexpr const char* kLanguageLabelPath = "SettingBackImage/LanguageText";
    static constexpr const char* kAramTogglePath = "AramToggle";

    Ref<Label> offsetXLabel;   // x (longitude) part of the offset; may be unset
    Ref<Label> offsetYLabel;   // y (latitude) part; may be unset
    Ref<RectTransform> panel;  // the content panel, fitted to the safe area (portrait form)

    void OnStart() override;
    void OnDestroy() override;

    void OnLanguageSelectButton();  // replaces the whole stack with the language selection
    void OnAramSwitchButton();      // stores the alarm toggle's state at once
    void OnWebSiteLinkButton();     // opens the heritage web page

    void OnGPSOffsetVesmara();
    void OnGPSOffsetMinamimon();
    void OnGPSOffsetKoden();
    void OnGPSOffsetNakamon();
    void OnGPSOffsetIwayajou();
    void OnGPSOffsetKyakukanA();
    void OnGPSOffsetKyakukanB();
    void OnGPSOffsetKyakukanCenter();
    void OnGPSOffsetKyakukanLeftUp();
    void OnGPSOffsetKyakukanRightDown();
    void OnGPSOffsetKanzeonjiA();
    void OnGPSOffsetKanzeonjiB();
    void OnGPSOffsetKanzeonjiLeft();
    void OnGPSOffsetKanzeonjiRight();
    void OnGPSOffsetKanzeonjiLeftBottom();
    void OnGPSOffsetKanzeonjiRightBottom();
    void OnGPSOffsetReset();  // offset (0, 0) and off

    static void Describe(Binding<SettingScene>& b);

private:
    void SetOffsetGPS();  // shows the offset in the two labels
    // The common steps of the test buttons, towards the point `target` reads.
    void OffsetTo(glm::vec2 (*target)(const LocationManager&));
};

}  // namespace vesmara
