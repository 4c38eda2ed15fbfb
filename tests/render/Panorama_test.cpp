/*
 * Checks how six cube faces become one equirectangular panorama, how a camera is turned to each
 * face, and how a sphere carrying a panorama looks from its centre. The resampling and rotation
 * tests work on values in memory and need no graphics context. The sphere tests write a scene into
 * a temporary folder, launch an engine on it, draw with one renderer shared by the suite and read
 * the pixels back. In them Show has to come before Look, and image_ holds the frame of the latest
 * Look. They are skipped where no offscreen context can be made.
 */
#include "render/Panorama.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/mesh.h"
#include "platform/platform_types.h"
#include "render/GlContext.h"
#include "render/PngImage.h"
#include "render/Renderer.h"

namespace vesmara {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A colour without its alpha. The defaulted equality also provides the != that EXPECT_NE uses.
struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// Lets GoogleTest print a colour readably when a check fails; it finds the operator because it
// sits in the same namespace as Rgb.
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << '(' << c.r << ", " << c.g << ", " << c.b << ')';
}

// Flat colours, one a face, in CubeFace order.
constexpr Rgb FaceColours[CubeFaceCount] = {
    {220, 40, 40},    // +x
    {40, 220, 220},   // -x
    {240, 240, 240},  // +y
    {30, 30, 30},     // -y
    {40, 200, 40},    // +z
    {40, 40, 220},    // -z
};

// Builds a square, opaque image of side * side pixels, four bytes each, in one colour.
RgbaImage Flat(int side, Rgb c) {
    RgbaImage image;
    image.width = image.height = side;
    for (int i = 0; i < side * side; ++i)
        image.pixels.insert(
            image.pixels.end(),
            {static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.b), 255});
    return image;
}

Rgb At(const RgbaImage& image, int x, int y) {
    const uint8_t* p = image.At(x, y);
    return {p[0], p[1], p[2]};
}

// --- Resampling ---

TEST(CubeToEquirect, EachDirectionTakesItsFacesColour) {
    std::array<RgbaImage, CubeFaceCount> faces;
    // Indexes faces and colours by the same number, so the colour table has to stay in the order
    // of CubeFace.
    for (int f = 0; f < CubeFaceCount; ++f) faces[static_cast<size_t>(f)] = Flat(8, FaceColours[f]);
    const RgbaImage pano = CubeToEquirect(faces, 256);
    ASSERT_EQ(pano.width, 256);
    ASSERT_EQ(pano.height, 128);
    const auto face = [](CubeFace f) { return FaceColours[static_cast<int>(f)]; };
    // 256 columns span 360 degrees with forward in the middle, so 64 columns are a quarter turn:
    // column 192 looks right, column 64 left, and both edges look behind.
    EXPECT_EQ(At(pano, 128, 64), face(CubeFace::PosZ)) << "forward, at the centre";
    EXPECT_EQ(At(pano, 192, 64), face(CubeFace::PosX)) << "right quarter";
    EXPECT_EQ(At(pano, 64, 64), face(CubeFace::NegX)) << "left quarter";
    EXPECT_EQ(At(pano, 0, 64), face(CubeFace::NegZ)) << "behind, left edge";
    EXPECT_EQ(At(pano, 255, 64), face(CubeFace::NegZ)) << "behind, right edge";
    // The top row lies within a degree of straight up, so whatever the longitude, the direction
    // falls on the top face.
    for (int x : {0, 77, 128, 200})
        EXPECT_EQ(At(pano, x, 0), face(CubeFace::PosY)) << "straight up, column " << x;
    for (int x : {0, 77, 128, 200})
        EXPECT_EQ(At(pano, x, 127), face(CubeFace::NegY)) << "straight down, column " << x;
    // 30 degrees above the horizon ahead is still the front face; 60 degrees is the top.
    EXPECT_EQ(At(pano, 128, 64 - 21), face(CubeFace::PosZ));
    // A row is 180 / 128 = 1.41 degrees, so 21 rows up is about 30 degrees and 43 rows about 60.
    // Straight ahead, the front face gives way to the top one at 45.
    EXPECT_EQ(At(pano, 128, 64 - 43), face(CubeFace::PosY));
}

TEST(CubeToEquirect, PointsWithinAFaceKeepTheirPlace) {
    // A front face whose left half is red and right half blue, top quarter white: the
    // panorama must not mirror or flip it.
    std::array<RgbaImage, CubeFaceCount> faces;
    // The other faces are black, so a sample that strays off the front face matches none of the
    // expected colours.
    for (int f = 0; f < CubeFaceCount; ++f) faces[static_cast<size_t>(f)] = Flat(64, {0, 0, 0});
    RgbaImage& front = faces[static_cast<size_t>(CubeFace::PosZ)];
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = front.pixels.data() + (y * 64 + x) * 4;
            // The white band is tested first, so it covers the top 16 rows across both halves.
            const Rgb c = y < 16 ? Rgb{255, 255, 255} : x < 32 ? Rgb{255, 0, 0} : Rgb{0, 0, 255};
            p[0] = static_cast<uint8_t>(c.r), p[1] = static_cast<uint8_t>(c.g);
            p[2] = static_cast<uint8_t>(c.b);
        }
    const RgbaImage pano = CubeToEquirect(faces, 512);
    ASSERT_EQ(pano.width, 512);
    // 20 degrees left and right of forward at the horizon; 35 degrees up ahead: the top band
    // of the face (tan 35 = 0.70 > 0.5).
    EXPECT_EQ(At(pano, 256 - 28, 128), (Rgb{255, 0, 0}));
    // 512 columns over 360 degrees give 1.42 a degree, so 28 columns are about 20 degrees. That is
    // tan 20 = 0.36 of the way from the middle of the face to its edge, well clear of the seam
    // between red and blue.
    EXPECT_EQ(At(pano, 256 + 28, 128), (Rgb{0, 0, 255}));
    EXPECT_EQ(At(pano, 256, 128 - 50), (Rgb{255, 255, 255}));
}

TEST(CubeToEquirect, RefusesMismatchedFacesAndOddWidths) {
    std::array<RgbaImage, CubeFaceCount> faces;
    for (int f = 0; f < CubeFaceCount; ++f) faces[static_cast<size_t>(f)] = Flat(8, {1, 2, 3});
    // A refusal shows as an image of width 0, not as an exception.
    EXPECT_EQ(CubeToEquirect(faces, 255).width, 0);
    EXPECT_EQ(CubeToEquirect(faces, 0).width, 0);
    // One face of another size is enough. The width of 256 is accepted in the first test, so here
    // only the face can be the cause.
    faces[3] = Flat(4, {1, 2, 3});
    EXPECT_EQ(CubeToEquirect(faces, 256).width, 0);
}

TEST(CubeFaces, RotationsTurnTheCameraToEachFace) {
    for (int f = 0; f < CubeFaceCount; ++f) {
        const CubeFace face = static_cast<CubeFace>(f);
        const glm::quat q = FaceRotation(face);
        const CubeFaceBasis& b = BasisOf(face);
        // Forward alone would leave the roll about the viewing axis open; checking up and right as
        // well fixes it and rules out a mirrored basis.
        EXPECT_LT(glm::distance(q * glm::vec3(0, 0, 1), b.forward), 1e-5f) << "face " << f;
        EXPECT_LT(glm::distance(q * glm::vec3(0, 1, 0), b.up), 1e-5f) << "face " << f;
        EXPECT_LT(glm::distance(q * glm::vec3(1, 0, 0), b.right), 1e-5f) << "face " << f;
    }
}

// --- A sphere seen from inside ---

// Quarters of longitude: ahead green, right red, behind blue, left yellow; a white cap above
// 60 degrees and a black one below -60.
RgbaImage QuarterPanorama() {
    RgbaImage image;
    image.width = 256;
    image.height = 128;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            // Longitude and latitude are taken at pixel centres: column 0 is -179.3 degrees,
            // column 128 is +0.7 and row 0 is 89.3 up.
            const float lon = (static_cast<float>(x) + 0.5f) / 256.0f * 360.0f - 180.0f;
            const float lat = 90.0f - (static_cast<float>(y) + 0.5f) / 128.0f * 180.0f;
            // Behind lies at both ends of the picture, so it is chosen by the size of the
            // longitude before its sign decides between right and left.
            Rgb c = std::abs(lon) < 45.0f    ? Rgb{0, 200, 0}
                    : std::abs(lon) > 135.0f ? Rgb{0, 0, 200}
                    : lon > 0.0f             ? Rgb{200, 0, 0}
                                             : Rgb{200, 200, 0};
            // The caps come after the quarters and replace them at any longitude.
            if (lat > 60.0f) c = {255, 255, 255};
            if (lat < -60.0f) c = {0, 0, 0};
            image.pixels.insert(image.pixels.end(),
                                {static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g),
                                 static_cast<uint8_t>(c.b), 255});
        }
    return image;
}

class PanoramaSphereTest : public ::testing::Test {
protected:
    // The context and the renderer are made once for the suite. On failure only the error text is
    // kept, and SetUp turns it into a skip for each test.
    static void SetUpTestSuite() {
        std::string error;
        if (!GlContext::Create(16, 16, error)) {
            unavailable_ = new std::string(error);
            return;
        }
        // Made only after the context exists, since a renderer needs one to issue its OpenGL
        // calls.
        renderer_ = new Renderer;
    }
    static void TearDownTestSuite() {
        // Either pointer may be null here, depending on whether a context was made; deleting null
        // does nothing.
        delete renderer_;
        renderer_ = nullptr;
        delete unavailable_;
        unavailable_ = nullptr;
    }
    void SetUp() override {
        if (unavailable_) GTEST_SKIP() << "no OpenGL ES offscreen context here: " << *unavailable_;
        // mkdtemp writes the folder's real name over the X characters, so it needs a string it can
        // modify.
        std::string pattern = (fs::temp_directory_path() / "vesmara-panorama-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        root_ = pattern;
        RegisterPlatformTypes(types_);
    }
    void TearDown() override {
        // The engine goes first because it was built on the resource store.
        engine_.reset();
        resources_.reset();
        std::error_code ec;
        // TearDown also runs after a skip, when root_ is still empty. The error code keeps a
        // failed removal from throwing.
        if (!root_.empty()) fs::remove_all(root_, ec);
    }

    // A sphere with `texture` about the origin and a camera at its centre; a red box 3 m
    // ahead on the left, inside the sphere, shows that the model still draws in front of it.
    void Show(const std::string& texture) {
        // Components need the extra pair of braces: it makes them an array holding one object. The
        // magenta background occurs nowhere in the quarter panorama, so a gap in the sphere would
        // show up.
        const json objects = json::array(
            {{{"name", "Eye"},
              {"components",
               {{{"type", "Camera"},
                 {"fieldOfView", 60},
                 {"clearFlags", "SolidColor"},
                 {"background", "#FF00FF"}}}}},
             {{"name", "Sphere"},
              {"components", {{{"type", "PanoramaSphere"}, {"texture", texture}, {"radius", 20}}}}},
             {{"name", "Marker"},
              {"position", {-1.2, -0.5, 3}},
              {"components",
               {{{"type", "Solid"},
                 {"shape", "Box"},
                 {"size", {0.5, 1, 0.5}},
                 {"color", "#FF0000"}}}}}});
        fs::create_directories(root_ / "Scenes");
        // The temporary stream is closed at the end of this statement, so the scene is complete on
        // disk before Launch reads it.
        std::ofstream(root_ / "Scenes/Shot.json") << json{{"objects", objects}}.dump();
        resources_ = std::make_unique<ResourceStore>(root_);
        engine_ = std::make_unique<Engine>(types_, *resources_, prefs_);
        // Added before the launch, so that lines logged while the scene loads are caught too. Each
        // is copied into a string, as the view need not outlive the call.
        engine_->GetLog().AddListener(
            [this](LogLevel, std::string_view line) { log_.emplace_back(line); });
        engine_->GetDisplay().HostSetSize(96, 96);
        ASSERT_TRUE(engine_->Launch("Shot")) << (log_.empty() ? "" : log_.back());
        engine_->Step();
    }

    // The centre pixel seen looking along `forward` (up +y, or +z/-z when looking up/down).
    Rgb Look(glm::vec3 forward, glm::vec3 up = {0, 1, 0}) {
        SceneObject* eye = engine_->FindIncludingInactive("Eye");
        const glm::vec3 f = glm::normalize(forward);
        // Needs up to be a unit vector at right angles to forward. Parallel to it, the product
        // would be zero, which is why looks straight up or down pass their own up.
        const glm::vec3 right = glm::cross(up, f);
        // The matrix columns are where the camera's x, y and z axes end up: right, up and forward.
        eye->SetWorldRotation(glm::quat_cast(glm::mat3(right, glm::cross(f, right), f)));
        EXPECT_TRUE(renderer_->DrawFrame(*engine_, 96, 96)) << renderer_->LastError();
        std::string error;
        // Fills image_, which the tests go on to scan; the next Look overwrites it.
        EXPECT_TRUE(renderer_->ReadPixels(image_, error)) << error;
        return At(image_, 48, 48);
    }

    // Allows each channel to be off by 6, little beside the 200 or more that separates the
    // quarters' colours in at least one channel. It is static so that EXPECT_PRED2 can take it as
    // a plain function.
    static bool Near(Rgb a, Rgb b) {
        return std::abs(a.r - b.r) <= 6 && std::abs(a.g - b.g) <= 6 && std::abs(a.b - b.b) <= 6;
    }

    static Renderer* renderer_;
    // Null when the context was made, otherwise the reason it could not be.
    static std::string* unavailable_;
    fs::path root_;
    Registry types_;
    MemoryPreferences prefs_;
    std::unique_ptr<ResourceStore> resources_;
    std::unique_ptr<Engine> engine_;
    std::vector<std::string> log_;
    RgbaImage image_;
};

Renderer* PanoramaSphereTest::renderer_ = nullptr;
std::string* PanoramaSphereTest::unavailable_ = nullptr;

TEST_F(PanoramaSphereTest, CameraAtTheCentreSeesTheTextureInEachDirection) {
    fs::create_directories(root_ / "Panoramas");
    std::string error;
    ASSERT_TRUE(
        WritePng((root_ / "Panoramas/Quarters.png").string(), QuarterPanorama(), false, error))
        << error;
    // The texture is named relative to the root and without its .png ending.
    Show("Panoramas/Quarters");
    EXPECT_PRED2(Near, Look({0, 0, 1}), (Rgb{0, 200, 0})) << "ahead";
    EXPECT_PRED2(Near, Look({1, 0, 0}), (Rgb{200, 0, 0})) << "right";
    EXPECT_PRED2(Near, Look({0, 0, -1}), (Rgb{0, 0, 200})) << "behind";
    EXPECT_PRED2(Near, Look({-1, 0, 0}), (Rgb{200, 200, 0})) << "left";
    EXPECT_PRED2(Near, Look({0, 1, 0}, {0, 0, -1}), (Rgb{255, 255, 255})) << "up";
    EXPECT_PRED2(Near, Look({0, -1, 0}, {0, 0, 1}), (Rgb{0, 0, 0})) << "down";
    // Looking ahead, the boundary between ahead and right lies 45 degrees to the right: past
    // the 30-degree edge of a 60-degree view, so the whole row is green but the marker, and
    // no pixel shows the camera's clear colour.
    Look({0, 0, 1});
    int red = 0;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) {
            const Rgb c = At(image_, x, y);
            EXPECT_NE(c, (Rgb{255, 0, 255})) << "background at " << x << "," << y;
            // The limits are loose so that shaded red still counts, while yellow and white fail on
            // green, and blue and green fail on red.
            if (c.r > 100 && c.g < 60 && c.b < 60) ++red;
        }
    EXPECT_GT(red, 20) << "the box inside the sphere is hidden by it";
    // 32 pixels right of centre is about 21 degrees, still in the green quarter and on the side
    // away from the box.
    EXPECT_PRED2(Near, At(image_, 80, 48), (Rgb{0, 200, 0}));
    // The message is built only if the check fails, and then log_ has a first line to show.
    EXPECT_TRUE(log_.empty()) << log_.front();
}

TEST_F(PanoramaSphereTest, MissingTextureDrawsThePlaceholderWithOneLogLine) {
    Show("Panoramas/Nowhere");
    const Rgb c = Look({0, 0, 1});
    // The centre pixel may fall on a square of either colour, so both are accepted.
    const bool checker = Near(c, {255, 0, 255}) || Near(c, {128, 128, 128});
    EXPECT_TRUE(checker) << c;
    // Both checker colours appear: a pattern, not a flat fill.
    int magenta = 0, grey = 0;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) {
            // A match counts as 1. Magenta is also the camera's clear colour, so it is the grey
            // count that ties the picture to the placeholder.
            magenta += Near(At(image_, x, y), {255, 0, 255});
            grey += Near(At(image_, x, y), {128, 128, 128});
        }
    EXPECT_GT(magenta, 100);
    EXPECT_GT(grey, 100);
    // Draws a second frame, so that a message repeated with every draw would make the count below
    // exceed one.
    Look({1, 0, 0});
    const auto lines = std::count_if(log_.begin(), log_.end(), [](const std::string& l) {
        return l.find("\"Panoramas/Nowhere\"") != std::string::npos;
    });
    EXPECT_EQ(lines, 1);
}

}  // namespace
}  // namespace vesmara
