/*
 * Owns an SDL window and its OpenGL ES context, and carries finished frames into the window and
 * back out as an image. Two measures are in play: SDL sizes and places the window in window units,
 * while GL works in drawable pixels, and PixelsPerUnit converts between them. Open has to succeed
 * before the GL methods are used. Within a frame, Present comes first because it clears the
 * window, and ReadPixels comes before Swap, after which the back buffer's contents are undefined.
 */
#include "hosts/desktop/DesktopWindow.h"

#include <GLES3/gl3.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace vesmara {

namespace {

constexpr float BackdropGrey = 0.16f;
constexpr double RoomShare = 0.9;  // of the display's usable area a new window may take

// The display index is negative on failure, which max turns into display 0. If both bounds queries
// fail, the preset 1280 x 1024 stands and the result is 1152 x 921.
WindowSize Room(SDL_Window* window) {
    const int display = window ? std::max(0, SDL_GetWindowDisplayIndex(window)) : 0;
    SDL_Rect usable{0, 0, 1280, 1024};
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0) SDL_GetDisplayBounds(display, &usable);
    return {static_cast<int>(usable.w * RoomShare), static_cast<int>(usable.h * RoomShare)};
}

}  // namespace

// The context goes before the window it draws to. The checks also cover an Open that failed
// halfway.
DesktopWindow::~DesktopWindow() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
}

bool DesktopWindow::Open(const char* title, WindowSize screen, std::string& error) {
    // The hint and attributes must be set before SDL_CreateWindow, which chooses the window's
    // pixel format from them.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    const WindowSize size = FitWindow(screen, BandUnits, Room(nullptr));
    window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                               size.height,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
        error = std::string("no window: ") + SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, 120, 120 + BandUnits);
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        error = std::string("no OpenGL ES 3.0 context for the window: ") + SDL_GetError();
        return false;
    }
    if (SDL_GL_MakeCurrent(window_, context_) != 0) {
        error = std::string("the window's context cannot be made current: ") + SDL_GetError();
        return false;
    }
    // A refused swap interval does not fail Open; Vsync() then reports false.
    vsync_ = SDL_GL_SetSwapInterval(1) == 0;
    return true;
}

void DesktopWindow::Turn(WindowSize screen) {
    if (!window_) return;
    // Keep the phone's scale: the turned window shows the screen as large as before.
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    // The screen passed in is already turned, so swapping its sides gives the shape shown until
    // now. Turning to 2280 x 1080 with a phone area 540 wide gives 540 / 1080 = 0.5, the scale
    // asked for the new shape.
    const PixelBox2 old = PhoneArea({w, h}, {screen.height, screen.width}, BandUnits);
    const double scale = old.width > 0 ? static_cast<double>(old.width) / screen.height : 1.0;
    const WindowSize size = FitWindow(screen, BandUnits, Room(window_), scale);
    SDL_SetWindowSize(window_, size.width, size.height);
}

WindowSize DesktopWindow::Drawable() const {
    int w = 0, h = 0;
    if (window_) SDL_GL_GetDrawableSize(window_, &w, &h);
    return {w, h};
}

glm::vec2 DesktopWindow::PixelsPerUnit() const {
    int w = 0, h = 0;
    if (window_) SDL_GetWindowSize(window_, &w, &h);
    const WindowSize d = Drawable();
    // A zero window size gives a ratio of 1 instead of a division by zero. With two pixels per
    // unit, the 28-unit band becomes 56 pixels.
    return {w > 0 ? static_cast<float>(d.width) / static_cast<float>(w) : 1.0f,
            h > 0 ? static_cast<float>(d.height) / static_cast<float>(h) : 1.0f};
}

int DesktopWindow::BandPixels() const {
    return static_cast<int>(std::lround(BandUnits * PixelsPerUnit().y));
}

int DesktopWindow::RefreshRate() const {
    SDL_DisplayMode mode{};
    const int display = window_ ? std::max(0, SDL_GetWindowDisplayIndex(window_)) : 0;
    // SDL reports a refresh rate of 0 when it is unspecified, so that falls through to 60 as a
    // failed query does.
    if (SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
        return mode.refresh_rate;
    return 60;
}

void DesktopWindow::Present(unsigned framebuffer, const PixelBox2& area) {
    const WindowSize d = Drawable();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, d.width, d.height);
    // The scissor test limits both clears and blits, so one left on by earlier drawing would cut
    // off the backdrop and the frame.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(BackdropGrey, BackdropGrey, BackdropGrey, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (area.width <= 0 || area.height <= 0) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Source and target have the same size, so pixels are copied one to one without scaling.
    glBlitFramebuffer(0, 0, area.width, area.height, area.x, area.y, area.x + area.width,
                      area.y + area.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

bool DesktopWindow::ReadPixels(RgbaImage& out, std::string& error) const {
    const WindowSize d = Drawable();
    if (d.width <= 0 || d.height <= 0) {
        error = "the window has no pixels";
        return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const size_t rowBytes = static_cast<size_t>(d.width) * 4;
    std::vector<uint8_t> raw(rowBytes * static_cast<size_t>(d.height));
    glReadPixels(0, 0, d.width, d.height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    if (const GLenum e = glGetError(); e != GL_NO_ERROR) {
        error = "reading the window failed (GL error " + std::to_string(e) + ")";
        return false;
    }
    // The image is written only once the read has succeeded, so a failure leaves the caller's
    // untouched.
    out.width = d.width;
    out.height = d.height;
    out.pixels.resize(raw.size());
    // GL returns the bottom row first, so rows are copied in reverse: at height 3, output row 0
    // comes from raw row 2.
    for (int y = 0; y < d.height; ++y)
        std::memcpy(&out.pixels[static_cast<size_t>(y) * rowBytes],
                    &raw[static_cast<size_t>(d.height - 1 - y) * rowBytes], rowBytes);
    return true;
}

void DesktopWindow::Swap() {
    if (window_) SDL_GL_SwapWindow(window_);
}

}  // namespace vesmara
