/*
 * Keeps the guide's navigation history and loads the screen on top of it. Names and parameters
 * live in two lists that change together, entry i of one belonging to entry i of the other, with
 * the current name and parameter held beside them. Push, replace and pop first update all of this
 * and then call SwitchCurrentScene, which loads by the current name and reports the stack.
 * MixScene adds a screen without touching the history. OnStart must run first, as it publishes the
 * instance and lays down the bottom entry.
 */
#include "shell/SceneManager.h"

#include "platform/format.h"

namespace vesmara {

void SceneManager::OnStart() {
    instance = Ref<SceneManager>(this);
    // The stack must outlive the screen it was created on, since every switch loads in Replace
    // mode.
    GetEngine().DontDestroyOnLoad(&Owner());
    SceneParamPtr empty = MakeSceneParam();
    currentSceneName = GetEngine().LaunchScreenName();
    sceneNameList.push_back(currentSceneName);
    sceneParamList.push_back(empty);
    currentSceneParam = empty;
    beforeSceneName = currentSceneName;
    GetEngine().GetLog().Write(currentSceneName);
    ReportStack();
}

void SceneManager::PushScene(const std::string& sceneName, SceneParamPtr sceneParam) {
    if (sceneName == currentSceneName) return;
    if (!sceneParam) sceneParam = MakeSceneParam();
    sceneNameList.push_back(sceneName);
    // The list and currentSceneParam share one object, so values a screen writes into its
    // parameter are still there when a later pop returns to it.
    sceneParamList.push_back(sceneParam);
    currentSceneName = sceneName;
    currentSceneParam = sceneParam;
    SwitchCurrentScene();
}

void SceneManager::ReplaceScene(const std::string& sceneName, SceneParamPtr sceneParam) {
    if (!sceneParam) sceneParam = MakeSceneParam();
    sceneNameList.clear();
    sceneParamList.clear();
    sceneNameList.push_back(sceneName);
    sceneParamList.push_back(sceneParam);
    currentSceneName = sceneName;
    currentSceneParam = sceneParam;
    SwitchCurrentScene();
}

void SceneManager::PopScene(SceneParamPtr sceneParam, int32_t loop) {
    if (!IsPopEnable()) return;
    if (!sceneParam) sceneParam = MakeSceneParam();
    // The bottom entry always stays, however many pops are asked for.
    for (int32_t i = 0; i < loop && sceneNameList.size() > 1; ++i) {
        sceneNameList.pop_back();
        sceneParamList.pop_back();
        currentSceneName = sceneNameList.back();
        // Each round merges into a copy of the stored entry, so only the last round's result
        // counts and the stack keeps its original. If the uncovered entry holds 2 under a key and
        // the pop brings 3 under the same key, the screen sees 5 while the list still holds 2.
        currentSceneParam = HashCombine(sceneParamList.back(), sceneParam);
    }
    SwitchCurrentScene();
}

bool SceneManager::IsPopEnable() const {
    return sceneNameList.size() > 1;
}

void SceneManager::SwitchCurrentScene() {
    GetEngine().LoadScreen(currentSceneName, LoadMode::Replace);
    ReportStack();
}

void SceneManager::MixScene(const std::string& sceneName) {
    GetEngine().LoadScreen(sceneName, LoadMode::Additive);
    StartTask(_MixScene(sceneName));
}

// The name is taken by value because the task goes on after MixScene has returned, when a
// reference to the caller's string might no longer be valid.
FrameTask SceneManager::_MixScene(std::string sceneName) {
    co_await EndOfFrame{};
    // A load asked for in a frame lands after that frame's end-of-frame waits: when the screen
    // is not there yet, make it active at the end of the next frame.
    if (GetEngine().SetActiveScreen(sceneName)) co_return;
    co_await EndOfFrame{};
    GetEngine().SetActiveScreen(sceneName);
}

SceneObject* SceneManager::CreateInstance(const std::string& path, SceneObject* root) {
    return GetEngine().Instantiate(path, root);  // logs the path when there is no template
}

FrameTask SceneManager::CreateInstanceAsync(std::string path, ObjectRef root,
                                            std::function<void(SceneObject*)> callback) {
    // The resource store reads at once, so the done flag is already set on the first look.
    SceneObject* made = GetEngine().Instantiate(path, root.Get());
    // The callback runs before this task finishes and receives whatever Instantiate returned, so
    // it has to allow for null.
    if (callback) callback(made);
    co_return;
}

SceneParamPtr SceneManager::HashCombine(const SceneParamPtr& one, const SceneParamPtr& two) {
    // Copying first leaves both inputs unchanged, which matters because one of them is usually an
    // entry still on the stack.
    SceneParamPtr merged = one ? std::make_shared<SceneParam>(*one) : MakeSceneParam();
    if (!two) return merged;
    for (const auto& [key, value] : *two) {
        auto it = merged->find(key);
        // Only two integers under the same key are added; in any other case the value from the
        // second table wins, and keys found in just one table are kept.
        const bool bothInts = it != merged->end() && IsInt(it->second) && IsInt(value);
        if (bothInts) {
            // Adding as unsigned makes an overflow wrap instead of being undefined: 2147483647
            // plus 1 becomes -2147483648.
            const uint32_t sum = static_cast<uint32_t>(std::get<int32_t>(it->second)) +
                                 static_cast<uint32_t>(std::get<int32_t>(value));
            it->second = static_cast<int32_t>(sum);
        } else {
            (*merged)[key] = value;
        }
    }
    return merged;
}

void SceneManager::ReportStack() {
    GetEngine().Out().Emit("stack", {{"names", sceneNameList}});
}

namespace {
// Script words after the screen name: KEY VALUE pairs, integers as integers.
SceneParamPtr ParamFromWords(ScriptArgs& a, size_t from) {
    SceneParamPtr p = MakeSceneParam();
    // The words "MapScene MapLocType 4" with from = 1 give one pair, MapLocType = 4. A last key
    // without a value is dropped, and a repeated key keeps its last value.
    for (size_t i = from; i + 1 < a.Count(); i += 2) {
        std::string value = a.Text(i + 1);
        int64_t n;
        // A number outside the 32-bit range, such as 3000000000, stays text rather than being cut
        // down.
        if (detail::ParseIntWord(value, n) && n >= INT32_MIN && n <= INT32_MAX)
            (*p)[ParamValue(a.Text(i))] = static_cast<int32_t>(n);
        else
            (*p)[ParamValue(a.Text(i))] = value;
    }
    return p;
}
}  // namespace

void SceneManager::Describe(Binding<SceneManager>& b) {
    b.Field("sceneNameList", &SceneManager::sceneNameList)
        .Field("currentSceneName", &SceneManager::currentSceneName)
        .Field("beforeSceneName", &SceneManager::beforeSceneName)
        .Query("CurrentSceneName", &SceneManager::CurrentSceneName)
        .Query("BeforeSceneName", &SceneManager::BeforeSceneName)
        .Query("IsPopEnable", &SceneManager::IsPopEnable)
        .Query("Depth",
               [](SceneManager& s) { return static_cast<int32_t>(s.sceneNameList.size()); })
        .Operation("PushScene", [](SceneManager& s,
                                   ScriptArgs& a) { s.PushScene(a.Text(0), ParamFromWords(a, 1)); })
        .Operation(
            "ReplaceScene",
            [](SceneManager& s, ScriptArgs& a) { s.ReplaceScene(a.Text(0), ParamFromWords(a, 1)); })
        .Operation("PopScene",
                   [](SceneManager& s, ScriptArgs& a) { s.PopScene(nullptr, a.Int(0, 1)); })
        .Operation("MixScene", [](SceneManager& s, ScriptArgs& a) { s.MixScene(a.Text(0)); })
        .Operation("CreateInstance", [](SceneManager& s, ScriptArgs& a) {
            // The second word is optional and names the parent object; without it the instance is
            // made with a null root.
            SceneObject* root = a.Count() > 1 ? s.GetEngine().Find(a.Text(1)) : nullptr;
            s.CreateInstance(a.Text(0), root);
        });
}

}  // namespace vesmara
