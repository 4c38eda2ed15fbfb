/*
 * Does the geometry between a window and the phone's screen inside it, without state. FitWindow
 * picks a window size, PhoneArea places the screen in the resulting drawable, and WindowToScreen
 * takes that box to turn mouse points into screen pixels.
 */
#include "hosts/desktop/WindowLayout.h"

#include <algorithm>
#include <cmath>

namespace vesmara {

PixelBox2 PhoneArea(WindowSize drawable, WindowSize screen, int bandHeight) {
    const int roomWidth = drawable.width;
    const int roomHeight = drawable.height - std::max(0, bandHeight);
    if (roomWidth <= 0 || roomHeight <= 0 || screen.width <= 0 || screen.height <= 0) return {};
    // The tighter side decides. A 400 x 900 screen in a 1000 x 800 drawable with a band of 50 has
    // scale min(2.5, 0.833), giving a 333 x 750 box at (333, 50).
    const double scale = std::min(static_cast<double>(roomWidth) / screen.width,
                                  static_cast<double>(roomHeight) / screen.height);
    PixelBox2 box;
    // The clamp keeps a very thin screen from rounding to zero and a rounded-up side from leaving
    // the room.
    box.width = std::clamp(static_cast<int>(std::lround(screen.width * scale)), 1, roomWidth);
    box.height = std::clamp(static_cast<int>(std::lround(screen.height * scale)), 1, roomHeight);
    box.x = (roomWidth - box.width) / 2;
    box.y = drawable.height - roomHeight + (roomHeight - box.height) / 2;
    return box;
}

WindowSize FitWindow(WindowSize screen, int bandHeight, WindowSize room, double maxScale) {
    const int band = std::max(0, bandHeight);
    if (screen.width <= 0 || screen.height <= 0) return {1, 1};
    double scale = std::min(static_cast<double>(room.width) / screen.width,
                            static_cast<double>(room.height - band) / screen.height);
    if (maxScale > 0.0) scale = std::min(scale, maxScale);
    // Written as a negation so that NaN lands here along with zero and negative scales.
    if (!(scale > 0.0)) return {1, std::max(1, band + 1)};
    // Rounded down so the window fits, after a nudge past the rounding of the division.
    const auto units = [scale](int pixels) {
        return std::max(1, static_cast<int>(std::floor(pixels * scale + 1e-6)));
    };
    return {units(screen.width), units(screen.height) + band};
}

glm::vec2 WindowToScreen(glm::vec2 windowPoint, glm::vec2 pixelsPerUnit, WindowSize drawable,
                         const PixelBox2& area, WindowSize screen, bool* inside) {
    // Flips y, since the window counts down from the top and the drawable up from the bottom.
    const glm::vec2 pixel{windowPoint.x * pixelsPerUnit.x,
                          static_cast<float>(drawable.height) - windowPoint.y * pixelsPerUnit.y};
    glm::vec2 out{0.0f};
    if (area.width > 0 && area.height > 0) {
        out.x = (pixel.x - static_cast<float>(area.x)) * static_cast<float>(screen.width) /
                static_cast<float>(area.width);
        out.y = (pixel.y - static_cast<float>(area.y)) * static_cast<float>(screen.height) /
                static_cast<float>(area.height);
    }
    if (inside)
        *inside = area.width > 0 && area.height > 0 && out.x >= 0.0f && out.y >= 0.0f &&
                  out.x < static_cast<float>(screen.width) &&
                  out.y < static_cast<float>(screen.height);
    return out;
}

}  // namespace vesmara
