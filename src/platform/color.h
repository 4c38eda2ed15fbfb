// Colours of the interface toolkit and the renderer: linear RGBA, 0 to 1 each.
#pragma once

namespace vesmara {

struct Color {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;
    bool operator==(const Color&) const = default;
};

}  // namespace vesmara
