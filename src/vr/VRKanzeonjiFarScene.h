// VRKanzeonjiFarScene: the intermediate screen of the Kanzeonji site button. Near the site it opens
// the on-site screen "Kanzeonji" after 0 s; far from it, the map centred on Kanzeonji after 3 s.
#pragma once

#include "vr/FarScreen.h"

namespace vesmara {

class VRKanzeonjiFarScene : public FarScreen {
public:
    static void Describe(Binding<VRKanzeonjiFarScene>& b);
};

}  // namespace vesmara
