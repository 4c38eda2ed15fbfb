// The VR trial's controllers: which sphere the panorama view makes for each "PanoramaName",
// both spellings of the south gate template, a missing sphere template, and the report and
// table of the two choice buttons.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/mesh.h"
#include "platform/prefs.h"
#include "shell/GuideTypes.h"
#include "shell/SceneManager.h"
#include "vr/VRTrialPanoramaScene.h"
#include "vr/VRTrialStart.h"

namespace vesmara {
namespace {

namespace fs = std::filesystem;

const fs::path kAssets = VESMARA_SOURCE_ASSETS;
constexpr const char* kPanoramaScreen = "Resources/Scenes/VRTrialPanoramaScene";

// A store with the bundled templates, a first screen with the managers, and bare trial screens
// that hold only their controllers.
class VRTrial : public ::testing::Test {
protected:
    // mkdtemp replaces the X characters inside the string's own buffer, so pattern must be a
    // writable local and is read back only afterwards. Just the top-level files of Prefabs are
    // copied, which lets a test delete a template without touching the source assets.
    VRTrial() {
        std::string pattern = (fs::temp_directory_path() / "vesmara-trial-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        root_ = pattern;
        fs::copy(kAssets / "Prefabs", root_ / "Prefabs");
        Write("Scenes/Boot", R"({"objects":[
            {"name":"SceneManager","components":[{"type":"SceneManager"}]},
            {"name":"DataManager","components":[{"type":"DataManager"}]},
            {"name":"LocationManager","components":[{"type":"LocationManager"}]}]})");
        Write(kPanoramaScreen,
              R"({"objects":[{"name":"Canvas","components":[{"type":"VRTrialPanoramaScene"}]}]})");
        Write("Resources/Scenes/VRTrialStart", R"({"objects":[{"name":"Canvas","components":[
            {"type":"Canvas"},{"type":"CanvasScaler"},{"type":"VRTrialStart","panel":"Panel"}],
            "children":[{"name":"Panel","components":[{"type":"RectTransform"}]}]}]})");
        RegisterGuideTypes(registry_);
    }
    ~VRTrial() override {
        engine_.reset();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // The resource name is given without its extension: "Scenes/Boot" becomes Scenes/Boot.json
    // under root_. The unnamed stream closes at the end of its statement, so the file is complete
    // when the next Launch reads it.
    void Write(const std::string& resource, const std::string& text) {
        const fs::path file = root_ / (resource + ".json");
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }

    // English is stored, so reports end in "(英)".
    void Launch() {
        // The old engine was built on the old store, so it must be gone before store_ is replaced
        // below.
        engine_.reset();
        prefs_.SetInt("LanguageType", 10);
        // A new store for each launch reads the folder afresh, which
        // MissingSphereTemplateLeavesSphereAbsent relies on when it takes a template away and puts
        // it back between launches.
        store_ = std::make_unique<ResourceStore>(root_);
        engine_ = std::make_unique<Engine>(registry_, *store_, prefs_);
        // Listening starts before the first screen loads, so load messages are kept too. log_ is
        // not emptied here; a test that launches more than once clears it itself when it matters
        // which launch wrote a line.
        engine_->GetLog().AddListener(
            [this](LogLevel, std::string_view line) { log_.emplace_back(line); });
        if (!engine_->Launch("Boot")) throw std::runtime_error("the first screen does not load");
        engine_->Step();
    }
    // Call Launch first: the manager comes from the Boot screen. Passing nullptr pushes the screen
    // with no parameter table at all, which is a case of its own in the sphere test.
    void Open(const std::string& screen, SceneParamPtr param) {
        SceneManager::Instance()->PushScene(screen, std::move(param));
        engine_->Step();  // the load
        engine_->Step();  // the start steps
    }

    // The object the controller's Sphere field refers to, through its binding.
    SceneObject* SphereField() {
        // Null has several meanings here: no controller on the screen, no object field called
        // Sphere, or a reference that is empty. A test that expects null therefore checks first
        // that the controller exists.
        auto* c = engine_->FindObjectOfType<VRTrialPanoramaScene>();
        if (!c) return nullptr;
        const FieldAccess* f = c->Type().FindField("Sphere");
        return f && f->object ? f->object(c) : nullptr;
    }
    std::vector<SceneObject*> RootsNamed(std::initializer_list<const char*> names) {
        std::vector<SceneObject*> out;
        // Only top-level objects are searched, so a sphere made as a child of something else is
        // not counted and the size check in the test fails.
        for (const auto& r : engine_->Roots())
            for (const char* n : names)
                if (r->Name() == n) out.push_back(r.get());
        return out;
    }
    bool Logged(const std::string& part) const {
        for (const std::string& line : log_)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    fs::path root_;
    Registry registry_;
    MemoryPreferences prefs_;
    std::unique_ptr<ResourceStore> store_;
    std::unique_ptr<Engine> engine_;
    std::vector<std::string> log_;
};

SceneParamPtr Table(const std::string& key, ParamValue value) {
    SceneParamPtr p = MakeSceneParam();
    (*p)[key] = std::move(value);
    return p;
}

TEST_F(VRTrial, PanoramaNameChoosesTheSphereByExactText) {
    struct Case {
        const char* what;
        SceneParamPtr param;
        const char* name;  // the made object's name
    };
    // Only the first row may give the gate: a value of another type, a key differing in one
    // letter's case and a missing table all fall to the avenue. The expected text is the made
    // object's name, spelled "Minamimon" with a small m, while the trial's template path spells it
    // "MinamiMon".
    const Case cases[] = {
        {"VRTrialA", Table("PanoramaName", std::string("VRTrialA")), "VesmaraMinamimonSphere"},
        {"VRTrialB", Table("PanoramaName", std::string("VRTrialB")), "SuzakuodoriSphere"},
        {"lower case", Table("PanoramaName", std::string("vrtriala")), "SuzakuodoriSphere"},
        {"upper case", Table("PanoramaName", std::string("VRTRIALA")), "SuzakuodoriSphere"},
        {"trailing space", Table("PanoramaName", std::string("VRTrialA ")), "SuzakuodoriSphere"},
        {"empty text", Table("PanoramaName", std::string()), "SuzakuodoriSphere"},
        {"an integer", Table("PanoramaName", int32_t{1}), "SuzakuodoriSphere"},
        {"another key", Table("Panoramaname", std::string("VRTrialA")), "SuzakuodoriSphere"},
        {"no table", nullptr, "SuzakuodoriSphere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Launch();
        Open(kPanoramaScreen, c.param);
        const auto spheres = RootsNamed({"VesmaraMinamimonSphere", "SuzakuodoriSphere"});
        ASSERT_EQ(spheres.size(), 1u) << "one sphere at the top level";
        EXPECT_EQ(spheres[0]->Name(), c.name);
        EXPECT_EQ(SphereField(), spheres[0]);
        EXPECT_EQ(spheres[0]->Parent(), nullptr);
        EXPECT_EQ(engine_->GetDisplay().Orientation(), ScreenOrientation::LandscapeLeft);
    }
}

// The trial's path differs only in letter case from the on-site one; both must give the
// reconstruction's picture, and the avenue's sphere a picture the store holds.
TEST(VRTrialTemplates, BothSouthGateSpellingsShowTheBakedPicture) {
    Registry registry;
    RegisterGuideTypes(registry);
    ResourceStore store(kAssets);
    MemoryPreferences prefs;
    Engine engine(registry, store, prefs);
    std::vector<std::string> errors;
    engine.GetLog().AddListener([&errors](LogLevel level, std::string_view line) {
        if (level == LogLevel::Error) errors.emplace_back(line);
    });
    // An empty result means that the template gave no object or that the object has no
    // PanoramaSphere. Two such failures would compare equal, so onSite is also checked to be
    // non-empty.
    const auto texture = [&](const char* path) -> std::string {
        SceneObject* o = engine.Instantiate(path, nullptr);
        const PanoramaSphere* s = o ? o->GetComponent<PanoramaSphere>() : nullptr;
        return s ? s->texture : std::string();
    };
    const std::string onSite = texture("Prefabs/VesmaraMinamimonSphere");
    const std::string trialA = texture("Prefabs/VesmaraMinamiMonSphere");
    const std::string trialB = texture("Prefabs/SuzakuodoriSphere");
    // The message is evaluated only when the check fails, so front() is not reached on an empty
    // list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_FALSE(onSite.empty());
    EXPECT_EQ(trialA, onSite);
    EXPECT_NE(trialB, trialA) << "the avenue and the gate show the same picture";
    for (const std::string& t : {trialA, trialB})
        EXPECT_TRUE(store.HasImage(t)) << "no picture \"" << t << "\" in the store";
}

TEST_F(VRTrial, MissingSphereTemplateLeavesSphereAbsent) {
    struct Case {
        const char* panorama;
        const char* file;  // the template file taken away
        const char* path;  // the path the log line names
    };
    const Case cases[] = {
        {"VRTrialA", "VesmaraMinamiMonSphere", "Prefabs/VesmaraMinamiMonSphere"},
        {"VRTrialB", "SuzakuodoriSphere", "Prefabs/SuzakuodoriSphere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panorama);
        const std::string file = std::string(c.file) + ".json";
        // remove returns false when there is no such file, so a template renamed in the assets
        // stops the test here.
        ASSERT_TRUE(fs::remove(root_ / "Prefabs" / file));
        log_.clear();
        Launch();
        Open(kPanoramaScreen, Table("PanoramaName", std::string(c.panorama)));
        ASSERT_NE(engine_->FindObjectOfType<VRTrialPanoramaScene>(), nullptr);
        EXPECT_EQ(SphereField(), nullptr);
        EXPECT_TRUE(RootsNamed({"VesmaraMinamimonSphere", "SuzakuodoriSphere"}).empty());
        EXPECT_TRUE(Logged(c.path)) << "no log line names " << c.path;
        EXPECT_EQ(engine_->GetDisplay().Orientation(), ScreenOrientation::LandscapeLeft);
        fs::copy_file(kAssets / "Prefabs" / file, root_ / "Prefabs" / file);
    }
}

TEST_F(VRTrial, ChoiceButtonsReportThenPushTheirPanorama) {
    struct Case {
        const char* handler;
        const char* report;
        const char* panorama;
    };
    const Case cases[] = {
        {"OnNextButtonButtonA", "お試しＶＲ南門(英)", "VRTrialA"},
        {"OnNextButtonButtonB", "お試しＶＲ朱雀大路(英)", "VRTrialB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handler);
        Launch();
        Open("Resources/Scenes/VRTrialStart", nullptr);
        auto* start = engine_->FindObjectOfType<VRTrialStart>();
        ASSERT_NE(start, nullptr);
        const auto* press = start->Type().FindHandler(c.handler);
        ASSERT_NE(press, nullptr);
        // Discards what loading the screens put out, so the loop below sees only the events of
        // this press.
        engine_->Out().Drain();
        (*press)(*start);

        // The report comes before the stack changes, and it is the only report.
        int report = -1, stack = -1, reports = 0, i = 0;
        // report and stack keep the index of the first event of their kind and stay -1 when there
        // is none, which the ASSERT_GE lines catch before the order is compared. With the report
        // at 0 and the stack change at 1, the order check holds.
        for (const OutputEvent& e : engine_->Out().Drain()) {
            if (e.kind == "analytics" && e.data.value("call", "") == "screen") {
                ++reports;
                if (report < 0) report = i;
                EXPECT_EQ(e.data.value("screen", ""), c.report);
            }
            if (e.kind == "stack" && stack < 0) stack = i;
            ++i;
        }
        EXPECT_EQ(reports, 1);
        ASSERT_GE(report, 0);
        ASSERT_GE(stack, 0);
        EXPECT_LT(report, stack);

        // The names and the parameter table are read with no Step after the press, so the push
        // must be recorded in the manager at once and not when the screen loads.
        const SceneManager* sm = SceneManager::Instance();
        EXPECT_EQ(sm->SceneNames(), (std::vector<std::string>{
                                        "Boot", "Resources/Scenes/VRTrialStart", kPanoramaScreen}));
        const SceneParam& table = *sm->CurrentSceneParam();
        ASSERT_EQ(table.size(), 1u);
        const auto it = table.find(std::string("PanoramaName"));
        ASSERT_NE(it, table.end());
        EXPECT_EQ(it->second, ParamValue(std::string(c.panorama)));
    }
}

}  // namespace
}  // namespace vesmara
