// HelpScene: the help pages, up to five pictures one below the other in a scrolling view. The
// current language's text "HelpScene_Content" names the first picture; the others are found by
// appending "-2" to "-5" to that name.
//
// - The pictures are set once, when the screen starts: a language change shows the next time
//   the screen is opened.
// - A picture that is missing, or a resource that is not an image, leaves its holder as the
//   screen data made it. Only a missing first picture is logged (it is always expected).
#pragma once

#include <array>
#include <string_view>

#include "shell/BaseSceneBehaviour.h"

namespace vesmara {

class HelpScene : public BaseSceneBehaviour {
public:
    // Picture i + 1: the suffix of its resource path and the path of its holder in the screen.
    static constexpr std::array<std::string_view, 5> kSuffixes{"", "-2", "-3", "-4", "-5"};
    static constexpr std::array<std::string_view, 5> kHolders{
        "Scroll View/Viewport/Content/HelpImage",  "Scroll View/Viewport/Content/HelpImage2",
        "Scroll View/Viewport/Content/HelpImage3", "Scroll View/Viewport/Content/HelpImage4",
        "Scroll View/Viewport/Content/HelpImage5",
    };

    Ref<RectTransform> panel;  // the content panel, fitted to the safe area (portrait form)

    void OnStart() override;

    static void Describe(Binding<HelpScene>& b);
};

}  // namespace vesmara
