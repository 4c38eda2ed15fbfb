// CaptureButton: saves what the screen shows as a PNG in the phone's camera folder, for the
// gallery. For the picture the screen's interface is hidden (the canvas at the top of the
// button's own tree is switched off) and the notice overlay "CopyRightCanvas" shows its
// portrait ("CopyrightImg2") or landscape ("CopyrightImg") form, chosen by how the phone is
// held; a second later both are put back and the file goes to the media scanner.
//
// The file name is the phone's local time to the second, "yyyy-MM-dd_HH-mm-ss_vesmara.png",
// and the file lands in the camera folder by its full path. A failing step puts the
// interface and overlay back at once with one log line, and nothing is scanned without a file.
// The visitor is told nothing either way.
#pragma once

#include <string>

#include "platform/audio.h"
#include "platform/binding.h"
#include "platform/display.h"

namespace vesmara {

class CaptureButton : public Component {
public:
    Ref<AudioSource> se;  // the shutter sound; from the layout

    void OnCaptureButton();    // the button's action: hides, shows the notice, captures
    void CaptureScreenShot();  // starts CaptureScreenTask for this button's object
    FrameTask CaptureScreenTask(ObjectRef me);
    DeviceOrientation getOrientation() const;  // unknown goes by the screen's shape

    // "2019-08-01_14-05-09_vesmara.png" for a local clock reading (seconds since 1970-01-01,
    // local time read as UTC); fractions of a second are dropped.
    static std::string FileNameFor(double localClock);

    static void Describe(Binding<CaptureButton>& b);

private:
    void SetInterfaceShown(SceneObject* me, bool shown);
    void ShowNotice(DeviceOrientation orientation);
    void HideNotice();
    void Fail(ObjectRef me, const std::string& why);
};

}  // namespace vesmara
