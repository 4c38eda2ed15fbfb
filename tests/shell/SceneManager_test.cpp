// SceneManager and SingletonBehaviour: the stack after start, pushes, pops (with the merged
// copy handed to the screen below), replaces, several requests in one handler, additive loads,
// template instances, and the search-and-log of Instance.
#include "shell/SceneManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine.h"
#include "shell/GuideTypes.h"
#include "shell/SingletonBehaviour.h"

namespace vesmara {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// These are resource names as the engine takes them, without the ".json" that Write adds. The
// stack holds the same strings, so a test compares Stack() with them directly.
const std::string kS1 = "Resources/Scenes/S1";
const std::string kS2 = "Resources/Scenes/S2";
const std::string kS3 = "Resources/Scenes/S3";
const std::string kHelp = "Resources/Scenes/HelpScene";

// What a screen saw of its table when it started.
struct Seen {
    std::string screen;
    // The very object the manager handed out, so a test can tell a shared table from an equal copy
    // by comparing pointers.
    SceneParamPtr param;
    // A copy taken at start, which later changes to the shared table do not reach.
    SceneParam contents;
};

// A screen controller that notes the table it is handed, as the screens read theirs on start.
class ParamReader : public Component {
public:
    // Static because the engine builds this component from the type name in the screen text, which
    // leaves a test no instance to configure. The fixture points it at its own list before launch
    // and clears it on teardown; while it is null nothing is noted.
    static inline std::vector<Seen>* seen = nullptr;

    void OnStart() override {
        SceneManager* sm = SceneManager::Instance();
        if (!seen || !sm) return;
        const SceneParamPtr& p = sm->CurrentSceneParam();
        // A null table is noted as null in param and as an empty table in contents, so the two
        // cases stay apart.
        seen->push_back({GetEngine().ActiveScreenName(), p, p ? *p : SceneParam{}});
    }
    static void Describe(Binding<ParamReader>&) {}
};

// A single-instance component with nothing of its own, reached through the generic Instance.
class Lantern : public SingletonBehaviour<Lantern> {
public:
    static void Describe(Binding<Lantern>&) {}
};

// A record value for the merge cases. Both tables and the expected result hold the same shared
// object, so equality there means that the pointer was carried over.
struct Note final : ParamRecord {
    std::string Describe() const override { return "note"; }
    std::string TypeName() const override { return "Note"; }
};

// The pairs have a const key so that the list has the element type of the table and can go
// straight to its constructor. Each call makes a new object, which the pointer comparisons in the
// tests rely on.
SceneParamPtr Table(std::initializer_list<std::pair<const ParamValue, ParamValue>> entries) {
    return std::make_shared<SceneParam>(entries);
}

// "key=value" pairs in sorted order: a table as one comparable, readable text.
std::string Text(const SceneParam& t) {
    std::vector<std::string> pairs;
    for (const auto& [k, v] : t) pairs.push_back(ParamToString(k) + "=" + ParamToString(v));
    // Sorting makes the text independent of the order in which the table is walked. The order is
    // that of the text, not of numbers: "10=1" comes before "9=1".
    std::sort(pairs.begin(), pairs.end());
    std::string out;
    for (const std::string& p : pairs) out += (out.empty() ? "" : " ") + p;
    return out;
}

// A temporary resource folder: a first screen holding the manager, three plain screens and a
// help screen that note their tables, and two templates.
class SceneStackTest : public ::testing::Test {
protected:
    SceneStackTest() {
        // mkdtemp needs the six X at the end and overwrites them in place, so the pattern has to
        // be a writable string and holds the real folder name afterwards.
        std::string pattern = (fs::temp_directory_path() / "vesmara-stack-XXXXXX").string();
        // Setup problems are thrown because the fatal ASSERT macros of GoogleTest cannot be used
        // in a constructor.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        root_ = pattern;
        Write("Scenes/Boot",
              R"({"objects":[{"name":"SceneManager","components":[{"type":"SceneManager"}]}]})");
        // Holder stands at x = 10 so that a local and a world position under it differ. Every
        // screen uses the same object names, so a lookup by name gives the object of whichever
        // screen is loaded.
        for (const std::string& screen : {kS1, kS2, kS3, kHelp})
            Write(screen, R"({"objects":[{"name":"Screen","components":[{"type":"ParamReader"}]},
                                         {"name":"Holder","position":[10,0,0]}]})");
        Write("Prefabs/Marker",
              R"({"objects":[{"name":"Marker","position":[1,2,3],"children":[{"name":"Pin"}]}]})");
        Write("Prefabs/Lantern",
              R"({"objects":[{"name":"Lantern","components":[{"type":"Lantern"}]}]})");
        // The same component on an inactive object, for the case in which a search must pass over
        // it.
        Write(
            "Prefabs/DarkLantern",
            R"({"objects":[{"name":"Lantern","active":false,"components":[{"type":"Lantern"}]}]})");
        // The types have to be registered before Launch, which builds Boot from the type names in
        // its text.
        RegisterGuideTypes(registry_);
        registry_.Register<ParamReader>("ParamReader");
        registry_.Register<Lantern>("Lantern");
        resources_ = std::make_unique<ResourceStore>(root_);
        prefs_ = std::make_unique<PreferenceFile>(root_ / "prefs.xml");
        ParamReader::seen = &seen_;
        engine_ = std::make_unique<Engine>(registry_, *resources_, *prefs_);
        // Added before Launch so that the line written in the manager's start step is caught as
        // well; the first test expects exactly that line in log_.
        engine_->GetLog().AddListener(
            [this](LogLevel, std::string_view line) { log_.emplace_back(line); });
        if (!engine_->Launch("Boot")) throw std::runtime_error("Boot does not load");
        engine_->Step();  // the manager's start step
        // Drops the load of Boot itself, so that a test sees only the loads it causes.
        TakeLoads();
    }
    ~SceneStackTest() override {
        // The engine goes first, while the list and the log that its components and its listener
        // write to still exist. Left to the implicit order, log_ and seen_ would be destroyed
        // before engine_, since they are declared after it.
        engine_.reset();
        ParamReader::seen = nullptr;
        std::error_code ec;
        // The overload with an error code reports a failed removal through ec instead of throwing
        // out of a destructor.
        fs::remove_all(root_, ec);
    }

    void Write(const std::string& resource, std::string_view text) {
        const fs::path file = root_ / (resource + ".json");
        fs::create_directories(file.parent_path());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and is complete before anything reads it.
        std::ofstream(file) << text;
    }

    Engine& E() { return *engine_; }
    // Looks the manager up on each call and throws if there is none, so callers can use the
    // reference without a null check.
    SceneManager& Manager() {
        SceneManager* sm = SceneManager::Instance();
        if (!sm) throw std::runtime_error("no SceneManager");
        return *sm;
    }
    const std::vector<std::string>& Stack() { return Manager().SceneNames(); }

    // Runs `action` as one input handler, then the rest of that frame (the load lands at its
    // end) and one more frame, in which the loaded screen starts.
    void Handle(const std::function<void(SceneManager&)>& action) {
        // The action is copied into the queued handler, and the manager is looked up only when the
        // handler runs. Actions may capture a test's locals by reference because the handler runs
        // within the steps below, before Handle returns.
        E().QueueInput([this, action](Engine&) { action(Manager()); });
        E().Step();
        E().Step();
    }

    // The screen loads since the last call, as "replace NAME" or "additive NAME".
    std::vector<std::string> TakeLoads() {
        std::vector<std::string> out;
        // Drain empties the output, which is what makes each call start where the last one ended.
        // Events of other kinds are dropped with it.
        for (const OutputEvent& e : E().Out().Drain())
            if (e.kind == "screen")
                out.push_back(e.data["mode"].get<std::string>() + " " +
                              e.data["name"].get<std::string>());
        return out;
    }

    // A stack of `screens`, bottom first, each opened with its own table; the bottom entry
    // replaces the first screen as the start screen does.
    std::vector<SceneParamPtr> Build(const std::vector<std::string>& screens) {
        std::vector<SceneParamPtr> tables;
        for (size_t i = 0; i < screens.size(); ++i) {
            // Each table gets a different number, 1 for the bottom entry, 2 for the next, so a
            // test can tell whose table it was handed. The returned pointers are the objects given
            // to the manager, not copies.
            tables.push_back(Table({{std::string("depth"), static_cast<int32_t>(i + 1)}}));
            Handle([&](SceneManager& sm) {
                // Replacing first discards whatever stack is there, so Build can be called several
                // times in one test. The screens above are pushed, and a push of the name already
                // on top is ignored, so neighbours in the list must differ; the same name further
                // apart is fine.
                if (i == 0)
                    sm.ReplaceScene(screens[i], tables[i]);
                else
                    sm.PushScene(screens[i], tables[i]);
            });
        }
        if (Stack() != screens) throw std::runtime_error("the stack was not built");
        // Loads and starts that belong to the setup are cleared, so later counts cover only what
        // the test does.
        TakeLoads();
        seen_.clear();
        return tables;
    }

    fs::path root_;
    // The registry, the resources and the preferences are handed to the engine from outside, so
    // they are declared before it and outlive it.
    Registry registry_;
    std::unique_ptr<ResourceStore> resources_;
    std::unique_ptr<PreferenceFile> prefs_;
    std::unique_ptr<Engine> engine_;
    std::vector<std::string> log_;
    std::vector<Seen> seen_;
};

using SingletonInstance = SceneStackTest;
using TemplateInstances = SceneStackTest;

// --- The stack ---

TEST_F(SceneStackTest, AfterStartHoldsTheFirstScreenWithAnEmptyTableAndCannotPop) {
    SceneManager& sm = Manager();
    EXPECT_THAT(Stack(), ElementsAre("Boot"));
    EXPECT_EQ(sm.CurrentSceneName(), "Boot");
    EXPECT_EQ(sm.BeforeSceneName(), "Boot");
    ASSERT_NE(sm.CurrentSceneParam(), nullptr);
    EXPECT_TRUE(sm.CurrentSceneParam()->empty());
    EXPECT_FALSE(sm.IsPopEnable());
    EXPECT_THAT(log_, ElementsAre("Boot")) << "the start step writes the first screen's name";

    // Holding the pointer keeps the old table alive, so a new table could not turn up at the same
    // address and pass for it.
    const SceneParamPtr before = sm.CurrentSceneParam();
    Handle([](SceneManager& m) { m.PopScene(nullptr, 1); });
    EXPECT_THAT(Stack(), ElementsAre("Boot"));
    EXPECT_EQ(Manager().CurrentSceneParam(), before);
    EXPECT_THAT(TakeLoads(), IsEmpty());
}

TEST_F(SceneStackTest, PushStoresTheGivenTableAndARepeatedPushDoesNothing) {
    Build({kS1});
    const SceneParamPtr first = Table({{std::string("k"), 1}});
    const SceneParamPtr second = Table({{std::string("k"), 2}});
    // The first push changes the top name at once, before any load, so the second already finds
    // kHelp on top and its table is discarded.
    Handle([&](SceneManager& sm) {
        sm.PushScene(kHelp, first);
        sm.PushScene(kHelp, second);
    });
    EXPECT_THAT(Stack(), ElementsAre(kS1, kHelp));
    EXPECT_EQ(Manager().CurrentSceneParam(), first) << "the very object, not a copy";
    EXPECT_THAT(TakeLoads(), ElementsAre("replace " + kHelp));
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].screen, kHelp);
    EXPECT_EQ(seen_[0].param, first);

    // Once the help screen is shown, pushing it again is still ignored.
    Handle([&](SceneManager& sm) { sm.PushScene(kHelp, second); });
    EXPECT_THAT(Stack(), ElementsAre(kS1, kHelp));
    EXPECT_EQ(Manager().CurrentSceneParam(), first);
    EXPECT_THAT(TakeLoads(), IsEmpty());
}

TEST_F(SceneStackTest, PushWithoutATableHandsANewEmptyOne) {
    Build({kS1});
    // A missing table becomes an empty one, so a screen can read its table without a null check.
    // The replace below keeps the same rule.
    Handle([](SceneManager& sm) { sm.PushScene(kS2, nullptr); });
    ASSERT_NE(Manager().CurrentSceneParam(), nullptr);
    EXPECT_TRUE(Manager().CurrentSceneParam()->empty());
    Handle([](SceneManager& sm) { sm.ReplaceScene(kS3, nullptr); });
    ASSERT_NE(Manager().CurrentSceneParam(), nullptr);
    EXPECT_TRUE(Manager().CurrentSceneParam()->empty());
}

TEST_F(SceneStackTest, PopTwoOfThreeHandsTheBottomScreenAFreshCopyOfItsTable) {
    const auto tables = Build({kS1, kS2, kS3});
    // Build handed this object to the manager, so the entry added next is also seen by the stack.
    // The stored table is then "Scene" plus "depth=1", and the copy has to show both.
    const SceneParamPtr stored = tables[0];
    (*stored)[std::string("Scene")] = std::string("Resources/Scenes/MapScene");

    // Three entries less two leaves one, so kS1 is shown again without kS2 being loaded on the
    // way.
    Handle([](SceneManager& sm) { sm.PopScene(nullptr, 2); });
    EXPECT_THAT(Stack(), ElementsAre(kS1));
    EXPECT_EQ(Manager().CurrentSceneName(), kS1);
    EXPECT_THAT(TakeLoads(), ElementsAre("replace " + kS1));
    const SceneParamPtr copy = Manager().CurrentSceneParam();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, stored);
    EXPECT_EQ(Text(*copy), Text(*stored));
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].param, copy) << "the screen reads the copy when it starts";

    // What the screen adds to its copy is gone when the visitor comes back to it.
    (*copy)[std::string("added")] = 1;
    // Going away and back makes a second copy. It is taken from the stored table and not from the
    // first copy, which is why "added" is missing from it.
    Handle([](SceneManager& sm) { sm.PushScene(kS2, nullptr); });
    Handle([](SceneManager& sm) { sm.PopScene(nullptr, 1); });
    EXPECT_EQ(Manager().CurrentSceneParam()->count(std::string("added")), 0u);
    EXPECT_EQ(Text(*Manager().CurrentSceneParam()), Text(*stored));
    EXPECT_EQ(stored->count(std::string("added")), 0u);
}

TEST_F(SceneStackTest, PopOfNoEntriesReloadsTheCurrentScreenWithItsTableObject) {
    // Zero and a negative count behave alike: no entry is removed and no merged copy is made, yet
    // the screen is still loaded again.
    for (int32_t loop : {0, -1}) {
        SCOPED_TRACE("loop " + std::to_string(loop));
        const auto tables = Build({kS1, kS2});
        Handle([loop](SceneManager& sm) { sm.PopScene(nullptr, loop); });
        EXPECT_THAT(Stack(), ElementsAre(kS1, kS2));
        EXPECT_EQ(Manager().CurrentSceneParam(), tables[1]);
        EXPECT_THAT(TakeLoads(), ElementsAre("replace " + kS2));
    }
}

TEST_F(SceneStackTest, PopPastTheBottomStopsAtTheBottomEntryAndLoadsIt) {
    struct Case {
        std::vector<std::string> screens;
        int32_t loop;
    };
    // Two of two and three of three would leave no entry at all, and INT32_MAX is far past the
    // bottom. In each case the bottom entry stays, with its table copied as in an ordinary pop.
    const Case cases[] = {
        {{kS1, kS2}, 2},
        {{kS1, kS2, kS3}, 3},
        {{kS1, kS2}, INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("depth " + std::to_string(c.screens.size()) + ", loop " +
                     std::to_string(c.loop));
        const auto tables = Build(c.screens);
        Handle([&c](SceneManager& sm) { sm.PopScene(nullptr, c.loop); });
        EXPECT_THAT(Stack(), ElementsAre(kS1));
        EXPECT_EQ(Manager().CurrentSceneName(), kS1);
        EXPECT_EQ(Text(*Manager().CurrentSceneParam()), Text(*tables[0]));
        EXPECT_FALSE(Manager().IsPopEnable());
        EXPECT_THAT(TakeLoads(), ElementsAre("replace " + kS1));
    }
}

TEST_F(SceneStackTest, PopMergesItsTableIntoTheCopyAndLeavesTheStoredTable) {
    Build({kS1});
    const SceneParamPtr stored = Table({{7, 3}, {8, std::string("t")}});
    Handle([&](SceneManager& sm) { sm.PushScene(kS2, stored); });
    Handle([](SceneManager& sm) { sm.PushScene(kS3, nullptr); });
    // Key 7 is an integer on both sides, so 3 + 4 gives 7. Key 8 is only in the stored table and
    // stays "t", and key 9 is only in the popped one and is added as 5. The stored table must
    // still read 7=3 afterwards.
    Handle([](SceneManager& sm) { sm.PopScene(Table({{7, 4}, {9, 5}}), 1); });
    EXPECT_THAT(Stack(), ElementsAre(kS1, kS2));
    EXPECT_EQ(Text(*Manager().CurrentSceneParam()), "7=7 8=t 9=5");
    EXPECT_EQ(Text(*stored), "7=3 8=t");
}

TEST(HashCombine, AddsTwoIntegersAndOtherwiseTakesTheSecondValue) {
    const auto note = std::make_shared<Note>();
    struct Case {
        const char* what;
        ParamValue one;  // the value at the key in the first table; monostate: none stored
        ParamValue two;
        ParamValue merged;
    };
    // Only a pair of integers adds; any other pairing gives the second value. So 1.5 and 2 give 2,
    // not 3.5, and INT32_MAX plus 1 wraps to INT32_MIN.
    const Case cases[] = {
        {"two integers add", 3, 4, 7},
        {"with wrap-around", INT32_MAX, 1, INT32_MIN},
        {"negative", -5, 2, -3},
        {"a text replaces an integer", 3, std::string("t"), std::string("t")},
        {"an integer replaces a text", std::string("t"), 4, 4},
        {"a float is no integer", 1.5f, 2, 2},
        {"a stored nothing is replaced", std::monostate{}, 4, 4},
        {"a record replaces", 3, note, note},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Runs each case with an integer key and with a text key, since the rule depends on the
        // values and not on the kind of key.
        for (const ParamValue& key : {ParamValue(7), ParamValue(std::string("Scene"))}) {
            // Key 8 is only in the first table, so it has to come through the merge untouched and
            // bring the size to two.
            const SceneParamPtr one = Table({{key, c.one}, {8, note}});
            const SceneParamPtr two = Table({{key, c.two}});
            const SceneParamPtr merged = SceneManager::HashCombine(one, two);
            EXPECT_EQ(merged->at(key), c.merged);
            EXPECT_EQ(merged->at(8), ParamValue(note)) << "copied values are the same objects";
            EXPECT_EQ(merged->size(), 2u);
            EXPECT_EQ(one->at(key), c.one) << "the first table is left as it was";
        }
    }
    const SceneParamPtr only = Table({{1, 2}});
    const SceneParamPtr merged = SceneManager::HashCombine(only, Table({{5, 6}}));
    EXPECT_EQ(Text(*merged), "1=2 5=6") << "a key only in the second table is added";
    EXPECT_NE(SceneManager::HashCombine(only, MakeSceneParam()), only) << "always a new table";
}

TEST_F(SceneStackTest, ReplaceAtDepthFiveLeavesOneEntryAndTheNextPopIsIgnored) {
    // kS2 appears twice but not side by side, so both pushes count and the depth really is five.
    Build({kS1, kS2, kS3, kHelp, kS2});
    const SceneParamPtr table = Table({{std::string("k"), 1}});
    Handle([&](SceneManager& sm) { sm.ReplaceScene(kS3, table); });
    EXPECT_THAT(Stack(), ElementsAre(kS3));
    EXPECT_EQ(Manager().CurrentSceneParam(), table);
    EXPECT_THAT(TakeLoads(), ElementsAre("replace " + kS3));

    // After a replace the stack has one entry, so this pop changes neither the stack nor the table
    // and requests no load.
    Handle([](SceneManager& sm) { sm.PopScene(nullptr, 1); });
    EXPECT_THAT(Stack(), ElementsAre(kS3));
    EXPECT_EQ(Manager().CurrentSceneParam(), table);
    EXPECT_THAT(TakeLoads(), IsEmpty());
    EXPECT_EQ(Manager().BeforeSceneName(), "Boot") << "kept for the whole run";
}

TEST_F(SceneStackTest, ReplaceWithTheCurrentNameReloadsIt) {
    Build({kS1});
    const SceneParamPtr table = Table({{std::string("k"), 1}});
    // Unlike a push, a replace is not compared with the top name: the screen is loaded again and
    // takes the new table.
    Handle([&](SceneManager& sm) { sm.ReplaceScene(kS1, table); });
    EXPECT_THAT(Stack(), ElementsAre(kS1));
    EXPECT_EQ(Manager().CurrentSceneParam(), table);
    EXPECT_THAT(TakeLoads(), ElementsAre("replace " + kS1));
    ASSERT_EQ(seen_.size(), 1u) << "the screen is built and started again";
    EXPECT_EQ(seen_[0].param, table);
}

TEST_F(SceneStackTest, PopThenPushInOneHandlerShowsThePushedScreen) {
    const auto tables = Build({kS1, kS2});
    const SceneParamPtr table = Table({{std::string("k"), 1}});
    std::vector<std::vector<std::string>> between;
    Handle([&](SceneManager& sm) {
        sm.PopScene(nullptr, 1);
        // Stores a copy of the names, so the push that follows does not alter what was noted. The
        // stack goes from kS1, kS2 to kS1 and then to kS1, kS3.
        between.push_back(sm.SceneNames());
        sm.PushScene(kS3, table);
    });
    EXPECT_THAT(between, ElementsAre(ElementsAre(kS1))) << "each request updates the stack";
    EXPECT_THAT(Stack(), ElementsAre(kS1, kS3));
    EXPECT_EQ(Manager().CurrentSceneParam(), table);
    EXPECT_THAT(TakeLoads(), ElementsAre("replace " + kS3)) << "only the last request loads";
    EXPECT_EQ(E().ActiveScreenName(), kS3);
    // Exactly one start is noted: kS1, uncovered for a moment by the pop, was never loaded.
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].screen, kS3);
    EXPECT_EQ(seen_[0].param, table);
}

TEST_F(SceneStackTest, PushCanReopenAScreenLowerInTheStack) {
    Build({kS1, kS2});
    Handle([](SceneManager& sm) { sm.PushScene(kS1, nullptr); });
    EXPECT_THAT(Stack(), ElementsAre(kS1, kS2, kS1)) << "only the top name is compared";
    EXPECT_THAT(TakeLoads(), ElementsAre("replace " + kS1));
}

TEST_F(SceneStackTest, MixSceneLoadsInAdditionAndMakesThatScreenActive) {
    Build({kS1});
    Handle([](SceneManager& sm) { sm.MixScene(kS2); });  // the load, then one frame more
    EXPECT_THAT(Stack(), ElementsAre(kS1)) << "the stack is not changed";
    EXPECT_THAT(TakeLoads(), ElementsAre("additive " + kS2));
    EXPECT_THAT(E().LoadedScreenNames(), ElementsAre(kS1, kS2));
    EXPECT_EQ(E().ActiveScreenName(), kS2);
}

// --- Template instances ---

TEST_F(TemplateInstances, WithoutARootTheInstanceIsAtTheTopOfTheCurrentScreen) {
    Build({kS1});
    SceneObject* made = Manager().CreateInstance("Prefabs/Marker", nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Parent(), nullptr);
    EXPECT_EQ(made->ScreenId(), E().ActiveScreenId());
    EXPECT_EQ(made->GetTransform().localPosition, glm::vec3(1, 2, 3));
    ASSERT_EQ(made->Children().size(), 1u);
    EXPECT_EQ(made->Children()[0]->Name(), "Pin");

    // It belongs to the screen: the next screen load takes it away.
    const ObjectRef ref(made);
    Handle([](SceneManager& sm) { sm.PushScene(kS2, nullptr); });
    EXPECT_FALSE(ref);
}

TEST_F(TemplateInstances, UnderARootTheInstanceKeepsItsLocalPlacement) {
    Build({kS1});
    SceneObject* holder = E().Find("Holder");
    ASSERT_NE(holder, nullptr);
    SceneObject* made = Manager().CreateInstance("Prefabs/Marker", holder);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Parent(), holder);
    EXPECT_EQ(made->GetTransform().localPosition, glm::vec3(1, 2, 3));
    // The template's local (1, 2, 3) is kept and Holder's (10, 0, 0) is added to it, giving 11 in
    // x.
    EXPECT_EQ(made->WorldPosition(), glm::vec3(11, 2, 3));
}

TEST_F(TemplateInstances, AMissingTemplateGivesNothingAndOneLineNamingThePath) {
    Build({kS1});
    SceneObject* holder = E().Find("Holder");
    ASSERT_NE(holder, nullptr);
    // Counted beforehand to show that a failed call leaves no half-built object at the top of the
    // screen.
    const size_t roots = E().Roots().size();
    // The cast gives both list elements the same type; a bare nullptr beside a SceneObject pointer
    // would not let the list type be deduced.
    for (SceneObject* root : {static_cast<SceneObject*>(nullptr), holder}) {
        log_.clear();
        EXPECT_EQ(Manager().CreateInstance("Prefabs/NoSuchPanel", root), nullptr);
        ASSERT_EQ(log_.size(), 1u);
        EXPECT_THAT(log_[0], HasSubstr("Prefabs/NoSuchPanel"));
    }
    EXPECT_EQ(E().Roots().size(), roots);
    EXPECT_TRUE(holder->Children().empty());
}

TEST_F(TemplateInstances, AsyncInstanceIsHandedToTheCallbackUnderItsRoot) {
    Build({kS1});
    SceneObject* holder = E().Find("Holder");
    ASSERT_NE(holder, nullptr);
    std::vector<SceneObject*> handed;
    auto note = [&handed](SceneObject* o) { handed.push_back(o); };
    SceneManager& sm = Manager();
    // The call only makes the task, and StartTask sets it going. One step is enough for both tasks
    // here.
    sm.StartTask(sm.CreateInstanceAsync("Prefabs/Marker", holder, note));
    // An empty root and a null callback are both allowed.
    sm.StartTask(sm.CreateInstanceAsync("Prefabs/Marker", ObjectRef{}, nullptr));
    E().Step();
    ASSERT_EQ(handed.size(), 1u);
    ASSERT_NE(handed[0], nullptr);
    EXPECT_EQ(handed[0]->Parent(), holder);
    EXPECT_EQ(handed[0]->GetTransform().localPosition, glm::vec3(1, 2, 3));
    EXPECT_NE(E().Find("Marker"), nullptr);

    // No template: nothing is attached and the callback is handed nothing.
    log_.clear();
    handed.clear();
    sm.StartTask(sm.CreateInstanceAsync("Prefabs/NoSuchPanel", holder, note));
    E().Step();
    // The callback still runs, once, with null, so a caller waiting for it is not left hanging but
    // must check what it is handed.
    EXPECT_THAT(handed, ElementsAre(nullptr));
    // The one child is the Marker from the first half of the test.
    EXPECT_EQ(holder->Children().size(), 1u);
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_THAT(log_[0], HasSubstr("Prefabs/NoSuchPanel"));
}

// --- Instance ---

TEST_F(SingletonInstance, SearchesOnEveryAccessAndLogsEachTimeThereIsNone) {
    // The line names the class asked for, so the same generic Instance gives a different text for
    // each type.
    const std::string line = "An instance of Lantern is needed in the scene, but there is none.";
    log_.clear();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Lantern::Instance(), nullptr);
    EXPECT_THAT(log_, ElementsAre(line, line, line));

    // An inactive one does not count.
    log_.clear();
    ASSERT_NE(E().Instantiate("Prefabs/DarkLantern", nullptr), nullptr);
    EXPECT_EQ(Lantern::Instance(), nullptr);
    EXPECT_THAT(log_, ElementsAre(line));

    // A live one is found and kept, without a line.
    log_.clear();
    SceneObject* lit = E().Instantiate("Prefabs/Lantern", nullptr);
    ASSERT_NE(lit, nullptr);
    Lantern* found = Lantern::Instance();
    EXPECT_EQ(found, lit->GetComponent<Lantern>());
    // A second access gives the same object, and the empty log shows that neither access counted
    // as a miss.
    EXPECT_EQ(Lantern::Instance(), found);
    EXPECT_THAT(log_, IsEmpty());

    // Once destroyed it counts as none, and the next one made is found by a new search.
    E().Destroy(lit);
    // The step lets the destruction take effect before the next access.
    E().Step();
    EXPECT_EQ(Lantern::Instance(), nullptr);
    EXPECT_THAT(log_, ElementsAre(line));
    SceneObject* relit = E().Instantiate("Prefabs/Lantern", nullptr);
    ASSERT_NE(relit, nullptr);
    EXPECT_EQ(Lantern::Instance(), relit->GetComponent<Lantern>());
    // Still the single line from the miss above, since finding the new one writes nothing.
    EXPECT_THAT(log_, ElementsAre(line));
}

TEST_F(SingletonInstance, TheManagerIsItsOwnRecordAndSurvivesScreenLoads) {
    SceneManager* first = SceneManager::Instance();
    ASSERT_NE(first, nullptr);
    // This replaces Boot, the screen whose text created the manager, so the manager has to outlive
    // its own screen. The push then repeats the check with another load.
    Handle([](SceneManager& sm) { sm.ReplaceScene(kS1, nullptr); });
    Handle([](SceneManager& sm) { sm.PushScene(kS2, nullptr); });
    EXPECT_EQ(SceneManager::Instance(), first);
    EXPECT_NE(E().Find("SceneManager"), nullptr);
    // Both kS1 and kS2 contain an object named Screen. The one found must belong to the active
    // screen, which shows that ordinary objects do go with theirs while the manager stays.
    EXPECT_EQ(E().Find("Screen")->ScreenId(), E().ActiveScreenId());
}

}  // namespace
}  // namespace vesmara
