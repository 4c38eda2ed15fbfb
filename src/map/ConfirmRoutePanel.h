// ConfirmRoutePanel: the small panel a map marker opens, with the site's description, a route
// button and a close button; made from the template "Prefabs/ConfirmRoutePanel".
//
// - The route button runs the route action and then removes the panel at the end of the frame,
//   whether or not the address could be opened.
// - The close button (bound to OnClose in the template) removes the panel at once: it is hidden
//   in the call and destroyed with the frame's destroys.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "platform/ui.h"

namespace vesmara {

class ConfirmRoutePanel : public Component {
public:
    static constexpr std::string_view PanelTemplate = "Prefabs/ConfirmRoutePanel";

    // References into the template, set by its data.
    Ref<Label> Description;
    Ref<Button> RouteButton;
    Ref<Label> RouteButtonLabel;
    Ref<Label> CloseButtonLabel;

    // Makes the panel under `root` (the top of the shown screen when null). A text given as
    // nothing leaves its label empty. Absent, with one log line, when the template is missing
    // or has no ConfirmRoutePanel on its root.
    static ObjectRef CreateConfirmPanel(SceneObject* root,
                                        std::optional<std::string_view> description,
                                        std::optional<std::string_view> route,
                                        std::optional<std::string_view> close,
                                        std::function<void()> routeDelegate);

    void OnClose();

    static void Describe(Binding<ConfirmRoutePanel>& b);

private:
    void OnRoute(const std::function<void()>& routeDelegate);
    bool routed_ = false;  // the route button has been pressed; the destroy is on its way
};

}  // namespace vesmara
