#include "platform/platform_types.h"

#include "platform/audio.h"
#include "platform/binding.h"
#include "platform/camera.h"
#include "platform/physics.h"

namespace vesmara {

void RegisterPlatformTypes(Registry& r) {
    r.Register<Camera>("Camera");
    r.Register<BoxCollider>("BoxCollider");
    r.Register<CharacterController>("CharacterController");
    r.Register<AudioSource>("AudioSource");
}

}  // namespace vesmara
