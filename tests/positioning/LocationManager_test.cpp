/*
 * Runs a LocationManager inside an Engine and checks its start-up wait, the positions it reports,
 * and how it starts and stops the location service, both through direct calls and through the type
 * registry. The fixture writes small screens to disk, registers the types and records the engine's
 * log lines and output events. A test sets location data and service behaviour through Host calls,
 * launches a screen, steps frames and compares what was recorded. Settings that start-up depends
 * on must be in place before Launch, because frame 0 can already finish it. Positions are vectors
 * with longitude in x and latitude in y, while LocationData begins with latitude.
 */
#include "positioning/LocationManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/format.h"
#include "platform/platform_types.h"
#include "positioning/MapKit.h"

namespace vesmara {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr const char* kFailedLine = "Unable to determine device location";
// The log line continues with the latitude and longitude as FormatFloat prints them, so tests
// count by this prefix and match the full text separately.
constexpr const char* kUnusablePrefix = "Unusable location ignored: ";

// A log line with the engine time at which it was written, so a test can check when start-up
// finished as well as how.
struct TimedLine {
    double time;
    std::string text;
};

// A temporary resource folder with the start screen holding the manager, and one engine at
// 10 frames a second (the start-up wait counts whole seconds).
class LocationFixture : public ::testing::Test {
protected:
    LocationFixture() {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string; afterwards it holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "vesmara-location-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        root_ = pattern;
        Write(
            "Scenes/StartScene",
            R"({"objects":[{"name":"LocationManager","components":[{"type":"LocationManager"}]}]})");
        Write("Scenes/Other", R"({"objects":[{"name":"Plain"}]})");
        // dummyGPS and offsetGPS are longitude first, like the vectors GetLocation returns. The
        // offset is switched on together with the dummy so a test can show that the dummy wins.
        Write("Scenes/Configured", R"({"objects":[{"name":"LocationManager","components":[
            {"type":"LocationManager","safeArea":[0,48,1080,1800],"dummy":true,
             "dummyGPS":[139.5,35.25],"offset":true,"offsetGPS":[0.5,0.25]}]}]})");
        RegisterPlatformTypes(registry_);
        registry_.Register<LocationManager>("LocationManager");
        registry_.RegisterStatic("MapKit", DescribeMapKit);
        resources_ = std::make_unique<ResourceStore>(root_);
        prefs_ = std::make_unique<PreferenceFile>(root_ / "prefs.xml");
        // Comes last because it dereferences both stores and hands over the registry filled above.
        NewEngine();
    }
    ~LocationFixture() override {
        // The engine goes first, while the folder and the stores still exist. log_ is declared
        // after engine_ and would otherwise be destroyed before it, although the log listener
        // writes to it.
        engine_.reset();
        // This setting is static and outlives the engine, so it is restored here for the tests
        // that follow one that turned it off.
        MapKit::HostSetSupportClasses(true);
        std::error_code ec;
        // The error_code overload reports failure without throwing, which matters inside a
        // destructor.
        fs::remove_all(root_, ec);
    }

    void Write(const std::string& resource, std::string_view text) {
        const fs::path file = root_ / (resource + ".json");
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }

    // A fresh run: the app holds the permission and the user has location on.
    void NewEngine() {
        engine_.reset();  // first: the new engine must become the current one
        // Tests that loop over cases call this once per case, so lines and events of the previous
        // run must not count towards the next.
        log_.clear();
        events_.clear();
        EngineOptions options;
        options.framesPerSecond = 10;
        engine_ = std::make_unique<Engine>(registry_, *resources_, *prefs_, options);
        // The line arrives as a view, so it is copied into a string before being stored. The
        // listener is attached after construction and therefore sees lines from launch onwards.
        engine_->GetLog().AddListener([this](LogLevel, std::string_view line) {
            log_.push_back({engine_->Time(), std::string(line)});
        });
        engine_->Phone().HostGrant(kFineLocationPermission, true);
    }

    // Must return void because ASSERT_TRUE returns from the function it stands in; on failure it
    // leaves this helper, not the calling test.
    void Launch(std::string_view screen = "StartScene") {
        ASSERT_TRUE(engine_->Launch(screen));
        engine_->Step();  // frame 0: the manager starts
    }
    // Steps until the clock has reached the given time, and does nothing if it is already there.
    // The small tolerance absorbs rounding: a clock at 4.9999999999 counts as 5, so no extra frame
    // runs.
    void RunUntil(double seconds) {
        while (engine_->Time() < seconds - 1e-9) engine_->Step();
    }

    Engine& E() { return *engine_; }
    LocationService& Service() { return engine_->Location(); }
    // Throws instead of returning null, so a missing manager fails the test with a message rather
    // than crashing it.
    LocationManager& Manager() {
        LocationManager* m = LocationManager::Instance();
        if (!m) throw std::runtime_error("no LocationManager");
        return *m;
    }

    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        for (const TimedLine& l : log_) out.push_back(l.text);
        return out;
    }
    // The start-up task's closing lines, with the time each was written.
    std::vector<std::string> Outcomes() const {
        std::vector<std::string> out;
        for (const TimedLine& l : log_)
            if (l.text == "Timed out" || l.text == kFailedLine || l.text.starts_with("Location: "))
                out.push_back(l.text + " @" + FormatDouble(l.time));
        return out;
    }
    int CountStartingWith(std::string_view prefix) const {
        int n = 0;
        for (const TimedLine& l : log_) n += l.text.starts_with(prefix) ? 1 : 0;
        return n;
    }

    // Moves newly drained events onto the end of events_ and returns the whole history.
    // ServiceCalls and PermissionRequests both read through it, so calling one does not take
    // events away from the other. The result is a live reference: clearing it forgets what
    // happened so far.
    std::vector<OutputEvent>& Events() {
        for (OutputEvent& e : engine_->Out().Drain()) events_.push_back(std::move(e));
        return events_;
    }
    // The service's starts and stops as "start ACCURACY DISTANCE" and "stop".
    std::vector<std::string> ServiceCalls() {
        std::vector<std::string> out;
        for (const OutputEvent& e : Events()) {
            if (e.kind != "location") continue;
            // The event is const, and operator[] on a const json object requires the key to exist.
            // A location event must therefore carry an action, and one that is not a stop must
            // carry accuracy and distance.
            if (e.data["action"] == "stop") {
                out.push_back("stop");
            } else {
                out.push_back("start " + FormatFloat(e.data["accuracy"].get<float>()) + " " +
                              FormatFloat(e.data["distance"].get<float>()));
            }
        }
        return out;
    }
    std::vector<nlohmann::json> PermissionRequests() {
        std::vector<nlohmann::json> out;
        for (const OutputEvent& e : Events())
            if (e.kind == "permission") out.push_back(e.data);
        return out;
    }

    fs::path root_;
    Registry registry_;
    std::unique_ptr<ResourceStore> resources_;
    std::unique_ptr<PreferenceFile> prefs_;
    // Declared after the registry and the stores so that it is also destroyed before them.
    std::unique_ptr<Engine> engine_;
    std::vector<TimedLine> log_;
    std::vector<OutputEvent> events_;
};

using StartUp = LocationFixture;
using Fix = LocationFixture;
using ServiceControl = LocationFixture;
using Scripts = LocationFixture;

// Fills in the position and time and leaves the remaining two values at their defaults, which show
// up as "0 0" in the middle of a logged location.
LocationData Data(float latitude, float longitude, double timestamp) {
    LocationData d;
    d.latitude = latitude;
    d.longitude = longitude;
    d.timestamp = timestamp;
    return d;
}

// --- Start-up task ---

TEST_F(StartUp, FirstFixIsLoggedAndTheServiceStoppedAgain) {
    // Set before Launch because the service is ready at once and the fix is logged in frame 0.
    Service().HostSetData({35.1f, 139.2f, 12.5f, 4.0f, 1000.25});
    Launch();
    EXPECT_THAT(Outcomes(), ElementsAre("Location: 35.1 139.2 12.5 4 1000.25 @0"));
    EXPECT_TRUE(Manager().isEnabledByUser);
    EXPECT_EQ(Service().Status(), LocationStatus::Stopped);
    // Start-up takes one fix and then stops the service it started; later readings rely on the
    // data the service keeps.
    EXPECT_THAT(ServiceCalls(), ElementsAre("start 5 1", "stop"));
    EXPECT_THAT(PermissionRequests(), IsEmpty());
}

// Start-up checks the service once a second and gives up after 120 waits. A service ready at 119 s
// is caught by the wait ending then. One ready at 120 s is too late, since the last wait has been
// used up by the time its state could count.
TEST_F(StartUp, WaitEndsAfter120OneSecondWaits) {
    struct Case {
        double slowSeconds;
        std::string outcome;
        // Also the expected isEnabledByUser: a fix sets the flag and stops the service, while a
        // timeout leaves the flag false and the service on.
        bool stoppedAfter;
    };
    const std::vector<Case> cases = {
        {119.0, "Location: 35.1 139.2 0 0 7 @119", true},
        {120.0, "Timed out @120", false},  // ready in the same frame, but the count is spent
        {121.0, "Timed out @120", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slowSeconds);
        NewEngine();
        Service().HostSetBehaviour(LocationStartBehaviour::Slow, c.slowSeconds);
        Service().HostSetData(Data(35.1f, 139.2f, 7.0));
        Launch();
        // Runs past both the 120 s limit and the slowest service at 121 s, so a late fix logged
        // after the timeout would appear as a second outcome.
        RunUntil(125.0);
        EXPECT_THAT(Outcomes(), ElementsAre(c.outcome));
        EXPECT_EQ(Manager().isEnabledByUser, c.stoppedAfter);
        if (c.stoppedAfter) {
            EXPECT_THAT(ServiceCalls(), ElementsAre("start 5 1", "stop"));
        } else {
            EXPECT_THAT(ServiceCalls(), ElementsAre("start 5 1"));  // left running
            EXPECT_NE(Service().Status(), LocationStatus::Stopped);
        }
    }
}

// Start-up normally stops the service after its fix, but not when StartLocation was called during
// the wait, as that would cut off the caller.
TEST_F(StartUp, ServiceAskedForMeanwhileStaysRunning) {
    Service().HostSetBehaviour(LocationStartBehaviour::Slow, 5.0);
    Service().HostSetData(Data(35.1f, 139.2f, 3.0));
    Launch();
    RunUntil(2.0);
    // The return value tells whether the service is running right after the call, so it is false
    // here even though the request is remembered.
    EXPECT_FALSE(Manager().StartLocation(1.0f, 1.0f));  // still initialising
    RunUntil(8.0);
    EXPECT_THAT(Outcomes(), ElementsAre("Location: 35.1 139.2 0 0 3 @5"));
    EXPECT_EQ(Service().Status(), LocationStatus::Running);
    // The second start is the one from StartLocation. No stop follows, although start-up logged
    // its fix at 5 s.
    EXPECT_THAT(ServiceCalls(), ElementsAre("start 5 1", "start 5 1"));
}

// Stopping during the wait ends the initialising state without being a failure. The next
// one-second check, at 4 s, therefore takes the same path as a real fix: it logs the data held and
// sets isEnabledByUser.
TEST_F(StartUp, ServiceStoppedMeanwhileTakesTheFixBranch) {
    Service().HostSetBehaviour(LocationStartBehaviour::Slow, 10.0);
    Service().HostSetData(Data(35.1f, 139.2f, 3.0));
    Launch();
    RunUntil(3.0);
    EXPECT_TRUE(Manager().StopLocation());
    RunUntil(12.0);
    EXPECT_THAT(Outcomes(), ElementsAre("Location: 35.1 139.2 0 0 3 @4"));
    EXPECT_TRUE(Manager().isEnabledByUser);
    EXPECT_EQ(Service().Status(), LocationStatus::Stopped);
}

// A permission request goes out only when location is off and the permission is missing; either
// one alone is not enough. The service is started in all four cases, and the failure shows in
// frame 0.
TEST_F(StartUp, FailedServiceLeavesTheManagerDisabled) {
    struct Case {
        std::string name;
        LocationStartBehaviour behaviour;
        bool locationOn;
        bool permissionHeld;
        bool expectRequest;
    };
    const std::vector<Case> cases = {
        {"service fails", LocationStartBehaviour::Failed, true, true, false},
        // Location on: the platform reports it enabled, so no request is made.
        {"permission refused", LocationStartBehaviour::Ready, true, false, false},
        {"location off, permission held", LocationStartBehaviour::Ready, false, true, false},
        {"location off, no permission", LocationStartBehaviour::Ready, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewEngine();
        Service().HostSetBehaviour(c.behaviour);
        Service().HostSetEnabledByUser(c.locationOn);
        // The service and the phone each hold their own permission state, so both are set to keep
        // a case consistent.
        Service().HostSetPermitted(c.permissionHeld);
        E().Phone().HostGrant(kFineLocationPermission, c.permissionHeld);
        Service().HostSetData(Data(35.1f, 139.2f, 3.0));
        Launch();
        // Three more seconds show that start-up neither retries nor logs a second outcome.
        RunUntil(3.0);
        EXPECT_THAT(Outcomes(), ElementsAre(std::string(kFailedLine) + " @0"));
        EXPECT_FALSE(Manager().isEnabledByUser);
        EXPECT_EQ(Service().Status(), LocationStatus::Failed);
        EXPECT_THAT(ServiceCalls(), ElementsAre("start 5 1"));
        if (c.expectRequest) {
            EXPECT_THAT(
                PermissionRequests(),
                ElementsAre(nlohmann::json{
                    {"permissions", {"android.permission.ACCESS_FINE_LOCATION"}}, {"code", 1234}}));
        } else {
            EXPECT_THAT(PermissionRequests(), IsEmpty());
        }
    }
}

// Location off and permission missing are both needed to reach the request; without the support
// classes it then throws. The exception is logged with a trace line, and start-up still goes on to
// start the service.
TEST_F(StartUp, BrokenPermissionRequestIsLoggedAndStartUpGoesOn) {
    MapKit::HostSetSupportClasses(false);
    Service().HostSetEnabledByUser(false);
    E().Phone().HostGrant(kFineLocationPermission, false);
    Launch();
    const std::vector<std::string> lines = Lines();
    // Guards the indexing below: exception, trace and start-up outcome make at least three lines.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "java.lang.ClassNotFoundException: android.support.v4.app.ActivityCompat");
    EXPECT_TRUE(lines[1].starts_with("  at ")) << lines[1];
    EXPECT_THAT(Outcomes(), ElementsAre(std::string(kFailedLine) + " @0"));
    EXPECT_THAT(ServiceCalls(), ElementsAre("start 5 1"));
    EXPECT_THAT(PermissionRequests(), IsEmpty());
}

// The manager must outlive the screen that created it, and its wait must keep counting: the screen
// changes after 1 s, yet the fix still arrives at 5 s.
TEST_F(StartUp, ManagerAndItsTaskSurviveAScreenReplacement) {
    Service().HostSetBehaviour(LocationStartBehaviour::Slow, 5.0);
    Service().HostSetData(Data(35.1f, 139.2f, 3.0));
    Launch();
    LocationManager* before = &Manager();
    RunUntil(1.0);
    E().LoadScreen("Other", LoadMode::Replace);
    RunUntil(7.0);
    // Proves the replacement really took place; otherwise an unchanged manager would mean nothing.
    ASSERT_NE(E().Find("Plain"), nullptr);
    EXPECT_EQ(LocationManager::Instance(), before);
    EXPECT_THAT(Outcomes(), ElementsAre("Location: 35.1 139.2 0 0 3 @5"));
}

// --- GetLocation ---

TEST_F(Fix, DummyAndOffsetRules) {
    struct Case {
        std::string name;
        bool dummy;
        bool offset;
        LocationData data;
        glm::vec2 expected;
    };
    const glm::vec2 dummyGPS(139.5f, 35.25f);
    const glm::vec2 shift(0.001f, -0.002f);
    const std::vector<Case> cases = {
        {"dummy without data", true, false, Data(0.0f, 0.0f, 0.0), dummyGPS},
        {"dummy ignores data and offset", true, true, Data(35.1f, 139.2f, 5.0), dummyGPS},
        {"timestamp 0 hides coordinates", false, false, Data(35.1f, 139.2f, 0.0), {0.0f, 0.0f}},
        {"timestamp 0 with offset", false, true, Data(35.1f, 139.2f, 0.0), {0.0f, 0.0f}},
        // The service is stopped after start-up: the data it kept is still used.
        {"kept fix", false, false, Data(35.1f, 139.2f, 5.0), {139.2f, 35.1f}},
        {"shifted fix", false, true, Data(35.1f, 139.2f, 5.0), {139.2f + 0.001f, 35.1f - 0.002f}},
        {"edges are in range", false, false, Data(90.0f, -180.0f, 5.0), {-180.0f, 90.0f}},
    };
    Launch();
    // The rows below are read from a stopped service, which shows that GetLocation depends on the
    // stored data and not on the status.
    ASSERT_EQ(Service().Status(), LocationStatus::Stopped);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocationManager& m = Manager();
        m.dummy = c.dummy;
        m.dummyGPS = dummyGPS;
        m.offset = c.offset;
        m.offsetGPS = shift;
        Service().HostSetData(c.data);
        const glm::vec2 got = m.GetLocation();
        // Compared with a tolerance of a few float steps, since the shifted values are the result
        // of an addition.
        EXPECT_FLOAT_EQ(got.x, c.expected.x);
        EXPECT_FLOAT_EQ(got.y, c.expected.y);
    }
}

// The offset is the site minus the position at the press, so moving from there moves the result
// equally. From (135.7602, 35.0101) the offset is (-2.1676, 0.4225), and the later fix (135.7609,
// 35.0105) becomes (133.5933, 35.4330). Pressed before a fix, the offset is the site itself and
// the result is (269.3535, 70.4431): the range check applies to the raw data, not to the shifted
// sum.
TEST_F(Fix, OffsetSetFromAFixMapsThatSpotOntoTheSitePoint) {
    const glm::vec2 site(133.5926f, 35.4326f);
    struct Case {
        std::string name;
        LocationData pressedAt;
    };
    const std::vector<Case> cases = {
        {"pressed at a fix", Data(35.0101f, 135.7602f, 5.0)},
        {"pressed before any fix", Data(0.0f, 0.0f, 0.0)},
    };
    Launch();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocationManager& m = Manager();
        // Switched off before reading p, or the previous case's offset would be part of the new
        // one.
        m.offset = false;
        m.offsetGPS = {0.0f, 0.0f};
        Service().HostSetData(c.pressedAt);
        const glm::vec2 p = m.GetLocation();
        m.offsetGPS = site - p;
        m.offset = true;
        Service().HostSetData(Data(35.0105f, 135.7609f, 9.0));
        const glm::vec2 q = m.GetLocation();
        EXPECT_FLOAT_EQ(q.x, 135.7609f + (site.x - p.x));
        EXPECT_FLOAT_EQ(q.y, 35.0105f + (site.y - p.y));
    }
}

// Data that is not finite, or lies beyond 90 degrees of latitude or 180 of longitude, counts as no
// fix. It is logged when a run of such data begins, not on each read.
TEST_F(Fix, UnusableDataIsNoFixWithOneLineWhenItBegins) {
    const std::vector<LocationData> bad = {
        Data(kNaN, 139.2f, 5.0),  Data(35.1f, kInf, 5.0),    Data(35.1f, -kInf, 5.0),
        Data(35.1f, 180.5f, 5.0), Data(-90.5f, 139.2f, 5.0), Data(kNaN, kNaN, 5.0),
    };
    Launch();
    LocationManager& m = Manager();
    m.offset = true;
    m.offsetGPS = {0.5f, 0.25f};
    int episodes = 0;
    for (const LocationData& d : bad) {
        SCOPED_TRACE(FormatFloat(d.latitude) + " " + FormatFloat(d.longitude));
        // A good fix ends the previous run, so the next bad value has to be logged again. With the
        // offset, 139.2 + 0.5 gives 139.7.
        Service().HostSetData(Data(35.1f, 139.2f, 4.0));
        EXPECT_FLOAT_EQ(m.GetLocation().x, 139.7f);
        Service().HostSetData(d);
        // Five reads of the same bad data must add one line, and each must return exact zeros with
        // no offset added.
        for (int frame = 0; frame < 5; ++frame) {
            E().Step();
            EXPECT_EQ(m.GetLocation(), glm::vec2(0.0f, 0.0f));
        }
        ++episodes;
        EXPECT_EQ(CountStartingWith(kUnusablePrefix), episodes);
        EXPECT_THAT(Lines(), Contains(std::string(kUnusablePrefix) + FormatFloat(d.latitude) + " " +
                                      FormatFloat(d.longitude)));
    }
    // No data between two unusable runs: each run is reported.
    Service().HostSetData(Data(0.0f, 0.0f, 0.0));
    EXPECT_EQ(m.GetLocation(), glm::vec2(0.0f, 0.0f));
    Service().HostSetData(bad[0]);
    m.GetLocation();
    EXPECT_EQ(CountStartingWith(kUnusablePrefix), episodes + 1);
}

// The dummy is returned before the data is examined, so even NaN and infinity cause no log line.
TEST_F(Fix, DummyIsReturnedWhateverTheData) {
    Launch();
    LocationManager& m = Manager();
    m.dummy = true;
    m.dummyGPS = {139.5f, 35.25f};
    Service().HostSetData(Data(kNaN, kInf, 5.0));
    EXPECT_EQ(m.GetLocation(), glm::vec2(139.5f, 35.25f));
    EXPECT_EQ(CountStartingWith(kUnusablePrefix), 0);
}

// --- Starting and stopping ---

TEST_F(ServiceControl, LocationEnableFollowsTheStatus) {
    struct Case {
        LocationStartBehaviour behaviour;
        bool start;
        LocationStatus status;
        bool enabled;
    };
    const std::vector<Case> cases = {
        {LocationStartBehaviour::Ready, false, LocationStatus::Stopped, true},
        {LocationStartBehaviour::Ready, true, LocationStatus::Running, true},
        {LocationStartBehaviour::Slow, true, LocationStatus::Initializing, false},
        {LocationStartBehaviour::Failed, true, LocationStatus::Failed, false},
    };
    Launch();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        // Clears the status left by the previous row. No frames are stepped afterwards, so a slow
        // service stays in its initialising state.
        Service().Stop();
        Service().HostSetBehaviour(c.behaviour, 30.0);
        if (c.start) Service().Start(5.0f, 1.0f);
        ASSERT_EQ(Service().Status(), c.status);
        // Reset so that the check below can only pass if LocationEnable sets the flag itself.
        Manager().isEnabledByUser = false;
        EXPECT_EQ(Manager().LocationEnable(), c.enabled);
        EXPECT_TRUE(Manager().isEnabledByUser);
    }
}

// Whatever is passed, the service is started with accuracy 5 and distance 1. The result is true
// only if it is running immediately, so slow and failed starts both return false.
TEST_F(ServiceControl, StartLocationIgnoresItsArguments) {
    struct Case {
        float accuracyX;
        float accuracyZ;
        LocationStartBehaviour behaviour;
        bool result;
    };
    const std::vector<Case> cases = {
        {0.01f, 0.01f, LocationStartBehaviour::Ready, true},
        {1.0f, 1.0f, LocationStartBehaviour::Ready, true},
        {50.0f, 0.0f, LocationStartBehaviour::Slow, false},
        {1.0f, 1.0f, LocationStartBehaviour::Failed, false},
    };
    Launch();
    const FieldAccess* started = registry_.Of<LocationManager>().FindField("started");
    ASSERT_NE(started, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(FormatFloat(c.accuracyX) + " " + FormatFloat(c.accuracyZ));
        // Drains what is pending, then forgets it, including the stop from the previous row, so
        // that just this row's start is compared.
        Events().clear();
        Service().HostSetBehaviour(c.behaviour, 30.0);
        EXPECT_EQ(Manager().StartLocation(c.accuracyX, c.accuracyZ), c.result);
        EXPECT_THAT(ServiceCalls(), ElementsAre("start 5 1"));
        // The started field records that a start was asked for, not that it worked: it is true
        // even after a slow or failed start, until StopLocation clears it.
        EXPECT_TRUE(started->matches(&Manager(), std::vector<std::string>{"true"}));
        EXPECT_TRUE(Manager().StopLocation());
        EXPECT_EQ(Service().Status(), LocationStatus::Stopped);
        EXPECT_TRUE(started->matches(&Manager(), std::vector<std::string>{"false"}));
    }
}

// Starts are not counted: after two of them, a single stop ends the service.
TEST_F(ServiceControl, FirstStopEndsTheServiceWhoeverStartedIt) {
    Launch();
    Manager().StartLocation(1.0f, 1.0f);
    Manager().StartLocation(0.01f, 0.01f);
    Manager().StopLocation();
    EXPECT_EQ(Service().Status(), LocationStatus::Stopped);
}

// --- Screen data and scripts ---

TEST_F(Scripts, FieldsComeFromScreenDataAndScripts) {
    Service().HostSetData(Data(35.1f, 139.2f, 5.0));
    Launch("Configured");
    LocationManager& m = Manager();
    EXPECT_EQ(m.safeArea, glm::vec4(0.0f, 48.0f, 1080.0f, 1800.0f));
    // The service holds a real fix and the screen switches the offset on, yet the dummy position
    // comes back unchanged.
    EXPECT_EQ(m.GetLocation(), glm::vec2(139.5f, 35.25f));

    const TypeInfo& type = registry_.Of<LocationManager>();
    auto words = [](std::vector<std::string> w) { return w; };
    std::string error;
    ASSERT_NE(type.FindField("dummy"), nullptr);
    ASSERT_TRUE(type.FindField("dummy")->assign(&m, words({"false"}), error)) << error;
    ASSERT_TRUE(type.FindField("offsetGPS")->assign(&m, words({"1", "2"}), error)) << error;
    // GetLocation is readable as a field and is computed on reading. With the dummy off and the
    // offset still on from the screen data, (139.2, 35.1) plus (1, 2) gives (140.2, 37.1).
    EXPECT_TRUE(type.FindField("GetLocation")->matches(&m, words({"140.2", "37.1"})));
    EXPECT_FALSE(type.FindField("started")->writable);

    const std::vector<std::string> startWords = {"0.01", "0.01"};
    ScriptArgs startArgs(startWords);
    ASSERT_NE(type.FindOperation("StartLocation"), nullptr);
    EXPECT_EQ(type.FindOperation("StartLocation")->call(&m, startArgs), "");
    EXPECT_TRUE(type.FindField("started")->matches(&m, words({"true"})));
    // The script passed 0.01, but the fixed accuracy applies on this path too.
    EXPECT_EQ(Service().DesiredAccuracy(), 5.0f);

    Service().HostSetBehaviour(LocationStartBehaviour::Failed);
    // The new behaviour takes effect at the next start, so the running service is stopped and
    // started again to reach the failed state.
    Service().Stop();
    Service().Start(5.0f, 1.0f);
    m.isEnabledByUser = false;
    // Reading this field has a side effect: it sets isEnabledByUser although the answer is false.
    // It must therefore come before the check below.
    EXPECT_TRUE(type.FindField("LocationEnable")->matches(&m, words({"false"})));
    EXPECT_TRUE(type.FindField("isEnabledByUser")->matches(&m, words({"true"})));
}

}  // namespace
}  // namespace vesmara
