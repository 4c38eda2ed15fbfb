// SceneManager: the stack of screens the visitor has opened, each with the parameter table it
// was handed, and the maker of template instances. One for the whole run, on the start screen.
//
// Every change of screen goes through it: PushScene opens a screen on top, PopScene goes back
// (handing the screen below a fresh copy of its table), ReplaceScene starts a new stack.
// Loads take effect after the calling handler returns; the last request of a frame wins.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/scene_param.h"
#include "shell/SingletonBehaviour.h"

namespace vesmara {

class SceneManager : public SingletonBehaviour<SceneManager> {
public:
    // Its own record, set by its start step; no search.
    static SceneManager* Instance() { return instance.Get(); }

    const std::string& CurrentSceneName() const { return currentSceneName; }
    const SceneParamPtr& CurrentSceneParam() const { return currentSceneParam; }
    const std::string& BeforeSceneName() const { return beforeSceneName; }
    const std::vector<std::string>& SceneNames() const { return sceneNameList; }

    void PushScene(const std::string& sceneName, SceneParamPtr sceneParam);
    void ReplaceScene(const std::string& sceneName, SceneParamPtr sceneParam);
    void PopScene(SceneParamPtr sceneParam, int32_t loop);
    bool IsPopEnable() const;
    void MixScene(const std::string& sceneName);
    // An instance of the template at `path`, under `root` (keeping the template's local
    // placement) or at the top of the current screen; null, with one log line, when there is
    // no such template.
    SceneObject* CreateInstance(const std::string& path, SceneObject* root);
    FrameTask CreateInstanceAsync(std::string path, ObjectRef root,
                                  std::function<void(SceneObject*)> callback);

    static SceneParamPtr HashCombine(const SceneParamPtr& one, const SceneParamPtr& two);

    void OnStart() override;
    static void Describe(Binding<SceneManager>& b);

private:
    void SwitchCurrentScene();
    FrameTask _MixScene(std::string sceneName);
    void ReportStack();

    inline static Ref<SceneManager> instance;

    std::vector<std::string> sceneNameList;
    std::vector<SceneParamPtr> sceneParamList;
    std::string currentSceneName;
    SceneParamPtr currentSceneParam;
    std::string beforeSceneName;
};

}  // namespace vesmara
