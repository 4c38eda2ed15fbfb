/*
 * Runs the guide's engine in a desktop window, with mouse, keyboard and an optional location feed
 * in place of the phone's hardware. Run calls Start, then loops over events, fixed-length engine
 * steps and drawing, and ends with Finish. Event handlers change the touch and the pose, which
 * StepOnce feeds to the engine before each step; Drain then prints, plays or opens what the engine
 * put out. Start and the destructor keep a fixed order, because the engine is built on the
 * preferences and the renderer draws with the window's context.
 */
#include "hosts/desktop/DesktopHost.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>

#include "hosts/desktop/DesktopPhone.h"
#include "hosts/desktop/StatusLine.h"
#include "hosts/desktop/WindowCapture.h"
#include "hosts/headless/HeadlessHost.h"
#include "platform/audio.h"
#include "platform/capture.h"
#include "platform/format.h"
#include "positioning/LocationManager.h"

namespace vesmara {

namespace {

constexpr WindowSize PhoneScreen{1080, 2280};  // portrait
constexpr int MinFramesPerSecond = 30;
constexpr int MaxFramesPerSecond = 240;
constexpr int MaxStepsPerDraw = 4;  // a slower computer falls behind rather than spiralling
constexpr double StatusRefreshSeconds = 0.5;
constexpr const char* WindowTitle = "Vesmara guide";

bool IsLandscape(ScreenOrientation o) {
    return o == ScreenOrientation::LandscapeLeft || o == ScreenOrientation::LandscapeRight;
}

// A missing key or a value of another type gives the empty text, so callers need no checks of
// their own.
std::string Text(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// "vesmara-20260322-101500.png" in the working folder, with "-2", "-3" ... when taken.
std::filesystem::path ScreenshotPath() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    // With an error code these calls do not throw; an exists that fails counts as false and ends
    // the search for a free name.
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::current_path(ec);
    std::filesystem::path path = folder / (std::string("vesmara-") + stamp + ".png");
    for (int n = 2; std::filesystem::exists(path, ec); ++n)
        path = folder / (std::string("vesmara-") + stamp + "-" + std::to_string(n) + ".png");
    return path;
}

}  // namespace

// SDL is quit by a member's destructor, which runs after the body of ~DesktopHost has released the
// renderer.
DesktopHost::SdlVideo::~SdlVideo() {
    if (on) SDL_Quit();
}

// The parameter has been moved from by the time resources_ is built, so that member reads
// options_, which therefore must be declared before it.
DesktopHost::DesktopHost(const Registry& registry, const GuideProbe& probe, DesktopOptions options)
    : registry_(registry),
      probe_(probe),
      options_(std::move(options)),
      resources_(options_.assets) {}

DesktopHost::~DesktopHost() {
    HostSetScreenWriter({});  // it draws with the renderer
    // The engine owns this client and frees it below; the pointer only borrows it.
    outbox_ = nullptr;
    feed_.reset();  // it writes to the engine's log
    engine_.reset();
    prefs_.reset();
    renderer_.reset();  // while the window's context is still current
}

// The preference file is created before the engine, so problems found while it is read are held
// back until Start can log them.
void DesktopHost::OnPreferenceProblem(std::string_view message) {
    if (engine_)
        engine_->GetLog().Warn(message);
    else
        pendingProblems_.emplace_back(message);
}

// --- Start and finish ---

bool DesktopHost::Start(std::string& error) {
    // Real displays only, unless the person names a driver: SDL would otherwise fall back to
    // drawing offscreen, where nobody sees the window.
    if (!std::getenv("SDL_VIDEODRIVER")) {
        // SDL tries the names in order: with both variables set the hint is "wayland,x11,KMSDRM",
        // with neither just "KMSDRM".
        std::string drivers;
        if (std::getenv("WAYLAND_DISPLAY")) drivers += "wayland,";
        if (std::getenv("DISPLAY")) drivers += "x11,";
        SDL_SetHint(SDL_HINT_VIDEODRIVER, (drivers + "KMSDRM").c_str());
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = std::string("no display to open a window on (") + SDL_GetError() +
                "); a scripted visit runs without one: vesmara --headless --script FILE";
        return false;
    }
    // From here on SDL has to be quit, also when a later part of the start fails.
    sdl_.on = true;

    // The engine first (its rate is the display's), so a feed that cannot be had stops the
    // start before a window flashes up.
    prefs_ = std::make_unique<PreferenceFile>(options_.prefs, this);
    EngineOptions eo;
    // The rate also fixes the length of a step: a reported rate of 0 becomes 30, and 360 becomes
    // 240.
    eo.framesPerSecond = std::clamp(window_.RefreshRate(), MinFramesPerSecond, MaxFramesPerSecond);
    engine_ = std::make_unique<Engine>(registry_, resources_, *prefs_, eo);
    Engine& e = *engine_;
    for (const std::string& p : pendingProblems_) e.GetLog().Warn(p);
    pendingProblems_.clear();
    if (!options_.gpx.empty() || options_.gpsd) {
        // A track to replay wins over gpsd when both are given.
        LocationFeedResult opened = options_.gpx.empty()
                                        ? OpenGpsdFeed(*options_.gpsd, e.GetLog())
                                        : OpenGpxFeed(options_.gpx, options_.speed, e.GetLog());
        if (!opened.feed) {
            error = opened.error;
            return false;
        }
        feed_ = std::move(opened.feed);
        source_ = feed_->Describe();
    }

    // The phone as the computer reports it.
    const WindowSize screen =
        options_.landscape ? WindowSize{PhoneScreen.height, PhoneScreen.width} : PhoneScreen;
    // All that the phone reports is set before Launch, so the first screen already finds its
    // permission, network, language, orientation and clock.
    LocationService& loc = e.Location();
    loc.HostSetBehaviour(LocationStartBehaviour::Ready);
    loc.HostSetEnabledByUser(true);
    loc.HostSetPermitted(true);
    PhoneServices& ph = e.Phone();
    ph.HostGrant(kFineLocationPermission, true);
    ph.HostSetNetwork(NetworkReachability::ViaLocalArea);
    ph.HostSetLanguage(PhoneLanguageForLocale(ComputerLocale()));
    Display& d = e.GetDisplay();
    d.HostSetOrientation(options_.landscape ? ScreenOrientation::LandscapeLeft
                                            : ScreenOrientation::Portrait);
    d.HostSetSize(screen.width, screen.height);
    d.HostSetDevice(options_.landscape ? DeviceOrientation::LandscapeLeft
                                       : DeviceOrientation::Portrait);
    // Matches the orientation just set, so that FollowOrientation does not turn the window on the
    // first frame.
    shownLandscape_ = options_.landscape;
    pose_.SetLandscape(options_.landscape);
    e.Gyro().HostSetAvailable(true);
    e.GetCompass().HostSetAvailable(true);
    e.HostSetLocalClock(ComputerLocalClock());

    // The window, drawn into by the renderer through the window's own context.
    if (!window_.Open(WindowTitle, screen, error)) return false;
    // Adopting the current context has to follow window_.Open, which creates it. The phone's area
    // may come out empty, but the context is given at least one pixel each way.
    const PixelBox2 area = window_.PhoneAreaFor(screen);
    std::string glError;
    auto context =
        GlContext::AdoptCurrent(std::max(1, area.width), std::max(1, area.height), glError);
    if (!context) {
        error = "the window cannot be drawn into: " + glError;
        return false;
    }
    // Read now, because the context moves into the renderer on the next line.
    const std::string glDescription = context->Description();
    renderer_ = std::make_unique<Renderer>(std::move(context));

    std::string audioProblem;
    // A missing device is only a warning; the guide runs on without sound.
    if (!audio_.Open(audioProblem)) e.GetLog().Warn(audioProblem + "; sounds are not played");
    // Comes after the renderer, which the screen writer draws with, and before Launch, so that the
    // first screen runs with the deployment settings and analytics in place.
    StartServices();

    Print(std::string("window ") + std::to_string(window_.Drawable().width) + "x" +
          std::to_string(window_.Drawable().height) + " pixels, " + glDescription + ", " +
          std::to_string(e.FramesPerSecond()) + " frames a second, vsync " +
          (window_.Vsync() ? "on" : "off"));
    if (!e.Launch(probe_.FirstScreen())) {
        // Prints what the engine put out during the failed launch before the start is given up.
        Drain();
        error = std::string("the first screen \"") + probe_.FirstScreen() + "\" does not load";
        return false;
    }
    // The walk starts on the site as the start screen's location manager has it.
    glm::vec2 site = LocationManager().POS_VesmaraSeicho;
    // A default-constructed manager supplies the site when the first screen holds none.
    if (const auto* lm = e.FindObjectOfType<LocationManager>()) site = lm->POS_VesmaraSeicho;
    walk_ = KeyboardWalk(glm::dvec2(site));
    // Without a feed the engine gets a first fix at once; with one it gets none until the feed
    // delivers or an arrow key is pressed.
    if (!feed_)
        HandFix(walk_.Fix(e.LocalClock()), "keyboard");
    else
        status_ = StatusLineText(fix_, source_);
    Drain();
    return true;
}

void DesktopHost::StartServices() {
    Engine& e = *engine_;
    if (!options_.deployment.empty()) {
        DeploymentLoad load = LoadDeploymentConfig(options_.deployment);
        deployment_ = std::move(load.config);
        if (!load.error.empty())
            e.GetLog().Error("deployment settings refused, the built-in ones apply: " + load.error);
    }
    e.HostSetDeployment(deployment_);
    const std::filesystem::path outbox =
        options_.outbox.empty() ? OutboxPathFor(options_.prefs) : options_.outbox;
    auto client = std::make_unique<OutboxAnalytics>(e.Out(), e.GetLog(), outbox, deployment_);
    // Kept for Pump only. Ownership passes to the engine on the next line, so this pointer must be
    // cleared whenever the engine's client is replaced.
    outbox_ = client.get();
    e.HostSetAnalytics(std::move(client));
    Print("analytics outbox " + outbox.string() + ", collector " +
          (deployment_.analyticsEndpoint.empty()
               ? std::string("none")
               : AddressForDisplay(deployment_.analyticsEndpoint)));

    // Captures: the camera folder lies beside the preference file; the phone's screen is drawn
    // offscreen at its own size, whatever the window's.
    e.Phone().HostSetCameraFolder(options_.prefs.string() + ".storage/DCIM/Camera");
    HostSetScreenWriter(WindowScreenWriter(*renderer_));
}

// The pause comes before the quit, as when a phone app is put away and then ended. Analytics is
// closed last, so that anything recorded during either still goes to the outbox client.
void DesktopHost::Finish() {
    if (!engine_) return;
    engine_->Pause(true);
    engine_->Quit();
    Drain();
    CloseAnalytics();
}

// Giving the engine a plain client makes it let go of the outbox one. The pointer is cleared first
// so that it does not dangle, and a second call finds it null and does nothing.
void DesktopHost::CloseAnalytics() {
    if (!engine_ || !outbox_) return;
    outbox_ = nullptr;
    engine_->HostSetAnalytics(std::make_unique<AnalyticsClient>(engine_->Out()));
    Drain();
}

int DesktopHost::Run() {
    std::string error;
    if (!Start(error)) {
        std::cerr << "vesmara: " << error << '\n';
        return DesktopCannotStart;
    }
    Engine& e = *engine_;
    const double frameSeconds = 1.0 / e.FramesPerSecond();
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    startCounter_ = SDL_GetPerformanceCounter();
    Uint64 last = startCounter_;
    double lag = frameSeconds;  // frame 0 at once
    running_ = true;
    while (running_) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) HandleEvent(event);
        if (!running_) break;
        if (minimized_) {  // a paused app runs no frames; waits for the window to come back
            if (SDL_WaitEventTimeout(&event, 250)) HandleEvent(event);
            // Time spent minimized is not counted; otherwise the return would begin with a burst
            // of catch-up steps.
            last = SDL_GetPerformanceCounter();
            continue;
        }
        const Uint64 now = SDL_GetPerformanceCounter();
        // At 60 frames a second a step lasts about 16.7 ms. After a stall of 100 ms the lag is cut
        // to 66.7 ms, so at most four steps run and the remaining delay is forgotten.
        lag = std::min(lag + static_cast<double>(now - last) / frequency,
                       MaxStepsPerDraw * frameSeconds);
        last = now;
        int steps = 0;
        for (; lag >= frameSeconds && steps < MaxStepsPerDraw; ++steps) {
            StepOnce();
            lag -= frameSeconds;
        }
        if (steps > 0) {
            Draw();  // waits for the display's refresh when vsync is on
        } else {
            // Sleeps for what is missing to the next step. The fraction is cut, so 5.7 ms sleeps
            // 5, and the minimum of 1 ms keeps the loop from spinning.
            const double wait = std::max(0.001, frameSeconds - lag);
            SDL_Delay(static_cast<Uint32>(wait * 1000.0));
        }
    }
    Finish();
    return DesktopQuit;
}

// --- Input ---

glm::vec2 DesktopHost::ScreenPoint(int windowX, int windowY, bool* inside) const {
    // Mouse positions come in window units while the drawable and the phone's area are in pixels;
    // the two differ on high-density displays.
    const Display& d = engine_->GetDisplay();
    const WindowSize screen{d.Width(), d.Height()};
    return WindowToScreen({static_cast<float>(windowX), static_cast<float>(windowY)},
                          window_.PixelsPerUnit(), window_.Drawable(), window_.PhoneAreaFor(screen),
                          screen, inside);
}

void DesktopHost::HandleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            running_ = false;
            break;
        case SDL_KEYDOWN:
            HandleKey(event.key);
            break;
        case SDL_MOUSEBUTTONDOWN:
            HandleButton(event.button, true);
            break;
        case SDL_MOUSEBUTTONUP:
            HandleButton(event.button, false);
            break;
        case SDL_MOUSEMOTION:
            HandleMotion(event.motion);
            break;
        case SDL_WINDOWEVENT:
            // The flag filters repeated events, and either of the two events below may end the
            // pause, so the engine gets its pauses and resumes strictly in turn.
            if (event.window.event == SDL_WINDOWEVENT_MINIMIZED && !minimized_) {
                minimized_ = true;
                engine_->Pause(true);
            } else if ((event.window.event == SDL_WINDOWEVENT_RESTORED ||
                        event.window.event == SDL_WINDOWEVENT_SHOWN) &&
                       minimized_) {
                minimized_ = false;
                engine_->Pause(false);
            }
            break;
        default:
            break;
    }
}

void DesktopHost::HandleKey(const SDL_KeyboardEvent& key) {
    const bool shift = (key.keysym.mod & KMOD_SHIFT) != 0;
    const double step = shift ? KeyboardWalk::LongStepMetres : KeyboardWalk::StepMetres;
    double north = 0.0, east = 0.0;
    switch (key.keysym.sym) {
        case SDLK_ESCAPE:
            running_ = false;
            return;
        case SDLK_F12:
            screenshotWanted_ = true;
            return;
        case SDLK_l:
            // Key repeat is ignored, since holding L would turn the screen back and forth.
            if (!key.repeat) TurnByKey();
            return;
        case SDLK_UP:
            north = step;
            break;
        case SDLK_DOWN:
            north = -step;
            break;
        case SDLK_RIGHT:
            east = step;
            break;
        case SDLK_LEFT:
            east = -step;
            break;
        default:
            return;
    }
    // Only the arrow keys get here, repeats included, so a held key keeps walking. The fix takes
    // effect even while a feed runs and stands until the feed's next one.
    walk_.Walk(north, east);
    HandFix(walk_.Fix(engine_->LocalClock()), "keyboard");
}

void DesktopHost::HandleButton(const SDL_MouseButtonEvent& button, bool down) {
    // Of the mouse events that SDL makes from a touch, only the left button counts.
    if (button.which == SDL_TOUCH_MOUSEID && button.button != SDL_BUTTON_LEFT) return;
    const bool look = button.button == SDL_BUTTON_RIGHT ||
                      (button.button == SDL_BUTTON_LEFT && (SDL_GetModState() & KMOD_SHIFT) != 0);
    if (down) {
        // Looking and touching exclude each other: neither starts while the other is under way.
        if (look && !touch_) {
            looking_ = true;
            return;
        }
        if (button.button != SDL_BUTTON_LEFT || touch_ || looking_) return;
        bool inside = false;
        const glm::vec2 p = ScreenPoint(button.x, button.y, &inside);
        if (!inside) return;  // on the band or the margin: no finger on the screen
        touch_ = TouchPoint{0, p, {0.0f, 0.0f}, TouchPhase::Began};
        touchStart_ = p;
        liftPending_ = false;
        return;
    }
    // Either button ends the look. It may have begun with Shift and the left button, and Shift may
    // be up again by now, so the look test above is not used here.
    if (looking_ && (button.button == SDL_BUTTON_RIGHT || button.button == SDL_BUTTON_LEFT)) {
        looking_ = false;
        return;
    }
    if (button.button != SDL_BUTTON_LEFT || !touch_) return;
    if (touch_->phase == TouchPhase::Began)
        liftPending_ = true;  // the press reaches the next frame first
    else
        touch_->phase = TouchPhase::Ended;
}

void DesktopHost::HandleMotion(const SDL_MouseMotionEvent& motion) {
    if (looking_) {
        pose_.Drag({static_cast<float>(motion.xrel), static_cast<float>(motion.yrel)});
        return;
    }
    // Once the button is up the finger's last position stands, even if the lift has yet to be
    // sent.
    if (!touch_ || touch_->phase == TouchPhase::Ended || liftPending_) return;
    // A finger dragged off the screen stays on its edge.
    const Display& d = engine_->GetDisplay();
    glm::vec2 p = ScreenPoint(motion.x, motion.y, nullptr);
    p = glm::clamp(p, glm::vec2(0.0f),
                   glm::vec2(static_cast<float>(d.Width()), static_cast<float>(d.Height())));
    if (p == touch_->position) return;
    // Motions between two frames add up: 3 pixels and then 4 reach the engine as one delta of 7.
    touch_->deltaPosition += p - touch_->position;
    touch_->position = p;
    // A press that has not been sent stays Began, so the engine does not see a move without its
    // start.
    if (touch_->phase != TouchPhase::Began) touch_->phase = TouchPhase::Moved;
}

void DesktopHost::TurnByKey() {
    Display& d = engine_->GetDisplay();
    // From either landscape the key goes to portrait, and from any other orientation to
    // landscape-left.
    const bool toLandscape = !IsLandscape(d.Orientation());
    const ScreenOrientation target =
        toLandscape ? ScreenOrientation::LandscapeLeft : ScreenOrientation::Portrait;
    if (!d.AutoRotateAllowed(target)) {
        Print(std::string("L: this screen stays ") + OrientationWord(d.Orientation()) +
              "; it does not turn to " + OrientationWord(target));
        return;
    }
    d.HostSetOrientation(target);
    FollowOrientation();
}

// --- Frames ---

void DesktopHost::FeedSensors() {
    Engine& e = *engine_;
    // Read once, so that gyroscope, gravity and compass agree on the same pose.
    const PhoneReadings r = pose_.Readings();
    e.Gyro().HostSetAttitude(r.attitude, e.Time());
    e.Gyro().HostSetGravity(r.gravity, e.Time());
    e.GetCompass().HostSetReading(r.headingDegrees, r.headingDegrees, r.field, e.Time());
}

// Sends the touch as it stands, then sets the phase that the next step sees if nothing else
// happens. A click pressed and released between two frames goes out as Began, then as Ended one
// step later, and is then forgotten.
void DesktopHost::FeedTouch() {
    if (!touch_) return;
    engine_->QueueTouches({*touch_});
    // The delta covers one step only, so it starts again from zero once sent.
    touch_->deltaPosition = {0.0f, 0.0f};
    if (touch_->phase == TouchPhase::Ended) {
        touch_.reset();
    } else if (liftPending_) {
        touch_->phase = TouchPhase::Ended;
        liftPending_ = false;
    } else {
        touch_->phase = TouchPhase::Stationary;
    }
}

void DesktopHost::StepOnce() {
    Engine& e = *engine_;
    // Real time since Run began. The feed is polled on this clock and not on the engine's, so a
    // replay keeps its pace when the engine falls behind.
    const double seconds = static_cast<double>(SDL_GetPerformanceCounter() - startCounter_) /
                           static_cast<double>(SDL_GetPerformanceFrequency());
    if (feed_) {
        if (std::optional<LocationData> fix = feed_->Poll(seconds)) {
            fix->timestamp = e.LocalClock();  // the phone stamps fixes with its own clock
            // The arrow keys walk on from the feed's latest position.
            walk_ = KeyboardWalk({fix->longitude, fix->latitude});
            HandFix(*fix, feed_->Describe());
        } else if (seconds >= nextStatusRefresh_ && source_ != "keyboard") {
            // Between fixes the feed's description is refreshed at most every half second, unless
            // the last fix came from the keyboard, whose status line then stays.
            source_ = feed_->Describe();
            status_ = StatusLineText(fix_, source_);
        }
        if (seconds >= nextStatusRefresh_) nextStatusRefresh_ = seconds + StatusRefreshSeconds;
    }
    if (outbox_) outbox_->Pump();
    opener_.Reap(e.GetLog());
    FeedSensors();
    FeedTouch();
    e.QueueInput([this](Engine& engine) { pointer_.Update(engine); });
    e.Step();
    Drain();
    // Comes after the step because the guide may have turned the screen during it; the next draw
    // then uses the new size.
    FollowOrientation();
}

// The window turns when the screen's orientation family changes, whoever turned it; the
// simulated phone is then held that way too.
void DesktopHost::FollowOrientation() {
    Display& d = engine_->GetDisplay();
    const bool landscape = IsLandscape(d.Orientation());
    // Both landscape orientations count as one here, so a change between them leaves the window
    // and the touch alone.
    if (landscape == shownLandscape_) return;
    shownLandscape_ = landscape;
    d.HostSetDevice(landscape ? DeviceOrientation::LandscapeLeft : DeviceOrientation::Portrait);
    pose_.SetLandscape(landscape);
    touch_.reset();  // the finger does not survive the turn
    liftPending_ = false;
    // The dropped touch is never sent as Ended, so the pointer has to forget its press here.
    pointer_.Reset();
    window_.Turn({d.Width(), d.Height()});
}

// Fixes from the keyboard and from the feed both pass through here, which keeps the engine's
// position and the status line in step.
void DesktopHost::HandFix(LocationData fix, std::string source) {
    engine_->Location().HostSetData(fix);
    fix_ = fix;
    source_ = std::move(source);
    status_ = StatusLineText(fix_, source_);
    if (options_.printFixes) Print("fix: " + status_);
}

// --- Drawing ---

void DesktopHost::Draw() {
    Engine& e = *engine_;
    const Display& d = e.GetDisplay();
    const PixelBox2 area = window_.PhoneAreaFor({d.Width(), d.Height()});
    Component* held = nullptr;
    if (touch_) {
        // A control counts as held while the press began on it and the finger is still over it:
        // sliding off lets it go, sliding back holds it again.
        held = pointer_.HitTest(e, touchStart_);
        if (held && pointer_.HitTest(e, touch_->position) != held) held = nullptr;
    }
    // The span points at a local variable, so it is good only until Draw returns.
    renderer_->SetHeldControls(held ? std::span<Component* const>(&held, 1)
                                    : std::span<Component* const>());
    bool drawn =
        area.width > 0 && area.height > 0 && renderer_->DrawFrame(e, area.width, area.height);
    // Said once and not on every frame. An area without width is no failure and is not reported.
    if (!drawn && area.width > 0 && !drawProblemShown_) {
        drawProblemShown_ = true;
        Print("the frame cannot be drawn: " + renderer_->LastError());
    }
    // A frame that failed is still presented, with framebuffer 0 and an empty area. The status
    // line follows, so that presenting does not cover it.
    window_.Present(drawn ? renderer_->Context()->Framebuffer() : 0, drawn ? area : PixelBox2{});
    const WindowSize drawable = window_.Drawable();
    if (!renderer_->DrawStatusLine(status_, 0, drawable.width, drawable.height,
                                   window_.BandPixels()) &&
        drawn && !drawProblemShown_) {
        drawProblemShown_ = true;
        Print("the status line cannot be drawn: " + renderer_->LastError());
    }
    // Taken after the status line, so that the picture includes it, and before the swap, after
    // which the back buffer's contents are undefined.
    if (screenshotWanted_) {
        screenshotWanted_ = false;
        SaveScreenshot();
    }
    window_.Swap();
}

void DesktopHost::SaveScreenshot() {
    RgbaImage image;
    std::string error;
    const std::filesystem::path path = ScreenshotPath();
    // The file is written only if the pixels could be read, so the error belongs to the first call
    // that failed.
    if (!window_.ReadPixels(image, error) || !WritePng(path.string(), image, false, error)) {
        Print("screenshot failed: " + error);
        return;
    }
    Print("screenshot " + path.string() + " (" + std::to_string(image.width) + "x" +
          std::to_string(image.height) + ")");
}

// --- What the guide produced ---

void DesktopHost::Print(const std::string& line) {
    // Lines are stamped with the engine's time, or 0 before there is an engine.
    const double t = engine_ ? engine_->Time() : 0.0;
    std::cout << '[' << FormatDouble(t) << "s] " << line << '\n';
    // Flushed so that each line shows at once even when the output goes to a pipe or a file.
    std::cout.flush();
}

void DesktopHost::Drain() {
    if (!engine_) return;
    for (const OutputEvent& e : engine_->Out().Drain()) {
        Echo(e);
        if (e.kind == "sound") PlaySound(e.data);
        if (e.kind == "url")
            opener_.Open(Text(e.data, "url"), engine_->Deployment().allowedSchemes,
                         engine_->GetLog());
    }
}

// Prints one line for each kind listed and nothing for others. Sounds and addresses are only
// announced here; Drain acts on them afterwards.
void DesktopHost::Echo(const OutputEvent& e) {
    if (e.kind == "log")
        Print(Text(e.data, "text"));
    else if (e.kind == "screen")
        Print("screen: " + Text(e.data, "name") + " (" + Text(e.data, "mode") + ")");
    else if (e.kind == "sound")
        Print("sound: " + Text(e.data, "name") + " (" + Text(e.data, "clip") + ")");
    else if (e.kind == "orientation")
        Print("orientation: " + Text(e.data, "name"));
    else if (e.kind == "url")
        Print("open address: " + Text(e.data, "url"));
    else if (e.kind == "url-refused")
        Print("address refused: " + AddressForDisplay(Text(e.data, "url")));
    else if (e.kind == "capture")
        Print("capture: " + Text(e.data, "path"));
}

void DesktopHost::PlaySound(const nlohmann::json& data) {
    if (!audio_.IsOpen()) return;
    const std::string clip = Text(data, "clip");
    float volume = 1.0f;
    // The volume is looked up when the event is drained; if the object is gone or has no source by
    // then, the clip plays at full volume.
    if (SceneObject* o = engine_->Find(Text(data, "name")))
        if (const auto* source = o->GetComponent<AudioSource>()) volume = source->volume;
    std::string problem;
    const auto file = engine_->Resources().Locate(clip, {".wav"});
    if (!file) {
        problem = "sound \"" + clip + "\": no such WAV file in the resources";
    } else if (audio_.Play(*file, volume, problem)) {
        return;
    }
    // Play leaves the problem empty for a file that failed before, and the set remembers clips
    // already reported, so a missing file asked for on every tap is logged once.
    if (!problem.empty() && soundProblems_.insert(clip).second) engine_->GetLog().Warn(problem);
}

int RunDesktopGuide(const Registry& registry, const GuideProbe& probe, DesktopOptions options) {
    // The host is a local, so window, engine and SDL are released before the status reaches the
    // caller.
    DesktopHost host(registry, probe, std::move(options));
    return host.Run();
}

}  // namespace vesmara
