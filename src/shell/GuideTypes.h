// Every component type and static class of the guide, registered by name for screen data and
// visit scripts, and the probe through which the headless host checks the guide.
#pragma once

namespace vesmara {

class Registry;
class GuideProbe;

void RegisterGuideTypes(Registry& registry);
const GuideProbe& TheGuideProbe();

}  // namespace vesmara
