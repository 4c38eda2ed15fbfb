// Engine: the frame loop, the loaded screens and their object trees, and the device services.
//
// One frame, in this order (Engine::Step):
//   1. input events queued by the host (button presses, touches through the pointer system)
//   2. start steps not yet run, then the fixed steps due (FixedStepSeconds each)
//   3. start steps not yet run, then per-frame steps
//   4. frame tasks whose wait is over
//   5. delayed calls that are due
//   6. end-of-frame waits
//   7. destroys requested this frame
//   8. the screen load requested this frame (the last replacing request wins; objects marked
//      to survive stay)
// Creation and enable steps run when an object becomes active; destroy steps when it goes.
// The host owns the loop: it feeds services, calls Step, then drains the outbox.
//
// Sections: services · time · screens · objects and finding · tasks and delayed calls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/analytics.h"
#include "platform/binding.h"
#include "platform/deployment.h"
#include "platform/display.h"
#include "platform/location.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/outbox.h"
#include "platform/phone.h"
#include "platform/prefs.h"
#include "platform/resources.h"
#include "platform/sensors.h"
#include "platform/task.h"

namespace vesmara {

inline constexpr double FixedStepSeconds = 0.02;

enum class LoadMode { Replace, Additive };

struct EngineOptions {
    int framesPerSecond = 60;
};

class Engine {
public:
    Engine(const Registry& registry, ResourceStore& resources, PreferenceStore& prefs,
           EngineOptions options = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine of this thread's run (the one most recently made and not yet gone).
    static Engine& Current();
    static Engine* CurrentOrNull();

    // --- Lifecycle (host side) ---
    // Loads the first screen at once; false (with a log line) when its data is bad.
    bool Launch(std::string_view firstScreen);
    void Step();              // one whole frame, in the order above
    void Pause(bool paused);  // the application is paused or resumed
    void Quit();              // quit steps run; the preference store writes itself
    // Runs in the input phase of the next frame (a button press, a pointer event).
    void QueueInput(std::function<void(Engine&)> action);
    // The touches the next frame sees (they last that one frame).
    void QueueTouches(std::vector<TouchPoint> touches);

    // --- Services ---
    Log& GetLog() { return log_; }
    Outbox& Out() { return out_; }
    Display& GetDisplay() { return display_; }
    LocationService& Location() { return location_; }
    Gyroscope& Gyro() { return gyro_; }
    Compass& GetCompass() { return compass_; }
    TouchInput& Touch() { return touch_; }
    PhoneServices& Phone() { return phone_; }
    AnalyticsClient& Analytics() { return *analytics_; }
    // The host may put a real client in place before launch.
    void HostSetAnalytics(std::unique_ptr<AnalyticsClient> client) {
        analytics_ = std::move(client);
    }
    // The deployment's addresses and identifiers (built-in defaults unless the host set a file's).
    const DeploymentConfig& Deployment() const { return deployment_; }
    // Also sets the schemes the phone may open to the deployment's.
    void HostSetDeployment(DeploymentConfig config) {
        deployment_ = std::move(config);
        phone_.SetAllowedSchemes(deployment_.allowedSchemes);
    }
    PreferenceStore& Prefs() { return prefs_; }
    ResourceStore& Resources() { return resources_; }
    const Registry& Types() const { return registry_; }

    // --- Time ---
    double Time() const { return time_; }  // seconds of simulated time at this frame
    float DeltaTime() const { return static_cast<float>(1.0 / fps_); }
    int64_t FrameCount() const { return frame_; }
    int FramesPerSecond() const { return fps_; }
    bool InFixedStep() const { return inFixedStep_; }
    // The phone's local date and time, in seconds since 1970-01-01 00:00:00 (local time, read as
    // if it were UTC); it advances with the simulated clock.
    double LocalClock() const { return clockBase_ + time_; }
    void HostSetLocalClock(double seconds) { clockBase_ = seconds - time_; }

    // --- Screens ---
    // Takes effect at the end of this frame (or at once, between frames, for the host).
    void LoadScreen(std::string_view name, LoadMode mode);
    const std::string& LaunchScreenName() const { return launchScreen_; }
    const std::string& ActiveScreenName() const;
    bool SetActiveScreen(std::string_view name);  // false when no loaded screen has that name
    std::vector<std::string> LoadedScreenNames() const;
    bool HasPendingLoad() const { return !pendingLoads_.empty(); }
    void ApplyPendingChanges();  // destroys and loads requested, outside a frame

    // --- Objects and finding ---
    // Makes an instance of the template at `path` under `parent` (top level of the active
    // screen when null). Null, with one log line, when there is no such template or its data
    // is bad.
    SceneObject* Instantiate(std::string_view path, SceneObject* parent);
    SceneObject* CreateObject(std::string name, SceneObject* parent = nullptr);
    void Destroy(SceneObject* object);  // at the end of the frame
    void Destroy(Component* component);
    void DontDestroyOnLoad(SceneObject* object);
    // The first active object with this name ("A/B" walks children by name from a top-level
    // object named A).
    SceneObject* Find(std::string_view nameOrPath) const;
    SceneObject* FindIncludingInactive(std::string_view nameOrPath) const;
    template <class T>
    T* FindObjectOfType() const {
        for (Component* c : components_)
            if (c && !c->Destroyed() && c->IsActiveAndEnabled())
                if (auto* t = dynamic_cast<T*>(c)) return t;
        return nullptr;
    }
    // Live components of a type name (exact type), in creation order, active or not.
    std::vector<Component*> ComponentsOfType(std::string_view typeName, bool activeOnly) const;
    const std::vector<std::shared_ptr<SceneObject>>& Roots() const { return roots_; }

    // --- Tasks and delayed calls (used through Component) ---
    void StartTask(Component& owner, FrameTask task);
    void StopTasks(const Component& owner);
    void Invoke(Component& owner, std::string_view operation, float seconds);
    void CancelInvokes(const Component& owner);
    size_t TaskCount() const;

    // Internal: object lifecycle hooks used by SceneObject and the screen builder.
    void Attach(const std::shared_ptr<SceneObject>& root, SceneObject* parent);
    void AddRoot(const std::shared_ptr<SceneObject>& root);  // an attached object to the top
    void DetachRoot(SceneObject* root);
    void RegisterComponent(Component& c);
    void ActivateTree(SceneObject& o);
    void DeactivateTree(SceneObject& o);
    // A component may have become ready for its start step (made, shown or enabled): the next
    // start pass looks; passes are skipped while nothing has changed.
    void StartsMayBeDue() { startsDue_ = true; }
    // The components that may have steps of their own changed (one started, was registered or
    // destroyed, or turned out to have none): the step lists are rebuilt before they are used.
    void StepsMayHaveChanged() { steppersStale_ = true; }
    int ActiveScreenId() const { return activeScreen_; }

private:
    struct TaskEntry {
        std::weak_ptr<Component> owner;
        const Component* raw = nullptr;
        FrameTask::Handle handle;
        WaitKind kind = WaitKind::None;
        double due = 0.0;
        int64_t frameQueued = 0;
        bool dead = false;
    };
    struct InvokeEntry {
        std::weak_ptr<Component> owner;
        const Component* raw = nullptr;
        const std::function<void(Component&)>* handler = nullptr;
        double due = 0.0;
        uint64_t order = 0;
    };
    struct LoadedScreen {
        int id;
        std::string name;
    };
    struct PendingLoad {
        std::string name;
        LoadMode mode;
    };

    void RunInput();
    void RunStarts();
    void RunFixedSteps();
    void RunFrameSteps();
    void RebuildSteppers();
    void RunTasks(bool endOfFrame);
    void ResumeTask(TaskEntry& e);
    void RunInvokes();
    void RunDestroys();
    void RunLoads();
    bool LoadScreenNow(const std::string& name, LoadMode mode);
    void DestroyNow(SceneObject& o);
    void DestroyComponentNow(Component& c);
    void RemoveRoot(SceneObject* o);
    void Compact();
    SceneObject* FindIn(std::string_view nameOrPath, bool activeOnly) const;

    const Registry& registry_;
    ResourceStore& resources_;
    PreferenceStore& prefs_;
    Engine* previous_ = nullptr;
    int fps_ = 60;
    int64_t frame_ = -1;
    double time_ = 0.0;
    double clockBase_ = 1774173600.0;  // 2026-03-22 10:00:00
    int64_t fixedSteps_ = 0;
    bool inFixedStep_ = false;
    bool quitting_ = false;

    Log log_;
    Outbox out_;
    Display display_;
    LocationService location_;
    Gyroscope gyro_;
    Compass compass_;
    TouchInput touch_;
    PhoneServices phone_;
    std::unique_ptr<AnalyticsClient> analytics_;
    DeploymentConfig deployment_;

    std::string launchScreen_;
    std::vector<LoadedScreen> screens_;
    int activeScreen_ = 0;
    int nextScreenId_ = 1;
    std::vector<PendingLoad> pendingLoads_;
    std::vector<std::shared_ptr<SceneObject>> roots_;
    std::vector<Component*> components_;
    bool componentsRemoved_ = false;
    bool startsDue_ = true;
    std::vector<ObjectRef> destroyQueue_;
    std::vector<Ref<Component>> componentDestroyQueue_;
    std::vector<TaskEntry> tasks_;
    std::vector<InvokeEntry> invokes_;
    uint64_t invokeOrder_ = 0;
    std::vector<std::function<void(Engine&)>> input_;
    std::vector<std::function<void(Engine&)>> inputRunning_;
    std::vector<TouchPoint> pendingTouches_;
    bool touchesQueued_ = false;
    std::vector<Component*> frameList_;  // reused each frame: no allocation in steady state
    // Started components, in creation order, not yet known to lack a fixed (or per-frame) step:
    // the only ones the step loops look at. Whether each is shown and enabled is asked when it
    // is its turn.
    std::vector<Component*> fixedSteppers_;
    std::vector<Component*> frameSteppers_;
    bool steppersStale_ = true;
    int logListener_ = 0;
};

template <class T>
T& SceneObject::AddComponent() {
    return *static_cast<T*>(AddComponentByType(engine_->Types().template Of<T>()));
}

// The services of the current run, for code that has no component at hand.
inline Engine& Platform() {
    return Engine::Current();
}

}  // namespace vesmara
