/*
 * Makes the confirm panel from its template, fills in the label texts and sees to its removal.
 * CreateConfirmPanel connects the route button to OnRoute in code, while OnClose is reached by the
 * handler name that Describe registers. Both ways out end in the engine's Destroy on the panel's
 * own object.
 */
#include "map/ConfirmRoutePanel.h"

#include <string>
#include <utility>

#include "platform/engine.h"
#include "shell/SceneManager.h"

namespace vesmara {

namespace {

// A template may leave a label out; the text is then dropped.
void SetText(const Ref<Label>& label, std::optional<std::string_view> text) {
    if (label) label->text = std::string(text.value_or(""));
}

}  // namespace

ObjectRef ConfirmRoutePanel::CreateConfirmPanel(SceneObject* root,
                                                std::optional<std::string_view> description,
                                                std::optional<std::string_view> route,
                                                std::optional<std::string_view> close,
                                                std::function<void()> routeDelegate) {
    Engine& engine = root ? root->GetEngine() : Engine::Current();
    const std::string path(PanelTemplate);
    SceneManager* sm = SceneManager::Instance();
    // Without a scene manager the engine makes the instance itself.
    SceneObject* made = sm ? sm->CreateInstance(path, root) : engine.Instantiate(path, root);
    if (!made) return {};  // the instance maker has logged the path
    ConfirmRoutePanel* panel = made->GetComponent<ConfirmRoutePanel>();
    if (!panel) {
        // Without its component nothing would close it: a lasting touch blocker over the map.
        engine.GetLog().Error("ConfirmRoutePanel: the template \"" + path +
                              "\" has no ConfirmRoutePanel on its root");
        engine.Destroy(made);
        return {};
    }
    SetText(panel->Description, description);
    SetText(panel->RouteButtonLabel, route);
    SetText(panel->CloseButtonLabel, close);
    // The listener holds a Ref instead of a raw pointer, so a press that arrives after the panel
    // is destroyed finds it empty and does nothing.
    const Ref<ConfirmRoutePanel> self(panel);
    if (panel->RouteButton)
        panel->RouteButton->AddListener([self, action = std::move(routeDelegate)] {
            if (self) self->OnRoute(action);
        });
    return ObjectRef(made);
}

void ConfirmRoutePanel::OnRoute(const std::function<void()>& routeDelegate) {
    if (routed_) return;  // a second tap before the destroy lands would ask twice
    routed_ = true;
    // The action is the caller's code and may remove this panel itself. The Ref tells whether the
    // members can still be touched afterwards.
    const Ref<ConfirmRoutePanel> self(this);
    if (routeDelegate) routeDelegate();
    if (self) GetEngine().Destroy(&Owner());
}

void ConfirmRoutePanel::OnClose() {
    Owner().SetActive(false);  // gone for the eye and for touches now
    GetEngine().Destroy(&Owner());
}

// The template's data uses these names, so renaming one here means changing the template too.
void ConfirmRoutePanel::Describe(Binding<ConfirmRoutePanel>& b) {
    b.Field("Description", &ConfirmRoutePanel::Description)
        .Field("RouteButton", &ConfirmRoutePanel::RouteButton)
        .Field("RouteButtonLabel", &ConfirmRoutePanel::RouteButtonLabel)
        .Field("CloseButtonLabel", &ConfirmRoutePanel::CloseButtonLabel)
        .Handler("OnClose", &ConfirmRoutePanel::OnClose);
}

}  // namespace vesmara
