#include "shell/GuideTypes.h"

#include "hosts/headless/GuideProbe.h"
#include "platform/binding.h"
#include "platform/platform_types.h"

namespace vesmara {

void RegisterGuideTypes(Registry& registry) { RegisterPlatformTypes(registry); }

const GuideProbe& TheGuideProbe() {
    static const GuideProbe probe;
    return probe;
}

}  // namespace vesmara
