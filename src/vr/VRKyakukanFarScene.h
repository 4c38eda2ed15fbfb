// VRKyakukanFarScene: the intermediate screen of the Kyakukan site button. Near the site it opens
// the on-site screen "Kyakukan" after 0 s; far from it, the map centred on Kyakukan after 3 s.
#pragma once

#include "vr/FarScreen.h"

namespace vesmara {

class VRKyakukanFarScene : public FarScreen {
public:
    static void Describe(Binding<VRKyakukanFarScene>& b);
};

}  // namespace vesmara
