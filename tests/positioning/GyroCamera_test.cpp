#include "positioning/GyroCamera.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/math.h"
#include "platform/platform_types.h"
#include "platform/ui.h"
#include "positioning/GyroCamera2.h"

namespace vesmara {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kTol = 1e-4f;

// Sensor frame (right-handed): x to the phone's right, y to its top, z out of the screen; the
// attitude turns the phone's axes onto east, north and up. Turns follow the right-hand rule.
constexpr glm::vec3 kPhoneRight{1.0f, 0.0f, 0.0f};
constexpr glm::vec3 kPhoneTop{0.0f, 1.0f, 0.0f};
constexpr glm::vec3 kPhoneOut{0.0f, 0.0f, 1.0f};
glm::quat PhoneTurn(float degrees, glm::vec3 axis) {
    return AngleAxis(degrees, axis);
}

// Engine frame: x east, y up, z north. What the camera sees, as forward and up directions.
glm::quat Looking(glm::vec3 forward, glm::vec3 up) {
    return LookRotation(forward, up);
}
constexpr glm::vec3 kEast{1.0f, 0.0f, 0.0f};
constexpr glm::vec3 kWest{-1.0f, 0.0f, 0.0f};
constexpr glm::vec3 kUpward{0.0f, 1.0f, 0.0f};
constexpr glm::vec3 kDown{0.0f, -1.0f, 0.0f};
constexpr glm::vec3 kNorth{0.0f, 0.0f, 1.0f};
constexpr glm::vec3 kSouth{0.0f, 0.0f, -1.0f};

// The magnetic field in the phone's frame for a phone lying face up with its top toward
// magnetic north, then turned; it points north and down into the ground.
constexpr glm::vec3 kFieldTopNorth{0.0f, 20.0f, -40.0f};
constexpr glm::vec3 kFieldTopEast{-20.0f, 0.0f, -40.0f};
constexpr glm::vec3 kGravityFaceUp{0.0f, 0.0f, -1.0f};

// A temporary resource folder with small screens holding one orientation camera each, and one
// engine at 60 frames a second.
class OrientationFixture : public ::testing::Test {
protected:
    OrientationFixture() {
        std::string pattern = (fs::temp_directory_path() / "vesmara-gyro-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        root_ = pattern;
        Write("Scenes/Gyro", R"({"objects":[
            {"name":"Camera","components":[{"type":"Camera"},
                {"type":"GyroCamera","GyroStatus":"status"}]},
            {"name":"Status","id":"status","components":[{"type":"Label"}]}]})");
        Write("Scenes/GyroStored", R"({"objects":[
            {"name":"Camera","components":[{"type":"Camera"},
                {"type":"GyroCamera","targetQuaternion":[0,0.38268343,0,0.9238795]}]}]})");
        Write("Scenes/Gyro2", R"({"objects":[
            {"name":"Camera","components":[{"type":"Camera"},
                {"type":"GyroCamera2","GyroStatus":"status"}]},
            {"name":"Status","id":"status","components":[{"type":"Label"}]}]})");
        Write("Scenes/Plain", R"({"objects":[{"name":"Plain"}]})");
        RegisterPlatformTypes(registry_);
        registry_.Register<GyroCamera>("GyroCamera");
        registry_.Register<GyroCamera2>("GyroCamera2");
        resources_ = std::make_unique<ResourceStore>(root_);
        prefs_ = std::make_unique<PreferenceFile>(root_ / "prefs.xml");
        NewEngine();
    }
    ~OrientationFixture() override {
        engine_.reset();
        GyroCamera2::HostSetAndroid(true);
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    void Write(const std::string& resource, std::string_view text) {
        const fs::path file = root_ / (resource + ".json");
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }

    void NewEngine() {
        engine_.reset();
        log_.clear();
        engine_ = std::make_unique<Engine>(registry_, *resources_, *prefs_);
        engine_->GetLog().AddListener(
            [this](LogLevel, std::string_view line) { log_.emplace_back(line); });
    }

    void Launch(std::string_view screen) { ASSERT_TRUE(engine_->Launch(screen)); }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) engine_->Step();
    }
    // Steps until the frame before `seconds`: the next step runs at that time.
    void RunUntilBefore(double seconds) {
        while (engine_->Time() + 1.0 / engine_->FramesPerSecond() < seconds - 1e-9) engine_->Step();
    }

    Engine& E() { return *engine_; }
    Gyroscope& Gyro() { return engine_->Gyro(); }
    Compass& GetCompass() { return engine_->GetCompass(); }
    // Readings timestamped now, as the phone reports them.
    void Attitude(glm::quat q) { Gyro().HostSetAttitude(q, E().Time()); }
    void Gravity(glm::vec3 g) { Gyro().HostSetGravity(g, E().Time()); }
    void Reading(float magnetic, glm::vec3 raw, float trueHeading = 0.0f) {
        GetCompass().HostSetReading(magnetic, trueHeading, raw, E().Time());
    }

    SceneObject& CameraObject() {
        SceneObject* o = E().Find("Camera");
        if (!o) throw std::runtime_error("no camera");
        return *o;
    }
    glm::quat& Local() { return CameraObject().GetTransform().localRotation; }
    Label& Status() {
        SceneObject* o = E().FindIncludingInactive("Status");
        if (!o || !o->GetComponent<Label>()) throw std::runtime_error("no status label");
        return *o->GetComponent<Label>();
    }
    template <class T>
    T& Cam() {
        T* c = CameraObject().GetComponent<T>();
        if (!c) throw std::runtime_error("no orientation camera");
        return *c;
    }

    // Fields and operations as scripts reach them.
    template <class T>
    std::string Field(std::string_view name) {
        const FieldAccess* f = registry_.Of<T>().FindField(name);
        if (!f) throw std::runtime_error("no field " + std::string(name));
        return f->describe(&Cam<T>());
    }
    template <class T>
    void Set(std::string_view name, std::vector<std::string> words) {
        const FieldAccess* f = registry_.Of<T>().FindField(name);
        if (!f) throw std::runtime_error("no field " + std::string(name));
        std::string error;
        ASSERT_TRUE(f->assign(&Cam<T>(), words, error)) << error;
    }
    template <class T>
    std::string Call(std::string_view name, std::vector<std::string> words = {}) {
        const OperationInfo* op = registry_.Of<T>().FindOperation(name);
        if (!op) return "no operation " + std::string(name);
        ScriptArgs args(words);
        return op->call(&Cam<T>(), args);
    }

    int CountStartingWith(std::string_view prefix) const {
        int n = 0;
        for (const std::string& l : log_) n += l.starts_with(prefix) ? 1 : 0;
        return n;
    }

    fs::path root_;
    Registry registry_;
    std::unique_ptr<ResourceStore> resources_;
    std::unique_ptr<PreferenceFile> prefs_;
    std::unique_ptr<Engine> engine_;
    std::vector<std::string> log_;
};

using GyroCameraTest = OrientationFixture;
using GyroCamera2Test = OrientationFixture;
using OrientationScripts = OrientationFixture;
using OrientationCameras = OrientationFixture;

bool Finite(glm::quat q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
bool Identical(glm::quat a, glm::quat b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
// A quaternion field as scripts describe it: "x y z w".
glm::quat ParseQuat(const std::string& words) {
    std::istringstream in(words);
    float x = kNaN, y = kNaN, z = kNaN, w = kNaN;
    in >> x >> y >> z >> w;
    return MakeQuat(x, y, z, w);
}
// The status label's lines, without the leading empty one.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    if (!out.empty() && out.front().empty()) out.erase(out.begin());
    return out;
}

// --- Shared pieces ---

TEST(OrientationMath, ChangeAxisNegatesXAndY) {
    struct Case {
        glm::quat in;
        glm::quat out;
    };
    const std::vector<Case> cases = {
        {MakeQuat(1, 2, 3, 4), MakeQuat(-1, -2, 3, 4)},
        {MakeQuat(-0.5f, 0.5f, -0.5f, 0.5f), MakeQuat(0.5f, -0.5f, -0.5f, 0.5f)},
        {Identity(), Identity()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(orientation::QuaternionText(c.in));
        EXPECT_TRUE(Identical(GyroCamera2::changeAxis(c.in), c.out))
            << orientation::QuaternionText(GyroCamera2::changeAxis(c.in));
        EXPECT_TRUE(Identical(GyroCamera2::changeAxis(GyroCamera2::changeAxis(c.in)), c.in));
    }
}

TEST(OrientationMath, IsNaNFlagsAnyNonFiniteComponent) {
    struct Case {
        glm::quat q;
        bool nan;
    };
    const std::vector<Case> cases = {
        {Identity(), false},
        {MakeQuat(0, 0, 0, 0), false},  // zero is finite: the cameras check it separately
        {MakeQuat(kNaN, 0, 0, 1), true},
        {MakeQuat(0, kNaN, 0, 1), true},
        {MakeQuat(0, 0, kNaN, 1), true},
        {MakeQuat(0, 0, 0, kNaN), true},
        {MakeQuat(kInf, 0, 0, 1), true},
        {MakeQuat(0, 0, 0, -kInf), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(orientation::QuaternionText(c.q));
        EXPECT_EQ(GyroCamera::isNaN(c.q), c.nan);
        EXPECT_EQ(GyroCamera2::isNaN(c.q), c.nan);
    }
}

TEST(OrientationMath, TextFormsOfTheStatusLabels) {
    std::string s;
    orientation::AppendQuaternion(s, MakeQuat(-0.0f, 0.5f, kNaN, 1.0f));
    s += ' ';
    orientation::AppendVector(s, {0.1f, -kInf, 90.0f});
    s += ' ';
    orientation::AppendNumber(s, 1234.5);
    EXPECT_EQ(s, "(0, 0.5, NaN, 1) (0.1, -Infinity, 90) 1234.5");
}

// --- GyroCamera ---

TEST_F(GyroCameraTest, FollowsTheAttitude) {
    struct Case {
        std::string name;
        glm::quat attitude;
        glm::vec3 forward;
        glm::vec3 up;
    };
    const std::vector<Case> cases = {
        {"face up, top north", Identity(), kDown, kNorth},
        {"upright, facing north", PhoneTurn(90, kPhoneRight), kNorth, kUpward},
        {"face up, top west", PhoneTurn(90, kPhoneOut), kDown, kWest},
        {"upright, facing east", PhoneTurn(-90, kPhoneOut) * PhoneTurn(90, kPhoneRight), kEast,
         kUpward},
        {"facing east, tipped 30 degrees down",
         PhoneTurn(-90, kPhoneOut) * PhoneTurn(60, kPhoneRight),
         glm::vec3(std::sqrt(3.0f) / 2, -0.5f, 0), glm::vec3(0.5f, std::sqrt(3.0f) / 2, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewEngine();
        Attitude(c.attitude);
        Launch("Gyro");
        Steps(120);
        EXPECT_TRUE(SameRotation(Local(), Looking(c.forward, c.up), kTol))
            << orientation::QuaternionText(Local());
        EXPECT_TRUE(Gyro().EnabledAsSet());
        EXPECT_TRUE(GetCompass().EnabledAsSet());
    }
}

TEST_F(GyroCameraTest, CoversAFifthOfTheRemainingTurnPerFrame) {
    Attitude(Identity());  // looking down: 90 degrees from the camera's start
    Launch("Gyro");
    const glm::quat target = Looking(kDown, kNorth);
    const std::vector<float> remaining = {72.0f, 57.6f, 46.08f};
    for (float r : remaining) {
        Steps(1);
        EXPECT_NEAR(Angle(Local(), target), r, 1e-3f);
        EXPECT_NEAR(Angle(Local(), Identity()), 90.0f - r, 1e-3f);
    }
}

TEST_F(GyroCameraTest, LeavesARotationExactlyOnTheTargetUntouched) {
    // A scaled attitude gives a target of length 2. Easing would normalise it; the exact
    // comparison sees the camera on the target and leaves it as it is.
    Attitude(MakeQuat(0, 0, 0, 2));
    Launch("Gyro");
    Steps(1);
    const glm::quat onTarget = QuatFromEuler({90, 0, 0}) * 2.0f;
    ASSERT_TRUE(SameRotation(ParseQuat(Field<GyroCamera>("targetQuaternion")), onTarget, 0));
    Local() = onTarget;
    Steps(3);
    EXPECT_TRUE(Identical(Local(), onTarget)) << orientation::QuaternionText(Local());
    // Off the target by a hair, it is eased (and so normalised).
    Local() = QuatFromEuler({89, 0, 0}) * 2.0f;
    Steps(1);
    EXPECT_NEAR(glm::length(Local()), 1.0f, 1e-5f);
}

TEST_F(GyroCameraTest, TurnsWithTheCompassWithoutAGyroscope) {
    struct Case {
        float heading;
        glm::vec3 forward;
    };
    const std::vector<Case> cases = {
        {0, kNorth}, {90, kEast}, {180, kSouth}, {270, kWest}, {45, glm::vec3(1, 0, 1)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        NewEngine();
        Gyro().HostSetAvailable(false);
        Reading(c.heading, kFieldTopNorth);
        Launch("Gyro");
        Steps(120);
        EXPECT_TRUE(SameRotation(Local(), Looking(c.forward, kUpward), kTol))
            << orientation::QuaternionText(Local());
        EXPECT_EQ(Field<GyroCamera>("north"), FieldTraits<float>::Describe(c.heading));
        EXPECT_THAT(log_, ElementsAre("Gyroscope unavailable"));
    }
}

TEST_F(GyroCameraTest, NorthIsRefreshedOnlyEveryTenSeconds) {
    Gyro().HostSetAvailable(false);
    Reading(90, kFieldTopNorth);
    Launch("Gyro");
    RunUntilBefore(5.0);
    Reading(180, kFieldTopNorth);
    RunUntilBefore(10.0);
    EXPECT_TRUE(SameRotation(Local(), Looking(kEast, kUpward), kTol));
    EXPECT_EQ(Field<GyroCamera>("north"), "90");
    Steps(1);  // 10 s since the first reading, camera level: a new one
    EXPECT_EQ(Field<GyroCamera>("north"), "180");
    EXPECT_EQ(Field<GyroCamera>("northTimestamp"), "10");
    Steps(120);
    EXPECT_TRUE(SameRotation(Local(), Looking(kSouth, kUpward), kTol));
}

TEST_F(GyroCameraTest, NorthWaitsForANearlyLevelCamera) {
    // Pitch and roll are read in 0..360 and compared with +-10: only 0 up to below 10 counts.
    struct Case {
        glm::vec3 cameraEuler;
        bool refreshed;
    };
    const std::vector<Case> cases = {
        {{0, 0, 0}, true},      {{9.5f, 0, 0}, true},   {{0, 200, 9.5f}, true},
        {{10.5f, 0, 0}, false}, {{0, 0, 10.5f}, false}, {{355, 0, 0}, false},
        {{0, 0, 350}, false},   {{30, 45, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.cameraEuler.x << " " << c.cameraEuler.y << " " << c.cameraEuler.z);
        NewEngine();
        Gyro().HostSetAvailable(false);
        Reading(90, kFieldTopNorth);
        Launch("Gyro");
        RunUntilBefore(10.0);
        Reading(200, kFieldTopEast);
        Local() = QuatFromEuler(c.cameraEuler);
        Steps(1);
        EXPECT_EQ(Field<GyroCamera>("north"), c.refreshed ? "200" : "90");
        EXPECT_EQ(Field<GyroCamera>("northVector"),
                  c.refreshed ? "-0.4472136 0 -0.8944272" : "0 0.4472136 -0.8944272");
    }
}

TEST_F(GyroCameraTest, NorthReadingKeepsTheHeadingMinusTheAttitudesYaw) {
    // The attitude's Euler angles are taken as reported: a turn about the sensor's y axis is
    // its yaw, a turn about the sensor's up (z) is its roll and does not count.
    struct Case {
        glm::quat attitude;
        float offset;
    };
    const std::vector<Case> cases = {
        {PhoneTurn(30, kPhoneTop), 70},
        {PhoneTurn(-30, kPhoneTop), -230},  // yaw reported as 330
        {PhoneTurn(-30, kPhoneOut), 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        NewEngine();
        Attitude(c.attitude);
        Reading(100, kFieldTopNorth);
        Launch("Gyro");
        Steps(1);
        EXPECT_EQ(Field<GyroCamera>("north"), "100");
        EXPECT_NEAR(std::stof(Field<GyroCamera>("northOffset")), c.offset, 1e-3f);
        EXPECT_EQ(Field<GyroCamera>("northVector"), "0 0.4472136 -0.8944272");
    }
}

TEST_F(GyroCameraTest, StoredTargetIsKeptWithoutSensors) {
    Gyro().HostSetAvailable(false);
    GetCompass().HostSetAvailable(false);
    Launch("GyroStored");
    Steps(150);
    EXPECT_TRUE(SameRotation(Local(), QuatFromEuler({0, 45, 0}), kTol));
    EXPECT_THAT(log_, ElementsAre("Gyroscope unavailable", "Compass unavailable"));
    // The phone's compass starts working: the camera turns with it.
    GetCompass().HostSetAvailable(true);
    Reading(90, kFieldTopNorth);
    Steps(150);
    EXPECT_TRUE(SameRotation(Local(), Looking(kEast, kUpward), kTol));
}

TEST_F(GyroCameraTest, BadAttitudeHoldsTheCamera) {
    struct Case {
        std::string name;
        glm::quat bad;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"NaN", MakeQuat(kNaN, 0, 0, 1), "Unusable attitude ignored: NaN 0 0 1"},
        {"zero", MakeQuat(0, 0, 0, 0), "Unusable attitude ignored: 0 0 0 0"},
        {"infinite", MakeQuat(0, kInf, 0, 1), "Unusable attitude ignored: 0 Infinity 0 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewEngine();
        Attitude(Identity());
        Launch("Gyro");
        Steps(5);  // still turning toward the target
        const glm::quat held = Local();
        const std::string target = Field<GyroCamera>("targetQuaternion");
        Attitude(c.bad);
        Steps(30);
        EXPECT_TRUE(Identical(Local(), held)) << orientation::QuaternionText(Local());
        EXPECT_EQ(Field<GyroCamera>("targetQuaternion"), target);
        EXPECT_THAT(log_, ElementsAre(c.line));
        // Good again: it moves on. Bad again: a new episode, a new line.
        Attitude(Identity());
        Steps(120);
        EXPECT_TRUE(SameRotation(Local(), Looking(kDown, kNorth), kTol));
        Attitude(c.bad);
        Steps(3);
        EXPECT_THAT(log_, ElementsAre(c.line, c.line));
        EXPECT_TRUE(Finite(Local()));
    }
}

TEST_F(GyroCameraTest, BadCompassReadingKeepsTheLastNorth) {
    Gyro().HostSetAvailable(false);
    Reading(kNaN, {kNaN, 0, 0});
    Launch("Gyro");
    Steps(30);
    EXPECT_TRUE(Identical(Local(), Identity()));
    EXPECT_EQ(Field<GyroCamera>("north"), "0");
    EXPECT_THAT(log_,
                testing::UnorderedElementsAre("Gyroscope unavailable",
                                              "Unusable compass reading ignored: NaN NaN 0 0"));
    // No reading taken yet, so the next good one is taken at once.
    Reading(90, kFieldTopNorth);
    Steps(120);
    EXPECT_TRUE(SameRotation(Local(), Looking(kEast, kUpward), kTol));
    EXPECT_EQ(Field<GyroCamera>("north"), "90");
}

TEST_F(GyroCameraTest, StatusLabel) {
    // No sensors: the camera rests on its target and the attitude reads as identity.
    Gyro().HostSetAvailable(false);
    GetCompass().HostSetAvailable(false);
    Launch("Gyro");
    Steps(1);
    EXPECT_EQ(Status().text,
              "\nカメラ:(0, 0, 0)"
              "\ngyro:(0, 0, 0, 1)"
              "\ngyro:(0, 0, 0)"
              "\n磁北からの角度:0"
              "\n真北からの角度:0"
              "\n北方向 :(0, 0, 0)"
              "\nずれ :(0.70710677, 0, 0, 0.70710677)"
              "\nずれ :(90, 0, 0)"
              "\nずれ :0");

    // With both sensors: the lines in order, each value as the camera holds it.
    NewEngine();
    const glm::quat attitude = PhoneTurn(30, kPhoneTop);
    Attitude(attitude);
    Gravity(kGravityFaceUp);
    Reading(100, {0, 3, -4}, 107.5f);
    Launch("Gyro");
    Steps(2);
    std::string camera = "カメラ:";
    orientation::AppendVector(camera, EulerAngles(Local()));
    const glm::quat adjust = Cam<GyroCamera>().AdjustCompass(attitude);
    std::string adjustLine = "ずれ :";
    orientation::AppendQuaternion(adjustLine, adjust);
    std::string adjustEuler = "ずれ :";
    orientation::AppendVector(adjustEuler, EulerAngles(adjust));
    EXPECT_THAT(Lines(Status().text),
                ElementsAre(camera, "gyro:(0, 0.25881904, 0, 0.9659258)", "gyro:(0, 30, 0)",
                            "磁北からの角度:100", "真北からの角度:107.5", "北方向 :(0, 0.6, -0.8)",
                            adjustLine, adjustEuler, "ずれ :70"));
    EXPECT_EQ(FieldTraits<glm::quat>::Describe(adjust), Field<GyroCamera>("AdjustCompass"));

    // A hidden label is left alone.
    Status().Owner().SetActive(false);
    Status().text = "kept";
    Steps(2);
    EXPECT_EQ(Status().text, "kept");
}

TEST_F(GyroCameraTest, AdjustCompassLevelsTheField) {
    // Face up, top toward magnetic north, with the gyroscope's own yaw 30 degrees off: the
    // correction applied to the attitude gives the true view, looking down with north up.
    const glm::quat attitude = PhoneTurn(30, kPhoneOut);
    Attitude(attitude);
    Gravity(kGravityFaceUp);
    Reading(0, kFieldTopNorth);
    Launch("Gyro");
    Steps(1);
    const glm::quat k = Cam<GyroCamera>().AdjustCompass(attitude);
    EXPECT_TRUE(SameRotation(k * GyroCamera2::changeAxis(attitude), Looking(kDown, kNorth), kTol))
        << orientation::QuaternionText(k);
    // Without the compass it is the camera's own rotation for the attitude: looking down, the
    // phone's top 30 degrees west of north.
    GetCompass().SetEnabled(false);
    EXPECT_TRUE(SameRotation(Cam<GyroCamera>().AdjustCompass(attitude),
                             Looking(kDown, {-0.5f, 0, std::sqrt(3.0f) / 2}), kTol));
}

// --- Both cameras: sensors on start and destroy ---

TEST_F(OrientationCameras, SensorsAfterTheCameraGoes) {
    struct Case {
        std::string screen;
        bool onAfter;
    };
    const std::vector<Case> cases = {{"Gyro", false}, {"Gyro2", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        NewEngine();
        Launch(c.screen);
        Steps(1);
        EXPECT_TRUE(Gyro().EnabledAsSet());
        EXPECT_TRUE(GetCompass().EnabledAsSet());
        E().LoadScreen("Plain", LoadMode::Replace);
        Steps(1);
        ASSERT_EQ(E().Find("Camera"), nullptr);
        EXPECT_EQ(Gyro().EnabledAsSet(), c.onAfter);
        EXPECT_EQ(GetCompass().EnabledAsSet(), c.onAfter);
    }
}

// Bad input from the very start (no usable reading ever): each camera stays exactly where the
// screen put it, and each kind of fault is logged once.
TEST_F(OrientationCameras, BadInputFromTheStartLeavesTheCameraWhereItWas) {
    struct Case {
        std::string name;
        std::string screen;
        bool gyroscope;
        bool compass;
        glm::quat attitude;
        float heading;
        glm::vec3 field;
        std::vector<std::string> lines;
    };
    const glm::quat upright = PhoneTurn(90, kPhoneRight);
    const std::vector<Case> cases = {
        {"NaN attitude",
         "GyroStored",
         true,
         true,
         MakeQuat(kNaN, 0, 0, 1),
         30,
         kFieldTopNorth,
         {"Unusable attitude ignored: NaN 0 0 1"}},
        {"zero attitude",
         "GyroStored",
         true,
         true,
         MakeQuat(0, 0, 0, 0),
         30,
         kFieldTopNorth,
         {"Unusable attitude ignored: 0 0 0 0"}},
        {"NaN compass without a gyroscope",
         "GyroStored",
         false,
         true,
         upright,
         kNaN,
         {kNaN, 0, 0},
         {"Gyroscope unavailable", "Unusable compass reading ignored: NaN NaN 0 0"}},
        {"neither sensor starts",
         "GyroStored",
         false,
         false,
         upright,
         30,
         kFieldTopNorth,
         {"Gyroscope unavailable", "Compass unavailable"}},
        {"NaN attitude",
         "Gyro2",
         true,
         true,
         MakeQuat(0, kNaN, 0, 1),
         30,
         kFieldTopNorth,
         {"Unusable attitude ignored: 0 NaN 0 1"}},
        {"zero attitude",
         "Gyro2",
         true,
         true,
         MakeQuat(0, 0, 0, 0),
         30,
         kFieldTopNorth,
         {"Unusable attitude ignored: 0 0 0 0"}},
        {"NaN heading without a gyroscope",
         "Gyro2",
         false,
         true,
         upright,
         kNaN,
         kFieldTopNorth,
         {"Gyroscope unavailable", "Unusable compass heading ignored: NaN"}},
        {"neither sensor starts",
         "Gyro2",
         false,
         false,
         upright,
         30,
         kFieldTopNorth,
         {"Gyroscope unavailable", "Compass unavailable"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen + ": " + c.name);
        NewEngine();
        Gyro().HostSetAvailable(c.gyroscope);
        GetCompass().HostSetAvailable(c.compass);
        Launch(c.screen);
        // Where the screen puts the camera: on GyroCamera's stored target, or turned a little.
        const glm::quat placed = c.screen == "GyroStored"
                                     ? ParseQuat(Field<GyroCamera>("targetQuaternion"))
                                     : QuatFromEuler({10, 20, 0});
        Local() = placed;
        for (int i = 0; i < 60; ++i) {  // fresh readings every frame
            Attitude(c.attitude);
            Gravity({0, -1, 0});
            Reading(c.heading, c.field);
            Steps(1);
        }
        EXPECT_TRUE(Identical(Local(), placed)) << orientation::QuaternionText(Local());
        EXPECT_THAT(log_, testing::UnorderedElementsAreArray(c.lines));
    }
}

// --- GyroCamera2 ---

TEST_F(GyroCamera2Test, CorrectionEasesTenPercentOrJumps) {
    // Without a gyroscope the camera shows the correction, whose target is the heading.
    struct Case {
        float heading;
        std::vector<float> turnedAfterEachFrame;
    };
    const std::vector<Case> cases = {
        {30, {3.0f, 5.7f, 8.13f}}, {44, {4.4f, 8.36f, 11.924f}}, {46, {46.0f, 46.0f}},
        {50, {50.0f, 50.0f}},      {-120, {120.0f, 120.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        NewEngine();
        Gyro().HostSetAvailable(false);
        Reading(c.heading, kFieldTopNorth);
        Launch("Gyro2");
        for (float turned : c.turnedAfterEachFrame) {
            Steps(1);
            EXPECT_NEAR(Angle(Local(), Identity()), turned, 1e-3f);
            EXPECT_NEAR(Angle(Local(), QuatFromEuler({0, c.heading, 0})),
                        std::fabs(std::remainder(c.heading, 360.0f)) - turned, 1e-3f);
        }
        EXPECT_EQ(Field<GyroCamera2>("correction"), FieldTraits<glm::quat>::Describe(Local()));
    }
}

TEST_F(GyroCamera2Test, MovementRangeLimitsTheYaw) {
    // No fresh compass reading: the correction stays identity and the camera takes the
    // attitude in the engine's frame, which negates the sensor's x and y.
    struct Case {
        float range;
        glm::vec3 in;
        glm::vec3 out;
    };
    const std::vector<Case> cases = {
        {90, {0, 60, 0}, {0, 45, 0}},   {90, {0, 300, 0}, {0, 315, 0}},
        {90, {0, 330, 0}, {0, 330, 0}}, {90, {0, 40, 0}, {0, 40, 0}},
        {90, {20, 60, 0}, {20, 45, 0}}, {90, {10, 200, 5}, {10, 315, 5}},
        {180, {0, 120, 0}, {0, 90, 0}}, {360, {0, 120, 0}, {0, 120, 0}},
        {0, {0, 10, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.range << ": " << c.in.y);
        NewEngine();
        const glm::quat engineFrame = QuatFromEuler(c.in);
        Attitude(MakeQuat(-engineFrame.x, -engineFrame.y, engineFrame.z, engineFrame.w));
        Launch("Gyro2");
        Set<GyroCamera2>("MovementRange", {FieldTraits<float>::Describe(c.range)});
        Steps(1);
        EXPECT_TRUE(SameRotation(Local(), QuatFromEuler(c.out), kTol))
            << orientation::QuaternionText(Local());
    }
}

TEST_F(GyroCamera2Test, CompassRawVectorTurnsWithTheScreenOnAndroid) {
    struct Case {
        ScreenOrientation orientation;
        bool android;
        glm::vec3 out;
    };
    const std::vector<Case> cases = {
        {ScreenOrientation::Portrait, true, {1, 2, 3}},
        {ScreenOrientation::PortraitUpsideDown, true, {-1, -2, 3}},
        {ScreenOrientation::LandscapeRight, true, {2, -1, 3}},
        {ScreenOrientation::LandscapeLeft, true, {-2, 1, 3}},
        {ScreenOrientation::AutoRotation, true, {1, 2, 3}},
        {ScreenOrientation::Unknown, true, {1, 2, 3}},
        {ScreenOrientation::LandscapeLeft, false, {1, 2, 3}},
        {ScreenOrientation::PortraitUpsideDown, false, {1, 2, 3}},
    };
    Launch("Gyro2");
    Steps(1);
    Reading(0, {1, 2, 3});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.orientation) << " " << c.android);
        GyroCamera2::HostSetAndroid(c.android);
        E().GetDisplay().HostSetOrientation(c.orientation);
        EXPECT_EQ(GyroCamera2::compassRawVector(), c.out);
        EXPECT_EQ(Field<GyroCamera2>("compassRawVector"), FieldTraits<glm::vec3>::Describe(c.out));
    }
}

TEST_F(GyroCamera2Test, CompassCorrectsTheGyroscopesHeading) {
    // The gyroscope's reference is turned 30 degrees from magnetic north (the offset acts on
    // the world side of every attitude); the first fresh compass reading
    // corrects the view at once (90 degrees from identity: a jump).
    const glm::quat offset = PhoneTurn(30, kPhoneOut);
    Attitude(offset);
    Gravity(kGravityFaceUp);
    Launch("Gyro2");
    Steps(2);  // readings of the first frame carry timestamp 0: never fresh
    // Uncorrected: the attitude alone, in the engine's frame.
    EXPECT_TRUE(SameRotation(Local(), QuatFromEuler({0, 0, 30}), kTol));
    const double stamp = E().Time();
    Reading(0, kFieldTopNorth);
    Steps(1);
    EXPECT_TRUE(SameRotation(Local(), Looking(kDown, kNorth), kTol))
        << orientation::QuaternionText(Local());
    EXPECT_EQ(Field<GyroCamera2>("lastCompassUpdateTime"), FieldTraits<double>::Describe(stamp));
    const glm::quat correction = ParseQuat(Field<GyroCamera2>("correction"));

    // The phone turns to put its top toward east; gyroscope and compass agree, so the new
    // target is the correction already held.
    Attitude(offset * PhoneTurn(-90, kPhoneOut));
    Reading(90, kFieldTopEast);
    Steps(1);
    EXPECT_TRUE(SameRotation(Local(), Looking(kDown, kEast), kTol))
        << orientation::QuaternionText(Local());
    EXPECT_TRUE(SameRotation(ParseQuat(Field<GyroCamera2>("targetCorrection")), correction, kTol));

    // Upright, facing east: the phone's right points south, so the field (north and down)
    // reads along -x and -y.
    Attitude(offset * PhoneTurn(-90, kPhoneOut) * PhoneTurn(90, kPhoneRight));
    Gravity({0, -1, 0});
    Reading(90, {-20, -40, 0});
    Steps(1);
    EXPECT_TRUE(SameRotation(Local(), Looking(kEast, kUpward), kTol))
        << orientation::QuaternionText(Local());
}

TEST_F(GyroCamera2Test, CorrectionReadsTheFieldTurnedWithTheScreen) {
    // Face up, top toward magnetic north. The field as read depends on how the screen is
    // turned; once turned back it gives the same true view.
    struct Case {
        ScreenOrientation orientation;
        bool android;
        glm::vec3 field;
    };
    const std::vector<Case> cases = {
        {ScreenOrientation::Portrait, true, {0, 20, -40}},
        {ScreenOrientation::LandscapeLeft, true, {20, 0, -40}},
        {ScreenOrientation::LandscapeRight, true, {-20, 0, -40}},
        {ScreenOrientation::PortraitUpsideDown, true, {0, -20, -40}},
        {ScreenOrientation::LandscapeLeft, false, {0, 20, -40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.orientation) << " " << c.android);
        NewEngine();
        GyroCamera2::HostSetAndroid(c.android);
        E().GetDisplay().HostSetOrientation(c.orientation);
        Gravity(kGravityFaceUp);
        Launch("Gyro2");
        Steps(2);
        Reading(0, c.field);
        Steps(1);
        EXPECT_TRUE(SameRotation(Local(), Looking(kDown, kNorth), kTol))
            << orientation::QuaternionText(Local());
    }
}

TEST_F(GyroCamera2Test, WatchdogPausesACompassWithoutFreshReadings) {
    // Fresh readings at the given frames (1-based). The count starts at 60, so the first pause
    // comes in frame 31; the first fresh reading does not reset it, later ones do.
    struct Case {
        std::string name;
        bool gyroscope;
        std::vector<int> freshAt;
        std::vector<int> pausedAfter;
    };
    const std::vector<Case> cases = {
        {"no readings, gyroscope", true, {}, {31, 123, 215}},
        {"no readings, compass only", false, {}, {31, 123, 215}},
        {"first reading does not reset", true, {10}, {31, 123, 215}},
        {"second reading resets", true, {10, 40}, {31, 130, 222}},
        {"second reading resets, compass only", false, {10, 40}, {31, 130, 222}},
        {"steady readings", true, {5, 30, 60, 90, 120, 150, 180, 210, 240}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewEngine();
        Gyro().HostSetAvailable(c.gyroscope);
        Gravity(kGravityFaceUp);
        Launch("Gyro2");
        std::vector<int> paused;
        for (int frame = 1; frame <= 250; ++frame) {
            for (int f : c.freshAt)
                if (f == frame) Reading(0, kFieldTopNorth);
            Steps(1);
            if (!GetCompass().EnabledAsSet()) paused.push_back(frame);
        }
        EXPECT_EQ(paused, c.pausedAfter);
    }
}

TEST_F(GyroCamera2Test, FrameWithoutAnySensorKeepsTheRotation) {
    // No gyroscope; the watchdog switches the compass off after frame 31, so frame 32 has
    // neither sensor. The camera, still easing toward heading 30, stays put in that frame.
    Gyro().HostSetAvailable(false);
    Reading(30, kFieldTopNorth);
    Launch("Gyro2");
    Steps(31);
    ASSERT_FALSE(GetCompass().EnabledAsSet());
    const glm::quat before = Local();
    Steps(1);
    EXPECT_TRUE(Identical(Local(), before)) << orientation::QuaternionText(Local());
    EXPECT_TRUE(GetCompass().EnabledAsSet());
    EXPECT_THAT(Status().text, testing::EndsWith("\ncompassTimeCheck :0"));
    Steps(1);
    EXPECT_FALSE(Identical(Local(), before));
    EXPECT_TRUE(Finite(Local()));
    EXPECT_THAT(log_, ElementsAre("Gyroscope unavailable"));  // the pause is not logged
}

TEST_F(GyroCamera2Test, NoSensorAtAllLeavesTheCameraAndLogsOnce) {
    Gyro().HostSetAvailable(false);
    GetCompass().HostSetAvailable(false);
    Launch("Gyro2");
    Local() = QuatFromEuler({10, 20, 0});
    const glm::quat scene = Local();
    Steps(300);  // three watchdog pauses of a compass that never works
    EXPECT_TRUE(Identical(Local(), scene));
    EXPECT_THAT(log_, ElementsAre("Gyroscope unavailable", "Compass unavailable"));
}

TEST_F(GyroCamera2Test, BadReadingsAreSkipped) {
    struct Case {
        std::string name;
        bool gyroscope;
        glm::quat attitude;
        float heading;
        glm::vec3 field;
        glm::vec3 gravity;
        std::string line;
    };
    const glm::quat upright = PhoneTurn(90, kPhoneRight);
    const std::vector<Case> cases = {
        {"NaN attitude", true, MakeQuat(0, kNaN, 0, 1), 0, kFieldTopNorth, kGravityFaceUp,
         "Unusable attitude ignored: 0 NaN 0 1"},
        {"zero attitude", true, MakeQuat(0, 0, 0, 0), 0, kFieldTopNorth, kGravityFaceUp,
         "Unusable attitude ignored: 0 0 0 0"},
        {"NaN field",
         true,
         upright,
         0,
         {kNaN, 1, 0},
         {0, -1, 0},
         "Unusable compass reading ignored: NaN 1 0 gravity 0 -1 0"},
        {"zero field",
         true,
         upright,
         0,
         {0, 0, 0},
         {0, -1, 0},
         "Unusable compass reading ignored: 0 0 0 gravity 0 -1 0"},
        {"vertical field",
         true,
         upright,
         0,
         {0, -30, 0},
         {0, -1, 0},
         "Unusable compass reading ignored: 0 -30 0 gravity 0 -1 0"},
        {"zero gravity",
         true,
         upright,
         0,
         {0, 0, 20},
         {0, 0, 0},
         "Unusable compass reading ignored: 0 0 20 gravity 0 0 0"},
        {"NaN gravity",
         true,
         upright,
         0,
         {0, 0, 20},
         {0, kNaN, 0},
         "Unusable compass reading ignored: 0 0 20 gravity 0 NaN 0"},
        {"NaN heading", false, Identity(), kNaN, kFieldTopNorth, kGravityFaceUp,
         "Unusable compass heading ignored: NaN"},
        {"infinite heading", false, Identity(), -kInf, kFieldTopNorth, kGravityFaceUp,
         "Unusable compass heading ignored: -Infinity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewEngine();
        Gyro().HostSetAvailable(c.gyroscope);
        // Upright toward north with a working compass (the field points north and down, out
        // of the phone's back), or heading 60 without a gyroscope.
        Attitude(upright);
        Gravity({0, -1, 0});
        Launch("Gyro2");
        Steps(2);
        Reading(60, {0, -40, -20});
        Steps(1);  // fresh: the view is corrected
        const glm::quat good = Local();
        ASSERT_TRUE(SameRotation(
            good, c.gyroscope ? Looking(kNorth, kUpward) : QuatFromEuler({0, 60, 0}), kTol))
            << orientation::QuaternionText(good);
        const std::string target = Field<GyroCamera2>("targetCorrection");
        Attitude(c.attitude);
        Gravity(c.gravity);
        for (int i = 0; i < 20; ++i) {  // a fresh bad reading every frame
            Reading(c.heading, c.field);
            Steps(1);
            ASSERT_TRUE(Finite(Local()));
        }
        EXPECT_TRUE(SameRotation(Local(), good, kTol)) << orientation::QuaternionText(Local());
        EXPECT_EQ(Field<GyroCamera2>("targetCorrection"), target);
        EXPECT_EQ(CountStartingWith("Unusable"), 1);
        EXPECT_THAT(log_, testing::Contains(c.line));
    }
}

TEST_F(GyroCamera2Test, StatusLabel) {
    Gyro().HostSetAvailable(false);
    Launch("Gyro2");
    GetCompass().HostSetReading(0, 7.5f, {0, 3, -4}, 0.5);
    Steps(1);
    EXPECT_EQ(Status().text,
              "[GyroCamera2]\n"
              "\nカメラ:(0, 0, 0, 1)"
              "\nカメラang:(0, 0, 0)"
              "\n磁北からの角度:0"
              "\n真北からの角度:7.5"
              "\n北方向 :(0, 0.6, -0.8)"
              "\n時間 :0.5"
              "\ncompassTimeCheck :61");
    // The field direction is shown as read, not turned with the screen.
    E().GetDisplay().HostSetOrientation(ScreenOrientation::LandscapeLeft);
    Steps(1);
    EXPECT_THAT(Status().text, testing::HasSubstr("\n北方向 :(0, 0.6, -0.8)\n"));
    EXPECT_THAT(Status().text, testing::EndsWith("\ncompassTimeCheck :62"));

    Status().Owner().SetActive(false);
    Status().text = "kept";
    Steps(2);
    EXPECT_EQ(Status().text, "kept");
}

// --- Script access ---

TEST_F(OrientationScripts, FieldsAndOperationsAreReachable) {
    const std::vector<std::string> cameraFields = {
        "targetQuaternion", "MovementRange",  "GyroStatus",   "northOffset", "north",
        "northVector",      "northTimestamp", "AdjustCompass"};
    const std::vector<std::string> camera2Fields = {
        "lastCompassUpdateTime", "correction",      "targetCorrection",
        "MovementRange",         "GyroStatus",      "compassTimeCheck",
        "compassTimeCheckLimit", "compassRawVector"};
    for (const std::string& f : cameraFields)
        EXPECT_NE(registry_.Of<GyroCamera>().FindField(f), nullptr) << f;
    for (const std::string& f : camera2Fields)
        EXPECT_NE(registry_.Of<GyroCamera2>().FindField(f), nullptr) << f;
    for (const char* op : {"UpdateNorth", "_UpdateNorth", "AdjustCompass", "isNaN"})
        EXPECT_NE(registry_.Of<GyroCamera>().FindOperation(op), nullptr) << op;
    for (const char* op : {"changeAxis", "isNaN"})
        EXPECT_NE(registry_.Of<GyroCamera2>().FindOperation(op), nullptr) << op;

    Launch("Gyro2");
    Steps(1);
    EXPECT_EQ(Field<GyroCamera2>("compassTimeCheckLimit"), "90");
    EXPECT_EQ(Field<GyroCamera2>("compassTimeCheck"), "61");
    EXPECT_EQ(Field<GyroCamera2>("GyroStatus"), "Status");
    EXPECT_EQ(Call<GyroCamera2>("changeAxis", {"1", "2", "3", "4"}), "");
    EXPECT_EQ(Call<GyroCamera2>("isNaN", {"0", "nan", "0", "1"}), "");
    EXPECT_THAT(log_, ElementsAre("changeAxis:(-1, -2, 3, 4)", "isNaN:True"));
}

TEST_F(OrientationScripts, UpdateNorthByScript) {
    Gyro().HostSetAvailable(false);
    Reading(90, kFieldTopNorth);
    Launch("Gyro");
    Steps(60);
    Reading(45, kFieldTopNorth);
    EXPECT_EQ(Call<GyroCamera>("UpdateNorth"), "");  // not due for another nine seconds
    EXPECT_EQ(Field<GyroCamera>("north"), "90");
    EXPECT_EQ(Call<GyroCamera>("_UpdateNorth"), "");  // now, whatever the time
    EXPECT_EQ(Field<GyroCamera>("north"), "45");
    EXPECT_EQ(Field<GyroCamera>("northTimestamp"),
              FieldTraits<float>::Describe(static_cast<float>(E().Time())));
    EXPECT_EQ(Call<GyroCamera>("AdjustCompass", {"0", "0", "0", "1"}), "");
    EXPECT_THAT(log_, testing::Contains(testing::StartsWith("AdjustCompass:(")));
    EXPECT_EQ(Call<GyroCamera>("isNaN", {"0", "0", "0", "1"}), "");
    EXPECT_THAT(log_, testing::Contains("isNaN:False"));
}

}  // namespace
}  // namespace vesmara
