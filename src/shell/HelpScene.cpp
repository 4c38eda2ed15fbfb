/*
 * Fills the fixed picture holders of the help screen from one localized text, in a single pass at
 * start. Each holder is handled independently, so a gap in the series does not stop the later
 * pictures.
 */
#include "shell/HelpScene.h"

#include <string>

#include "platform/ui.h"
#include "settings/ScreenPictures.h"
#include "settings/TextManager.h"

namespace vesmara {

void HelpScene::OnStart() {
    BaseSceneBehaviour::OnStart();
    FitSafeArea(panel.Get(), false);
    Engine& e = GetEngine();
    const std::optional<std::string_view> base = TextManager::Get("HelpScene_Content");
    SceneObject& root = ScreenRoot(*this);
    for (size_t i = 0; i < kHolders.size(); ++i) {
        SceneObject* holder = FindInScreen(root, kHolders[i]);
        Image* image = holder ? holder->GetComponent<Image>() : nullptr;
        const std::string path = std::string(base.value_or("")) + std::string(kSuffixes[i]);
        // The tests run left to right, so the loader is called only with a non-empty name and a
        // real Image. With the text "help", i = 2 loads "help-3" into HelpImage3. An empty text
        // for the first holder falls through to the last warning.
        const bool shown = base && !base->empty() && image && ShowWholePicture(e, *image, path);
        if (shown || i > 0) continue;
        // The first picture is always expected; the others may be fewer than five.
        if (!base)
            e.GetLog().Warn("HelpScene: no text HelpScene_Content; the first picture is kept");
        else if (!image)
            e.GetLog().Warn("HelpScene: no picture holder at " + std::string(kHolders[0]));
        else
            e.GetLog().Warn("HelpScene: no image \"" + path + "\"; the first picture is kept");
    }
}

void HelpScene::Describe(Binding<HelpScene>& b) {
    BaseSceneBehaviour::Describe(b);
    b.Field("panel", &HelpScene::panel);
}

}  // namespace vesmara
