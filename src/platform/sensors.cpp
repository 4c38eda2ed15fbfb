/*
 * Names the touch phases for data; the numbers must match the TouchPhase enum.
 */
#include "platform/sensors.h"

namespace vesmara {

std::span<const EnumEntry> EnumEntries(TouchPhase) {
    static constexpr EnumEntry kEntries[] = {
        {"Began", 0}, {"Moved", 1}, {"Stationary", 2}, {"Ended", 3}, {"Canceled", 4}};
    return kEntries;
}

}  // namespace vesmara
