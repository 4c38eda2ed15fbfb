/*
 * Runs an Engine on small JSON screens in a temporary folder and checks its behaviour frame by
 * frame. Recorder components write their steps and handler calls to one shared journal, and their
 * hooks let a test act inside a chosen step. Launch builds a new engine and loads a screen; Frame
 * and Timeline then step it and return what was noted. The expected journals fix the order of a
 * frame: input, starts, fixed steps, per-frame steps, tasks, delayed calls, end-of-frame tasks,
 * destroys, screen loads. Launch must come before the helpers that use the engine, since they do
 * not check for null.
 */
#include "platform/engine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/detail/ScreenBuilder.h"

namespace vesmara {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using Journal = std::vector<std::string>;

// Notes each of its steps and handlers as "<name>.<Step>" in a shared journal, then runs its
// hook: the test's way to act at that exact moment of the frame.
class Recorder : public Component {
public:
    // Shared by all Recorders, so notes from different objects land in one sequence. The fixture
    // points it at its own vector and sets it back to null when it goes.
    static inline Journal* journal = nullptr;

    std::string tag;  // the name in the journal; the object's name when empty
    int count = 0;
    float speed = 0.0f;
    // The two references and the template path are filled from screen data, so the ScreenData
    // tests can check how texts in a file resolve and which ones are refused.
    ObjectRef target;
    Ref<Recorder> peer;
    TemplatePath spawn;
    bool hideWhenCreated = false;  // as a panel does that waits to be shown
    // Called after the step has been noted, so whatever the hook causes appears later in the
    // journal than the step itself.
    std::function<void(Recorder& self, std::string_view step)> hook;

    void OnCreate() override {
        Note("OnCreate");
        // Runs after the note, while the object is still being created, so it cuts off the steps
        // that would normally follow.
        if (hideWhenCreated) Owner().SetActive(false);
    }
    void OnEnable() override { Note("OnEnable"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnStart() override { Note("OnStart"); }
    void OnFixedStep() override { Note("OnFixedStep"); }
    void OnFrame() override { Note("OnFrame"); }
    void OnDestroy() override { Note("OnDestroy"); }
    // Ping and Pong are run by name through Invoke. There are two so that a test can tell calls
    // apart or let one schedule the other.
    void Ping() { Note("Ping"); }
    void Pong() { Note("Pong"); }

    std::string Name() const { return tag.empty() ? Owner().Name() : tag; }

    // The names given here are the ones screen data and Invoke must use. "speeed" in a file or
    // "Pang" in a call matches none of them, which is what the error tests rely on.
    static void Describe(Binding<Recorder>& b) {
        b.Field("tag", &Recorder::tag);
        b.Field("count", &Recorder::count);
        b.Field("speed", &Recorder::speed);
        b.Field("target", &Recorder::target);
        b.Field("peer", &Recorder::peer);
        b.Field("spawn", &Recorder::spawn);
        b.Field("hideWhenCreated", &Recorder::hideWhenCreated);
        b.Handler("Ping", &Recorder::Ping);
        b.Handler("Pong", &Recorder::Pong);
    }

private:
    void Note(std::string_view step) {
        // The step follows the last dot of the note, which is where Timeline splits it. With no
        // journal set the note is dropped, but the hook still runs.
        if (journal) journal->push_back(Name() + "." + std::string(step));
        if (hook) {
            auto run = hook;  // the hook may replace itself
            run(*this, step);
        }
    }
};

// --- Frame tasks used by the tests ---

// Sets *gone when the coroutine frame goes, whether the body finished or the frame was destroyed.
struct FrameSentinel {
    // May be null when a test does not care. Otherwise the flag must outlive the task, as it is
    // written when the coroutine's locals are destroyed.
    bool* gone;
    ~FrameSentinel() {
        if (gone) *gone = true;
    }
};

// Waits `times` times, noting `name` in the journal after each wait.
FrameTask Waits(std::string name, WaitKind kind, int times, bool* gone) {
    // Being a local of the coroutine, it is destroyed on a normal finish as well as when the
    // suspended coroutine is thrown away.
    FrameSentinel sentinel{gone};
    for (int i = 0; i < times; ++i) {
        // The two waits are different types, so the kind is chosen by a branch and not passed on
        // as a value.
        if (kind == WaitKind::EndOfFrame)
            co_await EndOfFrame{};
        else
            co_await NextFrame{};
        // Written straight to the journal with no null check, so these tasks can run only while a
        // fixture is alive.
        Recorder::journal->push_back(name);
    }
}

FrameTask WaitSeconds(float seconds, int64_t* resumedAt) {
    // The frame number is stored on resuming, so a value the caller set beforehand survives if the
    // wait never ends.
    co_await Seconds{seconds};
    *resumedAt = Engine::Current().FrameCount();
}

FrameTask StopsItsOwnerAfterAFrame(Recorder* owner, bool* gone) {
    FrameSentinel sentinel{gone};
    co_await NextFrame{};
    Recorder::journal->push_back("task.Before");
    // The task asks for its own end while it is running. Its coroutine cannot be destroyed under
    // its feet, so the stop has to take hold at the next wait.
    owner->StopAllTasks();
    Recorder::journal->push_back("task.After");  // the body runs on to its next wait
    // The task is dropped while suspended here, which sets *gone and leaves "task.Never"
    // unwritten.
    co_await NextFrame{};
    Recorder::journal->push_back("task.Never");
}

FrameTask StopsItsOwnerAtOnce(Recorder* owner, bool* gone) {
    FrameSentinel sentinel{gone};
    // Runs before the first wait, so it happens inside the StartTask call that launches this task,
    // and it stops the caller's task too when both have the same owner.
    owner->StopAllTasks();
    Recorder::journal->push_back("inner.After");
    co_await NextFrame{};
    Recorder::journal->push_back("inner.Never");
}

// Starts, from inside its own run, a task that stops every task of the owner (this one too).
FrameTask StartsAStopper(Recorder* owner, bool* gone, bool* innerGone) {
    FrameSentinel sentinel{gone};
    co_await NextFrame{};
    // Two tasks of the same owner are now running, one inside the other, and both get stopped.
    // Control still has to come back here for "outer.After" to be noted.
    owner->StartTask(StopsItsOwnerAtOnce(owner, innerGone));
    Recorder::journal->push_back("outer.After");
    co_await NextFrame{};
    Recorder::journal->push_back("outer.Never");
}

// --- Fixture: a temporary resource folder, a registry with Recorder, one engine ---

class EngineFixture : public ::testing::Test {
protected:
    EngineFixture() {
        // mkdtemp replaces the six X characters in place and creates the folder, so it needs a
        // writable string and gives each fixture a folder of its own.
        std::string pattern = (fs::temp_directory_path() / "vesmara-engine-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        root_ = pattern;
        // The name registered here is the one that "type" must give in the JSON texts.
        registry_.Register<Recorder>("Recorder");
        resources_ = std::make_unique<ResourceStore>(root_);
        prefs_ = std::make_unique<PreferenceFile>(root_ / "prefs.xml");
        Recorder::journal = &journal_;
        // Object names differ between the stock screens, so a note such as "C.OnCreate" tells
        // which screen was loaded. Family is a chain P/Q/R for tests of whole trees, and Marker is
        // a template with one child, Pin.
        Write("Scenes/First", R"({"objects": [
            {"name": "A", "components": [{"type": "Recorder"}]},
            {"name": "B", "components": [{"type": "Recorder"}]}]})");
        Write("Scenes/Second",
              R"({"objects": [{"name": "C", "components": [{"type": "Recorder"}]}]})");
        Write("Scenes/Third",
              R"({"objects": [{"name": "D", "components": [{"type": "Recorder"}]}]})");
        Write("Scenes/Family", R"({"objects": [{"name": "P", "components": [{"type": "Recorder"}],
            "children": [{"name": "Q", "components": [{"type": "Recorder"}],
                "children": [{"name": "R", "components": [{"type": "Recorder"}]}]}]}]})");
        Write("Prefabs/Marker", R"({"objects": [{"name": "Marker",
            "components": [{"type": "Recorder"}],
            "children": [{"name": "Pin", "position": [0, 1, 0],
                          "components": [{"type": "Recorder"}]}]}]})");
    }
    ~EngineFixture() override {
        // journal_ is declared after engine_ and would be destroyed before it. Dropping the engine
        // by hand first means that steps noted during its teardown still have a vector to go to.
        engine_.reset();
        Recorder::journal = nullptr;
        // With an error code remove_all reports trouble without throwing, which matters because an
        // exception leaving a destructor would end the program.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    void Write(const std::string& resource, std::string_view text) {
        // Resources are named without their extension: "Scenes/First" is written to
        // Scenes/First.json under the temporary folder.
        const fs::path file = root_ / (resource + ".json");
        fs::create_directories(file.parent_path());
        // The unnamed stream closes at the end of the statement, so the file is complete before
        // the engine reads it. Writing the same name again replaces the text.
        std::ofstream(file) << text;
    }

    // A fresh engine with `screen` loaded; the journal then holds the load's steps only.
    bool Launch(std::string_view screen, int fps = 60) {
        // The old engine goes before the journal is cleared, so notes from its teardown cannot mix
        // with those of the new load.
        engine_.reset();
        journal_.clear();
        errors_.clear();
        EngineOptions options;
        options.framesPerSecond = fps;
        engine_ = std::make_unique<Engine>(registry_, *resources_, *prefs_, options);
        // The listener is attached before the screen is loaded, so errors from the load itself are
        // collected too. Lines of other levels are ignored.
        engine_->GetLog().AddListener([this](LogLevel level, std::string_view line) {
            if (level == LogLevel::Error) errors_.emplace_back(line);
        });
        return engine_->Launch(screen);
    }

    Engine& E() { return *engine_; }

    // One frame; returns what was noted during it.
    Journal Frame() {
        // Cleared before the step and not after it, so journal_ still holds the notes of the
        // latest frame for checks made later.
        journal_.clear();
        engine_->Step();
        return journal_;
    }

    // Runs `frames` frames and returns the notes whose step is one of `steps`, as "note@frame".
    Journal Timeline(int frames, const std::vector<std::string>& steps) {
        Journal out;
        for (int i = 0; i < frames; ++i)
            for (const std::string& note : Frame()) {
                // Takes what follows the last dot, so "task.Resume" counts as "Resume". A note
                // without a dot is its own step, because rfind then gives npos and adding 1 wraps
                // it to 0.
                const std::string step = note.substr(note.rfind('.') + 1);
                if (std::find(steps.begin(), steps.end(), step) != steps.end())
                    out.push_back(note + "@" + std::to_string(engine_->FrameCount()));
            }
        // The count read after a step is still that of the frame just run. The first frame after a
        // launch is therefore marked @0.
        return out;
    }

    SceneObject* Object(std::string_view path) { return engine_->FindIncludingInactive(path); }
    // The reference is good only as long as the component lives. Tests that destroy it or replace
    // the screen hold a Ref instead, or stop using it.
    Recorder& Rec(std::string_view path) {
        SceneObject* o = Object(path);
        Recorder* r = o ? o->GetComponent<Recorder>() : nullptr;
        // Throwing turns a wrong path into a failure of that one test instead of a null
        // dereference that would stop the whole run.
        if (!r) throw std::runtime_error("no Recorder at " + std::string(path));
        return *r;
    }
    bool Noted(const std::string& note) const {
        return std::find(journal_.begin(), journal_.end(), note) != journal_.end();
    }

    fs::path root_;
    Registry registry_;
    std::unique_ptr<ResourceStore> resources_;
    std::unique_ptr<PreferenceFile> prefs_;
    std::unique_ptr<Engine> engine_;
    Journal journal_;
    std::vector<std::string> errors_;
};

using FrameOrder = EngineFixture;
using Activation = EngineFixture;
using Tasks = EngineFixture;
using DelayedCalls = EngineFixture;
using Destroying = EngineFixture;
using Screens = EngineFixture;
using Templates = EngineFixture;
using Finding = EngineFixture;
using ScreenData = EngineFixture;

// --- Frame order ---

TEST_F(FrameOrder, OneFrameRunsEveryPhaseInOrder) {
    ASSERT_TRUE(Launch("First"));
    // Each object is created and enabled before the next one is touched. OnStart is absent here,
    // since it belongs to the first frame.
    EXPECT_EQ(journal_, (Journal{"A.OnCreate", "A.OnEnable", "B.OnCreate", "B.OnEnable"}));

    Recorder& a = Rec("A");
    SceneObject* b = Object("B");
    // The work is asked for in an order unlike the expected one, with the end-of-frame task
    // started before the delayed call, so the journal shows the engine's phases and not the order
    // of the requests.
    E().QueueInput([](Engine&) { Recorder::journal->push_back("input"); });
    a.StartTask(Waits("task.NextFrame", WaitKind::NextFrame, 1, nullptr));
    a.StartTask(Waits("task.EndOfFrame", WaitKind::EndOfFrame, 1, nullptr));
    a.Invoke("Ping", 0.0f);
    // Both requests come from A's per-frame step, yet B still gets its own OnFrame in the same
    // frame, because destroys and loads wait until the end. B's pointer is used only in this
    // frame, since A and its hook go with the replaced screen.
    a.hook = [b](Recorder& self, std::string_view step) {
        if (step != "OnFrame") return;
        self.GetEngine().Destroy(b);
        self.GetEngine().LoadScreen("Second", LoadMode::Replace);
    };
    // The pending destroy is carried out before the replace, so B goes first, then A with the old
    // screen, and only then is C created. C was not there in the start phase, so its OnStart falls
    // in the next frame.
    EXPECT_EQ(Frame(), (Journal{"input", "A.OnStart", "B.OnStart", "A.OnFixedStep", "B.OnFixedStep",
                                "A.OnFrame", "B.OnFrame", "task.NextFrame", "A.Ping",
                                "task.EndOfFrame", "B.OnDisable", "B.OnDestroy", "A.OnDisable",
                                "A.OnDestroy", "C.OnCreate", "C.OnEnable"}));
    // At 60 fps the second frame has no fixed step due; the third has one.
    EXPECT_EQ(Frame(), (Journal{"C.OnStart", "C.OnFrame"}));
    EXPECT_EQ(Frame(), (Journal{"C.OnFixedStep", "C.OnFrame"}));
}

TEST_F(FrameOrder, FixedStepsDuePerFrameFollowTheFrameRate) {
    struct Case {
        int fps;
        std::vector<int> stepsPerFrame;  // frames 0, 1, 2, ...
    };
    // Steps come every 0.02 s, starting with one at time 0. By frame n, floor(50 n / fps) + 1 of
    // them are due. At 60 fps frame 1 reaches floor(0.83) = 0 and adds none, while frame 2 reaches
    // floor(1.67) = 1 and adds one. At 4 fps the running value is 0, 12, 25, 37, 50, hence the
    // alternating 12 and 13.
    const std::vector<Case> cases = {
        {60, {1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0}},
        {50, {1, 1, 1, 1, 1, 1}},
        {25, {1, 2, 2, 2}},
        {10, {1, 5, 5, 5}},
        {4, {1, 12, 13, 12, 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("fps " + std::to_string(c.fps));
        ASSERT_TRUE(Launch("First", c.fps));
        int misplaced = 0;
        Rec("A").hook = [&misplaced](Recorder& self, std::string_view step) {
            // Counts mismatches in both directions: the flag unset during a fixed step, and the
            // flag set during another step.
            if (self.GetEngine().InFixedStep() != (step == "OnFixedStep")) ++misplaced;
        };
        std::vector<int> seen;
        for (size_t f = 0; f < c.stepsPerFrame.size(); ++f) {
            const Journal notes = Frame();
            // Only A's notes are counted, since B takes the same steps and would double the
            // number.
            seen.push_back(
                static_cast<int>(std::count(notes.begin(), notes.end(), "A.OnFixedStep")));
        }
        EXPECT_EQ(seen, c.stepsPerFrame);
        EXPECT_EQ(misplaced, 0);
    }
}

TEST_F(FrameOrder, StartRunsOnceBeforeAComponentsFirstStep) {
    Write("Scenes/Late", R"({"objects": [
        {"name": "Off", "components": [{"type": "Recorder", "enabled": false}]},
        {"name": "Hidden", "active": false, "components": [{"type": "Recorder"}]}]})");
    ASSERT_TRUE(Launch("Late"));
    EXPECT_EQ(journal_, (Journal{"Off.OnCreate"}));  // created though disabled; Hidden not at all
    // Neither component is enabled on an active object yet, so frame 0 passes without a start or a
    // per-frame step.
    EXPECT_EQ(Frame(), Journal{});

    journal_.clear();
    // Off was created during the load and now gets only OnEnable. Hidden was skipped then, so
    // activating it runs its creation as well.
    Rec("Off").SetEnabled(true);
    Object("Hidden")->SetActive(true);
    EXPECT_EQ(journal_, (Journal{"Off.OnEnable", "Hidden.OnCreate", "Hidden.OnEnable"}));
    // Both starts come before the first per-frame step of either component. This is frame 1, which
    // has no fixed step at 60 fps.
    EXPECT_EQ(Frame(), (Journal{"Off.OnStart", "Hidden.OnStart", "Off.OnFrame", "Hidden.OnFrame"}));

    // An object made during a per-frame step starts at the next frame, before its fixed step.
    Rec("Off").hook = [](Recorder& self, std::string_view step) {
        // Tied to frame 2 so that only one object is made, although the hook stays in place for
        // the next frame.
        if (step == "OnFrame" && self.GetEngine().FrameCount() == 2)
            self.GetEngine().CreateObject("Spawned")->AddComponent<Recorder>();
    };
    // Adding the component creates and enables it on the spot, in the middle of Off's step. The
    // new component is still left out of the per-frame pass that is under way.
    EXPECT_EQ(Frame(), (Journal{"Off.OnFixedStep", "Hidden.OnFixedStep", "Off.OnFrame",
                                "Spawned.OnCreate", "Spawned.OnEnable", "Hidden.OnFrame"}));
    EXPECT_EQ(Frame(),
              (Journal{"Spawned.OnStart", "Off.OnFixedStep", "Hidden.OnFixedStep",
                       "Spawned.OnFixedStep", "Off.OnFrame", "Hidden.OnFrame", "Spawned.OnFrame"}));
}

// --- Activation ---

TEST_F(Activation, ActivatingAndDeactivatingRunTheStepsDownTheTree) {
    Write("Scenes/Tree", R"({"objects": [{"name": "Panel", "active": false,
        "components": [{"type": "Recorder"}],
        "children": [{"name": "Inner", "components": [{"type": "Recorder"}]},
                     {"name": "Shut", "active": false, "components": [{"type": "Recorder"}]}]}]})");
    ASSERT_TRUE(Launch("Tree"));
    // The panel is inactive, so neither it nor the children below it get a creation step from the
    // load.
    EXPECT_EQ(journal_, Journal{});
    SceneObject* panel = Object("Panel");

    journal_.clear();
    panel->SetActive(true);
    // Each object is created and enabled before its child is visited. Shut stays silent because
    // its own flag is off, whatever its parent does.
    EXPECT_EQ(journal_,
              (Journal{"Panel.OnCreate", "Panel.OnEnable", "Inner.OnCreate", "Inner.OnEnable"}));
    journal_.clear();
    panel->SetActive(false);
    EXPECT_EQ(journal_, (Journal{"Panel.OnDisable", "Inner.OnDisable"}));
    // Hiding the parent leaves the child's own flag alone. That is how the child comes back by
    // itself when the panel is shown again.
    EXPECT_TRUE(Object("Panel/Inner")->ActiveSelf());
    EXPECT_FALSE(Object("Panel/Inner")->ActiveInHierarchy());

    journal_.clear();
    panel->SetActive(true);  // creation steps run once only
    panel->SetActive(true);
    EXPECT_EQ(journal_, (Journal{"Panel.OnEnable", "Inner.OnEnable"}));
    journal_.clear();
    Object("Panel/Shut")->SetActive(true);
    // Shut had never been active in the tree, so its creation step is still due and comes now,
    // long after its siblings had theirs.
    EXPECT_EQ(journal_, (Journal{"Shut.OnCreate", "Shut.OnEnable"}));
}

TEST_F(Activation, AComponentHidingItsObjectWhileCreatedGetsNoUnpairedSteps) {
    Write("Scenes/Shy", R"({"objects": [{"name": "Shy", "components": [
        {"type": "Recorder", "tag": "first", "hideWhenCreated": true},
        {"type": "Recorder", "tag": "second"}]}]})");
    ASSERT_TRUE(Launch("Shy"));
    // The first component turns its object off inside OnCreate. It gets no OnEnable, and so no
    // OnDisable either, and the second component is not even created.
    EXPECT_EQ(journal_, (Journal{"first.OnCreate"}));
    EXPECT_FALSE(Object("Shy")->ActiveInHierarchy());

    journal_.clear();
    Object("Shy")->SetActive(true);
    // Showing the object picks up where creation stopped: the first component is only enabled, and
    // the second gets the creation step it missed.
    EXPECT_EQ(journal_, (Journal{"first.OnEnable", "second.OnCreate", "second.OnEnable"}));
    journal_.clear();
    Object("Shy")->SetActive(false);
    // Both components have been enabled exactly once by now, so each gets one OnDisable to match.
    EXPECT_EQ(journal_, (Journal{"first.OnDisable", "second.OnDisable"}));
}

// --- Frame tasks ---

TEST_F(Tasks, NextFrameResumesOncePerFrame) {
    ASSERT_TRUE(Launch("First"));
    bool gone = false;
    Rec("A").hook = [&gone](Recorder& self, std::string_view step) {
        // Started in the per-frame step of frame 2. The task phase of that frame is still to come,
        // but the wait must not end there, so the first resume is in frame 3.
        if (step == "OnFrame" && self.GetEngine().FrameCount() == 2)
            self.StartTask(Waits("task.Resume", WaitKind::NextFrame, 3, &gone));
    };
    EXPECT_EQ(Timeline(8, {"Resume"}),
              (Journal{"task.Resume@3", "task.Resume@4", "task.Resume@5"}));
    // The flag shows that the coroutine was destroyed after its last wait, and the count shows
    // that the engine no longer lists it.
    EXPECT_TRUE(gone);
    EXPECT_EQ(E().TaskCount(), 0u);
}

TEST_F(Tasks, EndOfFrameResumesAfterTheDelayedCallsOfThatFrame) {
    ASSERT_TRUE(Launch("First"));
    Rec("A").hook = [](Recorder& self, std::string_view step) {
        if (step != "OnFrame" || self.GetEngine().FrameCount() != 1) return;
        // Asked for before the delayed call, yet expected after it: the order comes from the
        // phases and not from the requests.
        self.StartTask(Waits("task.End", WaitKind::EndOfFrame, 2, nullptr));
        self.Invoke("Ping", 0.0f);
    };
    Frame();
    // An end-of-frame wait begun in the per-frame step ends in the same frame, unlike a next-frame
    // wait. The second wait, begun in that late phase, takes until the end of the following frame.
    EXPECT_EQ(Frame(), (Journal{"A.OnFrame", "B.OnFrame", "A.Ping", "task.End"}));
    EXPECT_EQ(Frame(),
              (Journal{"A.OnFixedStep", "B.OnFixedStep", "A.OnFrame", "B.OnFrame", "task.End"}));
    EXPECT_EQ(E().TaskCount(), 0u);
}

TEST_F(Tasks, ATaskEndsWithItsOwnerAndNeverResumesAfter) {
    struct Case {
        const char* how;
        std::function<void(Engine&, Recorder&)> end;
        std::function<void(Engine&, Recorder&)> after;  // may bring the owner back
    };
    const std::vector<Case> cases = {
        {"object destroyed", [](Engine& e, Recorder& r) { e.Destroy(&r.Owner()); }, nullptr},
        {"component destroyed", [](Engine& e, Recorder& r) { e.Destroy(&r); }, nullptr},
        {"object deactivated", [](Engine&, Recorder& r) { r.Owner().SetActive(false); },
         [](Engine&, Recorder& r) { r.Owner().SetActive(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_TRUE(Launch("First"));
        Recorder& a = Rec("A");
        bool gone = false;
        // A hundred waits are far more than the frames run here, so the task can only disappear
        // through its owner.
        a.StartTask(Waits("task.Resume", WaitKind::NextFrame, 100, &gone));
        EXPECT_EQ(Timeline(2, {"Resume"}), (Journal{"task.Resume@0", "task.Resume@1"}));
        c.end(E(), a);
        // Carries out the requested destroy without running a frame, so a resume cannot slip in
        // between.
        E().ApplyPendingChanges();
        EXPECT_TRUE(gone);
        EXPECT_EQ(E().TaskCount(), 0u);
        // Only the deactivated owner is brought back. In the other two cases the component behind
        // the reference is gone and must not be used. Reactivating must not revive the task.
        if (c.after) c.after(E(), a);
        EXPECT_EQ(Timeline(3, {"Resume"}), Journal{});
    }
}

TEST_F(Tasks, StopAllTasksFromInsideTheRunningTaskIsSafe) {
    ASSERT_TRUE(Launch("First"));
    Recorder& a = Rec("A");
    bool gone = false;
    bool otherGone = false;
    a.StartTask(StopsItsOwnerAfterAFrame(&a, &gone));
    a.StartTask(Waits("other.Resume", WaitKind::NextFrame, 100, &otherGone));
    // The stopping task is started first and runs first in frame 0, so the other one is stopped
    // before it can note a single resume.
    EXPECT_EQ(Timeline(3, {"Before", "After", "Never", "Resume"}),
              (Journal{"task.Before@0", "task.After@0"}));
    EXPECT_TRUE(gone);
    EXPECT_TRUE(otherGone);  // the owner's other task stops too
    EXPECT_EQ(E().TaskCount(), 0u);
}

TEST_F(Tasks, StopAllTasksFromATaskStartedByARunningTaskIsSafe) {
    ASSERT_TRUE(Launch("First"));
    Recorder& a = Rec("A");
    bool outerGone = false;
    bool innerGone = false;
    a.StartTask(StartsAStopper(&a, &outerGone, &innerGone));
    // The inner note comes first because StartTask runs the new task up to its first wait before
    // it returns. Neither task gets past the wait after the stop.
    EXPECT_EQ(Timeline(3, {"After", "Never"}), (Journal{"inner.After@0", "outer.After@0"}));
    EXPECT_TRUE(outerGone);
    EXPECT_TRUE(innerGone);
    EXPECT_EQ(E().TaskCount(), 0u);
}

// --- Delayed work: waits of seconds and delayed calls are due at the same frames ---

TEST_F(DelayedCalls, SecondsAndInvokeAreDueAtTheFirstFrameAtOrAfterTheirTime) {
    struct Case {
        int fps;
        int64_t askedAt;  // the frame whose per-frame step asks
        float seconds;
        int64_t dueAt;
    };
    // The due frame is askedAt plus seconds * fps, rounded up: 0.25 s at 10 fps is 2.5, so frame
    // 3, and 0.01 s asked at frame 3 gives frame 4. Rounding needs care, since 0.1f is slightly
    // more than 0.1 and a strict comparison at 60 fps would slip from frame 6 to 7.
    const std::vector<Case> cases = {
        {60, 0, 0.0f, 1},  // a task resumes no earlier than the next frame
        {60, 0, 0.1f, 6},   {60, 0, 0.5f, 30}, {60, 5, 0.1f, 11},  {60, 3, 0.01f, 4},
        {60, 0, 2.0f, 120}, {10, 0, 0.3f, 3},  {10, 0, 0.25f, 3},  {10, 4, 0.7f, 11},
        {30, 2, 1.0f, 32},  {50, 0, 0.02f, 1}, {60, 0, 0.35f, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.seconds) + " s asked at frame " + std::to_string(c.askedAt) +
                     " at " + std::to_string(c.fps) + " fps");
        ASSERT_TRUE(Launch("First", c.fps));
        // No frame has the number -1, so a task or call that did not run cannot be mistaken for
        // one that ran in frame 0.
        int64_t taskAt = -1;
        int64_t invokeAt = -1;
        Rec("A").hook = [&](Recorder& self, std::string_view step) {
            const int64_t frame = self.GetEngine().FrameCount();
            if (step == "OnFrame" && frame == c.askedAt) {
                // Both are asked for in the same step with the same delay, so a difference between
                // the two clocks would show up as different frames.
                self.StartTask(WaitSeconds(c.seconds, &taskAt));
                self.Invoke("Ping", c.seconds);
            } else if (step == "Ping") {
                invokeAt = frame;
            }
        };
        // Runs two frames past the due one. A call that came late or ran a second time would
        // overwrite the recorded frame and fail the check.
        for (int64_t f = 0; f <= c.dueAt + 2; ++f) E().Step();
        EXPECT_EQ(taskAt, c.dueAt);
        // A delayed call asked before the invoke phase may run in the same frame.
        EXPECT_EQ(invokeAt, c.seconds == 0.0f ? c.askedAt : c.dueAt);
    }
}

TEST_F(DelayedCalls, RunInDueOrderThenInTheOrderAsked) {
    ASSERT_TRUE(Launch("First"));
    Recorder& a = Rec("A");
    Recorder& b = Rec("B");
    // At 60 fps the delays fall due in frames 12, 6, 6 and 0. The two calls for frame 6 run in the
    // order asked, B before A, although A comes first in the screen.
    a.Invoke("Ping", 0.2f);
    b.Invoke("Pong", 0.1f);
    a.Invoke("Pong", 0.1f);
    b.Invoke("Ping", 0.0f);
    EXPECT_EQ(Timeline(15, {"Ping", "Pong"}),
              (Journal{"B.Ping@0", "B.Pong@6", "A.Pong@6", "A.Ping@12"}));
}

TEST_F(DelayedCalls, ACallAskedDuringTheInvokePhaseWaitsForTheNextFrame) {
    ASSERT_TRUE(Launch("First"));
    Recorder& a = Rec("A");
    a.hook = [](Recorder& self, std::string_view step) {
        // Each handler schedules the other with no delay, or even a negative one. If such calls
        // could run in the phase that made them, the first frame would never end.
        if (step == "Ping") self.Invoke("Pong", 0.0f);
        if (step == "Pong") self.Invoke("Ping", -1.0f);
    };
    a.Invoke("Ping", 0.0f);
    EXPECT_EQ(Timeline(4, {"Ping", "Pong"}),
              (Journal{"A.Ping@0", "A.Pong@1", "A.Ping@2", "A.Pong@3"}));
}

TEST_F(DelayedCalls, AnUnknownNameLogsAnErrorAndSchedulesNothing) {
    ASSERT_TRUE(Launch("First"));
    Rec("A").Invoke("Pang", 0.0f);
    // The error comes from the call itself, before a frame has run. It names the component type as
    // well as the unknown handler, so the caller can be found.
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_THAT(errors_[0], HasSubstr("Recorder"));
    EXPECT_THAT(errors_[0], HasSubstr("\"Pang\""));
    EXPECT_EQ(Timeline(3, {"Ping", "Pong", "Pang"}), Journal{});
}

TEST_F(DelayedCalls, CallsGoWithTheirOwnerOrWhenCancelled) {
    ASSERT_TRUE(Launch("First"));
    Rec("A").Invoke("Ping", 0.05f);
    // B's call is asked for only after this, so the cancel can affect only A's, and B's has to
    // vanish by way of its destroyed owner.
    Rec("A").CancelInvoke();
    Rec("B").Invoke("Ping", 0.05f);
    E().Destroy(Object("B"));
    E().ApplyPendingChanges();
    // The calls would have been due in frame 3 (0.05 * 60), well within the ten frames run.
    EXPECT_EQ(Timeline(10, {"Ping"}), Journal{});
}

// --- Destroying ---

TEST_F(Destroying, DestroyWaitsForTheEndOfTheFrameThenRefsReadAsAbsent) {
    ASSERT_TRUE(Launch("First"));
    ObjectRef objectB = Object("B");
    Ref<Recorder> recorderB = &Rec("B");
    bool presentAfterRequest = false;
    Rec("A").hook = [&](Recorder& self, std::string_view step) {
        if (step != "OnFrame") return;
        self.GetEngine().Destroy(objectB.Get());
        self.GetEngine().Destroy(objectB.Get());  // a second request changes nothing
        // Both references still read as present after two requests, because the object lives on
        // until the end of the frame.
        presentAfterRequest = objectB && recorderB;
    };
    // B still takes its per-frame step after the request, and the repeated request does not repeat
    // OnDisable or OnDestroy.
    EXPECT_EQ(Frame(), (Journal{"A.OnStart", "B.OnStart", "A.OnFixedStep", "B.OnFixedStep",
                                "A.OnFrame", "B.OnFrame", "B.OnDisable", "B.OnDestroy"}));
    EXPECT_TRUE(presentAfterRequest);
    EXPECT_FALSE(objectB);
    EXPECT_FALSE(recorderB);
    EXPECT_EQ(objectB.Get(), nullptr);
    EXPECT_EQ(E().Find("B"), nullptr);
    EXPECT_EQ(E().Roots().size(), 1u);
    // The hook runs once more here with empty references, so Destroy is given null and nothing is
    // noted. presentAfterRequest turns false in this frame, which is why it is checked earlier.
    EXPECT_EQ(Frame(), (Journal{"A.OnFrame"}));
}

TEST_F(Destroying, DestroyingAComponentLeavesItsObject) {
    ASSERT_TRUE(Launch("First"));
    // One frame is run first so that the starts are over and do not show up in the journals
    // compared below.
    Frame();
    Ref<Recorder> recorderB = &Rec("B");
    journal_.clear();
    E().Destroy(recorderB.Get());
    E().ApplyPendingChanges();
    EXPECT_EQ(journal_, (Journal{"B.OnDisable", "B.OnDestroy"}));
    EXPECT_FALSE(recorderB);
    ASSERT_NE(E().Find("B"), nullptr);
    // The object is still found, but asking it for the component gives null instead of the
    // destroyed one.
    EXPECT_EQ(E().Find("B")->GetComponent<Recorder>(), nullptr);
    EXPECT_EQ(E().ComponentsOfType("Recorder", false).size(), 1u);
    EXPECT_EQ(Frame(), (Journal{"A.OnFrame"}));
}

TEST_F(Destroying, DestroyingAnObjectTakesItsChildrenAlong) {
    ASSERT_TRUE(Launch("Family"));
    ObjectRef p = Object("P");
    ObjectRef q = Object("P/Q");
    ObjectRef r = Object("P/Q/R");
    Ref<Recorder> rr = &Rec("P/Q/R");
    journal_.clear();
    E().Destroy(q.Get());
    E().ApplyPendingChanges();
    // The order between parent and child is left open. What counts is that both get both steps,
    // exactly once each.
    EXPECT_THAT(journal_, ::testing::UnorderedElementsAre("Q.OnDisable", "Q.OnDestroy",
                                                          "R.OnDisable", "R.OnDestroy"));
    EXPECT_TRUE(p);
    EXPECT_FALSE(q);
    EXPECT_FALSE(r);
    EXPECT_FALSE(rr);
    // The destroyed object must also leave its parent's list, or the parent would keep an entry
    // for something that is gone.
    EXPECT_TRUE(p->Children().empty());
}

// --- Screens ---

TEST_F(Screens, AReplaceTakesEffectAfterTheCallingHandlerReturns) {
    ASSERT_TRUE(Launch("First"));
    ObjectRef a = Object("A");
    Ref<Recorder> ra = &Rec("A");
    bool unchangedInHandler = false;
    Rec("A").hook = [&](Recorder& self, std::string_view step) {
        if (step != "Ping") return;
        Engine& e = self.GetEngine();
        e.LoadScreen("Second", LoadMode::Replace);
        // Taken inside the handler, after the request: the load is pending, the old screen is
        // complete and the new one cannot be seen yet. The running component could otherwise be
        // destroyed in the middle of its own code.
        unchangedInHandler =
            e.HasPendingLoad() && e.Find("A") && !e.Find("C") && e.ActiveScreenName() == "First";
    };
    Rec("A").Invoke("Ping", 0.0f);
    Frame();
    // Checked after the frame because a hook that never ran would leave the flag false, so a lost
    // call fails the test too.
    EXPECT_TRUE(unchangedInHandler);
    EXPECT_FALSE(a);
    EXPECT_FALSE(ra);
    EXPECT_NE(E().Find("C"), nullptr);
    EXPECT_EQ(E().ActiveScreenName(), "Second");
    EXPECT_EQ(E().LoadedScreenNames(), (std::vector<std::string>{"Second"}));
    EXPECT_FALSE(E().HasPendingLoad());
}

TEST_F(Screens, TheLastReplaceOfAFrameWins) {
    struct Request {
        const char* screen;
        LoadMode mode;
    };
    struct Case {
        std::vector<Request> requests;
        std::vector<std::string> loaded;
        std::string active;
        std::vector<std::string> created;
    };
    const LoadMode R = LoadMode::Replace;
    const LoadMode A = LoadMode::Additive;
    // A replace cancels the requests made before it, and additive loads after it are kept. So
    // Third added and then Second replacing leaves only Second, and D is not even created for a
    // moment. An additive load does not change the active screen.
    const std::vector<Case> cases = {
        {{{"Second", R}, {"Third", R}}, {"Third"}, "Third", {"D.OnCreate"}},
        {{{"Third", R}, {"Second", R}}, {"Second"}, "Second", {"C.OnCreate"}},
        {{{"Second", R}, {"Third", A}},
         {"Second", "Third"},
         "Second",
         {"C.OnCreate", "D.OnCreate"}},
        {{{"Third", A}, {"Second", R}}, {"Second"}, "Second", {"C.OnCreate"}},
        {{{"Second", A}, {"Third", A}},
         {"First", "Second", "Third"},
         "First",
         {"C.OnCreate", "D.OnCreate"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.loaded));
        ASSERT_TRUE(Launch("First"));
        Rec("A").hook = [&c](Recorder& self, std::string_view step) {
            if (step != "OnFrame") return;
            for (const Request& r : c.requests) self.GetEngine().LoadScreen(r.screen, r.mode);
        };
        Frame();
        EXPECT_EQ(E().LoadedScreenNames(), c.loaded);
        EXPECT_EQ(E().ActiveScreenName(), c.active);
        Journal created;
        // Looks only at creation notes, as the frame's journal also holds the ordinary steps and
        // the teardown of First.
        for (const std::string& note : journal_)
            if (note.ends_with(".OnCreate")) created.push_back(note);
        EXPECT_EQ(created, c.created);
    }
}

TEST_F(Screens, ObjectsMarkedToSurviveStayThroughReplaces) {
    ASSERT_TRUE(Launch("First"));
    Ref<Recorder> ra = &Rec("A");
    ObjectRef b = Object("B");
    // Only A is marked, so B shows what happens to an ordinary object of the same screen.
    E().DontDestroyOnLoad(&ra->Owner());
    E().LoadScreen("Second", LoadMode::Replace);
    E().ApplyPendingChanges();
    // The second replace shows that the mark outlasts the first one, while C goes because it was
    // not marked.
    E().LoadScreen("Third", LoadMode::Replace);
    E().ApplyPendingChanges();
    EXPECT_TRUE(ra);
    EXPECT_FALSE(b);
    // Surviving must leave no trace in the object: a disable and enable around the load would be
    // visible here. The journal still reaches back to the launch, as it has not been cleared.
    EXPECT_FALSE(Noted("A.OnDisable") || Noted("A.OnDestroy"));
    EXPECT_NE(E().Find("A"), nullptr);
    EXPECT_EQ(E().Find("C"), nullptr);
    EXPECT_NE(E().Find("D"), nullptr);
    EXPECT_EQ(E().ActiveScreenName(), "Third");
}

TEST_F(Screens, MarkingAChildKeepsItsWholeTree) {
    ASSERT_TRUE(Launch("Family"));
    ObjectRef p = Object("P");
    // A child cannot stay without its parents, so marking the deepest object keeps the top-level
    // one and everything between them.
    E().DontDestroyOnLoad(Object("P/Q/R"));
    E().LoadScreen("Second", LoadMode::Replace);
    E().ApplyPendingChanges();
    EXPECT_TRUE(p);
    EXPECT_NE(E().Find("P/Q/R"), nullptr);
    EXPECT_NE(E().Find("C"), nullptr);
}

TEST_F(Screens, AScreenThatDoesNotBuildLeavesTheCurrentOneAndLogsOneLine) {
    // A valid object stands before the faulty one, so the test can tell whether half a screen gets
    // in before the mistake is noticed.
    Write("Scenes/Broken", R"({"objects": [{"name": "Fine", "components": [{"type": "Recorder"}]},
        {"name": "Bad", "components": [{"type": "Recorderr"}]}]})");
    struct Case {
        const char* screen;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"Broken", "Scenes/Broken.json: /objects/1/components/0/type: unknown component type"},
        {"Nowhere", "no resource \"Scenes/Nowhere\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        ASSERT_TRUE(Launch("First"));
        Rec("A").hook = [&c](Recorder& self, std::string_view step) {
            if (step == "OnFrame") self.GetEngine().LoadScreen(c.screen, LoadMode::Replace);
        };
        Frame();
        EXPECT_EQ(errors_.size(), 1u);
        // The count check does not end the test, so this guards the indexing below and lets the
        // other case run.
        if (errors_.empty()) continue;
        EXPECT_THAT(errors_[0], HasSubstr(std::string("screen \"") + c.screen + "\""));
        EXPECT_THAT(errors_[0], HasSubstr(c.expected));
        EXPECT_EQ(E().ActiveScreenName(), "First");
        EXPECT_NE(E().Find("A"), nullptr);
        EXPECT_NE(E().Find("B"), nullptr);
        EXPECT_EQ(E().Find("Fine"), nullptr);
        // The old screen must not have been torn down for a load that fails, and the valid object
        // must not have had its creation step run.
        EXPECT_FALSE(Noted("A.OnDestroy") || Noted("Fine.OnCreate"));
    }
}

TEST_F(Screens, LaunchingAScreenThatIsMissingFailsWithOneLine) {
    EXPECT_FALSE(Launch("Nowhere"));
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_THAT(errors_[0], HasSubstr("Nowhere"));
    // The engine itself still exists after a failed launch and simply holds no objects.
    EXPECT_TRUE(E().Roots().empty());
}

// --- Templates ---

TEST_F(Templates, InstantiateMakesTheTreeAndNamesItsTemplate) {
    ASSERT_TRUE(Launch("First"));
    journal_.clear();
    // Works at once and not at the end of the frame: the tree is returned and its creation steps
    // are in the journal before the next line.
    SceneObject* marker = E().Instantiate("Prefabs/Marker", Object("A"));
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->TemplatePath(), "Prefabs/Marker");
    EXPECT_EQ(marker->Parent(), Object("A"));
    EXPECT_EQ(journal_,
              (Journal{"Marker.OnCreate", "Marker.OnEnable", "Pin.OnCreate", "Pin.OnEnable"}));
    SceneObject* pin = E().Find("A/Marker/Pin");
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->Path(), "A/Marker/Pin");
    EXPECT_EQ(pin->GetTransform().localPosition, glm::vec3(0, 1, 0));

    SceneObject* second = E().Instantiate("Prefabs/Marker", nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, marker);
    EXPECT_EQ(second->Parent(), nullptr);
    // A, B and the second marker are at the top level. The first marker hangs under A and is not
    // counted.
    EXPECT_EQ(E().Roots().size(), 3u);
    // Within a phase the order is that of creation, not of the tree: the first marker is a child
    // of A but comes after B. Both markers carry the same names, so the pairs repeat.
    EXPECT_EQ(Frame(), (Journal{"A.OnStart", "B.OnStart", "Marker.OnStart", "Pin.OnStart",
                                "Marker.OnStart", "Pin.OnStart", "A.OnFixedStep", "B.OnFixedStep",
                                "Marker.OnFixedStep", "Pin.OnFixedStep", "Marker.OnFixedStep",
                                "Pin.OnFixedStep", "A.OnFrame", "B.OnFrame", "Marker.OnFrame",
                                "Pin.OnFrame", "Marker.OnFrame", "Pin.OnFrame"}));
}

TEST_F(Templates, UnderAnInactiveParentNothingIsCreatedUntilShown) {
    Write("Scenes/Closed", R"({"objects": [{"name": "Shelf", "active": false}]})");
    ASSERT_TRUE(Launch("Closed"));
    SceneObject* marker = E().Instantiate("Prefabs/Marker", Object("Shelf"));
    ASSERT_NE(marker, nullptr);
    // The tree is returned complete, but its components wait, just like those of an inactive
    // object in a screen.
    EXPECT_EQ(journal_, Journal{});
    // Find passes over the marker because its parent is inactive, even though the marker's own
    // flag is on.
    EXPECT_EQ(E().Find("Marker"), nullptr);
    Object("Shelf")->SetActive(true);
    EXPECT_EQ(journal_,
              (Journal{"Marker.OnCreate", "Marker.OnEnable", "Pin.OnCreate", "Pin.OnEnable"}));
}

TEST_F(Templates, AMissingOrBadTemplateGivesNullAndOneLine) {
    Write("Prefabs/Two", R"({"objects": [{"name": "One"}, {"name": "Two"}]})");
    Write("Prefabs/Broken", R"({"objects": [{"name": "Bad",
        "components": [{"type": "Recorder", "speeed": 1}]}]})");
    struct Case {
        const char* path;
        const char* expected;
    };
    // The four rows cover a missing resource, a template with two top-level objects, a misspelt
    // field and a path leading out of the folder. The last is answered like a missing resource.
    const std::vector<Case> cases = {
        {"Prefabs/Nope", "no resource \"Prefabs/Nope\""},
        {"Prefabs/Two", "exactly one object"},
        {"Prefabs/Broken", "Prefabs/Broken.json: /objects/0/components/0/speeed: unknown field"},
        {"../Scenes/First", "no resource"},
    };
    ASSERT_TRUE(Launch("First"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        errors_.clear();
        journal_.clear();
        EXPECT_EQ(E().Instantiate(c.path, nullptr), nullptr);
        EXPECT_EQ(errors_.size(), 1u);
        if (errors_.empty()) continue;
        EXPECT_THAT(errors_[0], HasSubstr(c.expected));
        // A and B remain the only top-level objects, so a template that failed partway has left
        // nothing behind.
        EXPECT_EQ(E().Roots().size(), 2u);
        EXPECT_EQ(journal_, Journal{});
    }
}

TEST_F(Templates, ScreenDataPlacesATemplateAndOverridesWhatItGives) {
    Write("Scenes/Placed", R"({"objects": [
        {"template": "Prefabs/Marker", "name": "Left", "position": [1, 2, 3],
         "components": [{"type": "Recorder", "tag": "extra"}]},
        {"template": "Prefabs/Marker", "active": false}]})");
    ASSERT_TRUE(Launch("Placed"));
    // The template's own component comes first, then the one added by the screen, then the child.
    // The extra tag keeps the two Recorders on Left apart in the journal.
    EXPECT_EQ(journal_, (Journal{"Left.OnCreate", "Left.OnEnable", "extra.OnCreate",
                                 "extra.OnEnable", "Pin.OnCreate", "Pin.OnEnable"}));
    SceneObject* left = E().Find("Left");
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->TemplatePath(), "Prefabs/Marker");
    EXPECT_EQ(left->GetTransform().localPosition, glm::vec3(1, 2, 3));
    // Components listed beside a template are added to those it brings and do not replace them.
    EXPECT_EQ(left->Components().size(), 2u);
    EXPECT_NE(E().Find("Left/Pin"), nullptr);
    // The second entry gives no name and so keeps the template's own. It is inactive, which is why
    // the plain Find would not see it.
    SceneObject* plain = E().FindIncludingInactive("Marker");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->TemplatePath(), "Prefabs/Marker");
    EXPECT_FALSE(plain->ActiveSelf());
}

// --- Finding ---

TEST_F(Finding, FindSeesActiveObjectsAndFindIncludingInactiveSeesAll) {
    Write("Scenes/Nest", R"({"objects": [
        {"name": "A", "children": [{"name": "B", "children": [
            {"name": "C", "active": false, "children": [{"name": "D"}]}]}]},
        {"name": "E", "active": false, "children": [{"name": "F"}]},
        {"name": "G", "children": [{"name": "B", "children": [{"name": "H"}]}]}]})");
    ASSERT_TRUE(Launch("Nest"));
    struct Case {
        const char* query;
        const char* active;  // the path Find gives, or null
        const char* any;     // the path FindIncludingInactive gives, or null
    };
    // A plain name matches at any depth and the first in tree order wins, so "B" gives A/B and not
    // G/B. A query with a slash must give the full path from the top, so neither "B/H" nor "A/D"
    // matches. An inactive parent hides its children from Find, as with D and F.
    const std::vector<Case> cases = {
        {"A", "A", "A"},
        {"B", "A/B", "A/B"},  // the first in order
        {"A/B", "A/B", "A/B"},
        {"G/B", "G/B", "G/B"},
        {"H", "G/B/H", "G/B/H"},
        {"C", nullptr, "A/B/C"},
        {"A/B/C", nullptr, "A/B/C"},
        {"D", nullptr, "A/B/C/D"},
        {"A/B/C/D", nullptr, "A/B/C/D"},
        {"E", nullptr, "E"},
        {"F", nullptr, "E/F"},
        {"E/F", nullptr, "E/F"},
        {"B/H", nullptr, nullptr},  // paths start at a top-level object
        {"A/D", nullptr, nullptr},
        {"Nope", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        SceneObject* active = E().Find(c.query);
        SceneObject* any = E().FindIncludingInactive(c.query);
        // A missing object is turned into the text "null", so both outcomes are compared as
        // strings and a failure shows which path was found.
        EXPECT_EQ(active ? active->Path() : "null", c.active ? c.active : "null");
        EXPECT_EQ(any ? any->Path() : "null", c.any ? c.any : "null");
    }
}

TEST_F(Finding, AnObjectAskedToGoIsNotFoundNorAreItsChildren) {
    ASSERT_TRUE(Launch("Family"));
    // The destroy is requested but not yet carried out. Lookups must skip the object and its
    // children from that moment, although references to it would still read as present.
    E().Destroy(Object("P/Q"));
    for (const char* query : {"Q", "R", "P/Q", "P/Q/R"}) {
        SCOPED_TRACE(query);
        EXPECT_EQ(E().Find(query), nullptr);
        EXPECT_EQ(E().FindIncludingInactive(query), nullptr);
    }
    EXPECT_NE(E().Find("P"), nullptr);
}

// --- Screen data ---

TEST_F(ScreenData, ReferencesResolveByIdPathOrUniqueName) {
    ASSERT_TRUE(Launch("Second"));
    struct Case {
        const char* ref;       // JSON text
        const char* expected;  // the path referred to; "" for none
    };
    // The same object can be named by its id, its full path or its bare name, as the three rows
    // for Leaf show. A JSON null leaves the reference empty.
    const std::vector<Case> cases = {
        {R"("hub-id")", "Hub"},    {R"("leaf-id")", "Hub/Leaf"}, {R"("Hub/Leaf")", "Hub/Leaf"},
        {R"("Leaf")", "Hub/Leaf"}, {R"("Owner")", "Owner"},      {"null", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ref);
        const std::string text = std::string(R"({"objects": [
            {"name": "Owner", "components": [{"type": "Recorder", "peer": "Owner", "target": )") +
                                 c.ref + R"(}]},
            {"name": "Hub", "id": "hub-id", "children": [{"name": "Leaf", "id": "leaf-id"}]},
            {"name": "Twin"}, {"name": "Twin"}]})";
        // The text is built directly, without a file on disk. The last argument only names the
        // source for error messages.
        BuildResult built = BuildFromJson(E(), nlohmann::json::parse(text), "Scenes/Refs.json");
        ASSERT_TRUE(built.Ok()) << built.error;
        // The two Twin objects share a name, and the build still succeeds because nothing refers
        // to them by it.
        ASSERT_EQ(built.roots.size(), 4u);
        auto* owner = built.roots[0]->GetComponent<Recorder>();
        ASSERT_NE(owner, nullptr);
        EXPECT_EQ(owner->target ? owner->target->Path() : "", c.expected);
        // "peer" names an object but is typed as a component reference, so it resolves to the
        // Recorder on that object, here the component itself.
        EXPECT_EQ(owner->peer.Get(), owner);
        // Only C from the launched screen is there. The four built roots stay apart until somebody
        // adds them.
        EXPECT_EQ(E().Roots().size(), 1u);  // built objects join nothing by themselves
    }
}

TEST_F(ScreenData, BadDataNamesTheFileAndPlaceAndNothingJoinsTheScene) {
    Write("Prefabs/BadInside", R"({"objects": [{"name": "X", "components": [{"type": "Nope"}]}]})");
    Write("Scenes/Base", R"({"objects": [{"name": "Keeper"}]})");
    // Placed before the faulty object in the helpers below, so the faulty one gets index 1, and a
    // valid neighbour is there to show whether anything leaks into the scene.
    const std::string good = R"({"name": "Good", "components": [{"type": "Recorder"}]})";
    auto screen = [&good](const std::string& bad) {
        return R"({"objects": [)" + good + ", " + bad + "]}";
    };
    // The fields follow "type" inside the component, so their place starts with
    // /objects/1/components/0.
    auto component = [&screen](const std::string& fields) {
        return screen(R"({"name": "Bad", "components": [{"type": "Recorder", )" + fields + "}]}");
    };
    struct Case {
        std::string text;
        std::string place;    // the JSON pointer, or what stands in its place
        std::string message;  // a fragment of what follows it
    };
    // Places are JSON pointers, where "/" inside a key is written ~1 and "~" is written ~0, so the
    // key a/b~c appears as a~1b~0c. A missing key is reported at the object that lacks it, and a
    // doubled id at its second use. The two large counts lie outside a 32-bit int, -2147483649 by
    // just one, and must be refused, not wrapped. A fault inside a template names the outer place
    // first and then the place in the template's own file.
    const std::vector<Case> cases = {
        {R"({"objects": [], "colour": "red"})", "/colour", "unknown key \"colour\""},
        {"[]", "/", "expected an object"},
        {R"({"objects": {}})", "/objects", "expected an array of objects"},
        {R"({"objects": [)", "malformed JSON", ""},
        {screen(R"({"name": "Bad", "posiiton": [0, 0, 0]})"), "/objects/1/posiiton",
         "unknown key \"posiiton\""},
        {screen(R"({"name": "Bad", "a/b~c": 1})"), "/objects/1/a~1b~0c", "unknown key \"a/b~c\""},
        {screen(R"({"components": []})"), "/objects/1", "needs a \"name\""},
        {screen(R"({"name": "Bad", "components": [{"type": "Recorderr"}]})"),
         "/objects/1/components/0/type", "unknown component type \"Recorderr\""},
        {screen(R"({"name": "Bad", "components": [{"count": 1}]})"), "/objects/1/components/0",
         "needs a \"type\""},
        {component(R"("speeed": 1)"), "/objects/1/components/0/speeed",
         "unknown field \"speeed\" of Recorder"},
        {component(R"("count": "three")"), "/objects/1/components/0/count", "expected an integer"},
        {component(R"("count": 2.5)"), "/objects/1/components/0/count", "expected an integer"},
        {component(R"("count": 18446744073709551615)"), "/objects/1/components/0/count",
         "expected an integer"},
        {component(R"("count": -2147483649)"), "/objects/1/components/0/count",
         "expected an integer"},
        {component(R"("speed": "fast")"), "/objects/1/components/0/speed", "expected a number"},
        {component(R"("enabled": 1)"), "/objects/1/components/0/enabled", "expected true or false"},
        {screen(R"({"name": "Bad", "active": "yes"})"), "/objects/1/active",
         "expected true or false"},
        {screen(R"({"name": "Bad", "position": [1, 2]})"), "/objects/1/position",
         "expected an array of 3 numbers"},
        {screen(R"({"name": "Bad", "rotation": [0, 0, 0, "1"]})"), "/objects/1/rotation",
         "expected an array of 4 numbers"},
        {screen(R"({"name": "Bad", "rotation": [0, 0, 0, 1], "euler": [0, 90, 0]})"), "/objects/1",
         "not both"},
        {component(R"("target": "Ghost")"), "/objects/1/components/0/target",
         "no object \"Ghost\" in this file"},
        {screen(R"({"name": "Twin"}, {"name": "Twin"},
                   {"name": "Bad", "components": [{"type": "Recorder", "target": "Twin"}]})"),
         "/objects/3/components/0/target", "more than one object is \"Twin\""},
        {screen(R"({"name": "Plain"},
                   {"name": "Bad", "components": [{"type": "Recorder", "peer": "Plain"}]})"),
         "/objects/2/components/0/peer", "has no component"},
        {screen(R"({"name": "One", "id": "x"}, {"name": "Two", "id": "x", "position": [0, 0, 0]})"),
         "/objects/2/id", "the id \"x\" is used twice"},
        {screen(R"({"name": "Bad", "id": 7})"), "/objects/1/id", "expected a text"},
        {screen(R"({"template": "Prefabs/Nope"})"), "/objects/1/template",
         "no resource \"Prefabs/Nope\""},
        {screen(R"({"template": 3})"), "/objects/1/template", "expected a template path"},
        {screen(R"({"template": "Prefabs/BadInside"})"), "/objects/1/template",
         "in template \"Prefabs/BadInside\": Prefabs/BadInside.json: "
         "/objects/0/components/0/type: unknown component type \"Nope\""},
        {component(R"("spawn": "Prefabs/Nope")"), "/objects/1/components/0/spawn",
         "no template at \"Prefabs/Nope\""},
        {screen(R"({"name": "Root", "children": [{"name": "K1"}, {"name": "K2", "children": [
                   {"name": "K3", "components": [{"type": "Recorder"},
                                                 {"type": "Recorder", "speed": "fast"}]}]}]})"),
         "/objects/1/children/1/children/0/components/1/speed", "expected a number"},
        {screen(R"({"name": "Bad", "children": {}})"), "/objects/1/children",
         "expected an array of objects"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string name = "Broken" + std::to_string(i);
        SCOPED_TRACE(name + ": " + c.text);
        Write("Scenes/" + name, c.text);
        ASSERT_TRUE(Launch("Base"));
        // Loaded additively, so the Base screen stays and its single object can be counted
        // afterwards.
        E().LoadScreen(name, LoadMode::Additive);
        E().ApplyPendingChanges();
        EXPECT_EQ(errors_.size(), 1u);
        if (errors_.empty()) continue;
        // For the first case this reads "Scenes/Broken0.json: /colour: ". Matching it whole
        // ensures that the pointer ends there and is not just the start of a longer one.
        const std::string place = "Scenes/" + name + ".json: " + c.place + ": ";
        EXPECT_THAT(errors_[0], HasSubstr(place));
        // Only the text after the place is searched, so a word that also occurs in the pointer,
        // such as a field name, cannot satisfy the check.
        EXPECT_THAT(errors_[0].substr(errors_[0].find(place) + place.size()), HasSubstr(c.message));
        EXPECT_EQ(E().Roots().size(), 1u);
        EXPECT_EQ(E().LoadedScreenNames(), (std::vector<std::string>{"Base"}));
        // Keeper has no components and notes nothing, so an empty journal means that even the
        // valid Good object was never created.
        EXPECT_EQ(journal_, Journal{});
    }
}

}  // namespace
}  // namespace vesmara
