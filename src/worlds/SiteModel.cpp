/*
 * Builds a site's buildings, walls and ground from a JSON description, as child objects that carry
 * Solid components. ParseDescription checks the data and places buildings, patches and wall points
 * in degrees, Plan turns the result into named groups of solids in model units, and
 * SiteModel::OnCreate creates the objects. The first fault ends the reading, so a partly valid
 * description builds nothing. Placing goes through a SiteFrame, which joins a site's reference
 * point with the scales of its world.
 */
#include "worlds/SiteModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <typeindex>
#include <unordered_map>

#include "platform/engine.h"
#include "platform/format.h"
#include "platform/math.h"
#include "positioning/LocationManager.h"
#include "worlds/KanzeonjiScene.h"
#include "worlds/KyakukanScene.h"
#include "worlds/SiteWorld.h"
#include "worlds/VesmaraScene.h"

namespace vesmara {

namespace sitemodel {

// --- Site frames ---

namespace {

template <class World>
SiteFrame FrameOf(std::string_view site, std::string_view reference, glm::vec2 point,
                  const World& world) {
    SiteFrame f;
    f.site = site;
    f.reference = reference;
    f.latitude = static_cast<double>(point.y);
    f.longitude = static_cast<double>(point.x);
    f.latitudeScale = world.LatitudeScale;
    f.longitudeScale = world.LongitudeScale;
    return f;
}

}  // namespace

glm::vec3 SiteFrame::ToModel(double lat, double lon, float y) const {
    return world::ModelPoint(lat, lon, latitude, longitude, latitudeScale, longitudeScale, y);
}

// Maps two opposite corners and sorts them on each axis, so the result is ordered whichever way
// the model axes run against north and east.
ModelRect SiteFrame::Map(const GeoRect& r) const {
    const glm::vec3 a = ToModel(r.south, r.west);
    const glm::vec3 b = ToModel(r.north, r.east);
    return {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.z, b.z), std::max(a.z, b.z)};
}

// The vector's order is west, south, east, north, the same as GeoRect's.
ModelRect SiteFrame::Map(glm::vec4 rect) const {
    return Map(GeoRect{static_cast<double>(rect.x), static_cast<double>(rect.y),
                       static_cast<double>(rect.z), static_cast<double>(rect.w)});
}

// Lengths of a degree on the ellipsoid at the reference latitude (the usual series).
double SiteFrame::MetresPerDegreeLatitude() const {
    // The series works in radians. At latitude 33.5 it gives about 110,913 m for a degree of
    // latitude.
    const double phi = latitude * std::numbers::pi / 180.0;
    return 111132.92 - 559.82 * std::cos(2 * phi) + 1.175 * std::cos(4 * phi) -
           0.0023 * std::cos(6 * phi);
}

double SiteFrame::MetresPerDegreeLongitude() const {
    // Meridians draw together away from the equator, so a degree of longitude is shorter: about
    // 92,920 m at latitude 33.5.
    const double phi = latitude * std::numbers::pi / 180.0;
    return 111412.84 * std::cos(phi) - 93.5 * std::cos(3 * phi) + 0.118 * std::cos(5 * phi);
}

// A longitude scale of 110000 units per degree over 92,920 m gives about 1.18 units to the metre.
// The x and z factors come from separate scales, so a length in metres must be converted with the
// factor of the axis it runs along.
float SiteFrame::UnitsPerMetreX() const {
    return static_cast<float>(longitudeScale / MetresPerDegreeLongitude());
}

float SiteFrame::UnitsPerMetreZ() const {
    return static_cast<float>(latitudeScale / MetresPerDegreeLatitude());
}

std::span<const SiteFrame> SiteFrames() {
    // Each world takes its reference from the location manager on start; the scales are the
    // world's own.
    static const std::array<SiteFrame, 3> frames = [] {
        // These objects are made only to read their default values and are gone once the array is
        // filled; the worlds are never started and no screen data is applied to them.
        const LocationManager places;
        const VesmaraScene vesmara;
        const KanzeonjiScene kanzeonji;
        const KyakukanScene kyakukan;
        return std::array<SiteFrame, 3>{
            FrameOf("Vesmara", "POS_SeidenCenter", places.POS_SeidenCenter, vesmara),
            FrameOf("Kanzeonji", "POS_KanzeonjiCenter", places.POS_KanzeonjiCenter, kanzeonji),
            FrameOf("Kyakukan", "POS_KyakukanCenter", places.POS_KyakukanCenter, kyakukan)};
    }();
    return frames;
}

// The match is exact, letter case included. A hit points into the static array, so the pointer
// stays good for the rest of the run; an unknown name gives null.
const SiteFrame* FindSiteFrame(std::string_view site) {
    for (const SiteFrame& f : SiteFrames())
        if (f.site == site) return &f;
    return nullptr;
}

// --- Descriptions ---

namespace {

// How far a description may place anything from the reference point, in degrees (about a
// kilometre): farther means swapped or mistyped coordinates.
constexpr double kReachDegrees = 0.01;
constexpr float kMaxMetres = 1000.0f;

// Colours used when an item gives none: plaster for walls, tile for roofs and copings, stone for
// platforms and earth for ground patches.
const Color kPlaster{0.90f, 0.87f, 0.81f, 1.0f};
const Color kTile{0.29f, 0.31f, 0.33f, 1.0f};
const Color kStone{0.64f, 0.61f, 0.56f, 1.0f};
const Color kEarth{0.70f, 0.61f, 0.46f, 1.0f};

using json = nlohmann::json;

// Extends a JSON Pointer by one key. The characters ~ and / have a meaning in a pointer and are
// escaped, so key "a/b" under "/palette" becomes "/palette/a~1b" and can't be taken for two
// levels.
std::string Pointer(const std::string& place, std::string_view key) {
    std::string s = place + "/";
    for (char c : key) {
        if (c == '~')
            s += "~0";
        else if (c == '/')
            s += "~1";
        else
            s += c;
    }
    return s;
}

std::string Index(const std::string& place, size_t i) {
    return place + "/" + std::to_string(i);
}

// Collects the first fault of a colour read through the field reader.
class ColourContext final : public LinkContext {
public:
    void Fail(std::string message) override { error = std::move(message); }
    // A colour refers to no object or template, so these two hooks have nothing to do.
    void LinkObject(const json&, std::function<std::string(SceneObject*)>) override {}
    bool TemplateExists(std::string_view) const override { return false; }
    std::string error;
};

// Reads one description from top to bottom. The names, palette and error gather up as it goes, so
// each description needs a fresh Reader. The reading methods return false after recording a fault,
// and their callers only pass that on.
class Reader {
public:
    explicit Reader(std::string_view file) : file_(file) {}

    std::optional<Description> Read(const json& data) {
        if (!data.is_object())
            return Fail("", "expected an object with \"site\" and \"buildings\"");
        if (!Keys(data, "", {"note", "site", "palette", "ground", "noEntry", "buildings", "walls"}))
            return std::nullopt;
        Description d;
        // The order matters: positions are checked against the site's frame, and items may name
        // palette colours, so both must be known before any list is read.
        if (!Site(data, d) || !Palette(data)) return std::nullopt;
        frame_ = d.frame;
        if (!List(data, "ground",
                  [&](const json& j, const std::string& p) { return Patch(j, p, d.ground); }) ||
            !List(data, "noEntry",
                  [&](const json& j, const std::string& p) { return Patch(j, p, d.noEntry); }) ||
            !List(data, "buildings",
                  [&](const json& j, const std::string& p) { return ReadBuilding(j, p, d); }) ||
            !List(data, "walls",
                  [&](const json& j, const std::string& p) { return ReadWall(j, p, d); }))
            return std::nullopt;
        return d;
    }

    const std::string& Error() const { return error_; }

private:
    // Keeps the first fault only, so a later call cannot cover the real cause. The message joins
    // file, place and expectation, as in "file: /buildings/2/roof: expected ...", with "/" for the
    // whole document. Returning nullopt lets Read report and leave in one statement; Fault does
    // the same for the methods that return bool.
    std::nullopt_t Fail(const std::string& place, const std::string& what) {
        if (error_.empty()) error_ = file_ + ": " + (place.empty() ? "/" : place) + ": " + what;
        return std::nullopt;
    }
    bool Fault(const std::string& place, const std::string& what) {
        Fail(place, what);
        return false;
    }

    // Unknown keys are faults because a misspelt optional key would otherwise leave its default in
    // force without a word.
    bool Keys(const json& j, const std::string& place, std::initializer_list<const char*> known) {
        for (const auto& [key, value] : j.items()) {
            bool ok = false;
            for (const char* k : known) ok = ok || key == k;
            if (!ok) return Fault(Pointer(place, key), "unknown key \"" + key + "\"");
        }
        return true;
    }

    // An absent list counts as empty. Each entry must be an object and is handed on with its
    // place, such as "/walls/0", which its own messages build on.
    template <class Fn>
    bool List(const json& data, const char* key, Fn each) {
        auto it = data.find(key);
        if (it == data.end()) return true;
        const std::string place = Pointer("", key);
        if (!it->is_array()) return Fault(place, "expected an array of objects");
        for (size_t i = 0; i < it->size(); ++i) {
            const json& item = (*it)[i];
            const std::string p = Index(place, i);
            if (!item.is_object()) return Fault(p, "expected an object");
            if (!each(item, p)) return false;
        }
        return true;
    }

    bool Site(const json& data, Description& d) {
        auto it = data.find("site");
        if (it == data.end()) return Fault("", "a description needs a \"site\"");
        // The names in the message are gathered from the frames, so a new site appears in it
        // without a change here.
        std::string names;
        for (const SiteFrame& f : SiteFrames())
            names += (names.empty() ? "" : ", ") + std::string(f.site);
        if (!it->is_string()) return Fault("/site", "expected one of " + names);
        d.frame = FindSiteFrame(it->get<std::string>());
        if (!d.frame)
            return Fault("/site", "unknown site \"" + it->get<std::string>() +
                                      "\": expected one of " + names);
        return true;
    }

    bool Palette(const json& data) {
        auto it = data.find("palette");
        if (it == data.end()) return true;
        if (!it->is_object()) return Fault("/palette", "expected an object of named colours");
        for (const auto& [name, value] : it->items()) {
            Color c;
            ColourContext ctx;
            // The search from position 0 looks at the first character only. Requiring # here means
            // that a palette entry cannot refer to another entry.
            if (!value.is_string() || value.get<std::string>().rfind('#', 0) != 0 ||
                !FieldTraits<Color>::FromJson(value, c, ctx))
                return Fault(Pointer("/palette", name), "expected a colour \"#rrggbb\"");
            palette_[name] = c;
        }
        return true;
    }

    bool Name(const json& j, const std::string& place, std::string& out) {
        auto it = j.find("name");
        if (it == j.end()) return Fault(place, "needs a \"name\"");
        if (!it->is_string() || it->get<std::string>().empty())
            return Fault(place + "/name", "expected a text");
        out = it->get<std::string>();
        // One map serves all four lists, so a wall cannot share a name with a building. When the
        // name is taken, emplace leaves the old entry alone, and the message can give the place of
        // first use.
        auto [seen, fresh] = names_.emplace(out, place);
        if (!fresh)
            return Fault(place + "/name",
                         "the name \"" + out + "\" is used twice (also at " + seen->second + ")");
        return true;
    }

    // A number in [low, high] (`open` excludes low); absent keeps `out` unless required.
    bool Number(const json& j, const char* key, const std::string& place, float& out, float low,
                float high, bool open, bool required) {
        auto it = j.find(key);
        if (it == j.end()) {
            if (required) return Fault(place, "needs \"" + std::string(key) + "\"");
            return true;
        }
        const std::string p = Pointer(place, key);
        const std::string range = (open ? "above " : "from ") + FormatFloat(low) + " " +
                                  (open ? "up " : "") + "to " + FormatFloat(high);
        if (!it->is_number()) return Fault(p, "expected a number " + range);
        const double v = it->get<double>();
        // The test is made on the double, before narrowing: 100.000001 is refused, although as a
        // float it would round to the limit 100. With `open`, a height of 0 is refused; without
        // it, an overhang of 0 is accepted. On a fault `out` is left unchanged.
        if (!std::isfinite(v) || v > high || v < low || (open && v <= low))
            return Fault(p, "expected a number " + range);
        out = static_cast<float>(v);
        return true;
    }

    bool Flag(const json& j, const char* key, const std::string& place, bool& out) {
        auto it = j.find(key);
        if (it == j.end()) return true;
        if (!it->is_boolean()) return Fault(Pointer(place, key), "expected true or false");
        out = it->get<bool>();
        return true;
    }

    bool Colour(const json& j, const char* key, const std::string& place, Color& out) {
        auto it = j.find(key);
        if (it == j.end()) return true;
        const std::string p = Pointer(place, key);
        // Text without a leading # is a palette name. Everything else, text or not, goes to the
        // colour field reader, whose own message is then reported.
        if (it->is_string() && it->get<std::string>().rfind('#', 0) != 0) {
            auto named = palette_.find(it->get<std::string>());
            if (named == palette_.end())
                return Fault(p, "unknown colour \"" + it->get<std::string>() +
                                    "\": give \"#rrggbb\" or a name of the palette");
            out = named->second;
            return true;
        }
        ColourContext ctx;
        if (!FieldTraits<Color>::FromJson(*it, out, ctx)) return Fault(p, ctx.error);
        return true;
    }

    bool Roof(const json& j, const char* key, const std::string& place, RoofKind& out) {
        auto it = j.find(key);
        if (it == j.end()) return true;
        const std::string p = Pointer(place, key);
        // A value that is not text becomes an empty string and so ends in the same fault as an
        // unknown word.
        const std::string v = it->is_string() ? it->get<std::string>() : "";
        if (v == "gable")
            out = RoofKind::Gable;
        else if (v == "hip")
            out = RoofKind::Hip;
        else if (v == "none")
            out = RoofKind::None;
        else
            return Fault(p, "expected \"gable\", \"hip\" or \"none\"");
        return true;
    }

    // The limit is a rectangle in degrees, edges included: at latitude 33.5 it reaches about 1109
    // m north or south and 929 m east or west. Swapped coordinates miss it by tens of degrees.
    bool NearReference(double lat, double lon) const {
        return std::abs(lat - frame_->latitude) <= kReachDegrees &&
               std::abs(lon - frame_->longitude) <= kReachDegrees;
    }

    std::string FarFromReference(const char* order) const {
        return "lies more than " + FormatDouble(kReachDegrees) +
               " degrees from the reference point of " + std::string(frame_->site) + " (" +
               std::string(frame_->reference) + "); give " + order;
    }

    // A footprint, or a centre and size in metres from the reference point.
    bool Place(const json& j, const std::string& place, GeoRect& out) {
        const bool hasFootprint = j.contains("footprint");
        const bool hasCentre = j.contains("center") || j.contains("size");
        // Equal flags mean that both forms were given or neither. A lone center or a lone size
        // gets past this test and is named by the two checks after the footprint branch.
        if (hasFootprint == hasCentre)
            return Fault(place, "give \"footprint\" or \"center\" with \"size\", not both");
        if (hasFootprint) {
            const std::string p = place + "/footprint";
            const json& f = j["footprint"];
            const char* shape = "expected [west, south, east, north] in degrees";
            if (!f.is_array() || f.size() != 4) return Fault(p, shape);
            double v[4];
            for (size_t i = 0; i < 4; ++i) {
                if (!f[i].is_number() || !std::isfinite(f[i].get<double>()))
                    return Fault(Index(p, i), shape);
                v[i] = f[i].get<double>();
            }
            out = {v[0], v[1], v[2], v[3]};
            // Two opposite corners bound the whole rectangle. This runs before the order checks,
            // so swapped coordinates are reported as far from the reference and not as a west edge
            // beyond the east one.
            if (!NearReference(out.south, out.west) || !NearReference(out.north, out.east))
                return Fault(p, "the footprint " + FarFromReference("[west, south, east, north]"));
            // Equal edges are refused too, so a footprint always has some width and depth.
            if (!(out.west < out.east)) return Fault(p, "west must be less than east");
            if (!(out.south < out.north)) return Fault(p, "south must be less than north");
            return true;
        }
        const json* c = j.contains("center") ? &j["center"] : nullptr;
        const json* s = j.contains("size") ? &j["size"] : nullptr;
        if (!c) return Fault(place, "\"size\" needs a \"center\"");
        if (!s) return Fault(place, "\"center\" needs a \"size\"");
        float centre[2], size[2];
        // One loop reads both pairs: k = 0 is the centre, where negative values mean west or
        // south, and k = 1 is the size, which must be above 0.
        for (int k = 0; k < 2; ++k) {
            const json& arr = k == 0 ? *c : *s;
            const std::string p = place + (k == 0 ? "/center" : "/size");
            const char* shape = k == 0 ? "expected [east, north] in metres from the reference point"
                                       : "expected [east-west, north-south] in metres above 0";
            if (!arr.is_array() || arr.size() != 2) return Fault(p, shape);
            for (size_t i = 0; i < 2; ++i) {
                if (!arr[i].is_number()) return Fault(Index(p, i), shape);
                const double v = arr[i].get<double>();
                if (!std::isfinite(v) || std::abs(v) > kMaxMetres || (k == 1 && v <= 0))
                    return Fault(Index(p, i),
                                 shape + std::string(", at most ") + FormatFloat(kMaxMetres));
                (k == 0 ? centre : size)[i] = static_cast<float>(v);
            }
        }
        // Metres are turned into degrees so that both forms end as the same kind of rectangle. At
        // latitude 33.5, center [100, -50] with size [20, 10] lies about 0.00108 degrees east and
        // 0.00045 south of the reference, and reaches 0.000108 degrees to the east and west and
        // 0.000045 to the north and south.
        const double perLat = frame_->MetresPerDegreeLatitude();
        const double perLon = frame_->MetresPerDegreeLongitude();
        const double lat = frame_->latitude + centre[1] / perLat;
        const double lon = frame_->longitude + centre[0] / perLon;
        const double halfLat = size[1] * 0.5 / perLat;
        const double halfLon = size[0] * 0.5 / perLon;
        out = {lon - halfLon, lat - halfLat, lon + halfLon, lat + halfLat};
        return true;
    }

    // Serves both the ground and the noEntry list; only the vector passed in tells them apart. A
    // faulty patch is not added.
    bool Patch(const json& j, const std::string& place, std::vector<GroundPatch>& out) {
        GroundPatch g;
        g.place = place;
        g.color = kEarth;
        if (!Keys(j, place, {"name", "note", "footprint", "center", "size", "color"}) ||
            !Name(j, place, g.name) || !Place(j, place, g.footprint) ||
            !Colour(j, "color", place, g.color))
            return false;
        out.push_back(std::move(g));
        return true;
    }

    bool ReadBuilding(const json& j, const std::string& place, Description& d) {
        Building b;
        b.place = place;
        // The defaults go in before the fields are read, because the readers leave the target
        // alone when a key is absent.
        b.wallColor = kPlaster;
        b.roofColor = kTile;
        b.baseColor = kStone;
        // The chain stops at the first fault, and its order counts: the roof must be read before
        // roofHeight, since a height is required unless the roof is "none".
        if (!Keys(j, place,
                  {"name", "note", "footprint", "center", "size", "base", "platform", "wallHeight",
                   "roof", "roofHeight", "overhang", "tiers", "tierHeight", "taper", "finial",
                   "wallColor", "roofColor", "baseColor", "forbidden"}) ||
            !Name(j, place, b.name) || !Place(j, place, b.footprint) ||
            !Number(j, "wallHeight", place, b.wallHeight, 0, 100, true, true) ||
            !Number(j, "base", place, b.base, 0, 20, false, false) ||
            !Number(j, "platform", place, b.platform, 0, 20, false, false) ||
            !Roof(j, "roof", place, b.roof) ||
            !Number(j, "roofHeight", place, b.roofHeight, 0, 50, true, b.roof != RoofKind::None) ||
            !Number(j, "overhang", place, b.overhang, 0, 10, false, false) ||
            !Colour(j, "wallColor", place, b.wallColor) ||
            !Colour(j, "roofColor", place, b.roofColor) ||
            !Colour(j, "baseColor", place, b.baseColor) ||
            !Flag(j, "forbidden", place, b.forbidden))
            return false;
        if (auto t = j.find("tiers"); t != j.end()) {
            // Only JSON integers pass, so 2.0 is refused as well as 2.5.
            if (!t->is_number_integer() || t->get<int64_t>() < 1 || t->get<int64_t>() > 9)
                return Fault(place + "/tiers", "expected a whole number from 1 to 9");
            b.tiers = static_cast<int>(t->get<int64_t>());
        }
        // Upper tiers are as high as the ground tier unless told otherwise, so this has to follow
        // the reading of wallHeight and precede that of tierHeight. The taper lies above 0 and at
        // most 1, so no tier is wider than the one below.
        b.tierHeight = b.wallHeight;
        if (!Number(j, "tierHeight", place, b.tierHeight, 0, 100, true, false) ||
            !Number(j, "taper", place, b.taper, 0, 1, true, false) ||
            !Number(j, "finial", place, b.finial, 0, 50, false, false))
            return false;
        d.buildings.push_back(std::move(b));
        return true;
    }

    bool ReadWall(const json& j, const std::string& place, Description& d) {
        WallLine w;
        w.place = place;
        w.color = kPlaster;
        w.roofColor = kTile;
        if (!Keys(j, place,
                  {"name", "note", "points", "closed", "thickness", "height", "roof", "roofHeight",
                   "overhang", "color", "roofColor"}) ||
            !Name(j, place, w.name) || !Flag(j, "closed", place, w.closed) ||
            !Number(j, "thickness", place, w.thickness, 0, 50, true, true) ||
            !Number(j, "height", place, w.height, 0, 100, true, true) ||
            !Roof(j, "roof", place, w.roof) ||
            !Number(j, "roofHeight", place, w.roofHeight, 0, 50, true, w.roof != RoofKind::None) ||
            !Number(j, "overhang", place, w.overhang, 0, 10, false, false) ||
            !Colour(j, "color", place, w.color) || !Colour(j, "roofColor", place, w.roofColor))
            return false;
        // Roof is shared with buildings and accepts "hip", but WallGroup builds nothing except
        // gable copings.
        if (w.roof == RoofKind::Hip)
            return Fault(place + "/roof", "a wall's roof is \"gable\" or \"none\"");
        const std::string p = place + "/points";
        auto pts = j.find("points");
        const char* shape = "expected an array of at least two [longitude, latitude] points";
        if (pts == j.end()) return Fault(place, "needs \"points\"");
        if (!pts->is_array() || pts->size() < 2) return Fault(p, shape);
        for (size_t i = 0; i < pts->size(); ++i) {
            const json& pt = (*pts)[i];
            const std::string pp = Index(p, i);
            if (!pt.is_array() || pt.size() != 2 || !pt[0].is_number() || !pt[1].is_number() ||
                !std::isfinite(pt[0].get<double>()) || !std::isfinite(pt[1].get<double>()))
                return Fault(pp, "expected [longitude, latitude] in degrees");
            const glm::dvec2 v{pt[0].get<double>(), pt[1].get<double>()};
            if (!NearReference(v.y, v.x))
                return Fault(pp, "the point " + FarFromReference("[longitude, latitude]"));
            // Equal neighbours would make a segment of length 0, and WallGroup divides by the
            // length.
            if (!w.points.empty() && w.points.back() == v)
                return Fault(pp, "the same point as the one before");
            w.points.push_back(v);
        }
        // With two points the closing segment would run back over the first one.
        if (w.closed && w.points.size() < 3)
            return Fault(p, "a closed wall needs at least three points");
        d.walls.push_back(std::move(w));
        return true;
    }

    std::string file_;
    std::string error_;
    // Set once the site has been read; the position checks use it without testing for null.
    const SiteFrame* frame_ = nullptr;
    std::unordered_map<std::string, Color> palette_;
    std::unordered_map<std::string, std::string> names_;  // name -> where it was first used
};

}  // namespace

// The error text is emptied on success, so a caller may pass the same string again.
std::optional<Description> ParseDescription(const json& data, std::string_view file,
                                            std::string& error) {
    Reader reader(file);
    std::optional<Description> d = reader.Read(data);
    error = d ? "" : reader.Error();
    return d;
}

// --- The plan ---

namespace {

// The next tier's walls start this share of the roof below up its height, inside the eaves.
constexpr float kTierRise = 0.4f;
constexpr float kFinialWidth = 0.6f;     // metres
constexpr float kFinialFromApex = 0.1f;  // share of the top roof's height below its apex
constexpr float kGroundLayer = 0.01f;    // height between patches drawn one over another

// A single part keeps the bare word, such as "Body"; with several they become "Body 1", "Body 2"
// and so on.
std::string Numbered(const char* word, int n, bool numbered) {
    return numbered ? std::string(word) + " " + std::to_string(n) : std::string(word);
}

// Any kind other than Gable gives a hip roof, None included, so callers must sort out None first.
SolidShape RoofShape(RoofKind roof) {
    return roof == RoofKind::Gable ? SolidShape::GableRoof : SolidShape::HipRoof;
}

// The group stands at the middle of the patch, at the given level, and the surface lies flat at
// the group's origin.
PlannedGroup PatchGroup(const SiteFrame& frame, const GroundPatch& g, float level) {
    const ModelRect r = frame.Map(g.footprint);
    PlannedGroup group;
    group.name = g.name;
    group.position = r.Center(level);
    group.solids.push_back(
        {"Surface", SolidShape::Ground, {r.Width(), 0.0f, r.Depth()}, g.color, {}, 0.0f});
    return group;
}

// Lays the building out in a local frame whose x axis, the ridge, follows the longer side; for a
// building longer from north to south the group is turned to fit. Horizontal metres are multiplied
// by perX or perZ, while heights go in as given.
PlannedGroup BuildingGroup(const SiteFrame& frame, const Building& b) {
    const ModelRect r = frame.Map(b.footprint);
    // A footprint of 12 by 30 units gives length 30, width 12 and a yaw of 90; a square one stays
    // unturned. After the turn local x runs along model z, which is why the factors for metres
    // below swap as well.
    const bool alongX = r.Width() >= r.Depth();
    const float length = alongX ? r.Width() : r.Depth();
    const float width = alongX ? r.Depth() : r.Width();
    // Metres to model units along the group's local x (the ridge) and z.
    const float perX = alongX ? frame.UnitsPerMetreX() : frame.UnitsPerMetreZ();
    const float perZ = alongX ? frame.UnitsPerMetreZ() : frame.UnitsPerMetreX();

    PlannedGroup group;
    group.name = b.name;
    group.position = r.Center();
    group.yaw = alongX ? 0.0f : 90.0f;
    if (b.base > 0.0f)
        group.solids.push_back(
            {"Platform",
             SolidShape::Box,
             {length + 2 * b.platform * perX, b.base, width + 2 * b.platform * perZ},
             b.baseColor,
             {},
             0.0f});
    const bool numbered = b.tiers > 1;
    // y is where the next tier's walls begin, top is where the latest walls end, and lastRoof is
    // the height of the roof on them. The last two outlive the loop because the finial needs them.
    float y = b.base;
    float top = y;
    float lastRoof = 0.0f;
    float scale = 1.0f;
    // With base 1, wallHeight 4, roofHeight 2, tierHeight 3 and taper 0.8, the first walls run
    // from 1 to 5 and their roof to 7. The second tier starts at 5 + 2 * 0.4 = 5.8, its walls end
    // at 8.8, and its roof, 1.6 high, peaks at 10.4.
    for (int i = 0; i < b.tiers; ++i, scale *= b.taper) {
        const float height = i == 0 ? b.wallHeight : b.tierHeight;
        group.solids.push_back({Numbered("Body", i + 1, numbered),
                                SolidShape::Box,
                                {length * scale, height, width * scale},
                                b.wallColor,
                                {0.0f, y, 0.0f},
                                0.0f});
        top = y + height;
        lastRoof = 0.0f;
        y = top;
        // The next tier then stands directly on these walls, and with lastRoof at 0 a finial would
        // start at their top.
        if (b.roof == RoofKind::None) continue;
        // Roof height and overhang shrink with the tier, so each roof keeps the proportions of the
        // one below.
        lastRoof = b.roofHeight * scale;
        group.solids.push_back({Numbered("Roof", i + 1, numbered),
                                RoofShape(b.roof),
                                {(length + 2 * b.overhang * perX) * scale, lastRoof,
                                 (width + 2 * b.overhang * perZ) * scale},
                                b.roofColor,
                                {0.0f, top, 0.0f},
                                0.0f});
        y = top + lastRoof * kTierRise;
    }
    // The foot is sunk below the apex, because a roof narrows to nothing there and would leave a
    // gap under a square post. In the example above it starts at 8.8 + 1.6 * 0.9 = 10.24, under
    // the peak at 10.4.
    if (b.finial > 0.0f)
        group.solids.push_back({"Finial",
                                SolidShape::Box,
                                {kFinialWidth * perX, b.finial, kFinialWidth * perZ},
                                b.roofColor,
                                {0.0f, top + lastRoof * (1.0f - kFinialFromApex), 0.0f},
                                0.0f});
    return group;
}

// Makes one box for each pair of neighbouring points, and a coping on it when the wall has a roof.
// The group's own position is not set; the solids carry their full model positions.
PlannedGroup WallGroup(const SiteFrame& frame, const WallLine& w) {
    PlannedGroup group;
    group.name = w.name;
    std::vector<glm::vec3> pts;
    for (const glm::dvec2& p : w.points) pts.push_back(frame.ToModel(p.y, p.x));
    // Repeating the first point gives the closing segment: four points make four segments when
    // closed and three when open. The parser has made sure that there is a first point.
    if (w.closed) pts.push_back(pts.front());
    const bool numbered = pts.size() > 2;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        const glm::vec3 a = pts[i], b = pts[i + 1];
        const glm::vec3 d = b - a;
        const float length = std::sqrt(d.x * d.x + d.z * d.z);
        const float dx = d.x / length, dz = d.z / length;
        // Across a wall along x the metres are north-south ones, across one along z east-west.
        const float across =
            std::abs(dx) * frame.UnitsPerMetreZ() + std::abs(dz) * frame.UnitsPerMetreX();
        const float thickness = w.thickness * across;
        // A turn by yaw about the up axis takes local x to (cos yaw, -sin yaw) in x and z, hence
        // the minus sign. A segment running toward +z gets -90 degrees.
        const float yaw = static_cast<float>(std::atan2(-dz, dx) * 180.0 / std::numbers::pi);
        const glm::vec3 mid = (a + b) * 0.5f;
        const int n = static_cast<int>(i) + 1;
        // Each segment runs on by half the thickness at both ends, so corners close.
        group.solids.push_back({Numbered("Segment", n, numbered),
                                SolidShape::Box,
                                {length + thickness, w.height, thickness},
                                w.color,
                                mid,
                                yaw});
        if (w.roof == RoofKind::None) continue;
        // The overhang counts on both sides, and the length grows by the same full width, so
        // copings meet at corners as the walls do. A segment 10 long and 1.2 thick with 0.3 units
        // of overhang gets a coping 1.8 wide and 11.8 long.
        const float coping = thickness + 2 * w.overhang * across;
        group.solids.push_back({Numbered("Coping", n, numbered),
                                SolidShape::GableRoof,
                                {length + coping, w.roofHeight, coping},
                                w.roofColor,
                                {mid.x, w.height, mid.z},
                                yaw});
    }
    return group;
}

}  // namespace

// The description must have its frame set, as ParseDescription leaves it. Groups come out in a
// fixed order: ground, no-entry patches, buildings, walls.
std::vector<PlannedGroup> Plan(const Description& d) {
    std::vector<PlannedGroup> groups;
    // The level runs on from the ground into the no-entry patches, so those lie on top: three
    // ground patches and two no-entry ones sit at 0, 0.01, 0.02, 0.03 and 0.04. Overlapping
    // surfaces at one height would flicker.
    float level = 0.0f;
    for (const GroundPatch& g : d.ground) {
        groups.push_back(PatchGroup(*d.frame, g, level));
        level += kGroundLayer;
    }
    for (const GroundPatch& g : d.noEntry) {
        groups.push_back(PatchGroup(*d.frame, g, level));
        level += kGroundLayer;
    }
    for (const Building& b : d.buildings) groups.push_back(BuildingGroup(*d.frame, b));
    for (const WallLine& w : d.walls) groups.push_back(WallGroup(*d.frame, w));
    return groups;
}

}  // namespace sitemodel

// --- The component ---

void SiteModel::OnCreate() {
    Engine& engine = GetEngine();
    // Each use comes before the first object is created, so a failure leaves a line in the log and
    // no half-built model.
    auto fail = [&](const std::string& why) {
        engine.GetLog().Error("cannot build the site model of \"" + Owner().Name() + "\": " + why);
    };
    if (description.empty()) return fail("no description given");
    // The parts below get their look from Solid components, so this is settled before the
    // description is even loaded.
    if (!engine.Types().Find(std::type_index(typeid(Solid))))
        return fail("the Solid type is not registered");
    ResourceStore::JsonResult loaded = engine.Resources().LoadJson(description);
    if (!loaded.json) return fail(loaded.file + ": " + loaded.error);
    std::string error;
    std::optional<sitemodel::Description> d =
        sitemodel::ParseDescription(*loaded.json, loaded.file, error);
    if (!d) return fail(error);

    // Groups hang under the owner and parts under their group, so moving the owner moves the whole
    // model. A building's turn sits on its group, a wall segment's on the part itself.
    for (const sitemodel::PlannedGroup& g : sitemodel::Plan(*d)) {
        SceneObject* group = engine.CreateObject(g.name, &Owner());
        group->GetTransform().localPosition = g.position;
        group->GetTransform().localRotation = AngleAxis(g.yaw, kUp);
        for (const sitemodel::PlannedSolid& s : g.solids) {
            SceneObject* part = engine.CreateObject(s.name, group);
            part->GetTransform().localPosition = s.position;
            part->GetTransform().localRotation = AngleAxis(s.yaw, kUp);
            Solid& solid = part->AddComponent<Solid>();
            solid.shape = s.shape;
            solid.size = s.size;
            solid.color = s.color;
            ++solidCount_;
        }
    }
}

// OnCreate is where the description is read, so changing the field afterwards builds nothing new.
void SiteModel::Describe(Binding<SiteModel>& b) {
    b.Field("description", &SiteModel::description);
    b.Query("SolidCount", &SiteModel::SolidCount);
}

}  // namespace vesmara
