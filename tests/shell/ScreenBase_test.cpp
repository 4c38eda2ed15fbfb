// BaseSceneBehaviour, StartScene and AlertScene: the safe-area fit and its interface scale,
// the orientation families, closing the menu list, and the start-up runs of the bundled screens.
#include "shell/BaseSceneBehaviour.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"
#include "positioning/LocationManager.h"
#include "settings/DataManager.h"
#include "shell/GuideTypes.h"
#include "shell/SceneManager.h"

namespace vesmara {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

using SO = ScreenOrientation;

// A screen controller with nothing of its own: the base's steps as every screen has them.
class PlainScreen : public BaseSceneBehaviour {
public:
    // Forwarding with the derived type's binding lets this class be registered and named in a
    // screen's JSON while adding no fields of its own.
    static void Describe(Binding<PlainScreen>& b) { BaseSceneBehaviour::Describe(b); }
};

// The value of `key` in the bundled text table `file` ("Korean"), read straight from the file.
std::string BundledText(const std::string& file, const std::string& key) {
    std::ifstream in(fs::path(VESMARA_SOURCE_ASSETS) / "Text" / (file + ".txt"));
    std::string line;
    while (std::getline(in, line)) {
        // getline cuts at the newline only, so a table with CRLF line ends would otherwise leave a
        // carriage return on the value in the last column.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The tab belongs to the prefix, so a key that is merely the beginning of a longer key
        // does not match that line.
        if (line.starts_with(key + "\t")) {
            std::string value = line.substr(key.size() + 1);
            return value.substr(0, value.find('\t'));
        }
    }
    throw std::runtime_error("no " + key + " in Text/" + file);
}

// One run over a resource folder: the temporary one (a first screen with the managers, a
// plain controller on a canvas, an open menu list) or the bundled assets.
class ScreenFixture : public ::testing::Test {
protected:
    ScreenFixture() {
        std::string pattern = (fs::temp_directory_path() / "vesmara-screen-XXXXXX").string();
        // mkdtemp writes the folder's final name over the trailing X characters, so it needs a
        // writable buffer, and the pattern is a usable path only after the call succeeds.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        root_ = pattern;
        Write("Scenes/Boot", R"({"objects":[
            {"name":"SceneManager","components":[{"type":"SceneManager"}]},
            {"name":"LocationManager","components":[{"type":"LocationManager"}]},
            {"name":"Canvas","components":[{"type":"Canvas"},
                {"type":"CanvasScaler","matchWidthOrHeight":0.5},{"type":"PlainScreen"}],
             "children":[{"name":"Panel","components":[{"type":"RectTransform"}]}]},
            {"name":"Menu","children":[{"name":"MenuList"}]}]})");
        // The root in this prefab is called "Button", while the menu test looks for "MenuButton".
        // The instance must therefore be named after the resource and not after this object.
        Write("Prefabs/MenuButton", R"({"objects":[{"name":"Button"}]})");
        RegisterGuideTypes(registry_);
        registry_.Register<PlainScreen>("PlainScreen");
        prefs_ = std::make_unique<PreferenceFile>(root_ / "prefs.xml");
    }
    // The engine goes first, by hand. Its log listener writes into log_, which is declared after
    // engine_ and would otherwise be destroyed before it. The error-code form of remove_all keeps
    // a failed clean-up from throwing out of a destructor.
    ~ScreenFixture() override {
        engine_.reset();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // Takes the resource name without its extension, as the screens and prefabs are named
    // elsewhere, and creates the folders on the way. Writing the same name again replaces the
    // file.
    void Write(const std::string& resource, std::string_view text) {
        const fs::path file = root_ / (resource + ".json");
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }

    // Launches `first` from `assets` and runs its first frame; `before` sets up the phone.
    void Run(const fs::path& assets, std::string_view first,
             const std::function<void(Engine&)>& before = nullptr) {
        // The old engine was built on the store that is replaced below, so it has to go before the
        // store does. Clearing the log after it also drops lines written during the teardown.
        engine_.reset();
        log_.clear();
        resources_ = std::make_unique<ResourceStore>(assets);
        engine_ = std::make_unique<Engine>(registry_, *resources_, *prefs_);
        // The listener is added before the launch, so lines logged while the first screen loads
        // and starts are kept as well.
        engine_->GetLog().AddListener(
            [this](LogLevel, std::string_view line) { log_.emplace_back(line); });
        // Runs on a finished engine but before the first screen loads, so the start steps of that
        // screen already see the display as it is set here.
        if (before) before(*engine_);
        if (!engine_->Launch(first)) throw std::runtime_error("the first screen does not load");
        engine_->Step();
    }
    void RunBoot() { Run(root_, "Boot"); }
    // Steps whole frames until the engine's clock reaches the given time, counted from the launch
    // and not from this call. The small tolerance keeps rounding in the summed frame times from
    // costing an extra frame. A time already passed runs nothing.
    void RunUntil(double seconds) {
        while (engine_->Time() < seconds - 1e-9) engine_->Step();
    }

    Engine& E() { return *engine_; }
    Display& D() { return engine_->GetDisplay(); }
    // Throws both for a missing object and for a missing component, so a wrong path ends the test
    // with a message naming it and the callers can use the reference without a check.
    template <class T>
    T& On(std::string_view path) {
        SceneObject* o = E().Find(path);
        T* c = o ? o->GetComponent<T>() : nullptr;
        if (!c) throw std::runtime_error("nothing of that type at " + std::string(path));
        return *c;
    }
    // Lists the screens from the bottom of the stack to the top, so a pushed screen comes last.
    // Without a manager the list is empty, which fails an ElementsAre check instead of crashing.
    std::vector<std::string> Stack() {
        SceneManager* sm = SceneManager::Instance();
        return sm ? sm->SceneNames() : std::vector<std::string>{};
    }
    // Compares whole lines, so "isLang:False" is found only if it was logged with nothing before
    // or after it.
    bool Logged(std::string_view line) const {
        for (const std::string& l : log_)
            if (l == line) return true;
        return false;
    }

    // The registry, store and preferences stand above the engine that refers to them. The
    // preferences also outlive each engine, so a value set between two runs is there for the
    // second one.
    fs::path root_;
    Registry registry_;
    std::unique_ptr<ResourceStore> resources_;
    std::unique_ptr<PreferenceFile> prefs_;
    std::unique_ptr<Engine> engine_;
    std::vector<std::string> log_;
};

using FitSafeArea = ScreenFixture;
using DisplayRotation = ScreenFixture;
using CheckMenuList = ScreenFixture;
using StartUp = ScreenFixture;

// --- FitSafeArea ---

TEST_F(FitSafeArea, AnchorsAspectAndMatchWeightForEachScreen) {
    // One row of the fit table. The aspect is what FitSafeArea returns, and the weight is what it
    // leaves in the scaler. The safe rectangle is x, y, width and height, so its far edge is the
    // sum of two components.
    struct Case {
        const char* what;
        SO orientation;
        int width, height;  // in that orientation
        glm::vec4 safe;     // as recorded in portrait
        bool follow;
        glm::vec2 min, max;
        float aspect, weight;
    };
    // On a 2280 high screen the area runs from 80 to 80 + 2120 = 2200, leaving 80 pixels at both
    // ends. The anchors are these edges divided by the height, about 0.035 and 0.965.
    const glm::vec4 notched(0, 80, 1080, 2120);
    const glm::vec2 notchedMin(0, 80.0f / 2280), notchedMax(1, 2200.0f / 2280);
    const float tall = 2280.0f / 1080;
    // clang-format off
    const Case cases[] = {
        {"tall portrait", SO::Portrait, 1080, 2280, notched, false,
         notchedMin, notchedMax, tall, 0.9f},
        {"16:9 portrait", SO::Portrait, 1080, 1920, {0, 0, 1080, 1920}, false,
         {0, 0}, {1, 1}, 1920.0f / 1080, 1.0f},
        {"exactly 2:1", SO::Portrait, 1080, 2160, {0, 0, 1080, 2160}, false,
         {0, 0}, {1, 1}, 2.0f, 0.9f},
        {"just under 2:1", SO::Portrait, 1080, 2159, {0, 0, 1080, 2159}, false,
         {0, 0}, {1, 1}, 2159.0f / 1080, 1.0f},
        {"orientation form in portrait", SO::Portrait, 1080, 2280, notched, true,
         notchedMin, notchedMax, tall, 0.9f},
        {"landscape-left", SO::LandscapeLeft, 2280, 1080, notched, true,
         notchedMin, notchedMax, tall, 0.9f},
        {"landscape-right as landscape-left", SO::LandscapeRight, 2280, 1080, notched, true,
         notchedMin, notchedMax, tall, 0.9f},
        {"portrait-upside-down takes the portrait case", SO::PortraitUpsideDown, 1080, 2280,
         notched, true, notchedMin, notchedMax, tall, 0.9f},
        {"portrait form in landscape divides by the screen as it is", SO::LandscapeLeft,
         2280, 1080, notched, false,
         {0, 80.0f / 1080}, {1080.0f / 2280, 2200.0f / 1080}, 1080.0f / 2280, 1.0f},
    };
    // clang-format on
    RunBoot();
    PlainScreen& screen = On<PlainScreen>("Canvas");
    RectTransform& panel = On<RectTransform>("Canvas/Panel");
    CanvasScaler& scaler = On<CanvasScaler>("Canvas");
    LocationManager* lm = LocationManager::Instance();
    ASSERT_NE(lm, nullptr);
    // The rows share one screen, panel and scaler, so each row has to set every input again. The
    // last row shows what the flag changes: without it, 80 and 2200 are divided by the landscape
    // height of 1080, giving about 0.074 and 2.04, whereas with it the divisor is 2280 as in
    // portrait.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        D().HostSetOrientation(c.orientation);
        D().HostSetSize(c.width, c.height);
        // The area is set on the manager and not on the display, because the fit works from the
        // recorded rectangle.
        lm->safeArea = c.safe;
        // No row expects 0.5, so a fit that leaves the scaler alone fails here and cannot pass on
        // the weight left by the row before.
        scaler.matchWidthOrHeight = 0.5f;
        EXPECT_FLOAT_EQ(screen.FitSafeArea(&panel, c.follow), c.aspect);
        EXPECT_FLOAT_EQ(panel.anchorMin.x, c.min.x);
        EXPECT_FLOAT_EQ(panel.anchorMin.y, c.min.y);
        EXPECT_FLOAT_EQ(panel.anchorMax.x, c.max.x);
        EXPECT_FLOAT_EQ(panel.anchorMax.y, c.max.y);
        EXPECT_EQ(scaler.matchWidthOrHeight, c.weight);
        EXPECT_EQ(D().Orientation(), c.orientation) << "the fit turns nothing";
    }
}

// --- DisplayRotation ---

TEST_F(DisplayRotation, AllowsOneFamilyAndTurnsOnlyFromTheOther) {
    struct Case {
        SO now, asked, after;
        bool landscapeFamily;
    };
    // The display turns only if it stands in the other family from the one asked for.
    // LandscapeRight therefore stays when LandscapeLeft is asked, although the two differ, while
    // PortraitUpsideDown turns.
    const Case cases[] = {
        {SO::LandscapeRight, SO::LandscapeLeft, SO::LandscapeRight, true},
        {SO::PortraitUpsideDown, SO::LandscapeLeft, SO::LandscapeLeft, true},
        {SO::Portrait, SO::LandscapeLeft, SO::LandscapeLeft, true},
        {SO::LandscapeLeft, SO::LandscapeLeft, SO::LandscapeLeft, true},
        {SO::LandscapeLeft, SO::Portrait, SO::Portrait, false},
        {SO::LandscapeRight, SO::Portrait, SO::Portrait, false},
        {SO::PortraitUpsideDown, SO::Portrait, SO::PortraitUpsideDown, false},
        // Only LandscapeLeft asks for the landscape family.
        {SO::LandscapeLeft, SO::LandscapeRight, SO::Portrait, false},
        {SO::Portrait, SO::PortraitUpsideDown, SO::Portrait, false},
    };
    RunBoot();
    PlainScreen& screen = On<PlainScreen>("Canvas");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(OrientationWord(c.asked)) + " asked in " + OrientationWord(c.now));
        D().HostSetOrientation(c.now);
        // All four flags start switched on, so the checks below prove that the call itself
        // switched the other family off, and nothing remains from the previous row.
        for (SO o : {SO::Portrait, SO::PortraitUpsideDown, SO::LandscapeLeft, SO::LandscapeRight})
            D().SetAutoRotate(o, true);
        screen.DisplayRotation(c.asked);
        EXPECT_EQ(D().Orientation(), c.after);
        EXPECT_EQ(D().AutoRotateAllowed(SO::LandscapeLeft), c.landscapeFamily);
        EXPECT_EQ(D().AutoRotateAllowed(SO::LandscapeRight), c.landscapeFamily);
        EXPECT_EQ(D().AutoRotateAllowed(SO::Portrait), !c.landscapeFamily);
        EXPECT_EQ(D().AutoRotateAllowed(SO::PortraitUpsideDown), !c.landscapeFamily);
    }
}

// The display is already landscape when the screen starts, and PlainScreen has no steps of its
// own, so the turn must come from the base within the first frame.
TEST_F(DisplayRotation, TheBaseStartStepTurnsALandscapeDisplayToPortrait) {
    Run(root_, "Boot", [](Engine& e) { e.GetDisplay().HostSetOrientation(SO::LandscapeRight); });
    EXPECT_EQ(D().Orientation(), SO::Portrait);
    EXPECT_FALSE(D().AutoRotateAllowed(SO::LandscapeRight));
}

// --- CheckMenuList ---

TEST_F(CheckMenuList, ClosesAnOpenListAndPutsTheMenuButtonUnderTheController) {
    RunBoot();
    PlainScreen& screen = On<PlainScreen>("Canvas");
    SceneObject* canvas = E().Find("Canvas");
    // Drops the start-up lines, so the message found below comes from this call.
    log_.clear();
    screen.CheckMenuList();
    // The checks wait for a frame, so the test does not require the list to vanish inside the call
    // itself.
    E().Step();
    EXPECT_EQ(E().Find("MenuList"), nullptr);
    EXPECT_THAT(log_, Contains("メニューあり"));
    SceneObject* button = E().Find("MenuButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->Parent(), canvas) << "under the controller, not the list's parent";
    EXPECT_TRUE(E().Find("Menu")->Children().empty());

    // With no list open it does nothing.
    log_.clear();
    screen.CheckMenuList();
    E().Step();
    EXPECT_THAT(log_, Not(Contains("メニューあり")));
    // Each comparison adds 1 or 0. A total of 1 shows that the second call put no further button
    // beside the first.
    int buttons = 0;
    for (const auto& child : canvas->Children()) buttons += child->Name() == "MenuButton";
    EXPECT_EQ(buttons, 1);
}

// --- Start-up over the bundled screens ---

TEST_F(StartUp, FirstRunKeepsTheDisplayAwakeRecordsTheSafeAreaAndOpensLanguageSelection) {
    // The area is given in portrait coordinates while the display lies in landscape, and the
    // manager is expected to record it unchanged.
    const glm::vec4 safe(0, 80, 1080, 2120);
    Run(VESMARA_SOURCE_ASSETS, "StartScene", [&](Engine& e) {
        e.GetDisplay().HostSetOrientation(SO::LandscapeLeft);
        e.GetDisplay().HostSetSize(2280, 1080);
        e.GetDisplay().HostSetSafeArea(safe);
    });
    EXPECT_EQ(D().Sleep(), SleepTimeout::Never);
    EXPECT_EQ(D().Orientation(), SO::Portrait);
    ASSERT_NE(LocationManager::Instance(), nullptr);
    EXPECT_EQ(LocationManager::Instance()->safeArea, safe);
    SceneManager* sm = SceneManager::Instance();
    ASSERT_NE(sm, nullptr);
    EXPECT_THAT(Stack(), ElementsAre("StartScene"));

    // The two waits bracket the three-second limit with a tenth of a second on either side, which
    // leaves a few frames for starting the timer and loading the next screen.
    RunUntil(2.9);
    EXPECT_THAT(Stack(), ElementsAre("StartScene")) << "not before three seconds";
    EXPECT_FALSE(Logged("isLang:False"));

    RunUntil(3.1);
    EXPECT_TRUE(Logged("isLang:False"));
    EXPECT_THAT(Stack(), ElementsAre("Resources/Scenes/LanguageSelectScene"));
    EXPECT_EQ(E().ActiveScreenName(), "Resources/Scenes/LanguageSelectScene");
    EXPECT_EQ(SceneManager::Instance(), sm) << "the managers survive the replace";
    EXPECT_NE(DataManager::Instance(), nullptr);
    EXPECT_EQ(D().Sleep(), SleepTimeout::Never);
}

TEST_F(StartUp, StoredLanguageDecidesTheScreenAndItsTextsBeforeItStarts) {
    struct Case {
        std::optional<int32_t> stored;
        const char* screen;
        const char* isLang;
        const char* titleKey;
        const char* textFile;
    };
    // The stored number picks both the screen and the text table. 42 counts as no choice and leads
    // to the language selection, just like a missing value.
    const Case cases[] = {
        // No language chosen: no table is loaded, so the first lookup takes Japanese even on
        // an English phone.
        {std::nullopt, "LanguageSelectScene", "isLang:False", "LanguageSelectScene_Title",
         "Japanese"},
        {42, "LanguageSelectScene", "isLang:False", "LanguageSelectScene_Title", "Japanese"},
        {23, "HomeScene", "isLang:True", "HomeScene_Title", "Korean"},
        {41, "HomeScene", "isLang:True", "HomeScene_Title", "ChineseTraditional"},
        {14, "HomeScene", "isLang:True", "HomeScene_Title", "English"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? "stored " + std::to_string(*c.stored) : "nothing stored");
        // The preferences outlive the engine, so a value from the previous row would otherwise
        // decide this run, above all in a row that stores nothing.
        prefs_->DeleteAll();
        if (c.stored) prefs_->SetInt("LanguageType", *c.stored);
        Run(VESMARA_SOURCE_ASSETS, "StartScene");
        RunUntil(3.1);
        const std::string screen = std::string("Resources/Scenes/") + c.screen;
        EXPECT_THAT(Stack(), ElementsAre(screen));
        EXPECT_EQ(E().ActiveScreenName(), screen);
        EXPECT_TRUE(Logged(c.isLang));
        // The expected title is read from the bundled table and not written out here, so rewording
        // a text does not break the test.
        EXPECT_EQ(On<Label>("Canvas/Panel/TitleText").text, BundledText(c.textFile, c.titleKey));
    }
}

TEST_F(StartUp, AlertScreenTurnsToPortraitFitsItsPanelAndMovesOnAfterThreeSeconds) {
    const glm::vec4 safe(0, 80, 1080, 2120);
    prefs_->SetInt("LanguageType", 10);
    Run(VESMARA_SOURCE_ASSETS, "StartScene",
        [&](Engine& e) { e.GetDisplay().HostSetSafeArea(safe); });
    RunUntil(3.1);
    // Turned only once the home screen is up, so the return to portrait checked below is the alert
    // screen's doing and not left over from the start.
    D().HostSetOrientation(SO::LandscapeLeft);
    SceneManager::Instance()->PushScene("Resources/Scenes/AlertScene", nullptr);
    E().Step();  // the load
    E().Step();  // the alert screen starts
    // Taken after the alert screen has started, so the waits below count from its start and not
    // from the push or the launch.
    const double shown = E().Time();
    ASSERT_THAT(Stack(), ElementsAre("Resources/Scenes/HomeScene", "Resources/Scenes/AlertScene"));
    EXPECT_EQ(D().Orientation(), SO::Portrait);
    RectTransform& panel = On<RectTransform>("Canvas/Panel");
    EXPECT_FLOAT_EQ(panel.anchorMin.x, 0.0f);
    // The test sets no display size, so these quotients rest on a default display that is 2280
    // high in portrait.
    EXPECT_FLOAT_EQ(panel.anchorMin.y, 80.0f / 2280);
    EXPECT_FLOAT_EQ(panel.anchorMax.x, 1.0f);
    EXPECT_FLOAT_EQ(panel.anchorMax.y, 2200.0f / 2280);
    EXPECT_EQ(On<CanvasScaler>("Canvas").matchWidthOrHeight, 0.9f);

    RunUntil(shown + 2.9);
    EXPECT_EQ(Stack().size(), 2u);
    RunUntil(shown + 3.1);
    EXPECT_THAT(Stack(), ElementsAre("Resources/Scenes/HomeScene"));
    EXPECT_EQ(E().ActiveScreenName(), "Resources/Scenes/HomeScene");
}

}  // namespace
}  // namespace vesmara
