// StaticMapScene: the offline map, a fixed picture of the sites for when the network cannot be
// reached. The current language's text "PageTitle_StaticMapScene_Image" names the picture,
// which the screen's "MapImage" shows. Leaving it is the common back and footer buttons' work.
//
// A missing text, a path that names nothing or a resource that is not an image leaves
// "MapImage" as the screen data made it, without a message.
#pragma once

#include <string_view>

#include "shell/BaseSceneBehaviour.h"

namespace vesmara {

class StaticMapScene : public BaseSceneBehaviour {
public:
    static constexpr std::string_view kImageHolder = "MapImage";

    Ref<RectTransform> panel;  // the content panel, fitted to the safe area (portrait form)

    void OnStart() override;

    static void Describe(Binding<StaticMapScene>& b);
};

}  // namespace vesmara
