/*
 * Draws a site's geofences, the boxes of its model and an optional walked track on one page,
 * written as SVG or PNG. PlotSite runs the whole path: it reads the track, LoadSiteLayout takes
 * constants and boxes from a headless launch of the site's screen, and view, notes and entries are
 * gathered in a Page that a Painter draws through cairo. When the screen cannot be loaded, the
 * default constants are still plotted and a status text says why. The side column is first drawn
 * on a scratch surface, because the page height depends on it.
 */
#include "tools/SitePlot.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <glm/mat4x4.hpp>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <variant>

#include "platform/engine.h"
#include "platform/format.h"
#include "platform/physics.h"
#include "positioning/LocationManager.h"
#include "positioning/SiteGeometry.h"
#include "shell/GuideTypes.h"
#include "worlds/KanzeonjiScene.h"
#include "worlds/KyakukanScene.h"
#include "worlds/SiteWorld.h"
#include "worlds/VesmaraScene.h"

namespace vesmara::plot {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    // tolower is defined only for unsigned char values and EOF; a plain char above 127 may be
    // negative, hence the cast.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string Fixed(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// A reference taken from a single-precision constant in its shortest form, else in full.
std::string Degrees(double value) {
    // A value that survives the round trip through float is held by a float exactly, so its short
    // float text is enough: the float nearest 0.1 reads 0.1 and not 0.10000000149. Other values
    // keep their double digits.
    const auto single = static_cast<float>(value);
    return static_cast<double>(single) == value ? FormatFloat(single) : FormatDouble(value);
}

// Preferences the headless launch may touch; nothing reaches the disk.
Region Area(std::string name, std::string constant, glm::vec4 rect) {
    // The last field is false here and true in NearBox; the entry list in the side column tells
    // the two kinds of region apart by it.
    return Region{std::move(name), std::move(constant), rect, false};
}

// The near box as the rectangle the strict comparisons of InNearBox amount to (the same single
// precision sums).
Region NearBox(std::string predicate, glm::vec2 centre, site::Margins m) {
    // Rectangles are held as west, south, east, north in x, y, z, w. A centre of (10, 20) with
    // margins west 1, east 2, south 3 and north 4 gives (9, 17, 12, 24).
    return Region{
        "Near box", std::move(predicate),
        glm::vec4(centre.x - m.west, centre.y - m.south, centre.x + m.east, centre.y + m.north),
        true};
}

}  // namespace

// --- Sites and constants ---

std::optional<Site> ParseSite(std::string_view name) {
    const std::string lower = Lower(name);
    // The whole screen name must match, case aside: kanzeonji and KANZEONJI both do, while the
    // longer display name Vesmara Seicho does not.
    for (Site s : {Site::Vesmara, Site::Kanzeonji, Site::Kyakukan})
        if (lower == Lower(ScreenName(s))) return s;
    return std::nullopt;
}

const char* ScreenName(Site site) {
    switch (site) {
        case Site::Vesmara:
            return "Vesmara";
        case Site::Kanzeonji:
            return "Kanzeonji";
        case Site::Kyakukan:
            return "Kyakukan";
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a site is added without a case here.
    return "";
}

const char* DisplayName(Site site) {
    switch (site) {
        case Site::Vesmara:
            return "Vesmara Seicho";
        case Site::Kanzeonji:
            return "Kanzeonji";
        case Site::Kyakukan:
            return "Kyakukan";
    }
    return "";
}

SiteConstants ConstantsOf(Site site, const LocationManager& v) {
    SiteConstants c;
    c.site = site;
    switch (site) {
        case Site::Vesmara:
            // The braces fill site::Margins by position, so the order of the four constants must
            // follow that type's fields. Vesmara gives its first two margins the same constant;
            // the other two sites use four separate ones.
            c.nearBox = NearBox("IsNearVesmaraSeicho", v.POS_VesmaraSeicho,
                                {v.NearRange, v.NearRange, v.NearRange_y2, v.NearRange_y1});
            // The area names must equal the areaName entries in LoadSiteLayout's tables, because
            // the model boxes find their colour by them. The order matters too, as the position in
            // this list picks the hue.
            c.areas = {Area("Minamimon", "POS_MinamimonRect", v.POS_MinamimonRect),
                       Area("Nakamon", "POS_NakamonRect", v.POS_NakamonRect),
                       Area("Seiden", "POS_SeidenRect", v.POS_SeidenRect),
                       Area("Koden", "POS_KodenRect", v.POS_KodenRect)};
            c.marker = {"POS_VesmaraSeicho", v.POS_VesmaraSeicho};
            c.reference = {"POS_SeidenCenter", v.POS_SeidenCenter};
            break;
        case Site::Kanzeonji:
            c.nearBox = NearBox("IsNearKanzeonji", v.POS_KanzeonjiCenter,
                                {v.NearRangeKanzeonji_x2, v.NearRangeKanzeonji_x1,
                                 v.NearRangeKanzeonji_y2, v.NearRangeKanzeonji_y1});
            c.areas = {Area("A", "POS_KanzeonjiARect", v.POS_KanzeonjiARect),
                       Area("B", "POS_KanzeonjiBRect", v.POS_KanzeonjiBRect)};
            c.marker = {"POS_Kanzeonji", v.POS_Kanzeonji};
            c.reference = {"POS_KanzeonjiCenter", v.POS_KanzeonjiCenter};
            break;
        case Site::Kyakukan:
            c.nearBox = NearBox("IsNearKyakukan", v.POS_KyakukanCenter,
                                {v.NearRangeKyakukan_x2, v.NearRangeKyakukan_x1,
                                 v.NearRangeKyakukan_y2, v.NearRangeKyakukan_y1});
            c.areas = {Area("A", "POS_KyakukanARect", v.POS_KyakukanARect),
                       Area("B", "POS_KyakukanBRect", v.POS_KyakukanBRect)};
            c.marker = {"POS_Kyakukan", v.POS_Kyakukan};
            c.reference = {"POS_KyakukanCenter", v.POS_KyakukanCenter};
            break;
    }
    return c;
}

// --- Ground ↔ plot ---

PlotTransform::PlotTransform(GroundRect view, double x, double y, double width, double height)
    : centreLongitude_((view.west + view.east) / 2),
      centreLatitude_((view.south + view.north) / 2),
      cosLatitude_(std::cos(centreLatitude_ * 3.14159265358979323846 / 180.0)) {
    // A degree of longitude is shorter than one of latitude by the cosine of the latitude, so the
    // width is scaled by it and one scale serves both axes. At 60 degrees north a view 0.02 wide
    // and 0.01 high spans 0.01 by 0.01; in a 1000 by 1900 box the scale is min(100000, 190000) =
    // 100000 units per degree and the map 1000 by 1000. The floor of 1e-12 keeps a view without
    // extent from dividing by zero.
    const double spanX = std::max((view.east - view.west) * cosLatitude_, 1e-12);
    const double spanY = std::max(view.north - view.south, 1e-12);
    unitsPerDegree_ = std::min(width / spanX, height / spanY);
    width_ = spanX * unitsPerDegree_;
    height_ = spanY * unitsPerDegree_;
    // The map is centred in the box it is given, so an axis with room to spare gets equal margins
    // on both sides. FrameTransform has to allow for this.
    centreX_ = x + width / 2;
    centreY_ = y + height / 2;
}

glm::dvec2 PlotTransform::ToPlot(double longitude, double latitude) const {
    // Latitude is subtracted because page y grows downwards while latitude grows northwards.
    return {centreX_ + (longitude - centreLongitude_) * cosLatitude_ * unitsPerDegree_,
            centreY_ - (latitude - centreLatitude_) * unitsPerDegree_};
}

glm::dvec2 PlotTransform::ToGround(glm::dvec2 plot) const {
    // Solves the two lines of ToPlot for the coordinates, so a change to the mapping there must be
    // mirrored here.
    return {centreLongitude_ + (plot.x - centreX_) / (cosLatitude_ * unitsPerDegree_),
            centreLatitude_ - (plot.y - centreY_) / unitsPerDegree_};
}

// --- Model areas ---

glm::dvec2 ModelToGround(double x, double z, double refLatitude, double refLongitude,
                         double latitudeScale, double longitudeScale) {
    // Both signs are negative: seen from the reference, model x grows to the west and z to the
    // south. With 100000 units per degree of latitude, z = 50 lies 0.0005 degrees south of the
    // reference. The scales must not be zero; ReadWorld checks them before it calls this.
    return {refLongitude - x / longitudeScale, refLatitude - z / latitudeScale};
}

namespace {

// One row of a site's table: the member of W that holds an area's objects, and how its boxes are
// drawn. field is the name reported when the area has no boxes. areaName ties a box to the
// geofence of that name and is empty for boxes that belong to none.
template <class W>
struct AreaField {
    const char* field;
    ModelKind kind;
    const char* areaName;
    ObjectRef W::*ref;
};

// Turns the listed areas of the screen's world object into ground quadrilaterals in out. It has to
// run after the engine's step, in which the world takes its reference and gathers its boxes. A
// check that fails returns early with the reason in status, which PlotSite shows as the first
// note.
template <class W>
void ReadWorld(Engine& engine, const char* typeName, std::initializer_list<AreaField<W>> fields,
               ModelAreas& out) {
    W* w = engine.FindObjectOfType<W>();
    if (!w) {
        out.status = std::string("The screen holds no active ") + typeName + ": constants only.";
        return;
    }
    out.latitude = w->Latitude;
    out.longitude = w->Longitude;
    out.latitudeScale = w->LatitudeScale;
    out.longitudeScale = w->LongitudeScale;
    // The mapping divides by both scales, so a scale that is zero, negative or not finite stops
    // here, as does a reference that is not finite. The comparison with zero alone would let
    // infinity through.
    const bool usable = std::isfinite(out.latitudeScale) && std::isfinite(out.longitudeScale) &&
                        out.latitudeScale > 0 && out.longitudeScale > 0 &&
                        std::isfinite(out.latitude) && std::isfinite(out.longitude);
    if (!usable) {
        out.status = std::string(typeName) + " has no usable reference or scales (" +
                     FormatDouble(out.latitudeScale) + ", " + FormatDouble(out.longitudeScale) +
                     "): constants only.";
        return;
    }
    // Fixes map to points local to the avatar's parent, the model root; the area tests take
    // world bounds, so the boxes go back through the root's placement.
    const SceneObject* root = w->Owner().Parent();
    // A world object without a parent is already in world space, hence the identity.
    const glm::mat4 rootToWorld = root ? root->LocalToWorld() : glm::mat4(1.0f);
    const glm::mat4 worldToRoot = glm::inverse(rootToWorld);
    auto toGround = [&](glm::vec3 world) {
        const glm::vec4 local = worldToRoot * glm::vec4(world, 1.0f);
        return ModelToGround(local.x, local.z, out.latitude, out.longitude, out.latitudeScale,
                             out.longitudeScale);
    };
    for (const AreaField<W>& f : fields) {
        const world::BoxList boxes = world::GatherBoxes((*w).*(f.ref));
        // Counts the boxes really added: null references are skipped, so an area holding nothing
        // else is still reported as empty.
        size_t count = 0;
        for (const Ref<BoxCollider>& box : boxes) {
            if (!box) continue;
            const Bounds b = box->WorldBounds();
            const glm::vec3 lo = b.Min();
            const glm::vec3 hi = b.Max();
            ModelBox m;
            m.kind = f.kind;
            m.area = f.field;
            m.areaName = f.areaName;
            // The corners run round the footprint, so PolygonPath can join them in this order. The
            // bounds are aligned to the world's axes, so under a turned root the footprint is a
            // turned quadrilateral on the ground; that is why four corners are kept and not a
            // rectangle.
            m.corners[0] = toGround({lo.x, b.center.y, lo.z});
            m.corners[1] = toGround({hi.x, b.center.y, lo.z});
            m.corners[2] = toGround({hi.x, b.center.y, hi.z});
            m.corners[3] = toGround({lo.x, b.center.y, hi.z});
            const glm::vec4 centre = worldToRoot * glm::vec4(b.center, 1.0f);
            // The avatar's height is local to the root. The box centre is taken into root space,
            // set to that height and carried back, and the result is compared with the box's
            // vertical extent, ends included. Under an unturned, unscaled root raised by 10, an
            // avatar height of 3 means the box must contain y = 13.
            const glm::vec4 avatar =
                rootToWorld * glm::vec4(centre.x, world::kAvatarHeight, centre.z, 1.0f);
            m.atAvatarHeight = avatar.y >= lo.y && avatar.y <= hi.y;
            out.boxes.push_back(m);
            ++count;
        }
        if (count == 0) out.emptyAreas.emplace_back(f.field);
    }
    // Set only after the checks above have passed. A world whose areas are all empty still counts
    // as loaded, and the empty areas are then listed in a note.
    out.loaded = true;
    out.status = std::string("Model areas: ") + std::to_string(out.boxes.size()) + " box" +
                 (out.boxes.size() == 1 ? "" : "es") + " of " + typeName + " on the screen " +
                 engine.ActiveScreenName() + ", reference " + Degrees(out.latitude) + " N " +
                 Degrees(out.longitude) + " E, " + FormatDouble(out.latitudeScale) +
                 " units per degree of latitude, " + FormatDouble(out.longitudeScale) +
                 " of longitude.";
}

template <class W>
void RegisterIfMissing(Registry& registry, const char* name) {
    // The lookup goes by type and not by name, so a type that RegisterGuideTypes has already added
    // is left as it is.
    if (!registry.Find(std::type_index(typeid(W)))) registry.Register<W>(name);
}

}  // namespace

SiteLayout LoadSiteLayout(Site site, const fs::path& assets) {
    SiteLayout layout;
    const LocationManager defaults;
    // The defaults go in before the first check, so a missing store, a missing screen or a failed
    // launch still returns something to plot; the early returns add only a status text.
    layout.constants = ConstantsOf(site, defaults);
    const std::string screen = ScreenName(site);
    // With an error_code, is_directory answers false for a path it cannot read instead of
    // throwing.
    std::error_code ec;
    if (!fs::is_directory(assets, ec)) {
        layout.model.status = "No resource store at " + assets.string() + ": constants only.";
        return layout;
    }
    ResourceStore store(assets);
    if (!store.Locate("Scenes/" + screen, {".json"})) {
        layout.model.status = "The screen " + screen + " (Scenes/" + screen +
                              ".json) does not exist yet: constants only.";
        return layout;
    }

    Registry registry;
    RegisterGuideTypes(registry);
    RegisterIfMissing<VesmaraScene>(registry, "VesmaraScene");
    RegisterIfMissing<KanzeonjiScene>(registry, "KanzeonjiScene");
    RegisterIfMissing<KyakukanScene>(registry, "KyakukanScene");
    MemoryPreferences prefs;
    // Declared before the engine, and so destroyed after it, because the log listener writes to it
    // by reference. The first error line is kept and later ones are dropped, so the status names
    // the earliest failure.
    std::string firstError;
    Engine engine(registry, store, prefs);
    engine.GetLog().AddListener([&firstError](LogLevel level, std::string_view line) {
        if (level == LogLevel::Error && firstError.empty()) firstError = std::string(line);
    });
    if (!engine.Launch(screen)) {
        layout.model.status =
            "The screen " + screen + " does not load (" + firstError + "): constants only.";
        return layout;
    }
    // The manager normally lives on the start screen; without one the world keeps its
    // constructor reference, so one with the defaults stands in.
    LocationManager* manager = engine.FindObjectOfType<LocationManager>();
    layout.screenConstants = manager != nullptr;
    if (!manager) {
        manager = &engine.CreateObject("LocationManager")->AddComponent<LocationManager>();
    }
    engine.Step();  // start steps: the world takes its reference and gathers its boxes
    // Read a second time, now from the manager the engine runs with, so that values set by the
    // screen's data replace the defaults taken at the top.
    layout.constants = ConstantsOf(site, *manager);

    using K = ModelKind;
    // Each table lists the members to read from that site's world class. The order of the rows is
    // the order of the boxes in the list and of the names in the note on empty areas; the drawing
    // order comes from DrawMap instead.
    switch (site) {
        case Site::Vesmara:
            ReadWorld<VesmaraScene>(
                engine, "VesmaraScene",
                {{"EnableArea", K::Walkable, "", &VesmaraScene::EnableArea},
                 {"EntryArea", K::Entry, "", &VesmaraScene::EntryArea},
                 {"DisableArea", K::Forbidden, "", &VesmaraScene::DisableArea},
                 {"NoEntryArea", K::NoEntry, "", &VesmaraScene::NoEntryArea},
                 {"MinamimonArea", K::Area, "Minamimon", &VesmaraScene::MinamimonArea},
                 {"NakamonArea", K::Area, "Nakamon", &VesmaraScene::NakamonArea},
                 {"SeidenArea", K::Area, "Seiden", &VesmaraScene::SeidenArea},
                 {"KodenArea", K::Area, "Koden", &VesmaraScene::KodenArea}},
                layout.model);
            break;
        case Site::Kanzeonji:
            ReadWorld<KanzeonjiScene>(
                engine, "KanzeonjiScene",
                {{"EntryArea", K::Entry, "", &KanzeonjiScene::EntryArea},
                 {"KanzeonjiAArea", K::Area, "A", &KanzeonjiScene::KanzeonjiAArea},
                 {"KanzeonjiBArea", K::Area, "B", &KanzeonjiScene::KanzeonjiBArea}},
                layout.model);
            break;
        case Site::Kyakukan:
            ReadWorld<KyakukanScene>(
                engine, "KyakukanScene",
                {{"EntryArea", K::Entry, "", &KyakukanScene::EntryArea},
                 {"KyakukanAArea", K::Area, "A", &KyakukanScene::KyakukanAArea},
                 {"KyakukanBArea", K::Area, "B", &KyakukanScene::KyakukanBArea}},
                layout.model);
            break;
    }
    return layout;
}

// --- Track entries ---

std::vector<TrackEntry> FindEntries(const std::vector<GpxPoint>& points,
                                    const std::vector<Region>& regions) {
    std::vector<TrackEntry> entries;
    // No region counts as entered at the start, so a track that begins inside one has its entry at
    // point 0.
    std::vector<bool> inside(regions.size(), false);
    for (size_t i = 0; i < points.size(); ++i) {
        // Narrowed to float because the geofence test works on float fixes. Between 128 and 256
        // degrees neighbouring floats are about 0.000015 degrees apart, so two close track points
        // can become the same fix.
        const glm::vec2 fix(static_cast<float>(points[i].longitude),
                            static_cast<float>(points[i].latitude));
        for (size_t r = 0; r < regions.size(); ++r) {
            const bool now = site::AreaFix(fix, regions[r].rect);
            // Only the change from outside to inside is recorded: the states out, in, in, out, in
            // give entries at points 1 and 4. The points alone are tested, so a region crossed
            // between two of them gives no entry. One point that enters two regions gives two
            // entries, in region order.
            if (now && !inside[r]) entries.push_back({i, r});
            inside[r] = now;
        }
    }
    return entries;
}

// --- The plot ---

namespace {

constexpr double kPi = 3.14159265358979323846;
// Layout is in page units, whatever the size of the output. The space left of the map, up to 116,
// holds the latitude labels. A map of the full 1000 ends at 1116, which leaves 52 units to the
// column at 1168; the column ends at 1168 + 392 = 1560, 40 short of the page edge.
constexpr double kPageWidth = 1600;
constexpr double kMapX = 116;
constexpr double kMapY = 150;
constexpr double kMapMaxWidth = 1000;
constexpr double kMapMaxHeight = 1900;
constexpr double kColumnX = 1168;
constexpr double kColumnWidth = 392;
// Model boxes and track points farther than these from the site do not widen the view.
constexpr double kModelReachMetres = 500;
constexpr double kTrackReachMetres = 300;
constexpr const char* kFont = "DejaVu Sans";

struct Rgb {
    double r, g, b;
};
// Splits a 0xRRGGBB value into fractions of one: 0x2E4A62 gives 46/255, 74/255 and 98/255.
constexpr Rgb Hex(uint32_t v) {
    return {((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0};
}

namespace colour {
constexpr Rgb kPaper = Hex(0xF6F3EC);
constexpr Rgb kMapPaper = Hex(0xFFFDF8);
constexpr Rgb kFrame = Hex(0x9A9183);
constexpr Rgb kInk = Hex(0x2B2622);
constexpr Rgb kMuted = Hex(0x6E665C);
constexpr Rgb kGrid = Hex(0xE6E0D4);
constexpr Rgb kNear = Hex(0x4A4038);
constexpr Rgb kTrack = Hex(0x2E4A62);
constexpr Rgb kMarker = Hex(0x9E3B2F);
constexpr Rgb kReference = Hex(0x2F3E46);
constexpr Rgb kWalkFill = Hex(0xE2EAD6);
constexpr Rgb kWalkLine = Hex(0x9DB38A);
constexpr Rgb kEntryFill = Hex(0xDCE6EE);
constexpr Rgb kEntryLine = Hex(0x7F9DB5);
constexpr Rgb kForbidFill = Hex(0xF1E0D6);
constexpr Rgb kForbidLine = Hex(0xB9735D);
constexpr Rgb kNoEntry = Hex(0x8E3A2E);
// Indexed by an area's place in the site's list and wrapped by AreaHue, so a fifth area would take
// the first hue again. The first entry also tints the warning note in the side column.
constexpr Rgb kAreaHues[] = {Hex(0xA9832A), Hex(0x3F7F7A), Hex(0x8C5A3C), Hex(0x6F6496)};
}  // namespace colour

// A rectangle in page units with y growing downwards, so x0, y0 is its top left corner. Boxes that
// merely touch do not overlap, whereas Inside accepts a shared edge. Grown with a negative
// distance shrinks the box.
struct Box2 {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Overlaps(const Box2& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
    bool Inside(const Box2& o) const {
        return x0 >= o.x0 && y0 >= o.y0 && x1 <= o.x1 && y1 <= o.y1;
    }
    Box2 Grown(double d) const { return {x0 - d, y0 - d, x1 + d, y1 + d}; }
};

double MetresToLatitude(double metres) {
    return metres / PlotTransform::kMetresPerDegree;
}
double MetresToLongitude(double metres, double latitude) {
    // The cosine shortens a degree of longitude: at 60 degrees it is 0.5, so the same metres cover
    // twice as many degrees of longitude as of latitude.
    return metres / (PlotTransform::kMetresPerDegree * std::cos(latitude * kPi / 180.0));
}

// Only ever widens, so the rectangle must start from a real position. One that started at zero
// would stretch the view to the equator and the zero meridian.
void Grow(GroundRect& r, double lon, double lat) {
    r.west = std::min(r.west, lon);
    r.east = std::max(r.east, lon);
    r.south = std::min(r.south, lat);
    r.north = std::max(r.north, lat);
}

// Tests against the rectangle pushed out by the distance on all four sides. The corners stay
// square, so a point diagonally off a corner can be up to about 1.4 times the distance away and
// still pass.
bool Within(const GroundRect& r, double lon, double lat, double metres) {
    const double dLat = MetresToLatitude(metres);
    const double dLon = MetresToLongitude(metres, (r.south + r.north) / 2);
    return lon >= r.west - dLon && lon <= r.east + dLon && lat >= r.south - dLat &&
           lat <= r.north + dLat;
}

// "56.3 m × 84.4 m" (east-west by north-south).
std::string SizeText(const glm::vec4& r) {
    // The widening to double comes before each sum and difference, so no further float rounding is
    // added to that of the stored constants. The east-west size is measured at the middle
    // latitude.
    const double midLatitude = (static_cast<double>(r.y) + r.w) / 2;
    const double we = (static_cast<double>(r.z) - r.x) * PlotTransform::kMetresPerDegree *
                      std::cos(midLatitude * kPi / 180.0);
    const double sn = (static_cast<double>(r.w) - r.y) * PlotTransform::kMetresPerDegree;
    // No-break spaces keep the size on one line.
    return Fixed(we, 1) + "\u00a0m\u00a0\u00d7\u00a0" + Fixed(sn, 1) + "\u00a0m";
}

std::string ClockText(double seconds) {
    // Rounding down, also below zero, keeps the time of day between 0 and 86399. 90061.7 seconds
    // is day 1 with 3661 left, 01:01:01; -1 is day -1 with 86399 left, 23:59:59. The date itself
    // is not shown.
    const auto day = static_cast<int64_t>(std::floor(seconds / 86400.0));
    const auto s = static_cast<int64_t>(std::floor(seconds)) - day * 86400;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d UTC", static_cast<int>(s / 3600),
                  static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
    return buffer;
}

// Everything one page shows, worked out before drawing.
struct Page {
    SiteLayout layout;
    // The region of a TrackEntry is an index into this list, so its order must stay as it was when
    // the entries were found.
    std::vector<Region> regions;  // the near box, then the areas
    // Not owned: points at the track held by PlotSite, which must outlive the page. Null when no
    // track was given.
    const GpxTrack* track = nullptr;
    std::string trackName;
    std::vector<TrackEntry> entries;
    std::vector<std::string> notes;
    GroundRect view;
    // Comes from PageHeight, which measures the finished contents above, so it is set last.
    double height = 0;
};

// Draws one Page on a cairo context that it does not own. placed_ and edges_ gather obstacles
// while the map is drawn, so the order of the steps in DrawMap decides which labels get the best
// places, and a Painter should draw its page only once.
class Painter {
public:
    Painter(cairo_t* cr, const Page& page) : cr_(cr), page_(page), t_(FrameTransform(page.view)) {
        const double w = t_.Width(), h = t_.Height();
        frame_ = {kMapX, kMapY, kMapX + w, kMapY + h};
    }

    // Fits the view twice. The first fit finds the size the map takes; the second uses that size
    // as its box, so nothing is left over and the map starts exactly at kMapX, kMapY. With the
    // first alone, a map 1000 high would be centred in the 1900 and start 450 units too low.
    static PlotTransform FrameTransform(const GroundRect& view) {
        const PlotTransform fit(view, 0, 0, kMapMaxWidth, kMapMaxHeight);
        return PlotTransform(view, kMapX, kMapY, fit.Width(), fit.Height());
    }

    double MapBottom() const { return frame_.y1; }

    void DrawPage() {
        // cairo_paint covers the whole surface, so the paper has to come before anything else.
        Colour(colour::kPaper);
        cairo_paint(cr_);
        DrawTitle();
        DrawMap();
        DrawColumn();
    }

    // The bottom of the side column, as drawn.
    double DrawColumn();

private:
    // --- Primitives ---
    void Colour(Rgb c, double alpha = 1.0) { cairo_set_source_rgba(cr_, c.r, c.g, c.b, alpha); }
    void Font(double size, bool bold) {
        cairo_select_font_face(cr_, kFont, CAIRO_FONT_SLANT_NORMAL,
                               bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr_, size);
    }
    // Sets the context's font as a side effect, and Text sets it again for itself. The result is
    // the advance and not the width of the ink, so spaces count as well.
    double TextWidth(const std::string& s, double size, bool bold) {
        Font(size, bold);
        cairo_text_extents_t e;
        cairo_text_extents(cr_, s.c_str(), &e);
        return e.x_advance;
    }
    // Text with its baseline at y; a halo of map paper keeps it legible over lines.
    void Text(double x, double y, const std::string& s, double size, bool bold, Rgb c,
              bool halo = false) {
        Font(size, bold);
        // The halo is stroked along the letters' outlines before the text itself, so it lies
        // underneath. Half of the 3.5 line width, 1.75 units, shows around each letter.
        if (halo) {
            cairo_move_to(cr_, x, y);
            cairo_text_path(cr_, s.c_str());
            Colour(colour::kMapPaper, 0.92);
            cairo_set_line_width(cr_, 3.5);
            cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
            cairo_stroke(cr_);
        }
        cairo_move_to(cr_, x, y);
        Colour(c);
        cairo_show_text(cr_, s.c_str());
        // cairo_show_text leaves a current point behind the text. Without clearing it, the next
        // cairo_arc would be joined to it by a line.
        cairo_new_path(cr_);
    }
    // Fills each line greedily, measuring it with the next word added. A single word wider than
    // the column gets a line of its own and runs over. Only plain spaces split the text, so the
    // no-break spaces from SizeText hold a size together. An empty text gives no lines.
    std::vector<std::string> Wrap(const std::string& text, double size, bool bold, double width) {
        std::vector<std::string> lines;
        std::string line;
        size_t i = 0;
        while (i < text.size()) {
            size_t j = text.find(' ', i);
            if (j == std::string::npos) j = text.size();
            const std::string word = text.substr(i, j - i);
            const std::string joined = line.empty() ? word : line + " " + word;
            if (!line.empty() && TextWidth(joined, size, bold) > width) {
                lines.push_back(line);
                line = word;
            } else {
                line = joined;
            }
            i = j + 1;
        }
        if (!line.empty()) lines.push_back(line);
        return lines;
    }
    void MoveTo(glm::dvec2 p) { cairo_move_to(cr_, p.x, p.y); }
    void LineTo(glm::dvec2 p) { cairo_line_to(cr_, p.x, p.y); }
    glm::dvec2 At(double lon, double lat) const { return t_.ToPlot(lon, lat); }
    glm::dvec2 At(glm::dvec2 ground) const { return t_.ToPlot(ground.x, ground.y); }
    void RectPath(const glm::vec4& r) {
        // The north-west corner (x, w) comes first and the south-east corner (z, y) second, so
        // width and height come out positive with page y growing downwards.
        const glm::dvec2 a = At(r.x, r.w), b = At(r.z, r.y);
        cairo_rectangle(cr_, a.x, a.y, b.x - a.x, b.y - a.y);
    }
    Box2 RectBox(const glm::vec4& r) const {
        const glm::dvec2 a = At(r.x, r.w), b = At(r.z, r.y);
        return {a.x, a.y, b.x, b.y};
    }
    void PolygonPath(const glm::dvec2 (&corners)[4]) {
        MoveTo(At(corners[0]));
        for (int i = 1; i < 4; ++i) LineTo(At(corners[i]));
        cairo_close_path(cr_);
    }
    Box2 PolygonBox(const glm::dvec2 (&corners)[4]) const {
        // Starts inside out, so the first corner replaces all four limits.
        Box2 b{1e300, 1e300, -1e300, -1e300};
        for (const glm::dvec2& c : corners) {
            const glm::dvec2 p = At(c);
            b = {std::min(b.x0, p.x), std::min(b.y0, p.y), std::max(b.x1, p.x),
                 std::max(b.y1, p.y)};
        }
        return b;
    }
    // Parallel lines at 45° (rising when `rising`) across the current clip.
    void Hatch(const Box2& b, double spacing, bool rising) {
        // Each line moves as far sideways as it climbs, which is the box height h, so the starts
        // begin h left of the box to cover its corner. For a box 40 wide and 18 high they run from
        // -18 to below 58 in steps of the spacing. The lines reach past the box, so the caller
        // must have set a clip.
        const double h = b.y1 - b.y0;
        for (double x = b.x0 - h; x < b.x1 + h; x += spacing) {
            if (rising) {
                cairo_move_to(cr_, x, b.y1);
                cairo_line_to(cr_, x + h, b.y0);
            } else {
                cairo_move_to(cr_, x, b.y0);
                cairo_line_to(cr_, x + h, b.y1);
            }
        }
        cairo_stroke(cr_);
    }
    void Dash(std::initializer_list<double> pattern) {
        const std::vector<double> d(pattern);
        // cairo copies the pattern, so the local vector may go out of scope.
        cairo_set_dash(cr_, d.data(), static_cast<int>(d.size()), 0);
    }
    void NoDash() { cairo_set_dash(cr_, nullptr, 0, 0); }

    Rgb AreaHue(const std::string& areaName) const {
        // Matching by name gives a geofence, its label and the model boxes of the same area one
        // hue. A name not in the list, the empty one included, gets the muted colour.
        const auto& areas = page_.layout.constants.areas;
        for (size_t i = 0; i < areas.size(); ++i)
            if (areas[i].name == areaName)
                return colour::kAreaHues[i % std::size(colour::kAreaHues)];
        return colour::kMuted;
    }

    // --- Symbols ---
    void ModelBoxShape(ModelKind kind, const std::string& areaName, const Box2& clipBox,
                       double alpha) {
        // Expects the shape's outline as the context's current path, put there by PolygonPath on
        // the map or by the swatch box in the legend. alpha scales the colours of every kind, so a
        // faint box keeps the look of its kind.
        switch (kind) {
            case ModelKind::Walkable:
                Colour(colour::kWalkFill, alpha);
                cairo_fill_preserve(cr_);
                Colour(colour::kWalkLine, alpha);
                cairo_set_line_width(cr_, 1.2);
                cairo_stroke(cr_);
                break;
            case ModelKind::Entry:
                Colour(colour::kEntryFill, 0.75 * alpha);
                cairo_fill_preserve(cr_);
                Colour(colour::kEntryLine, alpha);
                cairo_set_line_width(cr_, 1.4);
                cairo_stroke(cr_);
                break;
            case ModelKind::Forbidden:
                Colour(colour::kForbidFill, 0.9 * alpha);
                cairo_fill_preserve(cr_);
                // The clip confines the hatch lines to the outline, and the restore lifts it again
                // so that later shapes are not cut to this box.
                cairo_save(cr_);
                cairo_clip_preserve(cr_);
                cairo_new_path(cr_);
                Colour(colour::kForbidLine, 0.7 * alpha);
                cairo_set_line_width(cr_, 1.0);
                Hatch(clipBox, 8, true);
                cairo_restore(cr_);
                Colour(colour::kForbidLine, alpha);
                cairo_set_line_width(cr_, 1.4);
                cairo_stroke(cr_);
                break;
            case ModelKind::NoEntry:
                cairo_save(cr_);
                cairo_clip_preserve(cr_);
                cairo_new_path(cr_);
                Colour(colour::kNoEntry, 0.45 * alpha);
                cairo_set_line_width(cr_, 1.0);
                Hatch(clipBox, 10, true);
                Hatch(clipBox, 10, false);
                cairo_restore(cr_);
                Colour(colour::kNoEntry, alpha);
                cairo_set_line_width(cr_, 2.0);
                cairo_stroke(cr_);
                break;
            case ModelKind::Area:
                Colour(AreaHue(areaName), alpha);
                cairo_set_line_width(cr_, 2.4);
                cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
                // Dashes of almost no length with round caps become dots as wide as the line, 2.4
                // units, about 5 apart. NoDash and the butt cap afterwards keep later strokes from
                // inheriting this.
                Dash({0.1, 5.0});
                cairo_stroke(cr_);
                NoDash();
                cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
                break;
        }
    }
    void AreaShape(Rgb hue) {
        // At a tenth of full strength the fill lets the model boxes and the grid underneath show
        // through.
        Colour(hue, 0.10);
        cairo_fill_preserve(cr_);
        Colour(hue);
        cairo_set_line_width(cr_, 2.2);
        cairo_stroke(cr_);
    }
    void NearShape() {
        Colour(colour::kNear);
        cairo_set_line_width(cr_, 2.0);
        Dash({10, 6});
        cairo_stroke(cr_);
        NoDash();
    }
    void ReferenceSymbol(glm::dvec2 p) {
        // A pale disc of radius 9 clears the ground for the ring of radius 7. The four ticks run
        // from 3 to 13 units from the point and leave the exact position open; refBox in DrawMap
        // takes its 13 from them.
        Colour(colour::kMapPaper, 0.9);
        cairo_arc(cr_, p.x, p.y, 9, 0, 2 * kPi);
        cairo_fill(cr_);
        Colour(colour::kReference);
        cairo_set_line_width(cr_, 1.8);
        cairo_arc(cr_, p.x, p.y, 7, 0, 2 * kPi);
        cairo_stroke(cr_);
        for (int s : {-1, 1}) {
            cairo_move_to(cr_, p.x + s * 3, p.y);
            cairo_line_to(cr_, p.x + s * 13, p.y);
            cairo_move_to(cr_, p.x, p.y + s * 3);
            cairo_line_to(cr_, p.x, p.y + s * 13);
        }
        cairo_stroke(cr_);
    }
    // A pin whose tip is the point.
    void MarkerSymbol(glm::dvec2 p, double scale = 1.0) {
        const double r = 8.5 * scale, d = 20 * scale;
        // a is the angle at the circle's centre between the line down to the tip and the radius to
        // the point where a side of the pin touches the circle. There radius and side are at right
        // angles, so cos a = r / d. With 8.5 and 20, a is about 65 degrees, and the arc runs the
        // long way round, about 230 degrees, with the two sides meeting at the tip.
        const double a = std::acos(r / d);
        const double cx = p.x, cy = p.y - d;
        cairo_move_to(cr_, p.x, p.y);
        cairo_arc(cr_, cx, cy, r, kPi / 2 + a, kPi / 2 - a + 2 * kPi);
        cairo_close_path(cr_);
        Colour(colour::kMarker);
        cairo_fill_preserve(cr_);
        Colour(colour::kMapPaper);
        cairo_set_line_width(cr_, 1.2);
        cairo_stroke(cr_);
        cairo_arc(cr_, cx, cy, 3.3 * scale, 0, 2 * kPi);
        cairo_fill(cr_);
    }
    void EntrySymbol(glm::dvec2 p, const std::string& number) {
        // The disc of radius 11 and half of its 2-unit outline reach 12 units from the centre, the
        // half size of the boxes DrawMap reserves for these symbols.
        Colour(colour::kMapPaper);
        cairo_arc(cr_, p.x, p.y, 11, 0, 2 * kPi);
        cairo_fill_preserve(cr_);
        Colour(colour::kTrack);
        cairo_set_line_width(cr_, 2.0);
        cairo_stroke(cr_);
        const double w = TextWidth(number, 12, true);
        Text(p.x - w / 2, p.y + 4.3, number, 12, true, colour::kTrack);
    }

    // --- Labels ---
    // Two-line label (title, detail) at the candidate that covers least: a placed label or
    // symbol counts most, then the boxes in `avoid`, then a geofence edge. Ties go to the
    // earlier candidate.
    void Label(const std::vector<Box2>& candidates, double h, const std::string& title,
               const std::string& detail, const std::vector<Box2>& avoid, Rgb c) {
        // The first candidate is the starting choice, so the list must not be empty.
        const Box2* chosen = &candidates.front();
        int best = std::numeric_limits<int>::max();
        for (const Box2& b : candidates) {
            // Leaving the frame, less a margin of 2, costs 1000, far more than a few overlaps. A
            // candidate over one symbol and three edge strips scores 103, one over two avoided
            // areas 20, so the second wins. The lowest score is taken however high it is, so a
            // label is drawn even when no place is free.
            int score = b.Inside(frame_.Grown(-2)) ? 0 : 1000;
            for (const Box2& o : placed_) score += o.Overlaps(b.Grown(2)) ? 100 : 0;
            for (const Box2& o : avoid) score += o.Overlaps(b) ? 10 : 0;
            for (const Box2& o : edges_) score += o.Overlaps(b) ? 1 : 0;
            if (score < best) {
                best = score;
                chosen = &b;
            }
        }
        // Reserved before the next call, so labels placed earlier have the first pick and later
        // ones keep clear of them.
        placed_.push_back(*chosen);
        Text(chosen->x0, chosen->y0 + 14, title, 15, true, c, true);
        if (!detail.empty())
            Text(chosen->x0, chosen->y0 + h - 3, detail, 11.5, false, colour::kMuted, true);
    }
    std::pair<double, double> LabelSize(const std::string& title, const std::string& detail) {
        const double w = std::max(TextWidth(title, 15, true),
                                  detail.empty() ? 0.0 : TextWidth(detail, 11.5, false));
        // The heights fit the baselines used by Label: the title at 14 and, in a box of 34, the
        // detail at 34 - 3 = 31.
        return {w, detail.empty() ? 19.0 : 34.0};
    }
    // Candidates around a symbol's box: right, left, above, below.
    static std::vector<Box2> Around(const Box2& s, double w, double h, double gap) {
        // Six places in order of preference, as Label takes the earlier one on a tie: centred on
        // the right, left, above and below, then at the upper right and lower right.
        const double cy = (s.y0 + s.y1) / 2, cx = (s.x0 + s.x1) / 2;
        return {{s.x1 + gap, cy - h / 2, s.x1 + gap + w, cy + h / 2},
                {s.x0 - gap - w, cy - h / 2, s.x0 - gap, cy + h / 2},
                {cx - w / 2, s.y0 - gap - h, cx + w / 2, s.y0 - gap},
                {cx - w / 2, s.y1 + gap, cx + w / 2, s.y1 + gap + h},
                {s.x1 + gap, s.y0 - h, s.x1 + gap + w, s.y0},
                {s.x1 + gap, s.y1, s.x1 + gap + w, s.y1 + h}};
    }

    void AddEdges(const Box2& b) {
        // Each side becomes a strip of its own, 3 units thick. One box for the whole outline would
        // make a label lying wholly inside an area count as crossing its edge.
        const double d = 1.5;
        edges_.push_back({b.x0 - d, b.y0 - d, b.x1 + d, b.y0 + d});
        edges_.push_back({b.x0 - d, b.y1 - d, b.x1 + d, b.y1 + d});
        edges_.push_back({b.x0 - d, b.y0 - d, b.x0 + d, b.y1 + d});
        edges_.push_back({b.x1 - d, b.y0 - d, b.x1 + d, b.y1 + d});
    }

    void DrawTitle();
    void DrawMap();
    void DrawGraticule();
    void DrawScaleBar();
    void DrawNorthArrow();

    cairo_t* cr_;
    const Page& page_;
    PlotTransform t_;
    Box2 frame_;
    std::vector<Box2> placed_;  // labels and symbols already on the map
    std::vector<Box2> edges_;   // the geofences' outlines, a few units thick
};

void Painter::DrawTitle() {
    const SiteConstants& c = page_.layout.constants;
    Text(kMapX, 68, std::string(DisplayName(c.site)) + " \u2014 site plot", 32, true, colour::kInk);
    Text(kMapX, 100,
         "The guide\u2019s geofences and the site model\u2019s areas on the ground. Degrees of "
         "WGS 84, north up, equal metres on both axes.",
         15, false, colour::kMuted);
    cairo_set_line_width(cr_, 1.0);
    Colour(colour::kFrame, 0.6);
    cairo_move_to(cr_, kMapX, 122);
    cairo_line_to(cr_, kColumnX + kColumnWidth, 122);
    cairo_stroke(cr_);
}

void Painter::DrawGraticule() {
    const GroundRect& v = page_.view;
    const double span = std::max(v.east - v.west, v.north - v.south);
    static constexpr double kSteps[] = {
        0.00001, 0.00002, 0.000025, 0.00005, 0.0001, 0.0002, 0.00025, 0.0005, 0.001, 0.002, 0.0025,
        0.005,   0.01,    0.02,     0.025,   0.05,   0.1,    0.2,     0.25,   0.5,   1.0};
    double step = kSteps[std::size(kSteps) - 1];
    // Takes the smallest step that cuts the longer side, in degrees, into at most nine parts. A
    // span of 0.003 needs 12 steps of 0.00025 but 6 of 0.0005, so 0.0005 is used. Spans over 9
    // degrees keep the fallback of 1.
    for (double s : kSteps)
        if (span / s <= 9) {
            step = s;
            break;
        }
    int decimals = 0;
    // Counts the decimals needed to write the step in full: 0.00025 times 10000 is 2.5, times
    // 100000 is 25, so five. The tolerance absorbs binary rounding.
    while (decimals < 6 && std::fabs(step * std::pow(10.0, decimals) -
                                     std::round(step * std::pow(10.0, decimals))) > 1e-9)
        ++decimals;
    Colour(colour::kGrid);
    cairo_set_line_width(cr_, 1.0);
    // Grid lines are whole multiples of the step, so the labels are round wherever the view
    // begins. From 10.0003 to 10.0027 with step 0.0005, k runs from 20001 to 20005. Counting in
    // whole numbers also avoids the error that repeated adding of the step would build up.
    const auto firstLon = static_cast<int64_t>(std::ceil(v.west / step));
    const auto lastLon = static_cast<int64_t>(std::floor(v.east / step));
    const auto firstLat = static_cast<int64_t>(std::ceil(v.south / step));
    const auto lastLat = static_cast<int64_t>(std::floor(v.north / step));
    for (int64_t k = firstLon; k <= lastLon; ++k) {
        const double x = At(static_cast<double>(k) * step, v.south).x;
        cairo_move_to(cr_, x, frame_.y0);
        cairo_line_to(cr_, x, frame_.y1);
    }
    for (int64_t k = firstLat; k <= lastLat; ++k) {
        const double y = At(v.west, static_cast<double>(k) * step).y;
        cairo_move_to(cr_, frame_.x0, y);
        cairo_line_to(cr_, frame_.x1, y);
    }
    cairo_stroke(cr_);
    // Labels outside the frame: longitudes below, latitudes to the left.
    cairo_save(cr_);
    // The labels lie outside the frame, where the clip set by DrawMap would hide them. The restore
    // at the end brings that clip back for the rest of the map.
    cairo_reset_clip(cr_);
    for (int64_t k = firstLon; k <= lastLon; ++k) {
        const double lon = static_cast<double>(k) * step;
        const std::string s = Fixed(lon, decimals) + "\u00b0 E";
        const double x = At(lon, v.south).x;
        const double w = TextWidth(s, 12, false);
        Text(x - w / 2, frame_.y1 + 20, s, 12, false, colour::kMuted);
    }
    for (int64_t k = firstLat; k <= lastLat; ++k) {
        const double lat = static_cast<double>(k) * step;
        const std::string s = Fixed(lat, decimals) + "\u00b0 N";
        const double y = At(v.west, lat).y;
        const double w = TextWidth(s, 12, false);
        Text(frame_.x0 - 8 - w, y + 4, s, 12, false, colour::kMuted);
    }
    cairo_restore(cr_);
}

void Painter::DrawScaleBar() {
    static constexpr double kLengths[] = {1,   2,   5,   10,   20,   25,   50,   100,
                                          200, 250, 500, 1000, 2000, 2500, 5000, 10000};
    const double upm = t_.UnitsPerMetre();
    const double target = 0.3 * (frame_.x1 - frame_.x0);
    double metres = kLengths[0];
    // Keeps the longest listed length that fits in 0.3 of the map's width. On a map 1000 wide at 4
    // units per metre the limit is 300: 50 m takes 200 units and 100 m would take 400, so the bar
    // shows 50 m. If even 1 m is too long, 1 m is still used.
    for (double m : kLengths)
        if (m * upm <= target) metres = m;
    const double length = metres * upm;
    const double x = frame_.x0 + 26, y = frame_.y1 - 30;
    Colour(colour::kMapPaper, 0.88);
    cairo_rectangle(cr_, x - 14, y - 34, length + 28 + TextWidth(" m", 12, false) + 8, 52);
    cairo_fill(cr_);
    const int parts = 4;
    for (int i = 0; i < parts; ++i) {
        cairo_rectangle(cr_, x + length * i / parts, y, length / parts, 7);
        Colour(i % 2 == 0 ? colour::kInk : colour::kMapPaper);
        cairo_fill_preserve(cr_);
        Colour(colour::kInk);
        cairo_set_line_width(cr_, 1.0);
        cairo_stroke(cr_);
    }
    auto tick = [&](double at, const std::string& s) {
        const double w = TextWidth(s, 12, false);
        Text(x + at - w / 2, y - 8, s, 12, false, colour::kInk);
    };
    tick(0, "0");
    tick(length / 2, FormatDouble(metres / 2));
    tick(length, FormatDouble(metres) + " m");
    // Reserves the bar and its numbers against the labels; the 40 units past its end leave room
    // for the last number and its unit.
    placed_.push_back({x - 14, y - 34, x + length + 40, y + 18});
}

void Painter::DrawNorthArrow() {
    const double cx = frame_.x1 - 42, top = frame_.y0 + 20;
    Colour(colour::kMapPaper, 0.88);
    cairo_rectangle(cr_, cx - 20, top - 6, 40, 86);
    cairo_fill(cr_);
    const double w = TextWidth("N", 18, true);
    Text(cx - w / 2, top + 16, "N", 18, true, colour::kInk);
    // Two mirrored halves share the centre line, the left one filled and the right one only
    // outlined. The middle point 12 units above the base makes the notch.
    const double tip = top + 24, base = top + 74, half = 9;
    cairo_move_to(cr_, cx, tip);
    cairo_line_to(cr_, cx - half, base);
    cairo_line_to(cr_, cx, base - 12);
    cairo_close_path(cr_);
    Colour(colour::kInk);
    cairo_fill(cr_);
    cairo_move_to(cr_, cx, tip);
    cairo_line_to(cr_, cx + half, base);
    cairo_line_to(cr_, cx, base - 12);
    cairo_close_path(cr_);
    cairo_set_line_width(cr_, 1.3);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
    cairo_stroke(cr_);
    // Covers the same ground as the pale rectangle behind the arrow, from 6 above top to 80 below
    // it.
    placed_.push_back({cx - 20, top - 6, cx + 20, top + 80});
}

void Painter::DrawMap() {
    const SiteConstants& c = page_.layout.constants;
    const ModelAreas& model = page_.layout.model;
    Colour(colour::kMapPaper);
    cairo_rectangle(cr_, frame_.x0, frame_.y0, frame_.x1 - frame_.x0, frame_.y1 - frame_.y0);
    cairo_fill(cr_);
    // From here to the matching restore drawing is cut at the frame, so distant model boxes and
    // track points cannot run into the title or the side column.
    cairo_save(cr_);
    cairo_rectangle(cr_, frame_.x0, frame_.y0, frame_.x1 - frame_.x0, frame_.y1 - frame_.y0);
    cairo_clip(cr_);
    DrawGraticule();

    // Model boxes under the geofences: the walkable zone first, the area boxes last.
    for (ModelKind kind : {ModelKind::Walkable, ModelKind::Entry, ModelKind::Forbidden,
                           ModelKind::NoEntry, ModelKind::Area})
        for (const ModelBox& b : model.boxes) {
            if (b.kind != kind) continue;
            PolygonPath(b.corners);
            // Boxes that do not reach the avatar's height are drawn at 35 per cent, which is what
            // a note from PlotSite calls faint.
            ModelBoxShape(kind, b.areaName, PolygonBox(b.corners), b.atAvatarHeight ? 1.0 : 0.35);
        }

    for (const Region& r : c.areas) {
        RectPath(r.rect);
        AreaShape(AreaHue(r.name));
    }
    RectPath(c.nearBox.rect);
    NearShape();

    // The track and its entries.
    std::vector<glm::dvec2> entryAt;
    if (page_.track && !page_.track->points.empty()) {
        const auto& pts = page_.track->points;
        Colour(colour::kTrack, 0.9);
        cairo_set_line_width(cr_, 2.6);
        cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
        // The loop repeats the first point, which adds a segment without length. With round caps
        // that still leaves a dot, so a track of one point is not lost.
        MoveTo(At(pts[0].longitude, pts[0].latitude));
        for (const GpxPoint& p : pts) LineTo(At(p.longitude, p.latitude));
        cairo_stroke(cr_);
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
        for (const GpxPoint& p : pts) {
            const glm::dvec2 q = At(p.longitude, p.latitude);
            cairo_arc(cr_, q.x, q.y, 2.3, 0, 2 * kPi);
            cairo_fill(cr_);
        }
        const glm::dvec2 start = At(pts.front().longitude, pts.front().latitude);
        const glm::dvec2 end = At(pts.back().longitude, pts.back().latitude);
        Colour(colour::kMapPaper);
        cairo_arc(cr_, start.x, start.y, 6, 0, 2 * kPi);
        cairo_fill_preserve(cr_);
        Colour(colour::kTrack);
        cairo_set_line_width(cr_, 2.2);
        cairo_stroke(cr_);
        cairo_rectangle(cr_, end.x - 5.5, end.y - 5.5, 11, 11);
        cairo_fill(cr_);
    }

    // The symbols are drawn after the track, so its line does not cover them.
    ReferenceSymbol(At(c.reference.position.x, c.reference.position.y));
    const glm::dvec2 marker = At(c.marker.position.x, c.marker.position.y);
    MarkerSymbol(marker);

    // Entry markers, offset along the row when they would cover one another.
    if (page_.track) {
        const auto& pts = page_.track->points;
        for (size_t i = 0; i < page_.entries.size(); ++i) {
            const GpxPoint& p = pts[page_.entries[i].point];
            const glm::dvec2 q = At(p.longitude, p.latitude);
            // The disc sits 16 units above its point and is tied to it by a short line. Two discs
            // of radius 11 touch at a distance of 22, so one that would come closer moves to 24
            // units right of the disc it would cover. Three entries at one point end up at offsets
            // 0, 24 and 48.
            glm::dvec2 m = q + glm::dvec2(0, -16);
            for (const glm::dvec2& o : entryAt)
                if (glm::distance(o, m) < 22) m = o + glm::dvec2(24, 0);
            Colour(colour::kTrack);
            cairo_set_line_width(cr_, 1.2);
            MoveTo(q);
            LineTo(m);
            cairo_stroke(cr_);
            EntrySymbol(m, std::to_string(i + 1));
            entryAt.push_back(m);
            placed_.push_back({m.x - 12, m.y - 12, m.x + 12, m.y + 12});
        }
    }

    DrawScaleBar();
    DrawNorthArrow();

    // Labels: symbols first hold their places, then the near box, the areas and the points.
    std::vector<Box2> rects;
    // Runs parallel to c.areas: the label loop below uses one index for both.
    for (const Region& r : c.areas) rects.push_back(RectBox(r.rect));
    for (const Box2& b : rects) AddEdges(b);
    AddEdges(RectBox(c.nearBox.rect));
    const glm::dvec2 ref = At(c.reference.position.x, c.reference.position.y);
    const Box2 refBox{ref.x - 13, ref.y - 13, ref.x + 13, ref.y + 13};
    // The pin reaches 28.5 units above its tip, 20 to the circle's centre plus its radius of 8.5,
    // and 8.5 to each side; the box rounds these up to 29 and 9.
    const Box2 markerBox{marker.x - 9, marker.y - 29, marker.x + 9, marker.y};
    placed_.push_back(refBox);
    placed_.push_back(markerBox);
    // Filled before any label is placed so that the start and end symbols are already reserved.
    // Their own texts come last.
    std::vector<std::pair<Box2, const char*>> ends;
    if (page_.track && !page_.track->points.empty()) {
        const auto& pts = page_.track->points;
        const glm::dvec2 start = At(pts.front().longitude, pts.front().latitude);
        const glm::dvec2 end = At(pts.back().longitude, pts.back().latitude);
        ends = {{{start.x - 7, start.y - 7, start.x + 7, start.y + 7}, "Start"},
                {{end.x - 7, end.y - 7, end.x + 7, end.y + 7}, "End"}};
        for (const auto& e : ends) placed_.push_back(e.first);
        // The track counts as an edge too, sampled every few units.
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            const glm::dvec2 a = At(pts[i].longitude, pts[i].latitude);
            const glm::dvec2 b = At(pts[i + 1].longitude, pts[i + 1].latitude);
            // At least one step, since k is divided by steps and two equal points would otherwise
            // give zero; the upper limit bounds the work for points far apart. Points 100 units
            // apart get 16 steps of 6.25 units.
            const int steps = std::clamp(static_cast<int>(glm::distance(a, b) / 6), 1, 2000);
            for (int k = 0; k <= steps; ++k) {
                const glm::dvec2 q = a + (b - a) * (static_cast<double>(k) / steps);
                // Each sample under a label costs it one point, so a stretch of track running
                // along the text weighs more than a single crossing.
                edges_.push_back({q.x - 1.5, q.y - 1.5, q.x + 1.5, q.y + 1.5});
            }
        }
    }
    {
        const Box2 nb = RectBox(c.nearBox.rect);
        auto [w, h] = LabelSize("Near box", c.nearBox.constant);
        // Offered inside the top left corner first, then above and below the box. The areas are
        // passed as boxes to avoid, since they may well lie in that corner.
        Label({{nb.x0 + 8, nb.y0 + 8, nb.x0 + 8 + w, nb.y0 + 8 + h},
               {nb.x0 + 8, nb.y0 - 8 - h, nb.x0 + 8 + w, nb.y0 - 8},
               {nb.x0 + 8, nb.y1 + 8, nb.x0 + 8 + w, nb.y1 + 8 + h}},
              h, "Near box", c.nearBox.constant, rects, colour::kNear);
    }
    for (size_t i = 0; i < c.areas.size(); ++i) {
        const Region& r = c.areas[i];
        const Box2 b = rects[i];
        std::vector<Box2> others;
        // The area's own rectangle is left out, or a label inside it would be charged for covering
        // it.
        for (size_t j = 0; j < rects.size(); ++j)
            if (j != i) others.push_back(rects[j]);
        auto [w, h] = LabelSize(r.name, r.constant);
        std::vector<Box2> candidates;
        // The place inside the area is offered, and then first, only when the text fits with 14
        // units to spare across and 12 down, twice the offsets of 7 and 6 used for it. The places
        // outside follow in any case.
        if (b.x1 - b.x0 >= w + 14 && b.y1 - b.y0 >= h + 12)
            candidates.push_back({b.x0 + 7, b.y0 + 6, b.x0 + 7 + w, b.y0 + 6 + h});
        candidates.push_back({b.x0, b.y0 - 6 - h, b.x0 + w, b.y0 - 6});
        candidates.push_back({b.x1 + 8, b.y0, b.x1 + 8 + w, b.y0 + h});
        candidates.push_back({b.x0 - 8 - w, b.y0, b.x0 - 8, b.y0 + h});
        candidates.push_back({b.x0, b.y1 + 6, b.x0 + w, b.y1 + 6 + h});
        candidates.push_back({b.x1 + 8, b.y1 - h, b.x1 + 8 + w, b.y1});
        Label(candidates, h, r.name, r.constant, others, AreaHue(r.name));
    }
    {
        auto [w, h] = LabelSize("Model reference", c.reference.constant);
        Label(Around(refBox, w, h, 6), h, "Model reference", c.reference.constant, {},
              colour::kReference);
    }
    {
        auto [w, h] = LabelSize("Map marker", c.marker.constant);
        Label(Around(markerBox, w, h, 6), h, "Map marker", c.marker.constant, {}, colour::kMarker);
    }
    for (const auto& [box, name] : ends) {
        auto [w, h] = LabelSize(name, "");
        Label(Around(box, w, h, 5), h, name, "", {}, colour::kTrack);
    }
    cairo_restore(cr_);

    // Drawn after the clip is lifted, so the full width of the line shows and it covers the cut
    // ends of shapes at the edge.
    Colour(colour::kFrame);
    cairo_set_line_width(cr_, 1.2);
    cairo_rectangle(cr_, frame_.x0, frame_.y0, frame_.x1 - frame_.x0, frame_.y1 - frame_.y0);
    cairo_stroke(cr_);
}

double Painter::DrawColumn() {
    const SiteConstants& c = page_.layout.constants;
    const ModelAreas& model = page_.layout.model;
    const double x = kColumnX, textX = kColumnX + 56;
    // y is the running position down the column. heading and row advance it themselves, and the
    // other blocks must add their own height, because the returned value decides how high the page
    // becomes.
    double y = kMapY + 4;
    auto heading = [&](const std::string& s) {
        Text(x, y + 18, s, 19, true, colour::kInk);
        y += 34;
    };
    // One legend row: the swatch drawn in a 42 × 22 box at (x, top), then a title and a detail.
    auto row = [&](const std::function<void(double, double)>& swatch, const std::string& title,
                   const std::string& detail) {
        // Saved and restored so that a swatch's colour, line width and dashes do not carry over to
        // the rest of the column.
        cairo_save(cr_);
        swatch(x, y);
        cairo_restore(cr_);
        Text(textX, y + 15, title, 14, false, colour::kInk);
        double next = y + 30;
        if (!detail.empty()) {
            for (const std::string& line : Wrap(detail, 12, false, kColumnWidth - 56)) {
                Text(textX, next + 3, line, 12, false, colour::kMuted);
                next += 16;
            }
            next += 6;
        }
        y = next;
    };
    // Lays only the path, which the shape method called next then fills or strokes. Using the
    // map's own shape methods means a change of style shows in the legend as well.
    auto box = [&](double bx, double by) { cairo_rectangle(cr_, bx + 1, by + 2, 40, 18); };

    heading("Legend");
    row([&](double bx, double by) { box(bx, by), NearShape(); }, "Near box",
        "geofence " + c.nearBox.constant + ", " + SizeText(c.nearBox.rect) +
            ": chooses the on-site screen");
    for (const Region& r : c.areas)
        row([&](double bx, double by) { box(bx, by), AreaShape(AreaHue(r.name)); },
            "Area " + r.name, "geofence rectangle " + r.constant + ", " + SizeText(r.rect));
    auto has = [&](ModelKind k) {
        return std::any_of(model.boxes.begin(), model.boxes.end(),
                           [k](const ModelBox& b) { return b.kind == k; });
    };
    const Box2 swatchBox{0, 0, 42, 22};
    auto modelRow = [&](ModelKind k, const std::string& title, const std::string& detail) {
        // Rows appear only for kinds that were really read, so a plot made from constants alone
        // has no model rows.
        if (!has(k)) return;
        row(
            [&](double bx, double by) {
                box(bx, by);
                // One row stands for the boxes of all areas, so its swatch borrows the hue of the
                // first.
                ModelBoxShape(k, c.areas.empty() ? "" : c.areas[0].name,
                              {bx, by, bx + swatchBox.x1, by + swatchBox.y1}, 1.0);
            },
            title, detail);
    };
    modelRow(ModelKind::Area, "Model area box",
             "dotted, in the colour of its area (the model\u2019s own test of the area)");
    modelRow(ModelKind::Entry, "Model entry area", "EntryArea");
    modelRow(ModelKind::Walkable, "Model walkable zone", "EnableArea: the avatar is kept inside");
    modelRow(ModelKind::Forbidden, "Model forbidden box", "DisableArea: the avatar is pushed out");
    modelRow(ModelKind::NoEntry, "Model no-entry box", "NoEntryArea: walk mode ends there");
    row(
        [&](double bx, double by) {
            ReferenceSymbol({bx + 21, by + 11});
        },
        "Model reference", c.reference.constant + ": the point the model is placed by");
    row(
        [&](double bx, double by) {
            MarkerSymbol({bx + 21, by + 21}, 0.9);
        },
        "Map marker", c.marker.constant);
    if (page_.track) {
        row(
            [&](double bx, double by) {
                Colour(colour::kTrack, 0.9);
                cairo_set_line_width(cr_, 2.6);
                cairo_move_to(cr_, bx + 2, by + 16);
                cairo_line_to(cr_, bx + 20, by + 6);
                cairo_line_to(cr_, bx + 40, by + 14);
                cairo_stroke(cr_);
            },
            "Walked track", page_.trackName);
        row(
            [&](double bx, double by) {
                EntrySymbol({bx + 21, by + 11}, "1");
            },
            "Entry into a geofence", "numbered as listed below");

        y += 10;
        heading("Entries");
        if (page_.entries.empty()) {
            Text(x, y + 12, "The track enters no geofence.", 13, false, colour::kMuted);
            y += 26;
        }
        // The list stops at 40 entries and a last line counts the rest; the map still draws a
        // number for every entry.
        const size_t shown = std::min<size_t>(page_.entries.size(), 40);
        for (size_t i = 0; i < shown; ++i) {
            const TrackEntry& e = page_.entries[i];
            const Region& r = page_.regions[e.region];
            const GpxPoint& p = page_.track->points[e.point];
            // Counted from 1 for the reader, while the entry holds an index from 0. Line and time
            // are added only when the point has them.
            std::string detail = "point " + std::to_string(e.point + 1);
            if (p.line > 0) detail += ", line " + std::to_string(p.line);
            if (p.time) detail += ", " + ClockText(*p.time);
            EntrySymbol({x + 12, y + 10}, std::to_string(i + 1));
            Text(x + 32, y + 10, r.nearBox ? "Near box" : "Area " + r.name, 14, true, colour::kInk);
            Text(x + 32, y + 26, detail, 12, false, colour::kMuted);
            y += 38;
        }
        if (shown < page_.entries.size()) {
            Text(x, y + 12, "\u2026 and " + std::to_string(page_.entries.size() - shown) + " more",
                 13, false, colour::kMuted);
            y += 26;
        }
    }

    y += 10;
    heading("Notes");
    for (size_t i = 0; i < page_.notes.size(); ++i) {
        const std::vector<std::string> lines = Wrap(page_.notes[i], 12.5, false, kColumnWidth - 16);
        // The model's status comes first; when nothing was read it stands out.
        const bool warn = i == 0 && !model.loaded;
        if (warn) {
            Colour(colour::kAreaHues[0], 0.14);
            // The tint is sized from the number of lines and painted before the text goes over it:
            // three lines give 3 * 17 + 12 = 63 units.
            cairo_rectangle(cr_, x - 8, y - 4, kColumnWidth + 8, 17.0 * lines.size() + 12);
            cairo_fill(cr_);
            Colour(colour::kAreaHues[0]);
            cairo_rectangle(cr_, x - 8, y - 4, 3, 17.0 * lines.size() + 12);
            cairo_fill(cr_);
        }
        for (const std::string& line : lines) {
            Text(x, y + 12, line, 12.5, false, warn ? colour::kInk : colour::kMuted);
            y += 17;
        }
        y += warn ? 16 : 8;
    }
    return y;
}

// Write callback for both output formats. cairo may call it many times with pieces of the file;
// closure is the string that collects them and must stay in place until the last call.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

struct Rendered {
    std::string bytes;
    std::string error;  // empty when drawn
};

// The page drawn on an SVG or a PNG surface.
Rendered Render(const Page& page, bool svg, int pngWidth) {
    Rendered out;
    // The drawing calls are not checked one by one. A cairo context keeps its first error and
    // ignores later drawing, so the status read just before it is destroyed covers the whole page.
    cairo_status_t status = CAIRO_STATUS_SUCCESS;
    if (svg) {
        cairo_surface_t* surface =
            cairo_svg_surface_create_for_stream(AppendBytes, &out.bytes, kPageWidth, page.height);
        // Makes one page unit one pixel in the file's stated size, instead of the points cairo
        // uses for SVG sizes.
        cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
        cairo_t* cr = cairo_create(surface);
        Painter(cr, page).DrawPage();
        status = cairo_status(cr);
        cairo_destroy(cr);
        // Finishing sends the rest of the document through AppendBytes, so the bytes are complete
        // only after it. An error at this stage shows in the surface's status and not in the
        // context's, hence the second check.
        cairo_surface_finish(surface);
        if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
        cairo_surface_destroy(surface);
    } else {
        // The page is laid out 1600 units wide and only scaled here, so the layout does not depend
        // on the PNG's width. At 800 pixels the scale is 0.5, and a page 1501 high becomes 750.5,
        // rounded up to 751 so the last row is kept.
        const double scale = pngWidth / kPageWidth;
        const int height = static_cast<int>(std::ceil(page.height * scale));
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pngWidth, height);
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, scale, scale);
        Painter(cr, page).DrawPage();
        status = cairo_status(cr);
        cairo_destroy(cr);
        if (status == CAIRO_STATUS_SUCCESS)
            status = cairo_surface_write_to_png_stream(surface, AppendBytes, &out.bytes);
        cairo_surface_destroy(surface);
    }
    if (status != CAIRO_STATUS_SUCCESS)
        out.error = std::string("cannot draw the plot: ") + cairo_status_to_string(status);
    return out;
}

// The height the page needs: the map or the side column, whichever reaches lower.
double PageHeight(const Page& page) {
    // The column's height depends on how its text wraps, so it is really drawn, on a surface of
    // one pixel where nothing shows. Using DrawColumn itself keeps the measured height in step
    // with the drawing.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    Painter painter(cr, page);
    const double column = painter.DrawColumn();
    const double map = painter.MapBottom();
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    // The 64 units below the map leave room for the longitude labels, whose baseline lies 20 below
    // the frame.
    return std::ceil(std::max(map + 64, column + 40));
}

std::string WriteFile(const fs::path& path, const std::string& bytes) {
    // Binary mode, because a newline translation would damage the PNG bytes.
    std::FILE* f = std::fopen(path.string().c_str(), "wb");
    if (!f) return "cannot write " + path.string() + ": " + std::strerror(errno);
    const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Saved at once because fclose may change errno. Closing is checked too, as buffered bytes may
    // only then be written and fail. An empty result means success.
    const int writeErrno = errno;
    const bool closed = std::fclose(f) == 0;
    if (written != bytes.size() || !closed)
        return "cannot write " + path.string() + ": " +
               std::strerror(written != bytes.size() ? writeErrno : errno);
    return {};
}

}  // namespace

std::string PlotSite(std::string_view siteName, const PlotOptions& options, const fs::path& output,
                     std::vector<std::string>* notesOut) {
    // Name, extension and width are checked before the track or the screen is loaded, so a bad
    // request costs no launch. The width is checked for an SVG as well.
    const std::optional<Site> site = ParseSite(siteName);
    if (!site)
        return "unknown site \"" + std::string(siteName) +
               "\": one of Vesmara, Kanzeonji, Kyakukan";
    const std::string extension = Lower(output.extension().string());
    if (extension != ".svg" && extension != ".png")
        return "the output must end in .svg or .png: " + output.string();
    if (options.pngWidth < 200 || options.pngWidth > 10000)
        return "the PNG width must be from 200 to 10000 pixels";

    std::optional<GpxTrack> track;
    if (options.track) {
        auto loaded = LoadGpx(*options.track, false);
        // An unreadable track ends the plot with its error, whereas a screen that does not load
        // only leads to a note.
        if (auto* error = std::get_if<GpxError>(&loaded)) return error->Text();
        track = std::move(std::get<GpxTrack>(loaded));
    }

    Page page;
    page.layout = LoadSiteLayout(*site, options.assets);
    const SiteConstants& c = page.layout.constants;
    const ModelAreas& model = page.layout.model;
    // The near box comes first and the areas follow in their own order, so a point that enters
    // several regions lists the near box first.
    page.regions.push_back(c.nearBox);
    page.regions.insert(page.regions.end(), c.areas.begin(), c.areas.end());

    // The view: the constants, then model boxes and track points near enough to the site.
    GroundRect site0{c.nearBox.rect.x, c.nearBox.rect.y, c.nearBox.rect.z, c.nearBox.rect.w};
    for (const Region& r : page.regions) {
        Grow(site0, r.rect.x, r.rect.y);
        Grow(site0, r.rect.z, r.rect.w);
    }
    Grow(site0, c.marker.position.x, c.marker.position.y);
    Grow(site0, c.reference.position.x, c.reference.position.y);
    GroundRect view = site0;
    size_t boxesAway = 0;
    for (const ModelBox& b : model.boxes) {
        // All four corners must be within reach; one that is too far keeps the whole box from
        // widening the view. The box is still drawn, cut at the frame.
        bool near = true;
        for (const glm::dvec2& corner : b.corners)
            near = near && Within(site0, corner.x, corner.y, kModelReachMetres);
        if (!near) {
            ++boxesAway;
            continue;
        }
        for (const glm::dvec2& corner : b.corners) Grow(view, corner.x, corner.y);
    }
    size_t pointsAway = 0;
    if (track)
        for (const GpxPoint& p : track->points) {
            // Measured from site0 and not from the growing view. Otherwise each accepted point
            // would extend the reach, and a long walk could drag the view along with it.
            if (Within(site0, p.longitude, p.latitude, kTrackReachMetres))
                Grow(view, p.longitude, p.latitude);
            else
                ++pointsAway;
        }
    const double midLatitude = (view.south + view.north) / 2;
    // The margin is 8 per cent of the view, but at least 12 metres: a view 400 m high gets 32 m on
    // each side, one of 100 m gets 12 m instead of 8.
    const double padLat = std::max((view.north - view.south) * 0.08, MetresToLatitude(12));
    const double padLon =
        std::max((view.east - view.west) * 0.08, MetresToLongitude(12, midLatitude));
    view = {view.west - padLon, view.south - padLat, view.east + padLon, view.north + padLat};
    page.view = view;

    // Notes.
    auto& notes = page.notes;
    // Must stay the first note: DrawColumn highlights the note at index 0 when no model was
    // loaded.
    notes.push_back(model.status);
    if (model.loaded) {
        if (!model.emptyAreas.empty()) {
            std::string s = "No boxes on:";
            for (size_t i = 0; i < model.emptyAreas.size(); ++i)
                s += (i ? ", " : " ") + model.emptyAreas[i];
            notes.push_back(s + ".");
        }
        const auto low = std::count_if(model.boxes.begin(), model.boxes.end(),
                                       [](const ModelBox& b) { return !b.atAvatarHeight; });
        if (low > 0)
            notes.push_back(std::to_string(low) + " model box" + (low == 1 ? " does" : "es do") +
                            " not reach the avatar\u2019s height (y = 3) and can never hold it; "
                            "drawn faint.");
        if (boxesAway > 0)
            notes.push_back(std::to_string(boxesAway) + " model box" +
                            (boxesAway == 1 ? " lies" : "es lie") + " more than " +
                            FormatDouble(kModelReachMetres) +
                            " m from the site and may fall outside the plot.");
    }
    notes.push_back(page.layout.screenConstants
                        ? "Geofences: the location manager on the screen " +
                              std::string(ScreenName(*site)) + "."
                        : std::string("Geofences: the location manager\u2019s default constants "
                                      "(screen data may set others)."));
    if (track) {
        page.trackName = options.track->filename().string();
        std::string s = "Track " + page.trackName + ": " + std::to_string(track->points.size()) +
                        " point" + (track->points.size() == 1 ? "" : "s");
        if (!track->skipped.empty())
            s += ", " + std::to_string(track->skipped.size()) +
                 " skipped (first: " + track->skipped.front() + ")";
        notes.push_back(s + ".");
        if (pointsAway > 0)
            notes.push_back(std::to_string(pointsAway) + " track point" +
                            (pointsAway == 1 ? " lies" : "s lie") + " more than " +
                            FormatDouble(kTrackReachMetres) +
                            " m from the site, outside the plot.");
        notes.push_back(
            "Entries are tested as the geofences test a fix: in single precision, with strict "
            "comparisons, so a point on an edge is outside.");
        // Needs the finished region list, because the entries refer to it by index.
        page.entries = FindEntries(track->points, page.regions);
        // Points into the local optional, which lives to the end of this function and so through
        // all the drawing.
        page.track = &*track;
    }
    // Handed over before the drawing, so the caller has the notes even when the rendering or
    // writing fails. The error returns further up leave notesOut untouched.
    if (notesOut) *notesOut = notes;

    // The notes, the entries and the track name all add to the column's height, so they must be
    // complete by now.
    page.height = PageHeight(page);
    const Rendered rendered = Render(page, extension == ".svg", options.pngWidth);
    if (!rendered.error.empty()) return rendered.error;
    return WriteFile(output, rendered.bytes);
}

}  // namespace vesmara::plot
