/*
 * Checks the site plot from its geometry up to its command line. Ground and plot coordinates are
 * compared with an independent distance formula, the drawn regions with the location manager's own
 * predicates, and track entries with hand-made tracks. Site screens are written to temporary
 * folders as JSON, loaded, and their model boxes mapped back to the ground. The last tests write
 * PNG and SVG files, read them back, and check error texts and exit codes.
 */
#include "tools/SitePlot.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "positioning/LocationManager.h"
#include "tools/PlotCommand.h"
#include "worlds/SiteWorld.h"

namespace vesmara::plot {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr double kPi = 3.14159265358979323846;

// Great-circle distance on the mean Earth sphere, as a check independent of the plot's
// projection.
double Haversine(double lon1, double lat1, double lon2, double lat2) {
    // Takes degrees and returns metres. This form keeps its precision over the short distances
    // used here, where the arc cosine of a value close to 1 would lose most digits.
    const double r = 6371008.8, rad = kPi / 180.0;
    const double dLat = (lat2 - lat1) * rad, dLon = (lon2 - lon1) * rad;
    const double a =
        std::sin(dLat / 2) * std::sin(dLat / 2) +
        std::cos(lat1 * rad) * std::cos(lat2 * rad) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * r * std::asin(std::sqrt(a));
}

// Binary mode keeps the bytes of a PNG as they are. A file that cannot be opened gives an empty
// string, so callers check the size before they index into the result.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The cast matters because plain char may be signed: a byte of 0x80 or more would be sign-extended
// and spoil the bytes above it. The bytes 00 00 03 20 give 800. Four bytes must be available from
// the given offset.
uint32_t BigEndian32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

// A folder that lasts as long as the object. The tests declare it first, so it is removed after
// the other locals are gone.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "vesmara-plot-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        path_ = pattern;
    }
    ~TempDir() {
        // The error-code form does not throw, which a destructor must not do, so a folder that
        // cannot be removed is simply left behind.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& Path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// Longitude comes first, matching the x and y order of the region rectangles and not the usual
// latitude-first way of writing a position.
GpxPoint Point(double lon, double lat) {
    GpxPoint p;
    p.longitude = lon;
    p.latitude = lat;
    return p;
}

// --- Ground ↔ plot ---

TEST(PlotTransform, GroundDistancesAndDirectionsAreTrue) {
    const GroundRect view{130.5155, 33.5040, 130.5175, 33.5078};
    const PlotTransform t(view, 100, 50, 1000, 800);
    const double lon0 = 130.5165, lat0 = 33.5059;
    const glm::dvec2 origin = t.ToPlot(lon0, lat0);
    // The plot's y axis points down, so a move to the north is expected to have a negative sign in
    // the south column.
    struct Case {
        double dLon, dLat;
        int east, south;  // expected sign of the plot's x and y change
    };
    const Case cases[] = {
        {0.001, 0.0, 1, 0},        {-0.001, 0.0, -1, 0},    {0.0, 0.001, 0, -1},
        {0.0, -0.0015, 0, 1},      {0.0008, 0.0008, 1, -1}, {-0.0006, -0.0011, -1, 1},
        {0.00001, -0.00002, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.dLon << ", " << c.dLat);
        const glm::dvec2 p = t.ToPlot(lon0 + c.dLon, lat0 + c.dLat);
        const glm::dvec2 d = p - origin;
        // The two comparisons give 1, 0 or -1, and changes below 1e-9 count as none. That lets a
        // move due east pass with a rounding remainder in y.
        EXPECT_EQ((d.x > 1e-9) - (d.x < -1e-9), c.east);
        EXPECT_EQ((d.y > 1e-9) - (d.y < -1e-9), c.south);
        const double metres = Haversine(lon0, lat0, lon0 + c.dLon, lat0 + c.dLat);
        // The plot's flat projection and the sphere differ slightly, so 0.2 percent is allowed.
        // For 0.001 degrees of longitude here, about 93 metres, that is roughly 19 centimetres.
        EXPECT_NEAR(glm::length(d) / t.UnitsPerMetre(), metres, metres * 2e-3);
        const glm::dvec2 back = t.ToGround(p);
        // Going back must be far more exact than the distance check above: 1e-10 degrees of
        // latitude is about a hundredth of a millimetre, so only rounding is tolerated.
        EXPECT_NEAR(back.x, lon0 + c.dLon, 1e-10);
        EXPECT_NEAR(back.y, lat0 + c.dLat, 1e-10);
    }
}

TEST(PlotTransform, FitsTheViewCentredInTheFrame) {
    struct Case {
        GroundRect view;
        double width, height;
    };
    // Degrees of longitude are shorter than those of latitude at this position. The first view is
    // about 185 metres wide and 423 high, so the height limits the scale; the second is about 927
    // by 111, so the width does.
    const Case cases[] = {
        {{130.5155, 33.5040, 130.5175, 33.5078}, 1000, 800},  // tall: height-bound
        {{130.5100, 33.5140, 130.5200, 33.5150}, 1000, 800},  // wide: width-bound
        {{130.5213, 33.5144, 130.5217, 33.5147}, 600, 600},
    };
    for (const Case& c : cases) {
        const PlotTransform t(c.view, 40, 20, c.width, c.height);
        const glm::dvec2 nw = t.ToPlot(c.view.west, c.view.north);
        const glm::dvec2 se = t.ToPlot(c.view.east, c.view.south);
        EXPECT_NEAR(se.x - nw.x, t.Width(), 1e-6);
        EXPECT_NEAR(se.y - nw.y, t.Height(), 1e-6);
        EXPECT_LE(t.Width(), c.width + 1e-6);
        EXPECT_LE(t.Height(), c.height + 1e-6);
        // One side has to fill the frame. Without this check, a plot drawn much too small would
        // still pass the two upper limits above.
        EXPECT_TRUE(std::fabs(t.Width() - c.width) < 1e-6 ||
                    std::fabs(t.Height() - c.height) < 1e-6);
        // The frame starts at 40, 20 and not at zero, so a centre worked out from the size alone
        // would fail. For the first view the centre is 540, 420.
        EXPECT_NEAR((nw.x + se.x) / 2, 40 + c.width / 2, 1e-6);
        EXPECT_NEAR((nw.y + se.y) / 2, 20 + c.height / 2, 1e-6);
    }
}

// --- Sites and constants ---

TEST(SitePlotSites, NamesAreCaseInsensitive) {
    EXPECT_EQ(ParseSite("vesmara"), Site::Vesmara);
    EXPECT_EQ(ParseSite("KANZEONJI"), Site::Kanzeonji);
    EXPECT_EQ(ParseSite("KyAkUkAn"), Site::Kyakukan);
    EXPECT_EQ(ParseSite("Iwaya"), std::nullopt);
    EXPECT_EQ(ParseSite(""), std::nullopt);
    // Only the case of the letters is forgiven; a trailing space makes the name unknown.
    EXPECT_EQ(ParseSite("Vesmara "), std::nullopt);
}

// The drawn near box and areas answer as the manager's own predicates do, probed a float step
// either side of every edge and on it.
TEST(SitePlotSites, RegionsAgreeWithTheGeofencePredicates) {
    LocationManager m;
    // In this mode the predicates answer for the position in dummyGPS, which the loop below moves
    // from probe to probe.
    m.dummy = true;
    using Predicate = bool (LocationManager::*)();
    struct Check {
        Site site;
        std::string region;
        Predicate predicate;
    };
    const Check checks[] = {
        {Site::Vesmara, "Near box", &LocationManager::IsNearVesmaraSeicho},
        {Site::Vesmara, "Minamimon", &LocationManager::IsInVesmaraMinamimon},
        {Site::Vesmara, "Nakamon", &LocationManager::IsInVesmaraNakamon},
        {Site::Vesmara, "Seiden", &LocationManager::IsInVesmaraSeiden},
        {Site::Vesmara, "Koden", &LocationManager::IsInVesmaraKoden},
        {Site::Kanzeonji, "Near box", &LocationManager::IsNearKanzeonji},
        {Site::Kanzeonji, "A", &LocationManager::IsInKanzeonjiA},
        {Site::Kanzeonji, "B", &LocationManager::IsInKanzeonjiB},
        {Site::Kyakukan, "Near box", &LocationManager::IsNearKyakukan},
        {Site::Kyakukan, "A", &LocationManager::IsInKyakunanA},
        {Site::Kyakukan, "B", &LocationManager::IsInKyakunanB},
    };
    for (const Check& c : checks) {
        SCOPED_TRACE(std::string(ScreenName(c.site)) + " " + c.region);
        const SiteConstants k = ConstantsOf(c.site, m);
        // The near box is kept apart from the areas, so both are put into one list to be searched
        // by name. Regions are found by name and not by position, so a change in their order does
        // not matter here.
        std::vector<Region> regions{k.nearBox};
        regions.insert(regions.end(), k.areas.begin(), k.areas.end());
        const Region* region = nullptr;
        for (const Region& r : regions)
            if (r.name == c.region) region = &r;
        ASSERT_NE(region, nullptr);
        // The components are west, south, east and north, so x pairs with z and y with w, unlike
        // the safe area's origin and size.
        const glm::vec4 r = region->rect;
        const float midX = (r.x + r.z) / 2, midY = (r.y + r.w) / 2;
        std::vector<glm::vec2> probes{{midX, midY}};
        // Each edge is probed at the neighbouring float below, on the edge and at the neighbouring
        // float above, with the other coordinate in the middle. Four edges and the centre make 13
        // probes.
        for (float edge : {r.x, r.z})
            for (float x : {std::nextafter(edge, -1e9f), edge, std::nextafter(edge, 1e9f)})
                probes.push_back({x, midY});
        for (float edge : {r.y, r.w})
            for (float y : {std::nextafter(edge, -1e9f), edge, std::nextafter(edge, 1e9f)})
                probes.push_back({midX, y});
        int inside = 0;
        for (glm::vec2 p : probes) {
            m.dummyGPS = p;
            const bool predicate = (m.*c.predicate)();
            // A track of a single point has an entry exactly when that point is inside, which
            // turns the entry search into a yes-or-no test for one region.
            const bool drawn = !FindEntries({Point(p.x, p.y)}, {*region}).empty();
            EXPECT_EQ(drawn, predicate) << "at " << p.x << ", " << p.y;
            inside += predicate;
        }
        // A fixed count is needed because the comparison alone would also pass if both sides
        // answered no everywhere. It also pins the edges themselves as outside.
        EXPECT_EQ(inside, 5);  // the middle and the four probes just inside
    }
}

// --- Track entries ---

TEST(FindEntries, StrictEdgesInSinglePrecision) {
    const glm::vec4 rect{130.516f, 33.5047f, 130.51634f, 33.5054f};
    const double lon = 130.5162;
    const double south = static_cast<double>(rect.y);
    const double north = static_cast<double>(rect.w);
    // Single-precision values near 33.5 lie about 3.8e-6 degrees apart. This is the first latitude
    // that counts as inside, while an offset of 1e-9 is far below that spacing and rounds back
    // onto the edge.
    const double justInside = static_cast<double>(std::nextafter(rect.y, 90.0f));
    struct Case {
        const char* name;
        std::vector<double> latitudes;
        std::vector<size_t> entries;
    };
    // An entry is the index of a point that is inside when the one before it was not, or of a
    // first point that is inside. In the fourth case the points are in, out on the edge, in, out
    // and in, so 0, 2 and 4 are entries.
    const Case cases[] = {
        {"on the edge is outside", {south - 1e-4, south, justInside, south + 1e-4}, {2}},
        // Inside as a double, but it reads as the edge in single precision.
        {"rounds onto the edge", {south - 1e-4, south + 1e-9, south + 1e-4}, {2}},
        {"starts inside", {south + 2e-4, south + 3e-4}, {0}},
        {"out through the north edge and back",
         {south + 1e-4, north, north - 1e-4, north + 1e-4, north - 2e-4},
         {0, 2, 4}},
        {"never inside", {south - 2e-4, south - 1e-4, south}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<GpxPoint> track;
        for (double lat : c.latitudes) track.push_back(Point(lon, lat));
        std::vector<size_t> got;
        for (const TrackEntry& e : FindEntries(track, {Region{"A", "R", rect, false}})) {
            EXPECT_EQ(e.region, 0u);
            got.push_back(e.point);
        }
        EXPECT_EQ(got, c.entries);
    }
}

TEST(FindEntries, PointOrderThenRegionOrderAndNoFixAtZero) {
    const Region outer{"Near box", "N", {130.0f, 33.0f, 131.0f, 34.0f}, true};
    const Region inner{"A", "R", {130.4f, 33.4f, 130.6f, 33.6f}, false};
    // This region surrounds longitude and latitude zero, so it would report the second point if
    // that were taken as a real position.
    const Region around{"Z", "Z", {-1.0f, -1.0f, 1.0f, 1.0f}, false};
    const std::vector<GpxPoint> track{Point(130.5, 33.5), Point(0.0, 0.0), Point(130.5, 33.5),
                                      Point(130.9, 33.9)};
    const auto entries = FindEntries(track, {outer, inner, around});
    ASSERT_EQ(entries.size(), 4u);
    // The zero point gives no entry but does end the stay, so point 2 enters both regions anew.
    // Point 3 is still in the outer region, which is no new entry, and has left the inner one. At
    // the same point, the region listed first comes first.
    const std::pair<size_t, size_t> expected[] = {{0, 0}, {0, 1}, {2, 0}, {2, 1}};
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].point, expected[i].first) << i;
        EXPECT_EQ(entries[i].region, expected[i].second) << i;
    }
}

// --- Model areas ---

// A resource folder with one site screen: the model root "Site" at `origin`, the world on the
// avatar, and one area object per entry of `areas` holding the given box colliders.
void WriteScreen(const fs::path& assets, const std::string& screen, const std::string& worldType,
                 const json& areas, glm::vec3 origin) {
    json world = {{"type", worldType}, {"charactorController", nullptr}};
    json site = json::array();
    // The field's name serves as object name, as id and as the value in the world component, so
    // the reference resolves to this very object. An area without boxes is written with an empty
    // component list.
    for (const auto& [field, boxes] : areas.items()) {
        world[field] = field;
        site.push_back({{"name", field}, {"id", field}, {"components", boxes}});
    }
    site.push_back({{"name", "Avatar"},
                    {"position", json::array({0, 3, 0})},
                    {"components", json::array({{{"type", "CharacterController"}}, world})}});
    const json doc = {
        {"objects", json::array({{{"name", "Site"},
                                  {"position", json::array({origin.x, origin.y, origin.z})},
                                  {"children", site}}})}};
    fs::create_directories(assets / "Scenes");
    std::ofstream(assets / ("Scenes/" + screen + ".json")) << doc.dump();
}

// The box collider (in model coordinates) that covers a ground rectangle, by the fix mapping.
json BoxOver(glm::vec4 rect, glm::vec2 reference, double latScale, double lonScale, float y,
             float height) {
    // Maps the south-west corner here and the north-east one below. ModelPoint takes latitude
    // before longitude, while the rectangle has longitude first, hence y before x.
    const glm::vec3 a =
        world::ModelPoint(rect.y, rect.x, reference.y, reference.x, latScale, lonScale, y);
    const glm::vec3 b =
        world::ModelPoint(rect.w, rect.z, reference.y, reference.x, latScale, lonScale, y);
    const glm::vec3 centre = (a + b) * 0.5f;
    // A model axis may run against the ground direction, which would make the difference negative;
    // a collider's size has to be positive.
    const glm::vec3 size = glm::abs(b - a);
    return {{"type", "BoxCollider"},
            {"center", json::array({centre.x, centre.y, centre.z})},
            {"size", json::array({size.x, height, size.z})}};
}

TEST(LoadSiteLayout, ModelBoxesMapBackOntoTheGround) {
    TempDir assets;
    const LocationManager defaults;
    const glm::vec2 ref = defaults.POS_KyakukanCenter;
    const glm::vec4 a = defaults.POS_KyakukanARect;
    const glm::vec4 b = defaults.POS_KyakukanBRect;
    // The root is moved: the boxes' world bounds move with it and must come back.
    const glm::vec3 origin{12.0f, 0.0f, -7.0f};
    // The avatar stands at height 3. Box A is centred there and reaches from -2 to 8, so it counts
    // as at avatar height, while box B lies between -22 and -18 and does not. EntryArea has no
    // boxes and must be reported as empty.
    json areas = {{"KyakukanAArea", json::array({BoxOver(a, ref, 150000, 95000, 3, 10)})},
                  {"KyakukanBArea", json::array({BoxOver(b, ref, 150000, 95000, -20, 4)})},
                  {"EntryArea", json::array()}};
    WriteScreen(assets.Path(), "Kyakukan", "KyakukanScene", areas, origin);

    const SiteLayout layout = LoadSiteLayout(Site::Kyakukan, assets.Path());
    ASSERT_TRUE(layout.model.loaded) << layout.model.status;
    EXPECT_FALSE(layout.screenConstants);
    // The world took its reference from the stand-in manager, not its constructor values.
    EXPECT_EQ(layout.model.latitude, static_cast<double>(ref.y));
    EXPECT_EQ(layout.model.longitude, static_cast<double>(ref.x));
    ASSERT_EQ(layout.model.boxes.size(), 2u);
    EXPECT_EQ(layout.model.emptyAreas, std::vector<std::string>{"EntryArea"});

    // The rows hold references into the layout's box list, so the layout has to stay alive and
    // unchanged while they are used.
    const struct {
        const ModelBox& box;
        glm::vec4 rect;
        const char* name;
        bool atHeight;
    } expected[] = {{layout.model.boxes[0], a, "A", true}, {layout.model.boxes[1], b, "B", false}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.box.kind, ModelKind::Area);
        EXPECT_EQ(e.box.areaName, e.name);
        EXPECT_EQ(e.box.atAvatarHeight, e.atHeight);
        // The corners may come in any order, since the mapping can flip an axis, so the bounds are
        // gathered from all of them.
        double west = 1e9, east = -1e9, south = 1e9, north = -1e9;
        for (const glm::dvec2& c : e.box.corners) {
            west = std::min(west, c.x), east = std::max(east, c.x);
            south = std::min(south, c.y), north = std::max(north, c.y);
        }
        // A model unit is about 1e-5 degrees; single-precision boxes hold it to a few 1e-8.
        EXPECT_NEAR(west, e.rect.x, 2e-7);
        EXPECT_NEAR(south, e.rect.y, 2e-7);
        EXPECT_NEAR(east, e.rect.z, 2e-7);
        EXPECT_NEAR(north, e.rect.w, 2e-7);
    }
}

TEST(LoadSiteLayout, MissingOrBrokenScreenLeavesTheConstants) {
    TempDir assets;
    // The folder exists but the screen does not, which is reported as a screen still to come and
    // not as one that fails to load.
    fs::create_directories(assets / "Scenes");
    SiteLayout missing = LoadSiteLayout(Site::Vesmara, assets.Path());
    EXPECT_FALSE(missing.model.loaded);
    EXPECT_NE(missing.model.status.find("does not exist yet"), std::string::npos);
    // The four areas come from the constants and must be there even though no model was loaded.
    EXPECT_EQ(missing.constants.areas.size(), 4u);

    // The JSON breaks off in the middle. The stream is a temporary, so the file is closed at the
    // end of this statement and complete on disk before the loader reads it.
    std::ofstream(assets / "Scenes/Kanzeonji.json") << "{\"objects\": [";
    SiteLayout broken = LoadSiteLayout(Site::Kanzeonji, assets.Path());
    EXPECT_FALSE(broken.model.loaded);
    EXPECT_NE(broken.model.status.find("does not load"), std::string::npos);

    // A screen without the world.
    std::ofstream(assets / "Scenes/Kyakukan.json") << R"({"objects": [{"name": "Empty"}]})";
    SiteLayout empty = LoadSiteLayout(Site::Kyakukan, assets.Path());
    EXPECT_FALSE(empty.model.loaded);
    // The file parses, but no object carries the world, so the status has to name the component
    // that was looked for.
    EXPECT_NE(empty.model.status.find("KyakukanScene"), std::string::npos);
}

// --- The plot ---

TEST(PlotSite, WritesPngAndSvgOfTheirSize) {
    TempDir dir;
    // With an empty assets folder the plot is drawn from the constants alone, which is enough for
    // a picture, and a note says that the screen is not there.
    fs::create_directories(dir / "assets");
    PlotOptions options;
    options.assets = dir / "assets";
    options.pngWidth = 800;
    std::vector<std::string> notes;
    // An empty string means success. The lower-case site name and the upper-case extension show
    // that neither depends on case.
    ASSERT_EQ(PlotSite("kyakukan", options, dir / "k.PNG", &notes), "");
    const std::string png = ReadAll(dir / "k.PNG");
    ASSERT_GT(png.size(), 1000u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // A PNG starts with 8 signature bytes and the 4-byte length of the first chunk, so the chunk's
    // type is at 12, the width at 16 and the height at 20.
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(BigEndian32(png, 16), 800u);
    EXPECT_GT(BigEndian32(png, 20), 400u);
    ASSERT_FALSE(notes.empty());
    EXPECT_NE(notes[0].find("does not exist yet"), std::string::npos);

    ASSERT_EQ(PlotSite("Vesmara", options, dir / "v.svg"), "");
    const std::string svg = ReadAll(dir / "v.svg");
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    // The SVG keeps its own width of 1600 although the options ask for 800 pixels, as that setting
    // applies to the PNG only.
    EXPECT_NE(svg.find("width=\"1600px\""), std::string::npos);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

TEST(PlotSite, TrackIsReadAndItsEntriesNoted) {
    TempDir dir;
    fs::create_directories(dir / "assets");
    const LocationManager m;
    const glm::vec4 seiden = m.POS_SeidenRect;
    // Ten digits are needed because the default of six would cut the latitudes to four decimals,
    // about as coarse as the 0.0002 by which the points lie on either side of the south edge. The
    // third point cannot be read and must be skipped without stopping the track.
    std::ofstream(dir / "walk.gpx")
        << std::setprecision(10) << "<gpx version=\"1.1\"><trk><trkseg>\n"
        << "<trkpt lat=\"" << (seiden.y - 0.0002) << "\" lon=\"130.5151\"/>\n"
        << "<trkpt lat=\"" << (seiden.y + 0.0002) << "\" lon=\"130.5151\"/>\n"
        << "<trkpt lat=\"oops\" lon=\"130.5151\"/>\n"
        << "</trkseg></trk></gpx>\n";
    PlotOptions options;
    options.assets = dir / "assets";
    options.track = dir / "walk.gpx";
    std::vector<std::string> notes;
    ASSERT_EQ(PlotSite("Vesmara", options, dir / "t.png", &notes), "");
    // Both counts have to stand in the same note, but its place among the notes is left open.
    bool counted = false;
    for (const std::string& n : notes)
        counted = counted || (n.find("2 points") != std::string::npos &&
                              n.find("1 skipped") != std::string::npos);
    EXPECT_TRUE(counted);
    EXPECT_GT(fs::file_size(dir / "t.png"), 1000u);

    std::ofstream(dir / "bad.gpx") << "<gpx><trk>";
    options.track = dir / "bad.gpx";
    const std::string error = PlotSite("Vesmara", options, dir / "u.png");
    EXPECT_NE(error.find("bad.gpx"), std::string::npos) << error;
    // A track that cannot be parsed must stop the plot before the picture is written, so no
    // half-finished file is left behind.
    EXPECT_FALSE(fs::exists(dir / "u.png"));
}

TEST(PlotSite, RefusesUnknownSitesAndUnwritableOutputs) {
    TempDir dir;
    fs::create_directories(dir / "assets");
    // A folder whose name ends in .png passes the check of the extension and fails only when the
    // file is written, so it reaches a different error than the wrong extensions do.
    fs::create_directories(dir / "folder.png");
    PlotOptions options;
    options.assets = dir / "assets";
    struct Case {
        std::string site;
        fs::path output;
        std::string says;
    };
    const Case cases[] = {
        {"Iwaya", dir / "i.png", "unknown site \"Iwaya\""},
        {"", dir / "e.png", "unknown site"},
        {"Vesmara", dir / "v.jpg", ".svg or .png"},
        {"Vesmara", dir / "v", ".svg or .png"},
        {"Vesmara", dir / "no-such-folder" / "v.png", "cannot write"},
        {"Vesmara", dir / "no-such-folder" / "v.svg", "cannot write"},
        {"Kanzeonji", dir / "folder.png", "cannot write"},
    };
    for (const Case& c : cases) {
        const std::string error = PlotSite(c.site, options, c.output);
        EXPECT_NE(error.find(c.says), std::string::npos) << c.output << ": " << error;
    }
    EXPECT_FALSE(fs::exists(dir / "i.png"));
    EXPECT_FALSE(fs::exists(dir / "v.jpg"));
}

// --- The command ---

int RunCommand(std::vector<std::string> args, std::string* err = nullptr) {
    // The pointers lead into the strings of args, which is taken by value, so the command gets
    // writable text that stays alive until this function returns.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    // Both streams are captured, which keeps the command's output out of the test log. Each
    // capture has to be ended by its own Get call; the text of stdout is dropped and only the
    // errors are handed on.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = RunPlotCommand(static_cast<int>(argv.size()), argv.data());
    testing::internal::GetCapturedStdout();
    const std::string e = testing::internal::GetCapturedStderr();
    if (err) *err = e;
    return status;
}

TEST(RunPlotCommand, UsageErrorsExitTwo) {
    TempDir dir;
    const std::string out = (dir / "x.png").string();
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // The first argument stands where a program's name would, so the site is looked for from the
    // second one on. In the last row "12px" is refused as a whole and not read as 12.
    const Case cases[] = {
        {{"plot"}, "which site"},
        {{"plot", "Vesmara"}, "no output file"},
        {{"plot", "Iwaya", "-o", out}, "unknown site"},
        {{"plot", "Vesmara", "-o"}, "-o needs a value"},
        {{"plot", "Vesmara", "-o", out, "--track"}, "--track needs a value"},
        {{"plot", "Vesmara", "Kyakukan", "-o", out}, "only one site"},
        {{"plot", "Vesmara", "--colour", "-o", out}, "unknown option --colour"},
        {{"plot", "Vesmara", "--width", "12px", "-o", out}, "--width"},
    };
    for (const Case& c : cases) {
        std::string err;
        // Status 2 means the call itself was wrong, and the usage text comes with it. An unknown
        // site counts as such an error here, although PlotSite reports it too.
        EXPECT_EQ(RunCommand(c.args, &err), 2) << c.says;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_NE(err.find("usage: vesmara plot"), std::string::npos);
    }
    // Several rows name this output, so its absence shows that a bad argument stops the command
    // before it draws anything.
    EXPECT_FALSE(fs::exists(out));
}

TEST(RunPlotCommand, WritesThePlotOrExitsOne) {
    TempDir dir;
    fs::create_directories(dir / "assets");
    const std::string assets = (dir / "assets").string();
    EXPECT_EQ(RunCommand({"plot", "kanzeonji", "--assets", assets, "--width", "640", "-o",
                          (dir / "k.png").string()}),
              0);
    const std::string png = ReadAll(dir / "k.png");
    // 24 bytes cover the header up to the end of the height field, so the read at 16 below stays
    // within the string.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(BigEndian32(png, 16), 640u);

    std::string err;
    // The arguments are valid and only the writing fails, since the command does not create the
    // missing folder. That gives status 1, apart from the 2 for wrong usage.
    EXPECT_EQ(RunCommand({"plot", "Kanzeonji", "--assets", assets, "-o",
                          (dir / "none" / "k.svg").string()},
                         &err),
              1);
    EXPECT_NE(err.find("cannot write"), std::string::npos) << err;
}

}  // namespace
}  // namespace vesmara::plot
