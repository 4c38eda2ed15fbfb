// VRVesmaraFarScene: the intermediate screen of the Vesmara site button. Near the site it opens the
// on-site screen "Vesmara" after 1 s; far from it, the map centred on Vesmara after 3 s.
#pragma once

#include "vr/FarScreen.h"

namespace vesmara {

class VRVesmaraFarScene : public FarScreen {
public:
    static void Describe(Binding<VRVesmaraFarScene>& b);
};

}  // namespace vesmara
