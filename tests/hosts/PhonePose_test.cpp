#include "hosts/desktop/PhonePose.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/engine.h"
#include "platform/math.h"
#include "platform/platform_types.h"
#include "positioning/GyroCamera.h"
#include "positioning/GyroCamera2.h"

namespace vesmara {
namespace {

namespace fs = std::filesystem;

constexpr float Pi = 3.14159265f;

// Engine frame: x east, y up, z north. Where a camera at this heading and pitch looks, and its
// top, worked out from the angles alone.
glm::vec3 Forward(float heading, float pitch) {
    const float h = heading * Pi / 180.0f, p = pitch * Pi / 180.0f;
    return {std::sin(h) * std::cos(p), -std::sin(p), std::cos(h) * std::cos(p)};
}
glm::vec3 Top(float heading, float pitch) {
    const float h = heading * Pi / 180.0f, p = pitch * Pi / 180.0f;
    return {std::sin(h) * std::sin(p), std::cos(p), std::cos(h) * std::sin(p)};
}

TEST(PhonePose, DragTurnsRightAndLooksUpWithinLimits) {
    struct Case {
        const char* what;
        glm::vec2 start;  // heading, pitch
        glm::vec2 drag;   // window units
        glm::vec2 expected;
    };
    const Case cases[] = {
        {"right a quarter turn", {0, 0}, {360, 0}, {90, 0}},
        {"left past north wraps", {10, 0}, {-80, 0}, {350, 0}},
        {"up looks up", {0, 0}, {0, -80}, {0, -20}},
        {"down looks down", {0, 0}, {0, 80}, {0, 20}},
        {"down stops short of straight down", {0, 80}, {0, 400}, {0, 85}},
        {"up stops short of straight up", {0, -80}, {0, -400}, {0, -85}},
        {"many turns", {0, 0}, {4 * 1440 + 4, 0}, {1, 0}},
    };
    for (const Case& c : cases) {
        PhonePose pose;
        pose.Set(c.start.x, c.start.y);
        pose.Drag(c.drag);
        EXPECT_NEAR(pose.Heading(), c.expected.x, 1e-3) << c.what;
        EXPECT_NEAR(pose.Pitch(), c.expected.y, 1e-3) << c.what;
    }
    PhonePose pose;
    pose.Set(45, 10);
    pose.Set(NAN, INFINITY);  // ignored, both
    EXPECT_EQ(pose.Heading(), 45.0f);
    EXPECT_EQ(pose.Pitch(), 10.0f);
}

TEST(PhonePose, UprightPhoneFacingEastReadsAsAPhoneWould) {
    // The phone's right points south, its top up and its screen west, toward the person.
    PhonePose pose;
    pose.Set(90, 0);
    const PhoneReadings r = pose.Readings();
    const glm::vec3 right = r.attitude * glm::vec3(1, 0, 0);  // east, north, up
    const glm::vec3 top = r.attitude * glm::vec3(0, 1, 0);
    const glm::vec3 out = r.attitude * glm::vec3(0, 0, 1);
    EXPECT_NEAR(glm::distance(right, glm::vec3(0, -1, 0)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(top, glm::vec3(0, 0, 1)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(out, glm::vec3(-1, 0, 0)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(r.gravity, glm::vec3(0, -1, 0)), 0.0f, 1e-5f);
    // The field points north (to the phone's left: -x) and down (to its bottom: -y).
    EXPECT_LT(r.field.x, -1.0f);
    EXPECT_LT(r.field.y, -1.0f);
    EXPECT_NEAR(r.field.z, 0.0f, 1e-4f);
    EXPECT_EQ(r.headingDegrees, 90.0f);

    // Held in landscape-left the attitude and gravity stay in the screen's frame; the field is
    // in the phone's own frame, whose top points to the person's left (north here) and whose
    // right points up.
    pose.SetLandscape(true);
    const PhoneReadings l = pose.Readings();
    EXPECT_NEAR(glm::distance(l.gravity, r.gravity), 0.0f, 1e-5f);
    EXPECT_NEAR(l.field.x, r.field.y, 1e-4f);
    EXPECT_NEAR(l.field.y, -r.field.x, 1e-4f);
}

// A temporary resource folder with one screen per orientation camera; the readings of a pose
// are fed every frame as the desktop host feeds them.
class PoseDrivesCameras : public ::testing::Test {
protected:
    PoseDrivesCameras() {
        std::string pattern = (fs::temp_directory_path() / "vesmara-pose-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        root_ = pattern;
        Write("Scenes/Gyro", R"({"objects":[{"name":"Camera","components":[{"type":"Camera"},
            {"type":"GyroCamera"}]}]})");
        Write("Scenes/Gyro2", R"({"objects":[{"name":"Camera","components":[{"type":"Camera"},
            {"type":"GyroCamera2"}]}]})");
        RegisterPlatformTypes(registry_);
        registry_.Register<GyroCamera>("GyroCamera");
        registry_.Register<GyroCamera2>("GyroCamera2");
        resources_ = std::make_unique<ResourceStore>(root_);
    }
    ~PoseDrivesCameras() override {
        engine_.reset();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    void Write(const std::string& resource, const std::string& text) {
        const fs::path file = root_ / (resource + ".json");
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }

    // The camera's world rotation after `frames` frames of the pose's readings.
    glm::quat Run(const char* screen, const PhonePose& pose, int frames) {
        engine_.reset();  // the run's engine is the newest one alive: the old one goes first
        engine_ = std::make_unique<Engine>(registry_, *resources_, prefs_);
        Engine& e = *engine_;
        e.GetDisplay().HostSetOrientation(pose.Landscape() ? ScreenOrientation::LandscapeLeft
                                                           : ScreenOrientation::Portrait);
        if (!e.Launch(screen)) throw std::runtime_error("the screen does not load");
        for (int i = 0; i < frames; ++i) {
            const PhoneReadings r = pose.Readings();
            e.Gyro().HostSetAttitude(r.attitude, e.Time());
            e.Gyro().HostSetGravity(r.gravity, e.Time());
            e.GetCompass().HostSetReading(r.headingDegrees, r.headingDegrees, r.field, e.Time());
            e.Step();
        }
        SceneObject* camera = e.Find("Camera");
        if (!camera) throw std::runtime_error("no camera");
        return camera->WorldRotation();
    }

    fs::path root_;
    Registry registry_;
    std::unique_ptr<ResourceStore> resources_;
    MemoryPreferences prefs_;
    std::unique_ptr<Engine> engine_;
};

TEST_F(PoseDrivesCameras, BothCamerasLookWhereThePhoneLooks) {
    struct Case {
        float heading, pitch;
        bool landscape;
    };
    const Case cases[] = {
        {0, 0, false}, {90, 0, false}, {200, 30, false}, {315, -40, false},
        {0, 0, true},  {90, 20, true}, {250, -30, true},
    };
    for (const char* screen : {"Gyro", "Gyro2"}) {
        for (const Case& c : cases) {
            PhonePose pose;
            pose.Set(c.heading, c.pitch);
            pose.SetLandscape(c.landscape);
            const glm::quat q = Run(screen, pose, 120);
            const glm::vec3 forward = q * kForward, top = q * kUp;
            const std::string what = std::string(screen) + " heading " + std::to_string(c.heading) +
                                     " pitch " + std::to_string(c.pitch) +
                                     (c.landscape ? " landscape" : "");
            EXPECT_LT(glm::distance(forward, Forward(c.heading, c.pitch)), 2e-3f) << what;
            // Upright on the screen in either orientation: no roll.
            EXPECT_LT(glm::distance(top, Top(c.heading, c.pitch)), 2e-3f) << what;
        }
    }
}

}  // namespace
}  // namespace vesmara
