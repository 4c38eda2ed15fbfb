// WindowCapture: the guide's screen captures in the window host. The window shows the phone's
// screen scaled to fit; a capture is drawn anew by the window's renderer into its offscreen
// target at the phone's own screen size, so the picture is the phone's whatever the window's.
#pragma once

#include "platform/capture.h"

namespace vesmara {

class Renderer;

// A writer for HostSetScreenWriter that draws with `renderer`, which must outlive it. The
// renderer's next frame for the window resizes its target back.
ScreenWriter WindowScreenWriter(Renderer& renderer);

}  // namespace vesmara
