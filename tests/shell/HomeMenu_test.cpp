// The home screen, the menu, the footer and the back buttons over the bundled screens and
// templates: what each button reports to analytics and where it leads, the map's network rule,
// the sister app's check and the address it opens, the menu list's open/close cycle and its
// language line, the home screen's analytics start-up and its safe-area fit.
#include "shell/HomeScene.h"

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
#include "settings/TextManager.h"
#include "shell/BackButton.h"
#include "shell/FooterMenuButton.h"
#include "shell/GuideTypes.h"
#include "shell/MenuButton.h"
#include "shell/SceneManager.h"
#include "shell/SwitchSceneButton.h"

namespace vesmara {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Full resource path, used both as the argument of ReplaceScene and as the value expected from
// Stack() and ActiveScreenName(). The stack records whole paths, so expectations are built from
// this constant or from Screen(), not from bare names.
const std::string kHome = "Resources/Scenes/HomeScene";

// Turns a bare screen name into the path form the stack holds: "MapScene" becomes
// "Resources/Scenes/MapScene".
std::string Screen(const std::string& name) {
    return "Resources/Scenes/" + name;
}

// One run over a copy of the bundled screens, templates and texts, with a first screen "Boot"
// that holds only the managers; Start() then replaces the stack with the home screen.
class HomeFixture : public ::testing::Test {
protected:
    // Each test works on its own copy of the assets, so it may delete a template or rewrite a text
    // table without touching the source folder.
    HomeFixture() {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string; afterwards that same string holds the name of the folder it created.
        std::string pattern = (fs::temp_directory_path() / "vesmara-home-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        root_ = pattern;
        const fs::path assets(VESMARA_SOURCE_ASSETS);
        for (const char* folder : {"Resources", "Prefabs", "Text"})
            fs::copy(assets / folder, root_ / folder, fs::copy_options::recursive);
        // Start() asks DataManager and SceneManager for their instances before any home screen
        // exists, so this first screen has to supply them.
        Write("Scenes/Boot", R"({"objects":[
            {"name":"SceneManager","components":[{"type":"SceneManager"}]},
            {"name":"DataManager","components":[{"type":"DataManager"}]},
            {"name":"LocationManager","components":[{"type":"LocationManager"}]}]})");
        // The component types must be known before a screen that names them is launched. The
        // registry is filled once here and shared by every engine that Start() builds.
        RegisterGuideTypes(registry_);
    }
    // The engine goes before the files it was running on. The error_code overload keeps a failed
    // clean-up from throwing out of the destructor.
    ~HomeFixture() override {
        engine_.reset();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // Stores `text` under the run's folder, creating the parent folders. A name without an
    // extension gets ".json", so "Scenes/Boot" lands in Scenes/Boot.json, while a name that has
    // one is used as it is.
    void Write(const std::string& resource, std::string_view text) {
        const fs::path file = root_ / resource;
        fs::create_directories(file.parent_path());
        std::ofstream(file.extension().empty() ? fs::path(file.string() + ".json") : file) << text;
    }

    // Launches Boot, lets `before` set up the phone, and opens the home screen in `language`
    // (a stored choice; nullopt leaves none stored, so the phone's language stands in).
    void Start(std::optional<int32_t> language = 10,
               const std::function<void(Engine&)>& before = nullptr) {
        // The old engine was built on the old store, so it must be gone before resources_ is
        // replaced on the next line. Tests call Start() repeatedly in loops, and each call reads
        // the folder as it stands at that moment.
        engine_.reset();
        resources_ = std::make_unique<ResourceStore>(root_);
        engine_ = std::make_unique<Engine>(registry_, *resources_, prefs_);
        // Attached before Launch so that lines written by Boot and by the home screen's start-up
        // are caught too. An error line lands in both lists. Start() doesn't empty either list,
        // unlike events_, so a test that counts lines over several runs has to call Forget()
        // first.
        engine_->GetLog().AddListener([this](LogLevel level, std::string_view line) {
            log_.emplace_back(line);
            if (level == LogLevel::Error) errors_.emplace_back(line);
        });
        // A default size that `before` can still override, since it runs later.
        engine_->GetDisplay().HostSetSize(1080, 1920);
        // The preferences outlive the engine, so the language stored by an earlier round would
        // otherwise leak into a round that wants none stored.
        prefs_.DeleteAll();
        events_.clear();
        if (language) prefs_.SetInt("LanguageType", *language);
        // Runs after the engine exists but before any screen does, so network, installed apps,
        // phone language and the analytics check are already set when the first component looks at
        // them.
        if (before) before(*engine_);
        if (!engine_->Launch("Boot")) throw std::runtime_error("the first screen does not load");
        // The order matters from here on: Boot gets a frame, then the texts are loaded for the
        // stored or phone language, and then the home screen opens. The home screen reports its
        // name in the current language as it starts, so the texts must be ready first.
        Frames(1);
        TextManager::Init(DataManager::Instance()->getLanguageType());
        SceneManager::Instance()->ReplaceScene(kHome, nullptr);
        Frames(2);
        // A failed ASSERT in a helper returns from the helper alone, so the test body would still
        // go on after this.
        ASSERT_EQ(E().ActiveScreenName(), kHome);
    }

    // Collects output after each single step, which keeps events_ in the order things happened
    // across frames. Output produced between calls, such as by a button press, is picked up by the
    // next frame run here.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine_->Step();
            for (OutputEvent& ev : engine_->Out().Drain()) events_.push_back(std::move(ev));
        }
    }

    // Presses the first active button whose screen data binds `handler` under `under` (the
    // whole screen when empty), then lets the frame and the load run.
    void Press(std::string_view handler, std::string_view under = "") {
        // A wrong path or an unbound handler throws, so a test can't pass by pressing nothing.
        SceneObject* scope = under.empty() ? nullptr : E().Find(under);
        if (!under.empty() && !scope) throw std::runtime_error("nothing at " + std::string(under));
        Button* hit = nullptr;
        for (Component* c : E().ComponentsOfType("Button", true)) {
            auto* b = static_cast<Button*>(c);
            bool inside = !scope;
            // Climbs from the button's own object through its parents until it meets the scope, so
            // a button on the scope object itself counts as inside. Without a scope, `inside` is
            // true from the start and the loop doesn't run.
            for (SceneObject* o = &b->Owner(); o && !inside; o = o->Parent()) inside = o == scope;
            if (!inside) continue;
            for (const HandlerBinding& h : b->onClick)
                if (h.handler == handler && !hit) hit = b;
        }
        if (!hit) throw std::runtime_error("no active button bound to " + std::string(handler));
        // The handler runs before any frame does, so whatever it requests is carried out and
        // recorded in the two frames that follow.
        hit->Press();
        Frames(2);
    }

    // The menu list under the title bar that held the menu button.
    SceneObject* OpenMenu() {
        // The button's object is gone once the list is open, so callers must not keep a pointer to
        // it across this call.
        Press("OnMenuButton");
        SceneObject* list = FindNamed("MenuList");
        if (!list) throw std::runtime_error("the menu list did not open");
        return list;
    }

    // Every live object of that name among the loaded screens.
    std::vector<SceneObject*> AllNamed(std::string_view name) {
        std::vector<SceneObject*> found;
        // A std::function because the lambda calls itself. It visits a parent before its children
        // and doesn't look at whether an object is active.
        std::function<void(SceneObject&)> walk = [&](SceneObject& o) {
            if (o.Name() == name) found.push_back(&o);
            for (const auto& child : o.Children()) walk(*child);
        };
        for (const auto& r : E().Roots()) walk(*r);
        return found;
    }
    SceneObject* FindNamed(std::string_view name) {
        auto all = AllNamed(name);
        // Null when nothing has that name; with several matches, the first in the walk's order.
        return all.empty() ? nullptr : all.front();
    }

    // The analytics calls, as "screen NAME", "event app_open", "collection true", "check".
    std::vector<std::string> Analytics() const {
        // Reduces the recorded events to short strings so that a test can compare a whole sequence
        // at once. Reading a field with at() throws if it is absent, so a malformed event fails
        // the test instead of being skipped.
        std::vector<std::string> calls;
        for (const OutputEvent& ev : events_) {
            if (ev.kind != "analytics") continue;
            const std::string call = ev.data.at("call");
            if (call == "screen") {
                // Checked here so that each test reading the analytics also verifies the class
                // sent with every screen report.
                EXPECT_EQ(ev.data.at("class"), kHostActivityClass);
                calls.push_back("screen " + ev.data.at("screen").get<std::string>());
            } else if (call == "event") {
                calls.push_back("event " + ev.data.at("event").get<std::string>());
            } else if (call == "collection") {
                calls.push_back(std::string("collection ") +
                                (ev.data.at("enabled").get<bool>() ? "true" : "false"));
            } else {
                // Other calls keep their own name, so an unexpected one shows up in the compared
                // sequence.
                calls.push_back(call);
            }
        }
        return calls;
    }
    // Keeps the screen reports alone and cuts the 7 characters of "screen ", so "screen マップ画面(英)"
    // becomes "マップ画面(英)".
    std::vector<std::string> Screens() const {
        std::vector<std::string> screens;
        for (const std::string& call : Analytics())
            if (call.starts_with("screen ")) screens.push_back(call.substr(7));
        return screens;
    }
    // Addresses that were actually opened, in order. The kind must match exactly, so "url-refused"
    // events are not among them.
    std::vector<std::string> Urls() const {
        std::vector<std::string> urls;
        for (const OutputEvent& ev : events_)
            if (ev.kind == "url") urls.push_back(ev.data.at("url"));
        return urls;
    }
    // Index in the event list of the first event of `kind` (after `from`); -1 if none.
    long IndexOf(std::string_view kind, long from = 0) const {
        // Index `from` itself is part of the search, so the default 0 covers the whole list.
        for (size_t i = static_cast<size_t>(from); i < events_.size(); ++i)
            if (events_[i].kind == kind) return static_cast<long>(i);
        return -1;
    }
    // Rewrites the copied table `file` with `link` (or no such key) for "Apply_Link_ANDROID".
    void SetLink(const std::string& file, const std::optional<std::string>& link) {
        // Reads the source table, not the copy, so repeated calls don't build on one another. The
        // tab in the prefix keeps longer keys that begin the same way. An empty link writes the
        // key with an empty value, while nullopt leaves the key out. Call it before Start(), which
        // loads the texts.
        std::ifstream in(fs::path(VESMARA_SOURCE_ASSETS) / "Text" / (file + ".txt"));
        std::string text, line;
        while (std::getline(in, line))
            if (!line.starts_with("Apply_Link_ANDROID\t")) text += line + "\n";
        if (link) text += "Apply_Link_ANDROID\t" + *link + "\n";
        std::ofstream(root_ / "Text" / (file + ".txt"), std::ios::trunc) << text;
    }

    // Drops what was recorded and leaves the engine, the stack and the preferences alone. Called
    // between set-up and the action under test, so the expectations see that action's output
    // alone.
    void Forget() {
        events_.clear();
        log_.clear();
        errors_.clear();
    }

    // Bottom entry first; the last one is the screen being shown.
    std::vector<std::string> Stack() { return SceneManager::Instance()->SceneNames(); }
    Engine& E() { return *engine_; }

    fs::path root_;
    // The registry, the store and the preferences are declared ahead of the engine built on them.
    // Members are destroyed in reverse order, so they outlast it.
    Registry registry_;
    std::unique_ptr<ResourceStore> resources_;
    MemoryPreferences prefs_;
    std::unique_ptr<Engine> engine_;
    std::vector<OutputEvent> events_;
    std::vector<std::string> log_;
    std::vector<std::string> errors_;
};

using HomeButtons = HomeFixture;
using MenuList = HomeFixture;
using SisterApp = HomeFixture;
using BackAndFooter = HomeFixture;
using HomeStartUp = HomeFixture;

// --- Destinations ---

struct Destination {
    // The name that the screen data binds to the button's click, which is how Press() finds it.
    const char* handler;
    // The text ends in a mark for the language: (英) for 10, and in other tests (日) for 22, (韓) for
    // 23 and (台) for 41.
    const char* reported;  // in English
    const char* screen;    // pushed on top of the home screen
};

// The map row relies on a fresh phone having a network, because without one the same button leads
// to StaticMapScene.
const Destination kDestinations[] = {
    {"OnVRStartButton", "ＶＲ選択画面(英)", "VRStartWarningScene"},
    {"OnVRTrialButton", "お試しＶＲ画面(英)", "VRTrialScene"},
    {"OnMapButton", "マップ画面(英)", "MapScene"},
    {"OnCollectionButton", "コレクション画面(英)", "CollectionScene"},
    {"OnHelpButton", "アプリの使い方画面(英)", "HelpScene"},
};

// Start() runs for every combination, so each press begins from a stack holding just the home
// screen.
TEST_F(HomeButtons, EachReportsItsScreenAndThenPushesIt) {
    for (const Destination& d : kDestinations)
        for (bool fromMenu : {false, true}) {
            SCOPED_TRACE(std::string(d.handler) +
                         (fromMenu ? " in the menu" : " on the home screen"));
            Start();
            if (fromMenu) OpenMenu();
            Forget();
            Press(d.handler, fromMenu ? "" : "Canvas/Panel");
            EXPECT_THAT(Screens(), ElementsAre(d.reported));
            EXPECT_THAT(Stack(), ElementsAre(kHome, Screen(d.screen)));
            // the report comes before the stack changes
            const long report = IndexOf("analytics");
            const long stack = IndexOf("stack");
            // IndexOf() gives -1 for an absent event, and -1 is below every index, so the order
            // check would pass with no report at all. Both events must be shown to exist first.
            ASSERT_GE(report, 0);
            ASSERT_GE(stack, 0);
            EXPECT_LT(report, stack);
        }
}

// The report is the same in all three cases. The network changes just the screen that is pushed
// and whether a parameter table goes with it.
TEST_F(HomeButtons, MapFollowsTheNetwork) {
    struct Case {
        NetworkReachability network;
        const char* screen;
        bool table;
    };
    const Case cases[] = {
        {NetworkReachability::NotReachable, "StaticMapScene", false},
        {NetworkReachability::ViaCarrier, "MapScene", true},
        {NetworkReachability::ViaLocalArea, "MapScene", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        Start(22, [&](Engine& e) { e.Phone().HostSetNetwork(c.network); });
        Forget();
        Press("OnMapButton", "Canvas/Panel");
        EXPECT_THAT(Screens(), ElementsAre("マップ画面(日)"));
        EXPECT_THAT(Stack(), ElementsAre(kHome, Screen(c.screen)));
        // The parameters passed along with the push, read while the new screen is on top.
        const SceneParamPtr& param = SceneManager::Instance()->CurrentSceneParam();
        if (c.table) {
            ASSERT_TRUE(param);
            ASSERT_EQ(param->size(), 1u);
            EXPECT_EQ(param->at(std::string("MapLocType")), ParamValue(int32_t{4}));
        } else {
            // A null pointer and an empty table both count as "no parameters".
            EXPECT_TRUE(!param || param->empty());
        }
    }
}

// The collection screen's own menu offers the collection again. Pushing the screen that is already
// on top changes nothing, yet the report has gone out by then.
TEST_F(HomeButtons, AReportIsMadeEvenWhenThePushIsIgnored) {
    Start();
    Press("OnCollectionButton", "Canvas/Panel");
    ASSERT_THAT(Stack(), ElementsAre(kHome, Screen("CollectionScene")));
    OpenMenu();
    Forget();
    Press("OnCollectionButton");  // the menu's, on the collection screen itself
    EXPECT_THAT(Screens(), ElementsAre("コレクション画面(英)"));
    EXPECT_THAT(Stack(), ElementsAre(kHome, Screen("CollectionScene")));
    // This looks for an event whose kind is "screen". The analytics report has the kind
    // "analytics" and merely carries a call named "screen", so it doesn't match.
    EXPECT_EQ(IndexOf("screen"), -1) << "no screen was loaded again";
}

// The rows of kDestinations are pressed both on the home panel and with the menu open; this button
// is tried through the menu alone, so it has its own test.
TEST_F(HomeButtons, LanguageButtonOfTheMenuOpensTheLanguageChoice) {
    Start(23);
    OpenMenu();
    Forget();
    Press("OnLanguageSelectButton");
    EXPECT_THAT(Screens(), ElementsAre("言語選択画面(韓)"));
    EXPECT_THAT(Stack(), ElementsAre(kHome, Screen("LanguageSelectScene")));
}

// --- Footer and back buttons ---

TEST_F(BackAndFooter, HomeOfTheFooterPushesWithoutAReport) {
    // On the home screen itself the push is ignored, so nothing starts again and there is nothing
    // to report.
    Start();
    Forget();
    Press("OnHomeButton");
    EXPECT_THAT(Analytics(), IsEmpty()) << "the home screen was not made again";
    EXPECT_THAT(Stack(), ElementsAre(kHome));

    // From another screen the push goes through even though a home entry already lies lower in the
    // stack. It isn't returned to: a second one is added and made anew, giving home, help, home.
    Press("OnHelpButton", "Canvas/Panel");
    Forget();
    Press("OnHomeButton");
    EXPECT_THAT(Stack(), ElementsAre(kHome, Screen("HelpScene"), kHome));
    // the new home screen runs its start-up; the button itself reports nothing
    EXPECT_THAT(Analytics(),
                ElementsAre("check", "event app_open", "collection true", "screen ホーム画面(英)"));
}

// Unlike the footer's home button, this one makes a report of its own before its screen opens.
TEST_F(BackAndFooter, SettingsOfTheFooterReportsAndOpensTheSettings) {
    Start(41);
    Forget();
    Press("OnSettingButton");
    EXPECT_THAT(Screens(), ElementsAre("設定画面(台)"));
    EXPECT_THAT(Stack(), ElementsAre(kHome, Screen("SettingScene")));
}

// With three entries, a single step back leaves two and a double step leaves one.
TEST_F(BackAndFooter, SingleAndDoubleBackFromTheCollectionPanorama) {
    for (bool twice : {false, true}) {
        SCOPED_TRACE(twice ? "double" : "single");
        Start();
        Press("OnCollectionButton", "Canvas/Panel");
        // Pushed directly, because this test is about the way back and not about how the panorama
        // is reached.
        SceneManager::Instance()->PushScene(Screen("VRCollectionScene"), nullptr);
        Frames(2);
        ASSERT_THAT(Stack(),
                    ElementsAre(kHome, Screen("CollectionScene"), Screen("VRCollectionScene")));
        Forget();
        Press(twice ? "OnBackDoubleButton" : "OnBackButton");
        if (twice)
            EXPECT_THAT(Stack(), ElementsAre(kHome));
        else
            EXPECT_THAT(Stack(), ElementsAre(kHome, Screen("CollectionScene")));
        // The screen on show has to follow the stack, not just the list of names.
        EXPECT_EQ(E().ActiveScreenName(), Stack().back());
        // only the home screen reports itself when it is made again
        const std::vector<std::string> reported =
            twice ? std::vector<std::string>{"ホーム画面(英)"} : std::vector<std::string>{};
        EXPECT_EQ(Screens(), reported);
    }
}

// Stepping back never empties the stack. With one entry, a single and a double step together ask
// for three removals and none happens; with two entries, a double step removes one.
TEST_F(BackAndFooter, BackButtonsStopAtTheBottom) {
    Start();
    // The component sits on a bare object of its own, so its handlers can be called without a
    // button in the screen data bound to them.
    BackButton& back = E().CreateObject("Back")->AddComponent<BackButton>();
    back.OnBackButton();
    back.OnBackDoubleButton();
    Frames(2);
    EXPECT_THAT(Stack(), ElementsAre(kHome));

    Press("OnHelpButton", "Canvas/Panel");
    ASSERT_THAT(Stack(), ElementsAre(kHome, Screen("HelpScene")));
    E().FindObjectOfType<BackButton>()->OnBackDoubleButton();  // depth 2: only one entry can go
    Frames(2);
    EXPECT_THAT(Stack(), ElementsAre(kHome));
    EXPECT_EQ(E().ActiveScreenName(), kHome);
}

// --- Menu list ---

TEST_F(MenuList, OpensInPlaceOfTheButtonAndClosesBack) {
    Start();
    SceneObject* button = FindNamed("MenuButton");
    ASSERT_NE(button, nullptr);
    // Fetched now because opening the list removes the button, after which `button` must not be
    // used.
    SceneObject* parent = button->Parent();
    SceneObject* list = OpenMenu();
    EXPECT_EQ(list->Parent(), parent);
    // The template path shows that the list was made from the bundled template, not merely given
    // its name.
    EXPECT_EQ(list->TemplatePath(), "Prefabs/MenuList");
    EXPECT_THAT(AllNamed("MenuButton"), IsEmpty());
    EXPECT_EQ(AllNamed("MenuList").size(), 1u);

    Press("OnCloseButton");
    // Contains compares whole lines, so the handler must log exactly its own name.
    EXPECT_THAT(log_, ::testing::Contains("OnCloseButton"));
    EXPECT_THAT(AllNamed("MenuList"), IsEmpty());
    const auto buttons = AllNamed("MenuButton");
    ASSERT_EQ(buttons.size(), 1u);
    // The remade button has to return to the same parent, or the list would open somewhere else
    // the next time.
    EXPECT_EQ(buttons[0]->Parent(), parent);
    EXPECT_EQ(buttons[0]->TemplatePath(), "Prefabs/MenuButton");

    // and again: the remade button opens the list as the first did
    OpenMenu();
    EXPECT_EQ(AllNamed("MenuList").size(), 1u);
    EXPECT_THAT(AllNamed("MenuButton"), IsEmpty());
}

// In the rows with a stored choice the phone is set to a different language, so a line that
// followed the phone would show the wrong name. For example, 22 stored on a phone set to 10 must
// give 日本語.
TEST_F(MenuList, LanguageLineShowsTheCurrentLanguage) {
    struct Case {
        std::optional<int32_t> stored;
        int32_t phone;
        const char* shown;
    };
    const Case cases[] = {
        {22, 10, "日本語"},
        {10, 22, "English"},
        {6, 10, "简体中文"},
        {23, 10, "한국어"},
        {41, 10, "繁體中文"},
        // nothing chosen, a French phone: the English texts stand in, and so does the name
        {std::nullopt, 14, "English"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // The phone's language has to be set before Boot runs, since Start() works out the
        // language right after it.
        Start(c.stored, [&](Engine& e) { e.Phone().HostSetLanguage(c.phone); });
        SceneObject* list = OpenMenu();
        SceneObject* line = list->FindChild(MenuButton::LanguageLabelPath);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->GetComponent<Label>()->text, c.shown);
        EXPECT_THAT(AllNamed("MenuButton"), IsEmpty()) << "the button went in every case";
    }
}

TEST_F(MenuList, TappingTheFrameLogsTheListsName) {
    Start();
    OpenMenu();
    Press("OnTouchMenuList");
    // The line ends in the tapped object's name, so the list must carry exactly the name
    // "MenuList".
    EXPECT_THAT(log_, ::testing::Contains("メニューのフレームがタップされた:MenuList"));
    EXPECT_EQ(AllNamed("MenuList").size(), 1u) << "the list stays open";
}

// Here the screen closes the list itself, without its close button, and the result must be the
// same: no list and one fresh button.
TEST_F(MenuList, ScreenCheckClosesAnOpenList) {
    Start();
    OpenMenu();
    E().FindObjectOfType<HomeScene>()->CheckMenuList();
    Frames(1);
    EXPECT_THAT(log_, ::testing::Contains("メニューあり"));
    EXPECT_THAT(AllNamed("MenuList"), IsEmpty());
    const auto buttons = AllNamed("MenuButton");
    ASSERT_EQ(buttons.size(), 1u);
    // The new button hangs directly under the object that carries HomeScene.
    EXPECT_EQ(buttons[0]->Parent(), &E().FindObjectOfType<HomeScene>()->Owner());
}

// The file is removed before Start() builds its store, so the template is absent for the whole
// run. Press() is used directly because OpenMenu() would throw when no list appears.
TEST_F(MenuList, WithoutItsTemplateTheButtonStays) {
    fs::remove(root_ / "Prefabs" / "MenuList.json");
    Start();
    Forget();
    Press("OnMenuButton");
    EXPECT_THAT(AllNamed("MenuList"), IsEmpty());
    EXPECT_EQ(AllNamed("MenuButton").size(), 1u) << "the screen keeps its way into the menu";
    EXPECT_FALSE(log_.empty()) << "the missing template is logged";
}

// --- Sister app ---

TEST_F(SisterApp, OpensTheAppWhenInstalledAndTheStorePageOtherwise) {
    // The cases keep pointers into this string through c_str(), so it must outlive them and stay
    // unchanged.
    const std::string store = "https://store.example.org/sister";
    struct Case {
        const char* what;
        const char* package;  // the deployment's identifier of the sister app
        std::vector<std::string> installed;
        const char* opened;
    };
    // The comparison takes the whole name: a different capital, one character more or one fewer
    // all lead to the store page. The app's position in the list doesn't matter.
    const Case cases[] = {
        {"installed",
         "org.example.sister",
         {"com.other", "org.example.sister"},
         "vesmaraar://open"},
        {"first of several",
         "org.example.sister",
         {"org.example.sister", "zz"},
         "vesmaraar://open"},
        {"not installed", "org.example.sister", {"com.other"}, store.c_str()},
        {"nothing installed", "org.example.sister", {}, store.c_str()},
        {"names compare exactly",
         "org.example.sister",
         {"org.example.Sister", "org.example.sister2", "org.example.siste"},
         store.c_str()},
        // an empty record never matches, not even an identifier left empty by mistake
        {"empty names are skipped", "", {"", "com.other"}, store.c_str()},
    };
    for (const Case& c : cases) {
        for (bool fromMenu : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (fromMenu ? " (menu)" : " (home)"));
            DeploymentConfig d;
            d.sisterAppPackage = c.package;
            d.sisterAppStoreUrl = store;
            // The deployment and the installed apps are in place before the first screen runs.
            // Capturing by reference is fine because Start() calls the function before it returns.
            Start(10, [&](Engine& e) {
                e.HostSetDeployment(d);
                for (const std::string& p : c.installed) e.Phone().HostInstall(p);
            });
            if (fromMenu) OpenMenu();
            Forget();
            Press("OnApplyButton", fromMenu ? "" : "Canvas/Panel");
            EXPECT_THAT(Screens(), ElementsAre("Vesmaraアプリへ(英)"));
            EXPECT_THAT(Urls(), ElementsAre(c.opened));
            EXPECT_THAT(Stack(), ElementsAre(kHome)) << "no screen change";
            // The two expectations on Screens() and Urls() above already show that both events
            // exist, so an index of -1 can't make this pass.
            EXPECT_LT(IndexOf("analytics"), IndexOf("url")) << "reported before it opens";
        }
    }
}

// Only the Korean table gets the changed link, so opening it proves that the lookup used the
// current language and not English.
TEST_F(SisterApp, TheLinkComesFromTheCurrentLanguagesTable) {
    SetLink("Korean", "vesmaraar://open?lang=ko");
    Start(23, [](Engine& e) { e.Phone().HostInstall(e.Deployment().sisterAppPackage); });
    Press("OnApplyButton", "Canvas/Panel");
    EXPECT_THAT(Urls(), ElementsAre("vesmaraar://open?lang=ko"));
}

TEST_F(SisterApp, ALinkThatMayNotBeOpenedFallsBackToTheStorePage) {
    // No deployment is set in this test, so the engine's address is the one a default
    // configuration carries.
    const std::string store = DeploymentConfig{}.sisterAppStoreUrl;
    struct Case {
        const char* what;
        std::optional<std::string> link;  // nullopt: no such key in the table
    };
    const Case cases[] = {
        {"missing", std::nullopt},
        {"empty", ""},
        {"script scheme", "javascript:alert(1)"},
        {"local file", "file:///etc/passwd"},
        {"no scheme", "open-the-app"},
        {"web address without host", "https://"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetLink("English", c.link);
        Start(10, [](Engine& e) { e.Phone().HostInstall(e.Deployment().sisterAppPackage); });
        Forget();
        Press("OnApplyButton", "Canvas/Panel");
        EXPECT_THAT(Urls(), ElementsAre(store));
        size_t mentions = 0;
        for (const std::string& l : log_)
            mentions += l.find("Apply_Link_ANDROID") != std::string::npos;
        EXPECT_EQ(mentions, 1u) << "one log line says why";
        bool refused = false;
        // The link must be judged before it is handed to the phone, which would otherwise record a
        // refusal.
        for (const OutputEvent& ev : events_) refused = refused || ev.kind == "url-refused";
        EXPECT_FALSE(refused) << "a bad link never reaches the phone";
    }
}

// --- Home start-up ---

TEST_F(HomeStartUp, EachCreationRunsTheAnalyticsStartUpInOrder) {
    Start(22);
    EXPECT_THAT(Analytics(),
                ElementsAre("check", "event app_open", "collection true", "screen ホーム画面(日)"));
    // Opening help and coming back makes the home screen anew, so its whole start-up runs a second
    // time. Forget() comes after the help screen's report, which therefore isn't counted.
    Press("OnHelpButton", "Canvas/Panel");
    Forget();
    Press("OnBackButton");
    EXPECT_THAT(Stack(), ElementsAre(kHome));
    EXPECT_THAT(Analytics(),
                ElementsAre("check", "event app_open", "collection true", "screen ホーム画面(日)"));
}

// A failed check ends the start-up there: no app_open event, no collection switch and no screen
// report. The error count also covers Boot, because the listener was attached before it.
TEST_F(HomeStartUp, AFailedCheckWritesOneErrorAndNothingElse) {
    Start(10, [](Engine& e) { e.Analytics().HostSetCheck(DependencyStatus::Failed); });
    EXPECT_THAT(Analytics(), ElementsAre("check"));
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find("UnavailableOther"), std::string::npos) << errors_[0];
    // the buttons report all the same
    Press("OnMapButton", "Canvas/Panel");
    EXPECT_THAT(Screens(), ElementsAre("マップ画面(英)"));
}

// Thirty frames without an answer cause neither a timeout nor a second check.
TEST_F(HomeStartUp, APendingCheckReportsWhenItAnswers) {
    Start(10, [](Engine& e) { e.Analytics().HostSetCheck(DependencyStatus::Pending); });
    Frames(30);
    EXPECT_THAT(Analytics(), ElementsAre("check"));
    // a button report does not wait for the check
    Press("OnCollectionButton", "Canvas/Panel");
    EXPECT_THAT(Screens(), ElementsAre("コレクション画面(英)"));
    Forget();
    E().Analytics().HostSetCheck(DependencyStatus::Available);
    // One frame is enough once the answer is there. The collection screen is on top by now, so the
    // waiting start-up must finish, and still report the home screen, while another screen is
    // showing. The check itself isn't repeated.
    Frames(1);
    EXPECT_THAT(Analytics(),
                ElementsAre("event app_open", "collection true", "screen ホーム画面(英)"));
}

// The area is x, y, width, height in pixels. It starts at 80 and is 2120 high, so it ends at 2200
// on a display 2280 high. The panel's vertical anchors are those two edges as fractions, about
// 0.035 and 0.965. The landscape orientation set beforehand must also be turned back to portrait.
TEST_F(HomeStartUp, RecordsTheSafeAreaAndFitsThePanel) {
    Start(10, [](Engine& e) {
        e.GetDisplay().HostSetSize(1080, 2280);
        e.GetDisplay().HostSetSafeArea({0, 80, 1080, 2120});
        e.GetDisplay().HostSetOrientation(ScreenOrientation::LandscapeLeft);
    });
    EXPECT_EQ(LocationManager::Instance()->safeArea, glm::vec4(0, 80, 1080, 2120));
    EXPECT_EQ(E().GetDisplay().Orientation(), ScreenOrientation::Portrait);
    HomeScene* home = E().FindObjectOfType<HomeScene>();
    ASSERT_NE(home, nullptr);
    // Checked first because the anchors are read through it.
    ASSERT_TRUE(home->panel);
    EXPECT_FLOAT_EQ(home->panel->anchorMin.y, 80.0f / 2280);
    EXPECT_FLOAT_EQ(home->panel->anchorMax.y, 2200.0f / 2280);
    EXPECT_FLOAT_EQ(home->Owner().GetComponent<CanvasScaler>()->matchWidthOrHeight, 0.9f);
}

// --- Development aid ---

TEST(SwitchSceneButtonTest, LogsTheSphereNameOnlyWhenThereIsOne) {
    // This test builds its own small engine, since the component needs one object and none of the
    // bundled screens.
    Registry registry;
    RegisterGuideTypes(registry);
    std::string pattern = (fs::temp_directory_path() / "vesmara-switch-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    fs::create_directories(dir / "Scenes");
    std::ofstream(dir / "Scenes" / "Boot.json")
        << R"({"objects":[{"name":"Canvas","components":[{"type":"SwitchSceneButton"}]}]})";
    ResourceStore resources(dir);
    MemoryPreferences prefs;
    Engine engine(registry, resources, prefs);
    std::vector<std::string> log;
    // Listening starts before the launch, so the first expectation also requires the launch and
    // the first frame to log nothing.
    engine.GetLog().AddListener([&](LogLevel, std::string_view line) { log.emplace_back(line); });
    ASSERT_TRUE(engine.Launch("Boot"));
    engine.Step();
    auto* button = engine.FindObjectOfType<SwitchSceneButton>();
    ASSERT_NE(button, nullptr);
    button->OnSwitchSceneButton();
    EXPECT_THAT(log, IsEmpty());
    // The object is looked up at each press: the same button is silent before this object exists
    // and logs its name afterwards.
    engine.CreateObject("Sphere100");
    button->OnSwitchSceneButton();
    EXPECT_THAT(log, ElementsAre("Sphere100"));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace vesmara
