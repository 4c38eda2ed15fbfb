// WarningPanel: a message over the screen that goes away by itself, made from the template
// "Prefabs/WarningPanel" under the warning screen's own object.
//
// - Its start step (which runs after CreateWarningPanel has returned) starts a frame task that
//   waits Duration seconds, as read at that moment, calls Callback when one is set and then
//   destroys the panel.
// - An owner that destroys the panel first (a screen change included) ends the task with it:
//   Callback is then never called. The returned reference reads as absent once it has gone.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "platform/ui.h"

namespace vesmara {

class WarningPanel : public Component {
public:
    static constexpr std::string_view PanelTemplate = "Prefabs/WarningPanel";

    Ref<Label> Description;          // the message; set by the template's data
    float Duration = 0.0f;           // seconds the panel stays; set by CreateWarningPanel
    std::function<void()> Callback;  // called when the time is up; may be empty

    // Makes the panel under `root` (the top of the shown screen when null). A message given as
    // nothing leaves the label empty. Absent, with one log line, when the template is missing
    // or has no WarningPanel on its root.
    static ObjectRef CreateWarningPanel(SceneObject* root,
                                        std::optional<std::string_view> description, float duration,
                                        std::function<void()> callback);

    void OnStart() override;

    static void Describe(Binding<WarningPanel>& b);

private:
    FrameTask CloseAfterDuration();
};

}  // namespace vesmara
