/*
 * Turns a screen's request name and a language number into the text sent to the analytics client,
 * and runs the client's start-up sequence. Both parts of the text come from fixed tables, with a
 * fallback for each miss, so a text is always produced. ReportScreen reads the language anew at
 * each report, so a change of language shows from the next report on. StartUp sends its first
 * report only once the dependency check has answered that the client is available.
 */
#include "analytics/Gaplugin.h"

#include <array>
#include <utility>

#include "platform/engine.h"
#include "settings/DataManager.h"

namespace vesmara {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kScreenNames{{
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
}};

// The platform's language names, indexed by number.
constexpr std::array<std::string_view, 43> kLanguageNames{
    "Afrikaans",
    "Arabic",
    "Basque",
    "Belarusian",
    "Bulgarian",
    "Catalan",
    "Chinese",
    "Czech",
    "Danish",
    "Dutch",
    "English",
    "Estonian",
    "Faroese",
    "Finnish",
    "French",
    "German",
    "Greek",
    "Hebrew",
    "Hungarian",
    "Icelandic",
    "Indonesian",
    "Italian",
    "Japanese",
    "Korean",
    "Latvian",
    "Lithuanian",
    "Norwegian",
    "Polish",
    "Portuguese",
    "Romanian",
    "Russian",
    "SerboCroatian",
    "Slovak",
    "Slovenian",
    "Spanish",
    "Swedish",
    "Thai",
    "Turkish",
    "Ukrainian",
    "Vietnamese",
    "ChineseSimplified",
    "ChineseTraditional",
    "Unknown",
};

// Keyed by platform name, not number, so the spelling must match kLanguageNames exactly.
// "ChineseSimplified" has no entry and is reported by its full name, while "Chinese" gets its
// mark.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kMarks{{
    {"Japanese", "日"},
    {"Korean", "韓"},
    {"English", "英"},
    {"Chinese", "中"},
    {"ChineseTraditional", "台"},
}};

// DataManager's answer; before it has started, the same rule read straight from the store.
int32_t CurrentLanguage() {
    if (DataManager* data = DataManager::Instance()) return data->getLanguageType();
    Engine* engine = Engine::CurrentOrNull();
    // With no engine there is no store to ask. Otherwise the phone's own language is the default
    // for a preference that was never saved.
    if (!engine) return kLanguageNotChosen;
    return engine->Prefs().GetInt("LanguageType", engine->Phone().Language());
}

}  // namespace

std::string_view Gaplugin::LanguageName(int32_t language) {
    // The sign is tested before the cast to size_t, which would turn a negative number into a huge
    // index.
    if (language < 0 || language >= static_cast<int32_t>(kLanguageNames.size())) return {};
    return kLanguageNames[static_cast<size_t>(language)];
}

// Looks up the two halves independently. "Map" with 22 finds "マップ画面" and, by way of "Japanese",
// "日", giving "マップ画面(日)"; an unlisted "Foo" with 99 gives "Foo(99)".
std::string Gaplugin::GetLogScreenFor(std::string_view _contentDescription, int32_t language) {
    std::string_view screen = _contentDescription;
    for (const auto& [request, reported] : kScreenNames)
        if (request == _contentDescription) {
            screen = reported;
            break;
        }
    const std::string_view name = LanguageName(language);
    std::string mark = name.empty() ? std::to_string(language) : std::string(name);
    for (const auto& [language_name, m] : kMarks)
        if (language_name == name) {
            mark = m;
            break;
        }
    std::string out;
    // Sizes are in bytes, and the extra 2 is for the ASCII brackets.
    out.reserve(screen.size() + mark.size() + 2);
    out.append(screen).append("(").append(mark).append(")");
    return out;
}

std::string Gaplugin::GetLogScreen(std::string_view _contentDescription) {
    return GetLogScreenFor(_contentDescription, CurrentLanguage());
}

void Gaplugin::ReportScreen(Engine& engine, std::string_view requestName) {
    engine.Analytics().SetCurrentScreen(GetLogScreen(requestName), kHostActivityClass);
}

void Gaplugin::StartUp(Engine& engine) {
    // The client answers on the main thread, between frames or within this call, so the
    // preference read and the calls below never race the frame loop.
    Engine* e = &engine;
    // The callback keeps a bare pointer to the engine, so the engine must still exist when the
    // answer comes.
    engine.Analytics().CheckAndFixDependencies(
        [e](DependencyStatus status, const std::string& text) {
            // On any other answer the client is left untouched: no event, no collection and no
            // screen report.
            if (status != DependencyStatus::Available) {
                e->GetLog().Error("Could not resolve all analytics dependencies: " + text);
                return;
            }
            e->Analytics().LogAppOpen();
            e->Analytics().SetCollectionEnabled(true);
            ReportScreen(*e, "VRHome");
        });
}

void DescribeGaplugin(StaticBinding& b) {
    b.Operation("GetLogScreen",
                [](ScriptArgs& args) { (void)Gaplugin::GetLogScreen(args.Rest(0)); });
}

}  // namespace vesmara
