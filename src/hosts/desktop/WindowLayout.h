// WindowLayout: where the phone's screen sits in the desktop window, and how window points map
// to the phone's screen pixels.
//
// - The window holds the phone's screen, as large as fits with its aspect kept and centred,
//   above a status band across the bottom.
// - Drawable pixels count from the bottom-left; window units (mouse positions) from the
//   top-left, and may differ from pixels on a high-density display.
// - Plain arithmetic: nothing here needs a window.
#pragma once

#include <glm/vec2.hpp>

namespace vesmara {

struct PixelBox2 {
    int x = 0, y = 0, width = 0, height = 0;  // bottom-left corner and size
    bool operator==(const PixelBox2&) const = default;
};

struct WindowSize {
    int width = 0, height = 0;
    bool operator==(const WindowSize&) const = default;
};

// The phone's screen (screenWidth x screenHeight pixels) in a drawable of that size with a
// band of bandHeight pixels across the bottom. Empty when nothing fits.
PixelBox2 PhoneArea(WindowSize drawable, WindowSize screen, int bandHeight);

// A window (window units) for the screen plus a band of bandHeight units: as large as fits in
// `room`, with at most maxScale window units per screen pixel. At least 1 x 1.
WindowSize FitWindow(WindowSize screen, int bandHeight, WindowSize room, double maxScale = 1.0);

// A window point (window units, top-left origin) on the phone's screen, in screen pixels from
// the bottom-left. `pixelsPerUnit` is the drawable's size over the window's. Points off the
// phone's area map beyond the screen's edges; `inside` says whether it was on it.
glm::vec2 WindowToScreen(glm::vec2 windowPoint, glm::vec2 pixelsPerUnit, WindowSize drawable,
                         const PixelBox2& area, WindowSize screen, bool* inside = nullptr);

}  // namespace vesmara
