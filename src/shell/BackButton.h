// BackButton: goes back one or two screens on the scene stack, handing the screen below no
// table of its own. On a stack of depth 1 it does nothing; two steps back from depth 2 stop
// at the bottom screen.
#pragma once

#include "platform/engine.h"

namespace vesmara {

class BackButton : public Component {
public:
    void OnBackButton();
    void OnBackDoubleButton();

    static void Describe(Binding<BackButton>& b);
};

}  // namespace vesmara
