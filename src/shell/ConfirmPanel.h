// ConfirmPanel: a question over the screen with a yes and a no button, made from the template
// "Prefabs/ConfirmPanel" under the asking screen's own object.
//
// - A press runs its action (when one is given) and then destroys the panel at the end of the
//   frame, so an action that opens another panel still finds this one in that frame.
// - Only the first press counts: a second tap in the same frame, on either button, does
//   nothing, and neither do taps in the frame the panel was made (they were aimed at what was
//   shown before).
// - The panel has no time-out; it lives until a press or until its owner destroys it (a
//   screen change included). The returned reference reads as absent once it has gone.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/ui.h"

namespace vesmara {

class ConfirmPanel : public Component {
public:
    static constexpr std::string_view PanelTemplate = "Prefabs/ConfirmPanel";

    // References into the template, set by its data.
    Ref<Label> Description;  // the question
    Ref<Button> YesButton;
    Ref<Button> NoButton;
    Ref<Label> YesButtonLabel;  // on the yes button
    Ref<Label> NoButtonLabel;   // on the no button

    // Makes the panel under `root` (the top of the shown screen when null). A text given as
    // nothing leaves its label empty; an empty action only closes the panel. Absent, with one
    // log line, when the template is missing or has no ConfirmPanel on its root.
    static ObjectRef CreateConfirmPanel(SceneObject* root,
                                        std::optional<std::string_view> description,
                                        std::optional<std::string_view> yes,
                                        std::optional<std::string_view> no,
                                        std::function<void()> yesDelegate,
                                        std::function<void()> noDelegate);

    bool Answered() const { return answered_; }  // a button has been pressed

    static void Describe(Binding<ConfirmPanel>& b);

private:
    void Answer(const std::function<void()>& action);

    bool answered_ = false;
    int64_t madeInFrame_ = -1;
};

}  // namespace vesmara
