// FarScreen: the intermediate screen between the VR site selection and where it sends the
// visitor. On start it reads "switchSceneTime" from its table and, that many seconds later
// (also after 0), pushes the screen named under "Scene", handing on its own table object.
// The three far screens are FarScreen as it stands; the Iwaya information screen uses the
// same delayed switch.
//
// - The delay is the value's text form read as a float number of seconds: a missing key, or a
//   text that is not a finite number, arranges no switch (one log line), and the screen stays.
// - A table without a text under "Scene" opens nothing when the switch comes (one log line).
// - Going back to a far screen starts it again: after the same delay it pushes the same
//   screen with the same table.
#pragma once

#include <optional>

#include "platform/scene_param.h"
#include "platform/ui.h"
#include "shell/BaseSceneBehaviour.h"

namespace vesmara {

namespace farscreen {

// The delay under "switchSceneTime" of `param`; nullopt when there is none or it does not
// read as a finite number. A missing key is logged only when `logMissing`.
std::optional<float> SwitchSceneTime(Engine& engine, const SceneParam* param, bool logMissing);

// Pushes the screen named under "Scene" of the current table, with that table itself.
void SwitchScene(Engine& engine);

}  // namespace farscreen

class FarScreen : public BaseSceneBehaviour {
public:
    Ref<RectTransform> panel;  // content rectangle, fitted to the safe area (portrait form)

    void OnStart() override;
    void switchScene();

protected:
    template <class T>
    static void DescribeFar(Binding<T>& b) {
        BaseSceneBehaviour::Describe(b);
        b.Field("panel", &FarScreen::panel);
        b.Handler("switchScene", &FarScreen::switchScene);
    }
};

}  // namespace vesmara
