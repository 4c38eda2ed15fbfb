/*
 * Opens an EGL context for OpenGL ES 3, or adopts one that is already current, and gives it an
 * offscreen framebuffer to draw into and read back. Create tries the surfaceless platform first,
 * then the default display, and checks the version before MakeTarget builds the renderbuffers. The
 * nested Egl owns the EGL handles, while GlContext owns the GL names, which must be deleted while
 * the context still exists. Resize and ReadPixels make the context current first, since GL calls
 * act on whichever context the thread has. Failures come back as false or null with a text in
 * error.
 */
#include "render/GlContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

namespace vesmara {

namespace {

const char* EglErrorName(EGLint code) {
    switch (code) {
        case EGL_SUCCESS:
            return "EGL_SUCCESS";
        case EGL_NOT_INITIALIZED:
            return "EGL_NOT_INITIALIZED";
        case EGL_BAD_ACCESS:
            return "EGL_BAD_ACCESS";
        case EGL_BAD_ALLOC:
            return "EGL_BAD_ALLOC";
        case EGL_BAD_ATTRIBUTE:
            return "EGL_BAD_ATTRIBUTE";
        case EGL_BAD_CONFIG:
            return "EGL_BAD_CONFIG";
        case EGL_BAD_CONTEXT:
            return "EGL_BAD_CONTEXT";
        case EGL_BAD_CURRENT_SURFACE:
            return "EGL_BAD_CURRENT_SURFACE";
        case EGL_BAD_DISPLAY:
            return "EGL_BAD_DISPLAY";
        case EGL_BAD_MATCH:
            return "EGL_BAD_MATCH";
        case EGL_BAD_NATIVE_PIXMAP:
            return "EGL_BAD_NATIVE_PIXMAP";
        case EGL_BAD_NATIVE_WINDOW:
            return "EGL_BAD_NATIVE_WINDOW";
        case EGL_BAD_PARAMETER:
            return "EGL_BAD_PARAMETER";
        case EGL_BAD_SURFACE:
            return "EGL_BAD_SURFACE";
        case EGL_CONTEXT_LOST:
            return "EGL_CONTEXT_LOST";
        default:
            return "unknown EGL error";
    }
}

// Has to run straight after the failing call: eglGetError reports only the thread's most recent
// EGL call, so another one in between would replace the code.
std::string EglFailure(const std::string& what) {
    const EGLint code = eglGetError();
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(code));
    return what + " (" + EglErrorName(code) + ", " + hex + ")";
}

// Looks for a whole word in a space-separated list, so a longer extension name that merely starts
// with the word does not match. A null list, which eglQueryString returns on failure, counts as
// empty.
bool HasWord(const char* list, std::string_view word) {
    if (!list) return false;
    std::string_view rest(list);
    while (!rest.empty()) {
        const size_t space = rest.find(' ');
        if (rest.substr(0, space) == word) return true;
        if (space == std::string_view::npos) break;
        rest.remove_prefix(space + 1);
    }
    return false;
}

// A display is initialised once and stays so for the life of the process: eglTerminate would
// end it for every context on it, including other GlContexts.
bool InitializeDisplay(EGLDisplay display, std::string& error) {
    EGLint major = 0, minor = 0;
    if (eglInitialize(display, &major, &minor)) return true;
    error = EglFailure("eglInitialize failed");
    return false;
}

// Without a current context glGetString gives null; the "?" returned then fails the version test
// in AdoptCurrent.
std::string GlString(GLenum name) {
    const GLubyte* s = glGetString(name);
    return s ? reinterpret_cast<const char*>(s) : "?";
}

}  // namespace

// Owner of the EGL handles. The fields start at the EGL "none" values, so the destructor can clean
// up after an Open that stopped at any step by testing what was made.
struct GlContext::Egl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;  // the pbuffer, when the display needs one

    ~Egl() {
        if (display == EGL_NO_DISPLAY) return;
        // A context that is still current would only be marked for deletion by eglDestroyContext,
        // so it is released from this thread first.
        if (eglGetCurrentContext() == context) {
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
        if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
    }

    // An ES 3 context on `display`; with a pbuffer unless the display makes contexts current
    // without a surface.
    bool Open(EGLDisplay d, bool needsSurface, std::string& error) {
        // Stored before anything can fail, because the destructor frees the context and surface
        // through this display.
        display = d;
        if (!InitializeDisplay(display, error)) return false;
        const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
        // Even the surfaceless platform needs a pbuffer when its display cannot make a context
        // current without a surface.
        if (!needsSurface && !HasWord(extensions, "EGL_KHR_surfaceless_context")) {
            needsSurface = true;
        }
        // eglCreateContext makes a context for the API bound to the calling thread, so this must
        // come first.
        if (!eglBindAPI(EGL_OPENGL_ES_API)) {
            error = EglFailure("this EGL has no OpenGL ES");
            return false;
        }
        // The colour sizes are minimums. Pbuffer support is requested even when no surface will be
        // made; if nothing matches, the branch below may still go on without a config.
        const EGLint configWanted[] = {EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_ES3_BIT,
                                       EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT,
                                       EGL_RED_SIZE,
                                       8,
                                       EGL_GREEN_SIZE,
                                       8,
                                       EGL_BLUE_SIZE,
                                       8,
                                       EGL_ALPHA_SIZE,
                                       8,
                                       EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        // eglChooseConfig also succeeds when no configuration matches and then reports a count of
        // 0, so both results are tested.
        if (!eglChooseConfig(display, configWanted, &config, 1, &count) || count == 0) {
            config = nullptr;
            // Drawing goes to our own framebuffer, so a context without a config will do.
            if (needsSurface || !HasWord(extensions, "EGL_KHR_no_config_context")) {
                error = "no EGL configuration for OpenGL ES 3 with 8-bit RGBA pbuffers";
                return false;
            }
        }
        if (needsSurface) {
            const EGLint pbuffer[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
            surface = eglCreatePbufferSurface(display, config, pbuffer);
            if (surface == EGL_NO_SURFACE) {
                error = EglFailure("eglCreatePbufferSurface failed");
                return false;
            }
        }
        // Asks for version 3; a driver may answer with a later compatible one such as 3.2, which
        // is why Create compares only the major version.
        const EGLint contextWanted[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextWanted);
        if (context == EGL_NO_CONTEXT) {
            error = EglFailure("no OpenGL ES 3 context");
            return false;
        }
        // When no pbuffer was made, surface is still EGL_NO_SURFACE, which
        // EGL_KHR_surfaceless_context permits here.
        if (!eglMakeCurrent(display, surface, surface, context)) {
            error = EglFailure("eglMakeCurrent failed");
            return false;
        }
        return true;
    }
};

// An Egl is allocated for adopted contexts too; its display stays EGL_NO_DISPLAY, so its
// destructor does nothing to the window's context.
GlContext::GlContext() : egl_(std::make_unique<Egl>()) {}

// This body runs before egl_ is destroyed, so the GL names are deleted while their context exists.
// An object whose Open never got as far as a context skips the step. For an adopted context the
// maker's context must still be current here.
GlContext::~GlContext() {
    if (adopted_ || (egl_ && egl_->context != EGL_NO_CONTEXT)) {
        std::string ignored;
        if (MakeCurrent(ignored)) DeleteTarget();
    }
}

std::unique_ptr<GlContext> GlContext::Create(int width, int height, std::string& error) {
    return Create(width, height, Options{}, error);
}

// Tries up to two ways to a context and keeps the reason for each failure, so that the final
// message can name both.
std::unique_ptr<GlContext> GlContext::Create(int width, int height, const Options& options,
                                             std::string& error) {
    error.clear();
    std::unique_ptr<GlContext> gl(new GlContext());
    std::string surfacelessError;
    // With EGL_NO_DISPLAY this asks for the client's extensions rather than a display's. A client
    // that does not support the question returns null, which HasWord takes as no match.
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (options.trySurfaceless && HasWord(client, "EGL_EXT_platform_base") &&
        HasWord(client, "EGL_MESA_platform_surfaceless")) {
        // An extension function is looked up at run time, since the EGL library need not export it
        // for linking.
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        EGLDisplay display = getPlatformDisplay ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA,
                                                                     EGL_DEFAULT_DISPLAY, nullptr)
                                                : EGL_NO_DISPLAY;
        if (display == EGL_NO_DISPLAY) {
            surfacelessError = EglFailure("no display");
        } else if (gl->egl_->Open(display, false, surfacelessError)) {
            gl->surfaceless_ = true;
        }
        // Drops whatever a failed Open left behind, so the default display starts from empty
        // handles.
        if (!gl->surfaceless_) gl->egl_ = std::make_unique<Egl>();
    } else if (options.trySurfaceless) {
        surfacelessError = "not offered by the EGL client";
    }
    if (!gl->surfaceless_) {
        EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        std::string defaultError;
        if (display == EGL_NO_DISPLAY) {
            defaultError = EglFailure("no display");
        } else if (!gl->egl_->Open(display, true, defaultError)) {
            gl->egl_ = std::make_unique<Egl>();
        }
        // An empty text stands for success here, so each path in Open that returns false must set
        // its error. With both ways failing the result may read "no OpenGL ES context:
        // surfaceless: not offered by the EGL client; default display: ...".
        if (!defaultError.empty()) {
            error = "no OpenGL ES context: ";
            if (!surfacelessError.empty()) error += "surfaceless: " + surfacelessError + "; ";
            error += "default display: " + defaultError;
            return nullptr;
        }
    }

    // GL may be called from here on, because a successful Open ends with the context current.
    const std::string version = GlString(GL_VERSION);
    // Searching from position 0 makes this a prefix test: "OpenGL ES 3.2 Mesa" passes, "OpenGL ES
    // 2.0" does not.
    if (version.rfind("OpenGL ES 3", 0) != 0) {
        error = "the context is \"" + version + "\", not OpenGL ES 3";
        return nullptr;
    }
    const char* eglVersion = eglQueryString(gl->egl_->display, EGL_VERSION);
    gl->description_ = version + " on " + GlString(GL_RENDERER) + ", " +
                       (gl->surfaceless_ ? "surfaceless" : "pbuffer") + " EGL " +
                       (eglVersion ? eglVersion : "?");
    if (!gl->MakeTarget(width, height, error)) return nullptr;
    return gl;
}

std::unique_ptr<GlContext> GlContext::AdoptCurrent(int width, int height, std::string& error) {
    error.clear();
    const std::string version = GlString(GL_VERSION);
    if (version.rfind("OpenGL ES 3", 0) != 0) {
        error = "the current context is \"" + version + "\", not OpenGL ES 3";
        return nullptr;
    }
    std::unique_ptr<GlContext> gl(new GlContext());
    // Set before MakeTarget, so that even on failure the destructor takes the adopted path, where
    // MakeCurrent makes no EGL call.
    gl->adopted_ = true;
    gl->description_ = version + " on " + GlString(GL_RENDERER) + ", a window's context";
    if (!gl->MakeTarget(width, height, error)) return nullptr;
    return gl;
}

bool GlContext::MakeCurrent(std::string& error) {
    if (adopted_) return true;
    // Skips a needless switch. The current context is kept per thread, so this only holds for the
    // calling one.
    if (eglGetCurrentContext() == egl_->context) return true;
    if (!eglMakeCurrent(egl_->display, egl_->surface, egl_->surface, egl_->context)) {
        error = EglFailure("eglMakeCurrent failed");
        return false;
    }
    return true;
}

// Builds the new target before deleting the old one, so a failure loses nothing, at the cost of
// both existing for a moment. An unchanged size returns at once, keeping the contents and without
// making the context current.
bool GlContext::Resize(int width, int height, std::string& error) {
    if (width == width_ && height == height_) return true;
    if (!MakeCurrent(error)) return false;
    // Saved because a successful MakeTarget overwrites the members with the new names.
    const GLuint oldFramebuffer = framebuffer_;
    const GLuint oldBuffers[2] = {colorBuffer_, depthBuffer_};
    if (!MakeTarget(width, height, error)) {  // the old target stays as it was
        // A failed MakeTarget can leave framebuffer 0 bound, so the old one is bound again.
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        return false;
    }
    glDeleteFramebuffers(1, &oldFramebuffer);
    glDeleteRenderbuffers(2, oldBuffers);
    return true;
}

// Creates the buffers under local names and stores them in the members only when all has worked;
// Resize depends on that. It does not delete the previous target, needs the context current, and
// leaves the new framebuffer bound on success.
bool GlContext::MakeTarget(int width, int height, std::string& error) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    if (width <= 0 || height <= 0 || width > maxSize || height > maxSize) {
        error = "a framebuffer of " + std::to_string(width) + "x" + std::to_string(height) +
                " pixels is outside 1.." + std::to_string(maxSize) + " a side";
        return false;
    }
    GLuint names[2] = {0, 0};
    GLuint framebuffer = 0;
    glGenRenderbuffers(2, names);
    glBindRenderbuffer(GL_RENDERBUFFER, names[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, names[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, names[0]);
    // One renderbuffer serves both depth and stencil through the combined attachment point.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              names[1]);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // Catches a failed storage allocation as well. glGetError also returns errors left unread by
    // earlier calls, so none may be pending on entry or a good framebuffer is rejected.
    const GLenum glError = glGetError();
    if (status != GL_FRAMEBUFFER_COMPLETE || glError != GL_NO_ERROR) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(2, names);
        char text[64];
        std::snprintf(text, sizeof text, "status 0x%04X, GL error 0x%04X", status, glError);
        error = "no framebuffer of " + std::to_string(width) + "x" + std::to_string(height) +
                " pixels (" + text + ")";
        return false;
    }
    framebuffer_ = framebuffer;
    colorBuffer_ = names[0];
    depthBuffer_ = names[1];
    width_ = width;
    height_ = height;
    return true;
}

// GL ignores the name 0 when deleting, so this also works when no target was ever made.
void GlContext::DeleteTarget() {
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    const GLuint names[2] = {colorBuffer_, depthBuffer_};
    glDeleteRenderbuffers(2, names);
    framebuffer_ = colorBuffer_ = depthBuffer_ = 0;
}

// Reads the whole target into a temporary buffer and copies it out row by row in reverse. On
// failure out is left unchanged; on either result after the bind, this framebuffer stays bound.
bool GlContext::ReadPixels(RgbaImage& out, std::string& error) {
    if (!MakeCurrent(error)) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    // Keeps rows exactly rowBytes apart: at width 3 a row has 12 bytes, which an alignment of 8
    // would pad to 16.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const size_t rowBytes = static_cast<size_t>(width_) * 4;
    std::vector<uint8_t> raw(rowBytes * static_cast<size_t>(height_));
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    if (const GLenum glError = glGetError(); glError != GL_NO_ERROR) {
        char text[32];
        std::snprintf(text, sizeof text, "0x%04X", glError);
        error = std::string("glReadPixels failed (GL error ") + text + ")";
        return false;
    }
    out.width = width_;
    out.height = height_;
    out.pixels.resize(raw.size());
    for (int y = 0; y < height_; ++y) {
        // With a height of 4, output row 0 comes from GL row 3 and output row 3 from GL row 0.
        std::memcpy(&out.pixels[static_cast<size_t>(y) * rowBytes],
                    &raw[static_cast<size_t>(height_ - 1 - y) * rowBytes], rowBytes);
    }
    return true;
}

}  // namespace vesmara
