// The on-site VR screen controllers over small fixture screens: the area prompts and their
// latches, the alarm, the yes and no answers, the panoramas and walk mode, the walk-mode watch,
// the debug moves and the two-area screens' differences.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"
#include "positioning/LocationManager.h"
#include "settings/DataManager.h"
#include "settings/TextManager.h"
#include "shell/ConfirmPanel.h"
#include "shell/GuideTypes.h"
#include "shell/WarningPanel.h"
#include "vr/VRKanzeonjiScene.h"
#include "vr/VRKyakukanScene.h"
#include "vr/VRVesmaraScene.h"

namespace vesmara {
namespace {

namespace fs = std::filesystem;

// Model points of the Vesmara fixture: one box per area along x (y 0 to 10, z -5 to 5), the
// disable box over the east half of Koden, the walkable zone up to x = 75, the entry area up
// to x = 100 and a no-entry box at x = 90.
constexpr glm::vec3 kInMinamimon{5, 3, 0};
constexpr glm::vec3 kInNakamon{25, 3, 0};
constexpr glm::vec3 kInSeiden{45, 3, 0};
constexpr glm::vec3 kInKoden{62, 3, 0};
// Inside both the Koden box (60 to 70) and the disable box (65 to 70), while kInKoden at 62 is in
// the Koden box alone.
constexpr glm::vec3 kInKodenDisabled{68, 3, 0};
// Outside the four area boxes but still inside the walkable zone and the entry area, so standing
// here raises no question.
constexpr glm::vec3 kInNoArea{-20, 3, 0};
// Past the walkable zone's edge at 75, yet inside the entry area and short of the no-entry box
// that begins at 85. Walk mode therefore warns here but does not end.
constexpr glm::vec3 kOutsideZone{80, 3, 0};
constexpr glm::vec3 kInNoEntry{90, 3, 0};
constexpr glm::vec3 kOutsideEntry{150, 3, 0};

// A trigger box spanning x0 to x1. Box(20, 30) gives center [25,5,0] and size [10,10,10], which is
// x 20 to 30, y 0 to 10 and z -5 to 5.
std::string Box(float x0, float x1) {
    return R"({"type":"BoxCollider","isTrigger":true,"center":[)" + std::to_string((x0 + x1) / 2) +
           R"(,5,0],"size":[)" + std::to_string(x1 - x0) + R"(,10,10]})";
}

// The name doubles as the id, and World's area fields refer to the boxes by that same word, so the
// two must be spelled alike.
std::string Area(const std::string& name, const std::string& boxes) {
    return R"({"name":")" + name + R"(","id":")" + name + R"(","components":[)" + boxes + "]}";
}

// The controller's canvas: the layout references, the panorama controls with the switch and
// its "Text" label, the walk controls, the alarm and an optional debug label.
std::string Canvas(const std::string& controller, bool gpsStatusShown) {
    // The controller's fields name objects by the ids given further down. Panorama and VR start
    // inactive, as the overview expects. The GpsStatus object is present for every controller, but
    // the field pointing to it is left out for VRVesmaraScene.
    return R"({"name":"Canvas","id":"Canvas","components":[{"type":"Canvas"},
        {"type":"CanvasScaler","referenceResolution":[1080,1920]},
        {"type":")" +
           controller + R"(","panoramaCamera":"PanoramaCamera","header":"Header",
         "subheader":"Subheader","footer":"Footer","menuButton":"MenuButton",
         "backButton":"BackButton","panorama":"Panorama","vr":"VR","switchButton":"SwitchButton",
         "seAlarm":"Alarm","panel":"Panel")" +
           (controller == "VRVesmaraScene" ? "" : R"(,"GpsStatus":"GpsStatus")") + R"(}],
      "children":[
        {"name":"Panel","id":"Panel","components":[{"type":"RectTransform"}]},
        {"name":"Header","id":"Header"},{"name":"Subheader","id":"Subheader"},
        {"name":"Footer","id":"Footer"},{"name":"MenuButton","id":"MenuButton"},
        {"name":"BackButton","id":"BackButton","components":[{"type":"Button"}]},
        {"name":"Panorama","id":"Panorama","active":false,"children":[
          {"name":"SwitchButton","id":"SwitchButton","components":[{"type":"Button"}],
           "children":[{"name":"Text","components":[{"type":"Label"}]}]}]},
        {"name":"VR","id":"VR","active":false},
        {"name":"Alarm","id":"Alarm","components":[{"type":"AudioSource","clip":"Sounds/Alarm"}]},
        {"name":"GpsStatus","id":"GpsStatus","active":)" +
           (gpsStatusShown ? "true" : "false") + R"(,"components":[{"type":"Label"}]}]})";
}

// The areaFields text is pasted straight after the EntryArea field, so it must be empty or begin
// with a comma. The avatar starts at x -20, in no area, which is why a freshly loaded Vesmara
// shows the load warning. FPSCamera hangs under Avatar, so switching Root3D off hides it too.
std::string World(const std::string& type, const std::string& areaFields) {
    return R"({"name":"Root3D","id":"Root3D","children":[{"name":"Avatar","id":"Avatar",
        "position":[-20,3,0],"components":[{"type":"CharacterController","enabled":false},
        {"type":")" +
           type + R"(","FPSCamera":"FPSCamera","FukanCamera":"FukanCamera","Root3D":"Root3D",
         "EntryArea":"EntryArea")" +
           areaFields + R"(}],
        "children":[{"name":"FPSCamera","id":"FPSCamera","active":false,
                     "components":[{"type":"Camera"}]}]}]},
      {"name":"FukanCamera","id":"FukanCamera","components":[{"type":"Camera","depth":1}]},
      {"name":"PanoramaCamera","id":"PanoramaCamera","active":false,
       "components":[{"type":"Camera"}]})";
}

std::string Managers() {
    return R"({"name":"SceneManager","components":[{"type":"SceneManager"}]},
      {"name":"DataManager","components":[{"type":"DataManager"}]},
      {"name":"LocationManager","components":[{"type":"LocationManager"}]})";
}

// Remembers, for each write of the collection, whether the panorama or walk view was already
// showing and what the orientation was.
struct CollectionWrites : PreferenceObserver {
    // Runs inside the write itself, so a test can look at the screen as it was at that moment. May
    // be empty.
    std::function<void()> onWrite;
    // Counts writes of the Collection key only; Launch sets it back to zero.
    int writes = 0;
    void OnPreferenceSet(std::string_view key, std::string_view) override {
        if (key != "Collection") return;
        ++writes;
        if (onWrite) onWrite();
    }
};

// Builds a temporary asset folder with the fixture screens and launches a new Engine on it for
// each case. Tests move the visitor with Stand, Target or Fix, step frames so that the controller
// reacts, and then read panels, alarms, spheres and preferences. Helpers that reach into the
// engine need a Launch first.
class VRFixture : public ::testing::Test {
protected:
    VRFixture() {
        // mkdtemp replaces the XXXXXX in place and so needs a writable buffer, which is why the
        // path is kept as a string of its own.
        std::string pattern = (fs::temp_directory_path() / "vesmara-vr-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        root_ = pattern;
        // Without the recursive option this copies the files directly inside each folder and
        // leaves nested folders out.
        for (const char* dir : {"Prefabs", "Text"})
            fs::copy(fs::path(VESMARA_SOURCE_ASSETS) / dir, root_ / dir);
        // Every sphere template the screens make, whether or not the assets have it yet.
        for (const char* s :
             {"VesmaraMinamimonSphere", "VesmaraNakamonSphere", "VesmaraSuzakuSphere",
              "KanzeonjiASphere", "KanzeonjiBSphere", "KyakukanASphere", "KyakukanBSphere"})
            Write("Prefabs/" + std::string(s),
                  R"({"objects":[{"name":")" + std::string(s) + "\"}]}");
        // Shared by the Vesmara screen and the two-area screens; it spans x -100 to 100.
        const std::string entry = Area("EntryArea", Box(-100, 100));
        Write("Scenes/Vesmara",
              "{\"objects\":[" + Managers() + "," +
                  World("VesmaraScene",
                        R"(,"EnableArea":"EnableArea","DisableArea":"DisableArea",
                  "NoEntryArea":"NoEntryArea","MinamimonArea":"MinamimonArea",
                  "NakamonArea":"NakamonArea","SeidenArea":"SeidenArea","KodenArea":"KodenArea")") +
                  "," + entry + "," + Area("EnableArea", Box(-100, 75)) + "," +
                  Area("DisableArea", Box(65, 70)) + "," + Area("NoEntryArea", Box(85, 95)) + "," +
                  Area("MinamimonArea", Box(0, 10)) + "," + Area("NakamonArea", Box(20, 30)) + "," +
                  Area("SeidenArea", Box(40, 50)) + "," + Area("KodenArea", Box(60, 70)) + "," +
                  Canvas("VRVesmaraScene", false) + "]}");
        // Two screens per site, such as Kanzeonji and KanzeonjiDebug, which differ only in whether
        // the GpsStatus label is active.
        for (const char* site : {"Kanzeonji", "Kyakukan"}) {
            const std::string s = site;
            for (bool shown : {false, true})
                Write("Scenes/" + s + (shown ? "Debug" : ""),
                      "{\"objects\":[" + Managers() + "," + World(s + "Scene", "") + "," + entry +
                          "," + Canvas("VR" + s + "Scene", shown) + "]}");
        }
        // A screen without managers or a VR controller, used as the place to go when a test needs
        // a VR screen torn down.
        Write("Scenes/Other", R"({"objects":[{"name":"Elsewhere"}]})");
        RegisterGuideTypes(registry_);
        // These three are registered only if RegisterGuideTypes has not already done so, which
        // avoids registering a name twice.
        if (!registry_.Find("VRVesmaraScene")) registry_.Register<VRVesmaraScene>("VRVesmaraScene");
        if (!registry_.Find("VRKanzeonjiScene"))
            registry_.Register<VRKanzeonjiScene>("VRKanzeonjiScene");
        if (!registry_.Find("VRKyakukanScene"))
            registry_.Register<VRKyakukanScene>("VRKyakukanScene");
    }
    // The engine goes first, while its files still exist. The error code overload keeps a failed
    // removal from throwing out of a destructor.
    ~VRFixture() override {
        engine_.reset();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // Takes the resource path without its extension, so "Scenes/Other" becomes Scenes/Other.json.
    // An existing file is overwritten, so a sphere template copied from the assets is replaced by
    // the bare one.
    void Write(const std::string& resource, const std::string& text) {
        const fs::path file = root_ / (resource + ".json");
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }

    // Launches `screen`; the alarm preference and the visitor's location setting first.
    void Launch(const std::string& screen, bool alarmOn = true, bool locationOn = true) {
        // The old engine was given the resource store and preferences by reference, so it must be
        // gone before either is replaced below.
        engine_.reset();
        std::error_code ec;
        // Deleting the file drops what the previous case stored, so the collection starts empty on
        // every launch.
        fs::remove(root_ / "prefs.xml", ec);
        prefs_ = std::make_unique<PreferenceFile>(root_ / "prefs.xml", &writes_);
        prefs_->SetInt("AramActive", alarmOn ? 1 : 0);
        resources_ = std::make_unique<ResourceStore>(root_);
        engine_ = std::make_unique<Engine>(registry_, *resources_, *prefs_);
        engine_->Location().HostSetEnabledByUser(locationOn);
        if (!engine_->Launch(screen)) throw std::runtime_error("the screen does not load");
        // Writes made while launching are not counted; the first frame and what follows are.
        writes_.writes = 0;
        // The manager is looked up after the first frame and given the same setting as the phone,
        // so the two agree when the controller later decides whether to start the service.
        engine_->Step();
        if (LocationManager* lm = LocationManager::Instance()) lm->isEnabledByUser = locationOn;
    }
    // Loading ends somewhere between 0.4 and 0.6 seconds, as NothingIsAskedWhileLoading checks, so
    // prompts are live when this returns.
    void LaunchLoaded(const std::string& screen, bool alarmOn = true) {
        Launch(screen, alarmOn);
        RunFor(0.6);
    }

    Engine& E() { return *engine_; }
    // Steps whole frames until the time is reached, so it may overshoot by part of a frame. The
    // small tolerance in the loop keeps rounding in the summed time from adding an extra frame.
    void RunFor(double seconds) {
        const double end = E().Time() + seconds;
        while (E().Time() < end - 1e-9) E().Step();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) E().Step();
    }
    // Valid only on the Vesmara screen: the result is dereferenced without a check.
    VesmaraScene& Vesmara() { return *E().FindObjectOfType<VesmaraScene>(); }
    // Moves the avatar, whose position decides the area prompts.
    void Stand(glm::vec3 p) { Vesmara().WarpPos(p); }
    // Sets the target, which the walk-mode watch follows. It is separate from the avatar, so a
    // test can send one out of bounds and leave the other in an area.
    void Target(glm::vec3 p) { Vesmara().targetPosition = p; }
    // A fix (longitude, latitude) as the phone reports it.
    void Fix(float longitude, float latitude) {
        // The arguments come as longitude, latitude but the host data wants latitude first. The
        // time stamp is one second ahead of the engine's clock, so it is later than the current
        // frame.
        E().Location().HostSetData({latitude, longitude, 0.0f, 5.0f, E().Time() + 1.0});
    }

    int Alarms() { return E().Find("Canvas/Alarm")->GetComponent<AudioSource>()->PlayCount(); }
    std::vector<ConfirmPanel*> Questions() {
        std::vector<ConfirmPanel*> open;
        for (Component* c : E().ComponentsOfType("ConfirmPanel", false))
            open.push_back(dynamic_cast<ConfirmPanel*>(c));
        return open;
    }
    // With no question or more than one, the count comes back as text such as "<2 panels>". A
    // comparison then fails and shows how many were open.
    std::string QuestionText() {
        std::vector<ConfirmPanel*> q = Questions();
        return q.size() == 1 ? q[0]->Description->text
                             : "<" + std::to_string(q.size()) + " panels>";
    }
    size_t Warnings() { return E().ComponentsOfType("WarningPanel", false).size(); }
    // Expected texts are looked up by key, so the tests hold whatever the wording is. A key with
    // no text yields a visible marker.
    static std::string TextOf(std::string_view key) {
        return std::string(TextManager::Get(key).value_or("<missing>"));
    }
    // Throws if no question is open. The press is queued and handled inside the next frame, as a
    // real tap would be, so that frame has already run when this returns.
    void Yes() {
        ConfirmPanel* q = Questions().at(0);
        Button* yes = q->YesButton.Get();
        E().QueueInput([yes](Engine&) { yes->Press(); });
        E().Step();
    }
    void No() {
        ConfirmPanel* q = Questions().at(0);
        Button* no = q->NoButton.Get();
        E().QueueInput([no](Engine&) { no->Press(); });
        E().Step();
    }
    // Paths of the active panorama spheres among the root objects. Inactive ones are skipped, so a
    // sphere that has just been switched off no longer counts.
    std::vector<std::string> Spheres() {
        std::vector<std::string> made;
        for (const auto& r : E().Roots())
            if (r->ActiveSelf() && r->TemplatePath().find("Sphere") != std::string::npos)
                made.push_back(r->TemplatePath());
        return made;
    }
    // True only if the object and all its parents are active. An object that does not exist gives
    // false, so a false result does not prove that the object is there.
    bool Active(std::string_view path) {
        SceneObject* o = E().FindIncludingInactive(path);
        return o && o->ActiveInHierarchy();
    }
    // Starts of the location service so far; the manager's own start-up is the first.
    int ServiceStarts() {
        int n = 0;
        for (const OutputEvent& e : E().Out().Drain()) {
            if (e.kind == "location" && e.data["action"] == "start") ++n;
        }
        return n;
    }
    // Read back through DataManager and not from the raw preference, so the stored format is
    // covered as well.
    std::vector<int32_t> Collection() { return DataManager::Instance()->getCollection(); }

    // The member order matters: members are destroyed in reverse, so the engine goes before the
    // preferences, resources and registry it was given, and the preferences before the observer
    // they point to.
    fs::path root_;
    Registry registry_;
    CollectionWrites writes_;
    std::unique_ptr<ResourceStore> resources_;
    std::unique_ptr<PreferenceFile> prefs_;
    std::unique_ptr<Engine> engine_;
};

using VRVesmara = VRFixture;
using VRTwoArea = VRFixture;

// --- Vesmara ---

TEST_F(VRVesmara, EnteringEachAreaRingsWhenTheAlarmIsOnAndAsksOnce) {
    struct Case {
        glm::vec3 where;
        const char* key;
    };
    const Case cases[] = {{kInMinamimon, "VRVesmaraScene_Minamimon"},
                          {kInNakamon, "VRVesmaraScene_Nakamon"},
                          {kInSeiden, "VRVesmaraScene_Seiden"},
                          {kInKoden, "VRVesmaraScene_Koden"}};
    for (bool alarmOn : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.key) + (alarmOn ? " alarm on" : " alarm off"));
            LaunchLoaded("Vesmara", alarmOn);
            EXPECT_EQ(Warnings(), 1u) << "loaded in no area";
            EXPECT_EQ(Alarms(), 0);
            Stand(c.where);
            // Twenty frames in the same place: without the latch the alarm would ring and the
            // question would be made again on each of them.
            Frames(20);
            EXPECT_EQ(Alarms(), alarmOn ? 1 : 0);
            EXPECT_EQ(QuestionText(), TextOf(c.key));
            EXPECT_EQ(Questions()[0]->YesButtonLabel->text, TextOf("VRVesmaraScene_YesButton"));
            EXPECT_EQ(Questions()[0]->NoButtonLabel->text, TextOf("VRVesmaraScene_NoButton"));
            EXPECT_EQ(Warnings(), 0u) << "the question replaces the load warning";
        }
}

TEST_F(VRVesmara, NothingIsAskedWhileLoading) {
    Launch("Vesmara");
    Stand(kInNakamon);
    // Together with the frame that Launch runs, this is still inside the loading time. The visitor
    // already stands in Nakamon, so only loading holds the prompt back.
    RunFor(0.4);
    EXPECT_EQ(Alarms(), 0);
    EXPECT_TRUE(Questions().empty());
    EXPECT_EQ(E().GetDisplay().Orientation(), ScreenOrientation::Portrait);
    // Now past 0.6 seconds: the area is noticed without the visitor having moved.
    RunFor(0.2);
    EXPECT_EQ(Alarms(), 1);
    EXPECT_EQ(Warnings(), 0u) << "no load warning when standing in an area";
}

// Each area's yes stores the same four numbers, 0 to 3, whichever area was asked about. The order
// is checked as well: storing comes first, then the turn to landscape, then the view.
TEST_F(VRVesmara, YesRecordsAllFourNumbersBeforeTheViewOpens) {
    struct Case {
        glm::vec3 where;
        const char* sphere;  // nullptr: walk mode
        bool switchShown;
    };
    const Case cases[] = {{kInMinamimon, "Prefabs/VesmaraMinamimonSphere", true},
                          {kInNakamon, "Prefabs/VesmaraNakamonSphere", false},
                          {kInSeiden, nullptr, false},
                          {kInKoden, nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sphere ? c.sphere : "walk");
        LaunchLoaded("Vesmara");
        Stand(c.where);
        Frames(2);
        std::vector<std::string> seen;
        // Notes orientation and visibility at each write. Four entries of "portrait hidden" mean
        // that nothing had changed on screen when the last number was stored.
        writes_.onWrite = [&] {
            seen.push_back(
                std::string(OrientationWord(E().GetDisplay().Orientation())) +
                (Active("Canvas/Panorama") || Active("Canvas/VR") ? " shown" : " hidden"));
        };
        Yes();
        // The hook refers to this iteration's local list, so it must be removed before that list
        // goes out of scope.
        writes_.onWrite = nullptr;
        EXPECT_EQ(seen, std::vector<std::string>(4, "portrait hidden"));
        EXPECT_EQ(Collection(), (std::vector<int32_t>{0, 1, 2, 3}));
        EXPECT_EQ(E().GetDisplay().Orientation(), ScreenOrientation::LandscapeLeft);
        EXPECT_FALSE(Active("Canvas/Header"));
        if (c.sphere) {
            EXPECT_EQ(Spheres(), std::vector<std::string>{c.sphere});
            EXPECT_TRUE(Active("Canvas/Panorama"));
            EXPECT_EQ(Active("Canvas/Panorama/SwitchButton"), c.switchShown);
            EXPECT_TRUE(Active("PanoramaCamera"));
            EXPECT_FALSE(Active("Root3D"));
            // FukanCamera is not under Root3D, so hiding Root3D does not switch it off and it
            // needs its own check.
            EXPECT_FALSE(Active("FukanCamera"));
        } else {
            EXPECT_TRUE(Spheres().empty());
            EXPECT_TRUE(Active("Canvas/VR"));
            EXPECT_TRUE(Active("Root3D/Avatar/FPSCamera"));
            EXPECT_FALSE(Active("FukanCamera"));
        }
        // The avatar still stands in the area it answered for, so a prompt here would mean that
        // prompts are not held back by the view.
        Frames(30);
        EXPECT_TRUE(Questions().empty()) << "no prompt in a panorama or a walk from a yes";
        EXPECT_EQ(Alarms(), 1);
    }
}

// A no closes the panel but leaves the area marked as asked. Only leaving clears that mark, so
// coming back rings the alarm a second time.
TEST_F(VRVesmara, NoKeepsTheLatchUntilTheVisitorLeaves) {
    LaunchLoaded("Vesmara");
    Stand(kInNakamon);
    Frames(2);
    No();
    Frames(30);
    EXPECT_TRUE(Questions().empty());
    EXPECT_EQ(Alarms(), 1);
    EXPECT_TRUE(Collection().empty());
    EXPECT_EQ(E().GetDisplay().Orientation(), ScreenOrientation::Portrait);
    // Frames must run while the avatar is outside, because the controller clears the latch when it
    // sees the visitor in no area.
    Stand(kInNoArea);
    Frames(2);
    Stand(kInNakamon);
    Frames(2);
    EXPECT_EQ(Alarms(), 2);
    EXPECT_EQ(QuestionText(), TextOf("VRVesmaraScene_Nakamon"));
}

// The avatar jumps from one area to the next with no gap between. Only one panel may remain, and
// it must be that of the new area.
TEST_F(VRVesmara, WalkingIntoTheNextAreaReplacesTheQuestion) {
    LaunchLoaded("Vesmara");
    Stand(kInMinamimon);
    Frames(2);
    Stand(kInNakamon);
    Frames(2);
    EXPECT_EQ(Alarms(), 2);
    EXPECT_EQ(QuestionText(), TextOf("VRVesmaraScene_Nakamon"));
    // Back into Minamimon: its latch was cleared while in Nakamon.
    Stand(kInMinamimon);
    Frames(2);
    EXPECT_EQ(Alarms(), 3);
    EXPECT_EQ(QuestionText(), TextOf("VRVesmaraScene_Minamimon"));
}

TEST_F(VRVesmara, KodenInTheDisableAreaCountsAsNoArea) {
    LaunchLoaded("Vesmara");
    Stand(kInSeiden);
    Frames(2);
    ASSERT_EQ(Questions().size(), 1u);
    // The point is also inside the Koden box, so the disable box has to win over it. The alarm
    // count below stays at the one ring from Seiden.
    Stand(kInKodenDisabled);
    Frames(2);
    EXPECT_TRUE(Questions().empty()) << "the unanswered question is removed";
    EXPECT_EQ(Alarms(), 1);
}

TEST_F(VRVesmara, AnOpenWarningIsKeptInNoAreaAndReplacedByTheNextQuestion) {
    LaunchLoaded("Vesmara");
    ASSERT_EQ(Warnings(), 1u);
    // Many frames in no area: the cleanup that removes an unanswered question there must not take
    // the warning with it.
    Frames(60);
    EXPECT_EQ(Warnings(), 1u);
    Stand(kInSeiden);
    Frames(2);
    EXPECT_EQ(Warnings(), 0u);
    EXPECT_EQ(Questions().size(), 1u);
}

TEST_F(VRVesmara, SecondYesTapOrAScreenChangeLeavesNoDuplicate) {
    LaunchLoaded("Vesmara");
    Stand(kInMinamimon);
    Frames(2);
    ConfirmPanel* q = Questions().at(0);
    // The button is held weakly, as a finger on the screen would: once the panel has gone, a
    // late tap finds nothing to press.
    Ref<Button> yes = q->YesButton;
    // Both presses fall in one input step, before the frame goes on, which is the closest two taps
    // can be.
    E().QueueInput([yes](Engine&) {
        if (yes) yes->Press();
        if (yes) yes->Press();
    });
    E().Step();
    // A third tap in a later frame, when the panel may already be gone and the weak reference
    // empty.
    E().QueueInput([yes](Engine&) {
        if (yes) yes->Press();
    });
    Frames(3);
    EXPECT_EQ(Spheres().size(), 1u);
    // Four writes are one recording of the four numbers, so the extra taps stored nothing more.
    EXPECT_EQ(writes_.writes, 4);
    EXPECT_TRUE(Questions().empty());

    // A question open when the screen goes takes its controller with it: nothing is recorded.
    LaunchLoaded("Vesmara");
    Stand(kInSeiden);
    Frames(2);
    ASSERT_EQ(Questions().size(), 1u);
    Button* pending = Questions()[0]->YesButton.Get();
    // Held weakly because the screen change may destroy the button; the late press below happens
    // only if it still exists.
    Ref<Button> stale(pending);
    E().LoadScreen("Other", LoadMode::Replace);
    Frames(2);
    if (Button* b = stale.Get()) b->Press();
    Frames(2);
    EXPECT_TRUE(Questions().empty());
    EXPECT_EQ(writes_.writes, 0);
    EXPECT_EQ(E().Location().Status(), LocationStatus::Stopped);
}

TEST_F(VRVesmara, WalkModeFallsBackToTheOverviewWhenTheTargetLeavesTheEntryArea) {
    // The two points cover separate rules: 150 is beyond the entry area's edge at 100, while 90 is
    // inside it but within the no-entry box.
    for (glm::vec3 away : {kOutsideEntry, kInNoEntry}) {
        LaunchLoaded("Vesmara");
        Stand(kInSeiden);
        Target(kInSeiden);
        Frames(2);
        Yes();
        ASSERT_TRUE(Active("Canvas/VR"));
        Target(away);
        // The avatar is moved to no area so that the overview has nothing to ask. Left in Seiden,
        // it would raise a question that replaces the warning checked below.
        Stand(kInNoArea);
        Frames(1);
        EXPECT_EQ(E().GetDisplay().Orientation(), ScreenOrientation::Portrait);
        EXPECT_TRUE(Active("Canvas/Header"));
        EXPECT_FALSE(Active("Canvas/VR"));
        EXPECT_TRUE(Active("FukanCamera"));
        EXPECT_EQ(Warnings(), 1u);
        EXPECT_EQ(TextOf("VRVesmaraScene_Warning"),
                  dynamic_cast<WarningPanel*>(E().ComponentsOfType("WarningPanel", false)[0])
                      ->Description->text);
        // The warning goes after six seconds, and its callback forgets it.
        RunFor(6.1);
        EXPECT_EQ(Warnings(), 0u);
    }
}

TEST_F(VRVesmara, FallbackInAnAreaAsksAgainAtOnce) {
    LaunchLoaded("Vesmara");
    Stand(kInKoden);
    Target(kInKoden);
    Frames(2);
    Yes();
    // Only the target leaves; the avatar stays in Koden, so the overview finds it in an area at
    // once.
    Target(kOutsideEntry);
    Frames(1);
    // The overview cleared the latches: the same frame's prompt rings and replaces the warning.
    EXPECT_EQ(Alarms(), 2);
    EXPECT_EQ(Warnings(), 0u);
    EXPECT_EQ(QuestionText(), TextOf("VRVesmaraScene_Koden"));
}

TEST_F(VRVesmara, StrayingOutOfTheWalkableZoneWarnsOnceUntilBackInside) {
    LaunchLoaded("Vesmara");
    Stand(kInSeiden);
    Target(kInSeiden);
    Frames(2);
    Yes();
    // At x 80 the target is outside the walkable zone but inside the entry area, so a warning is
    // due and walk mode goes on.
    Target(kOutsideZone);
    Frames(1);
    EXPECT_EQ(Warnings(), 1u);
    EXPECT_TRUE(Active("Canvas/VR")) << "walk mode stays";
    // Longer than the six seconds a warning lasts, so a second one would be seen here if the
    // target's staying outside kept raising it.
    RunFor(6.5);
    EXPECT_EQ(Warnings(), 0u) << "no second warning before the target was back inside";
    // noWarning survives the overview: a later walk from a yes stays quiet out of the zone.
    E().FindObjectOfType<VRVesmaraScene>()->OnFukanMode();
    // The overview cleared the latches and the avatar is still in Seiden, so these frames bring up
    // the question that Yes needs.
    Frames(2);
    Yes();
    ASSERT_TRUE(Active("Canvas/VR"));
    Frames(10);
    EXPECT_EQ(Warnings(), 0u);
    // One spell back inside arms the warning again, and the next step outside shows it.
    Target(kInSeiden);
    Frames(2);
    Target(kOutsideZone);
    Frames(2);
    EXPECT_EQ(Warnings(), 1u);
}

TEST_F(VRVesmara, PromptsGoOnInAWalkFromAButtonAndPanoramaExitsDiffer) {
    LaunchLoaded("Vesmara");
    Stand(kInNakamon);
    Frames(2);
    Yes();
    auto& screen = *E().FindObjectOfType<VRVesmaraScene>();
    // Leaving by the walk button keeps the latch: nothing is asked.
    screen.OnVRMode();
    // The avatar is still in Nakamon with prompts running, so silence here shows that the latch
    // was kept.
    Frames(5);
    EXPECT_TRUE(Spheres().empty());
    EXPECT_FALSE(Active("PanoramaCamera"));
    EXPECT_TRUE(Questions().empty());
    EXPECT_EQ(Alarms(), 1);
    // In that walk, prompts run: a new area asks.
    Stand(kInSeiden);
    Frames(2);
    EXPECT_EQ(Alarms(), 2);
    EXPECT_EQ(QuestionText(), TextOf("VRVesmaraScene_Seiden"));
    // Closes the Seiden question but keeps its latch. The avatar stays in Seiden from here on, so
    // the third alarm below can only come from the overview clearing that latch.
    No();
    // Leaving a panorama by the overview clears the latches: the same area asks again at once.
    screen.OnPanoramaNakamon();
    Frames(2);
    screen.OnFukanMode();
    Frames(1);
    EXPECT_EQ(Alarms(), 3);
    EXPECT_TRUE(Spheres().empty());
    EXPECT_TRUE(Active("PanoramaCamera")) << "the overview leaves the panorama camera on";
}

TEST_F(VRVesmara, SwitchTogglesSuzakuAndANewMinamimonPanoramaStartsWithMinamimon) {
    LaunchLoaded("Vesmara");
    auto& screen = *E().FindObjectOfType<VRVesmaraScene>();
    // The label sits under Panorama, which is inactive at this point, so a search of active
    // objects alone would not do.
    Label* label =
        E().FindIncludingInactive("Canvas/Panorama/SwitchButton/Text")->GetComponent<Label>();
    struct Step {
        std::function<void()> act;
        const char* sphere;
        const char* key;
    };
    // The steps run in order on one screen, each starting from the state the previous one left.
    // The last opens a new panorama while Suzaku is showing and must come back to Minamimon.
    const Step steps[] = {
        {[&] { screen.OnPanoramaMinamimon(); }, "Prefabs/VesmaraMinamimonSphere",
         "VRVesmaraScene_PanoramaMinamimon"},
        {[&] { screen.OnSwitchMinamimon(); }, "Prefabs/VesmaraSuzakuSphere",
         "VRVesmaraScene_PanoramaSuzaku"},
        {[&] { screen.OnSwitchMinamimon(); }, "Prefabs/VesmaraMinamimonSphere",
         "VRVesmaraScene_PanoramaMinamimon"},
        {[&] { screen.OnSwitchMinamimon(); }, "Prefabs/VesmaraSuzakuSphere",
         "VRVesmaraScene_PanoramaSuzaku"},
        {[&] { screen.OnPanoramaMinamimon(); }, "Prefabs/VesmaraMinamimonSphere",
         "VRVesmaraScene_PanoramaMinamimon"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.key);
        // The sphere and label are checked before any frame runs, so the swap has to be complete
        // when the call returns.
        s.act();
        EXPECT_EQ(Spheres(), std::vector<std::string>{s.sphere}) << "the old sphere goes at once";
        EXPECT_EQ(label->text, TextOf(s.key));
        Frames(1);
    }
}

TEST_F(VRVesmara, DebugMovesShiftTheOffsetByTheFixedStep) {
    LaunchLoaded("Vesmara");
    auto& screen = *E().FindObjectOfType<VRVesmaraScene>();
    LocationManager& lm = *LocationManager::Instance();
    struct Case {
        // A method of the shared base class, called below on the Vesmara controller.
        void (VRScreen::*move)();
        glm::vec2 change;
    };
    const Case cases[] = {{&VRScreen::DebugMoveUp, {0.0f, 0.00002f}},
                          {&VRScreen::DebugMoveDown, {0.0f, -0.00002f}},
                          {&VRScreen::DebugMoveRight, {0.00002f, 0.0f}},
                          {&VRScreen::DebugMoveLeft, {-0.00002f, 0.0f}}};
    for (const Case& c : cases) {
        // Starting each case from zero makes the result exactly one step, so it can be compared
        // without a tolerance. Longitude is x and latitude is y, so up and down change y.
        lm.offsetGPS = {0.0f, 0.0f};
        (screen.*c.move)();
        EXPECT_EQ(lm.offsetGPS, c.change);
    }
    lm.offsetGPS = {0.0f, 0.0f};
    Fix(130.5151f, 33.5140f);
    // With the flag off, the moves still add up in offsetGPS but GetLocation returns the plain
    // fix.
    lm.offset = false;
    for (int i = 0; i < 4; ++i) screen.DebugMoveUp();
    EXPECT_EQ(lm.GetLocation(), glm::vec2(130.5151f, 33.5140f));
    lm.offset = true;
    // Four steps of 0.00002 make 0.00008. Floats near 33.5 are about 0.0000038 apart, so this
    // tolerance accepts only the same float value.
    EXPECT_NEAR(lm.GetLocation().y, 33.5140f + 0.00008f, 1e-6);
    EXPECT_EQ(lm.GetLocation().x, 130.5151f);
}

TEST_F(VRVesmara, LocationServiceFollowsTheVisitorsSettingAndStopsOnDestroy) {
    for (bool locationOn : {true, false}) {
        SCOPED_TRACE(locationOn ? "enabled" : "disabled");
        Launch("Vesmara", true, locationOn);
        RunFor(0.6);
        // The manager's start counts once in both cases; the controller adds the second only when
        // the visitor allows location.
        EXPECT_EQ(ServiceStarts(), locationOn ? 2 : 1);
        EXPECT_EQ(E().Location().Status() == LocationStatus::Running, locationOn);
        E().LoadScreen("Other", LoadMode::Replace);
        Frames(1);
        EXPECT_EQ(E().Location().Status(), LocationStatus::Stopped);
    }
}

// --- Kanzeonji and Kyakukan ---

struct TwoAreaSite {
    // One row per two-area site, holding what differs between them: fixes, texts, spheres, stored
    // numbers and start-up behaviour.
    const char* screen;
    glm::vec2 inA, inB, outside;  // fixes (longitude, latitude)
    const char* keyA;
    const char* keyB;
    const char* sphereA;
    const char* sphereB;
    // Both numbers are stored by a yes in either area.
    std::vector<int32_t> recorded;
    // When true, the controller starts the location service even though the visitor has it
    // switched off.
    bool startsLocationRegardless;
    bool compass;
};

const TwoAreaSite kSites[] = {
    {"Kanzeonji",
     {130.5215f, 33.51453f},
     {130.5215f, 33.51503f},
     {130.5215f, 33.5148f},
     "VRKanzeonjiScene_KanzeonjiA",
     "VRKanzeonjiScene_KanzeonjiB",
     "Prefabs/KanzeonjiASphere",
     "Prefabs/KanzeonjiBSphere",
     {6, 7},
     true,
     true},
    {"Kyakukan",
     {130.51617f, 33.50505f},
     {130.51712f, 33.5054f},
     {130.5165f, 33.5058f},
     "VRKyakukanScene_KyakukanA",
     "VRKyakukanScene_KyakukanB",
     "Prefabs/KyakukanASphere",
     "Prefabs/KyakukanBSphere",
     {4, 5},
     false,
     false},
};

TEST_F(VRTwoArea, AreasFollowTheFixAndYesRecordsBothNumbers) {
    for (const TwoAreaSite& s : kSites) {
        for (bool areaB : {false, true}) {
            SCOPED_TRACE(std::string(s.screen) + (areaB ? " B" : " A"));
            LaunchLoaded(s.screen);
            // The load warning stands in for the missing question, since without a fix the visitor
            // counts as being in neither area.
            EXPECT_EQ(Warnings(), 1u) << "no fix: in neither area";
            const glm::vec2 at = areaB ? s.inB : s.inA;
            Fix(at.x, at.y);
            Frames(2);
            EXPECT_EQ(Alarms(), 1);
            EXPECT_EQ(QuestionText(), TextOf(areaB ? s.keyB : s.keyA));
            Frames(10);
            EXPECT_EQ(Alarms(), 1) << "asked once";
            Yes();
            EXPECT_EQ(Collection(), s.recorded);
            EXPECT_EQ(Spheres(), std::vector<std::string>{areaB ? s.sphereB : s.sphereA});
            EXPECT_FALSE(Active("Canvas/Panorama/SwitchButton"));
            EXPECT_EQ(E().GetDisplay().Orientation(), ScreenOrientation::LandscapeLeft);
            // Back to the overview while still in the area: asked again at once.
            E().FindObjectOfType<VRScreen>()->OnFukanMode();
            // The overview cleared the latch and the fix has not changed, so one frame is enough
            // for the alarm to ring again.
            Frames(1);
            EXPECT_EQ(Alarms(), 2);
        }
    }
}

TEST_F(VRTwoArea, FromAIntoBReplacesTheQuestionAndLeavingRemovesIt) {
    for (const TwoAreaSite& s : kSites) {
        SCOPED_TRACE(s.screen);
        LaunchLoaded(s.screen);
        Fix(s.inA.x, s.inA.y);
        Frames(2);
        // The fix jumps straight from A to B, with no frame outside both.
        Fix(s.inB.x, s.inB.y);
        Frames(2);
        EXPECT_EQ(Alarms(), 2);
        EXPECT_EQ(QuestionText(), TextOf(s.keyB));
        Fix(s.outside.x, s.outside.y);
        Frames(2);
        EXPECT_TRUE(Questions().empty());
        // The fix decides, with the offset added, wherever the avatar stands.
        LocationManager& lm = *LocationManager::Instance();
        lm.offset = true;
        // The offset is the distance from the outside fix back to A. For Kanzeonji that is 0 in
        // longitude and about -0.00027 in latitude, which takes 33.5148 to 33.51453.
        lm.offsetGPS = s.inA - s.outside;
        Frames(2);
        EXPECT_EQ(QuestionText(), TextOf(s.keyA));
    }
}

// Both launches have the visitor's location setting off. Kanzeonji still makes a second start and
// turns the compass on, while Kyakukan does neither.
TEST_F(VRTwoArea, StartUpDiffersBetweenTheSites) {
    for (const TwoAreaSite& s : kSites) {
        SCOPED_TRACE(s.screen);
        Launch(s.screen, true, false);
        RunFor(0.6);
        EXPECT_EQ(ServiceStarts(), s.startsLocationRegardless ? 2 : 1);
        // A new launch, so the compass is read after the first frame and not after the loading
        // time.
        Launch(s.screen, true, false);
        EXPECT_EQ(E().GetCompass().EnabledAsSet(), s.compass);
    }
}

TEST_F(VRTwoArea, DebugLabelIsWrittenEveryFrameOnlyWhileShown) {
    for (const TwoAreaSite& s : kSites) {
        SCOPED_TRACE(s.screen);
        Launch(std::string(s.screen) + "Debug");
        Label* label = E().Find("Canvas/GpsStatus")->GetComponent<Label>();
        EXPECT_TRUE(label->text.starts_with("[GpsStatus]\n\n Latitude:")) << label->text;
        // Replacing the text by hand and running one frame shows that the label is rewritten every
        // frame, not just once at the start.
        label->text = "stale";
        Frames(1);
        const std::string& t = label->text;
        EXPECT_NE(t.find("\n Longitude:"), std::string::npos) << t;
        // No fix has been given in this launch, so both values read 0.
        EXPECT_NE(t.find("\n CuLatitude:0\n CuLongitude:0"), std::string::npos) << t;
        EXPECT_NE(t.find("\n currentResolution:"), std::string::npos) << t;

        Launch(s.screen);
        SceneObject* hidden = E().FindIncludingInactive("Canvas/GpsStatus");
        // Found through the search that includes inactive objects. The marker must survive the
        // frames below, since a hidden label is not written.
        hidden->GetComponent<Label>()->text = "untouched";
        Frames(5);
        EXPECT_EQ(hidden->GetComponent<Label>()->text, "untouched");
    }
}

}  // namespace
}  // namespace vesmara
