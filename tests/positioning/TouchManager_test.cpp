// TouchManager: the first touch's phase and position on a phone, the mouse standing in for it
// in the editor, and a touch taken into the world through a camera.
#include "positioning/TouchManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <vector>

#include "platform/engine.h"
#include "platform/mouse.h"
#include "shell/GuideTypes.h"

namespace vesmara {
namespace {

// Fills in the id, the position in pixels and the phase; the other fields of TouchPoint keep their
// defaults.
TouchPoint Finger(int id, float x, float y, TouchPhase phase) {
    TouchPoint t;
    t.fingerId = id;
    t.position = {x, y};
    t.phase = phase;
    return t;
}

// Checks each component on its own, so one run reports them all, with what naming the table row.
// The tolerance of 0.001 leaves room for float rounding in the rotations and tangents.
void ExpectNear(glm::vec3 seen, glm::vec3 want, const char* what) {
    EXPECT_NEAR(seen.x, want.x, 1e-3f) << what;
    EXPECT_NEAR(seen.y, want.y, 1e-3f) << what;
    EXPECT_NEAR(seen.z, want.z, 1e-3f) << what;
}

class TouchManagerTest : public ::testing::Test {
protected:
    // The editor mouse and TouchManager::TouchPosition are global and outlive a test, so both are
    // put back to a known state here. Without that, a result could depend on which test ran
    // before.
    TouchManagerTest() : resources_(std::filesystem::temp_directory_path()) {
        RegisterGuideTypes(registry_);
        engine_ = std::make_unique<Engine>(registry_, resources_, prefs_);
        EditorMouse().HostReset();
        TouchManager::TouchPosition = glm::vec3(0.0f);
    }
    // Undoes HostSetEditor(true), so a later test in this process does not start in editor mode.
    ~TouchManagerTest() override { EditorMouse().HostReset(); }

    // The engine makes the object, and the reference is to a component on it, so it must not be
    // used after engine_ is gone. Repeated calls add further objects with the same name; the tests
    // pass the camera on directly and never look it up.
    Camera& MakeCamera(glm::vec3 at, glm::quat rotation) {
        SceneObject* o = engine_->CreateObject("Camera");
        o->GetTransform().localPosition = at;
        o->GetTransform().localRotation = rotation;
        return o->AddComponent<Camera>();
    }

    Registry registry_;
    ResourceStore resources_;
    MemoryPreferences prefs_;
    // Declared last so that it is destroyed first: it was built with the registry, the resources
    // and the preferences above.
    std::unique_ptr<Engine> engine_;
};

TEST_F(TouchManagerTest, OnAPhoneTheFirstTouchsPhaseAndPositionCount) {
    struct Case {
        std::vector<TouchPoint> touches;
        TouchInfo info;
        glm::vec3 position;
    };
    const std::vector<Case> cases = {
        {{Finger(0, 10, 20, TouchPhase::Began)}, TouchInfo::Began, {10, 20, 0}},
        {{Finger(0, 11, 21, TouchPhase::Moved)}, TouchInfo::Moved, {11, 21, 0}},
        {{Finger(0, 11, 21, TouchPhase::Stationary)}, TouchInfo::Stationary, {11, 21, 0}},
        {{Finger(0, 12, 22, TouchPhase::Ended)}, TouchInfo::Ended, {12, 22, 0}},
        {{Finger(0, 13, 23, TouchPhase::Canceled)}, TouchInfo::Canceled, {13, 23, 0}},
        // Two fingers: only the first one in the list counts, whatever its id.
        {{Finger(7, 300, 400, TouchPhase::Stationary), Finger(1, 5, 6, TouchPhase::Began)},
         TouchInfo::Stationary,
         {300, 400, 0}},
    };
    for (const Case& c : cases) {
        engine_->Touch().HostSetTouches(c.touches);
        EXPECT_EQ(TouchManager::GetTouch(), c.info);
        ExpectNear(TouchManager::GetTouchPosition(), c.position, "position");
        // Holds because the GetTouchPosition call just before it stored the position; GetTouch
        // alone is not shown to do so.
        ExpectNear(TouchManager::TouchPosition, c.position, "stored");
    }
}

TEST_F(TouchManagerTest, WithoutATouchItIsNoneAtTheOriginAndTheLastPositionIsKept) {
    engine_->Touch().HostSetTouches({Finger(0, 50, 60, TouchPhase::Ended)});
    // Called for its side effect, which is to store (50, 60, 0) for the last check of this test.
    TouchManager::GetTouchPosition();
    engine_->Touch().HostSetTouches({});
    EXPECT_EQ(TouchManager::GetTouch(), TouchInfo::None);
    ExpectNear(TouchManager::GetTouchPosition(), {0, 0, 0}, "no touch");
    ExpectNear(TouchManager::TouchPosition, {50, 60, 0}, "kept");
}

TEST_F(TouchManagerTest, InTheEditorTheMouseButtonStandsInAndAHeldOneMoves) {
    EditorMouse().HostSetEditor(true);
    EditorMouse().HostSetPosition(640, 480);
    // Touches are not read in the editor.
    engine_->Touch().HostSetTouches({Finger(0, 1, 2, TouchPhase::Began)});
    struct Case {
        bool down, held, up;
        TouchInfo info;
    };
    // Where several flags are set, down wins over held and held over up: down with up is Began,
    // held with up is Moved.
    const Case cases[] = {
        {true, true, false, TouchInfo::Began},  {false, true, false, TouchInfo::Moved},
        {false, false, true, TouchInfo::Ended}, {false, false, false, TouchInfo::None},
        {true, false, true, TouchInfo::Began},  {false, true, true, TouchInfo::Moved},
    };
    for (const Case& c : cases) {
        EditorMouse().HostSetButton(c.down, c.held, c.up);
        EXPECT_EQ(TouchManager::GetTouch(), c.info) << c.down << c.held << c.up;
        // The pointer stays at (640, 480) throughout, yet with no button state set the position
        // comes back as zero.
        const glm::vec3 want = c.info == TouchInfo::None ? glm::vec3(0) : glm::vec3(640, 480, 0);
        ExpectNear(TouchManager::GetTouchPosition(), want, "mouse position");
    }
    // Still the zero set by the fixture's constructor, although the loop has just asked for the
    // position six times.
    ExpectNear(TouchManager::TouchPosition, {0, 0, 0}, "the editor stores nothing");
}

TEST_F(TouchManagerTest, ScreenPointsMapThroughTheCameraIntoTheWorld) {
    // Half of the 60 degree field of view: at distance d the view reaches d * tan30 above and
    // below its centre.
    const float tan30 = std::tan(glm::radians(30.0f));
    const glm::quat none(1, 0, 0, 0);
    // Turns forward from +z to +x and right from +x to -z. So 2 ahead moves x from 0 to 2, and the
    // right edge, 10 along -z, moves z from -10 to -20.
    const glm::quat yaw90 = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
    struct Case {
        const char* what;
        bool orthographic;
        glm::quat rotation;
        glm::vec4 viewport;
        // In pixels from the bottom left, with z the distance ahead of the camera.
        glm::vec3 screen;
        glm::vec3 world;
    };
    // A 1000 x 500 screen, the camera at (0, 0, -10), orthographic size 5, field of view 60.
    const std::vector<Case> cases = {
        {"ortho centre", true, none, {0, 0, 1, 1}, {500, 250, 0}, {0, 0, -10}},
        {"ortho top right", true, none, {0, 0, 1, 1}, {1000, 500, 0}, {10, 5, -10}},
        {"ortho bottom left, 3 ahead", true, none, {0, 0, 1, 1}, {0, 0, 3}, {-10, -5, -7}},
        {"ortho left half viewport", true, none, {0, 0, 0.5f, 1}, {500, 500, 0}, {5, 5, -10}},
        {"perspective at no distance", false, none, {0, 0, 1, 1}, {1000, 500, 0}, {0, 0, -10}},
        {"perspective corner 10 ahead",
         false,
         none,
         {0, 0, 1, 1},
         {1000, 500, 10},
         {20 * tan30, 10 * tan30, 0}},
        {"turned to +x", true, yaw90, {0, 0, 1, 1}, {500, 250, 2}, {2, 0, -10}},
        {"turned, right edge", true, yaw90, {0, 0, 1, 1}, {1000, 250, 0}, {0, 0, -20}},
    };
    for (const Case& c : cases) {
        Camera& cam = MakeCamera({0, 0, -10}, c.rotation);
        cam.orthographic = c.orthographic;
        // Orthographic size is half the view's height: 5 up and, at an aspect of 1000 / 500 = 2,
        // 10 sideways. With the left half as viewport the aspect is 500 / 500 = 1, so pixel (500,
        // 500) is its top right corner, at (5, 5).
        cam.orthographicSize = 5;
        cam.fieldOfView = 60;
        cam.viewport = c.viewport;
        ExpectNear(TouchManager::ScreenToWorldPoint(cam, c.screen, 1000, 500), c.world, c.what);
    }
}

TEST_F(TouchManagerTest, ATouchReachesTheWorldAtTheDisplaysSize) {
    engine_->GetDisplay().HostSetSize(1080, 2280);
    Camera& cam = MakeCamera({1, 2, 3}, glm::quat(1, 0, 0, 0));
    cam.orthographic = true;
    cam.orthographicSize = 10;
    engine_->Touch().HostSetTouches({Finger(0, 1080, 2280, TouchPhase::Began)});
    // Half the height is 10 and half the width 10 * 1080 / 2280 = 4.74, so the corner is at (5.74,
    // 12). A touch has z = 0, which keeps the point in the camera's own plane at z = 3.
    ExpectNear(TouchManager::GetTouchWorldPosition(cam), {1 + 10 * 1080.0f / 2280.0f, 12, 3},
               "top right corner");
    // With no touch the screen position is (0, 0, 0), which maps like a real touch on that corner;
    // GetTouch is what tells the two apart.
    engine_->Touch().HostSetTouches({});
    ExpectNear(TouchManager::GetTouchWorldPosition(cam), {1 - 10 * 1080.0f / 2280.0f, -8, 3},
               "no touch: the bottom left corner");
}

}  // namespace
}  // namespace vesmara
