// The language selection and the settings screen over the bundled screens: which language
// button's toggle the selection switches on, the settings screen's language line and alarm
// toggle for every stored state, the position test buttons' targets, and the web page button's
// address check.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../vr/GuideRun.h"
#include "platform/format.h"
#include "settings/LanguageSelectScene.h"
#include "settings/ScreenPictures.h"
#include "settings/SettingScene.h"

namespace vesmara {
namespace {

using ::testing::ElementsAre;
using testing_vr::GuideRun;
using testing_vr::Screen;

// TogglesOn reports its result in this order, and each name is also the path prefix of a child
// called Toggle, so a renamed button makes the lookup throw instead of being skipped.
constexpr const char* kButtons[] = {"JAButton", "ENButton", "KOButton", "CHButton", "CHTButton"};

// Lookups go through the shown screens again at every call, so a test may open or pop a screen
// between two calls and still reach the current objects. References obtained from an earlier
// opening should not be carried over.
class SettingScreens : public GuideRun {
protected:
    // The objects named `name` anywhere in the shown screens.
    SceneObject* Named(std::string_view name) {
        // The roots are tried in their order and the first match wins. If two shown screens
        // contain the same path, the one whose root comes earlier answers.
        for (const auto& root : E().Roots())
            if (SceneObject* o = FindInScreen(*root, name)) return o;
        return nullptr;
    }
    // A reference cannot say "not found", so a missing object and a missing component each throw
    // with the path in the text. The test then fails with that path instead of dereferencing null.
    template <class T>
    T& On(std::string_view path) {
        SceneObject* o = Named(path);
        if (!o) throw std::runtime_error("nothing at " + std::string(path));
        T* c = o->GetComponent<T>();
        if (!c) throw std::runtime_error("no such component at " + std::string(path));
        return *c;
    }
    // The buttons whose toggles are on, in the table's order.
    std::vector<std::string> TogglesOn() {
        // Returning the names, not a count, lets one ElementsAre with a single name prove two
        // things: that toggle is on and the other four are off.
        std::vector<std::string> on;
        for (const char* b : kButtons)
            if (On<Toggle>(std::string(b) + "/Toggle").isOn) on.emplace_back(b);
        return on;
    }
    void OpenSettings() { Open("SettingScene"); }
    // Needs a SettingScene among the shown screens, so OpenSettings, or an Open of another screen
    // that has one, must come first.
    SettingScene& Settings() { return *E().FindObjectOfType<SettingScene>(); }
    std::string LanguageLine() { return On<Label>(SettingScene::kLanguageLabelPath).text; }
};

// ButtonNameFor is static and needs no started engine. The rows include numbers next to the
// special ones: 41 has its own button, while 40 and 42 on either side fall back to English, as do
// 0 and -1.
TEST(LanguageButtons, EveryLanguageOutsideTheFiveBelongsToTheEnglishButton) {
    const std::pair<LanguageId, const char*> cases[] = {
        {6, "CHButton"},  {22, "JAButton"}, {23, "KOButton"}, {41, "CHTButton"}, {10, "ENButton"},
        {14, "ENButton"}, {40, "ENButton"}, {42, "ENButton"}, {-1, "ENButton"},  {0, "ENButton"},
    };
    for (const auto& [lang, button] : cases)
        EXPECT_EQ(LanguageSelectScene::ButtonNameFor(lang), button) << lang;
}

// A stored language wins over the phone's: 41 stored on a phone set to 10 gives CHTButton. Without
// a stored one the phone decides, and the log keeps the real language even where the button falls
// back: phone 14 logs French but switches on ENButton.
TEST_F(SettingScreens, SelectionSwitchesOnOnlyTheCurrentLanguagesToggle) {
    struct Case {
        std::optional<int32_t> stored;
        int32_t phone;
        const char* button;
        const char* line;
    };
    const Case cases[] = {
        {std::nullopt, 10, "ENButton", "lang:English"},
        {std::nullopt, 14, "ENButton", "lang:French"},  // the phone in French
        {std::nullopt, 22, "JAButton", "lang:Japanese"},
        {41, 10, "CHTButton", "lang:ChineseTraditional"},
        {6, 22, "CHButton", "lang:Chinese"},
        {23, 10, "KOButton", "lang:Korean"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Start([&](Engine& e) { e.Phone().HostSetLanguage(c.phone); });
        prefs_.DeleteAll();
        if (c.stored) prefs_.SetInt("LanguageType", *c.stored);
        // Cleared just before opening, so the expected line must come from this screen and not
        // from the start or the previous row.
        log_.clear();
        Open("LanguageSelectScene");
        EXPECT_THAT(TogglesOn(), ElementsAre(c.button));
        EXPECT_TRUE(Logged(c.line));
    }
}

TEST_F(SettingScreens, ChoosingALanguageStoresItLoadsItsTextsAndPushesHome) {
    Start();
    Open("LanguageSelectScene");
    Press("OnLanguageSelectButton");  // the first button: Japanese
    Frames(1);
    EXPECT_TRUE(Logged("select:Japanese"));
    // The default of 0 differs from 22, so a choice that was never stored cannot pass here. The
    // text check after it shows that the table in memory was replaced too, not just the stored
    // number.
    EXPECT_EQ(prefs_.GetInt("LanguageType", 0), 22);
    EXPECT_EQ(TextManager::Get("Footer_HomeButton"), "ホーム");
    EXPECT_THAT(Stack(), ElementsAre("Boot", Screen("LanguageSelectScene"), Screen("HomeScene")));
}

// The line follows the stored language, or else the phone, and not the text table in use. The row
// with phone 14 proves it: table 22 is loaded, yet the line reads English. The row storing 10 on a
// phone set to 22 shows that the stored choice wins.
TEST_F(SettingScreens, LanguageLineShowsTheCurrentLanguageAndEnglishForAnyOther) {
    struct Case {
        std::optional<int32_t> stored;
        int32_t phone;
        LanguageId table;
        const char* shown;
    };
    const Case cases[] = {
        {22, 10, 22, "日本語"},
        {23, 10, 23, "한국어"},
        {41, 10, 41, "繁體中文"},
        {6, 10, 6, "简体中文"},
        {10, 22, 10, "English"},
        // nothing chosen yet, the phone in French or in the other simplified-Chinese number
        {std::nullopt, 14, 22, "English"},
        {std::nullopt, 40, 10, "English"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        Start([&](Engine& e) { e.Phone().HostSetLanguage(c.phone); });
        // The two rows without a stored language come after a row that stored 10. Emptying the
        // store first makes nullopt mean that no key exists.
        prefs_.DeleteAll();
        if (c.stored) prefs_.SetInt("LanguageType", *c.stored);
        // With no stored value the alarm shows as on, as the alarm test below asserts after a
        // plain start. Storing 0 therefore makes the off state evidence that the store was read.
        prefs_.SetInt("AramActive", 0);
        TextManager::Init(c.table);
        // Both numbers are exact in binary floating point, so the label texts can be compared
        // literally without rounding digits.
        Location().offsetGPS = {0.25f, -0.5f};
        log_.clear();
        OpenSettings();
        EXPECT_EQ(LanguageLine(), c.shown);
        // the rest of the start step ran: the alarm from the store, the offset in its labels
        EXPECT_TRUE(Logged("aramActive:False"));
        EXPECT_FALSE(On<Toggle>(SettingScene::kAramTogglePath).isOn);
        EXPECT_EQ(Settings().offsetXLabel->text, "0.25");
        EXPECT_EQ(Settings().offsetYLabel->text, "-0.5");
    }
}

TEST_F(SettingScreens, AlarmToggleIsStoredAtEachChangeButNotWhenShown) {
    Start();
    OpenSettings();
    Toggle& toggle = On<Toggle>(SettingScene::kAramTogglePath);
    ASSERT_TRUE(toggle.isOn);
    // The press is queued as input and takes effect during the following frame, so the log and the
    // store are checked after Frames(1).
    E().QueueInput([&](Engine&) { toggle.Press(); });
    Frames(1);
    EXPECT_TRUE(Logged("AramToggle:False"));
    // The default of -1 tells "never stored" apart from a stored 0.
    EXPECT_EQ(prefs_.GetInt("AramActive", -1), 0);
    // opened again, it shows the stored state without calling its handler
    SceneManager::Instance()->PopScene(nullptr, 1);
    Frames(2);
    // The earlier press left AramToggle:False in the log. Without clearing it, the last check
    // would fail even if reopening did not call the handler.
    log_.clear();
    OpenSettings();
    EXPECT_FALSE(On<Toggle>(SettingScene::kAramTogglePath).isOn);
    EXPECT_TRUE(Logged("aramActive:False"));
    EXPECT_FALSE(Logged("AramToggle:False"));
}

// Each test button's target, read from the location manager's constants.
struct OffsetCase {
    const char* handler;
    // Takes the manager as an argument so that the target is read when the check runs, after a
    // test has changed a point. The lambdas in the table capture nothing, which is what lets them
    // convert to this plain pointer.
    glm::vec2 (*target)(const LocationManager&);
    bool (LocationManager::*inside)();  // a geofence that holds at the target
};

// The vector holds two opposite corners, (x, y) and (z, w), and f runs along the diagonal between
// them. For (0, 0, 10, 20), 0.5 gives the centre (5, 10) and 0.7 gives (7, 14).
glm::vec2 Part(const glm::vec4& r, float f) {
    return glm::vec2(r.x, r.y) + f * (glm::vec2(r.z, r.w) - glm::vec2(r.x, r.y));
}

// Several rows share one geofence, for example the three that use IsNearKyakukan. For those the
// geofence cannot tell the targets apart; the exact comparison of the offset does.
const OffsetCase kOffsets[] = {
    {"OnGPSOffsetVesmara", [](const LocationManager& m) { return m.POS_SeidenCenter; },
     &LocationManager::IsInVesmaraSeiden},
    {"OnGPSOffsetMinamimon",
     [](const LocationManager& m) { return Part(m.POS_MinamimonRect, 0.5f); },
     &LocationManager::IsInVesmaraMinamimon},
    {"OnGPSOffsetNakamon", [](const LocationManager& m) { return Part(m.POS_NakamonRect, 0.5f); },
     &LocationManager::IsInVesmaraNakamon},
    {"OnGPSOffsetKoden", [](const LocationManager& m) { return Part(m.POS_KodenRect, 0.7f); },
     &LocationManager::IsInVesmaraKoden},
    {"OnGPSOffsetIwayajou", [](const LocationManager& m) { return m.POS_Iwayajou; },
     &LocationManager::IsNearIwayajou},
    {"OnGPSOffsetKyakukanA", [](const LocationManager& m) { return m.POS_KyakukanACenter; },
     &LocationManager::IsInKyakunanA},
    {"OnGPSOffsetKyakukanB", [](const LocationManager& m) { return m.POS_KyakukanBCenter; },
     &LocationManager::IsInKyakunanB},
    {"OnGPSOffsetKyakukanCenter", [](const LocationManager& m) { return m.POS_KyakukanCenter; },
     &LocationManager::IsNearKyakukan},
    {"OnGPSOffsetKyakukanLeftUp", [](const LocationManager& m) { return m.POS_KyakukanLeftUp; },
     &LocationManager::IsNearKyakukan},
    {"OnGPSOffsetKyakukanRightDown",
     [](const LocationManager& m) { return m.POS_KyakukanRightDown; },
     &LocationManager::IsNearKyakukan},
    {"OnGPSOffsetKanzeonjiA", [](const LocationManager& m) { return m.POS_KanzeonjiACenter; },
     &LocationManager::IsInKanzeonjiA},
    {"OnGPSOffsetKanzeonjiB", [](const LocationManager& m) { return m.POS_KanzeonjiBCenter; },
     &LocationManager::IsInKanzeonjiB},
    {"OnGPSOffsetKanzeonjiLeft", [](const LocationManager& m) { return m.POS_KanzeonjiLeftCenter; },
     &LocationManager::IsNearKanzeonji},
    {"OnGPSOffsetKanzeonjiRight",
     [](const LocationManager& m) { return m.POS_KanzeonjiRightCenter; },
     &LocationManager::IsNearKanzeonji},
    {"OnGPSOffsetKanzeonjiLeftBottom",
     [](const LocationManager& m) { return m.POS_KanzeonjiLeftBottom; },
     &LocationManager::IsNearKanzeonji},
    {"OnGPSOffsetKanzeonjiRightBottom",
     [](const LocationManager& m) { return m.POS_KanzeonjiRightBottom; },
     &LocationManager::IsNearKanzeonji},
};

// The offset must be taken from the unshifted position p. If a press used the already shifted one,
// the second press would find itself on the target and compute zero instead of t - p again.
TEST_F(SettingScreens, EachTestButtonMovesThePositionOfTheMomentOntoItsTarget) {
    Start();
    // screen data may move the Vesmara points: the buttons read them when pressed
    Location().POS_SeidenCenter = {130.51519f, 33.5147f};
    const glm::vec2 p(130.4f, 33.6f);
    Fix(p);
    OpenSettings();
    for (const OffsetCase& c : kOffsets) {
        SCOPED_TRACE(c.handler);
        for (int press = 0; press < 2; ++press) {  // a second press gives the same offset
            Press(c.handler);
            const glm::vec2 t = c.target(Location());
            EXPECT_TRUE(Location().offset);
            // Exact float equality works because the expected value is the same single-precision
            // subtraction. Computing the offset by another route, such as in double, could differ
            // in the last bits and fail here.
            EXPECT_EQ(Location().offsetGPS, t - p);
            EXPECT_TRUE((Location().*c.inside)());
            EXPECT_EQ(Settings().offsetXLabel->text, FormatFloat((t - p).x));
            EXPECT_EQ(Settings().offsetYLabel->text, FormatFloat((t - p).y));
        }
    }
    Press("OnGPSOffsetReset");
    EXPECT_FALSE(Location().offset);
    EXPECT_EQ(Location().offsetGPS, glm::vec2(0.0f));
    EXPECT_EQ(Location().GetLocation(), p);
    EXPECT_EQ(Settings().offsetXLabel->text, "0");
    EXPECT_EQ(Settings().offsetYLabel->text, "0");
}

// The location reads (0, 0) until a position arrives, so target minus position leaves the target
// unchanged as the offset.
TEST_F(SettingScreens, BeforeTheFirstFixTheOffsetIsTheTargetItself) {
    Start();
    OpenSettings();
    ASSERT_EQ(Location().GetLocation(), glm::vec2(0.0f));
    Press("OnGPSOffsetKyakukanB");
    EXPECT_EQ(Location().offsetGPS, Location().POS_KyakukanBCenter);
}

TEST_F(SettingScreens, WithoutOffsetLabelsTheButtonsStillSetTheOffset) {
    // The screen has a SettingScene on its canvas and one button wired to it through id "c", but
    // no offset labels, language line or alarm toggle. The handlers must get by without any of
    // them.
    Write("Resources/Scenes/BareSettings", R"({"objects":[{"name":"Canvas","id":"c","components":[
        {"type":"Canvas"},{"type":"CanvasScaler"},{"type":"SettingScene"}],"children":[
        {"name":"Koden","components":[{"type":"RectTransform"},{"type":"Image"},
          {"type":"Button","onClick":[{"target":"c","handler":"OnGPSOffsetKoden"}]}]}]}]})");
    Start();
    Fix({130.4f, 33.6f});
    log_.clear();
    Open("BareSettings");
    // This line shows that the start step reached the alarm state although there is no toggle to
    // display it.
    EXPECT_TRUE(Logged("aramActive:True"));
    Press("OnGPSOffsetKoden");
    EXPECT_TRUE(Location().IsInVesmaraKoden());
}

TEST_F(SettingScreens, WebPageButtonOpensOnlyAnAllowedAddress) {
    struct Case {
        const char* address;
        bool opened;
    };
    const Case cases[] = {
        {"https://heritage.example.org/vesmara/", true},
        {"http://heritage.example.org/", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        Start([&](Engine& e) {
            DeploymentConfig d;
            d.heritageWebUrl = c.address;
            e.HostSetDeployment(d);
        });
        OpenSettings();
        // Events and log are emptied after the screen has opened, so what is counted below comes
        // from the press alone.
        events_.clear();
        log_.clear();
        Press("OnWebSiteLinkButton");
        std::vector<std::string> urls;
        for (const OutputEvent& ev : events_)
            if (ev.kind == "url") urls.push_back(ev.data.at("url").get<std::string>());
        if (c.opened)
            EXPECT_THAT(urls, ElementsAre(c.address));
        else
            EXPECT_TRUE(urls.empty());
        // The count is exact: a refusal logs one line and a successful opening logs nothing. Any
        // extra log line in the handler makes this fail.
        EXPECT_EQ(log_.size(), c.opened ? 0u : 1u);
    }
}

}  // namespace
}  // namespace vesmara
