// CollectionName: the numbers of the collectable panoramas. They are stored in the preference
// "Collection", so a number keeps its meaning across versions: never renumber.
#pragma once

#include <cstdint>
#include <span>

#include "platform/field_traits.h"

namespace vesmara::Common {

enum class CollectionName : int32_t {
    VesmaraMinamiMon = 0,  // Vesmara government office, south gate area
    VesmaraNakaMon = 1,    // middle gate area
    VesmaraSeiden = 2,     // main hall area
    VesmaraKouden = 3,     // rear hall area
    KyakukanA = 4,         // Kyakukan guest-house ruins, area A
    KyakukanB = 5,         // area B
    KanzeonjiA = 6,        // Kanzeonji temple, area A
    KanzeonjiB = 7,        // area B
    IwayaGenzai = 8,       // Iwaya castle
    MAX = 9,               // the count; no panorama, never recorded
};

// Names for screen data and scripts.
std::span<const EnumEntry> EnumEntries(CollectionName);

}  // namespace vesmara::Common
