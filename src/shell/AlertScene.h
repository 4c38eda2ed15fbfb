// AlertScene: a plain screen that moves on to the home screen after three seconds.
#pragma once

#include "shell/BaseSceneBehaviour.h"

namespace vesmara {

class AlertScene : public BaseSceneBehaviour {
public:
    Ref<RectTransform> panel;  // the screen's content panel

    void OnStart() override;
    static void Describe(Binding<AlertScene>& b);

private:
    void switchScene();
};

}  // namespace vesmara
