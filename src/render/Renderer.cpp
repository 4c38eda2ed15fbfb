#include "render/Renderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/trigonometric.hpp>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "platform/camera.h"
#include "platform/detail/RichText.h"
#include "platform/detail/TextMetrics.h"
#include "platform/engine.h"
#include "platform/mesh.h"
#include "platform/ui.h"
#include "render/GlyphAtlas.h"
#include "render/SolidMesh.h"

namespace vesmara {

namespace {

// --- Look ---

constexpr Color PressedTint{0.78f, 0.78f, 0.78f, 1.0f};
constexpr Color DisabledTint{0.78f, 0.78f, 0.78f, 0.5f};
constexpr Color ToggleMarkColor{0x2F / 255.0f, 0x5D / 255.0f, 0x50 / 255.0f, 1.0f};  // pine
constexpr float ToggleMarkFraction = 0.5f;      // of the shorter side of the toggle's rectangle
constexpr float ToggleMarkRounding = 0.2f;      // corner radius, of the mark's side
constexpr float PlaceholderLinePixels = 2.0f;   // the cross's line at least; thicker on large ones
constexpr float MaxGlyphRasterPixels = 400.0f;  // per em; fits a glyph page with room to spare
constexpr uint8_t CheckerMagenta[4] = {255, 0, 255, 255};
constexpr uint8_t CheckerGrey[4] = {128, 128, 128, 255};
constexpr glm::vec3 SkyZenith{0.33f, 0.52f, 0.80f};
constexpr glm::vec3 SkyHorizon{0.80f, 0.86f, 0.92f};
constexpr glm::vec3 SkyGround{0.36f, 0.34f, 0.31f};
// Solids: a sun high in the south-east plus light from the sky, so faces turned three ways
// read as three shades.
constexpr glm::vec3 TowardSun{0.45f, 0.80f, -0.40f};
constexpr float SunShare = 0.55f;
constexpr float SkyShareAbove = 0.50f;  // light on faces turned up...
constexpr float SkyShareBelow = 0.30f;  // ...and down

// --- Shaders: GLSL ES 3.00, which WebGL 2 runs unchanged ---

// Interface quads share one vertex layout; each kind of quad has its own small program, built
// from the sources below with TEXTURED (0 none, 1 glyph coverage in red, 2 a picture), SHAPED
// (cut to a rounded rectangle with an outline band) and CHECKER (the placeholder) set, so that
// a fragment pays only for what its quad needs.
constexpr const char* UiVertexShader = R"(
layout(location = 0) in vec2 aPosition;  // pixels, origin bottom-left
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aOutline;
layout(location = 4) in vec2 aLocal;  // pixels from the rectangle's centre
layout(location = 5) in vec4 aShape;  // half width, half height, corner radius, outline width
uniform vec2 uTargetSize;
flat out vec4 vColor;
#if TEXTURED
out vec2 vUv;
#endif
#if SHAPED
flat out vec4 vOutline;
out vec2 vLocal;
flat out vec4 vShape;
#endif
#if CHECKER
flat out float vHalfLine;
#endif
void main() {
    vColor = vec4(aColor.rgb * aColor.a, aColor.a);
#if TEXTURED
    vUv = aUv;
#endif
#if SHAPED
    vOutline = vec4(aOutline.rgb * aOutline.a, aOutline.a);
    vLocal = aLocal;
    vShape = aShape;
#endif
#if CHECKER
    vHalfLine = aUv.x;
#endif
    gl_Position = vec4(aPosition / uTargetSize * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Colours come out premultiplied; pictures hold premultiplied colour. A shaped quad keeps what
// lies inside its rounded rectangle, by the signed distance to its edge with a pixel of smooth
// edge, and paints the band within the outline width of the edge in the outline colour.
constexpr const char* UiFragmentShader = R"(
precision mediump float;
flat in vec4 vColor;
#if TEXTURED
uniform sampler2D uTexture;
in vec2 vUv;
#endif
#if SHAPED
flat in vec4 vOutline;
in highp vec2 vLocal;
flat in highp vec4 vShape;
#endif
#if CHECKER
flat in float vHalfLine;
const vec4 CheckerMagenta = vec4(1.0, 0.0, 1.0, 1.0);
const vec4 CheckerGrey = vec4(128.0 / 255.0, 128.0 / 255.0, 128.0 / 255.0, 1.0);
const vec4 CrossColor = vec4(1.0);
#endif
out vec4 fragColor;
void main() {
#if CHECKER
    // Cells of 16 pixels fixed on the screen, and the rectangle's diagonals over them.
    highp vec2 cell = floor(gl_FragCoord.xy / 16.0);
    vec4 c = mod(cell.x + cell.y, 2.0) < 0.5 ? CheckerMagenta : CheckerGrey;
    highp vec2 h = vShape.xy;
    highp float across = min(abs(vLocal.x * h.y - vLocal.y * h.x),
                             abs(vLocal.x * h.y + vLocal.y * h.x)) / max(length(h), 1e-3);
    c = mix(c, CrossColor, clamp(vHalfLine + 0.5 - across, 0.0, 1.0));
#elif TEXTURED == 1
    vec4 c = vColor * texture(uTexture, vUv).r;
#elif TEXTURED == 2
    vec4 c = vColor * texture(uTexture, vUv);
#else
    vec4 c = vColor;
#endif
#if SHAPED
    highp vec2 q = abs(vLocal) - vShape.xy + vShape.z;
    highp float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - vShape.z;
    float inside = clamp(0.5 - d, 0.0, 1.0);
    float fill = vShape.w > 0.0 ? clamp(0.5 - d - vShape.w, 0.0, 1.0) : 1.0;
    c = mix(vOutline, c, fill) * inside;
#endif
    fragColor = c;
}
)";

// The programs built from them, and the defines of each.
enum class UiProgram : uint8_t {
    Flat,           // a plain rectangle
    Glyph,          // a glyph from a glyph page
    Picture,        // a picture
    FlatShaped,     // a plain rectangle, rounded or outlined
    PictureShaped,  // a picture, rounded or outlined
    Checker,        // the placeholder of a picture that cannot be had
};
inline constexpr size_t UiProgramCount = 6;
constexpr const char* UiProgramDefines[UiProgramCount] = {
    "#define TEXTURED 0\n#define SHAPED 0\n#define CHECKER 0\n",
    "#define TEXTURED 1\n#define SHAPED 0\n#define CHECKER 0\n",
    "#define TEXTURED 2\n#define SHAPED 0\n#define CHECKER 0\n",
    "#define TEXTURED 0\n#define SHAPED 1\n#define CHECKER 0\n",
    "#define TEXTURED 2\n#define SHAPED 1\n#define CHECKER 0\n",
    "#define TEXTURED 0\n#define SHAPED 1\n#define CHECKER 1\n",
};

// One triangle over the viewport; the view ray of each pixel picks the sky's colour.
constexpr const char* SkyVertexShader = R"(#version 300 es
out vec2 vNdc;
void main() {
    vNdc = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(vNdc, 1.0, 1.0);
}
)";

constexpr const char* SkyFragmentShader = R"(#version 300 es
precision mediump float;
uniform vec3 uForward;
uniform vec3 uRight;  // scaled by the half-width of the view at distance 1
uniform vec3 uUp;     // scaled by the half-height
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uGround;
in vec2 vNdc;
out vec4 fragColor;
void main() {
    vec3 ray = normalize(uForward + vNdc.x * uRight + vNdc.y * uUp);
    vec3 c = ray.y >= 0.0 ? mix(uHorizon, uZenith, pow(ray.y, 0.5))
                          : mix(uHorizon, uGround, pow(-ray.y, 0.35));
    fragColor = vec4(c, 1.0);
}
)";

// Solids are flat-shaded, so the light of a face is worked out once a vertex and the fragments
// only take it.
constexpr const char* SolidVertexShader = R"(#version 300 es
layout(location = 0) in vec3 aPosition;  // world
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProjection;
uniform vec3 uTowardSun;  // unit length
uniform float uSunShare;
uniform float uSkyAbove;
uniform float uSkyBelow;
flat out vec4 vColor;
void main() {
    vec3 n = normalize(aNormal);
    float sky = mix(uSkyBelow, uSkyAbove, n.y * 0.5 + 0.5);
    float light = sky + uSunShare * max(dot(n, uTowardSun), 0.0);
    vColor = vec4(min(aColor.rgb * light, vec3(1.0)), 1.0);
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

constexpr const char* SolidFragmentShader = R"(#version 300 es
precision mediump float;
flat in vec4 vColor;
out vec4 fragColor;
void main() {
    fragColor = vColor;
}
)";

// Panorama spheres: a unit sphere scaled and placed by uModel, its vertices carrying their
// place in the equirectangular picture (u running on past 1 across the seam behind the viewer,
// where the picture repeats). Built twice: with GRADIENTS for pictures read through their
// smaller copies, where near the poles a column spans less of the view, so the u step shrinks
// with the latitude's cosine and the caps are not blurred with the rows below them; without,
// for pictures only enlarged, where a plain read is cheaper and the same.
constexpr const char* SphereVertexShader = R"(
layout(location = 0) in vec3 aDirection;  // unit length, the sphere's own space
layout(location = 1) in vec2 aUv;
uniform mat4 uViewProjection;
uniform mat4 uModel;
out vec2 vUv;
#if GRADIENTS
out float vShrink;
#endif
void main() {
    vUv = aUv;
#if GRADIENTS
    vShrink = sqrt(max(1.0 - aDirection.y * aDirection.y, 0.0));
#endif
    gl_Position = uViewProjection * uModel * vec4(aDirection, 1.0);
}
)";

constexpr const char* SphereFragmentShader = R"(
precision highp float;
uniform sampler2D uTexture;
uniform float uUvScale;  // above 1 for the placeholder, so its cells stay small
in vec2 vUv;
#if GRADIENTS
in float vShrink;
#endif
out vec4 fragColor;
void main() {
#if GRADIENTS
    vec2 dx = dFdx(vUv), dy = dFdy(vUv);
    dx.x *= vShrink;
    dy.x *= vShrink;
    vec4 t = textureGrad(uTexture, vUv * uUvScale, dx * uUvScale, dy * uUvScale);
#else
    vec4 t = texture(uTexture, vUv * uUvScale);
#endif
    fragColor = vec4(t.rgb, 1.0);
}
)";

constexpr int SphereSlices = 48;  // around
constexpr int SphereStacks = 24;  // pole to pole
constexpr float PlaceholderRepeats = 32.0f;
// The sphere's flat faces come this close to its centre, of its radius.
constexpr float SphereInnerFraction = 0.99f;

struct SphereVertex {
    glm::vec3 direction;  // unit length
    glm::vec2 uv;         // in the equirectangular picture: u = 0.5 ahead (+z), v = 0 up
};

// The unit sphere's triangles. Longitude runs from +z towards +x, so that u = 0.5 + longitude /
// 2 pi; the last column ends at u = 1.5 rather than jumping back across the seam.
std::vector<SphereVertex> UnitSphere() {
    std::vector<SphereVertex> out;
    const auto at = [](int slice, int stack) {
        const float lon = glm::two_pi<float>() * static_cast<float>(slice) / SphereSlices;
        const float lat =
            glm::half_pi<float>() - glm::pi<float>() * static_cast<float>(stack) / SphereStacks;
        return SphereVertex{
            {std::cos(lat) * std::sin(lon), std::sin(lat), std::cos(lat) * std::cos(lon)},
            {0.5f + static_cast<float>(slice) / SphereSlices,
             static_cast<float>(stack) / SphereStacks}};
    };
    for (int stack = 0; stack < SphereStacks; ++stack)
        for (int slice = 0; slice < SphereSlices; ++slice) {
            const SphereVertex a = at(slice, stack), b = at(slice + 1, stack);
            const SphereVertex c = at(slice, stack + 1), d = at(slice + 1, stack + 1);
            out.insert(out.end(), {a, c, b, b, c, d});
        }
    return out;
}

std::string GlErrorText(GLenum error) {
    char text[32];
    std::snprintf(text, sizeof text, "GL error 0x%04X", error);
    return text;
}

GLuint CompileShader(GLenum kind, const char* source, std::string& error) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        error = std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                " shader does not compile: " + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint LinkProgram(const char* vertex, const char* fragment, std::string& error) {
    const GLuint vs = CompileShader(GL_VERTEX_SHADER, vertex, error);
    if (!vs) return 0;
    const GLuint fs = CompileShader(GL_FRAGMENT_SHADER, fragment, error);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        error = std::string("shader program does not link: ") + log;
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

GLuint MakeTexture(int width, int height, const uint8_t* rgba, bool repeatNearest) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    const GLint wrap = repeatNearest ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    if (repeatNearest) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    } else {
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    return texture;
}

// --- Colour ---

Color Times(Color a, Color b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

uint8_t Channel(float v) {
    if (!(v > 0.0f)) return 0;  // NaN too
    if (v >= 1.0f) return 255;
    return static_cast<uint8_t>(std::lround(v * 255.0f));
}

// Multiplies colour bytes by a tint, as the float colours would have been.
void TintBytes(uint8_t (&rgba)[4], Color tint) {
    const float t[4] = {tint.r, tint.g, tint.b, tint.a};
    for (int c = 0; c < 4; ++c) rgba[c] = Channel(static_cast<float>(rgba[c]) / 255.0f * t[c]);
}

// --- Geometry ---

// What an interface quad shows.
enum class Kind : uint8_t {
    Flat,      // its colour
    Coverage,  // its colour through a glyph's coverage
    Picture,   // a picture times its colour
    Checker,   // the placeholder: a checker fixed on the screen, crossed corner to corner
};

// Rounded corners and an outline inside the rectangle, in pixels; neither when both are 0.
struct Shape {
    float radius = 0.0f;
    float border = 0.0f;
    Color outline;
    bool Any() const { return radius > 0.0f || border > 0.0f; }
};

// One corner of an interface quad.
struct Vertex {
    float x, y;  // pixels, origin bottom-left
    float u, v;  // Checker: u is half the cross's line width, pixels
    uint8_t rgba[4];
    uint8_t outline[4];
    float localX, localY;         // pixels from the rectangle's centre
    float halfWidth, halfHeight;  // pixels
    float radius, border;         // pixels
};

// The two triangles of a rectangle in pixels, (u0, v0) at its top-left corner. The shape is
// that of `whole` (centre and half size), of which the rectangle may be a part; by default the
// rectangle itself. False, with nothing written, when none of it would show.
bool MakeQuad(Vertex (&out)[6], glm::vec2 min, glm::vec2 max, glm::vec4 uv, Color fill,
              const Shape& shape, Kind kind, const glm::vec4* whole = nullptr) {
    const uint8_t c[4] = {Channel(fill.r), Channel(fill.g), Channel(fill.b), Channel(fill.a)};
    const Color& oc = shape.outline;
    const uint8_t o[4] = {Channel(oc.r), Channel(oc.g), Channel(oc.b), Channel(oc.a)};
    if (c[3] == 0 && kind != Kind::Checker && !(shape.border > 0.0f && o[3] != 0)) return false;
    const glm::vec2 centre = whole ? glm::vec2(*whole) : (min + max) * 0.5f;
    const glm::vec2 half = whole ? glm::vec2(whole->z, whole->w) : (max - min) * 0.5f;
    const auto corner = [&](float x, float y, float u, float v) {
        Vertex w{};
        w.x = x, w.y = y, w.u = u, w.v = v;
        std::copy_n(c, 4, w.rgba);
        std::copy_n(o, 4, w.outline);
        w.localX = x - centre.x, w.localY = y - centre.y;
        w.halfWidth = half.x, w.halfHeight = half.y;
        w.radius = shape.radius, w.border = shape.border;
        return w;
    };
    const Vertex topLeft = corner(min.x, max.y, uv.x, uv.y);
    const Vertex topRight = corner(max.x, max.y, uv.z, uv.y);
    const Vertex bottomLeft = corner(min.x, min.y, uv.x, uv.w);
    const Vertex bottomRight = corner(max.x, min.y, uv.z, uv.w);
    out[0] = topLeft, out[1] = bottomLeft, out[2] = topRight;
    out[3] = topRight, out[4] = bottomLeft, out[5] = bottomRight;
    return true;
}

// How a quad is drawn: the program, its texture (0 for those without) and whether it blends.
// An opaque quad is written without blending, which is cheaper and lets the rasteriser drop
// what it would have drawn under it.
struct QuadStyle {
    UiProgram program = UiProgram::Flat;
    GLuint texture = 0;
    bool blend = true;
    bool operator==(const QuadStyle&) const = default;
};

QuadStyle StyleOf(Kind kind, const Shape& shape, Color fill, GLuint texture, bool opaqueTexture) {
    const bool opaque = Channel(fill.a) == 255 && !shape.Any();
    switch (kind) {
        case Kind::Flat:
            return {shape.Any() ? UiProgram::FlatShaped : UiProgram::Flat, 0, !opaque};
        case Kind::Coverage:
            return {UiProgram::Glyph, texture, true};
        case Kind::Picture:
            return {shape.Any() ? UiProgram::PictureShaped : UiProgram::Picture, texture,
                    !(opaque && opaqueTexture)};
        case Kind::Checker:
            break;
    }
    return {UiProgram::Checker, 0, true};
}

struct PixelBox {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelBox&) const = default;
};

// Clamped to 0..1; NaN counts as 0.
float Fraction(float v) {
    return v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f;
}

// The pixels whose centres lie inside r.
PixelBox PixelsOf(const Rect& r) {
    const auto edge = [](float v) {
        return static_cast<int>(std::lround(std::clamp(v, -1e7f, 1e7f)));
    };
    const int x0 = edge(r.x), y0 = edge(r.y);
    const int x1 = edge(r.x + r.width), y1 = edge(r.y + r.height);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// Degrees, vertical; one that is not a usable angle gives 60.
float FieldOfView(const Camera& camera) {
    const float fov = camera.fieldOfView;
    return fov > 0.0f && fov < 180.0f ? std::max(fov, 1e-3f) : 60.0f;
}

bool Drawable(const Rect& r) {
    return r.width > 0 && r.height > 0 && std::isfinite(r.x) && std::isfinite(r.y) &&
           std::isfinite(r.width) && std::isfinite(r.height);
}

// Maps a rectangle's own layout coordinates to pixels: p -> offset + scale * p.
struct PixelMap {
    glm::vec2 scale{1.0f};
    glm::vec2 offset{0.0f};
    glm::vec2 Apply(glm::vec2 p) const { return offset + scale * p; }
    bool operator==(const PixelMap&) const = default;
};

// --- Text ---

bool IsBlank(char32_t cp) {
    return cp == U' ' || cp == U'\t' || cp == 0x3000 || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

// Where each kept line starts in the visible text. Lines follow each other in order, apart
// only from the spaces dropped at a wrap and the line feeds between paragraphs.
std::vector<size_t> LineOffsets(const std::string& visible, const std::vector<std::string>& lines) {
    std::vector<size_t> offsets;
    offsets.reserve(lines.size());
    size_t cursor = 0;
    for (const std::string& line : lines) {
        size_t at = cursor;
        while (at < visible.size() && visible.compare(at, line.size(), line) != 0) {
            const char c = visible[at];
            const bool skippable = c == ' ' || c == '\t' || c == '\n' || c == '\r' ||
                                   visible.compare(at, 3, "\xE3\x80\x80") == 0;
            if (!skippable) {
                at = visible.find(line, cursor);
                break;
            }
            at += c == '\xE3' ? 3 : 1;
        }
        if (at == std::string::npos || at > visible.size()) at = cursor;
        offsets.push_back(at);
        cursor = std::min(visible.size(), at + line.size());
    }
    return offsets;
}

struct TextStyle {
    Color color;
    bool bold = false;
    bool italic = false;
};

// The visible text of a label with the style of each of its bytes.
struct StyledText {
    std::string visible;
    std::vector<TextStyle> styles;
    std::vector<uint16_t> styleOfByte;
};

StyledText StyleLabel(const Label& label) {
    StyledText out;
    const TextStyle plain{label.color, false, false};
    if (label.richText) {
        for (const TextRun& run : ParseRichText(label.text)) {
            TextStyle style = plain;
            if (run.hasColor)
                style.color = {run.color.r, run.color.g, run.color.b, run.color.a * label.color.a};
            style.bold = run.bold;
            style.italic = run.italic;
            if (out.styles.size() < 0xFFFF) out.styles.push_back(style);
            out.visible += run.text;
            out.styleOfByte.resize(out.visible.size(),
                                   static_cast<uint16_t>(out.styles.size() - 1));
        }
        if (out.visible == StripRichText(label.text)) return out;
        out = StyledText{};  // runs that do not add up to what was measured: one plain style
    }
    out.visible = label.VisibleText();
    out.styles.push_back(plain);
    out.styleOfByte.assign(out.visible.size(), 0);
    return out;
}

}  // namespace

// --- GPU state ---

struct Renderer::Gpu {
    struct Picture {
        GLuint texture = 0;   // 0: draw the placeholder
        bool opaque = false;  // every pixel's alpha is 1
        int height = 0;       // pixels
    };

    // Interface quads of one style inside one clip, drawn with one call.
    struct UiRun {
        QuadStyle style;
        bool clipOn = false;
        PixelBox clip;
        glm::vec2 min{0.0f}, max{0.0f};  // pixels: the bounds of its quads
        GLint first = 0;                 // its first vertex once Flush has placed them
        GLsizei count = 0;               // its vertices
    };

    struct UiShader {
        GLuint program = 0;
        GLint targetSize = -1, texture = -1;
    };
    // Past this many runs back a quad starts a new run rather than look further.
    static constexpr size_t MaxRunLookBack = 64;
    static constexpr size_t MaxRuns = 0xFFFF;

    // A label's glyph quads, kept while nothing they were made from changes.
    struct LabelQuads {
        std::string text;
        int fontSize = 0;
        Color color;
        TextAlignment alignment = TextAlignment::UpperLeft;
        TextOverflow overflow = TextOverflow::Wrap;
        bool richText = false;
        float lineSpacing = 0.0f;
        Rect local;
        PixelMap map;
        uint64_t atlasGeneration = 0;
        std::vector<Vertex> vertices;   // six a glyph
        std::vector<QuadStyle> styles;  // one a glyph
        uint64_t frame = 0;             // the last frame that drew it
    };

    // What a camera's part of the picture is made from, besides the solids and spheres.
    struct CameraKey {
        const Camera* camera = nullptr;
        bool orthographic = false;
        float orthographicSize = 0, fieldOfView = 0, nearClip = 0, farClip = 0, depth = 0;
        CameraClear clearFlags = CameraClear::Skybox;
        Color background;
        glm::vec4 viewport{0.0f};
        glm::vec3 position{0.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        bool operator==(const CameraKey&) const = default;
    };

    struct SphereKey {
        const PanoramaSphere* sphere = nullptr;
        float radius = 0;
        GLuint texture = 0;
        glm::mat4 world{1.0f};
        bool operator==(const SphereKey&) const = default;
    };

    // What one solid's triangles are made from.
    struct SolidKey {
        const Solid* solid = nullptr;
        SolidShape shape = SolidShape::Box;
        glm::vec3 size{0.0f};
        Color color;
        glm::mat4 world{1.0f};
        bool operator==(const SolidKey&) const = default;
    };

    UiShader uiShaders[UiProgramCount];
    GLuint skyProgram = 0;
    GLint skyForward = -1, skyRight = -1, skyUp = -1, skyZenith = -1, skyHorizon = -1,
          skyGround = -1;
    GLuint solidProgram = 0;
    GLint solidViewProjection = -1, solidTowardSun = -1, solidSunShare = -1, solidSkyAbove = -1,
          solidSkyBelow = -1;
    struct SphereShader {
        GLuint program = 0;
        GLint viewProjection = -1, model = -1, texture = -1, uvScale = -1;
    };
    SphereShader sphereShaders[2];  // with and without gradients
    GLuint vao = 0, vbo = 0;
    GLuint skyVao = 0;  // no attributes: the sky's triangle comes from gl_VertexID
    GLsizeiptr vboBytes = 0;
    GLuint solidVao = 0, solidVbo = 0;
    GLsizeiptr solidVboBytes = 0;
    GLsizei solidVertexCount = 0;  // in solidVbo
    GLuint sphereVao = 0, sphereVbo = 0;
    GLsizei sphereVertexCount = 0;
    GLuint white = 0, checker = 0;
    GLuint enlargedSampler = 0, mipmapSampler = 0;  // panoramas: without and with smaller copies
    GLint maxTextureSize = 0;
    std::unique_ptr<GlyphAtlas> atlas;
    uint64_t atlasGeneration = 0;  // counts the atlas's clears
    bool fontProblemLogged = false;
    bool atlasFullLogged = false;
    std::string pictureRoot;                             // the resource root of both caches
    std::unordered_map<std::string, Picture> pictures;   // by sprite
    std::unordered_map<std::string, Picture> panoramas;  // by texture path
    std::unordered_map<const Label*, LabelQuads> labels;
    uint64_t frame = 0;
    const Engine* lastEngine = nullptr;

    // This frame's scene, kept between frames for their storage.
    std::vector<UiElement> elements;
    std::vector<Camera*> cameras;
    std::vector<PanoramaSphere*> spheres;
    std::vector<SolidKey> solidKeys;
    std::vector<SolidKey> uploadedSolids;  // what solidVbo was made from
    std::vector<SolidVertex> solidVertices;
    // The cameras' picture of the last frame, kept in its own target while nothing in it
    // changes: then a frame copies it instead of drawing the world again.
    std::vector<CameraKey> cameraKeys, drawnCameraKeys;
    std::vector<SphereKey> sphereKeys, drawnSphereKeys;
    GLuint layerFramebuffer = 0, layerColor = 0, layerDepth = 0;
    int layerWidth = 0, layerHeight = 0;
    int drawnWidth = 0, drawnHeight = 0;  // the target size of the keys above
    bool layerHeld = false;               // it holds the picture of the cameras as they still are
    // The top-most element that paints the whole target one opaque colour, if any: what lies
    // under it is not drawn, and the target is cleared to that colour instead.
    std::optional<size_t> cover;
    Color coverColor;
    // The whole frame as last drawn, kept in its own target once a frame came out the same as
    // the one before: while the screen stays still, a frame copies it and draws nothing. The
    // interface's placed quads and runs, what lies under them and the size make a frame; the
    // pictures and glyph pages they read change only with atlasGeneration or DropPictures.
    GLuint frameFramebuffer = 0, frameColor = 0;
    int frameWidth = 0, frameHeight = 0;
    bool frameHeld = false;
    bool camerasStill = false;  // the cameras show what they showed the frame before
    bool basePending = false;   // the cover's clear or the cameras are still to be drawn
    bool frameUnique = false;   // drawn in parts (too many runs): not kept
    GLuint baseTarget = 0;
    Engine* baseEngine = nullptr;
    std::vector<Vertex> lastSorted;
    std::vector<UiRun> lastRuns;
    bool lastCover = false;
    Color lastCoverColor;
    uint64_t lastAtlasGeneration = 0;
    int lastWidth = 0, lastHeight = 0;

    // The interface quads waiting for Flush (six vertices each, in the order they came), the
    // run of each, the runs, and the vertices put in the order of their runs.
    std::vector<Vertex> vertices;
    std::vector<uint16_t> quadRuns;
    std::vector<UiRun> runs;
    std::vector<Vertex> sorted;
    bool clipOn = false;
    PixelBox clip;
    int targetWidth = 0, targetHeight = 0;

    ~Gpu() {
        atlas.reset();
        DropPictures();
        const GLuint textures[2] = {white, checker};
        glDeleteTextures(2, textures);
        const GLuint samplers[2] = {enlargedSampler, mipmapSampler};
        glDeleteSamplers(2, samplers);
        const GLuint framebuffers[2] = {layerFramebuffer, frameFramebuffer};
        glDeleteFramebuffers(2, framebuffers);
        const GLuint layerBuffers[3] = {layerColor, layerDepth, frameColor};
        glDeleteRenderbuffers(3, layerBuffers);
        const GLuint buffers[3] = {vbo, solidVbo, sphereVbo};
        glDeleteBuffers(3, buffers);
        const GLuint arrays[4] = {vao, solidVao, sphereVao, skyVao};
        glDeleteVertexArrays(4, arrays);
        for (const SphereShader& shader : sphereShaders) glDeleteProgram(shader.program);
        for (const UiShader& shader : uiShaders) glDeleteProgram(shader.program);
        glDeleteProgram(skyProgram);
        glDeleteProgram(solidProgram);
    }

    bool Init(std::string& error) {
        for (size_t i = 0; i < UiProgramCount; ++i) {
            const std::string head = std::string("#version 300 es\n") + UiProgramDefines[i];
            UiShader& shader = uiShaders[i];
            shader.program = LinkProgram((head + UiVertexShader).c_str(),
                                         (head + UiFragmentShader).c_str(), error);
            if (!shader.program) return false;
            shader.targetSize = glGetUniformLocation(shader.program, "uTargetSize");
            shader.texture = glGetUniformLocation(shader.program, "uTexture");
        }
        skyProgram = LinkProgram(SkyVertexShader, SkyFragmentShader, error);
        if (!skyProgram) return false;
        skyForward = glGetUniformLocation(skyProgram, "uForward");
        skyRight = glGetUniformLocation(skyProgram, "uRight");
        skyUp = glGetUniformLocation(skyProgram, "uUp");
        skyZenith = glGetUniformLocation(skyProgram, "uZenith");
        skyHorizon = glGetUniformLocation(skyProgram, "uHorizon");
        skyGround = glGetUniformLocation(skyProgram, "uGround");
        solidProgram = LinkProgram(SolidVertexShader, SolidFragmentShader, error);
        if (!solidProgram) return false;
        solidViewProjection = glGetUniformLocation(solidProgram, "uViewProjection");
        solidTowardSun = glGetUniformLocation(solidProgram, "uTowardSun");
        solidSunShare = glGetUniformLocation(solidProgram, "uSunShare");
        solidSkyAbove = glGetUniformLocation(solidProgram, "uSkyAbove");
        solidSkyBelow = glGetUniformLocation(solidProgram, "uSkyBelow");
        for (int gradients = 0; gradients < 2; ++gradients) {
            const std::string head =
                std::string("#version 300 es\n#define GRADIENTS ") + (gradients ? "1" : "0") + "\n";
            SphereShader& shader = sphereShaders[gradients];
            shader.program = LinkProgram((head + SphereVertexShader).c_str(),
                                         (head + SphereFragmentShader).c_str(), error);
            if (!shader.program) return false;
            shader.viewProjection = glGetUniformLocation(shader.program, "uViewProjection");
            shader.model = glGetUniformLocation(shader.program, "uModel");
            shader.texture = glGetUniformLocation(shader.program, "uTexture");
            shader.uvScale = glGetUniformLocation(shader.program, "uUvScale");
        }

        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        const auto at = [](size_t offset) { return reinterpret_cast<const void*>(offset); };
        constexpr GLsizei uiStride = sizeof(Vertex);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, uiStride, at(offsetof(Vertex, x)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, uiStride, at(offsetof(Vertex, u)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, uiStride,
                              at(offsetof(Vertex, rgba)));
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, uiStride,
                              at(offsetof(Vertex, outline)));
        glEnableVertexAttribArray(4);
        glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, uiStride, at(offsetof(Vertex, localX)));
        glEnableVertexAttribArray(5);
        glVertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, uiStride, at(offsetof(Vertex, halfWidth)));

        glGenVertexArrays(1, &skyVao);
        glGenVertexArrays(1, &solidVao);
        glBindVertexArray(solidVao);
        glGenBuffers(1, &solidVbo);
        glBindBuffer(GL_ARRAY_BUFFER, solidVbo);
        constexpr GLsizei stride = sizeof(SolidVertex);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                              at(offsetof(SolidVertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(SolidVertex, normal)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                              at(offsetof(SolidVertex, rgba)));

        glGenVertexArrays(1, &sphereVao);
        glBindVertexArray(sphereVao);
        glGenBuffers(1, &sphereVbo);
        glBindBuffer(GL_ARRAY_BUFFER, sphereVbo);
        const std::vector<SphereVertex> sphere = UnitSphere();
        sphereVertexCount = static_cast<GLsizei>(sphere.size());
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sphere.size() * sizeof(SphereVertex)),
                     sphere.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(SphereVertex),
                              at(offsetof(SphereVertex, direction)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(SphereVertex),
                              at(offsetof(SphereVertex, uv)));
        glBindVertexArray(vao);

        const uint8_t whitePixel[4] = {255, 255, 255, 255};
        white = MakeTexture(1, 1, whitePixel, true);
        uint8_t cells[16];
        for (int i = 0; i < 4; ++i)
            std::copy_n((i == 0 || i == 3) ? CheckerMagenta : CheckerGrey, 4, cells + i * 4);
        checker = MakeTexture(2, 2, cells, true);
        for (GLuint* sampler : {&enlargedSampler, &mipmapSampler}) {
            glGenSamplers(1, sampler);
            glSamplerParameteri(*sampler, GL_TEXTURE_WRAP_S, GL_REPEAT);
            glSamplerParameteri(*sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glSamplerParameteri(*sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glSamplerParameteri(*sampler, GL_TEXTURE_MIN_FILTER,
                                sampler == &enlargedSampler ? GL_LINEAR : GL_LINEAR_MIPMAP_LINEAR);
        }
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);

        const TextMetrics& metrics = TextMetrics::Shared();
        atlas = std::make_unique<GlyphAtlas>(metrics.FontPath(), 0);
        if (const GLenum e = glGetError(); e != GL_NO_ERROR) {
            error = "setting up drawing failed: " + GlErrorText(e);
            return false;
        }
        return true;
    }

    // Grows `buffer` (bound to GL_ARRAY_BUFFER) to hold `bytes` if need be, and fills its start.
    static void Upload(GLuint buffer, GLsizeiptr& capacity, const void* data, GLsizeiptr bytes) {
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        if (bytes > capacity) {
            capacity = std::max(bytes, capacity * 2);
            glBufferData(GL_ARRAY_BUFFER, capacity, nullptr, GL_DYNAMIC_DRAW);
        }
        if (bytes > 0) glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, data);
    }

    // --- Batching: every quad of the interface goes into one buffer, drawn by Flush ---
    //
    // Quads are gathered into runs of one style and one clip, a draw call each. A quad joins
    // the latest run of its style and clip unless something gathered after that run overlaps
    // it: then the order in which they are drawn could show, and it goes after them instead.
    // So the frames' backgrounds, texts and buttons come out as a few calls, drawn as if one by
    // one in order.

    static bool Overlap(const UiRun& run, glm::vec2 min, glm::vec2 max) {
        return min.x < run.max.x && run.min.x < max.x && min.y < run.max.y && run.min.y < max.y;
    }

    void AddQuad(const Vertex (&quad)[6], const QuadStyle& style) {
        const glm::vec2 min{quad[1].x, quad[1].y}, max{quad[2].x, quad[2].y};
        size_t target = runs.size();
        for (size_t i = runs.size(); i-- > 0 && runs.size() - i <= MaxRunLookBack;) {
            const UiRun& r = runs[i];
            if (r.style == style && r.clipOn == clipOn && (!clipOn || r.clip == clip)) {
                target = i;
                break;
            }
            if (Overlap(r, min, max)) break;
        }
        if (target == runs.size()) {
            if (runs.size() >= MaxRuns) {  // keeps run numbers within 16 bits
                DrawBase();
                frameUnique = true;
                Flush();
            }
            target = runs.size();
            UiRun run;
            run.style = style;
            run.clipOn = clipOn;
            run.clip = clip;
            run.min = min;
            run.max = max;
            runs.push_back(run);
        }
        UiRun& run = runs[target];
        run.min = glm::min(run.min, min);
        run.max = glm::max(run.max, max);
        run.count += 6;
        vertices.insert(vertices.end(), quad, quad + 6);
        quadRuns.push_back(static_cast<uint16_t>(target));
    }

    // Uploads the quads gathered since the last Flush in one go, in the order of their runs,
    // and draws each run with one call (premultiplied colour where it blends).
    void Flush() {
        Place();
        DrawPlaced();
    }

    // Puts the gathered quads into `sorted` in the order of their runs.
    void Place() {
        sorted.clear();
        if (vertices.empty()) {
            runs.clear();
            return;
        }
        GLint first = 0;
        for (UiRun& run : runs) {
            run.first = first;
            first += run.count;
            run.count = 0;  // counts again as the quads are placed
        }
        sorted.resize(vertices.size());
        for (size_t q = 0; q < quadRuns.size(); ++q) {
            UiRun& run = runs[quadRuns[q]];
            std::copy_n(&vertices[q * 6], 6, &sorted[static_cast<size_t>(run.first + run.count)]);
            run.count += 6;
        }
    }

    void DrawPlaced() {
        if (sorted.empty()) {
            vertices.clear();
            quadRuns.clear();
            runs.clear();
            return;
        }
        glBindVertexArray(vao);
        Upload(vbo, vboBytes, sorted.data(),
               static_cast<GLsizeiptr>(sorted.size() * sizeof(Vertex)));
        glActiveTexture(GL_TEXTURE0);
        glDisable(GL_DEPTH_TEST);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_SCISSOR_TEST);
        int program = -1;
        int blend = -1;
        bool scissor = false;
        PixelBox box;
        GLuint bound = 0;
        for (const UiRun& run : runs) {
            if (run.count == 0) continue;
            if (static_cast<int>(run.style.program) != program) {
                program = static_cast<int>(run.style.program);
                const UiShader& shader = uiShaders[static_cast<size_t>(program)];
                glUseProgram(shader.program);
                glUniform2f(shader.targetSize, static_cast<float>(targetWidth),
                            static_cast<float>(targetHeight));
                glUniform1i(shader.texture, 0);
            }
            if (static_cast<int>(run.style.blend) != blend) {
                blend = run.style.blend;
                if (blend)
                    glEnable(GL_BLEND);
                else
                    glDisable(GL_BLEND);
            }
            if (run.clipOn != scissor) {
                scissor = run.clipOn;
                if (scissor)
                    glEnable(GL_SCISSOR_TEST);
                else
                    glDisable(GL_SCISSOR_TEST);
            }
            if (scissor && !(run.clip == box)) {
                box = run.clip;
                glScissor(box.x, box.y, box.width, box.height);
            }
            if (run.style.texture && run.style.texture != bound) {
                bound = run.style.texture;
                glBindTexture(GL_TEXTURE_2D, bound);
            }
            glDrawArrays(GL_TRIANGLES, run.first, run.count);
        }
        glDisable(GL_SCISSOR_TEST);
        glEnable(GL_BLEND);
        vertices.clear();
        quadRuns.clear();
        runs.clear();
    }

    void SetClip(bool on, const PixelBox& box) {
        clipOn = on;
        clip = on ? box : PixelBox{};
    }

    // A rectangle in pixels; (u0, v0) at its top-left corner. Coverage quads take the red
    // channel of a glyph page; others are the texture times the colour (flat for white).
    void Quad(glm::vec2 min, glm::vec2 max, glm::vec4 uv, Color color, GLuint texture,
              bool coverage) {
        const Kind kind = coverage ? Kind::Coverage : texture == white ? Kind::Flat : Kind::Picture;
        ShapedQuad(min, max, uv, color, Shape{}, kind, texture);
    }

    void ShapedQuad(glm::vec2 min, glm::vec2 max, glm::vec4 uv, Color fill, const Shape& shape,
                    Kind kind, GLuint texture, bool opaqueTexture = false) {
        // A plain shaped rectangle: only a band along its edge needs the shape worked out;
        // inside that the plain colour goes on as it is (as a flat quad, and without blending
        // when opaque).
        const float band = std::ceil(std::max(shape.radius, shape.border)) + 1.0f;
        if (kind == Kind::Flat && shape.Any() && max.x - min.x > 2.0f * band &&
            max.y - min.y > 2.0f * band) {
            const glm::vec4 whole((min + max) * 0.5f, (max - min) * 0.5f);
            const QuadStyle edge = StyleOf(kind, shape, fill, 0, false);
            const glm::vec2 in0 = min + band, in1 = max - band;
            const glm::vec2 parts[4][2] = {{min, {max.x, in0.y}},
                                           {{min.x, in1.y}, max},
                                           {{min.x, in0.y}, {in0.x, in1.y}},
                                           {{in1.x, in0.y}, {max.x, in1.y}}};
            Vertex quad[6];
            for (const auto& part : parts)
                if (MakeQuad(quad, part[0], part[1], uv, fill, shape, kind, &whole))
                    AddQuad(quad, edge);
            ShapedQuad(in0, in1, uv, fill, Shape{}, kind, 0);
            return;
        }
        Vertex quad[6];
        if (MakeQuad(quad, min, max, uv, fill, shape, kind))
            AddQuad(quad, StyleOf(kind, shape, fill, texture, opaqueTexture));
    }

    void Fill(const Rect& r, Color color) {
        ShapedQuad(r.Min(), r.Max(), {0, 0, 1, 1}, color, Shape{}, Kind::Flat, 0);
    }

    // A magenta and grey checker fixed on the screen, crossed corner to corner.
    void Placeholder(const Rect& r, const Shape& shape) {
        const float halfLine =
            std::max(PlaceholderLinePixels * 0.5f, std::min(r.width, r.height) * 0.015f);
        ShapedQuad(r.Min(), r.Max(), {halfLine, 0, halfLine, 0}, Color{}, shape, Kind::Checker, 0);
    }

    // --- Pictures ---

    void DropPictures() {
        layerHeld = false;  // they may show them
        frameHeld = false;
        for (auto* cache : {&pictures, &panoramas}) {
            for (auto& [key, picture] : *cache)
                if (picture.texture) glDeleteTextures(1, &picture.texture);
            cache->clear();
        }
    }

    // Both caches belong to one resource root; another root starts them afresh.
    void UseRoot(const ResourceStore& resources) {
        if (resources.Root().native() == pictureRoot) return;
        DropPictures();
        pictureRoot = resources.Root().native();
    }

    const Picture& PictureFor(Engine& engine, const std::string& sprite) {
        const ResourceStore& resources = engine.Resources();
        UseRoot(resources);
        if (auto found = pictures.find(sprite); found != pictures.end()) return found->second;
        Picture picture;
        std::string problem;
        if (const auto file = resources.Locate(sprite, {".png"})) {
            RgbaImage image;
            if (!ReadPng(file->string(), image, problem)) {
                problem = "does not decode: " + problem;
            } else if (image.width > maxTextureSize || image.height > maxTextureSize) {
                problem = std::to_string(image.width) + "x" + std::to_string(image.height) +
                          " pixels is larger than this GPU takes (" +
                          std::to_string(maxTextureSize) + " a side)";
            } else {
                picture.opaque = true;
                for (size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
                    const unsigned a = image.pixels[i + 3];
                    picture.opaque = picture.opaque && a == 255;
                    for (size_t k = 0; k < 3; ++k)
                        image.pixels[i + k] =
                            static_cast<uint8_t>((image.pixels[i + k] * a + 127) / 255);
                }
                picture.texture =
                    MakeTexture(image.width, image.height, image.pixels.data(), false);
            }
        } else if (resources.Locate(sprite, {".jpg"})) {
            problem = "is a JPEG file; only PNG pictures are drawn";
        } else {
            problem = "no such picture in the resources";
        }
        if (!picture.texture)
            engine.GetLog().Warn("image \"" + sprite + "\": " + problem +
                                 "; drawn as a placeholder");
        return pictures.emplace(sprite, picture).first->second;
    }

    // An equirectangular picture, wrapping around in longitude; no texture when it cannot be
    // had (one log line a picture).
    const Picture& PanoramaFor(Engine& engine, const std::string& path) {
        const ResourceStore& resources = engine.Resources();
        UseRoot(resources);
        if (auto found = panoramas.find(path); found != panoramas.end()) return found->second;
        Picture picture;
        std::string problem;
        RgbaImage image;
        if (path.empty()) {
            problem = "no picture named";
        } else if (const auto file = resources.Locate(path, {".png"}); !file) {
            problem = "no such picture in the resources";
        } else if (!ReadPng(file->string(), image, problem)) {
            problem = "does not decode: " + problem;
        } else if (image.width > maxTextureSize || image.height > maxTextureSize) {
            problem = std::to_string(image.width) + "x" + std::to_string(image.height) +
                      " pixels is larger than this GPU takes (" + std::to_string(maxTextureSize) +
                      " a side)";
        } else {
            picture.texture = MakeTexture(image.width, image.height, image.pixels.data(), false);
            picture.height = image.height;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        }
        if (!picture.texture)
            engine.GetLog().Warn("panorama \"" + path + "\": " + problem +
                                 "; drawn as a placeholder");
        return panoramas.emplace(path, picture).first->second;
    }

    // --- Cameras ---

    // The active cameras, lowest depth first, in tree order among equals.
    void FindCameras(Engine& engine) {
        cameras.clear();
        for (const auto& root : engine.Roots()) CollectCameras(*root, cameras);
        for (size_t i = 1; i < cameras.size(); ++i)  // an insertion sort: there are a handful
            for (size_t k = i; k > 0 && cameras[k]->depth < cameras[k - 1]->depth; --k)
                std::swap(cameras[k], cameras[k - 1]);
    }

    PixelBox ViewportOf(const Camera& camera) const {
        const glm::vec4 v = camera.viewport;
        const float x0 = Fraction(v.x), y0 = Fraction(v.y);
        const float x1 = Fraction(v.x + v.z), y1 = Fraction(v.y + v.w);
        const float w = static_cast<float>(targetWidth), h = static_cast<float>(targetHeight);
        return PixelsOf({x0 * w, y0 * h, (x1 - x0) * w, (y1 - y0) * h});
    }

    // What the frame must clear before the cameras draw: colour unless the first camera paints
    // the whole target; depth only for a camera that keeps the depth it finds (the others
    // clear it in their viewport).
    GLbitfield FirstClear() const {
        if (cover || cameras.empty()) return GL_COLOR_BUFFER_BIT;
        GLbitfield clear = 0;
        for (const Camera* camera : cameras)
            if (camera->clearFlags == CameraClear::Nothing) clear |= GL_DEPTH_BUFFER_BIT;
        const Camera& first = *cameras.front();
        const bool paints =
            first.clearFlags == CameraClear::SolidColor || first.clearFlags == CameraClear::Skybox;
        if (!paints || !(ViewportOf(first) == PixelBox{0, 0, targetWidth, targetHeight}))
            clear |= GL_COLOR_BUFFER_BIT;
        return clear;
    }

    // A target of the frame's size for the cameras' picture; false when none can be had.
    bool MakeLayer() {
        if (layerFramebuffer && layerWidth == targetWidth && layerHeight == targetHeight)
            return true;
        if (!layerFramebuffer) {
            glGenFramebuffers(1, &layerFramebuffer);
            glGenRenderbuffers(1, &layerColor);
            glGenRenderbuffers(1, &layerDepth);
        }
        glBindRenderbuffer(GL_RENDERBUFFER, layerColor);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, targetWidth, targetHeight);
        glBindRenderbuffer(GL_RENDERBUFFER, layerDepth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, targetWidth, targetHeight);
        glBindFramebuffer(GL_FRAMEBUFFER, layerFramebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  layerColor);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  layerDepth);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        layerWidth = complete ? targetWidth : 0;
        layerHeight = complete ? targetHeight : 0;
        return complete;
    }

    void CopyLayerTo(GLuint target) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, layerFramebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
        glBlitFramebuffer(0, 0, targetWidth, targetHeight, 0, 0, targetWidth, targetHeight,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, target);
    }

    // What the cameras see this frame, gathered (solids uploaded when they changed), and
    // whether it is what they showed the frame before.
    void PrepareCameras(Engine& engine) {
        spheres.clear();
        if (!cameras.empty())
            for (const auto& root : engine.Roots()) CollectSpheres(*root, spheres);
        for (const PanoramaSphere* sphere : spheres) PanoramaFor(engine, sphere->texture);
        solidKeys.clear();
        if (!cameras.empty())
            for (const auto& root : engine.Roots())
                CollectSolids(*root, glm::mat4(1.0f), solidKeys);
        // Triangles are made and uploaded again only when a solid changed.
        const bool solidsSame = solidKeys == uploadedSolids;
        if (!solidsSame) {
            solidVertices.clear();
            for (const SolidKey& k : solidKeys)
                AppendSolid(k.shape, k.size, k.color, k.world, solidVertices);
            Upload(solidVbo, solidVboBytes, solidVertices.data(),
                   static_cast<GLsizeiptr>(solidVertices.size() * sizeof(SolidVertex)));
            solidVertexCount = static_cast<GLsizei>(solidVertices.size());
            std::swap(solidKeys, uploadedSolids);
        }
        cameraKeys.clear();
        for (const Camera* c : cameras) {
            const SceneObject& o = c->Owner();
            cameraKeys.push_back({c, c->orthographic, c->orthographicSize, c->fieldOfView,
                                  c->nearClip, c->farClip, c->depth, c->clearFlags, c->background,
                                  c->viewport, o.WorldPosition(), o.WorldRotation()});
        }
        sphereKeys.clear();
        for (const PanoramaSphere* sphere : spheres)
            sphereKeys.push_back({sphere, sphere->radius,
                                  PanoramaFor(engine, sphere->texture).texture,
                                  sphere->Owner().LocalToWorld()});
        camerasStill = solidsSame && cameraKeys == drawnCameraKeys &&
                       sphereKeys == drawnSphereKeys && drawnWidth == targetWidth &&
                       drawnHeight == targetHeight;
        std::swap(cameraKeys, drawnCameraKeys);
        std::swap(sphereKeys, drawnSphereKeys);
        drawnWidth = targetWidth;
        drawnHeight = targetHeight;
    }

    // Everything the cameras see, into `target`: cleared as FirstClear says, then each camera.
    // When nothing they show changed since the frame before, the picture is drawn once into the
    // layer and copied from there while it stays so.
    void DrawCameras(Engine& engine, GLuint target) {
        const bool still = camerasStill && !cameras.empty();
        if (still && layerHeld) {
            CopyLayerTo(target);
            return;
        }
        // Unchanged since the frame before: likely to stay so, and worth keeping.
        const bool keep = still && MakeLayer();
        layerHeld = false;
        glBindFramebuffer(GL_FRAMEBUFFER, keep ? layerFramebuffer : target);
        if (const GLbitfield clear = FirstClear()) {
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClearDepthf(1.0f);
            glClear(clear);
        }
        if (cameras.empty()) return;
        // Depth matters only where solids are drawn, spheres may hide each other, or a camera
        // draws over what an earlier one left.
        bool keepsDepth = false;
        for (const Camera* camera : cameras)
            keepsDepth = keepsDepth || camera->clearFlags == CameraClear::Nothing;
        const bool depth = solidVertexCount > 0 || spheres.size() > 1 || keepsDepth;
        for (Camera* camera : cameras) {
            const PixelBox box = ViewportOf(*camera);
            if (box.width <= 0 || box.height <= 0) continue;
            glViewport(box.x, box.y, box.width, box.height);
            glEnable(GL_SCISSOR_TEST);
            glScissor(box.x, box.y, box.width, box.height);
            const Color bg = camera->background;
            const float aspect = static_cast<float>(box.width) / static_cast<float>(box.height);
            // From inside a sphere the sphere is all there is to see, but for the solids in it.
            const bool enclosed = InsideASphere(*camera);
            GLbitfield clear = depth ? GL_DEPTH_BUFFER_BIT : 0;
            if (camera->clearFlags == CameraClear::SolidColor && !enclosed) {
                glClearColor(bg.r, bg.g, bg.b, 1.0f);
                clear |= GL_COLOR_BUFFER_BIT;
            }
            if (camera->clearFlags != CameraClear::Nothing && clear) glClear(clear);
            DrawSolids(*camera, aspect);
            DrawSpheres(engine, *camera, aspect, depth, box.height);
            // The sky last, where nothing nearer was drawn: its pixels are shaded only there.
            if (camera->clearFlags == CameraClear::Skybox && !enclosed)
                DrawSky(*camera, aspect, depth);
        }
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, targetWidth, targetHeight);
        if (keep) {
            layerHeld = true;
            CopyLayerTo(target);
        }
    }

    static void CollectCameras(SceneObject& o, std::vector<Camera*>& out) {
        if (!o.ActiveInHierarchy()) return;
        for (const auto& c : o.Components())
            if (auto* camera = dynamic_cast<Camera*>(c.get());
                camera && !camera->Destroyed() && camera->Enabled())
                out.push_back(camera);
        for (const auto& child : o.Children()) CollectCameras(*child, out);
    }

    static void CollectSpheres(SceneObject& o, std::vector<PanoramaSphere*>& out) {
        if (!o.ActiveInHierarchy()) return;
        for (const auto& c : o.Components())
            if (auto* sphere = dynamic_cast<PanoramaSphere*>(c.get());
                sphere && !sphere->Destroyed() && sphere->Enabled())
                out.push_back(sphere);
        for (const auto& child : o.Children()) CollectSpheres(*child, out);
    }

    // A sphere's radius in the world, by the smallest scale of its object.
    static float WorldRadius(const PanoramaSphere& sphere, const glm::mat4& model) {
        const float scale =
            std::min({glm::length(glm::vec3(model[0])), glm::length(glm::vec3(model[1])),
                      glm::length(glm::vec3(model[2]))});
        return std::abs(sphere.radius) * scale;
    }

    // Whether a perspective camera sits inside a sphere that fills all of its view: the whole
    // sphere lies within its far plane, and its near plane within the sphere's flat faces.
    bool InsideASphere(const Camera& camera) const {
        if (camera.orthographic) return false;
        const glm::vec3 eye = camera.Owner().WorldPosition();
        const float nearClip = std::isfinite(camera.nearClip) ? std::abs(camera.nearClip) : 0.3f;
        for (const PanoramaSphere* sphere : spheres) {
            const glm::mat4 model = sphere->Owner().LocalToWorld();
            const float radius = WorldRadius(*sphere, model) * SphereInnerFraction;
            const float away = glm::length(eye - glm::vec3(model[3]));
            if (!(radius > 0.0f) || !std::isfinite(radius)) continue;
            if (away + 4.0f * nearClip < radius && away + radius < camera.farClip) return true;
        }
        return false;
    }

    // Spheres seen from `camera` in a viewport `viewHeight` pixels high.
    void DrawSpheres(Engine& engine, const Camera& camera, float aspect, bool depth,
                     int viewHeight) {
        if (spheres.empty()) return;
        const glm::mat4 viewProjection = ViewProjection(camera, aspect);
        glActiveTexture(GL_TEXTURE0);
        glDisable(GL_BLEND);
        if (depth) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LESS);
            glDepthMask(GL_TRUE);
        } else {
            glDisable(GL_DEPTH_TEST);
        }
        glBindVertexArray(sphereVao);
        for (const PanoramaSphere* sphere : spheres) {
            const float radius = std::abs(sphere->radius);
            if (!(radius > 0.0f) || !std::isfinite(radius)) continue;
            const glm::mat4 model = glm::scale(sphere->Owner().LocalToWorld(), glm::vec3(radius));
            const Picture& picture = PanoramaFor(engine, sphere->texture);
            const GLuint texture = picture.texture;
            // Where the picture is enlarged on the screen its smaller copies are never read, and
            // sampling it without them is cheaper.
            const float pixelsPerRadian =
                camera.orthographic
                    ? 0.0f
                    : static_cast<float>(viewHeight) / glm::radians(FieldOfView(camera));
            const float texelsPerRadian = static_cast<float>(picture.height) / glm::pi<float>();
            const bool enlarged = texture && pixelsPerRadian >= texelsPerRadian;
            const SphereShader& shader = sphereShaders[enlarged ? 0 : 1];
            glUseProgram(shader.program);
            glUniformMatrix4fv(shader.viewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
            glUniformMatrix4fv(shader.model, 1, GL_FALSE, glm::value_ptr(model));
            glUniform1i(shader.texture, 0);
            glUniform1f(shader.uvScale, texture ? 1.0f : PlaceholderRepeats);
            glBindTexture(GL_TEXTURE_2D, texture ? texture : checker);
            glBindSampler(0, !texture ? 0 : enlarged ? enlargedSampler : mipmapSampler);
            glDrawArrays(GL_TRIANGLES, 0, sphereVertexCount);
        }
        glBindSampler(0, 0);
        glBindVertexArray(vao);
        glDisable(GL_DEPTH_TEST);
    }

    // Each object's world matrix is its parent's times its own, as SceneObject::LocalToWorld
    // makes it, without walking up again for every object.
    static void CollectSolids(const SceneObject& o, const glm::mat4& parentWorld,
                              std::vector<SolidKey>& out) {
        if (!o.ActiveInHierarchy()) return;
        const Transform& t = o.GetTransform();
        const glm::mat4 world = parentWorld * (glm::translate(glm::mat4(1.0f), t.localPosition) *
                                               glm::mat4_cast(t.localRotation) *
                                               glm::scale(glm::mat4(1.0f), t.localScale));
        for (const auto& c : o.Components())
            if (auto* solid = dynamic_cast<Solid*>(c.get());
                solid && !solid->Destroyed() && solid->Enabled())
                out.push_back({solid, solid->shape, solid->size, solid->color, world});
        for (const auto& child : o.Children()) CollectSolids(*child, world, out);
    }

    // World to clip space for a camera looking along its +z with +y up (left-handed, like the
    // world); its object's scale does not count.
    static glm::mat4 ViewProjection(const Camera& camera, float aspect) {
        const SceneObject& o = camera.Owner();
        const glm::mat4 pose =
            glm::translate(glm::mat4(1.0f), o.WorldPosition()) * glm::mat4_cast(o.WorldRotation());
        // An orthographic view may start behind the camera; a perspective one may not.
        float nearClip = camera.nearClip, farClip = camera.farClip;
        if (!std::isfinite(nearClip) || (!camera.orthographic && !(nearClip > 0.0f)))
            nearClip = 0.3f;
        if (!(farClip > nearClip) || !std::isfinite(farClip))
            farClip = nearClip + std::max(1000.0f, std::abs(nearClip) * 1000.0f);
        glm::mat4 projection;
        if (camera.orthographic) {
            const float size = std::abs(camera.orthographicSize);
            const float h = size > 0.0f && std::isfinite(size) ? size : 5.0f;
            projection = glm::orthoLH_NO(-h * aspect, h * aspect, -h, h, nearClip, farClip);
        } else {
            projection =
                glm::perspectiveLH_NO(glm::radians(FieldOfView(camera)), aspect, nearClip, farClip);
        }
        return projection * glm::inverse(pose);
    }

    void DrawSolids(const Camera& camera, float aspect) {
        if (solidVertexCount == 0) return;
        const glm::mat4 viewProjection = ViewProjection(camera, aspect);
        glUseProgram(solidProgram);
        glUniformMatrix4fv(solidViewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
        const glm::vec3 sun = glm::normalize(TowardSun);
        glUniform3fv(solidTowardSun, 1, glm::value_ptr(sun));
        glUniform1f(solidSunShare, SunShare);
        glUniform1f(solidSkyAbove, SkyShareAbove);
        glUniform1f(solidSkyBelow, SkyShareBelow);
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
        glBindVertexArray(solidVao);
        glDrawArrays(GL_TRIANGLES, 0, solidVertexCount);
        glBindVertexArray(vao);
        glDisable(GL_DEPTH_TEST);
    }

    // Without depth (nothing else drawn that could hide it) the sky covers the whole viewport.
    void DrawSky(const Camera& camera, float aspect, bool depth) {
        const glm::quat rotation = camera.Owner().WorldRotation();
        const glm::vec3 forward = rotation * glm::vec3(0, 0, 1);
        glm::vec3 right(0.0f), up(0.0f);  // orthographic: every ray is the forward one
        if (!camera.orthographic) {
            const float halfHeight = std::tan(glm::radians(FieldOfView(camera)) * 0.5f);
            up = rotation * glm::vec3(0, 1, 0) * halfHeight;
            right = rotation * glm::vec3(1, 0, 0) * (halfHeight * aspect);
        }
        glUseProgram(skyProgram);
        glUniform3fv(skyForward, 1, glm::value_ptr(forward));
        glUniform3fv(skyRight, 1, glm::value_ptr(right));
        glUniform3fv(skyUp, 1, glm::value_ptr(up));
        glUniform3fv(skyZenith, 1, glm::value_ptr(SkyZenith));
        glUniform3fv(skyHorizon, 1, glm::value_ptr(SkyHorizon));
        glUniform3fv(skyGround, 1, glm::value_ptr(SkyGround));
        glDisable(GL_BLEND);
        if (depth) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LEQUAL);  // at the far plane: where the depth is still clear
        } else {
            glDisable(GL_DEPTH_TEST);
        }
        glDepthMask(GL_FALSE);
        glBindVertexArray(skyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(vao);
        glDepthMask(GL_TRUE);
        glDisable(GL_DEPTH_TEST);
    }

    // --- Interface ---

    // This frame's elements, and the cover among them.
    void BeginFrame(Engine& engine, const std::vector<Ref<Component>>& held) {
        ++frame;
        if (&engine != lastEngine) {  // another world, whatever its keys say
            layerHeld = false;
            frameHeld = false;
        }
        lastEngine = &engine;
        CollectUiElements(engine, elements);
        cameras.clear();
        cover.reset();
        for (size_t i = elements.size(); i-- > 0;) {
            const UiElement& e = elements[i];
            if (e.clipped || !Drawable(e.screenRect)) continue;
            const Image* image = e.object->GetComponent<Image>();
            if (!image || !image->Enabled() || !image->sprite.empty()) continue;
            const PixelBox box = PixelsOf(e.screenRect);
            if (box.x > 0 || box.y > 0 || box.x + box.width < targetWidth ||
                box.y + box.height < targetHeight)
                continue;
            const Color tint = TintOf(e, held);
            const Shape shape = ShapeOf(*image, e, tint);
            if (shape.radius > 0.0f || shape.border > 0.0f) continue;
            const Color c = Times(image->color, tint);
            if (Channel(c.a) != 255) continue;
            cover = i;
            coverColor = {static_cast<float>(Channel(c.r)) / 255.0f,
                          static_cast<float>(Channel(c.g)) / 255.0f,
                          static_cast<float>(Channel(c.b)) / 255.0f, 1.0f};
            return;
        }
        FindCameras(engine);
    }

    void DrawUi(Engine& engine, const std::vector<Ref<Component>>& held) {
        glViewport(0, 0, targetWidth, targetHeight);
        if (atlas->Full()) {  // room again for this frame's glyphs
            atlas->Clear();
            ++atlasGeneration;
        }
        vertices.clear();
        quadRuns.clear();
        runs.clear();
        clipOn = false;
        for (size_t i = cover ? *cover : 0; i < elements.size(); ++i) {
            const UiElement& e = elements[i];
            if (e.clipped) {
                if (!Drawable(e.clip)) continue;
                SetClip(true, PixelsOf(e.clip));
            } else {
                SetClip(false, {});
            }
            DrawElement(engine, e, TintOf(e, held), cover && i == *cover);
        }
        FinishFrame();
        std::erase_if(labels, [this](const auto& entry) { return entry.second.frame != frame; });
        if (atlas->Full() && !atlasFullLogged) {
            atlasFullLogged = true;
            engine.GetLog().Warn("glyph atlas full: some text was not drawn this frame");
        }
    }

    // What lies under the interface: the cover's colour, or the cameras' picture. Gathered now,
    // drawn by DrawBase once it is known that the frame is not the kept one.
    void PrepareBase(Engine& engine, GLuint target) {
        baseTarget = target;
        baseEngine = &engine;
        basePending = true;
        frameUnique = false;
        if (!cover) PrepareCameras(engine);
    }

    void DrawBase() {
        if (!basePending) return;
        basePending = false;
        if (cover) {
            glClearColor(coverColor.r, coverColor.g, coverColor.b, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        } else {
            DrawCameras(*baseEngine, baseTarget);
        }
        glViewport(0, 0, targetWidth, targetHeight);
    }

    static bool SameRuns(const std::vector<UiRun>& a, const std::vector<UiRun>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!(a[i].style == b[i].style) || a[i].clipOn != b[i].clipOn ||
                !(a[i].clip == b[i].clip) || a[i].first != b[i].first || a[i].count != b[i].count)
                return false;
        return true;
    }

    static bool SameVertices(const std::vector<Vertex>& a, const std::vector<Vertex>& b) {
        return a.size() == b.size() &&
               (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Vertex)) == 0);
    }

    // A target of the frame's size for the kept frame; false when none can be had.
    bool MakeFrameLayer() {
        if (frameFramebuffer && frameWidth == targetWidth && frameHeight == targetHeight)
            return true;
        if (!frameFramebuffer) {
            glGenFramebuffers(1, &frameFramebuffer);
            glGenRenderbuffers(1, &frameColor);
        }
        glBindRenderbuffer(GL_RENDERBUFFER, frameColor);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, targetWidth, targetHeight);
        glBindFramebuffer(GL_FRAMEBUFFER, frameFramebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  frameColor);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        frameWidth = complete ? targetWidth : 0;
        frameHeight = complete ? targetHeight : 0;
        glBindFramebuffer(GL_FRAMEBUFFER, baseTarget);
        return complete;
    }

    void Blit(GLuint from, GLuint to) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
        glBlitFramebuffer(0, 0, targetWidth, targetHeight, 0, 0, targetWidth, targetHeight,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, baseTarget);
    }

    // Draws the frame gathered, or copies the kept one when it would come out the same.
    void FinishFrame() {
        Place();
        const bool base =
            cover ? lastCover && coverColor == lastCoverColor : !lastCover && camerasStill;
        const bool same = !frameUnique && base && atlasGeneration == lastAtlasGeneration &&
                          lastWidth == targetWidth && lastHeight == targetHeight &&
                          SameRuns(runs, lastRuns) && SameVertices(sorted, lastSorted);
        lastCover = cover.has_value();
        lastCoverColor = coverColor;
        lastAtlasGeneration = atlasGeneration;
        lastWidth = targetWidth;
        lastHeight = targetHeight;
        lastRuns.assign(runs.begin(), runs.end());
        lastSorted.assign(sorted.begin(), sorted.end());
        if (same && frameHeld) {
            basePending = false;
            Blit(frameFramebuffer, baseTarget);
            vertices.clear();
            quadRuns.clear();
            runs.clear();
            return;
        }
        DrawBase();
        DrawPlaced();
        frameHeld = false;
        if (same && !frameUnique && MakeFrameLayer()) {
            Blit(baseTarget, frameFramebuffer);
            frameHeld = true;
        }
    }

    // A button's or toggle's state, for the graphics on it and under it.
    static Color TintOf(const UiElement& e, const std::vector<Ref<Component>>& held) {
        for (SceneObject* o = e.object; o; o = o->Parent()) {
            Component* control = nullptr;
            bool interactable = true;
            if (Button* b = o->GetComponent<Button>(); b && b->Enabled()) {
                control = b;
                interactable = b->IsInteractable();
            } else if (Toggle* t = o->GetComponent<Toggle>(); t && t->Enabled()) {
                control = t;
                interactable = t->IsInteractable();
            }
            if (control) {
                if (!interactable) return DisabledTint;
                for (const Ref<Component>& h : held)
                    if (h.Get() == control) return PressedTint;
                return Color{};
            }
            if (e.canvas && o == &e.canvas->Owner()) break;
        }
        return Color{};
    }

    // Corner radius and outline in pixels: reference pixels scaled as the rectangle's size is,
    // each at most half the shorter side; what is not a positive number draws none.
    static Shape ShapeOf(const Image& image, const UiElement& e, Color tint) {
        const float unit =
            e.scaleFactor * std::min(std::abs(e.frame.scale.x), std::abs(e.frame.scale.y));
        const float limit = std::min(e.screenRect.width, e.screenRect.height) * 0.5f;
        const auto pixels = [&](float v) {
            const float p = v * unit;
            return p > 0.0f ? std::min(p, limit) : 0.0f;  // NaN too
        };
        Shape s;
        s.radius = pixels(image.cornerRadius);
        s.border = pixels(image.outlineWidth);
        s.outline = Times(image.outlineColor, tint);
        return s;
    }

    void DrawElement(Engine& engine, const UiElement& e, Color tint, bool coverImage) {
        const SceneObject& o = *e.object;
        const Rect& r = e.screenRect;
        const Image* image = o.GetComponent<Image>();
        if (image && image->Enabled() && Drawable(r) && !coverImage) {
            const Shape shape = ShapeOf(*image, e, tint);
            if (image->sprite.empty()) {
                ShapedQuad(r.Min(), r.Max(), {0, 0, 1, 1}, Times(image->color, tint), shape,
                           Kind::Flat, 0);
            } else if (const Picture& p = PictureFor(engine, image->sprite); p.texture) {
                ShapedQuad(r.Min(), r.Max(), {0, 0, 1, 1}, Times(image->color, tint), shape,
                           Kind::Picture, p.texture, p.opaque);
            } else {
                Placeholder(r, shape);
            }
        }
        if (const Label* label = o.GetComponent<Label>(); label && label->Enabled())
            DrawLabel(engine, *label, e, tint);
        if (const Toggle* toggle = o.GetComponent<Toggle>();
            toggle && toggle->Enabled() && toggle->isOn && Drawable(r)) {
            const float side = std::min(r.width, r.height) * ToggleMarkFraction;
            const glm::vec2 c = r.Center();
            Shape mark;
            mark.radius = side * ToggleMarkRounding;
            ShapedQuad({c.x - side * 0.5f, c.y - side * 0.5f},
                       {c.x + side * 0.5f, c.y + side * 0.5f}, {0, 0, 1, 1},
                       Times(ToggleMarkColor, tint), mark, Kind::Flat, 0);
        }
    }

    // How the label's own layout coordinates land in pixels.
    static PixelMap LabelPixelMap(const UiElement& e, Rect& local) {
        local = e.local;
        PixelMap map;
        map.scale = e.frame.scale * e.scaleFactor;
        map.offset = e.frame.offset * e.scaleFactor;
        return map;
    }

    void DrawLabel(Engine& engine, const Label& label, const UiElement& e, Color tint) {
        if (label.fontSize <= 0 || label.text.empty()) return;
        Rect local;
        const PixelMap map = LabelPixelMap(e, local);
        if (!(std::abs(map.scale.x) > 0) || !(std::abs(map.scale.y) > 0)) return;
        LabelQuads& quads = labels[&label];
        const bool same = quads.atlasGeneration == atlasGeneration && quads.text == label.text &&
                          quads.fontSize == label.fontSize && quads.color == label.color &&
                          quads.alignment == label.alignment && quads.overflow == label.overflow &&
                          quads.richText == label.richText &&
                          quads.lineSpacing == label.lineSpacing && quads.local == local &&
                          quads.map == map && quads.frame != 0;
        if (!same) {
            quads.text = label.text;
            quads.fontSize = label.fontSize;
            quads.color = label.color;
            quads.alignment = label.alignment;
            quads.overflow = label.overflow;
            quads.richText = label.richText;
            quads.lineSpacing = label.lineSpacing;
            quads.local = local;
            quads.map = map;
            quads.atlasGeneration = atlasGeneration;
            // Laid out untinted: a press or release tints the kept quads, it lays nothing out.
            MakeLabelQuads(engine, label, local, map, Color{}, quads);
        }
        quads.frame = frame;
        const bool tinted = !(tint == Color{});
        for (size_t i = 0; i < quads.styles.size(); ++i) {
            Vertex quad[6];
            std::copy_n(&quads.vertices[i * 6], 6, quad);
            QuadStyle style = quads.styles[i];
            if (tinted) {
                for (Vertex& v : quad) TintBytes(v.rgba, tint);
                style.blend = style.blend || Channel(tint.a) != 255;
            }
            AddQuad(quad, style);
        }
    }

    // Lays the label out as the toolkit measured it and makes a quad for each glyph.
    void MakeLabelQuads(Engine& engine, const Label& label, const Rect& local, const PixelMap& map,
                        Color tint, LabelQuads& out) {
        out.vertices.clear();
        out.styles.clear();
        const TextMetrics::Layout layout = label.LayoutIn(local.Size());
        if (layout.lines.empty()) return;

        const TextMetrics& metrics = TextMetrics::Shared();
        const float size = static_cast<float>(label.fontSize);
        float spacing = label.lineSpacing;
        if (!(spacing > 0) || !std::isfinite(spacing)) spacing = 1.0f;  // as LayoutText reads it
        const float ascender = metrics.Ascender(size);
        const float lineAdvance = metrics.LineHeight(size) * spacing;
        const float lead = (lineAdvance - (ascender - metrics.Descender(size))) * 0.5f;
        const float blockHeight = static_cast<float>(layout.lines.size()) * lineAdvance;
        const int alignment = static_cast<int>(label.alignment);
        const int row = std::clamp(alignment / 3, 0, 2), column = std::clamp(alignment % 3, 0, 2);
        const float rectTop = local.y + local.height;
        const float blockTop = row == 0   ? rectTop
                               : row == 1 ? local.y + local.height * 0.5f + blockHeight * 0.5f
                                          : local.y + blockHeight;

        const bool font = atlas->HasFont();
        if (!font && !fontProblemLogged) {
            fontProblemLogged = true;
            engine.GetLog().Warn("text drawn as boxes: " + (metrics.LoadError().empty()
                                                                ? atlas->LoadError()
                                                                : metrics.LoadError()));
        }
        // Glyphs past the raster limit are drawn enlarged from the largest raster.
        const float pixelSize = size * std::abs(map.scale.y);
        const float rasterSize = std::min(pixelSize, MaxGlyphRasterPixels);
        const float enlarge = pixelSize / rasterSize;
        const float stretchX = enlarge * std::abs(map.scale.x / map.scale.y);
        const StyledText styled = StyleLabel(label);
        const std::vector<size_t> offsets = LineOffsets(styled.visible, layout.lines);
        const auto add = [&out](glm::vec2 min, glm::vec2 max, glm::vec4 uv, Color color, Kind kind,
                                GLuint texture) {
            Vertex quad[6];
            if (!MakeQuad(quad, min, max, uv, color, Shape{}, kind)) return;
            out.vertices.insert(out.vertices.end(), quad, quad + 6);
            out.styles.push_back(StyleOf(kind, Shape{}, color, texture, false));
        };

        for (size_t i = 0; i < layout.lines.size(); ++i) {
            const std::string& line = layout.lines[i];
            float width = 0;
            for (size_t at = 0; at < line.size();)
                width += metrics.Advance(DecodeUtf8(line, at), size);
            const float left = column == 0   ? local.x
                               : column == 1 ? local.x + (local.width - width) * 0.5f
                                             : local.x + local.width - width;
            const float baseline = blockTop - static_cast<float>(i) * lineAdvance - lead - ascender;
            const float baselinePixel = std::round(map.Apply({0.0f, baseline}).y);
            float pen = left;
            for (size_t at = 0; at < line.size();) {
                const size_t start = at;
                const char32_t cp = DecodeUtf8(line, at);
                const float advance = metrics.Advance(cp, size);
                const float penPixel = map.Apply({pen, 0.0f}).x;
                pen += advance;
                // Blanks and zero-width characters leave no mark.
                if (IsBlank(cp) || !(advance > 0)) continue;
                const size_t byte = offsets[i] + start;
                const TextStyle& style =
                    styled.styles[byte < styled.styleOfByte.size() ? styled.styleOfByte[byte] : 0];
                const Color color = Times(style.color, tint);
                if (!font) {
                    const float w = advance * std::abs(map.scale.x) * 0.8f;
                    const float h = ascender * std::abs(map.scale.y) * 0.7f;
                    add({penPixel, baselinePixel}, {penPixel + w, baselinePixel + h}, {0, 0, 1, 1},
                        color, Kind::Flat, 0);
                    continue;
                }
                const AtlasGlyph& g = atlas->Get(cp, rasterSize, style.bold, style.italic);
                if (g.page < 0) continue;
                const float x0 = std::round(penPixel) + static_cast<float>(g.left) * stretchX;
                const float top = baselinePixel + static_cast<float>(g.top) * enlarge;
                add({x0, top - static_cast<float>(g.height) * enlarge},
                    {x0 + static_cast<float>(g.width) * stretchX, top}, {g.u0, g.v0, g.u1, g.v1},
                    color, Kind::Coverage, atlas->PageTexture(g.page));
            }
        }
    }
};

Renderer::Renderer() = default;

Renderer::Renderer(std::unique_ptr<GlContext> context) : context_(std::move(context)) {
    if (!context_) {
        contextFailed_ = true;
        lastError_ = "no GL context given";
    }
}

Renderer::~Renderer() {
    if (context_) {
        std::string ignored;
        if (context_->MakeCurrent(ignored)) gpu_.reset();
    }
}

void Renderer::SetHeldControls(std::span<Component* const> controls) {
    held_.assign(controls.begin(), controls.end());
}

bool Renderer::Prepare(int width, int height) {
    if (contextFailed_) return false;  // lastError_ still says why
    std::string error;
    if (!context_) {
        context_ = GlContext::Create(width, height, error);
        if (!context_) {
            contextFailed_ = true;
            lastError_ = error;
            return false;
        }
    }
    if (!gpu_) {
        if (!context_->MakeCurrent(error)) {
            lastError_ = error;
            return false;
        }
        auto gpu = std::make_unique<Gpu>();
        if (!gpu->Init(error)) {
            gpu.reset();
            context_.reset();
            contextFailed_ = true;
            lastError_ = error;
            return false;
        }
        gpu_ = std::move(gpu);
    }
    if (!context_->MakeCurrent(error) || !context_->Resize(width, height, error)) {
        lastError_ = error;
        return false;
    }
    return true;
}

bool Renderer::DrawFrame(Engine& engine, int width, int height) {
    if (!Prepare(width, height)) return false;
    // Laid out for the size drawn, the display put back afterwards.
    Display& display = engine.GetDisplay();
    const int shownWidth = display.Width(), shownHeight = display.Height();
    const bool resized = shownWidth != width || shownHeight != height;
    if (resized) display.HostSetSize(width, height);

    Gpu& gpu = *gpu_;
    gpu.targetWidth = width;
    gpu.targetHeight = height;
    while (glGetError() != GL_NO_ERROR) {
    }
    glBindFramebuffer(GL_FRAMEBUFFER, context_->Framebuffer());
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    // Under an element that covers the whole target in one opaque colour nothing shows, so the
    // clear paints that colour and neither the cameras nor the elements below it are drawn.
    gpu.BeginFrame(engine, held_);
    gpu.PrepareBase(engine, context_->Framebuffer());
    gpu.DrawUi(engine, held_);

    if (resized) display.HostSetSize(shownWidth, shownHeight);
    if (const GLenum e = glGetError(); e != GL_NO_ERROR) {
        lastError_ = "drawing the frame failed: " + GlErrorText(e);
        return false;
    }
    lastError_.clear();
    return true;
}

bool Renderer::ReadPixels(RgbaImage& out, std::string& error) {
    if (!context_) {
        error = lastError_.empty() ? "no frame drawn yet" : lastError_;
        return false;
    }
    return context_->ReadPixels(out, error);
}

bool Renderer::Screenshot(Engine& engine, int width, int height, const std::string& pngPath,
                          std::string& error) {
    if (!DrawFrame(engine, width, height)) {
        error = lastError_;
        return false;
    }
    RgbaImage image;
    if (!ReadPixels(image, error)) return false;
    return WritePng(pngPath, image, false, error);
}

// --- Host overlays ---

bool Renderer::DrawStatusLine(std::string_view text, unsigned framebuffer, int width, int height,
                              int bandHeight) {
    constexpr Color BandColor{0.12f, 0.11f, 0.10f, 1.0f};
    constexpr Color TextColor{0.93f, 0.91f, 0.86f, 1.0f};
    std::string error;
    if (!gpu_ || !context_ || !context_->MakeCurrent(error)) {
        lastError_ = gpu_ ? error : "no frame drawn yet";
        return false;
    }
    if (width <= 0 || height <= 0 || bandHeight <= 0) return true;  // nothing to cover
    Gpu& gpu = *gpu_;
    gpu.targetWidth = width;
    gpu.targetHeight = height;
    while (glGetError() != GL_NO_ERROR) {
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    const int bandPixels = std::min(bandHeight, height);
    const float band = static_cast<float>(bandPixels);
    gpu.SetClip(true, {0, 0, width, bandPixels});
    gpu.Fill({0.0f, 0.0f, static_cast<float>(width), band}, BandColor);
    if (gpu.atlas->HasFont()) {
        const TextMetrics& metrics = TextMetrics::Shared();
        // A line too long for the window is set smaller, down to 60 %, and then cut.
        const float margin = std::round(band * 0.4f);
        float size = std::min(band * 0.55f, MaxGlyphRasterPixels);
        float length = 0.0f;
        for (size_t at = 0; at < text.size();)
            length += metrics.Advance(DecodeUtf8(text, at), size);
        const float room = static_cast<float>(width) - 2.0f * margin;
        if (length > room && room > 0.0f) size *= std::max(0.6f, room / length);
        const float baseline =
            std::round((band - metrics.Ascender(size) - metrics.Descender(size)) * 0.5f);
        float pen = margin;
        for (size_t at = 0; at < text.size() && pen < static_cast<float>(width);) {
            const char32_t cp = DecodeUtf8(text, at);
            const float advance = metrics.Advance(cp, size);
            if (!IsBlank(cp) && advance > 0) {
                const AtlasGlyph& g = gpu.atlas->Get(cp, size, false, false);
                if (g.page >= 0) {
                    const float x0 = std::round(pen) + static_cast<float>(g.left);
                    const float top = baseline + static_cast<float>(g.top);
                    gpu.Quad({x0, top - static_cast<float>(g.height)},
                             {x0 + static_cast<float>(g.width), top}, {g.u0, g.v0, g.u1, g.v1},
                             TextColor, gpu.atlas->PageTexture(g.page), true);
                }
            }
            pen += advance;
        }
    }
    gpu.Flush();
    gpu.SetClip(false, {});
    glDisable(GL_SCISSOR_TEST);
    if (const GLenum e = glGetError(); e != GL_NO_ERROR) {
        lastError_ = "drawing the status line failed: " + GlErrorText(e);
        return false;
    }
    return true;
}

}  // namespace vesmara
