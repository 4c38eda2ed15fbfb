/*
 * Reads a delay from the current scene table and, once it has run out, pushes the next screen.
 * OnStart gets the delay through SwitchSceneTime and arranges a call of switchScene, which hands
 * over to SwitchScene. The table is looked up again at that point, so the target is whatever the
 * current table names then.
 */
#include "vr/FarScreen.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "platform/ui.h"
#include "shell/SceneManager.h"

namespace vesmara {

namespace farscreen {

namespace {

std::optional<float> ParseSeconds(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    // from_chars accepts a leading minus but no plus, so "+2.5" has to lose its sign first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    float value = 0.0f;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check rejects trailing text such as "2.5s"; from_chars also reads "inf" and "nan",
    // which isfinite turns away.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<float> SwitchSceneTime(Engine& engine, const SceneParam* param, bool logMissing) {
    const auto it = param ? param->find(ParamValue(std::string("switchSceneTime")))
                          : SceneParam::const_iterator();
    // Testing param first matters: without a table, the iterator is only default-constructed and
    // must not be compared.
    if (!param || it == param->end()) {
        if (logMissing) engine.GetLog().Write("switchSceneTime: none; the screen stays");
        return std::nullopt;
    }
    const std::string text = ParamToString(it->second);
    std::optional<float> seconds = ParseSeconds(text);
    if (!seconds)
        engine.GetLog().Write("switchSceneTime: \"" + text +
                              "\" is not a number; the screen stays");
    return seconds;
}

void SwitchScene(Engine& engine) {
    SceneManager* sm = SceneManager::Instance();
    if (!sm) return;
    const SceneParamPtr& param = sm->CurrentSceneParam();
    const std::string* scene = nullptr;
    if (param) {
        const auto it = param->find(ParamValue(std::string("Scene")));
        if (it != param->end()) scene = std::get_if<std::string>(&it->second);
    }
    if (!scene) {
        engine.GetLog().Write("Scene: none; nothing to open");
        return;
    }
    // The table object itself goes on: the stack then holds it under both screens.
    const std::string name = *scene;
    // param may refer to the manager's own pointer, which a push can change; this copy keeps the
    // table alive throughout the call.
    const SceneParamPtr same = param;
    sm->PushScene(name, same);
}

}  // namespace farscreen

void FarScreen::OnStart() {
    BaseSceneBehaviour::OnStart();
    FitSafeArea(panel.Get(), false);
    SceneManager* sm = SceneManager::Instance();
    const SceneParam* param = sm ? sm->CurrentSceneParam().get() : nullptr;
    // The string must match the handler name registered in DescribeFar.
    if (const std::optional<float> seconds = farscreen::SwitchSceneTime(GetEngine(), param, true))
        Invoke("switchScene", *seconds);
}

void FarScreen::switchScene() {
    farscreen::SwitchScene(GetEngine());
}

}  // namespace vesmara
