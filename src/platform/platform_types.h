// The engine layer's own component types, registered by name for screen data and scripts.
#pragma once

namespace vesmara {

class Registry;
void RegisterPlatformTypes(Registry& registry);

}  // namespace vesmara
