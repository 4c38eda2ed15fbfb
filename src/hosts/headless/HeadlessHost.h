// HeadlessHost: runs the guide without a window on a deterministic clock. It keeps what the
// phone reports (sensors, screen, network, permissions) across runs, makes a new engine for
// each launch on the same preference file, and records everything the guide produces: the
// trace file, the optional echo on standard output, and the records that expectations check.
//
// Services it puts in place at each launch, beyond the engine's own:
// - the deployment settings (`deployment`, else the built-in ones); a refused file is one log
//   line at each start, and the defaults apply;
// - the analytics client over an outbox file (`outbox`, else beside the preference file),
//   uploading only when the settings name a collector; its log lines are pumped every frame;
// - the phone's allowed address schemes from the settings;
// - a location feed (`gpx`, or `gpsd`) whose fixes replace the scripted fix as they come. A
//   replay follows the simulated clock; with gpsd the frames keep to real time, since its fixes
//   come in real time.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hosts/feeds/LocationFeed.h"
#include "hosts/headless/GuideProbe.h"
#include "hosts/headless/Trace.h"
#include "platform/analytics_outbox.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace vesmara {

struct HeadlessOptions {
    std::filesystem::path assets;
    std::filesystem::path prefs;
    std::string trace;  // empty: no trace file
    int fps = 60;
    bool echo = false;                 // print screen changes and log lines as they happen
    std::filesystem::path deployment;  // deployment settings; empty: the built-in ones
    std::filesystem::path outbox;      // analytics outbox; empty: OutboxPathFor(prefs)
    UploadTuning upload;               // the outbox's upload timing
    std::filesystem::path gpx;         // a walk to replay; empty: none
    double speed = 1.0;                // the replay's speed (> 0)
    std::optional<std::string> gpsd;   // "HOST:PORT" of a gpsd daemon ("" its default)
};

// The outbox beside a preference file: "<prefs>.outbox".
std::filesystem::path OutboxPathFor(const std::filesystem::path& prefs);

// What the phone reports, kept across runs and handed to each new engine.
struct PhoneState {
    LocationStartBehaviour locationBehaviour = LocationStartBehaviour::Ready;
    double locationSlowSeconds = 0.0;
    bool locationEnabled = true;
    bool permissionGranted = true;
    LocationData fix;
    bool network = true;
    int32_t language = 10;
    std::set<std::string> installed;
    int width = 1080, height = 2280;
    std::optional<glm::vec4> safeArea;
    ScreenOrientation orientation = ScreenOrientation::Portrait;
    bool displayPending = true;  // size or orientation set since they were last handed over
    DeviceOrientation device = DeviceOrientation::Portrait;
    bool gyroAvailable = true, compassAvailable = true;
    glm::quat attitude{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 gravity{0.0f, -1.0f, 0.0f};
    float magnetic = 0.0f, trueHeading = 0.0f;
    glm::vec3 raw{0.0f};
    std::optional<double> clock;  // local clock as set, or as it stood when the last run ended
    DependencyStatus analyticsCheck = DependencyStatus::Available;
};

// A record with a cursor, for expectations that match in order.
struct CursorList {
    std::vector<std::string> items;
    size_t cursor = 0;
    void Clear() { items.clear(), cursor = 0; }
};

struct VisitRecords {
    CursorList log;
    CursorList analytics;  // current-screen reports
    CursorList urls;
    std::vector<int> permissionRequests;
    std::vector<std::string> files;  // written by the guide (captures)
    std::vector<std::string> scans;
    std::map<std::string, int> sounds;  // plays by source name
    int alarms = 0;
    int screenLoads = 0;  // screen loads seen so far
};

class HeadlessHost final : public PreferenceObserver {
public:
    HeadlessHost(const Registry& registry, const GuideProbe& probe, HeadlessOptions options);
    ~HeadlessHost() override;

    // Why the options' location feed was refused (the file or address), empty when it was not.
    const std::string& FeedError() const { return feedError_; }
    const LocationFeed* Feed() const { return feed_.get(); }
    // The running client over the outbox; null while the guide is not running.
    OutboxAnalytics* Analytics() { return outbox_; }
    const DeploymentConfig& Deployment() const { return deployment_; }

    bool Running() const { return engine_ != nullptr; }
    Engine* GetEngine() { return engine_.get(); }
    const GuideProbe& Probe() const { return probe_; }
    const HeadlessOptions& Options() const { return options_; }
    PhoneState& Phone() { return phone_; }
    VisitRecords& Records() { return records_; }
    PreferenceFile* Prefs() { return prefs_.get(); }

    // Starts a new run: a new engine on the preference file, the first screen and frame 0.
    // Returns an error text, empty on success.
    std::string Launch();
    void Quit();  // pause and quit steps, the store writes itself, the run ends
    void Kill();  // the run ends at once; nothing more is written
    void Frames(int64_t count);
    // One finger, in screen pixels from the bottom-left corner. A press on a button or toggle
    // counts when the finger goes up over the control it went down on.
    void TouchDown(glm::vec2 position);
    void TouchMove(glm::vec2 position);
    void TouchUp();
    // The controls a finger is down on, drawn pressed.
    void HeldControls(std::vector<Component*>& out) const { pointer_.HeldControls(out); }
    void ApplyPhone();  // hands the phone state to the running engine
    double LocalClockNow() const;
    void Drain();  // records and traces what the guide produced

    // --- PreferenceObserver ---
    void OnPreferenceSet(std::string_view key, std::string_view valueText) override;
    void OnPreferenceFlush(bool ok) override;
    void OnPreferenceProblem(std::string_view message) override;

private:
    void Record(const OutputEvent& e);
    void Echo(const OutputEvent& e);
    void TraceEvent(const std::string& kind, const nlohmann::json& data);
    void PollFeed();
    void KeepToRealTime();
    void CloseAnalytics();  // the outbox client goes first, so that its last lines are drained

    const Registry& registry_;
    const GuideProbe& probe_;
    HeadlessOptions options_;
    ResourceStore resources_;
    PhoneState phone_;
    VisitRecords records_;
    TraceWriter trace_;
    std::unique_ptr<PreferenceFile> prefs_;
    std::unique_ptr<Engine> engine_;
    std::vector<std::pair<LogLevel, std::string>> pending_;  // lines from before the engine exists
    std::optional<TouchPoint> touch_;  // the finger, while down (or lifting this frame)
    PointerSystem pointer_;            // turns the touches into presses and scrolls
    DeploymentConfig deployment_;
    std::string deploymentError_;        // a refused settings file, logged at each launch
    OutboxAnalytics* outbox_ = nullptr;  // owned by the engine
    Log hostLog_;                        // the feed's lines, passed on to the running engine's log
    std::unique_ptr<LocationFeed> feed_;
    std::string feedError_;
    int64_t hostFrames_ = 0;  // frames run in all runs: the feed's clock
    std::optional<std::chrono::steady_clock::time_point> realStart_;  // of frame 0, with gpsd
};

}  // namespace vesmara
