// Renderer: draws what the engine's screens show into an offscreen OpenGL ES 3.0 target, and
// writes it out as PNG. Layout lives in platform/ui.h; this only draws what it reports.
//
// One frame, in this order (DrawFrame):
//   1. the elements of CollectUiElements. The top-most one whose Image paints the whole target
//      one opaque colour (square, no outline, no clip) is the cover: the target is cleared to
//      its colour, and neither the cameras nor the elements under it are drawn.
//   2. without a cover, each active camera, lowest depth first, in its viewport: cleared as its
//      clearFlags say (SolidColor: background; Depth: depth only; Nothing: nothing; Skybox:
//      depth, and a sky shaded by view direction wherever nothing nearer was drawn), then every
//      active Solid seen from it, flat-shaded by a fixed sun and the sky, nearer ones hiding
//      farther ones, then every active PanoramaSphere from inside with its picture (mesh.h); a
//      picture that cannot be had draws a checker, with one log line. What no camera paints is
//      black. While nothing the cameras show changes, their picture is kept from the frame
//      before and copied rather than drawn again.
//   3. the elements from the cover up, bottom first, each inside its clip rectangle: the Image
//      (its colour, or its picture tinted by it, cut to cornerRadius with a band outlineWidth
//      wide inside its edge in outlineColor; both in reference pixels, scaled as sizes are,
//      with a smooth edge), then the Label, then a Toggle's mark (a rounded pine square) when
//      it is on. Graphics under a Button or Toggle take its tint: darker while held
//      (SetHeldControls, fed from PointerSystem::HeldControls), darker and half transparent
//      when not interactable.
// - While nothing on the screen changes (the cameras' picture, the interface's quads, the
//   target's size), the frame drawn is kept whole after the second alike and later frames are a
//   copy of it, to the byte.
// - Colours are written as the data gives them: "#F4EFE6" comes out as F4EFE6.
// - A picture that is missing or does not decode draws a magenta and grey checker crossed
//   corner to corner in white, with one log line per picture (not per image or frame); text
//   without a usable font draws as boxes, with one log line.
// - Once a screen has been drawn, a frame allocates nothing. The interface goes up in one
//   buffer and is drawn with a call per run of quads of one kind (a few a screen); a label's
//   glyph quads are kept until its text, style or place changes, the solids' triangles until
//   one of them changes.
// - Labels are laid out by Label::LayoutIn, so lines break where the toolkit measured them.
//   Rich-text colour, bold and italic are drawn; sizes are not (the measurement ignores them).
// - The GL context is made on first use. If the engine's display is not width x height, the
//   frame is laid out for width x height and the display is put back afterwards.
// - One thread; the context is that thread's while drawing.
//
// Sections: frames and screenshots · state shown by controls · internals.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object.h"
#include "render/GlContext.h"
#include "render/PngImage.h"

namespace vesmara {

class Engine;

class Renderer {
public:
    Renderer();
    // Draws with a context made elsewhere (GlContext::AdoptCurrent over a window's).
    explicit Renderer(std::unique_ptr<GlContext> context);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // --- Frames and screenshots ---

    // False, with LastError(), when no context or target of that size can be had, or GL
    // reported an error while drawing.
    bool DrawFrame(Engine& engine, int width, int height);
    // DrawFrame, then the target read back (top row first) and written to pngPath as RGB.
    bool Screenshot(Engine& engine, int width, int height, const std::string& pngPath,
                    std::string& error);
    // The last frame drawn, top row first.
    bool ReadPixels(RgbaImage& out, std::string& error);
    const std::string& LastError() const { return lastError_; }
    // Null until the first frame made it (or when it could not be made).
    GlContext* Context() { return context_.get(); }

    // One line of text on a dark band across the bottom bandHeight pixels of `framebuffer`
    // (width x height pixels), outside every screen: a host's status line. Needs a frame drawn
    // before; false, with LastError(), otherwise or when GL reported an error.
    bool DrawStatusLine(std::string_view text, unsigned framebuffer, int width, int height,
                        int bandHeight);

    // --- State shown by controls ---

    // The buttons and toggles drawn as held down (a finger is on them); others are let go.
    void SetHeldControls(std::span<Component* const> controls);

private:
    struct Gpu;
    bool Prepare(int width, int height);

    std::unique_ptr<GlContext> context_;
    std::unique_ptr<Gpu> gpu_;
    bool contextFailed_ = false;
    std::string lastError_;
    std::vector<Ref<Component>> held_;
};

}  // namespace vesmara
