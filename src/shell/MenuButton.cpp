/*
 * Drives the menu in both its forms, the small button and the open list, with one component class.
 * Opening or closing builds the other form from its template under the same parent and destroys
 * the object this component sits on, so no state passes between them. The remaining handlers hand
 * over to the shared home destinations and leave the list in place.
 */
#include "shell/MenuButton.h"

#include "analytics/Gaplugin.h"
#include "collection/Collections.h"
#include "platform/ui.h"
#include "settings/DataManager.h"
#include "settings/TextManager.h"
#include "shell/HomeDestinations.h"
#include "shell/SceneManager.h"

namespace vesmara {

namespace {

// Falls back to the current engine when there is no scene manager, so the menu also works on a
// screen run by itself. The given name replaces whatever the new object was called; a null result
// is passed on for the caller to handle.
SceneObject* MakeNamed(std::string_view path, SceneObject* parent, const char* name) {
    SceneManager* sm = SceneManager::Instance();
    SceneObject* made = sm ? sm->CreateInstance(std::string(path), parent)
                           : Engine::Current().Instantiate(path, parent);
    if (made) made->SetName(name);
    return made;
}

}  // namespace

void MenuButton::OnVRStartButton() {
    home::OpenVRStart(GetEngine());
}
void MenuButton::OnVRTrialButton() {
    home::OpenVRTrial(GetEngine());
}
void MenuButton::OnMapButton() {
    home::OpenMap(GetEngine());
}
void MenuButton::OnCollectionButton() {
    home::OpenCollection(GetEngine());
}
void MenuButton::OnHelpButton() {
    home::OpenHelp(GetEngine());
}
void MenuButton::OnApplyButton() {
    Engine& e = GetEngine();
    // OpenSisterApp makes no report of its own, so it is made here, before the installed packages
    // are searched.
    Gaplugin::ReportScreen(e, "Appli");
    home::OpenSisterApp(e, CheckInstalledPackage(e.Deployment().sisterAppPackage));
}
void MenuButton::OnLanguageSelectButton() {
    home::OpenLanguageSelect(GetEngine());
}

void MenuButton::OnMenuButton() {
    SceneObject* list = MakeNamed(ListTemplate, Owner().Parent(), "MenuList");
    if (!list) return;  // the button stays, so the screen keeps a way into the menu
    // The label is optional: when the template lacks the line or its Label, the list still opens
    // with the text it was made with.
    if (SceneObject* line = list->FindChild(LanguageLabelPath))
        if (Label* label = line->GetComponent<Label>()) {
            LanguageId lang = 10;
            // The initial value stands only when no data manager exists; otherwise the stored
            // choice is used.
            if (DataManager* data = DataManager::Instance()) lang = data->getLanguageType();
            // A language outside the five (the phone's, before one is chosen) shows English's
            // name, as the English texts stand in for it.
            label->text = std::string(TextManager::Get(Common::Common::LanguageNameKey(lang))
                                          .value_or(std::string_view()));
        }
    // Destroying the owner comes last, after its parent has been used and the list is known to
    // exist.
    GetEngine().Destroy(&Owner());
}

void MenuButton::OnCloseButton() {
    GetEngine().GetLog().Write("OnCloseButton");
    // The parent is fetched before the list is given up for destruction, because the new button
    // must go under that same object.
    SceneObject* parent = Owner().Parent();
    GetEngine().Destroy(&Owner());
    MakeNamed(ButtonTemplate, parent, "MenuButton");
}

void MenuButton::OnTouchMenuList() {
    // Only a log entry is made, saying that the menu's frame was tapped; the list stays open.
    GetEngine().GetLog().Write("メニューのフレームがタップされた:" + Owner().Name());
}

bool MenuButton::CheckInstalledPackage(const std::string& packageName) {
    // The lambda is used only while the search runs, so it may hold this. An empty name from the
    // member below makes the search move on to the next record.
    return home::CheckInstalledPackage(GetEngine(), packageName,
                                       [this](const std::vector<std::string>& list, int32_t i) {
                                           return GetPackageName(list, i);
                                       });
}

std::string MenuButton::GetPackageName(const std::vector<std::string>& joApplicationInfoList,
                                       int32_t index) {
    return home::GetPackageName(GetEngine(), joApplicationInfoList, index);
}

void MenuButton::Describe(Binding<MenuButton>& b) {
    b.Handler("OnVRStartButton", &MenuButton::OnVRStartButton)
        .Handler("OnVRTrialButton", &MenuButton::OnVRTrialButton)
        .Handler("OnMapButton", &MenuButton::OnMapButton)
        .Handler("OnCollectionButton", &MenuButton::OnCollectionButton)
        .Handler("OnHelpButton", &MenuButton::OnHelpButton)
        .Handler("OnApplyButton", &MenuButton::OnApplyButton)
        .Handler("OnLanguageSelectButton", &MenuButton::OnLanguageSelectButton)
        .Handler("OnMenuButton", &MenuButton::OnMenuButton)
        .Handler("OnCloseButton", &MenuButton::OnCloseButton)
        .Handler("OnTouchMenuList", &MenuButton::OnTouchMenuList);
}

}  // namespace vesmara
