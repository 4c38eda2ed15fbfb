/*
 * Drives one engine at a time through a scripted visit, frame by frame. Launch builds the engine
 * over the preference file, gives it the settings, an analytics client and the phone state, and
 * steps frame 0; Frames then repeats one round of feed, outbox, touch, step and drain. Output
 * events leave the engine through Drain, which passes them on to the records, the trace and the
 * echo, so it has to run before an engine is let go. Phone state, feed and frame count belong to
 * the host and outlive the engine, which lets a script quit and launch again.
 */
#include "hosts/headless/HeadlessHost.h"

#include <cstdio>
#include <iostream>
#include <thread>

#include "platform/capture.h"
#include "platform/format.h"
#include "platform/ui.h"
#include "render/Renderer.h"

namespace vesmara {

// Problems found here do not stop construction: an unwritable trace goes to standard error,
// refused settings wait for the log of each launch, and a refused feed leaves its reason in
// feedError_.
HeadlessHost::HeadlessHost(const Registry& registry, const GuideProbe& probe,
                           HeadlessOptions options)
    : registry_(registry),
      probe_(probe),
      options_(std::move(options)),
      resources_(options_.assets) {
    if (!options_.trace.empty() && !trace_.Open(options_.trace))
        std::fprintf(stderr, "cannot write the trace file %s\n", options_.trace.c_str());
    if (!options_.deployment.empty()) {
        DeploymentLoad load = LoadDeploymentConfig(options_.deployment);
        deployment_ = std::move(load.config);
        if (!load.error.empty())
            deploymentError_ =
                "deployment settings refused, the built-in ones apply: " + load.error;
    }
    // Added before the feed is opened, so that lines logged while opening it are caught. Until an
    // engine exists they wait in pending_, and Launch writes them out.
    hostLog_.AddListener([this](LogLevel level, std::string_view line) {
        if (engine_)
            engine_->GetLog().Write(line, level);
        else
            pending_.emplace_back(level, line);
    });
    // When both sources are given neither is opened: feed_ stays null and only the error is set.
    LocationFeedResult opened;
    if (!options_.gpx.empty() && options_.gpsd)
        opened.error = "a walk to replay and a gpsd daemon cannot both feed the fix";
    else if (!options_.gpx.empty())
        opened = OpenGpxFeed(options_.gpx, options_.speed, hostLog_);
    else if (options_.gpsd)
        opened = OpenGpsdFeed(*options_.gpsd, hostLog_);
    feed_ = std::move(opened.feed);
    feedError_ = std::move(opened.error);
}

// The screen writer is set outside this object, so it is cleared first. The engine was built over
// *prefs_ and therefore goes before the store; outbox_ points at something the engine owned.
HeadlessHost::~HeadlessHost() {
    HostSetScreenWriter({});
    engine_.reset();
    outbox_ = nullptr;
    prefs_.reset();
    feed_.reset();
}

std::filesystem::path OutboxPathFor(const std::filesystem::path& prefs) {
    return prefs.string() + ".outbox";
}

std::string HeadlessHost::Launch() {
    if (engine_) return "the guide is already running (quit or kill it first)";
    // The log starts afresh with each run, cursor included. The other records carry on, so counts
    // of sounds, alarms or permission requests include earlier runs.
    records_.log.Clear();
    // The store reports to this host from here on, while engine_ is still null: problems then go
    // to pending_, and traced events get frame 0 and time 0.
    prefs_ = std::make_unique<PreferenceFile>(options_.prefs, this);
    EngineOptions eo;
    eo.framesPerSecond = options_.fps;
    engine_ = std::make_unique<Engine>(registry_, resources_, *prefs_, eo);
    // The phone's clock runs on between runs; set once here, not again with each setting.
    if (phone_.clock) engine_->HostSetLocalClock(*phone_.clock);
    // A finger left down by the last run must not reach the new one, and real-time pacing is
    // measured again from this run's first frame.
    pointer_.Reset();
    touch_.reset();
    realStart_.reset();
    if (!deploymentError_.empty()) engine_->GetLog().Error(deploymentError_);
    for (const auto& [level, line] : pending_) engine_->GetLog().Write(line, level);
    pending_.clear();
    engine_->HostSetDeployment(deployment_);
    auto client = std::make_unique<OutboxAnalytics>(
        engine_->Out(), engine_->GetLog(),
        options_.outbox.empty() ? OutboxPathFor(options_.prefs) : options_.outbox, deployment_,
        options_.upload);
    // Keep the plain pointer before the move: Frames pumps the client through it while the engine
    // owns it.
    outbox_ = client.get();
    engine_->HostSetAnalytics(std::move(client));
    // Forces size and orientation onto the new engine even if no script changed them since the
    // last run. This comes before the first screen is launched, so that the screen starts on the
    // right display.
    phone_.displayPending = true;
    ApplyPhone();
    // Captures: the camera folder lies beside the preference file, and the frame is drawn
    // offscreen by a renderer of the host's own, made at the first capture.
    engine_->Phone().HostSetCameraFolder(options_.prefs.string() + ".storage/DCIM/Camera");
    // A writer already in place is left alone, so a second launch keeps this one and its renderer.
    // The display size is read at each capture and follows a turned screen.
    if (!HasScreenWriter())
        HostSetScreenWriter([renderer = std::shared_ptr<Renderer>()](
                                Engine& e, const std::string& path, std::string& error) mutable {
            if (!renderer) renderer = std::make_shared<Renderer>();
            const Display& d = e.GetDisplay();
            return renderer->Screenshot(e, d.Width(), d.Height(), path, error);
        });
    const bool ok = engine_->Launch(probe_.FirstScreen());
    // Drained before the result is looked at, so that what a failed load logged is still recorded.
    Drain();
    if (!ok) {
        CloseAnalytics();
        engine_.reset();
        prefs_.reset();
        return std::string("the first screen \"") + probe_.FirstScreen() + "\" does not load";
    }
    Frames(1);  // frame 0
    return "";
}

void HeadlessHost::Quit() {
    if (!engine_) return;
    // The clock is carried over only if a script has set one; otherwise the next engine starts on
    // its own.
    if (phone_.clock) phone_.clock = engine_->LocalClock();
    engine_->Pause(true);
    engine_->Quit();
    Drain();
    CloseAnalytics();
    engine_.reset();
    prefs_.reset();
}

// Unlike Quit, this gives the guide no pause or quit step and does not swap the analytics client.
// What was already produced is still recorded.
void HeadlessHost::Kill() {
    if (!engine_) return;
    if (phone_.clock) phone_.clock = engine_->LocalClock();
    Drain();
    outbox_ = nullptr;
    engine_.reset();
    prefs_.reset();
}

void HeadlessHost::CloseAnalytics() {
    if (!engine_ || !outbox_) return;
    outbox_ = nullptr;
    // Putting a plain client in its place releases the outbox client while the engine's output
    // still exists, so the Drain below can pick up its closing lines.
    engine_->HostSetAnalytics(std::make_unique<AnalyticsClient>(engine_->Out()));
    Drain();
}

void HeadlessHost::Frames(int64_t count) {
    for (int64_t i = 0; i < count && engine_; ++i) {
        KeepToRealTime();
        PollFeed();
        if (outbox_) outbox_->Pump();
        // Began, Moved and Ended each last one frame. Touch down, three frames, touch up and one
        // frame give Began, Stationary, Stationary, Ended; the finger is dropped after Ended is
        // queued.
        if (touch_) {
            engine_->QueueTouches({*touch_});
            touch_->deltaPosition = {0.0f, 0.0f};
            if (touch_->phase == TouchPhase::Ended)
                touch_.reset();
            else
                touch_->phase = TouchPhase::Stationary;
        }
        engine_->QueueInput([this](Engine& e) { pointer_.Update(e); });
        engine_->Step();
        ++hostFrames_;
        Drain();
    }
}

// --- Location feed ---

void HeadlessHost::PollFeed() {
    if (!feed_) return;
    // Counted before this frame is added: at 60 fps the 91st frame polls at 90 / 60 = 1.5 s. The
    // count runs on across launches, so a replay does not start over.
    const double seconds = static_cast<double>(hostFrames_) / options_.fps;
    if (std::optional<LocationData> fix = feed_->Poll(seconds)) {
        // Kept in the phone state too, or the next ApplyPhone would put an older fix back.
        phone_.fix = *fix;
        phone_.fix.timestamp = LocalClockNow();  // on the phone's clock, as a scripted fix
        engine_->Location().HostSetData(phone_.fix);
    }
}

// A live feed's fixes come in real time, so the frames wait for it: frame N of a run starts no
// sooner than N / fps seconds after the run's first frame.
void HeadlessHost::KeepToRealTime() {
    if (!feed_ || !options_.gpsd) return;
    using Clock = std::chrono::steady_clock;
    const auto frame = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(hostFrames_) / options_.fps));
    // The start is set back by the frames already run, so the first frame after a launch is due at
    // once. After 600 frames at 60 fps it lies 10 s in the past. A late frame does not sleep.
    if (!realStart_) realStart_ = Clock::now() - frame;
    std::this_thread::sleep_until(*realStart_ + frame);
}

void HeadlessHost::TouchDown(glm::vec2 position) {
    if (engine_) touch_ = TouchPoint{0, position, {0.0f, 0.0f}, TouchPhase::Began};
}

// A frame has to run between TouchDown and this call, or Moved replaces Began before the engine
// gets it.
void HeadlessHost::TouchMove(glm::vec2 position) {
    if (!engine_ || !touch_) return;
    touch_->deltaPosition = position - touch_->position;
    touch_->position = position;
    touch_->phase = TouchPhase::Moved;
}

void HeadlessHost::TouchUp() {
    if (engine_ && touch_) touch_->phase = TouchPhase::Ended;
}

double HeadlessHost::LocalClockNow() const {
    return engine_ ? engine_->LocalClock() : phone_.clock.value_or(1774173600.0);
}

// Hands over the whole state, not just what changed, so it may be called after any setting.
// Without an engine the state simply waits for Launch.
void HeadlessHost::ApplyPhone() {
    if (!engine_) return;
    Engine& e = *engine_;
    LocationService& loc = e.Location();
    loc.HostSetBehaviour(phone_.locationBehaviour, phone_.locationSlowSeconds);
    loc.HostSetEnabledByUser(phone_.locationEnabled);
    loc.HostSetPermitted(phone_.permissionGranted);
    loc.HostSetData(phone_.fix);
    PhoneServices& ph = e.Phone();
    ph.HostGrant(kFineLocationPermission, phone_.permissionGranted);
    ph.HostSetNetwork(phone_.network ? NetworkReachability::ViaLocalArea
                                     : NetworkReachability::NotReachable);
    ph.HostSetLanguage(phone_.language);
    for (const std::string& p : phone_.installed) ph.HostInstall(p);
    Display& d = e.GetDisplay();
    // The screen's size and orientation are handed over at launch and when a script sets them,
    // never again in between: the guide turns the display itself.
    if (phone_.displayPending) {
        d.HostSetOrientation(phone_.orientation);
        d.HostSetSize(phone_.width, phone_.height);
        phone_.displayPending = false;
    }
    if (phone_.safeArea) d.HostSetSafeArea(*phone_.safeArea);
    d.HostSetDevice(phone_.device);
    e.Gyro().HostSetAvailable(phone_.gyroAvailable);
    e.Gyro().HostSetAttitude(phone_.attitude, e.Time());
    e.Gyro().HostSetGravity(phone_.gravity, e.Time());
    e.GetCompass().HostSetAvailable(phone_.compassAvailable);
    e.GetCompass().HostSetReading(phone_.magnetic, phone_.trueHeading, phone_.raw, e.Time());
    e.Analytics().HostSetCheck(phone_.analyticsCheck);
}

// --- Recording ---

void HeadlessHost::TraceEvent(const std::string& kind, const nlohmann::json& data) {
    // Clamped so that events from before the first step count as frame 0.
    const int64_t frame = engine_ ? std::max<int64_t>(engine_->FrameCount(), 0) : 0;
    const double t = engine_ ? engine_->Time() : 0.0;
    trace_.Write(frame, t, kind, data);
}

void HeadlessHost::Drain() {
    if (!engine_) return;
    for (const OutputEvent& e : engine_->Out().Drain()) {
        Record(e);
        TraceEvent(e.kind, e.data);
        if (options_.echo) Echo(e);
    }
}

namespace {
// A missing or non-text value gives an empty string, so an oddly shaped event does not throw.
std::string Text(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}
}  // namespace

void HeadlessHost::Record(const OutputEvent& e) {
    const auto& d = e.data;
    if (e.kind == "log") {
        records_.log.items.push_back(Text(d, "text"));
    } else if (e.kind == "screen") {
        ++records_.screenLoads;
    } else if (e.kind == "url") {
        records_.urls.items.push_back(Text(d, "url"));
    } else if (e.kind == "analytics") {
        // Other analytics calls reach the trace but not this list.
        if (Text(d, "call") == "screen") records_.analytics.items.push_back(Text(d, "screen"));
    } else if (e.kind == "permission") {
        if (auto c = d.find("code"); c != d.end() && c->is_number_integer())
            records_.permissionRequests.push_back(c->get<int>());
    } else if (e.kind == "capture") {
        records_.files.push_back(Text(d, "path"));
    } else if (e.kind == "scan") {
        records_.scans.push_back(Text(d, "path"));
    } else if (e.kind == "sound") {
        ++records_.sounds[Text(d, "name")];
        if (Text(d, "clip") == "Sounds/Alarm") ++records_.alarms;
    }
}

// Uses engine_ untested, which holds because Drain is the caller and returns early without an
// engine.
void HeadlessHost::Echo(const OutputEvent& e) {
    const std::string stamp = "[" + FormatDouble(engine_->Time()) + "s] ";
    if (e.kind == "log")
        std::cout << stamp << Text(e.data, "text") << '\n';
    else if (e.kind == "screen")
        std::cout << stamp << "screen: " << Text(e.data, "name") << " (" << Text(e.data, "mode")
                  << ")\n";
    std::cout.flush();
}

void HeadlessHost::OnPreferenceSet(std::string_view key, std::string_view valueText) {
    TraceEvent("pref", {{"key", std::string(key)}, {"value", std::string(valueText)}});
}

void HeadlessHost::OnPreferenceFlush(bool ok) {
    TraceEvent("flush", {{"ok", ok}});
}

void HeadlessHost::OnPreferenceProblem(std::string_view message) {
    if (engine_)
        engine_->GetLog().Warn(message);
    else
        pending_.emplace_back(LogLevel::Warning, message);
}

}  // namespace vesmara
