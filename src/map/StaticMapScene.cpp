/*
 * Fits the screen's content panel to the safe area and fills the image holder with the picture
 * that the current language names.
 */
#include "map/StaticMapScene.h"

#include "platform/ui.h"
#include "settings/ScreenPictures.h"
#include "settings/TextManager.h"

namespace vesmara {

void StaticMapScene::OnStart() {
    BaseSceneBehaviour::OnStart();
    FitSafeArea(panel.Get(), false);
    const std::optional<std::string_view> path = TextManager::Get("PageTitle_StaticMapScene_Image");
    if (!path || path->empty()) return;
    SceneObject* holder = FindInScreen(ScreenRoot(*this), kImageHolder);
    // A holder without an Image ends up null here, the same as no holder at all.
    if (Image* image = holder ? holder->GetComponent<Image>() : nullptr)
        ShowWholePicture(GetEngine(), *image, *path);
}

void StaticMapScene::Describe(Binding<StaticMapScene>& b) {
    BaseSceneBehaviour::Describe(b);
    b.Field("panel", &StaticMapScene::panel);
}

}  // namespace vesmara
