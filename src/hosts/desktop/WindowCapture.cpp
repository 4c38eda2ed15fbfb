/*
 * Adapts a renderer to the screen-writer callback, asking the engine's display for its size at
 * each capture, not at creation.
 */
#include "hosts/desktop/WindowCapture.h"

#include "platform/engine.h"
#include "render/Renderer.h"

namespace vesmara {

ScreenWriter WindowScreenWriter(Renderer& renderer) {
    return [&renderer](Engine& engine, const std::string& path, std::string& error) {
        const Display& d = engine.GetDisplay();
        return renderer.Screenshot(engine, d.Width(), d.Height(), path, error);
    };
}

}  // namespace vesmara
