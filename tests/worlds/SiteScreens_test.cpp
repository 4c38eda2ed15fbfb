/*
 * Checks the committed site screens against the generator, runs the guide on each of three sites
 * to see that location fixes reach the right boxes, and builds small models from descriptions
 * written in the tests. SiteRun loads the start screen, replaces it with a site's screen, and then
 * lets a test choose a mode, send a fix, step frames and read the world's queries by name, in that
 * order. Expected values come from SetupOf. ModelFixture has a folder and store of its own, and
 * its Build launches a new engine on a screen holding one SiteModel.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/mesh.h"
#include "platform/physics.h"
#include "platform/platform_types.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "positioning/SiteGeometry.h"
#include "shell/GuideTypes.h"
#include "tools/SiteScreens.h"
#include "vr/VRKanzeonjiScene.h"
#include "vr/VRKyakukanScene.h"
#include "vr/VRVesmaraScene.h"
#include "worlds/SiteModel.h"

namespace vesmara {
namespace {

namespace fs = std::filesystem;
using sitemodel::SiteFrame;
using sitescreens::SiteSetup;

const fs::path kAssets = VESMARA_SOURCE_ASSETS;

// Owns its folder: everything in it is deleted when the object is destroyed, so a test keeps the
// object alive for as long as it reads or writes there.
struct TempDir {
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "vesmara-sites-XXXXXX").string();
        // mkdtemp writes the chosen name over the X characters in place, so the path is taken from
        // pattern only after the call.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        path = pattern;
    }
    ~TempDir() {
        // With an error code remove_all reports failure instead of throwing, which a destructor
        // must not do.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// A file that cannot be opened gives an empty string and no error, so a missing screen shows up as
// a text difference in the comparing test. Binary mode keeps the bytes as they are, since the
// comparison is exact.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Missing parent folders are made and an existing file is replaced. The unnamed stream closes at
// the end of the statement, so the text is on hand for a reader on the next line.
void WriteFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// The guide's types, with the site model's and the VR controllers' own until the guide
// registers them.
const Registry& GuideRegistry() {
    // Built on the first call and shared by every SiteRun after that. Each Find guards its
    // Register, so a type that RegisterGuideTypes already brings is not registered a second time.
    static const Registry registry = [] {
        Registry r;
        RegisterGuideTypes(r);
        if (!r.Find("SiteModel")) r.Register<SiteModel>("SiteModel");
        if (!r.Find("VRVesmaraScene")) r.Register<VRVesmaraScene>("VRVesmaraScene");
        if (!r.Find("VRKanzeonjiScene")) r.Register<VRKanzeonjiScene>("VRKanzeonjiScene");
        if (!r.Find("VRKyakukanScene")) r.Register<VRKyakukanScene>("VRKyakukanScene");
        return r;
    }();
    return registry;
}

// The list is static, so the returned reference stays valid until the program ends; SiteRun keeps
// one as a member. An unknown name throws, so a misspelled site cannot pass as a site without
// areas.
const SiteSetup& SetupOf(const std::string& screen) {
    static const std::vector<SiteSetup> sites = sitescreens::Sites();
    for (const SiteSetup& s : sites)
        if (s.screen == screen) return s;
    throw std::runtime_error("no site " + screen);
}

// A query or field of a component as scripts read it.
std::string Member(const Component& c, std::string_view name) {
    // describe takes a non-const component, hence the cast. A name the type does not have gives
    // "<no Name>" instead of an error, so a text comparison fails with the missing name in its
    // message, and Query can tell it from "false".
    const FieldAccess* f = c.Type().FindField(name);
    return f ? f->describe(const_cast<Component*>(&c)) : "<no " + std::string(name) + ">";
}

// The axis-aligned region the model covers for a rectangle, over the boxes' height range.
Bounds ModelBounds(const SiteFrame& frame, glm::vec4 rect) {
    const sitemodel::ModelRect r = frame.Map(rect);
    return Bounds::FromMinMax({r.minX, sitescreens::kBoxBottom, r.minZ},
                              {r.maxX, sitescreens::kBoxTop, r.maxZ});
}

// Heights are left out on purpose. The tolerance widens the outer box on each side, so touching
// edges count as within; a caller that passes 0.0f allows touching but no overshoot.
bool WithinXZ(const Bounds& inner, const Bounds& outer, float tolerance = 1e-3f) {
    return inner.Min().x >= outer.Min().x - tolerance &&
           inner.Max().x <= outer.Max().x + tolerance &&
           inner.Min().z >= outer.Min().z - tolerance && inner.Max().z <= outer.Max().z + tolerance;
}

// A run of the guide from the start screen into one site's screen, at 50 frames a second so
// that each frame runs one fixed step. The location service is ready at once.
class SiteRun {
public:
    // SetupOf runs before anything else is built, so an unknown site throws at once. When the
    // constructor returns, the site's screen is loaded and has run one frame, but no fix has been
    // sent.
    explicit SiteRun(const std::string& screen) : setup_(SetupOf(screen)) {
        prefs_ = std::make_unique<PreferenceFile>(dir_.path / "prefs.xml");
        EngineOptions options;
        options.framesPerSecond = 50;
        engine_ = std::make_unique<Engine>(GuideRegistry(), Resources(), *prefs_, options);
        // The listener is added before Launch, so errors from the start screen count as well as
        // those of the site's screen. Lines of other levels are dropped.
        engine_->GetLog().AddListener([this](LogLevel level, std::string_view line) {
            if (level == LogLevel::Error) errors_.emplace_back(line);
        });
        if (!engine_->Launch("StartScene")) throw std::runtime_error("no start screen");
        engine_->Step();
        // The load is asked for, then applied, then stepped once, so that a test which reads the
        // world straight after construction finds the site's screen in place of the start screen.
        engine_->LoadScreen(screen, LoadMode::Replace);
        engine_->ApplyPendingChanges();
        engine_->Step();
    }

    Engine& E() { return *engine_; }
    const std::vector<std::string>& Errors() const { return errors_; }
    Component* World() {
        auto worlds = engine_->ComponentsOfType(setup_.worldType, true);
        return worlds.empty() ? nullptr : worlds.front();
    }
    // Only the exact texts "true" and "false" are accepted. A misspelled query comes back from
    // Member as "<no Name>" and throws here, where reading it as false would let EXPECT_FALSE
    // checks pass without testing anything.
    bool Query(std::string_view name) {
        Component* w = World();
        if (!w) throw std::runtime_error("no world");
        const std::string v = Member(*w, name);
        if (v != "true" && v != "false") throw std::runtime_error(std::string(name) + ": " + v);
        return v == "true";
    }
    // Runs an operation by its registered name with no arguments. A missing world ends in the same
    // exception as a missing operation, since info is null in both cases.
    void Call(std::string_view op) {
        Component* w = World();
        const OperationInfo* info = w ? w->Type().FindOperation(op) : nullptr;
        if (!info) throw std::runtime_error("no operation " + std::string(op));
        ScriptArgs args({});
        info->call(w, args);
    }
    // Takes longitude first, like the x and y of the rectangles, but the location data wants
    // latitude first, so the two are swapped here. The stamp grows by 1 with each call, giving 1,
    // 2, 3 and so on, so a later fix is newer than the one before.
    void Fix(float longitude, float latitude) {
        stamp_ += 1.0;
        engine_->Location().HostSetData({latitude, longitude, 0.0f, 5.0f, stamp_});
    }
    // At 50 frames a second one frame is 0.02 s, so the 30 frames that the tests wait come to 0.6
    // s of guide time.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine_->Step();
    }
    SceneObject& Object(std::string_view path) {
        SceneObject* o = engine_->FindIncludingInactive(path);
        if (!o) throw std::runtime_error("no object " + std::string(path));
        return *o;
    }
    // One area object can carry several box colliders, and each gives one entry, in component
    // order. An area object that is absent throws through Object, while one without colliders
    // gives an empty list.
    std::vector<Bounds> Boxes(std::string_view area) {
        std::vector<Bounds> out;
        for (const auto& c : Object("Areas/" + std::string(area)).Components())
            if (auto* b = dynamic_cast<BoxCollider*>(c.get())) out.push_back(b->WorldBounds());
        return out;
    }

private:
    // One store for every run: it keeps what it has parsed.
    static ResourceStore& Resources() {
        static ResourceStore store(kAssets);
        return store;
    }

    const SiteSetup& setup_;
    // Declared before prefs_ and engine_, and members are destroyed in reverse order, so the
    // engine goes first, then the preferences, and only then the folder that holds their file.
    TempDir dir_;
    std::unique_ptr<PreferenceFile> prefs_;
    std::unique_ptr<Engine> engine_;
    std::vector<std::string> errors_;
    double stamp_ = 0.0;
};

// --- The committed screens ---

TEST(SiteScreenFiles, CommittedScreensAreTheGeneratorsOutput) {
    std::string error;
    const auto files = sitescreens::MakeSiteScreens(kAssets, error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(files.size(), 3u);
    // The comparison is byte for byte, so any edit to a description or to the generator that
    // changes the output needs the screens written again and committed along with it.
    for (const auto& f : files)
        EXPECT_EQ(ReadFile(kAssets / "Scenes" / (f.name + ".json")), f.text)
            << f.name << ".json differs from what `vesmara make-site-screens` writes";
}

TEST(SiteScreenFiles, CommandWritesTheScreensAndRejectsUnknownOptions) {
    TempDir out;
    // argv holds pointers into these strings, so words must stay unchanged and alive until the
    // command returns. The first word is the command's own name.
    std::vector<std::string> words = {"make-site-screens", "--out", out.path.string()};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    ASSERT_EQ(RunMakeSiteScreensCommand(static_cast<int>(argv.size()), argv.data()), 0);
    std::string error;
    // The files land directly in the folder given to --out, without the Scenes folder they have
    // among the assets.
    for (const auto& f : sitescreens::MakeSiteScreens(kAssets, error))
        EXPECT_EQ(ReadFile(out.path / (f.name + ".json")), f.text) << f.name;

    std::vector<std::string> bad = {"make-site-screens", "--outt", "x"};
    std::vector<char*> badArgv;
    for (auto& w : bad) badArgv.push_back(w.data());
    // A misspelled option gives 2, and the check after it shows that the value following that
    // option was not used as an output folder.
    EXPECT_EQ(RunMakeSiteScreensCommand(static_cast<int>(badArgv.size()), badArgv.data()), 2);
    EXPECT_FALSE(fs::exists("x/Vesmara.json"));
}

TEST(SiteScreenFiles, BadDescriptionFailsTheGeneratorNamingFileAndPlace) {
    struct Case {
        const char* what;
        const char* site;
        std::function<void(nlohmann::json&)> change;
        const char* error;
    };
    const Case cases[] = {
        {"a world without forbidden boxes cannot take a forbidden building", "Kanzeonji",
         [](nlohmann::json& d) { d["buildings"][2]["forbidden"] = true; },
         "Models/Kanzeonji.json: /buildings/2/forbidden: the Kanzeonji world has no forbidden "
         "boxes"},
        {"the walkable zone needs its wall", "Vesmara",
         [](nlohmann::json& d) { d["walls"][0]["name"] = "Old wall"; },
         "Models/Vesmara.json: /walls: no wall \"Outer wall\" to take the walkable zone from"},
        {"a wall reaching beyond the near box leaves no band of entry area", "Vesmara",
         [](nlohmann::json& d) {
             // A braced pair of numbers becomes a JSON array, so this replaces only the wall's
             // second [longitude, latitude] point and leaves the other corners where they were.
             d["walls"][0]["points"][1] = {130.517, 33.51354};
         },
         "Models/Vesmara.json: /walls/0: the walkable zone inside \"Outer wall\" must lie "
         "strictly within the near box"},
        {"a wall thicker than what it encloses", "Vesmara",
         [](nlohmann::json& d) {
             // This square is 0.00005 degrees on a side, roughly 4.6 m east-west by 5.5 m
             // north-south at this latitude. A wall 20 m thick reaches 10 m to either side of its
             // line, so nothing is left inside it.
             d["walls"][0]["points"] = {{130.515, 33.5145},
                                        {130.51505, 33.5145},
                                        {130.51505, 33.51455},
                                        {130.515, 33.51455}};
             d["walls"][0]["thickness"] = 20;
         },
         "Models/Vesmara.json: /walls/0: the walkable zone inside \"Outer wall\" must lie "
         "strictly within the near box"},
    };
    for (const Case& c : cases) {
        TempDir assets;
        fs::create_directories(assets.path / "Models");
        // All three descriptions are copied although one is changed, so the expected error can
        // come only from the changed site and not from an absent file.
        for (const char* site : {"Vesmara", "Kanzeonji", "Kyakukan"})
            fs::copy_file(kAssets / "Models" / (std::string(site) + ".json"),
                          assets.path / "Models" / (std::string(site) + ".json"));
        const fs::path file = assets.path / "Models" / (std::string(c.site) + ".json");
        auto d = nlohmann::json::parse(ReadFile(file));
        c.change(d);
        WriteFile(file, d.dump());
        std::string error;
        // One bad description empties the whole result: the two sites that are still good are not
        // returned either. The message is then compared in full, so rewording it in the generator
        // means changing the table.
        EXPECT_TRUE(sitescreens::MakeSiteScreens(assets.path, error).empty()) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST(SiteScreenFiles, NumbersReadBackAsTheSameFloats) {
    const float values[] = {0.1f, 33.5146f, -87.55078f, 1e-7f, 123456.79f, 196.10594f, 2.5f};
    nlohmann::ordered_json data = nlohmann::ordered_json::array();
    // Widening a float to double is exact, so any loss would have to come from the text that
    // FormatScreenJson writes. The values include a negative, a very small one and ones that need
    // all their digits.
    for (float v : values) data.push_back(static_cast<double>(v));
    const nlohmann::json back = nlohmann::json::parse(sitescreens::FormatScreenJson(data));
    ASSERT_EQ(back.size(), std::size(values));
    for (size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(back[i].get<float>(), values[i]) << back[i].dump();
}

// --- Loading ---

class EachSite : public ::testing::TestWithParam<std::string> {};

TEST_P(EachSite, LoadsWithTheWorldWiredAndTheModelBuilt) {
    SiteRun run(GetParam());
    const SiteSetup& setup = SetupOf(GetParam());
    EXPECT_EQ(run.Errors(), std::vector<std::string>{});
    Component* world = run.World();
    ASSERT_NE(world, nullptr);
    // The world maps fixes by the frame the boxes and the model were made with.
    EXPECT_EQ(Member(*world, "Latitude"), FieldTraits<double>::Describe(setup.frame->latitude));
    // Both sides pass through the same text formatter, so equal numbers give equal text and no
    // tolerance is needed.
    EXPECT_EQ(Member(*world, "Longitude"), FieldTraits<double>::Describe(setup.frame->longitude));
    EXPECT_EQ(Member(*world, "LatitudeScale"),
              FieldTraits<double>::Describe(setup.frame->latitudeScale));
    EXPECT_EQ(Member(*world, "LongitudeScale"),
              FieldTraits<double>::Describe(setup.frame->longitudeScale));
    // Every area field reaches an object with a box.
    std::vector<std::string> fields = {"EntryArea"};
    // These fields are asked for only where the setup has a walkable zone; a site without one is
    // checked for its entry area and its panorama areas alone.
    if (setup.walkableZone)
        fields.insert(fields.end(), {"EnableArea", "DisableArea", "NoEntryArea"});
    for (const auto& a : setup.areas) fields.push_back(a.field);
    for (const std::string& f : fields) {
        const FieldAccess* access = world->Type().FindField(f);
        ASSERT_NE(access, nullptr) << f;
        SceneObject* area = access->object(world);
        ASSERT_NE(area, nullptr) << f;
        EXPECT_NE(area->GetComponent<BoxCollider>(), nullptr) << f;
    }
    // The cameras and the model root.
    EXPECT_EQ(Member(*world, "FPSCamera"), "Root3D/Avatar/FPSCamera");
    EXPECT_EQ(Member(*world, "FukanCamera"), "FukanCamera");
    SceneObject& root = run.Object("Root3D");
    // The root stands at the origin, which is why the tests may compare the world bounds of a
    // solid directly with the coordinates that the frame's Map and ToModel give.
    EXPECT_EQ(root.WorldPosition(), glm::vec3(0.0f));
    auto* model = root.GetComponent<SiteModel>();
    ASSERT_NE(model, nullptr);
    // A low floor rather than an exact count: it catches a model that was hardly built, while
    // buildings may be added to a description without touching the test.
    EXPECT_GT(model->SolidCount(), 40);
    // The world component, the character controller and the walk camera's parent are one object,
    // so moving the avatar moves all of them together.
    EXPECT_EQ(&world->Owner(), &run.Object("Root3D/Avatar"));
    EXPECT_NE(world->Owner().GetComponent<CharacterController>(), nullptr);
    EXPECT_NE(run.Object("Root3D/Avatar/FPSCamera").GetComponent<Camera>(), nullptr);
    auto* overview = run.Object("FukanCamera").GetComponent<Camera>();
    ASSERT_NE(overview, nullptr);
    EXPECT_TRUE(overview->orthographic);
    EXPECT_EQ(overview->orthographicSize, setup.overviewSize);
    EXPECT_EQ(run.Object("FukanCamera").WorldPosition(), setup.overviewPosition);
}

// Before the first fix the avatar and its target stand in the entry area and in no panorama
// area, in both modes.
// The site's VR controller reaches every part of its layout; the world's cameras draw after the
// panorama camera, so leaving a panorama (which keeps that camera on) shows the overview.
TEST_P(EachSite, VRControllerIsWiredAndTheWorldCamerasDrawLast) {
    SiteRun run(GetParam());
    // The type name is put together from the site's name, so "Kyakukan" looks for
    // "VRKyakukanScene". A new site's controller has to follow the same pattern to be found.
    const std::string type = "VR" + GetParam() + "Scene";
    const std::vector<Component*> controllers = run.E().ComponentsOfType(type, true);
    ASSERT_EQ(controllers.size(), 1u) << type;
    Component& c = *controllers[0];
    std::vector<std::string> fields = {"panoramaCamera", "header",     "subheader", "footer",
                                       "menuButton",     "backButton", "panorama",  "vr",
                                       "switchButton",   "seAlarm",    "panel"};
    // Only the sites without a walkable zone are required to have this field filled.
    if (!SetupOf(GetParam()).walkableZone) fields.push_back("GpsStatus");
    for (const std::string& f : fields) {
        const FieldAccess* access = c.Type().FindField(f);
        ASSERT_NE(access, nullptr) << f;
        EXPECT_NE(access->object(&c), nullptr) << f;
    }
    SceneObject* switchText =
        run.E().FindIncludingInactive("Canvas/Panel/Panorama/SwitchButton/Text");
    ASSERT_NE(switchText, nullptr);
    EXPECT_NE(switchText->GetComponent<Label>(), nullptr);
    SceneObject* alarm = run.E().FindIncludingInactive("Canvas/Alarm");
    ASSERT_NE(alarm, nullptr);
    EXPECT_EQ(alarm->GetComponent<AudioSource>()->clip, "Sounds/Alarm");
    // The way back from the panorama and walk views, and the walk button of the overview.
    for (const char* path :
         {"Canvas/Panel/Panorama/PanoramaOverviewButton", "Canvas/Panel/VR/WalkOverviewButton",
          "Canvas/Panel/Footer/WalkButton"}) {
        SceneObject* o = run.E().FindIncludingInactive(path);
        ASSERT_NE(o, nullptr) << path;
        const Button* b = o->GetComponent<Button>();
        // Exactly one entry is asserted before onClick[0] is read. The target is then compared by
        // address, so a binding to another component of the same type would not pass.
        ASSERT_EQ(b->onClick.size(), 1u) << path;
        EXPECT_EQ(b->onClick[0].target.Get(), &c) << path;
    }
    // The overview's way out: back two screens (past the far screen), the menu, home and
    // settings, each bound to the shared control it carries.
    struct Control {
        const char* path;
        const char* type;
        const char* handler;
    };
    const Control controls[] = {
        {"Canvas/Panel/Header/BackButton", "BackButton", "OnBackDoubleButton"},
        {"Canvas/Panel/Header/MenuButton", "MenuButton", "OnMenuButton"},
        {"Canvas/Panel/Footer/HomeButton", "FooterMenuButton", "OnHomeButton"},
        {"Canvas/Panel/Footer/SettingButton", "FooterMenuButton", "OnSettingButton"},
    };
    for (const Control& k : controls) {
        SceneObject* o = run.E().FindIncludingInactive(k.path);
        ASSERT_NE(o, nullptr) << k.path;
        const Component* own = o->GetComponentByType(k.type);
        ASSERT_NE(own, nullptr) << k.path;
        const Button* b = o->GetComponent<Button>();
        ASSERT_NE(b, nullptr) << k.path;
        ASSERT_EQ(b->onClick.size(), 1u) << k.path;
        EXPECT_EQ(b->onClick[0].target.Get(), own) << k.path;
        EXPECT_EQ(b->onClick[0].handler, k.handler) << k.path;
        // The handler's name alone is only text; a call that is not null shows that the name was
        // also resolved to something that can be run.
        EXPECT_NE(b->onClick[0].call, nullptr) << k.path;
    }
    EXPECT_EQ(Member(c, "backButton"), "Canvas/Panel/Header/BackButton");
    EXPECT_EQ(Member(c, "menuButton"), "Canvas/Panel/Header/MenuButton");
    const float panoramaDepth =
        run.E().FindIncludingInactive("PanoramaCamera")->GetComponent<Camera>()->depth;
    for (const char* world : {"FukanCamera", "Root3D/Avatar/FPSCamera"})
        EXPECT_GT(run.E().FindIncludingInactive(world)->GetComponent<Camera>()->depth,
                  panoramaDepth)
            << world;
}

TEST_P(EachSite, NothingIsEnteredBeforeTheFirstFix) {
    const SiteSetup& setup = SetupOf(GetParam());
    // Each mode gets a run of its own, because SetFPSMode changes the world and the screen starts
    // in overview mode. No fix is sent, so the 30 frames show the starting places and nothing
    // else.
    for (bool walk : {false, true}) {
        SiteRun run(GetParam());
        if (walk) run.Call("SetFPSMode");
        run.Frames(30);
        EXPECT_TRUE(run.Query("NowInEntry")) << walk;
        EXPECT_TRUE(run.Query("TargetInEntry")) << walk;
        for (const auto& a : setup.areas) {
            EXPECT_FALSE(run.Query(a.nowIn)) << a.nowIn << " " << walk;
            EXPECT_FALSE(run.Query(a.targetIn)) << a.targetIn << " " << walk;
        }
        // Asked only of a site with a walkable zone. The start has to lie inside the zone, and
        // clear of both the forbidden and the no-entry boxes.
        if (setup.walkableZone) {
            EXPECT_TRUE(run.Query("NowInEnable"));
            EXPECT_FALSE(run.Query("NowInDisable"));
            EXPECT_FALSE(run.Query("TargetInNoEntry"));
        }
    }
}

TEST_P(EachSite, EntryBoxIsTheNearBoxMapped) {
    SiteRun run(GetParam());
    const SiteSetup& setup = SetupOf(GetParam());
    const auto boxes = run.Boxes("EntryArea");
    ASSERT_EQ(boxes.size(), 1u);
    // The four numbers are west, south, east and north in x, y, z and w, so x with z spans
    // longitude and y with w spans latitude.
    const glm::vec4 n = setup.nearBox;
    const float midLon = (n.x + n.z) * 0.5f, midLat = (n.y + n.w) * 0.5f;
    const float up = std::numeric_limits<float>::infinity();
    struct Edge {
        const char* name;
        float lon, lat, inLon, inLat, outLon, outLat;
    };
    // Each edge is tried one float step to either side. Near 130.5 degrees of longitude one step
    // is about 0.000015 degrees, or 1.4 m; near 33.5 degrees of latitude it is about 0.0000038
    // degrees, or 0.4 m. The box edge must therefore fall within that small gap to pass.
    const Edge edges[] = {
        {"west", n.x, midLat, std::nextafter(n.x, up), midLat, std::nextafter(n.x, -up), midLat},
        {"east", n.z, midLat, std::nextafter(n.z, -up), midLat, std::nextafter(n.z, up), midLat},
        {"south", midLon, n.y, midLon, std::nextafter(n.y, up), midLon, std::nextafter(n.y, -up)},
        {"north", midLon, n.w, midLon, std::nextafter(n.w, -up), midLon, std::nextafter(n.w, up)},
    };
    for (const Edge& e : edges) {
        // The height 3 has to lie within the box's own height range, or Contains would be false
        // for the inner point as well.
        const glm::vec3 in = setup.frame->ToModel(e.inLat, e.inLon, 3.0f);
        const glm::vec3 out = setup.frame->ToModel(e.outLat, e.outLon, 3.0f);
        EXPECT_TRUE(boxes[0].Contains(in)) << e.name;
        EXPECT_FALSE(boxes[0].Contains(out)) << e.name;
    }
}

// Every solid of the model stands on the site's near box, and every solid above the ground
// is in the overview camera's first view on a portrait screen twice as tall as wide.
TEST_P(EachSite, ModelLiesOnTheSiteAndInTheOverview) {
    SiteRun run(GetParam());
    const SiteSetup& setup = SetupOf(GetParam());
    const Bounds nearBox = ModelBounds(*setup.frame, setup.nearBox);
    const glm::vec3 eye = setup.overviewPosition;
    const float s = setup.overviewSize;
    // orthographicSize is half the height of the view, so a size s shows 2s from top to bottom. On
    // a screen twice as tall as wide that leaves s from side to side, which gives s / 2 to each
    // side in x and s in z.
    const Bounds view =
        Bounds::FromMinMax({eye.x - s / 2, 0, eye.z - s}, {eye.x + s / 2, 0, eye.z + s});
    int solids = 0;
    // A lambda cannot name itself, so it is handed to itself as self to walk the children at every
    // depth.
    auto visit = [&](auto&& self, const SceneObject& o) -> void {
        if (const Solid* solid = o.GetComponent<Solid>()) {
            ++solids;
            const Bounds b = solid->WorldBounds();
            EXPECT_TRUE(WithinXZ(b, nearBox)) << o.Path();
            // Ground solids must stay on the near box but may run past the edge of the overview,
            // so only the other shapes are held to the view.
            if (solid->shape != SolidShape::Ground) {
                EXPECT_TRUE(WithinXZ(b, view)) << o.Path();
            }
        }
        for (const auto& child : o.Children()) self(self, *child);
    };
    visit(visit, run.Object("Root3D"));
    // Ties the walk to the model's own count, so that a walk which finds no solids, and so checks
    // none, does not pass.
    EXPECT_EQ(solids, run.Object("Root3D").GetComponent<SiteModel>()->SolidCount());
}

// The value serves as screen name, as part of the controller's type name and as key for SetupOf. A
// new site has to be added here and in EdgeCases.
INSTANTIATE_TEST_SUITE_P(Sites, EachSite, ::testing::Values("Vesmara", "Kanzeonji", "Kyakukan"));

// --- Areas follow their rectangles ---

struct EdgeCase {
    std::string site;
    size_t area;  // index into the site's areas
    int edge;     // 0 west, 1 east, 2 south, 3 north
    bool inside;  // one float step inside the edge, else one step outside
    bool walk;    // walk mode, else overview mode
};

// The test library finds this function through the type of its argument, so it must stay in the
// same namespace as EdgeCase. Without it a failing case would be shown without its site and edge
// in words.
void PrintTo(const EdgeCase& c, std::ostream* os) {
    *os << c.site << " " << SetupOf(c.site).areas[c.area].constant << " edge " << c.edge
        << (c.inside ? " inside" : " outside") << (c.walk ? ", walk mode" : ", overview mode");
}

// Names must be unique within the suite and hold only letters, digits and underscores. The site,
// the area's field, the edge, the side and the mode together tell any two cases apart, for example
// "West", "Inside" and "Walk" at the end of one name.
std::string CaseName(const ::testing::TestParamInfo<EdgeCase>& info) {
    const EdgeCase& c = info.param;
    static const char* const edges[] = {"West", "East", "South", "North"};
    return c.site + SetupOf(c.site).areas[c.area].field + edges[c.edge] +
           (c.inside ? "Inside" : "Outside") + (c.walk ? "Walk" : "Overview");
}

// Four edges, two sides and two modes make 16 cases for each area. Every case starts a guide of
// its own, so an added area adds 16 full runs.
std::vector<EdgeCase> EdgeCases() {
    std::vector<EdgeCase> cases;
    for (const char* site : {"Vesmara", "Kanzeonji", "Kyakukan"})
        for (size_t a = 0; a < SetupOf(site).areas.size(); ++a)
            for (int edge = 0; edge < 4; ++edge)
                for (bool inside : {true, false})
                    for (bool walk : {false, true}) cases.push_back({site, a, edge, inside, walk});
    return cases;
}

class AreaEdges : public ::testing::TestWithParam<EdgeCase> {};

// A fix one float step inside a rectangle's edge (the other coordinate at its middle) leaves
// the settled avatar and its target in the area's boxes; one step outside, in neither.
TEST_P(AreaEdges, SettledAvatarIsInTheAreaExactlyWhenTheFixIs) {
    const EdgeCase& c = GetParam();
    const SiteSetup& setup = SetupOf(c.site);
    const sitescreens::AreaSource& area = setup.areas[c.area];
    const glm::vec4 r = area.rect;
    const float up = std::numeric_limits<float>::infinity();
    float lon = (r.x + r.z) * 0.5f, lat = (r.y + r.w) * 0.5f;
    // Listed in the order of the edge numbers, west, east, south, north, and not in the order of
    // the rectangle's parts. The inward directions below use the same order: up from the west
    // edge, down from the east one.
    const float edgeValue[] = {r.x, r.z, r.y, r.w};
    const float inward[] = {up, -up, up, -up};
    // For the east edge inward is towards minus infinity, so an inside case takes the next float
    // below r.z and an outside case the next one above it.
    const float step =
        std::nextafter(edgeValue[c.edge], c.inside ? inward[c.edge] : -inward[c.edge]);
    (c.edge < 2 ? lon : lat) = step;
    // Checks the fix itself against the rectangle first. If this fails the case is built wrongly,
    // and the boxes of the screen are not to blame.
    ASSERT_EQ(site::InArea({lon, lat}, r), c.inside);

    SiteRun run(c.site);
    // The mode is set before the fix is sent, so the whole approach to the fix happens in the mode
    // under test.
    if (c.walk) run.Call("SetFPSMode");
    run.Fix(lon, lat);
    run.Frames(30);
    // The target is expected to follow the fix in both modes, also where the avatar is held back;
    // only the avatar's own query below depends on the zone.
    EXPECT_EQ(run.Query(area.targetIn), c.inside) << area.targetIn;
    // In walk mode a fix outside the walkable zone leaves the avatar held at the zone's edge.
    const glm::vec3 p = setup.frame->ToModel(lat, lon, 3.0f);
    const bool heldBack =
        c.walk && setup.walkableZone && !run.Boxes("EnableArea").at(0).Contains(p);
    if (heldBack)
        EXPECT_TRUE(run.Query("NowInEnable"));
    else
        EXPECT_EQ(run.Query(area.nowIn), c.inside) << area.nowIn;
    EXPECT_EQ(run.Errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Rectangles, AreaEdges, ::testing::ValuesIn(EdgeCases()), CaseName);

// --- Vesmara's walkable zone ---

TEST(VesmaraZone, ForbiddenAndNoEntryBoxesLieInTheNearBoxClearOfEveryArea) {
    SiteRun run("Vesmara");
    const SiteSetup& setup = SetupOf("Vesmara");
    const Bounds nearBox = ModelBounds(*setup.frame, setup.nearBox);
    for (const char* group : {"DisableArea", "NoEntryArea"}) {
        const auto boxes = run.Boxes(group);
        EXPECT_GE(boxes.size(), 2u) << group;
        for (size_t i = 0; i < boxes.size(); ++i) {
            // No tolerance here: a forbidden or no-entry box may touch the edge of the near box
            // but not pass it.
            EXPECT_TRUE(WithinXZ(boxes[i], nearBox, 0.0f)) << group << " " << i;
            // The point is taken at the box's own centre in x and z, so only the height can make
            // this fail. A box lying wholly above or below 3 would be one that the avatar never
            // meets.
            EXPECT_TRUE(boxes[i].Contains({boxes[i].center.x, 3.0f, boxes[i].center.z}))
                << group << " " << i << " does not reach the avatar's height";
            for (const auto& a : setup.areas)
                EXPECT_FALSE(boxes[i].Intersects(ModelBounds(*setup.frame, a.rect)))
                    << group << " " << i << " meets " << a.constant;
        }
    }
}

// The walkable zone is the court the outer wall encloses, as the model builds it: each of its
// sides lies on a wall's inner face, no wall reaches into it, and a band of the entry area
// is left outside it on every side (where walk mode warns that the zone has been left).
TEST(VesmaraZone, WalkableZoneIsTheCourtInsideTheOuterWall) {
    SiteRun run("Vesmara");
    const auto zones = run.Boxes("EnableArea");
    ASSERT_EQ(zones.size(), 1u);
    const Bounds zone = zones[0];
    const Bounds entry = run.Boxes("EntryArea").at(0);
    // Each of the four margins has to be more than 5 model units, so no side of the zone may come
    // close to the edge of the entry area.
    EXPECT_GT(zone.Min().x - entry.Min().x, 5.0f);
    EXPECT_GT(entry.Max().x - zone.Max().x, 5.0f);
    EXPECT_GT(zone.Min().z - entry.Min().z, 5.0f);
    EXPECT_GT(entry.Max().z - zone.Max().z, 5.0f);

    constexpr float kTouch = 1e-2f;
    bool touches[4] = {false, false, false, false};  // min x, max x, min z, max z
    int segments = 0;
    for (const auto& part : run.Object("Root3D/Outer wall").Children()) {
        const Solid* solid = part->GetComponent<Solid>();
        // rfind with position 0 tests for the beginning of the name. It keeps the pieces called
        // "Segment 1", "Segment 2" and so on, and leaves out the wall's other parts, such as its
        // copings.
        if (!solid || part->Name().rfind("Segment", 0) != 0) continue;
        ++segments;
        const Bounds b = solid->WorldBounds();
        // Overlap of the wall's footprint with the zone, along x and along z.
        const float ox = std::min(b.Max().x, zone.Max().x) - std::max(b.Min().x, zone.Min().x);
        // Both overlaps are negative where there is a gap. Take a zone that begins at x = 10 with
        // a west wall from x = 8 to 10: ox is 0 and oz is the length they share, so the wall does
        // not reach in, and it counts for side 0 because its far face and the zone's edge are both
        // at 10.
        const float oz = std::min(b.Max().z, zone.Max().z) - std::max(b.Min().z, zone.Min().z);
        EXPECT_FALSE(ox > kTouch && oz > kTouch) << part->Name() << " reaches into the zone";
        // A wall can bound the zone in x only if the two lie side by side along z. Without this
        // condition a distant wall that merely lines up with the edge would count as touching.
        if (oz > kTouch) {
            touches[0] |= std::abs(b.Max().x - zone.Min().x) < kTouch;
            touches[1] |= std::abs(b.Min().x - zone.Max().x) < kTouch;
        }
        if (ox > kTouch) {
            touches[2] |= std::abs(b.Max().z - zone.Min().z) < kTouch;
            touches[3] |= std::abs(b.Min().z - zone.Max().z) < kTouch;
        }
    }
    // Fewer than four pieces cannot close a court, and a wall object without segments would
    // otherwise leave the loop with nothing checked.
    EXPECT_GE(segments, 4);
    for (int side = 0; side < 4; ++side) EXPECT_TRUE(touches[side]) << "side " << side;
}

// Walking onto a forbidden building puts the avatar on the building's edge, not at the fix;
// walking onto a no-entry place puts the target there (the screen then leaves walk mode).
TEST(VesmaraZone, FixesOnForbiddenAndNoEntryPlacesReachTheirBoxes) {
    std::string error;
    const auto loaded = ResourceStore(kAssets).LoadJson("Models/Vesmara");
    ASSERT_TRUE(loaded.json);
    const auto d = sitemodel::ParseDescription(*loaded.json, loaded.file, error);
    ASSERT_TRUE(d) << error;
    const SiteFrame& frame = *d->frame;
    // Gives longitude in x and latitude in y, the order that Fix takes. The middle is worked out
    // in double and narrowed to float only at the end.
    auto centre = [](const sitemodel::GeoRect& g) {
        return glm::vec2(static_cast<float>((g.west + g.east) / 2),
                         static_cast<float>((g.south + g.north) / 2));
    };
    int forbidden = 0;
    for (const auto& b : d->buildings) {
        if (!b.forbidden) continue;
        ++forbidden;
        // A new run for each building starts the avatar from the same place, so an earlier
        // building cannot influence where it ends up.
        SiteRun run("Vesmara");
        run.Call("SetFPSMode");
        const glm::vec2 p = centre(b.footprint);
        run.Fix(p.x, p.y);
        run.Frames(30);
        // The target enters the forbidden box while the avatar stays in the walkable zone, which
        // shows that the two are tracked apart.
        EXPECT_TRUE(run.Query("TargetInDisable")) << b.name;
        EXPECT_TRUE(run.Query("NowInEnable")) << b.name;
        const sitemodel::ModelRect r = frame.Map(b.footprint);
        const glm::vec3 at = run.Object("Root3D/Avatar").WorldPosition();
        // Takes the smallest distance to the lines of the four faces. An avatar standing on any
        // one face gives 0 there, however far it is from the other three.
        const float toFace = std::min({std::abs(at.x - r.minX), std::abs(at.x - r.maxX),
                                       std::abs(at.z - r.minZ), std::abs(at.z - r.maxZ)});
        EXPECT_LT(toFace, 1e-3f) << b.name << ": the avatar is not on an edge";
        // The fix is at the building's centre, so an avatar that had simply gone to it would be at
        // distance 0. The fix is mapped at the avatar's own height, so only the ground distance
        // counts.
        EXPECT_GT(glm::distance(at, frame.ToModel(p.y, p.x, at.y)), 1.0f) << b.name;
    }
    // Without this the test would also pass on a description that marks no building as forbidden.
    EXPECT_GE(forbidden, 2);
    for (const auto& g : d->noEntry) {
        SiteRun run("Vesmara");
        run.Call("SetFPSMode");
        const glm::vec2 p = centre(g.footprint);
        run.Fix(p.x, p.y);
        run.Frames(30);
        EXPECT_TRUE(run.Query("TargetInNoEntry")) << g.name;
        EXPECT_TRUE(run.Query("TargetInEntry")) << g.name;
    }
}

// --- The model generator ---

// A resource store holding one screen whose Root3D builds the model of a description.
class ModelFixture : public ::testing::Test {
protected:
    // Only the platform's types and SiteModel are registered, so the screens written by Build can
    // use nothing from the rest of the guide.
    ModelFixture() {
        RegisterPlatformTypes(registry_);
        registry_.Register<SiteModel>("SiteModel");
        prefs_ = std::make_unique<PreferenceFile>(dir_.path / "prefs.xml");
    }

    // Builds "Models/<name>" from `text`; false when the screen itself did not load.
    bool Build(const std::string& text, std::string name = "") {
        // The counter rises only when no name is given: the first such build writes Case1 and
        // Screen1. A named build reuses the current count, so Build(text, "Bad") as the first call
        // writes Models/Bad.json and Screen0.
        if (name.empty()) name = "Case" + std::to_string(++cases_);
        WriteFile(dir_.path / "Models" / (name + ".json"), text);
        const std::string screen = "Screen" + std::to_string(cases_);
        // Neighbouring string literals are joined before the plus signs apply, so the name ends up
        // between "Models/ and the closing quote of the description field.
        WriteFile(dir_.path / "Scenes" / (screen + ".json"),
                  R"({"objects": [{"name": "Root3D", "components": [{"type": "SiteModel", )"
                  R"("description": "Models/)" +
                      name + R"("}]}]})");
        // The engine was built on the store, so it is destroyed before the store is replaced.
        engine_.reset();
        store_ = std::make_unique<ResourceStore>(dir_.path);
        engine_ = std::make_unique<Engine>(registry_, *store_, *prefs_);
        log_.clear();
        // Lines of error level get the prefix "error: ", which lets a test check the level and the
        // text in one search. log_ was emptied just before, so it holds the lines of this build
        // alone.
        engine_->GetLog().AddListener([this](LogLevel level, std::string_view line) {
            log_.push_back((level == LogLevel::Error ? "error: " : "") + std::string(line));
        });
        // No Step follows. The tests read the parts straight after this returns, so the model has
        // to be built while the screen loads.
        return engine_->Launch(screen);
    }
    // Call it only after Build has returned true: there is no check for a missing engine or a
    // missing root. SolidAt likewise expects a part that carries a Solid, while a wrong path
    // throws in Part.
    SceneObject& Root() { return *engine_->Find("Root3D"); }
    SceneObject& Part(std::string_view path) {
        SceneObject* o = Root().FindChild(path);
        if (!o) throw std::runtime_error("no part " + std::string(path));
        return *o;
    }
    const Solid& SolidAt(std::string_view path) { return *Part(path).GetComponent<Solid>(); }

    TempDir dir_;
    Registry registry_;
    std::unique_ptr<PreferenceFile> prefs_;
    std::unique_ptr<ResourceStore> store_;
    std::unique_ptr<Engine> engine_;
    std::vector<std::string> log_;
    int cases_ = 0;
};

struct BadDescription {
    const char* text;
    const char* expected;  // what the one log line holds after the file name
};

void PrintTo(const BadDescription& d, std::ostream* os) {
    *os << d.text;
}

class BadDescriptions : public ModelFixture,
                        public ::testing::WithParamInterface<BadDescription> {};

// A bad description does not stop the screen from loading: Build still returns true, the root is
// there, and only its model stays empty.
TEST_P(BadDescriptions, LogOneLineNamingFileAndPlaceAndBuildNothing) {
    ASSERT_TRUE(Build(GetParam().text, "Bad"));
    ASSERT_EQ(log_.size(), 1u);
    // A search and not an exact match, so a row of the table may give just the beginning of a long
    // message, as the one for "size" does.
    EXPECT_NE(log_[0].find("error: cannot build the site model of \"Root3D\": Models/Bad.json: " +
                           std::string(GetParam().expected)),
              std::string::npos)
        << log_[0];
    EXPECT_TRUE(Root().Children().empty());
    EXPECT_EQ(Root().GetComponent<SiteModel>()->SolidCount(), 0);
}

// Builds a one-hall description by joining literals, so extra has to be a string literal too. It
// lands after a comma inside the building's object, and for that reason an extra must begin with a
// key and not with a comma. FOOT is a literal as well and can be followed directly by more text.
#define HALL(extra)                                                                                  \
    R"({"site": "Vesmara", "buildings": [{"name": "Hall", "wallHeight": 5, "roofHeight": 3, )" extra \
    "}]}"
#define FOOT R"("footprint": [130.5150, 33.5140, 130.5152, 33.5142])"

// The place counts from 0, so /buildings/1/name is the second hall's name. With latitude and
// longitude swapped, a west of 33.5140 lies some 97 degrees from the site, far over the limit of
// 0.01, so the distance message comes up, and it repeats the expected order.
const BadDescription kBad[] = {
    {"[1, 2]", "/: expected an object"},
    {R"({"site": "Atlantis"})",
     "/site: unknown site \"Atlantis\": expected one of Vesmara, "
     "Kanzeonji, Kyakukan"},
    {R"({"buildings": []})", "/: a description needs a \"site\""},
    {R"({"site": "Vesmara", "bildings": []})", "/bildings: unknown key \"bildings\""},
    {HALL(R"("footprint": [130.5150, 33.5140, 130.5152])"),
     "/buildings/0/footprint: expected [west, south, east, north] in degrees"},
    {HALL(R"("footprint": [33.5140, 130.5150, 33.5142, 130.5152])"),
     "/buildings/0/footprint: the footprint lies more than 0.01 degrees from the reference point "
     "of Vesmara (POS_SeidenCenter); give [west, south, east, north]"},
    {HALL(R"("footprint": [130.5152, 33.5140, 130.5150, 33.5142])"),
     "/buildings/0/footprint: west must be less than east"},
    {HALL(R"("footprint": [130.5150, 33.5142, 130.5152, 33.5140])"),
     "/buildings/0/footprint: south must be less than north"},
    {HALL(FOOT R"(, "center": [0, 0], "size": [5, 5])"),
     "/buildings/0: give \"footprint\" or \"center\" with \"size\", not both"},
    {HALL(R"("center": [0, 0])"), "/buildings/0: \"center\" needs a \"size\""},
    {HALL(R"("center": [0, 0], "size": [5, -5])"), "/buildings/0/size/1: expected [east-west, "},
    {HALL(FOOT R"(, "roof": "dome")"),
     "/buildings/0/roof: expected \"gable\", \"hip\" or \"none\""},
    {HALL(FOOT R"(, "tiers": 0)"), "/buildings/0/tiers: expected a whole number from 1 to 9"},
    {HALL(FOOT R"(, "taper": 1.5)"), "/buildings/0/taper: expected a number above 0 up to 1"},
    {HALL(FOOT R"(, "wallColor": "teal")"),
     "/buildings/0/wallColor: unknown colour \"teal\": give \"#rrggbb\" or a name of the palette"},
    {HALL(FOOT R"(, "roofColor": "#12345")"), "/buildings/0/roofColor: expected a colour"},
    {R"({"site": "Vesmara", "buildings": [{"name": "Hall", "roofHeight": 3, )" FOOT "}]}",
     "/buildings/0: needs \"wallHeight\""},
    {R"({"site": "Vesmara", "buildings": [{"name": "Hall", "wallHeight": 3, )" FOOT "}]}",
     "/buildings/0: needs \"roofHeight\""},
    {R"({"site": "Vesmara", "buildings": [{"name": "Hall", "wallHeight": 3, "roof": "none", )" FOOT
     "}, {\"name\": \"Hall\", \"wallHeight\": 3, \"roof\": \"none\", " FOOT "}]}",
     "/buildings/1/name: the name \"Hall\" is used twice (also at /buildings/0)"},
    {R"({"site": "Vesmara", "palette": {"red": "crimson"}})",
     "/palette/red: expected a colour \"#rrggbb\""},
    {R"({"site": "Vesmara", "walls": [{"name": "W", "points": [[130.515, 33.514]], )"
     R"("thickness": 2, "height": 3, "roof": "none"}]})",
     "/walls/0/points: expected an array of at least two [longitude, latitude] points"},
    {R"({"site": "Vesmara", "walls": [{"name": "W", "points": [[130.515, 33.514], [130.515, 33.514]], )"
     R"("thickness": 2, "height": 3, "roof": "none"}]})",
     "/walls/0/points/1: the same point as the one before"},
    {R"({"site": "Vesmara", "walls": [{"name": "W", "points": [[130.515, 33.514], [130.516, 33.514]], )"
     R"("thickness": -2, "height": 3, "roof": "none"}]})",
     "/walls/0/thickness: expected a number above 0 up to 50"},
    {R"({"site": "Vesmara", "walls": [{"name": "W", "points": [[130.515, 33.514], [130.516, 33.514]], )"
     R"("thickness": 2, "heigth": 3}]})",
     "/walls/0/heigth: unknown key \"heigth\""},
    {R"({"site": "Vesmara", "ground": [{"name": "G", "footprint": [130.515, 33.514, 130.516, 33.515], )"
     R"("color": 7}]})",
     "/ground/0/color: expected a colour"},
    {R"({"site": "Vesmara", "noEntry": {"name": "Road"}})",
     "/noEntry: expected an array of objects"},
    {R"({"site": "Vesmara", "buildings": [)", "malformed JSON"},
};

INSTANTIATE_TEST_SUITE_P(Table, BadDescriptions, ::testing::ValuesIn(kBad));

TEST_F(ModelFixture, MissingDescriptionIsOneLogLine) {
    // Writes the screen by hand because Build would also write the description, which here must
    // not exist.
    WriteFile(dir_.path / "Scenes/Lost.json",
              R"({"objects": [{"name": "Root3D", "components": [{"type": "SiteModel", )"
              R"("description": "Models/Nowhere"}]}]})");
    store_ = std::make_unique<ResourceStore>(dir_.path);
    engine_ = std::make_unique<Engine>(registry_, *store_, *prefs_);
    // This listener adds no "error: " prefix, so the expected line below starts with the bare
    // message.
    engine_->GetLog().AddListener(
        [this](LogLevel, std::string_view line) { log_.emplace_back(line); });
    ASSERT_TRUE(engine_->Launch("Lost"));
    EXPECT_EQ(log_, std::vector<std::string>{
                        "cannot build the site model of \"Root3D\": Models/Nowhere.json: no "
                        "resource \"Models/Nowhere\""});
    EXPECT_TRUE(engine_->Find("Root3D")->Children().empty());
}

// A hall wider than deep: its body covers the footprint mapped, the roof sits on the walls and
// reaches the overhang beyond them; a hall deeper than wide is turned and covers its own.
TEST_F(ModelFixture, BuildingsCoverTheirFootprintsMapped) {
    ASSERT_TRUE(Build(R"({"site": "Vesmara", "buildings": [
        {"name": "Wide", "footprint": [130.5150, 33.5140, 130.5154, 33.5141], "base": 1,
         "wallHeight": 5, "roof": "hip", "roofHeight": 3, "overhang": 2, "wallColor": "#FF0000"},
        {"name": "Deep", "footprint": [130.5150, 33.5143, 130.5151, 33.5147], "wallHeight": 4,
         "roof": "gable", "roofHeight": 2, "overhang": 1}]})"));
    EXPECT_EQ(log_, std::vector<std::string>{});
    const SiteFrame& f = *sitemodel::FindSiteFrame("Vesmara");
    struct Expect {
        const char* name;
        sitemodel::GeoRect footprint;
        float wallBottom, wallTop, overhang;
        SolidShape roof;
    };
    // The wall heights follow from base and wallHeight: Wide has 1 and 5, so its walls run from 1
    // to 6, and Deep gives no base, so they run from 0 to 4. Wide is about 37 m by 11 m and Deep
    // about 9 m by 44 m, so one hall is longer in each direction.
    const Expect halls[] = {
        {"Wide", {130.5150, 33.5140, 130.5154, 33.5141}, 1, 6, 2, SolidShape::HipRoof},
        {"Deep", {130.5150, 33.5143, 130.5151, 33.5147}, 0, 4, 1, SolidShape::GableRoof},
    };
    for (const Expect& h : halls) {
        const std::string name = h.name;
        const sitemodel::ModelRect r = f.Map(h.footprint);
        const Bounds body = SolidAt(name + "/Body").WorldBounds();
        EXPECT_NEAR(body.Min().x, r.minX, 1e-3) << name;
        EXPECT_NEAR(body.Max().x, r.maxX, 1e-3) << name;
        EXPECT_NEAR(body.Min().z, r.minZ, 1e-3) << name;
        EXPECT_NEAR(body.Max().z, r.maxZ, 1e-3) << name;
        EXPECT_NEAR(body.Min().y, h.wallBottom, 1e-4) << name;
        EXPECT_NEAR(body.Max().y, h.wallTop, 1e-4) << name;
        const Solid& roof = SolidAt(name + "/Roof");
        EXPECT_EQ(roof.shape, h.roof) << name;
        const Bounds rb = roof.WorldBounds();
        EXPECT_NEAR(rb.Min().y, h.wallTop, 1e-4) << name;
        // The overhang is given in metres, and a metre need not be the same number of model units
        // in x as in z, so each axis is converted with its own factor.
        EXPECT_NEAR(r.minX - rb.Min().x, h.overhang * f.UnitsPerMetreX(), 1e-3) << name;
        EXPECT_NEAR(rb.Max().z - r.maxZ, h.overhang * f.UnitsPerMetreZ(), 1e-3) << name;
        // The ridge runs along the longer side: the roof's local x.
        EXPECT_GE(roof.size.x, roof.size.z) << name;
    }
    // The platform fills the height between the ground and the walls, so its top is at the base,
    // 1. Deep stands on the ground and gets no platform object at all.
    EXPECT_NEAR(SolidAt("Wide/Platform").WorldBounds().Max().y, 1.0f, 1e-4);
    EXPECT_EQ(SolidAt("Wide/Body").color, (Color{1, 0, 0, 1}));
    EXPECT_EQ(Root().FindChild("Deep/Platform"), nullptr);
}

// At 33.5 degrees a degree of latitude is about 110 913 m, one of longitude about 92 913 m.
TEST_F(ModelFixture, CentreAndSizeInMetresFromTheReferencePoint) {
    ASSERT_TRUE(Build(R"({"site": "Vesmara", "buildings": [{"name": "Hut", "center": [0, 100],
        "size": [10, 20], "wallHeight": 3, "roof": "none"}]})"));
    const SiteFrame& f = *sitemodel::FindSiteFrame("Vesmara");
    const glm::vec3 at = Part("Hut").WorldPosition();
    EXPECT_NEAR(at.x, 0.0f, 1e-3);
    EXPECT_NEAR(at.z, -100.0 / 110913.0 * f.latitudeScale, 0.02);
    const Bounds body = SolidAt("Hut/Body").WorldBounds();
    // The first value of "size" is the east-west extent and the second the north-south one, so 20
    // m belongs to z and 10 m to x. Each is turned into degrees and then scaled, the same way as
    // the position.
    EXPECT_NEAR(body.Size().z, 20.0 / 110913.0 * f.latitudeScale, 0.005);
    EXPECT_NEAR(body.Size().x, 10.0 / 92913.0 * f.longitudeScale, 0.005);
}

// Stacked tiers get smaller and higher, each on the roof below, with the finial on top.
TEST_F(ModelFixture, PagodaTiersStackAndTaper) {
    ASSERT_TRUE(Build(R"({"site": "Kanzeonji", "buildings": [{"name": "Pagoda",
        "center": [0, 0], "size": [9, 9], "wallHeight": 3.6, "roof": "hip", "roofHeight": 2.4,
        "tiers": 5, "tierHeight": 2.4, "taper": 0.88, "finial": 9}]})"));
    // Left empty on purpose: it is read only from the second tier on, when it already holds the
    // roof of the first.
    Bounds below;
    for (int i = 1; i <= 5; ++i) {
        const std::string n = std::to_string(i);
        // A building with several tiers numbers its parts from 1, where a building with one tier
        // has plain "Body" and "Roof".
        const Bounds body = SolidAt("Pagoda/Body " + n).WorldBounds();
        const Bounds roof = SolidAt("Pagoda/Roof " + n).WorldBounds();
        EXPECT_EQ(SolidAt("Pagoda/Roof " + n).shape, SolidShape::HipRoof);
        EXPECT_NEAR(roof.Min().y, body.Max().y, 1e-4) << n;
        EXPECT_GT(roof.Size().x, body.Size().x) << n;
        if (i > 1) {
            // Smaller than the tier below, and rising from within the roof below.
            EXPECT_LT(roof.Size().x, below.Size().x) << n;
            EXPECT_GT(body.Min().y, below.Min().y) << n;
            EXPECT_LT(body.Min().y, below.Max().y) << n;
        }
        below = roof;
    }
    const Bounds finial = SolidAt("Pagoda/Finial").WorldBounds();
    // The finial starts inside the top roof and not above it, so no gap shows between them. Its
    // height comes out as the given 9 without any factor, since heights are not scaled as x and z
    // are.
    EXPECT_GT(finial.Min().y, below.Min().y);
    EXPECT_LT(finial.Min().y, below.Max().y);
    EXPECT_NEAR(finial.Max().y - finial.Min().y, 9.0f, 1e-4);
}

// A wall segment runs from point to point, whichever way it points, and is as thick as given.
TEST_F(ModelFixture, WallSegmentsJoinTheirPoints) {
    ASSERT_TRUE(Build(R"({"site": "Vesmara", "walls": [{"name": "Wall",
        "points": [[130.5150, 33.5140], [130.5154, 33.5140], [130.5156, 33.5143]],
        "thickness": 2, "height": 3, "roof": "gable", "roofHeight": 1}]})"));
    EXPECT_EQ(log_, std::vector<std::string>{});
    const SiteFrame& f = *sitemodel::FindSiteFrame("Vesmara");
    // Three points give two segments, and segment i joins points i and i + 1. The second one runs
    // at an angle, so it also tests the turning of the piece.
    const glm::vec3 pts[] = {f.ToModel(33.5140, 130.5150), f.ToModel(33.5140, 130.5154),
                             f.ToModel(33.5143, 130.5156)};
    for (int i = 0; i < 2; ++i) {
        const std::string n = std::to_string(i + 1);
        SceneObject& seg = Part("Wall/Segment " + n);
        const Solid& s = *seg.GetComponent<Solid>();
        // In the segment's own axes x is its length and z its thickness. Points 20 apart with a
        // thickness of 2 give a length of 22, and (22 - 2) / 2 = 10 is the distance from the
        // middle to each point.
        const float thickness = s.size.z;
        const glm::mat4 m = seg.LocalToWorld();
        // The segment's axis ends half a thickness beyond each point.
        const float half = (s.size.x - thickness) * 0.5f;
        // The two ends are taken through the segment's own transform, so they are correct for any
        // direction. The order matters: a has to be the earlier point and b the later one.
        const glm::vec3 a(m * glm::vec4(-half, 0, 0, 1)), b(m * glm::vec4(half, 0, 0, 1));
        EXPECT_NEAR(glm::distance(a, pts[i]), 0.0f, 1e-3) << n;
        EXPECT_NEAR(glm::distance(b, pts[i + 1]), 0.0f, 1e-3) << n;
        EXPECT_NEAR(SolidAt("Wall/Coping " + n).WorldBounds().Min().y, 3.0f, 1e-4) << n;
    }
    // The first segment runs east-west: across it are north-south metres.
    EXPECT_NEAR(SolidAt("Wall/Segment 1").size.z, 2 * f.UnitsPerMetreZ(), 1e-4);
}

// Each site's panorama buildings stand inside their area's rectangle.
TEST(SiteModels, AreaBuildingsStandInTheirRectangles) {
    struct Row {
        const char* site;
        const char* building;
        const char* constant;
    };
    const Row rows[] = {
        {"Vesmara", "Minamimon", "POS_MinamimonRect"},
        {"Vesmara", "Nakamon", "POS_NakamonRect"},
        {"Vesmara", "Seiden", "POS_SeidenRect"},
        {"Vesmara", "Koden", "POS_KodenRect"},
        {"Kanzeonji", "Main hall", "POS_KanzeonjiARect"},
        {"Kanzeonji", "Lecture hall", "POS_KanzeonjiBRect"},
        {"Kyakukan", "West guest hall", "POS_KyakukanARect"},
        {"Kyakukan", "East guest hall", "POS_KyakukanBRect"},
    };
    for (const Row& row : rows) {
        SiteRun run(row.site);
        const SiteSetup& setup = SetupOf(row.site);
        const sitescreens::AreaSource* area = nullptr;
        // Looks the area up by its constant, and area stays null when no entry matches, which the
        // assertion below reports with the name.
        for (const auto& a : setup.areas)
            if (a.constant == row.constant) area = &a;
        ASSERT_NE(area, nullptr) << row.constant;
        // Minamimon's parts are numbered, so its lowest body is "Body 1", while the other
        // buildings in the table have a single "Body". If a description changes its number of
        // tiers, this choice has to change too.
        const Bounds body = run.Object(std::string("Root3D/") + row.building + "/Body" +
                                       (std::string(row.building) == "Minamimon" ? " 1" : ""))
                                .GetComponent<Solid>()
                                ->WorldBounds();
        // With a tolerance of 0 the body may touch the rectangle's edge but not cross it. Roofs
        // are not tested, so an overhang may reach outside.
        EXPECT_TRUE(WithinXZ(body, ModelBounds(*setup.frame, area->rect), 0.0f))
            << row.site << " " << row.building;
    }
}

}  // namespace
}  // namespace vesmara
