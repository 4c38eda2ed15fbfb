// GlContext: an OpenGL ES 3.0 context without a window, drawing into a framebuffer object.
//
// - The display is Mesa's surfaceless platform when the EGL client offers it, else the default
//   display with a 1x1 pbuffer to make the context current on; either way every frame is drawn
//   into the context's own framebuffer of Width() x Height() pixels (colour RGBA8, depth 24,
//   stencil 8).
// - Only OpenGL ES 3.0 core is used, so the same drawing code runs on WebGL 2.
// - Create returns null with a one-line reason when there is no EGL driver, no ES 3 context or
//   no framebuffer of that size; it never aborts the program.
// - A context is used from one thread at a time; MakeCurrent makes it that thread's.
// - AdoptCurrent takes a window's context instead and only adds the framebuffer.
#pragma once

#include <memory>
#include <string>

#include "render/PngImage.h"

namespace vesmara {

class GlContext {
public:
    struct Options {
        bool trySurfaceless = true;  // false: go straight to the default display and a pbuffer
    };

    static std::unique_ptr<GlContext> Create(int width, int height, std::string& error);
    static std::unique_ptr<GlContext> Create(int width, int height, const Options& options,
                                             std::string& error);
    // The OpenGL ES 3 context current on this thread, made by someone else (a window's): only
    // the framebuffer is made here. Its maker keeps it current while this object is in use and
    // until it is gone; MakeCurrent then only reports success.
    static std::unique_ptr<GlContext> AdoptCurrent(int width, int height, std::string& error);
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    bool MakeCurrent(std::string& error);
    // A new framebuffer of this size (what it held is lost); false keeps the old one.
    bool Resize(int width, int height, std::string& error);
    int Width() const { return width_; }
    int Height() const { return height_; }
    unsigned Framebuffer() const { return framebuffer_; }  // GL name of the drawing target
    bool Surfaceless() const { return surfaceless_; }
    // "OpenGL ES 3.2 Mesa 22.3.6 on llvmpipe (...), surfaceless EGL 1.5".
    const std::string& Description() const { return description_; }

    // The framebuffer's pixels, top row first (GL's bottom-up rows flipped).
    bool ReadPixels(RgbaImage& out, std::string& error);

private:
    struct Egl;
    GlContext();
    bool MakeTarget(int width, int height, std::string& error);
    void DeleteTarget();

    std::unique_ptr<Egl> egl_;
    unsigned framebuffer_ = 0;
    unsigned colorBuffer_ = 0;
    unsigned depthBuffer_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool surfaceless_ = false;
    bool adopted_ = false;
    std::string description_;
};

}  // namespace vesmara
