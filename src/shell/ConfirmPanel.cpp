#include "shell/ConfirmPanel.h"

#include <string>
#include <utility>

#include "platform/engine.h"
#include "shell/SceneManager.h"

namespace vesmara {

namespace {

void SetText(const Ref<Label>& label, std::optional<std::string_view> text) {
    if (label) label->text = std::string(text.value_or(""));
}

}  // namespace

ObjectRef ConfirmPanel::CreateConfirmPanel(SceneObject* root,
                                           std::optional<std::string_view> description,
                                           std::optional<std::string_view> yes,
                                           std::optional<std::string_view> no,
                                           std::function<void()> yesDelegate,
                                           std::function<void()> noDelegate) {
    Engine& engine = root ? root->GetEngine() : Engine::Current();
    const std::string path(PanelTemplate);
    SceneManager* sm = SceneManager::Instance();
    SceneObject* made = sm ? sm->CreateInstance(path, root) : engine.Instantiate(path, root);
    if (!made) return {};  // the instance maker has logged the path
    ConfirmPanel* panel = made->GetComponent<ConfirmPanel>();
    if (!panel) {
        // Without its component nothing could close it again: a lasting touch blocker.
        engine.GetLog().Error("ConfirmPanel: the template \"" + path +
                              "\" has no ConfirmPanel on its root");
        engine.Destroy(made);
        return {};
    }

    panel->madeInFrame_ = engine.FrameCount();
    SetText(panel->Description, description);
    SetText(panel->YesButtonLabel, yes);
    SetText(panel->NoButtonLabel, no);
    const Ref<ConfirmPanel> self(panel);
    if (panel->YesButton)
        panel->YesButton->AddListener([self, action = std::move(yesDelegate)] {
            if (self) self->Answer(action);
        });
    if (panel->NoButton)
        panel->NoButton->AddListener([self, action = std::move(noDelegate)] {
            if (self) self->Answer(action);
        });
    return ObjectRef(made);
}

void ConfirmPanel::Answer(const std::function<void()>& action) {
    // A second tap before the destroy lands would run an action twice. A tap in the frame the
    // panel was made was aimed at what was shown before it (often the panel that asked first,
    // when an action asks again), so it answers nothing either.
    if (answered_ || GetEngine().FrameCount() == madeInFrame_) return;
    answered_ = true;
    const Ref<ConfirmPanel> self(this);
    if (action) action();
    if (self) GetEngine().Destroy(&Owner());
}

void ConfirmPanel::Describe(Binding<ConfirmPanel>& b) {
    b.Field("Description", &ConfirmPanel::Description)
        .Field("YesButton", &ConfirmPanel::YesButton)
        .Field("NoButton", &ConfirmPanel::NoButton)
        .Field("YesButtonLabel", &ConfirmPanel::YesButtonLabel)
        .Field("NoButtonLabel", &ConfirmPanel::NoButtonLabel)
        .Query("Answered", &ConfirmPanel::Answered);
}

}  // namespace vesmara
