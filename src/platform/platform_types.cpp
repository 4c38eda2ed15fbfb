/*
 * Hands the registry the component classes of this layer, each with its text name. The name is a
 * separate string, so renaming a class leaves it unchanged. A new type is registered here only
 * once it has its own line and its header is included.
 */
#include "platform/platform_types.h"

#include "platform/audio.h"
#include "platform/binding.h"
#include "platform/camera.h"
#include "platform/map.h"
#include "platform/mesh.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace vesmara {

void RegisterPlatformTypes(Registry& r) {
    r.Register<Camera>("Camera");
    r.Register<BoxCollider>("BoxCollider");
    r.Register<CharacterController>("CharacterController");
    r.Register<Solid>("Solid");
    r.Register<PanoramaSphere>("PanoramaSphere");
    r.Register<AudioSource>("AudioSource");
    r.Register<MapView>("MapView");
    r.Register<RectTransform>("RectTransform");
    r.Register<Canvas>("Canvas");
    r.Register<CanvasScaler>("CanvasScaler");
    r.Register<Label>("Label");
    r.Register<Image>("Image");
    r.Register<Button>("Button");
    r.Register<Toggle>("Toggle");
    r.Register<ScrollView>("ScrollView");
}

}  // namespace vesmara
