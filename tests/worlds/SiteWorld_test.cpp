/*
 * Runs the three site worlds in an engine on small generated screens and checks how location fixes
 * become avatar positions. A test fills a Layout; Start writes it as JSON, launches it and runs
 * frame 0; Fix hands a coordinate to the location service, and Frames steps the engine until the
 * test reads the avatar, the target or the cameras. The fixture holds one engine at a time and
 * each Start replaces it, so references taken from an earlier screen must not be used afterwards.
 * Expected positions mostly come from ModelAxis, which repeats the mapping with the same rounding
 * and so allows exact comparison. Where the fixed step and the per-frame step both move the
 * avatar, a probe component records what the fixed step left behind.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/platform_types.h"
#include "positioning/LocationManager.h"
#include "worlds/KanzeonjiScene.h"
#include "worlds/KyakukanScene.h"
#include "worlds/VesmaraScene.h"

namespace vesmara {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Records the avatar's local position at each fixed step. It sits on the last object of the
// screen, so it runs after the world's own fixed step.
class FixedStepProbe : public Component {
public:
    // Bound from the screen data by id; Screen sets it to "avatar".
    ObjectRef avatar;
    std::vector<glm::vec3> seen;

    // An unset reference records nothing, so a screen that did not bind the avatar shows up as a
    // wrong count where a test asserts the number of entries.
    void OnFixedStep() override {
        if (avatar) seen.push_back(avatar->GetTransform().localPosition);
    }
    static void Describe(Binding<FixedStepProbe>& b) { b.Field("avatar", &FixedStepProbe::avatar); }
};

// The centre is relative to the area object and the size is the full extent, not half of it:
// centre (8.5, 5, 10) with size (7, 10, 10) spans x from 5 to 12.
struct Box {
    glm::vec3 center;
    glm::vec3 size;
};
// Area field name of the world -> the boxes of that area object.
using AreaBoxes = std::vector<std::pair<std::string, std::vector<Box>>>;

json Vec(glm::vec3 v) {
    return json::array({v.x, v.y, v.z});
}

// What a screen with one site world holds.
struct Layout {
    std::string world = "KyakukanScene";
    // An area that is not listed gets no object, and the world's field for it stays out of the
    // screen data. That differs from an area listed with no boxes, which has an object without
    // colliders of its own.
    AreaBoxes areas;
    json worldFields = json::object();    // extra fields of the world component
    json managerFields = json::object();  // fields of the location manager
    glm::vec3 siteOrigin{0.0f};           // position of the model root
};

// A temporary resource folder and an engine at 50 frames a second, so that every frame runs
// exactly one fixed step (before its per-frame steps).
//
// The screen: the location manager; a sky object holding the overview camera; the model root
// "Site" with the model "Model" (Root3D), the avatar (character controller, the world, the walk
// camera as a child) and one object per area, whose box colliders are on the object itself and
// whose child "Decoy" holds a huge box that no area may count.
class WorldFixture : public ::testing::Test {
protected:
    WorldFixture() {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string. After the call it holds the name of the folder that was created.
        std::string pattern = (fs::temp_directory_path() / "vesmara-worlds-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        root_ = pattern;
        fs::create_directories(root_ / "Scenes");
        // Screens name their components by these strings, so a type has to be registered here
        // before a screen can hold it.
        RegisterPlatformTypes(registry_);
        registry_.Register<LocationManager>("LocationManager");
        registry_.Register<KanzeonjiScene>("KanzeonjiScene");
        registry_.Register<KyakukanScene>("KyakukanScene");
        registry_.Register<VesmaraScene>("VesmaraScene");
        registry_.Register<FixedStepProbe>("FixedStepProbe");
        resources_ = std::make_unique<ResourceStore>(root_);
        prefs_ = std::make_unique<PreferenceFile>(root_ / "prefs.xml");
    }
    ~WorldFixture() override {
        // The engine goes first. Its log listener appends to log_, which is declared after engine_
        // and would otherwise be destroyed before it; the engine was also built from the registry,
        // the resource store and the preferences.
        engine_.reset();
        std::error_code ec;
        // The overload with an error code does not report a failed removal by exception, which
        // must not leave a destructor.
        fs::remove_all(root_, ec);
    }

    // Objects refer to each other by id: the world's fields hold "fps", "fukan" and "model", and
    // the objects further down carry those ids. The controller field is null on purpose, so that
    // the world has to find the controller itself on start.
    static json Screen(const Layout& l) {
        json world = {{"type", l.world},
                      {"FPSCamera", "fps"},
                      {"FukanCamera", "fukan"},
                      {"Root3D", "model"},
                      {"charactorController", nullptr}};
        // The explicit json::array matters: nlohmann turns a braced list of string-first pairs
        // into an object, and the children have to be an array holding such an object.
        json site = json::array({{{"name", "Model"}, {"id", "model"}}});
        // One string serves as the world's field name, the object's name and the object's id,
        // which is why the field can simply be set to its own name.
        for (const auto& [field, boxes] : l.areas) {
            json components = json::array();
            for (const Box& b : boxes)
                components.push_back(
                    {{"type", "BoxCollider"}, {"center", Vec(b.center)}, {"size", Vec(b.size)}});
            world[field] = field;
            site.push_back(
                {{"name", field},
                 {"id", field},
                 {"components", components},
                 {"children", json::array({{{"name", "Decoy"},
                                            {"components",
                                             json::array({{{"type", "BoxCollider"},
                                                           {"size", Vec(glm::vec3(1e5f))}}})}}})}});
        }
        // Merged after the defaults, so a test's own value replaces a default with the same key.
        world.update(l.worldFields);
        site.push_back(
            {{"name", "Avatar"},
             {"id", "avatar"},
             {"position", json::array({0, 3, 0})},
             {"components", json::array({{{"type", "CharacterController"}}, world})},
             {"children", json::array({{{"name", "FPSCamera"},
                                        {"id", "fps"},
                                        {"components", json::array({{{"type", "Camera"}}})}}})}});
        json manager = {{"type", "LocationManager"}};
        manager.update(l.managerFields);
        return {
            {"objects",
             json::array(
                 {{{"name", "LocationManager"}, {"components", json::array({manager})}},
                  {{"name", "Sky"},
                   {"position", json::array({5, 0, 5})},
                   {"children",
                    json::array({{{"name", "FukanCamera"},
                                  {"id", "fukan"},
                                  {"position", json::array({0, 300, 0})},
                                  {"components", json::array({{{"type", "Camera"},
                                                               {"orthographic", true},
                                                               {"orthographicSize", 150}}})}}})}},
                  {{"name", "Site"}, {"position", Vec(l.siteOrigin)}, {"children", site}},
                  {{"name", "Probe"},
                   {"components",
                    json::array({{{"type", "FixedStepProbe"}, {"avatar", "avatar"}}})}}})}};
    }

    // Writes the screen, launches it and runs frame 0 (the start steps). False when it did not
    // load; the log then says why.
    bool Start(const Layout& l) {
        // The old screen is torn down before the new one is built, so two of them never exist
        // together. Tests call Start again and again inside loops and reach the world through a
        // static Instance.
        engine_.reset();
        // A new name each time: the resource store keeps what it has read.
        const std::string name = "World" + std::to_string(++screens_);
        // The stream is a temporary that closes at the end of this statement, so the whole file is
        // written before Launch reads it.
        std::ofstream(root_ / ("Scenes/" + name + ".json")) << Screen(l).dump();
        EngineOptions options;
        options.framesPerSecond = 50;
        engine_ = std::make_unique<Engine>(registry_, *resources_, *prefs_, options);
        // Attached before Launch so that messages about a screen that does not load are caught
        // too. The lines pile up over several Starts; a test that searches them clears log_ first.
        engine_->GetLog().AddListener(
            [this](LogLevel, std::string_view line) { log_.emplace_back(line); });
        if (!engine_->Launch(name)) return false;
        engine_->Step();
        return true;
    }

    template <class T>
    T& World() {
        // The static instance exists only while a screen with this world is running. Throwing ends
        // the test with a message instead of dereferencing null.
        T* w = T::Instance();
        if (!w) throw std::runtime_error("no world");
        return *w;
    }
    // Call this only after a Start that returned true; the instance is not checked here.
    LocationManager& Manager() { return *LocationManager::Instance(); }
    Engine& E() { return *engine_; }

    // Takes longitude first, as the reference points do with x as longitude, while the location
    // service takes latitude first. Swapping the two would still compile.
    void Fix(float longitude, float latitude) {
        // Each fix gets a later time stamp than the one before, even when its coordinates are the
        // same. The counter is not reset by Start.
        stamp_ += 1.0;
        engine_->Location().HostSetData({latitude, longitude, 0.0f, 5.0f, stamp_});
    }
    // One frame is one fixed step followed by the per-frame steps, so 50 frames make a second of
    // engine time.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine_->Step();
    }
    SceneObject& Object(std::string_view path) {
        // Inactive objects have to be found as well, because the view modes hide the cameras and
        // the model that tests look up.
        SceneObject* o = engine_->FindIncludingInactive(path);
        if (!o) throw std::runtime_error("no object " + std::string(path));
        return *o;
    }
    // A copy of the position relative to "Site", so a test can keep it as a snapshot. It equals
    // the world position only while the site origin is zero.
    glm::vec3 Avatar() { return Object("Site/Avatar").GetTransform().localPosition; }
    std::vector<glm::vec3>& ProbeSeen() {
        // A reference to the live record, so tests can clear it and then count only the steps that
        // follow.
        return engine_->FindObjectOfType<FixedStepProbe>()->seen;
    }

    fs::path root_;
    Registry registry_;
    std::unique_ptr<ResourceStore> resources_;
    std::unique_ptr<PreferenceFile> prefs_;
    std::unique_ptr<Engine> engine_;
    std::vector<std::string> log_;
    double stamp_ = 0.0;
    int screens_ = 0;
};

// The arguments are copied once, so an expression with side effects is evaluated a single time.
// The do-while form makes the macro behave as one statement after an if without braces. The
// tolerance holds for each axis separately, not for the distance.
#define EXPECT_VEC3_NEAR(actual, expected, tol)          \
    do {                                                 \
        const glm::vec3 a_ = (actual), e_ = (expected);  \
        EXPECT_NEAR(a_.x, e_.x, tol) << "x of " #actual; \
        EXPECT_NEAR(a_.y, e_.y, tol) << "y of " #actual; \
        EXPECT_NEAR(a_.z, e_.z, tol) << "z of " #actual; \
    } while (0)

// The model coordinate of a single-precision fix coordinate: difference and product in double
// precision, narrowed, then negated.
float ModelAxis(float fix, float reference, double scale) {
    // A fix 0.0002 degrees east at scale 95000 gives about -19. A fix on the reference gives -0.0,
    // which equals 0 in a comparison of numbers but may read differently as text. The difference
    // must be taken in double: the floats around 130 are already about 0.000015 degrees apart, and
    // more rounding would break the exact comparisons.
    return -static_cast<float>((static_cast<double>(fix) - static_cast<double>(reference)) * scale);
}

// The three worlds through one door, for tables that run over them.
struct WorldKind {
    std::string type;
    glm::vec2 reference;  // LocationManager's default reference point of the world
    // Scales are model units per degree: 0.0002 degrees at 150000 is 30 units of z.
    double latitudeScale;
    double longitudeScale;
};
// The reference points are the single-precision values a world holds after its start. They differ
// slightly from the constructor values checked near the end, so the two sets cannot be exchanged.
const std::vector<WorldKind>& Kinds() {
    static const std::vector<WorldKind> kinds = {
        {"KyakukanScene", {130.5165f, 33.505302f}, 150000.0, 95000.0},
        {"KanzeonjiScene", {130.52158f, 33.51502f}, 133500.0, 110000.0},
        {"VesmaraScene", {130.51517f, 33.5146f}, 115000.0, 85000.0},
    };
    return kinds;
}

// A walkable zone for the Vesmara world wide enough that plain walking never meets its edge.
const AreaBoxes kWideZone = {{"EnableArea", {{{0, 5, 0}, {400, 10, 400}}}}};

using Mapping = WorldFixture;
using Walking = WorldFixture;
using Modes = WorldFixture;
using Areas = WorldFixture;
using Zone = WorldFixture;
using FarFixes = WorldFixture;
using Data = WorldFixture;

// Calls an operation of a world by name, as a script does.
void Call(Component& c, std::string_view op, std::vector<std::string> words = {}) {
    ScriptArgs args(words);
    const OperationInfo* info = c.Type().FindOperation(op);
    // A fatal assertion returns from this function only. The calling test is marked as failed but
    // goes on with its next statement.
    ASSERT_NE(info, nullptr) << op;
    // The call returns an error text; an empty one means that the arguments were accepted and the
    // operation ran.
    EXPECT_EQ(info->call(&c, args), "") << op;
}
Component& AnyWorld(Engine& e, const std::string& type) {
    // at() throws when the screen has no such component, which ends the test instead of reading
    // past the end.
    Component* c = e.ComponentsOfType(type, true).at(0);
    return *c;
}
// A member as scripts see it.
std::string Member(Component& c, std::string_view name) {
    const FieldAccess* f = c.Type().FindField(name);
    // An unknown name becomes a visible text rather than a crash, so a failed comparison shows
    // which member was not found.
    return f ? f->describe(&c) : "<no " + std::string(name) + ">";
}
// True when a point member reads as `v` (as `expect field` compares: -0 equals 0).
bool PointIs(Component& c, std::string_view name, glm::vec3 v) {
    const FieldAccess* f = c.Type().FindField(name);
    const std::vector<std::string> words{FieldTraits<float>::Describe(v.x),
                                         FieldTraits<float>::Describe(v.y),
                                         FieldTraits<float>::Describe(v.z)};
    // An unknown member gives false, so a misspelt name fails the expectation that uses it.
    return f && f->matches(&c, words);
}

// Puts any of the worlds into overview mode. The Vesmara operation takes no argument, while the
// others take the screen's aspect; 1.5 lies in the range where the overview camera keeps the size
// and position from the screen data.
void Overview(Component& w) {
    if (w.TypeName() == "VesmaraScene")
        Call(w, "SetFukanMode");
    else
        Call(w, "SetFukanMode", {"1.5"});
}

// --- Mapping ---

TEST_F(Mapping, ReferenceIsTakenFromTheManagerOnStart) {
    for (const WorldKind& k : Kinds()) {
        SCOPED_TRACE(k.type);
        Layout l;
        l.world = k.type;
        ASSERT_TRUE(Start(l));
        // The type is known only as a string in these tables, so the world is reached as a plain
        // Component and its members are read by name.
        Component& w = AnyWorld(E(), k.type);
        // Widened single-precision values, not the constructor's doubles.
        EXPECT_EQ(Member(w, "Latitude"),
                  FieldTraits<double>::Describe(static_cast<double>(k.reference.y)));
        EXPECT_EQ(Member(w, "Longitude"),
                  FieldTraits<double>::Describe(static_cast<double>(k.reference.x)));
    }
    // A reference point moved by the manager's screen data moves the world's.
    Layout l;
    // Longitude comes first, as in all reference points here.
    l.managerFields = {{"POS_KyakukanCenter", {130.6f, 33.6f}}};
    ASSERT_TRUE(Start(l));
    // The values pass through JSON as doubles and come back to the same floats, so exact equality
    // holds. The literal must be the widened float: 33.6 as a double is a different number.
    EXPECT_EQ(World<KyakukanScene>().Latitude, static_cast<double>(33.6f));
    EXPECT_EQ(World<KyakukanScene>().Longitude, static_cast<double>(130.6f));
}

TEST_F(Mapping, FixMapsWestwardXSouthwardZAtHeightThree) {
    struct Offset {
        float east;   // degrees of longitude
        float north;  // degrees of latitude
    };
    // The non-zero offsets are many float steps wide, so rounding cannot hide their direction, and
    // at every scale they give more than 10 units. At Kanzeonji they also fall outside the band of
    // longitudes that is pulled onto the centre line; the zero offset lies inside it, where x is 0
    // either way.
    const std::vector<Offset> offsets = {{0, 0}, {0.0002f, 0.0002f}, {-0.0003f, -0.0001f}};
    for (const WorldKind& k : Kinds()) {
        for (const Offset& o : offsets) {
            SCOPED_TRACE(k.type + " east " + std::to_string(o.east) + " north " +
                         std::to_string(o.north));
            Layout l;
            l.world = k.type;
            ASSERT_TRUE(Start(l));
            Component& w = AnyWorld(E(), k.type);
            // Overview mode puts the avatar on the mapped point within one frame. Walk mode would
            // first smooth toward it, and the exact comparison below would fail.
            Overview(w);
            // Added in single precision, so the expected point starts from the same rounded
            // coordinate that the fix carries.
            const float lon = k.reference.x + o.east;
            const float lat = k.reference.y + o.north;
            Fix(lon, lat);
            Frames(1);
            const glm::vec3 p{ModelAxis(lon, k.reference.x, k.longitudeScale), 3.0f,
                              ModelAxis(lat, k.reference.y, k.latitudeScale)};
            EXPECT_EQ(Avatar(), p);
            if (o.east > 0) {  // east is -x
                EXPECT_LT(p.x, -1.0f);
            }
            if (o.east < 0) {
                EXPECT_GT(p.x, 1.0f);
            }
            if (o.north > 0) {  // north is -z
                EXPECT_LT(p.z, -1.0f);
            }
            if (o.north < 0) {
                EXPECT_GT(p.z, 1.0f);
            }
            if (o.east == 0 && o.north == 0) {
                EXPECT_EQ(p, glm::vec3(0, 3, 0));
            }
        }
    }
    // Roughly: 0.0002 degrees east and north at Kyakukan is 19 units of x and 30 of z.
    Layout l;
    ASSERT_TRUE(Start(l));
    Overview(AnyWorld(E(), "KyakukanScene"));
    Fix(130.5165f + 0.0002f, 33.505302f + 0.0002f);
    Frames(1);
    // The tolerance covers the rounding of the coordinates: one float step is about 1.4 units of x
    // and 0.6 units of z here. The offset of 0.0002 becomes about 0.000198, which gives roughly
    // -18.8 and -29.8.
    EXPECT_VEC3_NEAR(Avatar(), glm::vec3(-19, 3, -30), 1.5f);
}

TEST_F(Mapping, OverviewPutsAvatarAndTargetOnEveryPoint) {
    Layout l;
    ASSERT_TRUE(Start(l));
    KyakukanScene& w = World<KyakukanScene>();
    w.SetFukanMode(1.5f);
    // Two fixes about one unit apart: no 3-unit threshold in overview mode.
    for (float lat : {33.505302f, 33.505302f + 0.0000076f}) {
        Fix(130.5165f, lat);
        Frames(1);
        EXPECT_EQ(Avatar(), w.targetPosition);
        EXPECT_EQ(Avatar().z, ModelAxis(lat, 33.505302f, 150000.0));
    }
    // Makes sure the small offset was not lost in rounding. 0.0000076 is two float steps at this
    // latitude and gives about -1.1 units, well below the 3 units that walk mode asks for.
    EXPECT_NE(Avatar().z, 0.0f);
    EXPECT_EQ(w.CurrentLatitude, static_cast<double>(33.505302f + 0.0000076f));
    EXPECT_EQ(w.CurrentLongitude, static_cast<double>(130.5165f));
}

TEST_F(Mapping, ScreenDataScalesAreUsedWhereTheyAreSceneValues) {
    Layout l;
    // Twice the defaults, so the same fix has to land twice as far out: -38 instead of -19 and -60
    // instead of -30. The tolerance doubles with them.
    l.worldFields = {{"LatitudeScale", 300000.0}, {"LongitudeScale", 190000.0}};
    ASSERT_TRUE(Start(l));
    World<KyakukanScene>().SetFukanMode(1.5f);
    Fix(130.5165f + 0.0002f, 33.505302f + 0.0002f);
    Frames(1);
    EXPECT_VEC3_NEAR(Avatar(), glm::vec3(-38, 3, -60), 3.0f);
}

TEST_F(Mapping, NoFixLeavesAvatarAndTarget) {
    struct Case {
        const char* what;
        float lon, lat;
    };
    // Both coordinates have to be looked at: the NaN sits in the longitude and the infinity in the
    // latitude, each beside a valid partner.
    const std::vector<Case> cases = {
        {"zero", 0, 0},
        {"within 1e-5 of zero", 7e-6f, 7e-6f},
        {"NaN", kNaN, 33.505302f},
        {"infinite", 130.5165f, kInf},
        {"out of range", 1e30f, 33.505302f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Layout l;
        ASSERT_TRUE(Start(l));
        KyakukanScene& w = World<KyakukanScene>();
        w.SetFukanMode(1.5f);
        // A usable fix comes first, so that "unchanged" means the mapped point and cannot be
        // confused with the position the avatar starts from.
        Fix(130.5165f + 0.0002f, 33.505302f);
        Frames(1);
        const glm::vec3 before = Avatar();
        Fix(c.lon, c.lat);
        Frames(3);
        EXPECT_EQ(Avatar(), before);
        EXPECT_EQ(w.targetPosition, before);
        // The current coordinates also stay at the last fix that was accepted.
        EXPECT_EQ(w.CurrentLongitude, static_cast<double>(130.5165f + 0.0002f));
        // WarpGPS reads the service directly rather than waiting for the frame, so it needs its
        // own check that a useless fix is ignored.
        w.WarpGPS();
        EXPECT_EQ(Avatar(), before);
    }
}

TEST_F(Mapping, ServiceNotReadyLeavesAvatarButEnableIsCalledEveryFrame) {
    Layout l;
    ASSERT_TRUE(Start(l));
    KyakukanScene& w = World<KyakukanScene>();
    w.SetFukanMode(1.5f);
    // Set before StartLocation so that this start is the slow one. The service is then still
    // starting when the fix arrives, and the fix must not move the avatar.
    E().Location().HostSetBehaviour(LocationStartBehaviour::Slow, 100.0);
    Manager().StartLocation(5, 1);
    Fix(130.5165f + 0.0002f, 33.505302f);
    Frames(2);
    EXPECT_EQ(Avatar(), glm::vec3(0, 3, 0));
    // With Root3D hidden the step still asks the manager first.
    w.CameraOff();
    // Cleared by hand, so only the world's own step in the next frame can set it again.
    Manager().isEnabledByUser = false;
    Frames(1);
    EXPECT_TRUE(Manager().isEnabledByUser);
}

// --- Walking ---

TEST_F(Walking, JumpSnapOrThirtyPercentTowardTarget) {
    // In the smooth range the avatar covers 30 percent of the remaining way in a frame, so "after"
    // is 0.7 times "start": 10 becomes 7 and 0.5 becomes 0.35. The values at 10 and 0.5 pin down
    // that both limits belong to the smooth range.
    struct Case {
        float start;  // the avatar's x; the target is the origin
        float after;  // its x one frame later
    };
    const std::vector<Case> cases = {
        {12.0f, 0.0f},  // beyond 10: jump
        {10.0f, 7.0f},  // 10 is not beyond 10: smooth
        {5.0f, 3.5f},   // 30 % of the way
        {0.5f, 0.35f},  // 0.5 is not below 0.5: smooth
        {0.4f, 0.0f},   // below 0.5: snap
        {-2.0f, -1.4f},
    };
    for (const WorldKind& k : Kinds()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(k.type + " from " + std::to_string(c.start));
            Layout l;
            l.world = k.type;
            // Vesmara's walk mode corrects targets that lie outside every enable box, which would
            // hide the plain movement tested here.
            if (k.type == "VesmaraScene") l.areas = kWideZone;
            ASSERT_TRUE(Start(l));
            Component& w = AnyWorld(E(), k.type);
            Overview(w);
            Fix(k.reference.x, k.reference.y);  // P = (0, 3, 0)
            Frames(1);
            Call(w, "SetFPSMode");
            // WarpPos moves the avatar and leaves the target where overview mode put it.
            Call(w, "WarpPos", {std::to_string(c.start), "3", "0"});
            Frames(1);
            EXPECT_VEC3_NEAR(Avatar(), glm::vec3(c.after, 3, 0), 1e-5f);
            // Holds on both sides of the 3-unit rule: from 12 the target is refreshed to the same
            // point, from 0.4 it is kept.
            EXPECT_TRUE(PointIs(w, "targetPosition", {0, 3, 0})) << Member(w, "targetPosition");
        }
    }
}

// A new model point within 3 units of the avatar keeps the old target (the avatar goes on
// converging on it); a farther one becomes the target. The Kanzeonji world refreshes its target
// in walk mode the same way, so its walk view follows the visitor.
TEST_F(Walking, TargetRefreshedOnlyWhenNewPointIsMoreThanThreeUnitsAway) {
    for (const WorldKind& k : Kinds()) {
        // 2.9 and 3.2 stand close to the limit of 3 on either side; 1 and 4 are clear cases.
        for (float fromPoint : {1.0f, 2.9f, 3.2f, 4.0f}) {
            SCOPED_TRACE(k.type + " avatar " + std::to_string(fromPoint) + " from the point");
            Layout l;
            l.world = k.type;
            if (k.type == "VesmaraScene") l.areas = kWideZone;
            ASSERT_TRUE(Start(l));
            Component& w = AnyWorld(E(), k.type);
            Overview(w);
            // North of the reference: about 6 to 8 units of -z (within jumping distance).
            const float lat = k.reference.y + 0.00005f;
            // The order of the fixes builds the starting point: the northern fix is used to learn
            // its model point p, the next one returns the target to (0, 3, 0), and after the
            // switch to walk mode the northern fix is given again as the new point.
            Fix(k.reference.x, lat);
            Frames(1);
            const glm::vec3 p = Avatar();
            Fix(k.reference.x, k.reference.y);
            Frames(1);  // overview: target (0, 3, 0)
            Call(w, "SetFPSMode");
            Fix(k.reference.x, lat);
            const glm::vec3 start = p + glm::vec3(0, 0, fromPoint);
            // The distance that decides is the one between the avatar and the new point, so the
            // avatar is placed exactly fromPoint units south of p.
            Object("Site/Avatar").GetTransform().localPosition = start;
            Frames(1);
            const glm::vec3 target = fromPoint > 3.0f ? p : glm::vec3(0, 3, 0);
            EXPECT_TRUE(PointIs(w, "targetPosition", target)) << Member(w, "targetPosition");
            // At Kyakukan p.z is about -7.4. Starting 1 unit from p, the avatar is at -6.4 and
            // heads for the old target at 0, reaching about -4.5. Starting 4 units away, it heads
            // for p and ends 2.8 units from it.
            EXPECT_VEC3_NEAR(Avatar(), target + 0.7f * (start - target), 1e-4f);
        }
    }
}

TEST_F(Walking, KanzeonjiWalkViewFollowsAWalkingVisitor) {
    Layout l;
    l.world = "KanzeonjiScene";
    ASSERT_TRUE(Start(l));
    KanzeonjiScene& w = World<KanzeonjiScene>();
    w.SetFukanMode(1.5f);
    // East of the band that is pulled onto the centre line, so x follows the longitude from the
    // first step on.
    Fix(130.5217f, 33.51502f);
    Frames(1);
    w.SetFPSMode();
    // Walk east, about 5 units a second, for 30 seconds.
    float lon = 130.5217f;
    for (int s = 0; s < 30; ++s) {
        // 0.00004 is rounded to three float steps in each addition, about 0.000046 degrees or 5
        // units. That exceeds the 3-unit limit, so every new fix refreshes the target.
        lon += 0.00004f;
        Fix(lon, 33.51502f);
        Frames(50);
    }
    const float p = ModelAxis(lon, 130.52158f, 110000.0);
    EXPECT_LT(p, -100.0f);
    // Exact, although walking is smoothed: 5 units shrink by a factor of 0.7 per frame to below
    // 0.5 after seven frames, and the next frame snaps onto the target. The 50 frames between two
    // fixes are more than enough.
    EXPECT_EQ(Avatar(), glm::vec3(p, 3, 0));
}

TEST_F(Walking, KanzeonjiPathCorrectionHasInclusiveBounds) {
    const float refLon = 130.52158f;
    const float refLat = 33.51502f;
    struct Case {
        float lon, lat;
        // The longitude is replaced by the reference longitude, which gives x = 0.
        bool onCentreLine;
        // The latitude limit that takes the place of the fix's own latitude. Zero works as "none"
        // because the table holds no case on the equator.
        float heldLatitude;  // 0: none
    };
    // nextafter gives the neighbouring float just outside a bound, so an exclusive comparison or a
    // slightly different constant would show. The latitude cases use longitude 130.5217, outside
    // the band, so that one correction is tested at a time.
    const std::vector<Case> cases = {
        {130.52145f, refLat, true, 0},  // west bound of the band
        {130.52165f, refLat, true, 0},  // east bound
        {130.5215f, refLat, true, 0},
        {std::nextafter(130.52145f, 0.0f), refLat, false, 0},
        {std::nextafter(130.52165f, 200.0f), refLat, false, 0},
        {130.5217f, 33.51598f, false, 33.51598f},  // northern limit itself
        {130.5217f, 33.5165f, false, 33.51598f},   // north of it
        {130.5217f, std::nextafter(33.51598f, 0.0f), false, 0},
        {130.5217f, 33.51385f, false, 33.51385f},  // southern limit
        {130.5217f, 33.5120f, false, 33.51385f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lon) + " " + std::to_string(c.lat));
        Layout l;
        l.world = "KanzeonjiScene";
        ASSERT_TRUE(Start(l));
        KanzeonjiScene& w = World<KanzeonjiScene>();
        w.SetFukanMode(1.5f);
        Fix(c.lon, c.lat);
        Frames(1);
        const float x = c.onCentreLine ? 0.0f : ModelAxis(c.lon, refLon, 110000.0);
        const float lat = c.heldLatitude != 0 ? c.heldLatitude : c.lat;
        EXPECT_EQ(Avatar(), glm::vec3(x, 3, ModelAxis(lat, refLat, 133500.0)));
        // The current coordinates report the corrected position, not the raw fix.
        EXPECT_EQ(w.CurrentLatitude, static_cast<double>(lat));
        if (c.onCentreLine) {
            EXPECT_EQ(w.CurrentLongitude, w.Longitude);
        }
        if (!c.onCentreLine) {
            // Without this, a point wrongly pulled onto the centre line could go unnoticed if the
            // expected x were itself 0.
            EXPECT_NE(Avatar().x, 0.0f);
        }
        // WarpGPS maps the fix as it is.
        w.WarpGPS();
        EXPECT_EQ(Avatar(), glm::vec3(ModelAxis(c.lon, refLon, 110000.0), 3,
                                      ModelAxis(c.lat, refLat, 133500.0)));
        EXPECT_EQ(w.CurrentLatitude, static_cast<double>(c.lat));
        EXPECT_EQ(w.CurrentLongitude, static_cast<double>(c.lon));
    }
}

TEST_F(Walking, WarpGpsKeepsHeightAndTargetThenTheAvatarMovesBack) {
    Layout l;
    ASSERT_TRUE(Start(l));
    KyakukanScene& w = World<KyakukanScene>();
    w.SetFukanMode(1.5f);
    const float lon = 130.5165f + 0.0002f;
    const float lat = 33.505302f - 0.0001f;
    Fix(lon, lat);
    Frames(1);
    const glm::vec3 p = Avatar();
    w.SetFPSMode();
    // Moves the avatar off the point on all axes: 2 in x, 4 in height and 1 in z. WarpGPS then has
    // to restore x and z from the fix and leave the height at 3 + 4 = 7.
    w.WarpPos(p + glm::vec3(2, 4, 1));
    w.WarpGPS();
    EXPECT_EQ(Avatar(), glm::vec3(p.x, 7, p.z));
    EXPECT_EQ(w.targetPosition, p);
    Frames(1);  // 4 units above the target: it is refreshed to itself and approached
    EXPECT_EQ(w.targetPosition, p);
    // A difference of 4 in height lies in the smooth range, so the frame takes off 30 percent of
    // it: 7 - 1.2 = 5.8.
    EXPECT_VEC3_NEAR(Avatar(), glm::vec3(p.x, 5.8f, p.z), 1e-4f);
}

TEST_F(Walking, AvatarStaysWhileRoot3DIsHidden) {
    Layout l;
    ASSERT_TRUE(Start(l));
    KyakukanScene& w = World<KyakukanScene>();
    w.SetFPSMode();
    w.CameraOff();
    Fix(130.5165f + 0.0002f, 33.505302f);
    Frames(5);
    EXPECT_EQ(Avatar(), glm::vec3(0, 3, 0));
    // The target still has its initial value. Had the step mapped the fix while the model was
    // hidden, the height would be 3.
    EXPECT_EQ(w.targetPosition, glm::vec3(0, 0, 0));
    // Shows the model again. The waiting fix is about 19 units away, so one frame is enough to
    // move the avatar.
    w.SetFPSMode();
    Frames(1);
    EXPECT_NE(Avatar(), glm::vec3(0, 3, 0));
}

// --- Modes ---

TEST_F(Modes, SetFukanModeFramesByAspect) {
    struct Case {
        float aspect;
        int framing;  // 0: unchanged, 1: first size and position, 2: second ones
    };
    // The limits are 2.1 and 2.3, and each belongs to the range below it: up to 2.1 nothing
    // changes, above 2.1 and up to 2.3 the first framing applies, above 2.3 the second.
    const std::vector<Case> cases = {{1.78f, 0}, {2.0f, 0}, {2.1f, 0},  {2.11f, 1},
                                     {2.2f, 1},  {2.3f, 1}, {2.31f, 2}, {3.0f, 2}};
    struct Site {
        std::string type;
        glm::vec3 top, top2;
    };
    const std::vector<Site> sites = {{"KanzeonjiScene", {0, 350, -21}, {0, 350, -13}},
                                     {"KyakukanScene", {0, 350, -14}, {0, 350, -7}}};
    for (const Site& s : sites) {
        for (const Case& c : cases) {
            SCOPED_TRACE(s.type + " aspect " + std::to_string(c.aspect));
            Layout l;
            l.world = s.type;
            ASSERT_TRUE(Start(l));
            Component& w = AnyWorld(E(), s.type);
            Call(w, "SetFukanMode", {std::to_string(c.aspect)});
            SceneObject& cam = Object("Sky/FukanCamera");
            const float size = cam.GetComponent<Camera>()->orthographicSize;
            // The camera's parent stands at (5, 0, 5), so the world position tells the two spaces
            // apart. Unchanged, the camera is at (5, 300, 5); after framing it has to be at the
            // given point in world space, without the parent's offset.
            const glm::vec3 at = cam.WorldPosition();
            if (c.framing == 0) {
                EXPECT_EQ(size, 150.0f);
                EXPECT_VEC3_NEAR(at, glm::vec3(5, 300, 5), 1e-4f);
            } else {
                EXPECT_EQ(size, c.framing == 1 ? 200.0f : 227.0f);
                EXPECT_VEC3_NEAR(at, c.framing == 1 ? s.top : s.top2, 1e-4f);
            }
        }
    }
}

TEST_F(Modes, EachModeShowsItsCameraAndSwitchesTheController) {
    for (const WorldKind& k : Kinds()) {
        SCOPED_TRACE(k.type);
        Layout l;
        l.world = k.type;
        ASSERT_TRUE(Start(l));
        Component& w = AnyWorld(E(), k.type);
        SceneObject& fps = Object("Site/Avatar/FPSCamera");
        SceneObject& fukan = Object("Sky/FukanCamera");
        SceneObject& model = Object("Site/Model");
        CharacterController& controller =
            *Object("Site/Avatar").GetComponent<CharacterController>();
        // Lists what is switched on, in a fixed order, so one string comparison covers the
        // cameras, the model and the controller. Each object name ends in a space, which the
        // expected strings have to keep.
        auto state = [&] {
            return std::string(fps.ActiveSelf() ? "fps " : "") +
                   (fukan.ActiveSelf() ? "fukan " : "") + (model.ActiveSelf() ? "model " : "") +
                   (controller.Enabled() ? "walk" : "");
        };
        Overview(w);
        EXPECT_EQ(state(), "fukan model ");
        Call(w, "SetFPSMode");
        EXPECT_EQ(state(), "fps model walk");
        Call(w, "CameraOff");
        // CameraOff hides both cameras and the model but leaves the controller as the last mode
        // set it, here enabled.
        EXPECT_EQ(state(), "walk");
        Overview(w);
        EXPECT_EQ(state(), "fukan model ");
    }
}

TEST_F(Modes, ControllerIsFoundOnStart) {
    Layout l;  // the screen data leaves charactorController empty
    ASSERT_TRUE(Start(l));
    // Compares addresses: the world has to hold the controller on its own object, not just some
    // controller.
    EXPECT_EQ(World<KyakukanScene>().charactorController.Get(),
              Object("Site/Avatar").GetComponent<CharacterController>());
}

// --- Area predicates ---

TEST_F(Areas, PredicatesTestWorldBoundsWithFacesInside) {
    // Box of the area: x, y, z in [-5, 5] around (0, 3, 0) in world space.
    const Box box{{0, 3, 0}, {10, 10, 10}};
    struct Point {
        glm::vec3 p;
        bool inside;
    };
    // The box spans y from -2 to 8, since its centre is at height 3. (-5, -2, 5) and (5, 8, 5) are
    // therefore corners, and they count as inside.
    const std::vector<Point> points = {
        {{0, 3, 0}, true},       {{5, 3, 0}, true},      {{-5, -2, 5}, true},     {{5, 8, 5}, true},
        {{5.001f, 3, 0}, false}, {{0, 8.01f, 0}, false}, {{0, 3, -5.01f}, false},
    };
    struct Predicate {
        std::string world, area, now, target;
    };
    const std::vector<Predicate> predicates = {
        {"KyakukanScene", "EntryArea", "NowInEntry", "TargetInEntry"},
        {"KyakukanScene", "KyakukanAArea", "NowInKyakukanA", "TargetInKyakukanA"},
        {"KyakukanScene", "KyakukanBArea", "NowInKyakukanB", "TargetInKyakukanB"},
        {"KanzeonjiScene", "EntryArea", "NowInEntry", "TargetInEntry"},
        {"KanzeonjiScene", "KanzeonjiAArea", "NowInKanzeonjiA", "TargetInKanzeonjiA"},
        {"KanzeonjiScene", "KanzeonjiBArea", "NowInKanzeonjiB", "TargetInKanzeonjiB"},
        {"VesmaraScene", "EntryArea", "NowInEntry", "TargetInEntry"},
        {"VesmaraScene", "EnableArea", "NowInEnable", "TargetInEnable"},
        {"VesmaraScene", "DisableArea", "NowInDisable", "TargetInDisable"},
        {"VesmaraScene", "NoEntryArea", "NowInNoEntry", "TargetInNoEntry"},
        {"VesmaraScene", "SeidenArea", "NowInSeiden", "TargetInSeiden"},
        {"VesmaraScene", "KodenArea", "NowInKoden", "TargetInKoden"},
        {"VesmaraScene", "NakamonArea", "NowInNakamon", "TargetInNakamon"},
        {"VesmaraScene", "MinamimonArea", "NowInMinamimon", "TargetInMinamimon"},
    };
    for (const Predicate& pr : predicates) {
        SCOPED_TRACE(pr.world + "." + pr.now);
        // The tested area has a far box first and the box of the table second; the world's
        // other areas have only the far box.
        const Box far{{500, 3, 500}, {1, 1, 1}};
        Layout l;
        l.world = pr.world;
        // Every area of the world gets an object, but only the tested one has the box at the
        // avatar. A predicate that looked at another area's colliders would answer false at the
        // inside points. With the far box first, a test that stopped after the first collider
        // would fail as well.
        for (const Predicate& other : predicates)
            if (other.world == pr.world)
                l.areas.push_back({other.area, other.area == pr.area ? std::vector<Box>{far, box}
                                                                     : std::vector<Box>{far}});
        ASSERT_TRUE(Start(l));
        Component& w = AnyWorld(E(), pr.world);
        const FieldAccess* now = w.Type().FindField(pr.now);
        const FieldAccess* target = w.Type().FindField(pr.target);
        ASSERT_TRUE(now && target);
        const std::vector<std::string> yes{"true"};
        for (const Point& pt : points) {
            SCOPED_TRACE(FieldTraits<glm::vec3>::Describe(pt.p));
            // Avatar and target are put on the same point, with no frame in between, so both
            // queries are tested against the same expectation.
            Object("Site/Avatar").GetTransform().localPosition = pt.p;
            std::string error;
            const std::vector<std::string> words{FieldTraits<float>::Describe(pt.p.x),
                                                 FieldTraits<float>::Describe(pt.p.y),
                                                 FieldTraits<float>::Describe(pt.p.z)};
            // Assigned through the field description, because the concrete type of the world is
            // not known here.
            ASSERT_TRUE(w.Type().FindField("targetPosition")->assign(&w, words, error)) << error;
            EXPECT_EQ(now->matches(&w, yes), pt.inside);
            EXPECT_EQ(target->matches(&w, yes), pt.inside);
        }
    }
}

TEST_F(Areas, EmptyAreaAnswersFalseAndChildBoxesDoNotCount) {
    Layout l;
    l.world = "VesmaraScene";
    // Covers the cases side by side: Seiden has an object without colliders of its own, Koden has
    // one box with x from -1 to 1, and the other areas have no object.
    l.areas = {{"SeidenArea", {}}, {"KodenArea", {{{0, 3, 0}, {2, 2, 2}}}}};
    ASSERT_TRUE(Start(l));
    VesmaraScene& w = World<VesmaraScene>();
    w.WarpPos({0, 3, 0});
    // Both objects have a child whose box covers everything.
    EXPECT_FALSE(w.NowInSeiden());
    EXPECT_TRUE(w.NowInKoden());
    w.WarpPos({50, 3, 50});
    EXPECT_FALSE(w.NowInKoden());
    EXPECT_FALSE(w.NowInNakamon());  // no area object at all
}

// The target is a local point tested against world boxes: the two predicates part ways when
// the model root is not at the origin (screen data keeps it there).
TEST_F(Areas, TargetIsTestedAsALocalPoint) {
    Layout l;
    l.areas = {{"KyakukanAArea", {{{0, 3, 0}, {4, 4, 4}}}}};
    // Moves the boxes and the avatar together: the area spans x from 98 to 102 in world space,
    // while the avatar's local x stays 0.
    l.siteOrigin = {100, 0, 0};
    ASSERT_TRUE(Start(l));
    KyakukanScene& w = World<KyakukanScene>();
    w.targetPosition = {0, 3, 0};
    EXPECT_TRUE(w.NowInKyakukanA());  // avatar at world (100, 3, 0), like the box
    EXPECT_FALSE(w.TargetInKyakukanA());
    w.targetPosition = {100, 3, 0};
    EXPECT_TRUE(w.TargetInKyakukanA());
}

// --- Walkable zone (Vesmara) ---

// Enable: x, z in [-50, 50] and in [70, 90] x [-10, 10], y in [0, 10].
// Forbidden box A: x in [5, 12], z in [5, 15]; B overlaps A: x in [11, 17], z in [8, 12].
const Box kEnable1{{0, 5, 0}, {100, 10, 100}};
const Box kEnable2{{80, 5, 0}, {20, 10, 20}};
const Box kForbiddenA{{8.5f, 5, 10}, {7, 10, 10}};
const Box kForbiddenB{{14, 5, 10}, {6, 10, 4}};

TEST_F(Zone, WarpEnableAreaPicksTheNearestAllowedPoint) {
    struct Case {
        const char* what;
        glm::vec3 position;
        glm::vec3 lands;
    };
    // The candidates are the point clamped into each enable box and, for a point inside a
    // forbidden box, that box's faces; the nearest one wins. (7, 3, 10) is 2 from x = 5 and 5 from
    // the other side faces, so it lands on x = 5. (60, 20, 0) clamps to (50, 10, 0) and (70, 10,
    // 0) at equal distance, and the first box wins.
    const std::vector<Case> cases = {
        {"inside a forbidden box, 2 from its smallest-x face", {7, 3, 10}, {5, 3, 10}},
        {"equally near both x faces: the first wins", {8.5f, 3, 10}, {5, 3, 10}},
        {"nearest its largest-z face", {8, 4, 14}, {8, 4, 15}},
        {"in two forbidden boxes: B's face is nearer", {11.2f, 3, 10}, {11, 3, 10}},
        {"in two forbidden boxes: A's face is nearer", {11.8f, 3, 10}, {12, 3, 10}},
        {"allowed already", {1, 3, 1}, {1, 3, 1}},
        {"between the enable boxes, nearer the second", {65, 3, 0}, {70, 3, 0}},
        {"equally near both enable boxes: the first wins", {60, 3, 0}, {50, 3, 0}},
        {"above the zone: height clamped", {60, 20, 0}, {50, 10, 0}},
        {"far away", {-1e7f, 3, 2e6f}, {-50, 3, 50}},
    };
    Layout l;
    l.world = "VesmaraScene";
    // The order of the boxes matters: ties go to the earlier one, so swapping the enable boxes
    // would change where x = 60 lands.
    l.areas = {{"EnableArea", {kEnable1, kEnable2}}, {"DisableArea", {kForbiddenA, kForbiddenB}}};
    ASSERT_TRUE(Start(l));
    VesmaraScene& w = World<VesmaraScene>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Call(w, "WarpEnableArea",
             {std::to_string(c.position.x), std::to_string(c.position.y),
              std::to_string(c.position.z)});
        EXPECT_VEC3_NEAR(Avatar(), c.lands, 1e-5f);
    }
}

TEST_F(Zone, WithoutEnableBoxesTheAvatarGoesToTheOrigin) {
    Layout l;
    l.world = "VesmaraScene";
    l.areas = {{"EnableArea", {}}, {"DisableArea", {kForbiddenA}}};
    ASSERT_TRUE(Start(l));
    VesmaraScene& w = World<VesmaraScene>();
    // No enable box and no forbidden box around the point means that there is no candidate. The
    // avatar then goes to the origin with height 0, not to height 3.
    w.WarpEnableArea({30, 3, 30});
    EXPECT_EQ(Avatar(), glm::vec3(0, 0, 0));
    w.WarpEnableArea({7, 3, 10});  // a forbidden box still offers its faces
    EXPECT_EQ(Avatar(), glm::vec3(5, 3, 10));
}

// Vesmara's fix west of the reference by 0.0002 degrees: about 17 units of +x.
const float kVesmaraWestLon = 130.51517f - 0.0002f;

TEST_F(Zone, WalkTargetOutsideTheZonePlacesAvatarOnItsEdge) {
    struct Case {
        const char* what;
        float lon;  // latitude: the reference
        AreaBoxes areas;
        glm::vec3 lands;  // z and y of the target: 0 and 3
    };
    // In the first case the target at about -67 is clamped to the zone's edge at -50. In the
    // second the target is at about 16.9 and the box spans x from 14 to 22, so the face at 14 is
    // nearest, about 2.9 away.
    const std::vector<Case> cases = {
        {"outside every enable box",
         130.51517f + 0.0008f,  // about 68 units of -x
         {{"EnableArea", {kEnable1}}},
         {-50, 3, 0}},
        {"in a forbidden box",
         kVesmaraWestLon,
         {{"EnableArea", {kEnable1}}, {"DisableArea", {{{18, 5, 0}, {8, 10, 12}}}}},
         {14, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Layout l;
        l.world = "VesmaraScene";
        l.areas = c.areas;
        ASSERT_TRUE(Start(l));
        VesmaraScene& w = World<VesmaraScene>();
        Fix(130.51517f, 33.5146f);
        Frames(1);  // walk mode from the start: avatar and target at the origin
        ASSERT_EQ(Avatar(), glm::vec3(0, 3, 0));
        // Far enough from the new point for walk mode to accept it as the target.
        w.WarpPos({-5, 3, 0});
        Fix(c.lon, 33.5146f);
        Frames(1);
        // Only the avatar is corrected. The target keeps the mapped point, even though that lies
        // outside the walkable zone.
        EXPECT_EQ(w.targetPosition, glm::vec3(ModelAxis(c.lon, 130.51517f, 85000.0), 3, 0));
        EXPECT_VEC3_NEAR(Avatar(), c.lands, 1e-5f);
    }
}

TEST_F(Zone, FixedStepPushesAvatarOutOfForbiddenBoxOnlyInActiveWalkMode) {
    enum class Setup { Walk, Overview, Root3DHidden, ServiceInitialising };
    struct Case {
        const char* what;
        Setup setup;
        bool pushed;
    };
    const std::vector<Case> cases = {
        {"walk mode", Setup::Walk, true},
        {"overview mode", Setup::Overview, false},
        {"Root3D hidden", Setup::Root3DHidden, false},
        {"service initialising", Setup::ServiceInitialising, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Layout l;
        l.world = "VesmaraScene";
        l.areas = {{"EnableArea", {kEnable1}}, {"DisableArea", {kForbiddenA}}};
        ASSERT_TRUE(Start(l));
        VesmaraScene& w = World<VesmaraScene>();
        if (c.setup == Setup::Overview) w.SetFukanMode();
        if (c.setup == Setup::Root3DHidden) w.CameraOff();
        if (c.setup == Setup::ServiceInitialising) {
            // Must come before StartLocation, which then leaves the service in its starting state
            // for the frame under test.
            E().Location().HostSetBehaviour(LocationStartBehaviour::Slow, 100.0);
            Manager().StartLocation(5, 1);
        }
        // Placed after the mode is set up, 2 units inside forbidden box A, whose nearest face is
        // at x = 5.
        w.WarpPos({7, 3, 10});
        // Drops what earlier steps recorded, so that the single entry belongs to the frame below.
        ProbeSeen().clear();
        Frames(1);
        ASSERT_EQ(ProbeSeen().size(), 1u);
        // Reads the probe instead of the avatar's final position: the per-frame step runs after
        // the fixed step and may move the avatar again, which would hide whether the push took
        // place.
        EXPECT_EQ(ProbeSeen()[0], c.pushed ? glm::vec3(5, 3, 10) : glm::vec3(7, 3, 10));
    }
}

TEST_F(Zone, OverviewSitsOnThePointEvenInAForbiddenBox) {
    Layout l;
    l.world = "VesmaraScene";
    // Spans x from 14 to 22, so the mapped point at about 16.9 is inside, and a push would put the
    // avatar at (14, 3, 0).
    l.areas = {{"EnableArea", {kEnable1}}, {"DisableArea", {{{18, 5, 0}, {8, 10, 12}}}}};
    ASSERT_TRUE(Start(l));
    VesmaraScene& w = World<VesmaraScene>();
    w.SetFukanMode();
    Fix(kVesmaraWestLon, 33.5146f);
    Frames(10);
    const glm::vec3 p{ModelAxis(kVesmaraWestLon, 130.51517f, 85000.0), 3, 0};
    EXPECT_EQ(Avatar(), p);
    EXPECT_TRUE(w.NowInDisable());
    // The final position alone would not show a push that the same frame's overview step undid, so
    // every recorded fixed step is checked.
    for (const glm::vec3& seen : ProbeSeen()) EXPECT_NE(seen, glm::vec3(14, 3, 0));
}

TEST_F(Zone, TargetInSeidenOrKodenReplacesAvatarAtTheFixKeepingItsHeight) {
    for (const char* area : {"SeidenArea", "KodenArea"}) {
        SCOPED_TRACE(area);
        Layout l;
        l.world = "VesmaraScene";
        // Spans x from 14 to 20 and z from -3 to 3, which holds the target at about x = 16.9.
        l.areas = {{"EnableArea", {kEnable1}}, {area, {{{17, 5, 0}, {6, 10, 6}}}}};
        ASSERT_TRUE(Start(l));
        VesmaraScene& w = World<VesmaraScene>();
        Fix(130.51517f, 33.5146f);
        Frames(1);
        // About 9.4 units from the new target, so the next frame smooths instead of jumping. The
        // avatar ends at about (10.7, 5.1, 0), short of the area that begins at x = 14.
        w.WarpPos({8, 6, 0});
        Fix(kVesmaraWestLon, 33.5146f);
        Frames(1);  // target refreshed into the area; the avatar smooths toward it, outside it
        const glm::vec3 p{ModelAxis(kVesmaraWestLon, 130.51517f, 85000.0), 3, 0};
        ASSERT_EQ(w.targetPosition, p);
        const glm::vec3 afterFrame = Avatar();
        // Precondition of the case: the target is inside the area and the avatar is not yet.
        ASSERT_FALSE(w.NowInSeiden() || w.NowInKoden());
        ASSERT_TRUE(w.TargetInSeiden() || w.TargetInKoden());
        ProbeSeen().clear();
        Frames(1);
        ASSERT_EQ(ProbeSeen().size(), 1u);
        // The fixed step sets x and z to the mapped point and leaves the height that the previous
        // frame produced.
        EXPECT_EQ(ProbeSeen()[0], glm::vec3(p.x, afterFrame.y, p.z));
        // Shows that the height really differed from the target's 3; otherwise the check above
        // could not tell a kept height from a replaced one.
        EXPECT_GT(afterFrame.y, 3.5f);
    }
}

// A fix inside Seiden and a forbidden box at once: the push and the re-placing must not undo
// each other. The avatar settles on the forbidden box's face and stays there.
TEST_F(Zone, TargetInSeidenAndForbiddenBoxSettlesOnTheFace) {
    // The nearest face of the forbidden box is x = 14, which lies outside the area that starts at
    // 15. On the face the avatar is therefore still outside the area that holds its target, so the
    // condition for placing it back at the fix stays true in every fixed step.
    for (const char* area : {"SeidenArea", "KodenArea"}) {
        SCOPED_TRACE(area);
        Layout l;
        l.world = "VesmaraScene";
        l.areas = {{"EnableArea", {kEnable1}},
                   {"DisableArea", {{{19, 5, 0}, {10, 10, 12}}}},  // x in [14, 24]
                   {area, {{{17.5f, 5, 0}, {5, 10, 6}}}}};         // x in [15, 20]
        ASSERT_TRUE(Start(l));
        VesmaraScene& w = World<VesmaraScene>();
        Fix(130.51517f, 33.5146f);
        Frames(1);
        w.WarpPos({8, 6, 0});
        Fix(kVesmaraWestLon, 33.5146f);
        // Two frames to settle: the first takes the new target, the second lets the fixed step act
        // on it.
        Frames(2);
        ProbeSeen().clear();
        Frames(100);
        ASSERT_EQ(ProbeSeen().size(), 100u);
        // Each step is compared, since an avatar jumping back and forth could still end on the
        // right point.
        for (const glm::vec3& seen : ProbeSeen()) ASSERT_EQ(seen, glm::vec3(14, 3, 0));
        EXPECT_EQ(Avatar(), glm::vec3(14, 3, 0));
        EXPECT_TRUE(w.TargetInSeiden() || w.TargetInKoden());
    }
}

// --- Far fixes ---

TEST_F(FarFixes, AnotherHemisphereIsAFiniteJump) {
    const float lon = -58.3816f;  // the other side of the globe
    const float lat = -34.6037f;
    for (const WorldKind& k : Kinds()) {
        SCOPED_TRACE(k.type);
        const bool vesmara = k.type == "VesmaraScene";
        const bool kanzeonji = k.type == "KanzeonjiScene";
        Layout l;
        l.world = k.type;
        // Without an enable box Vesmara would have no edge to hold the avatar at.
        if (vesmara) l.areas = {{"EnableArea", {kEnable1}}};
        ASSERT_TRUE(Start(l));
        Component& w = AnyWorld(E(), k.type);
        Fix(k.reference.x, k.reference.y);
        Frames(1);
        Fix(lon, lat);
        Frames(1);
        // Kanzeonji holds the latitude at its southern limit.
        const float mappedLat = kanzeonji ? 33.51385f : lat;
        // The longitude difference is taken as it is, about 189 degrees, and not wrapped to the
        // shorter way round; x is therefore large and positive.
        const glm::vec3 p{ModelAxis(lon, k.reference.x, k.longitudeScale), 3.0f,
                          ModelAxis(mappedLat, k.reference.y, k.latitudeScale)};
        EXPECT_GT(p.x, 1e7f);
        // At Kanzeonji the held latitude is only about 0.0012 degrees south of the reference, so z
        // stays near 156 units.
        if (!kanzeonji) {
            EXPECT_GT(p.z, 5e6f);
        }
        EXPECT_TRUE(PointIs(w, "targetPosition", p)) << Member(w, "targetPosition");
        const glm::vec3 a = Avatar();
        // Guards against overflow turning a very long way into an infinite or undefined position.
        EXPECT_TRUE(std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z));
        if (vesmara)
            EXPECT_EQ(a, glm::vec3(50, 3, 50));  // the zone's corner nearest the target
        else
            EXPECT_EQ(a, p);  // jumped
    }
}

// --- Screen data and scripts ---

TEST_F(Data, EveryNamedMemberIsReachable) {
    struct Names {
        std::string type;
        std::vector<std::string> fields;  // fields and queries
        std::vector<std::string> operations;
    };
    // Names are compared letter by letter, because screens and scripts refer to members by these
    // strings. Renaming one in code without the other breaks them, including an odd spelling such
    // as "charactorController".
    const std::vector<std::string> shared = {
        "FPSCamera",      "FukanCamera",    "Root3D",          "EntryArea",
        "Latitude",       "Longitude",      "CurrentLatitude", "CurrentLongitude",
        "LatitudeScale",  "LongitudeScale", "targetPosition",  "charactorController",
        "entryColliders", "NowInEntry",     "TargetInEntry"};
    const std::vector<std::string> ops = {"WarpGPS", "WarpPos", "CameraOff", "SetFPSMode",
                                          "SetFukanMode"};
    const std::vector<Names> names = {
        {"KanzeonjiScene",
         {"KanzeonjiAArea", "KanzeonjiBArea", "kanzeonjiAColliders", "kanzeonjiBColliders",
          "Orthographicsize_new", "Orthographicsize_new2", "fukancameratop", "fukancameratop2",
          "POS_KanzeonjiCenterHosei", "POS_KanzeonjiTopHosei", "POS_KanzeonjiBottomHosei",
          "NowInKanzeonjiA", "NowInKanzeonjiB", "TargetInKanzeonjiA", "TargetInKanzeonjiB"},
         {}},
        {"KyakukanScene",
         {"KyakukanAArea", "KyakukanBArea", "kyakukanAColliders", "kyakukanBColliders",
          "Orthographicsize_new", "Orthographicsize_new2", "fukancameratop", "fukancameratop2",
          "NowInKyakukanA", "NowInKyakukanB", "TargetInKyakukanA", "TargetInKyakukanB"},
         {}},
        {"VesmaraScene",
         {"EnableArea",       "DisableArea",        "NoEntryArea",     "SeidenArea",
          "KodenArea",        "NakamonArea",        "MinamimonArea",   "enableColliders",
          "disableColliders", "noentryColliders",   "seidenColliders", "kodenColliders",
          "nakamonColliders", "minamimonColliders", "NowInEnable",     "NowInDisable",
          "NowInNoEntry",     "NowInSeiden",        "NowInKoden",      "NowInNakamon",
          "NowInMinamimon",   "TargetInEnable",     "TargetInDisable", "TargetInNoEntry",
          "TargetInSeiden",   "TargetInKoden",      "TargetInNakamon", "TargetInMinamimon"},
         {"WarpEnableArea"}},
    };
    for (const Names& n : names) {
        // The type description comes straight from the registry, so neither a screen nor an engine
        // is needed.
        const TypeInfo* info = registry_.Find(n.type);
        ASSERT_NE(info, nullptr) << n.type;
        for (const auto* list : {&shared, &n.fields})
            for (const std::string& f : *list)
                EXPECT_NE(info->FindField(f), nullptr) << n.type << "." << f;
        for (const auto* list : {&ops, &n.operations})
            for (const std::string& o : *list)
                EXPECT_NE(info->FindOperation(o), nullptr) << n.type << "." << o;
    }
}

TEST_F(Data, ConstantsHaveTheirDefaults) {
    struct Expect {
        std::string type, field, value;
    };
    const std::vector<Expect> expects = {
        {"KanzeonjiScene", "LatitudeScale", "133500"},
        {"KanzeonjiScene", "LongitudeScale", "110000"},
        {"KanzeonjiScene", "Orthographicsize_new", "200"},
        {"KanzeonjiScene", "Orthographicsize_new2", "227"},
        {"KanzeonjiScene", "fukancameratop", "0 350 -21"},
        {"KanzeonjiScene", "fukancameratop2", "0 350 -13"},
        {"KanzeonjiScene", "POS_KanzeonjiCenterHosei", "130.52145 130.52165"},
        {"KanzeonjiScene", "POS_KanzeonjiTopHosei", "33.51598"},
        {"KanzeonjiScene", "POS_KanzeonjiBottomHosei", "33.51385"},
        {"KyakukanScene", "LatitudeScale", "150000"},
        {"KyakukanScene", "LongitudeScale", "95000"},
        {"KyakukanScene", "fukancameratop", "0 350 -14"},
        {"KyakukanScene", "fukancameratop2", "0 350 -7"},
        {"VesmaraScene", "LatitudeScale", "115000"},
        {"VesmaraScene", "LongitudeScale", "85000"},
        {"VesmaraScene", "targetPosition", "0 0 0"},
    };
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.type + "." + e.field);
        const TypeInfo* info = registry_.Find(e.type);
        // Built without an engine, so no start step runs and the members still hold the values
        // that construction gave them.
        std::shared_ptr<Component> c = info->factory();
        std::vector<std::string> words;
        // Splits the value at single spaces, because a point is matched as separate words: "0 350
        // -21" gives three. The last word has no space after it, so its end is set to the string's
        // length, and the next start lies past that and ends the loop.
        for (size_t at = 0, next; at <= e.value.size(); at = next + 1) {
            next = e.value.find(' ', at);
            if (next == std::string::npos) next = e.value.size();
            words.push_back(e.value.substr(at, next - at));
        }
        EXPECT_TRUE(info->FindField(e.field)->matches(c.get(), words))
            << info->FindField(e.field)->describe(c.get());
    }
    // Constructor reference points, replaced on start.
    EXPECT_EQ(KanzeonjiScene().Latitude, 33.51502);
    // Not the 130.52158 that the location manager supplies, so a world that skipped taking over
    // the reference on start would be noticed.
    EXPECT_EQ(KanzeonjiScene().Longitude, 130.521575);
    EXPECT_EQ(KyakukanScene().Latitude, 33.505301);
    EXPECT_EQ(KyakukanScene().Longitude, 130.516493);
    EXPECT_EQ(VesmaraScene().Latitude, 33.5146);
    EXPECT_EQ(VesmaraScene().Longitude, 130.51516);
}

TEST_F(Data, KanzeonjiFixedValuesAreNotScreenData) {
    // These members can be read by name, as the reachability test shows, but a screen may not set
    // them. For Kyakukan, by contrast, LatitudeScale is accepted from the screen.
    for (const char* field : {"LatitudeScale", "Latitude", "POS_KanzeonjiTopHosei"}) {
        SCOPED_TRACE(field);
        Layout l;
        l.world = "KanzeonjiScene";
        l.worldFields = {{field, 1.0}};
        // Start does not empty the log, so a line from the previous field must not count for this
        // one.
        log_.clear();
        EXPECT_FALSE(Start(l));
        bool named = false;
        for (const std::string& line : log_)
            named =
                named || line.find("unknown field \"" + std::string(field)) != std::string::npos;
        // A failed launch alone could have another cause, so the log has to name the refused
        // field.
        EXPECT_TRUE(named);
    }
}

}  // namespace
}  // namespace vesmara
