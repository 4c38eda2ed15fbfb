/*
 * Checks the site geofences from two sides: the plain functions of `site` with hand-picked points,
 * and the LocationManager predicates inside a running Engine. The fixture writes small scene files
 * to a temporary folder, launches one of them and hands back the manager, whose position then
 * comes from a dummy value or from a platform fix. Expected edges are written out again here
 * instead of being read from the manager, so a changed site value or margin shows up as a failure.
 * Points are (longitude, latitude) in single precision, and the edge probes depend on sums being
 * rounded exactly as the predicates round them.
 */
#include "positioning/SiteGeometry.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/platform_types.h"
#include "positioning/LocationManager.h"
#include "positioning/MapKit.h"

namespace vesmara {
namespace {

namespace fs = std::filesystem;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// The infinities serve only as directions for std::nextafter. They are floats so that the float
// overload is chosen and the result moves by one float step; a double argument would select double
// and move by far less.
constexpr float kUp = std::numeric_limits<float>::infinity();
constexpr float kDown = -std::numeric_limits<float>::infinity();

using Predicate = bool (LocationManager::*)();

// A running guide with the start screen's manager; fixes are set as the dummy position unless
// a test feeds the platform.
class Geofences : public ::testing::Test {
public:
    Geofences() {
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer and the
        // name must be read back from the same string afterwards.
        std::string pattern = (fs::temp_directory_path() / "vesmara-geofence-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        root_ = pattern;
        Write(
            "StartScene",
            R"({"objects":[{"name":"LocationManager","components":[{"type":"LocationManager"}]}]})");
        // Scene values moved to enclose (0, 0), where "no fix" lies.
        Write("AroundOrigin", R"({"objects":[{"name":"LocationManager","components":[
            {"type":"LocationManager","POS_MinamimonRect":[-1,-1,1,1],
             "POS_KyakukanCenter":[0,0],"NearRangeKyakukan_y2":0.25}]}]})");
        // Names a value that screen data may not set, so launching this screen is expected to
        // fail.
        Write("FixedInData", R"({"objects":[{"name":"LocationManager","components":[
            {"type":"LocationManager","POS_KanzeonjiCenter":[0,0]}]}]})");
        // The names registered here are the "type" strings used in the scene files above, so both
        // have to change together.
        RegisterPlatformTypes(registry_);
        registry_.Register<LocationManager>("LocationManager");
        registry_.RegisterStatic("MapKit", DescribeMapKit);
        resources_ = std::make_unique<ResourceStore>(root_);
        prefs_ = std::make_unique<PreferenceFile>(root_ / "prefs.xml");
        EngineOptions options;
        options.framesPerSecond = 10;
        engine_ = std::make_unique<Engine>(registry_, *resources_, *prefs_, options);
        // Granted before a scene is launched, so the permission is already held when the manager
        // starts.
        engine_->Phone().HostGrant(kFineLocationPermission, true);
    }
    // The engine goes first because it was built on the stores that point into the folder. The
    // error_code overload reports a failed removal without throwing, since an exception leaving a
    // destructor would end the test program.
    ~Geofences() override {
        engine_.reset();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // The unnamed stream is destroyed at the end of its statement, which flushes and closes the
    // file, so the scene is complete on disk when this returns.
    void Write(const std::string& screen, std::string_view text) {
        const fs::path file = root_ / "Scenes" / (screen + ".json");
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    // Steps one frame before asking for the instance. A failed launch or a null instance throws,
    // which fails the test at once and lets callers use the reference without a check.
    LocationManager& Launch(std::string_view screen = "StartScene") {
        if (!engine_->Launch(screen)) throw std::runtime_error("launch failed");
        engine_->Step();
        LocationManager* m = LocationManager::Instance();
        if (!m) throw std::runtime_error("no LocationManager");
        return *m;
    }
    // Sets the flag and the position together. Nothing here clears the flag, so later checks in
    // the same test keep using the dummy position.
    static void Dummy(LocationManager& m, float longitude, float latitude) {
        m.dummy = true;
        m.dummyGPS = {longitude, latitude};
    }
    // Hands the fix to the platform side without stepping a frame. Tests query right after this
    // call, so they also rely on a predicate reading the position when it is asked.
    void PlatformFix(float longitude, float latitude) {
        LocationData d;
        d.longitude = longitude;
        d.latitude = latitude;
        d.timestamp = 100.0;
        engine_->Location().HostSetData(d);
    }

    // The engine is built from the registry and the two stores, so it is declared after them;
    // members are destroyed in reverse order, which keeps what it uses alive longer than itself.
    fs::path root_;
    Registry registry_;
    std::unique_ptr<ResourceStore> resources_;
    std::unique_ptr<PreferenceFile> prefs_;
    std::unique_ptr<Engine> engine_;
};

struct Named {
    const char* name;
    Predicate predicate;
};
// Holds the same twelve predicates as AllBoxes. A new predicate belongs in both lists: this one
// covers unusable positions, the other covers edges.
const std::vector<Named> kAllPredicates = {
    {"IsNearVesmaraSeicho", &LocationManager::IsNearVesmaraSeicho},
    {"IsNearIwayajou", &LocationManager::IsNearIwayajou},
    {"IsNearKyakukan", &LocationManager::IsNearKyakukan},
    {"IsNearKanzeonji", &LocationManager::IsNearKanzeonji},
    {"IsInKyakunanA", &LocationManager::IsInKyakunanA},
    {"IsInKyakunanB", &LocationManager::IsInKyakunanB},
    {"IsInKanzeonjiA", &LocationManager::IsInKanzeonjiA},
    {"IsInKanzeonjiB", &LocationManager::IsInKanzeonjiB},
    {"IsInVesmaraMinamimon", &LocationManager::IsInVesmaraMinamimon},
    {"IsInVesmaraNakamon", &LocationManager::IsInVesmaraNakamon},
    {"IsInVesmaraSeiden", &LocationManager::IsInVesmaraSeiden},
    {"IsInVesmaraKoden", &LocationManager::IsInVesmaraKoden},
};

// Each geofence as a box of edges (west, south, east, north), written from the site values:
// near boxes as centre ± margin in single precision, areas as their rectangles.
struct Box {
    const char* name;
    Predicate predicate;
    float west, south, east, north;
};
// The margins arrive as west, east, south, north, while Box stores west, south, east, north, so
// swapped arguments would still compile. For Kanzeonji the south edge is 33.51502 - 0.00142 =
// 33.5136 and the north edge is 33.51502 + 0.001 = 33.51602. The sums stay in float because the
// edge test probes one float step either side of them.
Box Near(const char* name, Predicate p, glm::vec2 centre, float west, float east, float south,
         float north) {
    return {name, p, centre.x - west, centre.y - south, centre.x + east, centre.y + north};
}
// Rectangles already hold west, south, east, north in x, y, z, w, so they are copied without
// arithmetic.
Box Area(const char* name, Predicate p, glm::vec4 r) {
    return {name, p, r.x, r.y, r.z, r.w};
}
// The numbers repeat the start values on purpose. Taking them from the manager would let a wrong
// value agree with itself.
std::vector<Box> AllBoxes() {
    using L = LocationManager;
    return {
        Near("IsNearVesmaraSeicho", &L::IsNearVesmaraSeicho, {130.5151f, 33.51397f}, 0.0011f,
             0.0011f, 0.0007f, 0.0018f),
        Near("IsNearIwayajou", &L::IsNearIwayajou, {130.5203f, 33.525867f}, 0.0002f, 0.0002f,
             0.0002f, 0.0002f),
        Near("IsNearKyakukan", &L::IsNearKyakukan, {130.5165f, 33.505302f}, 0.001036f, 0.001042f,
             0.001137f, 0.002336f),
        Near("IsNearKanzeonji", &L::IsNearKanzeonji, {130.52158f, 33.51502f}, 0.001f, 0.001f,
             0.00142f, 0.001f),
        Area("IsInKyakunanA", &L::IsInKyakunanA, {130.516f, 33.5047f, 130.51634f, 33.5054f}),
        Area("IsInKyakunanB", &L::IsInKyakunanB, {130.5169f, 33.5052f, 130.51735f, 33.5056f}),
        Area("IsInKanzeonjiA", &L::IsInKanzeonjiA, {130.5213f, 33.51446f, 130.5217f, 33.5146f}),
        Area("IsInKanzeonjiB", &L::IsInKanzeonjiB, {130.5213f, 33.51498f, 130.5217f, 33.51509f}),
        Area("IsInVesmaraMinamimon", &L::IsInVesmaraMinamimon,
             {130.51503f, 33.513348f, 130.5153f, 33.51372f}),
        Area("IsInVesmaraNakamon", &L::IsInVesmaraNakamon,
             {130.51454f, 33.513763f, 130.51573f, 33.51402f}),
        Area("IsInVesmaraSeiden", &L::IsInVesmaraSeiden,
             {130.51485f, 33.514065f, 130.51546f, 33.514824f}),
        Area("IsInVesmaraKoden", &L::IsInVesmaraKoden, {130.5147f, 33.5152f, 130.51569f, 33.5156f}),
    };
}

// --- The pure tests ---

TEST(FixPresent, SquaredLengthAgainstOneTenBillionth) {
    struct Case {
        glm::vec2 fix;
        bool present;
    };
    // The rows sit on both sides of x² + y² = 1e-10, which is a distance of 1e-5 from (0, 0). The
    // pairs with two equal parts show that the sum is tested and not each coordinate: 8e-6 alone
    // would count as no fix, but twice 6.4e-11 is above the limit.
    const std::vector<Case> cases = {
        {{0.0f, 0.0f}, false},   {{9e-6f, 0.0f}, false},  // 8.1e-11
        {{0.0f, -9e-6f}, false},                          // either sign
        {{7e-6f, 7e-6f}, false},                          // 9.8e-11 in sum
        {{1.1e-5f, 0.0f}, true},                          // 1.21e-10
        {{8e-6f, 8e-6f}, true},                           // 1.28e-10 in sum
        {{130.5f, 33.5f}, true}, {{kNaN, 0.0f}, true},    // not below the limit, so present
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fix.x << " " << c.fix.y);
        EXPECT_EQ(site::FixPresent(c.fix), c.present);
    }
}

// FixPresent lets NaN through, so the box comparisons are what must reject it. The other
// coordinate, 0.5, lies within both boxes, which leaves NaN as the only reason for a false answer.
TEST(Boxes, NaNFailsEveryComparison) {
    const glm::vec4 rect{-1.0f, -1.0f, 1.0f, 1.0f};
    const site::Margins m{1.0f, 1.0f, 1.0f, 1.0f};
    for (glm::vec2 p : {glm::vec2(kNaN, 0.5f), glm::vec2(0.5f, kNaN), glm::vec2(kNaN, kNaN)}) {
        EXPECT_FALSE(site::InArea(p, rect));
        EXPECT_FALSE(site::InNearBox(p, {0.0f, 0.0f}, m));
        EXPECT_FALSE(site::AreaFix(p, rect));
    }
}

// --- Through the manager ---

TEST_F(Geofences, EachEdgeIsOutsideAndOneFloatStepInIsInside) {
    LocationManager& m = Launch();
    for (const Box& b : AllBoxes()) {
        SCOPED_TRACE(b.name);
        // The midpoint keeps the coordinate that is not being probed well inside. A float step is
        // about 0.000015 at these longitudes and 0.000004 at these latitudes, so even the
        // narrowest box, Minamimon with 0.00027 degrees of longitude, is about 18 steps wide.
        const float midX = (b.west + b.east) / 2.0f;
        const float midY = (b.south + b.north) / 2.0f;
        struct Probe {
            const char* where;
            glm::vec2 point;
            bool inside;
        };
        // All four edges are exclusive, so a point equal to an edge is outside and the next float
        // inwards is inside. Three probes per edge catch both an inclusive comparison and an edge
        // that is off by a single step.
        const std::vector<Probe> probes = {
            {"middle", {midX, midY}, true},
            {"west edge", {b.west, midY}, false},
            {"just inside west", {std::nextafter(b.west, kUp), midY}, true},
            {"just outside west", {std::nextafter(b.west, kDown), midY}, false},
            {"east edge", {b.east, midY}, false},
            {"just inside east", {std::nextafter(b.east, kDown), midY}, true},
            {"just outside east", {std::nextafter(b.east, kUp), midY}, false},
            {"south edge", {midX, b.south}, false},
            {"just inside south", {midX, std::nextafter(b.south, kUp)}, true},
            {"just outside south", {midX, std::nextafter(b.south, kDown)}, false},
            {"north edge", {midX, b.north}, false},
            {"just inside north", {midX, std::nextafter(b.north, kDown)}, true},
            {"just outside north", {midX, std::nextafter(b.north, kUp)}, false},
            {"south-west corner", {b.west, b.south}, false},
            {"just inside north-east corner",
             {std::nextafter(b.east, kDown), std::nextafter(b.north, kDown)},
             true},
            {"NaN longitude", {kNaN, midY}, false},
            {"NaN latitude", {midX, kNaN}, false},
        };
        for (const Probe& p : probes) {
            SCOPED_TRACE(p.where);
            Dummy(m, p.point.x, p.point.y);
            EXPECT_EQ((m.*b.predicate)(), p.inside);
        }
    }
}

TEST_F(Geofences, NoFixFarAwayAndUnusableDataAnswerFalse) {
    LocationManager& m = Launch();
    struct Situation {
        const char* what;
        // Plain function pointers suffice because the lambdas capture nothing. They call the
        // fixture through a Geofences reference, which is why its members are public: protected
        // access from a derived test class would not allow that.
        void (*apply)(Geofences&, LocationManager&);
    };
    // The order matters, because each situation stays in force until the next. The row without
    // data must precede the platform fixes, and the dummy must come last since its flag is never
    // cleared. Latitude 33.5152 lies within the latitude span of the Seicho and Kanzeonji near
    // boxes, so there the NaN longitude has to cause the false answer.
    const std::vector<Situation> situations = {
        {"no platform data", [](Geofences&, LocationManager&) {}},
        {"far away", [](Geofences& g, LocationManager&) { g.PlatformFix(139.6917f, 35.6895f); }},
        {"NaN from the receiver",
         [](Geofences& g, LocationManager&) { g.PlatformFix(kNaN, 33.5152f); }},
        {"dummy at (0, 0)", [](Geofences&, LocationManager& lm) { Dummy(lm, 0.0f, 0.0f); }},
    };
    for (const Situation& s : situations) {
        SCOPED_TRACE(s.what);
        s.apply(*this, m);
        for (const Named& p : kAllPredicates) EXPECT_FALSE((m.*p.predicate)()) << p.name;
    }
}

TEST_F(Geofences, NoFixIsNotInsideABoxAroundTheOrigin) {
    // With the start values (0, 0) is outside the boxes anyway. This scene puts it in the middle
    // of one area and one near box, so only the missing-fix rule can make the answer false.
    LocationManager& m = Launch("AroundOrigin");
    struct Case {
        glm::vec2 fix;
        bool inside;
    };
    // The last row is 2e-5 from the origin, and its square of 4e-10 is above the limit, so it
    // counts as a real position that happens to be inside both boxes.
    const std::vector<Case> cases = {
        {{0.0f, 0.0f}, false},
        {{9e-6f, 0.0f}, false},  // within 1e-5 of (0, 0): no fix
        {{1.1e-5f, 0.0f}, true},
        {{0.0f, -2e-5f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fix.x << " " << c.fix.y);
        Dummy(m, c.fix.x, c.fix.y);
        EXPECT_EQ(m.IsInVesmaraMinamimon(), c.inside);
        EXPECT_EQ(m.IsNearKyakukan(), c.inside);
    }
}

TEST_F(Geofences, KanzeonjiReachesFurtherSouthThanElsewhere) {
    LocationManager& m = Launch();
    const glm::vec2 c{130.52158f, 33.51502f};
    struct Case {
        const char* where;
        glm::vec2 fix;
        bool near;
    };
    // The south margin is 0.00142 and the other three are 0.001. A distance of 0.0012 falls
    // between them and is near only to the south, while 0.0009 and 0.0015 bracket the margins from
    // below and above.
    const std::vector<Case> cases = {
        {"0.0012 south", {c.x, c.y - 0.0012f}, true}, {"0.0012 north", {c.x, c.y + 0.0012f}, false},
        {"0.0012 east", {c.x + 0.0012f, c.y}, false}, {"0.0012 west", {c.x - 0.0012f, c.y}, false},
        {"0.0009 north", {c.x, c.y + 0.0009f}, true}, {"0.0015 south", {c.x, c.y - 0.0015f}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.where);
        Dummy(m, k.fix.x, k.fix.y);
        EXPECT_EQ(m.IsNearKanzeonji(), k.near);
    }
}

// The Kyakukan east and west margins differ by less than a float step at that longitude, so
// which margin drives which edge shows only with a widened margin.
TEST_F(Geofences, EachMarginFieldDrivesItsOwnEdges) {
    using L = LocationManager;
    struct Case {
        const char* margin;
        // Pointers to members let one loop widen a field, find the matching centre and call the
        // predicate for each row.
        float L::*field;
        Predicate predicate;
        glm::vec2 L::*centre;
        std::vector<glm::vec2> reached;  // directions of 0.005 degrees that it widens
    };
    const glm::vec2 east{1, 0}, west{-1, 0}, north{0, 1}, south{0, -1};
    // Fields ending in _x1 and _y1 reach towards larger coordinates, east and north; _x2 and _y2
    // reach west and south. The Kanzeonji margins have no row because they are fixed values, not
    // scene values.
    const std::vector<Case> cases = {
        {"NearRange", &L::NearRange, &L::IsNearVesmaraSeicho, &L::POS_VesmaraSeicho, {east, west}},
        {"NearRange_y1", &L::NearRange_y1, &L::IsNearVesmaraSeicho, &L::POS_VesmaraSeicho, {north}},
        {"NearRange_y2", &L::NearRange_y2, &L::IsNearVesmaraSeicho, &L::POS_VesmaraSeicho, {south}},
        {"NearRangeIwaya",
         &L::NearRangeIwaya,
         &L::IsNearIwayajou,
         &L::POS_Iwayajou,
         {east, west, north, south}},
        {"NearRangeKyakukan_x1",
         &L::NearRangeKyakukan_x1,
         &L::IsNearKyakukan,
         &L::POS_KyakukanCenter,
         {east}},
        {"NearRangeKyakukan_x2",
         &L::NearRangeKyakukan_x2,
         &L::IsNearKyakukan,
         &L::POS_KyakukanCenter,
         {west}},
        {"NearRangeKyakukan_y1",
         &L::NearRangeKyakukan_y1,
         &L::IsNearKyakukan,
         &L::POS_KyakukanCenter,
         {north}},
        {"NearRangeKyakukan_y2",
         &L::NearRangeKyakukan_y2,
         &L::IsNearKyakukan,
         &L::POS_KyakukanCenter,
         {south}},
    };
    LocationManager& m = Launch();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.margin);
        const float before = m.*c.field;
        // 0.01 reaches past the probe distance of 0.005, while the largest start margin, 0.002336,
        // falls short of it. A probe is therefore inside only in a direction that the widened
        // field controls.
        m.*c.field = 0.01f;
        for (glm::vec2 d : {east, west, north, south}) {
            SCOPED_TRACE(testing::Message() << d.x << " " << d.y);
            const glm::vec2 p = m.*c.centre + 0.005f * d;
            Dummy(m, p.x, p.y);
            // Exact comparison of the vectors works because the loop and the rows use the same
            // four direction constants.
            const bool widened =
                std::find(c.reached.begin(), c.reached.end(), d) != c.reached.end();
            EXPECT_EQ((m.*c.predicate)(), widened);
        }
        // Without restoring the field, later rows for the same predicate would still see the
        // earlier margin widened and report too many directions as inside.
        m.*c.field = before;
    }
}

TEST_F(Geofences, IwayaBorderAtTheSingleFloatSum) {
    LocationManager& m = Launch();
    const glm::vec2 p{130.5203f, 33.525867f};
    // Near 130.52 a float step is about 0.00001526. Adding 0.00019 rounds to 12 steps, while the
    // margin of 0.0002 rounds to 13, so this point stays one step inside the east edge.
    Dummy(m, p.x + 0.00019f, p.y + 0.00019f);
    EXPECT_TRUE(m.IsNearIwayajou());
    // This is the same float sum that gives the east edge, so the point lands exactly on it and
    // the strict comparison puts it outside.
    Dummy(m, p.x + 0.0002f, p.y);
    EXPECT_FALSE(m.IsNearIwayajou());
}

TEST_F(Geofences, DummyAnswersWithoutAnyPlatformFix) {
    LocationManager& m = Launch();
    // The false answer before the dummy is set shows that there is no usable position yet, so the
    // answers below can come only from the dummy.
    ASSERT_FALSE(m.IsInKyakunanA());
    Dummy(m, 130.51616f, 33.50511f);  // POS_KyakukanACenter
    EXPECT_TRUE(m.IsInKyakunanA());
    EXPECT_TRUE(m.IsNearKyakukan());
    // The B area begins at longitude 130.5169, about 0.0007 east of the point, although both areas
    // lie in the same near box.
    EXPECT_FALSE(m.IsInKyakunanB());
}

TEST_F(Geofences, OffsetShiftsTheRealFix) {
    LocationManager& m = Launch();
    const glm::vec2 real{139.6917f, 35.6895f};
    PlatformFix(real.x, real.y);
    struct Case {
        const char* site;
        glm::vec2 point;
        Predicate predicate;
    };
    const std::vector<Case> cases = {
        {"POS_KyakukanACenter", m.POS_KyakukanACenter, &LocationManager::IsInKyakunanA},
        {"POS_KyakukanBCenter", m.POS_KyakukanBCenter, &LocationManager::IsInKyakunanB},
        {"POS_KanzeonjiACenter", m.POS_KanzeonjiACenter, &LocationManager::IsInKanzeonjiA},
        {"POS_KanzeonjiBCenter", m.POS_KanzeonjiBCenter, &LocationManager::IsInKanzeonjiB},
        {"POS_SeidenCenter", m.POS_SeidenCenter, &LocationManager::IsInVesmaraSeiden},
        {"POS_Iwayajou", m.POS_Iwayajou, &LocationManager::IsNearIwayajou},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.site);
        m.offset = false;
        // For POS_KyakukanACenter the shift is about -9.17554 in longitude and -2.18439 in
        // latitude. Each pair of coordinates is close enough in size for the float subtraction to
        // be exact, so adding the shift to the real fix gives the point itself.
        m.offsetGPS = c.point - real;
        // The shift is already stored here, so a false answer shows that the value has no effect
        // until the flag is on. The flag has to be cleared first because the previous row left it
        // set.
        EXPECT_FALSE((m.*c.predicate)());
        m.offset = true;
        EXPECT_TRUE((m.*c.predicate)());
    }
}

// --- The values and how they are stored ---

TEST_F(Geofences, SiteValuesAreTheSingleFloatsOfTheirDecimals) {
    LocationManager& m = Launch();
    struct Constant {
        const char* name;
        // One number for a margin, two for a point and four for a rectangle, in the order in which
        // the field's text lists them.
        std::vector<float> value;
        bool scene;  // settable from screen data and scripts; otherwise fixed
    };
    const std::vector<Constant> constants = {
        {"NearRange", {0.0011f}, true},
        {"NearRange_y1", {0.0018f}, true},
        {"NearRange_y2", {0.0007f}, true},
        {"NearRangeIwaya", {0.0002f}, true},
        {"POS_Iwayajou", {130.5203f, 33.525867f}, true},
        {"POS_VesmaraSeicho", {130.5151f, 33.51397f}, true},
        {"POS_MinamimonRect", {130.51503f, 33.513348f, 130.5153f, 33.51372f}, true},
        {"POS_NakamonRect", {130.51454f, 33.513763f, 130.51573f, 33.51402f}, true},
        {"POS_SeidenRect", {130.51485f, 33.514065f, 130.51546f, 33.514824f}, true},
        {"POS_KodenRect", {130.5147f, 33.5152f, 130.51569f, 33.5156f}, true},
        {"POS_SeidenCenter", {130.51517f, 33.5146f}, true},
        {"NearRangeKyakukan_x1", {0.001042f}, true},
        {"NearRangeKyakukan_x2", {0.001036f}, true},
        {"NearRangeKyakukan_y1", {0.002336f}, true},
        {"NearRangeKyakukan_y2", {0.001137f}, true},
        {"POS_Kyakukan", {130.51611f, 33.50571f}, true},
        {"POS_KyakukanCenter", {130.5165f, 33.505302f}, true},
        {"POS_KyakukanLeftUp", {130.51588f, 33.505978f}, true},
        {"POS_KyakukanRightDown", {130.51698f, 33.50466f}, true},
        {"POS_KyakukanACenter", {130.51616f, 33.50511f}, true},
        {"POS_KyakukanBCenter", {130.51714f, 33.505474f}, true},
        {"POS_KyakukanARect", {130.516f, 33.5047f, 130.51634f, 33.5054f}, true},
        {"POS_KyakukanBRect", {130.5169f, 33.5052f, 130.51735f, 33.5056f}, true},
        {"NearRangeKanzeonji_x1", {0.001f}, false},
        {"NearRangeKanzeonji_x2", {0.001f}, false},
        {"NearRangeKanzeonji_y1", {0.001f}, false},
        {"NearRangeKanzeonji_y2", {0.00142f}, false},
        {"POS_Kanzeonji", {130.52158f, 33.515392f}, false},
        {"POS_KanzeonjiCenter", {130.52158f, 33.51502f}, false},
        {"POS_KanzeonjiLeftCenter", {130.52113f, 33.5158f}, false},
        {"POS_KanzeonjiRightCenter", {130.52191f, 33.51576f}, false},
        {"POS_KanzeonjiRightBottom", {130.5221f, 33.51496f}, false},
        {"POS_KanzeonjiLeftBottom", {130.5219f, 33.51406f}, false},
        {"POS_KanzeonjiBCenter", {130.52158f, 33.51504f}, false},
        {"POS_KanzeonjiACenter", {130.52158f, 33.51453f}, false},
        {"POS_KanzeonjiBRect", {130.5213f, 33.51498f, 130.5217f, 33.51509f}, false},
        {"POS_KanzeonjiARect", {130.5213f, 33.51446f, 130.5217f, 33.5146f}, false},
    };
    // Fields are found by name in the type's registration, as screen data names them, so a field
    // renamed there fails here even if the C++ member still exists.
    const TypeInfo& type = registry_.Of<LocationManager>();
    for (const Constant& c : constants) {
        SCOPED_TRACE(c.name);
        const FieldAccess* f = type.FindField(c.name);
        // A missing name ends the whole test, because the lines below dereference the field.
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->writable, c.scene);
        // A fixed value must have no JSON reader as well as not being writable; checking both
        // keeps the two ways of setting a value in step.
        EXPECT_EQ(static_cast<bool>(f->fromJson), c.scene);
        // The scripts' text of a value is its shortest round-trip decimal: read it back exactly.
        std::istringstream words(f->describe(&m));
        std::vector<float> seen;
        for (std::string w; words >> w;) seen.push_back(std::strtof(w.c_str(), nullptr));
        // Comparing whole vectors checks how many numbers were written as well as their values.
        // Exact equality is intended: strtof rounds straight to float, just as the literals in the
        // table do.
        EXPECT_EQ(seen, c.value);
    }
}

TEST_F(Geofences, ScreenDataMovesSceneValuesButCannotNameFixedOnes) {
    LocationManager& moved = Launch("AroundOrigin");
    EXPECT_EQ(moved.POS_MinamimonRect, glm::vec4(-1.0f, -1.0f, 1.0f, 1.0f));
    EXPECT_EQ(moved.NearRangeKyakukan_y2, 0.25f);
    // The new south margin of 0.25 covers a distance of 0.2, while the start margin of 0.001137
    // would not.
    Dummy(moved, 0.0f, -0.2f);  // inside the moved Kyakukan box only by its new south margin
    EXPECT_TRUE(moved.IsNearKyakukan());
    // Ends the first engine before the second is built, since assigning the new pointer directly
    // would have both alive for a moment. The reference `moved` must not be used from here on.
    engine_.reset();
    engine_ = std::make_unique<Engine>(registry_, *resources_, *prefs_);
    // Calls the engine directly because the fixture's Launch would turn the expected failure into
    // an exception.
    EXPECT_FALSE(engine_->Launch("FixedInData"));
}

}  // namespace
}  // namespace vesmara
