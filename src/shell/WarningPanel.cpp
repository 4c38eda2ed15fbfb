#include "shell/WarningPanel.h"

#include <cmath>
#include <string>
#include <utility>

#include "platform/engine.h"
#include "shell/SceneManager.h"

namespace vesmara {

ObjectRef WarningPanel::CreateWarningPanel(SceneObject* root,
                                           std::optional<std::string_view> description,
                                           float duration, std::function<void()> callback) {
    Engine& engine = root ? root->GetEngine() : Engine::Current();
    const std::string path(PanelTemplate);
    SceneManager* sm = SceneManager::Instance();
    SceneObject* made = sm ? sm->CreateInstance(path, root) : engine.Instantiate(path, root);
    if (!made) return {};  // the instance maker has logged the path
    WarningPanel* panel = made->GetComponent<WarningPanel>();
    if (!panel) {
        // Without its component nothing would ever take it away again.
        engine.GetLog().Error("WarningPanel: the template \"" + path +
                              "\" has no WarningPanel on its root");
        engine.Destroy(made);
        return {};
    }
    if (panel->Description) panel->Description->text = std::string(description.value_or(""));
    panel->Duration = duration;
    panel->Callback = std::move(callback);
    return ObjectRef(made);
}

void WarningPanel::OnStart() {
    StartTask(CloseAfterDuration());
}

FrameTask WarningPanel::CloseAfterDuration() {
    // Read once: a later change of Duration does not move the end. A NaN wait would never
    // end, which would leave the message up for good.
    const float seconds = std::isnan(Duration) ? 0.0f : Duration;
    co_await Seconds{seconds};                        // never resumes when the panel goes first
    const std::function<void()> callback = Callback;  // the call may set a new one
    if (callback) callback();
    GetEngine().Destroy(&Owner());
}

void WarningPanel::Describe(Binding<WarningPanel>& b) {
    b.Field("Description", &WarningPanel::Description)
        .Field("Duration", &WarningPanel::Duration)
        .Query("Callback", [](WarningPanel& p) { return static_cast<bool>(p.Callback); });
}

}  // namespace vesmara
