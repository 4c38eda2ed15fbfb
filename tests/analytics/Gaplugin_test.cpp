// Gaplugin: the reported screen names, the language marks for every language number, and the
// language read from the preference store (or the phone when none is stored).
#include "analytics/Gaplugin.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/engine.h"
#include "shell/GuideTypes.h"

namespace vesmara {
namespace {

namespace fs = std::filesystem;

// The language stays at 22 throughout, so a failure here points at a screen name and not at the
// choice of mark.
TEST(GetLogScreen, EachRequestNameIsReportedUnderItsScreenName) {
    const std::pair<const char*, const char*> names[] = {
        {"VRHome", "ホーム画面"},
        {"VRStart", "ＶＲ選択画面"},
        {"VRTrial", "お試しＶＲ画面"},
        {"VRTrialStartA", "お試しＶＲ南門"},
        {"VRTrialStartB", "お試しＶＲ朱雀大路"},
        {"Map", "マップ画面"},
        {"Collection", "コレクション画面"},
        {"Setting", "設定画面"},
        {"Help", "アプリの使い方画面"},
        {"Appli", "Vesmaraアプリへ"},
        {"LanguageSelect", "言語選択画面"},
        {"VRVesmaraStart", "ＶＲVesmara画面"},
        {"VRIwayaJoStart", "ＶＲ岩屋城画面"},
        {"VRKyakukanStart", "ＶＲ客館跡画面"},
        {"VRKanzeonjiStart", "ＶＲ観世音寺画面"},
    };
    for (const auto& [request, reported] : names)
        EXPECT_EQ(Gaplugin::GetLogScreenFor(request, 22), std::string(reported) + "(日)")
            << request;
}

// The name and the mark are independent: an unknown name such as Foo passes through unchanged and
// still gets its mark, and an empty name leaves the mark alone.
TEST(GetLogScreen, MarksAndNamesThatPassThrough) {
    struct Case {
        const char* request;
        int32_t language;
        const char* reported;
    };
    const Case cases[] = {
        {"Map", 22, "マップ画面(日)"},
        {"VRTrialStartB", 10, "お試しＶＲ朱雀大路(英)"},
        {"Foo", 41, "Foo(台)"},
        {"Help", 23, "アプリの使い方画面(韓)"},
        {"Collection", 6, "コレクション画面(中)"},
        // compared exactly: letter case and spaces count
        {"map", 22, "map(日)"},
        {"MAP", 10, "MAP(英)"},
        {"Map ", 22, "Map (日)"},
        {"", 22, "(日)"},
        // other languages by their platform name; 40 is not the guide's Chinese (6)
        {"Map", 14, "マップ画面(French)"},
        {"Map", 40, "マップ画面(ChineseSimplified)"},
        {"Map", 31, "マップ画面(SerboCroatian)"},
        {"Map", 0, "マップ画面(Afrikaans)"},
        {"Map", 42, "マップ画面(Unknown)"},
        // numbers outside 0..42 by their digits
        {"Map", 43, "マップ画面(43)"},
        {"Map", -1, "マップ画面(-1)"},
        {"Map", 2147483647, "マップ画面(2147483647)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Gaplugin::GetLogScreenFor(c.request, c.language), c.reported)
            << c.request << " in " << c.language;
}

TEST(GetLogScreen, LanguageNamesFollowThePlatformsNumbering) {
    const std::pair<int32_t, const char*> spots[] = {
        {1, "Arabic"},      {5, "Catalan"},     {6, "Chinese"},
        {7, "Czech"},       {10, "English"},    {13, "Finnish"},
        {20, "Indonesian"}, {21, "Italian"},    {22, "Japanese"},
        {23, "Korean"},     {24, "Latvian"},    {30, "Russian"},
        {36, "Thai"},       {39, "Vietnamese"}, {41, "ChineseTraditional"},
        {42, "Unknown"},
    };
    for (const auto& [number, name] : spots) EXPECT_EQ(Gaplugin::LanguageName(number), name);
    // The spot checks above pin chosen numbers; this loop makes sure that no number from 0 to 42
    // lacks a name.
    for (int32_t n = 0; n <= 42; ++n) EXPECT_FALSE(Gaplugin::LanguageName(n).empty()) << n;
    // The first number past either end has an empty name, and the reported text then shows digits,
    // as in the cases 43 and -1 above.
    EXPECT_TRUE(Gaplugin::LanguageName(43).empty());
    EXPECT_TRUE(Gaplugin::LanguageName(-1).empty());
}

// The current language as the guide reads it: the stored choice, else the phone's language.
class CurrentLanguage : public ::testing::Test {
protected:
    CurrentLanguage() {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, which
        // afterwards holds the name of the folder made.
        std::string pattern = (fs::temp_directory_path() / "vesmara-gaplugin-XXXXXX").string();
        // Throws because the fatal gtest assertions cannot be used in a constructor.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        dir_ = pattern;
        fs::create_directories(dir_ / "Scenes");
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before Report launches the screen.
        std::ofstream(dir_ / "Scenes" / "Boot.json")
            << R"({"objects":[{"name":"DataManager","components":[{"type":"DataManager"}]}]})";
        RegisterGuideTypes(registry_);
    }
    ~CurrentLanguage() override { fs::remove_all(dir_); }

    // Each call builds a new engine over the same prefs_, so a stored language carries over from
    // one call to the next while the engine's own state does not.
    std::string Report(const char* request, bool launched) {
        ResourceStore resources(dir_);
        Engine engine(registry_, resources, prefs_);
        // Set before the launch, so that DataManager already finds this language when it starts.
        engine.Phone().HostSetLanguage(phone_);
        if (launched) {
            EXPECT_TRUE(engine.Launch("Boot"));
            engine.Step();
        }
        // Without a launch no DataManager exists, and the language has to come from the
        // preferences or the phone directly.
        Gaplugin::ReportScreen(engine, request);
        std::string reported;
        // If no screen event arrives, the text stays empty and the comparison in the calling test
        // fails.
        for (const OutputEvent& ev : engine.Out().Drain())
            if (ev.kind == "analytics" && ev.data.value("call", "") == "screen") {
                reported = ev.data.at("screen");
                EXPECT_EQ(ev.data.at("class"), kHostActivityClass);
            }
        // GetLogScreen takes no engine, yet must give the same text as the event; the engine is
        // still alive at this point.
        EXPECT_EQ(Gaplugin::GetLogScreen(request), reported);
        return reported;
    }

    fs::path dir_;
    Registry registry_;
    MemoryPreferences prefs_;
    int32_t phone_ = 10;
};

TEST_F(CurrentLanguage, StoredChoiceWinsOverThePhone) {
    // The stored 23 and the phone's 14 have different marks, 韓 and French, so the result shows
    // which one was used.
    prefs_.SetInt("LanguageType", 23);
    phone_ = 14;
    EXPECT_EQ(Report("Map", true), "マップ画面(韓)");
    EXPECT_EQ(Report("Map", false), "マップ画面(韓)") << "the same before DataManager starts";
}

TEST_F(CurrentLanguage, WithNothingStoredAFrenchPhoneIsMarkedFrench) {
    // The preferences are new for each test and nothing is stored here, so the phone decides.
    phone_ = 14;
    EXPECT_EQ(Report("Setting", true), "設定画面(French)");
    EXPECT_EQ(Report("VRHome", false), "ホーム画面(French)");
}

}  // namespace
}  // namespace vesmara
