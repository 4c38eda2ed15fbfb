#include "render/Renderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/trigonometric.hpp>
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
constexpr Color ToggleMarkColor{0.2f, 0.2f, 0.2f, 1.0f};
constexpr float ToggleMarkFraction = 0.5f;  // of the shorter side of the toggle's rectangle
constexpr float CheckerCellPixels = 16.0f;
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

constexpr const char* UiVertexShader = R"(#version 300 es
layout(location = 0) in vec2 aPosition;  // pixels, origin bottom-left
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uTargetSize;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = vec4(aColor.rgb * aColor.a, aColor.a);
    gl_Position = vec4(aPosition / uTargetSize * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Textures hold premultiplied colour; glyph pages hold coverage in red.
constexpr const char* UiFragmentShader = R"(#version 300 es
precision mediump float;
uniform sampler2D uTexture;
uniform bool uCoverage;
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
void main() {
    vec4 t = texture(uTexture, vUv);
    fragColor = uCoverage ? vColor * t.r : vColor * t;
}
)";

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

constexpr const char* SolidVertexShader = R"(#version 300 es
layout(location = 0) in vec3 aPosition;  // world
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProjection;
out vec3 vNormal;
out vec4 vColor;
void main() {
    vNormal = aNormal;
    vColor = aColor;
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

constexpr const char* SolidFragmentShader = R"(#version 300 es
precision mediump float;
uniform vec3 uTowardSun;  // unit length
uniform float uSunShare;
uniform float uSkyAbove;
uniform float uSkyBelow;
in vec3 vNormal;
in vec4 vColor;
out vec4 fragColor;
void main() {
    vec3 n = normalize(vNormal);
    float sky = mix(uSkyBelow, uSkyAbove, n.y * 0.5 + 0.5);
    float light = sky + uSunShare * max(dot(n, uTowardSun), 0.0);
    fragColor = vec4(min(vColor.rgb * light, vec3(1.0)), 1.0);
}
)";

// Panorama spheres: a unit sphere scaled and placed by uModel; each fragment's direction from
// the centre picks the picture's texel. The gradients are taken from whichever of u and u + 0.5
// does not jump there, so the seam behind the viewer keeps full detail.
constexpr const char* SphereVertexShader = R"(#version 300 es
layout(location = 0) in vec3 aDirection;  // unit length, the sphere's own space
uniform mat4 uViewProjection;
uniform mat4 uModel;
out vec3 vDirection;
void main() {
    vDirection = aDirection;
    gl_Position = uViewProjection * uModel * vec4(aDirection, 1.0);
}
)";

constexpr const char* SphereFragmentShader = R"(#version 300 es
precision highp float;
uniform sampler2D uTexture;
uniform float uUvScale;  // above 1 for the placeholder, so its cells stay small
in vec3 vDirection;
out vec4 fragColor;
const float PI = 3.14159265358979;
void main() {
    vec3 d = normalize(vDirection);
    vec2 uv = vec2(0.5 + atan(d.x, d.z) / (2.0 * PI), 0.5 - asin(clamp(d.y, -1.0, 1.0)) / PI);
    vec2 shifted = vec2(fract(uv.x + 0.5), uv.y);
    vec2 dx = dFdx(uv), dy = dFdy(uv);
    vec2 sx = dFdx(shifted), sy = dFdy(shifted);
    if (abs(sx.x) < abs(dx.x)) dx.x = sx.x;
    if (abs(sy.x) < abs(dy.x)) dy.x = sy.x;
    // Near the poles a column spans less of the view: the u step shrinks with the latitude's
    // cosine, so the caps are not blurred with the rows below them.
    float shrink = sqrt(max(1.0 - d.y * d.y, 0.0));
    dx.x *= shrink;
    dy.x *= shrink;
    vec4 t = textureGrad(uTexture, uv * uUvScale, dx * uUvScale, dy * uUvScale);
    fragColor = vec4(t.rgb, 1.0);
}
)";

constexpr int SphereSlices = 48;  // around
constexpr int SphereStacks = 24;  // pole to pole
constexpr float PlaceholderRepeats = 32.0f;

// The unit sphere's triangles, three directions each.
std::vector<glm::vec3> UnitSphere() {
    std::vector<glm::vec3> out;
    const auto at = [](int slice, int stack) {
        const float lon = glm::two_pi<float>() * static_cast<float>(slice) / SphereSlices;
        const float lat =
            glm::half_pi<float>() - glm::pi<float>() * static_cast<float>(stack) / SphereStacks;
        return glm::vec3(std::cos(lat) * std::sin(lon), std::sin(lat),
                         std::cos(lat) * std::cos(lon));
    };
    for (int stack = 0; stack < SphereStacks; ++stack)
        for (int slice = 0; slice < SphereSlices; ++slice) {
            const glm::vec3 a = at(slice, stack), b = at(slice + 1, stack);
            const glm::vec3 c = at(slice, stack + 1), d = at(slice + 1, stack + 1);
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

// --- Geometry ---

struct Vertex {
    float x, y, u, v;
    uint8_t rgba[4];
};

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
        GLuint texture = 0;  // 0: draw the placeholder
    };

    GLuint uiProgram = 0;
    GLint uiTargetSize = -1, uiTexture = -1, uiCoverage = -1;
    GLuint skyProgram = 0;
    GLint skyForward = -1, skyRight = -1, skyUp = -1, skyZenith = -1, skyHorizon = -1,
          skyGround = -1;
    GLuint solidProgram = 0;
    GLint solidViewProjection = -1, solidTowardSun = -1, solidSunShare = -1, solidSkyAbove = -1,
          solidSkyBelow = -1;
    GLuint sphereProgram = 0;
    GLint sphereViewProjection = -1, sphereModel = -1, sphereTexture = -1, sphereUvScale = -1;
    GLuint vao = 0, vbo = 0;
    GLuint solidVao = 0, solidVbo = 0;
    GLuint sphereVao = 0, sphereVbo = 0;
    GLsizei sphereVertexCount = 0;
    std::vector<SolidVertex> solidVertices;  // this frame's, shared by every camera
    std::vector<PanoramaSphere*> spheres;    // this frame's
    GLuint white = 0, checker = 0;
    GLint maxTextureSize = 0;
    std::unique_ptr<GlyphAtlas> atlas;
    bool fontProblemLogged = false;
    bool atlasFullLogged = false;
    std::unordered_map<std::string, Picture> pictures;   // by resource root and sprite
    std::unordered_map<std::string, Picture> panoramas;  // by resource root and texture

    // The batch being filled: one texture, one kind, one clip.
    std::vector<Vertex> vertices;
    GLuint batchTexture = 0;
    bool batchCoverage = false;
    bool clipOn = false;
    PixelBox clip;
    int targetWidth = 0, targetHeight = 0;

    ~Gpu() {
        atlas.reset();
        for (const auto* cache : {&pictures, &panoramas})
            for (auto& [key, picture] : *cache)
                if (picture.texture) glDeleteTextures(1, &picture.texture);
        const GLuint textures[2] = {white, checker};
        glDeleteTextures(2, textures);
        const GLuint buffers[3] = {vbo, solidVbo, sphereVbo};
        glDeleteBuffers(3, buffers);
        const GLuint arrays[3] = {vao, solidVao, sphereVao};
        glDeleteVertexArrays(3, arrays);
        glDeleteProgram(sphereProgram);
        glDeleteProgram(uiProgram);
        glDeleteProgram(skyProgram);
        glDeleteProgram(solidProgram);
    }

    bool Init(std::string& error) {
        uiProgram = LinkProgram(UiVertexShader, UiFragmentShader, error);
        if (!uiProgram) return false;
        uiTargetSize = glGetUniformLocation(uiProgram, "uTargetSize");
        uiTexture = glGetUniformLocation(uiProgram, "uTexture");
        uiCoverage = glGetUniformLocation(uiProgram, "uCoverage");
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
        sphereProgram = LinkProgram(SphereVertexShader, SphereFragmentShader, error);
        if (!sphereProgram) return false;
        sphereViewProjection = glGetUniformLocation(sphereProgram, "uViewProjection");
        sphereModel = glGetUniformLocation(sphereProgram, "uModel");
        sphereTexture = glGetUniformLocation(sphereProgram, "uTexture");
        sphereUvScale = glGetUniformLocation(sphereProgram, "uUvScale");

        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        const auto at = [](size_t offset) { return reinterpret_cast<const void*>(offset); };
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), at(offsetof(Vertex, x)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), at(offsetof(Vertex, u)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                              at(offsetof(Vertex, rgba)));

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
        const std::vector<glm::vec3> sphere = UnitSphere();
        sphereVertexCount = static_cast<GLsizei>(sphere.size());
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sphere.size() * sizeof(glm::vec3)),
                     sphere.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(glm::vec3), at(0));
        glBindVertexArray(vao);

        const uint8_t whitePixel[4] = {255, 255, 255, 255};
        white = MakeTexture(1, 1, whitePixel, true);
        uint8_t cells[16];
        for (int i = 0; i < 4; ++i)
            std::copy_n((i == 0 || i == 3) ? CheckerMagenta : CheckerGrey, 4, cells + i * 4);
        checker = MakeTexture(2, 2, cells, true);
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);

        const TextMetrics& metrics = TextMetrics::Shared();
        atlas = std::make_unique<GlyphAtlas>(metrics.FontPath(), 0);
        if (const GLenum e = glGetError(); e != GL_NO_ERROR) {
            error = "setting up drawing failed: " + GlErrorText(e);
            return false;
        }
        return true;
    }

    // --- Batching ---

    void Flush() {
        if (vertices.empty()) return;
        glUseProgram(uiProgram);
        glUniform2f(uiTargetSize, static_cast<float>(targetWidth),
                    static_cast<float>(targetHeight));
        glUniform1i(uiTexture, 0);
        glUniform1i(uiCoverage, batchCoverage ? 1 : 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, batchTexture);
        if (clipOn) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(clip.x, clip.y, clip.width, clip.height);
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)),
                     vertices.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
        vertices.clear();
    }

    void SetClip(bool on, const PixelBox& box) {
        if (on == clipOn && (!on || box == clip)) return;
        Flush();
        clipOn = on;
        clip = box;
    }

    // A rectangle in pixels; (u0, v0) at its top-left corner.
    void Quad(glm::vec2 min, glm::vec2 max, glm::vec4 uv, Color color, GLuint texture,
              bool coverage) {
        if (texture != batchTexture || coverage != batchCoverage) {
            Flush();
            batchTexture = texture;
            batchCoverage = coverage;
        }
        const uint8_t c[4] = {Channel(color.r), Channel(color.g), Channel(color.b),
                              Channel(color.a)};
        if (c[3] == 0) return;
        const Vertex topLeft{min.x, max.y, uv.x, uv.y, {c[0], c[1], c[2], c[3]}};
        const Vertex topRight{max.x, max.y, uv.z, uv.y, {c[0], c[1], c[2], c[3]}};
        const Vertex bottomLeft{min.x, min.y, uv.x, uv.w, {c[0], c[1], c[2], c[3]}};
        const Vertex bottomRight{max.x, min.y, uv.z, uv.w, {c[0], c[1], c[2], c[3]}};
        vertices.insert(vertices.end(),
                        {topLeft, bottomLeft, topRight, topRight, bottomLeft, bottomRight});
    }

    void Fill(const Rect& r, Color color) {
        Quad(r.Min(), r.Max(), {0, 0, 1, 1}, color, white, false);
    }

    // The checker stays put on the screen, one cell every CheckerCellPixels.
    void Placeholder(const Rect& r) {
        const float cell = 2.0f * CheckerCellPixels;
        const glm::vec4 uv{r.x / cell, (r.y + r.height) / cell, (r.x + r.width) / cell, r.y / cell};
        Quad(r.Min(), r.Max(), uv, Color{}, checker, false);
    }

    // --- Pictures ---

    const Picture& PictureFor(Engine& engine, const std::string& sprite) {
        const ResourceStore& resources = engine.Resources();
        const std::string key = resources.Root().string() + '\n' + sprite;
        if (auto found = pictures.find(key); found != pictures.end()) return found->second;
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
                for (size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
                    const unsigned a = image.pixels[i + 3];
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
        return pictures.emplace(key, picture).first->second;
    }

    // An equirectangular picture, wrapping around in longitude; no texture when it cannot be
    // had (one log line a picture).
    const Picture& PanoramaFor(Engine& engine, const std::string& path) {
        const ResourceStore& resources = engine.Resources();
        const std::string key = resources.Root().string() + '\n' + path;
        if (auto found = panoramas.find(key); found != panoramas.end()) return found->second;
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
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        }
        if (!picture.texture)
            engine.GetLog().Warn("panorama \"" + path + "\": " + problem +
                                 "; drawn as a placeholder");
        return panoramas.emplace(key, picture).first->second;
    }

    // --- Cameras ---

    void DrawCameras(Engine& engine) {
        std::vector<Camera*> cameras;
        for (const auto& root : engine.Roots()) CollectCameras(*root, cameras);
        std::stable_sort(cameras.begin(), cameras.end(),
                         [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
        if (cameras.empty()) return;
        spheres.clear();
        for (const auto& root : engine.Roots()) CollectSpheres(*root, spheres);
        for (const PanoramaSphere* sphere : spheres) PanoramaFor(engine, sphere->texture);
        solidVertices.clear();
        for (const auto& root : engine.Roots()) CollectSolids(*root, solidVertices);
        if (!solidVertices.empty()) {
            glBindBuffer(GL_ARRAY_BUFFER, solidVbo);
            glBufferData(GL_ARRAY_BUFFER,
                         static_cast<GLsizeiptr>(solidVertices.size() * sizeof(SolidVertex)),
                         solidVertices.data(), GL_STREAM_DRAW);
        }
        for (Camera* camera : cameras) {
            const glm::vec4 v = camera->viewport;
            const float x0 = Fraction(v.x), y0 = Fraction(v.y);
            const float x1 = Fraction(v.x + v.z), y1 = Fraction(v.y + v.w);
            const float w = static_cast<float>(targetWidth), h = static_cast<float>(targetHeight);
            const PixelBox box = PixelsOf({x0 * w, y0 * h, (x1 - x0) * w, (y1 - y0) * h});
            if (box.width <= 0 || box.height <= 0) continue;
            glViewport(box.x, box.y, box.width, box.height);
            glEnable(GL_SCISSOR_TEST);
            glScissor(box.x, box.y, box.width, box.height);
            const Color bg = camera->background;
            const float aspect = static_cast<float>(box.width) / static_cast<float>(box.height);
            switch (camera->clearFlags) {
                case CameraClear::SolidColor:
                    glClearColor(bg.r, bg.g, bg.b, 1.0f);
                    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                    break;
                case CameraClear::Skybox:
                    glClear(GL_DEPTH_BUFFER_BIT);
                    DrawSky(*camera, aspect);
                    break;
                case CameraClear::Depth:
                    glClear(GL_DEPTH_BUFFER_BIT);
                    break;
                case CameraClear::Nothing:
                    break;
            }
            DrawSolids(*camera, aspect);
            DrawSpheres(engine, *camera, aspect);
        }
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, targetWidth, targetHeight);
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

    void DrawSpheres(Engine& engine, const Camera& camera, float aspect) {
        if (spheres.empty()) return;
        const glm::mat4 viewProjection = ViewProjection(camera, aspect);
        glUseProgram(sphereProgram);
        glUniformMatrix4fv(sphereViewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
        glUniform1i(sphereTexture, 0);
        glActiveTexture(GL_TEXTURE0);
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
        glBindVertexArray(sphereVao);
        for (const PanoramaSphere* sphere : spheres) {
            const float radius = std::abs(sphere->radius);
            if (!(radius > 0.0f) || !std::isfinite(radius)) continue;
            const glm::mat4 model = glm::scale(sphere->Owner().LocalToWorld(), glm::vec3(radius));
            glUniformMatrix4fv(sphereModel, 1, GL_FALSE, glm::value_ptr(model));
            const GLuint texture = PanoramaFor(engine, sphere->texture).texture;
            glUniform1f(sphereUvScale, texture ? 1.0f : PlaceholderRepeats);
            glBindTexture(GL_TEXTURE_2D, texture ? texture : checker);
            glDrawArrays(GL_TRIANGLES, 0, sphereVertexCount);
        }
        glBindVertexArray(vao);
        glDisable(GL_DEPTH_TEST);
    }

    static void CollectSolids(SceneObject& o, std::vector<SolidVertex>& out) {
        if (!o.ActiveInHierarchy()) return;
        const glm::mat4 world = o.LocalToWorld();
        for (const auto& c : o.Components())
            if (auto* solid = dynamic_cast<Solid*>(c.get());
                solid && !solid->Destroyed() && solid->Enabled())
                AppendSolid(solid->shape, solid->size, solid->color, world, out);
        for (const auto& child : o.Children()) CollectSolids(*child, out);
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
        if (solidVertices.empty()) return;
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
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(solidVertices.size()));
        glBindVertexArray(vao);
        glDisable(GL_DEPTH_TEST);
    }

    void DrawSky(const Camera& camera, float aspect) {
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
        glDisable(GL_DEPTH_TEST);
        glBindVertexArray(vao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }

    // --- Interface ---

    void DrawUi(Engine& engine, const std::vector<Ref<Component>>& held) {
        glViewport(0, 0, targetWidth, targetHeight);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);  // premultiplied colour
        if (atlas->Full()) atlas->Clear();            // room again for this frame's glyphs
        clipOn = false;
        for (const UiElement& e : CollectUiElements(engine)) {
            if (e.clipped) {
                if (!Drawable(e.clip)) continue;
                SetClip(true, PixelsOf(e.clip));
            } else {
                SetClip(false, {});
            }
            DrawElement(engine, e, TintOf(e, held));
        }
        Flush();
        glDisable(GL_SCISSOR_TEST);
        if (atlas->Full() && !atlasFullLogged) {
            atlasFullLogged = true;
            engine.GetLog().Warn("glyph atlas full: some text was not drawn this frame");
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

    void DrawElement(Engine& engine, const UiElement& e, Color tint) {
        const SceneObject& o = *e.object;
        const Rect& r = e.screenRect;
        if (const Image* image = o.GetComponent<Image>();
            image && image->Enabled() && Drawable(r)) {
            if (image->sprite.empty()) {
                Fill(r, Times(image->color, tint));
            } else if (const Picture& p = PictureFor(engine, image->sprite); p.texture) {
                Quad(r.Min(), r.Max(), {0, 0, 1, 1}, Times(image->color, tint), p.texture, false);
            } else {
                Placeholder(r);
            }
        }
        if (const Label* label = o.GetComponent<Label>(); label && label->Enabled())
            DrawLabel(engine, *label, e, tint);
        if (const Toggle* toggle = o.GetComponent<Toggle>();
            toggle && toggle->Enabled() && toggle->isOn && Drawable(r)) {
            const float side = std::min(r.width, r.height) * ToggleMarkFraction;
            const glm::vec2 c = r.Center();
            Fill({c.x - side * 0.5f, c.y - side * 0.5f, side, side}, Times(ToggleMarkColor, tint));
        }
    }

    // How the label's own layout coordinates land in pixels.
    static PixelMap LabelPixelMap(const UiElement& e, Rect& local) {
        PixelMap map;
        if (const auto* rt = e.object->GetComponent<RectTransform>()) {
            const RectPlacement placement = rt->Placement();
            const float factor = rt->ScaleFactor();
            local = placement.local;
            map.scale = placement.frame.scale * factor;
            map.offset = placement.frame.offset * factor;
        } else {  // a root canvas object: the whole canvas
            const float factor = e.canvas ? e.canvas->ScaleFactor() : 1.0f;
            local = {0.0f, 0.0f, e.screenRect.width / factor, e.screenRect.height / factor};
            map.scale = glm::vec2(factor);
            map.offset = e.screenRect.Min();
        }
        return map;
    }

    void DrawLabel(Engine& engine, const Label& label, const UiElement& e, Color tint) {
        if (label.fontSize <= 0 || label.text.empty()) return;
        Rect local;
        const PixelMap map = LabelPixelMap(e, local);
        if (!(std::abs(map.scale.x) > 0) || !(std::abs(map.scale.y) > 0)) return;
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
                    Fill({penPixel, baselinePixel, w, ascender * std::abs(map.scale.y) * 0.7f},
                         color);
                    continue;
                }
                const AtlasGlyph& g = atlas->Get(cp, rasterSize, style.bold, style.italic);
                if (g.page < 0) continue;
                const float x0 = std::round(penPixel) + static_cast<float>(g.left) * stretchX;
                const float top = baselinePixel + static_cast<float>(g.top) * enlarge;
                Quad({x0, top - static_cast<float>(g.height) * enlarge},
                     {x0 + static_cast<float>(g.width) * stretchX, top}, {g.u0, g.v0, g.u1, g.v1},
                     color, atlas->PageTexture(g.page), true);
            }
        }
    }
};

Renderer::Renderer() = default;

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
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepthf(1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gpu.DrawCameras(engine);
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

}  // namespace vesmara
