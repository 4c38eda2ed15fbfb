// DesktopWindow: the phone-shaped window with its OpenGL ES 3.0 context, through SDL.
//
// - Open needs SDL's video subsystem; it asks for an ES 3.0 context (through EGL under X11)
//   and vsync, and makes the context current on this thread for the window's life.
// - The window is resizable; Turn reshapes it for a screen turned to the other orientation
//   family, keeping the phone's scale where the display has room.
// - Present copies a finished frame (a framebuffer of the phone area's size) into the window;
//   the status line is drawn on top by the renderer; Swap shows it all.
#pragma once

#include <SDL.h>

#include <string>

#include "hosts/desktop/WindowLayout.h"
#include "render/PngImage.h"

namespace vesmara {

class DesktopWindow {
public:
    static constexpr int BandUnits = 28;  // the status band's height, window units

    DesktopWindow() = default;
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // A window for a screen of that size; false with a one-line reason.
    bool Open(const char* title, WindowSize screen, std::string& error);
    // Reshapes the window for a screen of this size (after a turn).
    void Turn(WindowSize screen);

    WindowSize Drawable() const;      // pixels
    glm::vec2 PixelsPerUnit() const;  // drawable pixels per window unit, each axis
    int BandPixels() const;           // the status band's height in drawable pixels
    PixelBox2 PhoneAreaFor(WindowSize screen) const {
        return PhoneArea(Drawable(), screen, BandPixels());
    }
    int RefreshRate() const;  // the display's, frames a second; 60 when it does not say
    bool Vsync() const { return vsync_; }

    // Clears the window and copies `framebuffer` (area.width x area.height) into `area`.
    void Present(unsigned framebuffer, const PixelBox2& area);
    // The window's pixels as drawn so far this frame, top row first.
    bool ReadPixels(RgbaImage& out, std::string& error) const;
    void Swap();

private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    bool vsync_ = false;
};

}  // namespace vesmara
