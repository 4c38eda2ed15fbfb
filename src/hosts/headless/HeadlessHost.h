// HeadlessHost: runs the guide without a window on a deterministic clock. It keeps what the
// phone reports (sensors, screen, network, permissions) across runs, makes a new engine for
// each launch on the same preference file, and records everything the guide produces: the
// trace file, the optional echo on standard output, and the records that expectations check.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hosts/headless/GuideProbe.h"
#include "hosts/headless/Trace.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace vesmara {

struct HeadlessOptions {
    std::filesystem::path assets;
    std::filesystem::path prefs;
    std::string trace;  // empty: no trace file
    int fps = 60;
    bool echo = false;  // print screen changes and log lines as they happen
};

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
    std::optional<double> clock;  // local clock at the moment it was set, with the run time then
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

    const Registry& registry_;
    const GuideProbe& probe_;
    HeadlessOptions options_;
    ResourceStore resources_;
    PhoneState phone_;
    VisitRecords records_;
    TraceWriter trace_;
    std::unique_ptr<PreferenceFile> prefs_;
    std::unique_ptr<Engine> engine_;
    std::vector<std::string> pendingProblems_;
    std::optional<TouchPoint> touch_;  // the finger, while down (or lifting this frame)
    PointerSystem pointer_;  // turns the touches into presses and scrolls  // preference problems
                             // before the engine exists
};

}  // namespace vesmara
