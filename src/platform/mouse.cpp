/*
 * Hands each thread its own Mouse, built on first use.
 */
#include "platform/mouse.h"

namespace vesmara {

Mouse& EditorMouse() {
    thread_local Mouse mouse;
    return mouse;
}

}  // namespace vesmara
