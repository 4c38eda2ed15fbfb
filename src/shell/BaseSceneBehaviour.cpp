/*
 * Gives screen controllers their shared layout steps, working on the engine's display and on the
 * safe area held by the location manager. DisplayRotation sets which orientations are allowed, and
 * FitSafeArea turns the area from pixels into anchor fractions. CheckMenuList swaps an open menu
 * list for a menu button.
 */
#include "shell/BaseSceneBehaviour.h"

#include "platform/ui.h"
#include "positioning/LocationManager.h"
#include "shell/SceneManager.h"

namespace vesmara {

void BaseSceneBehaviour::DisplayRotation(ScreenOrientation orientation) {
    Display& d = GetEngine().GetDisplay();
    const ScreenOrientation now = d.Orientation();
    const bool portraitNow =
        now == ScreenOrientation::Portrait || now == ScreenOrientation::PortraitUpsideDown;
    const bool landscapeNow =
        now == ScreenOrientation::LandscapeLeft || now == ScreenOrientation::LandscapeRight;
    // Callers ask for landscape with LandscapeLeft; any other value selects the portrait pair.
    const bool landscape = orientation == ScreenOrientation::LandscapeLeft;
    d.SetAutoRotate(ScreenOrientation::LandscapeLeft, landscape);
    d.SetAutoRotate(ScreenOrientation::LandscapeRight, landscape);
    d.SetAutoRotate(ScreenOrientation::Portrait, !landscape);
    d.SetAutoRotate(ScreenOrientation::PortraitUpsideDown, !landscape);
    // A display already in the wanted family is not turned, so an upside-down portrait stays as it
    // is.
    if (landscape && portraitNow) d.SetOrientation(ScreenOrientation::LandscapeLeft);
    if (!landscape && landscapeNow) d.SetOrientation(ScreenOrientation::Portrait);
}

float BaseSceneBehaviour::FitSafeArea(RectTransform* panel, bool followOrientation) {
    const Display& d = GetEngine().GetDisplay();
    const float W = static_cast<float>(d.Width());
    const float H = static_cast<float>(d.Height());
    glm::vec4 area(0.0f);
    if (LocationManager* lm = LocationManager::Instance()) area = lm->safeArea;
    const float x = area.x, y = area.y, w = area.z, h = area.w;
    // Both landscape orientations take the landscape case: a screen that starts while the
    // display still reports landscape-right would otherwise get a panel half the width.
    const ScreenOrientation o = d.Orientation();
    const bool landscape =
        o == ScreenOrientation::LandscapeLeft || o == ScreenOrientation::LandscapeRight;
    float aspect;
    glm::vec2 min, max;
    if (followOrientation && landscape) {
        // The sides are swapped here. On a 2000 by 1000 display an area of (0, 100, 1000, 1800)
        // gives anchors (0, 0.05) to (1, 0.95) and aspect 2.
        min = {x / H, y / W};
        max = {(x + w) / H, (y + h) / W};
        aspect = W / H;
    } else {
        min = {x / W, y / H};
        max = {(x + w) / W, (y + h) / H};
        aspect = H / W;
    }
    if (panel) panel->SetAnchors(min, max);
    if (auto* scaler = Owner().GetComponent<CanvasScaler>())
        scaler->matchWidthOrHeight = aspect >= 2.0f ? 0.9f : 1.0f;
    return aspect;
}

void BaseSceneBehaviour::CheckMenuList() {
    SceneObject* list = GetEngine().Find("MenuList");
    // No list means no new button either, so a call with the menu closed changes nothing.
    if (!list) return;
    GetEngine().GetLog().Write("メニューあり");
    GetEngine().Destroy(list);
    if (SceneManager* sm = SceneManager::Instance())
        if (SceneObject* button = sm->CreateInstance("Prefabs/MenuButton", &Owner()))
            button->SetName("MenuButton");
}

}  // namespace vesmara
