#include "platform/engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/detail/ScreenBuilder.h"

namespace vesmara {

namespace {
thread_local Engine* currentEngine = nullptr;

// Simulated time is frame / fps; waits compare with a little slack for rounding.
constexpr double kTimeSlack = 1e-9;

// Durations arrive as float seconds, and 0.1f is a little more than 0.1: a wait is due at the
// time its written value names, so the float's own rounding is allowed for.
double DueTime(double now, double seconds) {
    return now + seconds - std::abs(seconds) * (std::numeric_limits<float>::epsilon() / 2);
}
}  // namespace

Engine::Engine(const Registry& registry, ResourceStore& resources, PreferenceStore& prefs,
               EngineOptions options)
    : registry_(registry),
      resources_(resources),
      prefs_(prefs),
      previous_(currentEngine),
      fps_(options.framesPerSecond > 0 ? options.framesPerSecond : 60),
      display_(out_),
      location_(out_),
      phone_(out_),
      analytics_(std::make_unique<AnalyticsClient>(out_)) {
    currentEngine = this;
    phone_.SetAllowedSchemes(deployment_.allowedSchemes);
    registry_.ResetStatics();
    logListener_ = log_.AddListener([this](LogLevel level, std::string_view line) {
        out_.Emit("log", {{"level", LogLevelName(level)}, {"text", std::string(line)}});
    });
    frameList_.reserve(1024);
    fixedSteppers_.reserve(1024);
    frameSteppers_.reserve(1024);
    tasks_.reserve(256);
    invokes_.reserve(256);
}

Engine::~Engine() {
    for (TaskEntry& e : tasks_)
        if (e.handle) e.handle.destroy();
    tasks_.clear();
    invokes_.clear();
    // Objects go without their destroy steps: the run is over.
    roots_.clear();
    components_.clear();
    currentEngine = previous_;
}

Engine& Engine::Current() {
    if (!currentEngine) {
        std::fprintf(stderr, "no engine is running on this thread\n");
        std::abort();
    }
    return *currentEngine;
}

Engine* Engine::CurrentOrNull() {
    return currentEngine;
}

// --- Lifecycle ---

bool Engine::Launch(std::string_view firstScreen) {
    launchScreen_ = std::string(firstScreen);
    return LoadScreenNow(launchScreen_, LoadMode::Replace);
}

void Engine::Step() {
    ++frame_;
    time_ = static_cast<double>(frame_) / fps_;
    location_.HostSetTime(time_);
    location_.HostAdvance(time_);

    RunInput();
    RunStarts();
    RunFixedSteps();
    RunStarts();
    RunFrameSteps();
    RunTasks(false);
    RunInvokes();
    RunTasks(true);
    std::erase_if(tasks_, [](const TaskEntry& e) { return e.dead; });
    RunDestroys();
    RunLoads();
    Compact();
}

void Engine::Pause(bool paused) {
    frameList_.assign(components_.begin(), components_.end());
    for (Component* c : frameList_)
        if (c && !c->destroyed_ && c->created_) c->OnPause(paused);
    if (paused) prefs_.Flush();
}

void Engine::Quit() {
    quitting_ = true;
    frameList_.assign(components_.begin(), components_.end());
    for (Component* c : frameList_)
        if (c && !c->destroyed_ && c->created_) c->OnQuit();
    prefs_.Flush();
}

void Engine::QueueInput(std::function<void(Engine&)> action) {
    input_.push_back(std::move(action));
}

void Engine::QueueTouches(std::vector<TouchPoint> touches) {
    pendingTouches_ = std::move(touches);
    touchesQueued_ = true;
}

void Engine::RunInput() {
    if (touchesQueued_) {
        touch_.HostSetTouches(std::move(pendingTouches_));
        pendingTouches_.clear();
        touchesQueued_ = false;
    } else if (touch_.TouchCount() > 0) {
        touch_.HostSetTouches({});
    }
    if (input_.empty()) return;
    // Actions queued while these run wait for the next frame; both buffers keep their room.
    std::swap(input_, inputRunning_);
    for (auto& action : inputRunning_) action(*this);
    inputRunning_.clear();
}

void Engine::RunStarts() {
    // Only making, showing or enabling lets a component start, and each of them sets the flag;
    // one set during the pass (a start step showing an object) brings another pass.
    if (!startsDue_) return;
    startsDue_ = false;
    // Objects made by a start step get their own start in the same pass.
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i];
        if (c && !c->started_ && c->created_ && c->IsActiveAndEnabled()) {
            c->started_ = true;
            steppersStale_ = true;
            c->OnStart();
        }
    }
}

// The step loops take a copy of their list, so that steps may make, show or hide objects;
// a component left out of a list is one whose step would not run or would do nothing (not
// started, gone, or known to have no step of that kind). Starts happen outside the loops.
void Engine::RebuildSteppers() {
    fixedSteppers_.clear();
    frameSteppers_.clear();
    for (Component* c : components_) {
        if (!c || !c->started_) continue;
        if (!c->noFixedStep_) fixedSteppers_.push_back(c);
        if (!c->noFrameStep_) frameSteppers_.push_back(c);
    }
    steppersStale_ = false;
}

void Engine::RunFixedSteps() {
    while (static_cast<double>(fixedSteps_) * FixedStepSeconds <= time_ + kTimeSlack) {
        ++fixedSteps_;
        inFixedStep_ = true;
        if (steppersStale_) RebuildSteppers();
        frameList_.assign(fixedSteppers_.begin(), fixedSteppers_.end());
        for (Component* c : frameList_)
            if (c && c->started_ && c->IsActiveAndEnabled()) c->OnFixedStep();
        inFixedStep_ = false;
    }
}

void Engine::RunFrameSteps() {
    if (steppersStale_) RebuildSteppers();
    frameList_.assign(frameSteppers_.begin(), frameSteppers_.end());
    for (Component* c : frameList_)
        if (c && c->started_ && c->IsActiveAndEnabled()) c->OnFrame();
}

// --- Frame tasks ---

void Engine::StartTask(Component& owner, FrameTask task) {
    if (!task.Valid() || owner.destroyed_) return;
    tasks_.push_back({owner.WeakSelf(), &owner, task.Release(), WaitKind::None, 0.0, frame_});
    ResumeTask(tasks_.back());
}

void Engine::ResumeTask(TaskEntry& entry) {
    // While it runs a task waits for nothing (kind None), which keeps StopTasks from destroying
    // it under itself, or under a task it started. The entry may move while the task runs (it
    // can start tasks): find it again after.
    FrameTask::Handle h = entry.handle;
    entry.kind = WaitKind::None;
    h.resume();
    auto it = std::find_if(tasks_.begin(), tasks_.end(),
                           [h](const TaskEntry& e) { return e.handle == h; });
    if (it == tasks_.end()) return;
    if (it->dead || h.done()) {
        h.destroy();
        it->handle = {};
        it->dead = true;
        return;
    }
    const TaskWait& wait = h.promise().wait;
    it->kind = wait.kind;
    it->due = DueTime(time_, wait.seconds);
    it->frameQueued = frame_;
}

void Engine::RunTasks(bool endOfFrame) {
    const size_t count = tasks_.size();
    for (size_t i = 0; i < count && i < tasks_.size(); ++i) {
        TaskEntry& e = tasks_[i];
        if (e.dead) continue;
        if (e.owner.expired() || e.raw->destroyed_) {
            e.handle.destroy();
            e.handle = {};
            e.dead = true;
            continue;
        }
        bool due = false;
        if (endOfFrame)
            due = e.kind == WaitKind::EndOfFrame;
        else if (e.frameQueued < frame_)
            due = e.kind == WaitKind::NextFrame ||
                  (e.kind == WaitKind::Seconds && e.due <= time_ + kTimeSlack);
        if (due) ResumeTask(e);
    }
}

void Engine::StopTasks(const Component& owner) {
    // A task that is running goes when it next waits (ResumeTask); a waiting one goes now.
    for (TaskEntry& e : tasks_) {
        if (e.dead || e.raw != &owner) continue;
        e.dead = true;
        if (e.kind != WaitKind::None && e.handle) {
            e.handle.destroy();
            e.handle = {};
        }
    }
}

size_t Engine::TaskCount() const {
    return static_cast<size_t>(
        std::count_if(tasks_.begin(), tasks_.end(), [](const TaskEntry& e) { return !e.dead; }));
}

// --- Delayed calls ---

void Engine::Invoke(Component& owner, std::string_view operation, float seconds) {
    const auto* handler = owner.Type().FindHandler(operation);
    if (!handler) {
        log_.Error("Invoke: " + owner.TypeName() + " has no operation \"" + std::string(operation) +
                   "\"");
        return;
    }
    invokes_.push_back(
        {owner.WeakSelf(), &owner, handler, DueTime(time_, seconds), invokeOrder_++});
}

void Engine::CancelInvokes(const Component& owner) {
    std::erase_if(invokes_, [&owner](const InvokeEntry& e) { return e.raw == &owner; });
}

void Engine::RunInvokes() {
    // Earliest due first, then in the order asked; calls asked for during this phase wait for
    // the next frame.
    const uint64_t limit = invokeOrder_;
    for (;;) {
        auto best = invokes_.end();
        for (auto it = invokes_.begin(); it != invokes_.end(); ++it) {
            if (it->order >= limit || it->due > time_ + kTimeSlack) continue;
            if (best == invokes_.end() || it->due < best->due ||
                (it->due == best->due && it->order < best->order))
                best = it;
        }
        if (best == invokes_.end()) return;
        InvokeEntry entry = *best;
        invokes_.erase(best);
        if (entry.owner.expired() || entry.raw->destroyed_) continue;
        (*entry.handler)(*const_cast<Component*>(entry.raw));
    }
}

// --- Objects ---

void Engine::RegisterComponent(Component& c) {
    components_.push_back(&c);
    startsDue_ = true;
    steppersStale_ = true;
}

void Engine::Attach(const std::shared_ptr<SceneObject>& root, SceneObject* parent) {
    // Mark the tree as part of the scene and register its components, then run creation steps.
    auto mark = [this](auto&& self, SceneObject& o, int screen) -> void {
        o.attached_ = true;
        o.screenId_ = screen;
        for (const auto& c : o.components_) RegisterComponent(*c);
        for (const auto& child : o.children_) {
            child->parent_ = &o;
            child->self_ = child;
            self(self, *child, screen);
        }
    };
    root->self_ = root;
    if (parent) {
        root->parent_ = parent;
        parent->children_.push_back(root);
        mark(mark, *root, parent->screenId_);
    } else {
        root->parent_ = nullptr;
        roots_.push_back(root);
        mark(mark, *root, activeScreen_);
    }
    bool parentActive = parent ? parent->activeInHierarchy_ : true;
    if (root->activeSelf_ && parentActive) ActivateTree(*root);
}

void Engine::AddRoot(const std::shared_ptr<SceneObject>& root) {
    root->parent_ = nullptr;
    roots_.push_back(root);
}

void Engine::DetachRoot(SceneObject* root) {
    std::erase_if(roots_, [root](const auto& r) { return r.get() == root; });
}

void Engine::ActivateTree(SceneObject& o) {
    o.activeInHierarchy_ = true;
    startsDue_ = true;
    // A step may hide the object again: the components not reached yet wait until it is shown.
    for (size_t i = 0; i < o.components_.size() && o.activeInHierarchy_; ++i) {
        Component* c = o.components_[i].get();
        if (c->destroyed_) continue;
        if (!c->created_) {
            c->created_ = true;
            c->OnCreate();
        }
        if (c->enabled_ && !c->destroyed_ && !c->enabledCalled_ && o.activeInHierarchy_) {
            c->enabledCalled_ = true;
            c->OnEnable();
        }
    }
    for (size_t i = 0; i < o.children_.size(); ++i) {
        SceneObject& child = *o.children_[i];
        if (child.activeSelf_ && !child.activeInHierarchy_ && o.activeInHierarchy_)
            ActivateTree(child);
    }
}

void Engine::DeactivateTree(SceneObject& o) {
    o.activeInHierarchy_ = false;
    for (size_t i = 0; i < o.components_.size(); ++i) {
        Component* c = o.components_[i].get();
        if (c->destroyed_) continue;
        if (c->enabledCalled_) {  // only what was enabled is disabled
            c->enabledCalled_ = false;
            c->OnDisable();
        }
        StopTasks(*c);
    }
    for (size_t i = 0; i < o.children_.size(); ++i)
        if (o.children_[i]->activeInHierarchy_) DeactivateTree(*o.children_[i]);
}

SceneObject* Engine::CreateObject(std::string name, SceneObject* parent) {
    auto o = std::make_shared<SceneObject>(*this, std::move(name));
    Attach(o, parent);
    return o.get();
}

SceneObject* Engine::Instantiate(std::string_view path, SceneObject* parent) {
    BuildResult built = BuildFromResource(*this, path);
    if (!built.Ok()) {
        log_.Error("Instantiate: " + built.error);
        return nullptr;
    }
    if (built.roots.size() != 1) {
        log_.Error("Instantiate: the template \"" + std::string(path) +
                   "\" must hold exactly one object");
        return nullptr;
    }
    std::shared_ptr<SceneObject> root = built.roots[0];
    Attach(root, parent);
    return root.get();
}

void Engine::Destroy(SceneObject* object) {
    if (!object || object->destroyRequested_) return;
    object->destroyRequested_ = true;
    destroyQueue_.emplace_back(object);
}

void Engine::Destroy(Component* component) {
    if (component && !component->destroyed_) componentDestroyQueue_.emplace_back(component);
}

void Engine::DontDestroyOnLoad(SceneObject* object) {
    if (!object) return;
    SceneObject* root = object;
    while (root->parent_) root = root->parent_;
    root->dontDestroy_ = true;
}

void Engine::DestroyComponentNow(Component& c) {
    if (c.destroyed_) return;
    if (c.enabledCalled_) {
        c.enabledCalled_ = false;
        c.OnDisable();
    }
    if (c.created_) c.OnDestroy();
    c.destroyed_ = true;
    StopTasks(c);
    CancelInvokes(c);
    for (Component*& slot : components_)
        if (slot == &c) slot = nullptr;
    componentsRemoved_ = true;
    steppersStale_ = true;
}

void Engine::DestroyNow(SceneObject& o) {
    // Keep the object alive until its whole tree has run its destroy steps.
    std::shared_ptr<SceneObject> keep = o.self_.lock();
    o.destroyRequested_ = true;
    for (size_t i = 0; i < o.children_.size(); ++i) DestroyNow(*o.children_[i]);
    for (size_t i = 0; i < o.components_.size(); ++i) DestroyComponentNow(*o.components_[i]);
    o.activeInHierarchy_ = false;
    if (o.parent_ && !o.parent_->destroyRequested_)
        o.parent_->RemoveChild(&o);
    else if (!o.parent_)
        RemoveRoot(&o);
}

void Engine::RemoveRoot(SceneObject* o) {
    DetachRoot(o);
}

void Engine::RunDestroys() {
    for (int guard = 0; guard < 64; ++guard) {
        if (destroyQueue_.empty() && componentDestroyQueue_.empty()) return;
        auto components = std::move(componentDestroyQueue_);
        componentDestroyQueue_.clear();
        for (const Ref<Component>& ref : components) {
            Component* c = ref.Get();
            if (!c || c->destroyed_) continue;
            DestroyComponentNow(*c);
            // Its object stays: drop it from the object so that references to it read as absent.
            SceneObject& owner = *c->owner_;
            std::erase_if(owner.components_, [c](const auto& p) { return p.get() == c; });
        }
        auto objects = std::move(destroyQueue_);
        destroyQueue_.clear();
        for (const ObjectRef& o : objects)
            if (o) DestroyNow(*o.Get());
    }
}

void Engine::Compact() {
    if (!componentsRemoved_) return;
    std::erase(components_, nullptr);
    componentsRemoved_ = false;
}

void Engine::ApplyPendingChanges() {
    RunDestroys();
    RunLoads();
    Compact();
}

// --- Screens ---

void Engine::LoadScreen(std::string_view name, LoadMode mode) {
    pendingLoads_.push_back({std::string(name), mode});
}

namespace {
// "Resources/Scenes/HomeScene" is its own resource path; a bare name is under "Scenes/".
std::string ScreenResourcePath(const std::string& name) {
    return name.find('/') != std::string::npos ? name : "Scenes/" + name;
}
}  // namespace

void Engine::RunLoads() {
    if (pendingLoads_.empty()) return;
    auto loads = std::move(pendingLoads_);
    pendingLoads_.clear();
    size_t first = 0;
    for (size_t i = 0; i < loads.size(); ++i)
        if (loads[i].mode == LoadMode::Replace) first = i;
    for (size_t i = first; i < loads.size(); ++i) LoadScreenNow(loads[i].name, loads[i].mode);
}

bool Engine::LoadScreenNow(const std::string& name, LoadMode mode) {
    // Build first: a screen whose data is bad does not replace the one shown.
    BuildResult built = BuildFromResource(*this, ScreenResourcePath(name));
    if (!built.Ok()) {
        log_.Error("cannot load screen \"" + name + "\": " + built.error);
        return false;
    }
    if (mode == LoadMode::Replace) {
        std::vector<std::shared_ptr<SceneObject>> old;
        for (const auto& r : roots_)
            if (!r->dontDestroy_) old.push_back(r);
        for (const auto& r : old) DestroyNow(*r);
        RunDestroys();  // objects asked to go by the destroy steps
        screens_.clear();
    }
    const int id = nextScreenId_++;
    screens_.push_back({id, name});
    const int previousActive = activeScreen_;
    activeScreen_ = id;
    for (const auto& root : built.roots) Attach(root, nullptr);
    if (mode == LoadMode::Additive && previousActive != 0) activeScreen_ = previousActive;
    out_.Emit("screen",
              {{"name", name}, {"mode", mode == LoadMode::Replace ? "replace" : "additive"}});
    return true;
}

const std::string& Engine::ActiveScreenName() const {
    static const std::string kNone;
    for (const LoadedScreen& s : screens_)
        if (s.id == activeScreen_) return s.name;
    return kNone;
}

bool Engine::SetActiveScreen(std::string_view name) {
    for (const LoadedScreen& s : screens_)
        if (s.name == name) {
            activeScreen_ = s.id;
            return true;
        }
    return false;
}

std::vector<std::string> Engine::LoadedScreenNames() const {
    std::vector<std::string> names;
    for (const LoadedScreen& s : screens_) names.push_back(s.name);
    return names;
}

// --- Finding ---

SceneObject* Engine::FindIn(std::string_view nameOrPath, bool activeOnly) const {
    if (nameOrPath.empty()) return nullptr;
    auto usable = [activeOnly](const SceneObject& o) {
        return !o.destroyRequested_ && (!activeOnly || o.activeInHierarchy_);
    };
    if (size_t slash = nameOrPath.find('/'); slash != std::string_view::npos) {
        std::string_view top = nameOrPath.substr(0, slash);
        for (const auto& r : roots_) {
            if (r->name_ != top || !usable(*r)) continue;
            SceneObject* o = r->FindChild(nameOrPath.substr(slash + 1));
            if (o && usable(*o)) return o;
        }
        return nullptr;
    }
    auto search = [&](auto&& self, SceneObject& o) -> SceneObject* {
        if (!usable(o)) return nullptr;  // nor anything below it
        if (o.name_ == nameOrPath) return &o;
        for (const auto& c : o.children_)
            if (SceneObject* hit = self(self, *c)) return hit;
        return nullptr;
    };
    for (const auto& r : roots_)
        if (SceneObject* hit = search(search, *r)) return hit;
    return nullptr;
}

SceneObject* Engine::Find(std::string_view nameOrPath) const {
    return FindIn(nameOrPath, true);
}

SceneObject* Engine::FindIncludingInactive(std::string_view nameOrPath) const {
    return FindIn(nameOrPath, false);
}

std::vector<Component*> Engine::ComponentsOfType(std::string_view typeName, bool activeOnly) const {
    std::vector<Component*> out;
    for (Component* c : components_) {
        if (!c || c->destroyed_ || c->TypeName() != typeName) continue;
        if (activeOnly && !c->IsActiveAndEnabled()) continue;
        out.push_back(c);
    }
    return out;
}

}  // namespace vesmara
