// DesktopHost: the guide in a window on a computer, for a person at the mouse and keyboard.
//
// What it gives the guide, in place of the phone:
//   [x] display     1080 x 2280 pixels, portrait or landscape-left; the window turns with the
//                   guide's own orientation requests and with the L key (where the shown
//                   screen allows that orientation)
//   [x] touch       the left mouse button is one finger, in screen pixels from the bottom-left
//   [x] gyroscope   the right mouse button (or Shift with the left) drags the phone's heading
//   [x] compass     and pitch; gravity and the magnetic field follow the same pose
//   [x] location    arrow keys walk a simulated fix 3 m a press (Shift: 15 m) from the Vesmara
//                   site, accuracy 5 m; or a GPX replay or gpsd through a LocationFeed
//   [x] audio       audio sources' plays through the computer's audio device, when it has one
//   [x] preferences one file (--prefs)
//   [x] clock       the computer's local date and time; the engine steps at the display's
//                   refresh rate on a fixed timestep, shown with vsync
//   [x] phone       language from the computer's locale; location permitted and switched on;
//                   network reachable
//   [x] analytics   the outbox client (--outbox, else beside the preference file), uploading
//                   when the deployment settings (--deployment) name a collector
//   [x] addresses   opened through the desktop's opener (AddressOpener), schemes checked
//   [x] capture     the guide's captures draw the phone's screen offscreen at its own size and
//                   land in "<prefs>.storage/DCIM/Camera"
// What it records: log lines, screen changes, sounds, orientation turns, opened addresses and
// captures printed to standard output as they happen ("[12.5s] ..."); F12 writes the window as
// a PNG in the working folder and prints its path; Esc or closing the window quits as the phone
// quits the app (quit steps run, preferences are written, the outbox is closed).
#pragma once

#include <SDL.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hosts/desktop/AddressOpener.h"
#include "hosts/desktop/DesktopAudio.h"
#include "hosts/desktop/DesktopGuide.h"
#include "hosts/desktop/DesktopWindow.h"
#include "hosts/desktop/KeyboardWalk.h"
#include "hosts/desktop/PhonePose.h"
#include "hosts/feeds/LocationFeed.h"
#include "hosts/headless/GuideProbe.h"
#include "platform/analytics_outbox.h"
#include "platform/deployment.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "render/Renderer.h"

namespace vesmara {

class DesktopHost final : public PreferenceObserver {
public:
    DesktopHost(const Registry& registry, const GuideProbe& probe, DesktopOptions options);
    ~DesktopHost() override;
    DesktopHost(const DesktopHost&) = delete;
    DesktopHost& operator=(const DesktopHost&) = delete;

    int Run();  // RunDesktopGuide's work

    // --- PreferenceObserver ---
    void OnPreferenceProblem(std::string_view message) override;

private:
    // SDL's video subsystem, shut down after everything that uses it.
    struct SdlVideo {
        bool on = false;
        ~SdlVideo();
    };

    bool Start(std::string& error);
    void Finish();
    void StartServices();   // deployment settings, analytics, captures: before the launch
    void CloseAnalytics();  // the outbox client goes first, so that its last lines are printed
    void HandleEvent(const SDL_Event& event);
    void HandleKey(const SDL_KeyboardEvent& key);
    void HandleButton(const SDL_MouseButtonEvent& button, bool down);
    void HandleMotion(const SDL_MouseMotionEvent& motion);
    void TurnByKey();
    void StepOnce();
    void FeedSensors();
    void FeedTouch();
    void FollowOrientation();
    void HandFix(LocationData fix, std::string source);
    void Draw();
    void SaveScreenshot();
    void Drain();
    void Echo(const OutputEvent& e);
    void PlaySound(const nlohmann::json& data);
    void Print(const std::string& line);  // "[t s] line" on standard output
    glm::vec2 ScreenPoint(int windowX, int windowY, bool* inside) const;

    SdlVideo sdl_;
    const Registry& registry_;
    const GuideProbe& probe_;
    DesktopOptions options_;
    ResourceStore resources_;
    DesktopWindow window_;
    DesktopAudio audio_;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<PreferenceFile> prefs_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<LocationFeed> feed_;
    DeploymentConfig deployment_;
    OutboxAnalytics* outbox_ = nullptr;  // owned by the engine
    AddressOpener opener_;
    std::vector<std::string> pendingProblems_;  // before the engine exists
    Uint64 startCounter_ = 0;
    bool running_ = false;
    bool minimized_ = false;
    bool drawProblemShown_ = false;
    bool screenshotWanted_ = false;
    bool shownLandscape_ = false;

    // Input
    PointerSystem pointer_;
    std::optional<TouchPoint> touch_;  // the finger, while down (or lifting this frame)
    glm::vec2 touchStart_{0.0f};
    bool liftPending_ = false;  // the finger went up before its press reached a frame
    bool looking_ = false;      // a look drag is on
    PhonePose pose_;

    // Location
    KeyboardWalk walk_{glm::dvec2(0.0)};  // placed on the site at launch
    LocationData fix_;                    // the last handed over
    std::string source_;                  // where it came from, for the status line
    std::string status_;                  // the status line as drawn
    double nextStatusRefresh_ = 0.0;
    std::set<std::string> soundProblems_;  // clips already reported
};

}  // namespace vesmara
