// Site plots: one site's geofences and model areas drawn on the ground, for checking them
// against a survey. Drawn in degrees (longitude to the right, latitude up) with equal metres on
// both axes, a scale bar in metres and a north arrow:
//   - the near box (dashed) and the area rectangles of the location manager's constants;
//   - the site model's entry, area, walkable, forbidden and no-entry boxes, read from the site's
//     screen launched headless and mapped back to the ground through the world's reference
//     point and scales (constants only, with a note, when the screen does not exist or load);
//   - the model's reference point and the site's map marker;
//   - optionally a walked GPX track, with each entry into the near box or an area marked.
// Entries follow the geofences: each point is taken in single precision, as the location
// service hands it out, and compared strictly, so a point on an edge is outside.
//
// Sections: sites and constants · ground ↔ plot · model areas · track entries · the plot.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "positioning/GpxTrack.h"

namespace vesmara {
class LocationManager;
}

namespace vesmara::plot {

// --- Sites and constants ---

enum class Site { Vesmara, Kanzeonji, Kyakukan };

std::optional<Site> ParseSite(std::string_view name);  // case-insensitive
const char* ScreenName(Site site);                     // "Vesmara", also the screen's name
const char* DisplayName(Site site);                    // "Vesmara Seicho"

// A box on the ground the guide tests strictly: x west, y south, z east, w north, in degrees,
// single precision as the geofences compute them.
struct Region {
    std::string name;      // "Seiden", "A", "Near box"
    std::string constant;  // what it comes from: "POS_SeidenRect", "IsNearKanzeonji"
    glm::vec4 rect{0.0f};
    bool nearBox = false;
};

struct SitePoint {
    std::string constant;      // "POS_VesmaraSeicho"
    glm::vec2 position{0.0f};  // longitude, latitude
};

struct SiteConstants {
    Site site = Site::Vesmara;
    Region nearBox;
    std::vector<Region> areas;  // Minamimon, Nakamon, Seiden, Koden; or A, B
    SitePoint marker;           // the map marker
    SitePoint reference;        // the point the site model is placed by
};

// The constants of `site` as `values` holds them (screen data may differ from the defaults).
SiteConstants ConstantsOf(Site site, const LocationManager& values);

// --- Ground ↔ plot ---

struct GroundRect {
    double west = 0, south = 0, east = 0, north = 0;
};

// Degrees to plot units and back: x grows east, y grows south (north up). A degree of longitude
// is cos(latitude of the view's centre) times a degree of latitude, so shapes are true; metres
// use the mean Earth radius (within 0.3 % of the ellipsoid at these latitudes).
class PlotTransform {
public:
    static constexpr double kMetresPerDegree = 6371008.8 * 3.14159265358979323846 / 180.0;

    // Fits `view` into the frame (x, y, width, height) as large as it goes, centred.
    PlotTransform(GroundRect view, double x, double y, double width, double height);

    glm::dvec2 ToPlot(double longitude, double latitude) const;
    glm::dvec2 ToGround(glm::dvec2 plot) const;  // longitude, latitude
    double UnitsPerMetre() const { return unitsPerDegree_ / kMetresPerDegree; }
    // The view's extent in plot units (within the frame).
    double Width() const { return width_; }
    double Height() const { return height_; }

private:
    double centreLongitude_, centreLatitude_;
    double centreX_, centreY_;
    double cosLatitude_;
    double unitsPerDegree_;  // of latitude
    double width_, height_;
};

// --- Model areas ---

enum class ModelKind { Entry, Area, Walkable, Forbidden, NoEntry };

struct ModelBox {
    ModelKind kind = ModelKind::Entry;
    std::string area;            // the world's field: "EntryArea", "SeidenArea"
    std::string areaName;        // the area it stands for: "Seiden", "A"; empty otherwise
    glm::dvec2 corners[4];       // longitude, latitude, going round
    bool atAvatarHeight = true;  // the box's height range holds the avatar (y = 3)
};

struct ModelAreas {
    bool loaded = false;
    std::string status;                  // one line: what was read, or why nothing was
    double latitude = 0, longitude = 0;  // the world's reference after its start
    double latitudeScale = 0, longitudeScale = 0;
    std::vector<ModelBox> boxes;
    std::vector<std::string> emptyAreas;  // area fields with no box (or no object)
};

// Ground position of a point of the model (local to the model root): the inverse of the fix
// mapping x = −(lon − refLon) × LongitudeScale, z = −(lat − refLat) × LatitudeScale.
glm::dvec2 ModelToGround(double x, double z, double refLatitude, double refLongitude,
                         double latitudeScale, double longitudeScale);

struct SiteLayout {
    SiteConstants constants;
    bool screenConstants = false;  // from the screen's own location manager, not the defaults
    ModelAreas model;
};

// Launches the site's screen from `assets` headless and reads its world; the constants come
// from the screen's location manager when it has one, else the defaults.
SiteLayout LoadSiteLayout(Site site, const std::filesystem::path& assets);

// --- Track entries ---

struct TrackEntry {
    size_t point = 0;   // index into the track's points
    size_t region = 0;  // index into the regions given
};

// Each point at which the geofence of a region turns true: the point is inside and the one
// before it (if any) is not. In point order, then region order.
std::vector<TrackEntry> FindEntries(const std::vector<GpxPoint>& points,
                                    const std::vector<Region>& regions);

// --- The plot ---

struct PlotOptions {
    std::filesystem::path assets = VESMARA_SOURCE_ASSETS;
    std::optional<std::filesystem::path> track;  // a GPX file
    int pngWidth = 1600;                         // pixels, for .png output
};

// Draws the plot of `site` to `output` (.svg or .png, any case). Empty on success, else one
// line saying what went wrong. `notes`, when given, receives what the plot says in its notes.
std::string PlotSite(std::string_view site, const PlotOptions& options,
                     const std::filesystem::path& output,
                     std::vector<std::string>* notes = nullptr);

}  // namespace vesmara::plot
