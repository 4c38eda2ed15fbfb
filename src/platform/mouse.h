// Mouse: the pointer of a development build, which stands in for touches when the guide runs
// in the development editor (IsEditor). Only button 0 matters to the guide.
//
// No phone or host of ours runs as the editor: the desktop host hands its mouse over as
// touches. Tools and tests that act as the editor set the state here. One state per thread.
#pragma once

#include <glm/vec3.hpp>

namespace vesmara {

class Mouse {
public:
    bool IsEditor() const { return editor_; }
    bool GetButtonDown(int button) const { return button == 0 && down_; }  // pressed this frame
    bool GetButton(int button) const { return button == 0 && held_; }      // held
    bool GetButtonUp(int button) const { return button == 0 && up_; }      // released this frame
    glm::vec3 Position() const { return position_; }  // pixels, origin bottom-left; z = 0

    // --- Host side ---
    void HostSetEditor(bool editor) { editor_ = editor; }
    void HostSetButton(bool downThisFrame, bool held, bool upThisFrame) {
        down_ = downThisFrame, held_ = held, up_ = upThisFrame;
    }
    void HostSetPosition(float x, float y) { position_ = {x, y, 0.0f}; }
    void HostReset() { *this = Mouse(); }

private:
    bool editor_ = false;
    bool down_ = false;
    bool held_ = false;
    bool up_ = false;
    glm::vec3 position_{0.0f};
};

Mouse& EditorMouse();  // this thread's

}  // namespace vesmara
