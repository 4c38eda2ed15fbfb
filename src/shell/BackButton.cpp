/*
 * Maps the two back handlers to a pop of one or two scenes with a null table, and does nothing
 * while no scene manager exists.
 */
#include "shell/BackButton.h"

#include "shell/SceneManager.h"

namespace vesmara {

void BackButton::OnBackButton() {
    if (SceneManager* sm = SceneManager::Instance()) sm->PopScene(nullptr, 1);
}

void BackButton::OnBackDoubleButton() {
    if (SceneManager* sm = SceneManager::Instance()) sm->PopScene(nullptr, 2);
}

void BackButton::Describe(Binding<BackButton>& b) {
    b.Handler("OnBackButton", &BackButton::OnBackButton)
        .Handler("OnBackDoubleButton", &BackButton::OnBackDoubleButton);
}

}  // namespace vesmara
