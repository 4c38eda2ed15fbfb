// StartScene: the first screen of every run. It keeps the display awake, records the safe
// area and, three seconds later, opens the home screen (or, on the first run, the language
// selection), loading the chosen language's texts first.
#pragma once

#include "shell/BaseSceneBehaviour.h"

namespace vesmara {

class StartScene : public BaseSceneBehaviour {
public:
    void OnStart() override;
    static void Describe(Binding<StartScene>& b);

private:
    void switchScene();
};

}  // namespace vesmara
