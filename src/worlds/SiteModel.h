// SiteModel: builds a site's reconstruction from its description file when it is created. The
// component sits on the model root (Root3D); each building, wall and ground patch of the
// description becomes a child object holding Solid parts.
//
// A description (resource "Models/<Site>", JSON) reads:
//   site       "Vesmara", "Kanzeonji" or "Kyakukan": whose world the model is placed by
//   palette    named colours, {"tile": "#4B4F55"}; a colour is "#rrggbb" or a palette name
//   ground     patches drawn flat on the ground, in drawing order
//   noEntry    patches of places the visitor must not go (a road); drawn like ground
//   buildings  halls and gates: base platform, walls, roof, optional stacked tiers and finial
//   walls      walls and corridors: polylines with a thickness, a height and a coping roof
// A place on the ground is a footprint [west, south, east, north] in degrees, or a centre
// [east, north] in metres from the world's reference point with a size [east-west,
// north-south] in metres. Heights are metres; a model unit of height is a metre.
//
// Placement follows the world's own fix mapping (SiteWorld.h): the reference point the world
// takes on start (LocationManager's site centre) and the world's scales, so a footprint lands
// where fixes inside it put the avatar.
//
// A bad description builds nothing and writes one log line naming the file and the JSON place.
//
// Sections: site frames · descriptions · the plan · the component.
#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/binding.h"
#include "platform/color.h"
#include "platform/mesh.h"

namespace vesmara {

namespace sitemodel {

// --- Site frames ---

// A rectangle on the ground in degrees.
struct GeoRect {
    double west = 0.0;
    double south = 0.0;
    double east = 0.0;
    double north = 0.0;
};

// The same rectangle in the model: x and z ranges (x grows westward, z southward).
struct ModelRect {
    float minX = 0.0f;
    float maxX = 0.0f;
    float minZ = 0.0f;
    float maxZ = 0.0f;
    glm::vec3 Center(float y = 0.0f) const {
        return {(minX + maxX) * 0.5f, y, (minZ + maxZ) * 0.5f};
    }
    float Width() const { return maxX - minX; }  // along x
    float Depth() const { return maxZ - minZ; }  // along z
};

// Where a site's model stands: the reference point the site world takes on start and the
// world's scales (model units per degree).
struct SiteFrame {
    std::string_view site;       // "Vesmara"
    std::string_view reference;  // the constant the reference comes from: "POS_SeidenCenter"
    double latitude = 0.0;
    double longitude = 0.0;
    double latitudeScale = 0.0;
    double longitudeScale = 0.0;

    // The model point of a position, by the world's mapping.
    glm::vec3 ToModel(double latitude, double longitude, float y = 0.0f) const;
    ModelRect Map(const GeoRect& r) const;
    // A rectangle of the location manager (x west, y south, z east, w north).
    ModelRect Map(glm::vec4 rect) const;
    // Metres on the ground at the reference latitude, and model units per metre east-west
    // (along x) and north-south (along z).
    double MetresPerDegreeLatitude() const;
    double MetresPerDegreeLongitude() const;
    float UnitsPerMetreX() const;
    float UnitsPerMetreZ() const;
};

std::span<const SiteFrame> SiteFrames();                // Vesmara, Kanzeonji, Kyakukan
const SiteFrame* FindSiteFrame(std::string_view site);  // null for another name

// --- Descriptions ---

enum class RoofKind { None, Gable, Hip };

struct GroundPatch {
    std::string name;
    std::string place;  // JSON place in the description: "/noEntry/0"
    GeoRect footprint;
    Color color;
};

struct Building {
    std::string name;
    std::string place;
    GeoRect footprint;        // the walls
    float base = 0.0f;        // height of the stone platform
    float platform = 1.0f;    // how far the platform reaches beyond the walls (metres)
    float wallHeight = 0.0f;  // of the first tier
    RoofKind roof = RoofKind::Hip;
    float roofHeight = 0.0f;  // of the first tier's roof
    float overhang = 1.0f;    // eaves beyond the walls (metres)
    int tiers = 1;            // stacked storeys, each with its own roof
    float tierHeight = 0.0f;  // wall height of each tier above the first
    float taper = 1.0f;       // each tier's size relative to the one below
    float finial = 0.0f;      // height of a spire on the top roof; 0: none
    Color wallColor;
    Color roofColor;
    Color baseColor;
    bool forbidden = false;  // the avatar is kept out of the footprint
};

struct WallLine {
    std::string name;
    std::string place;
    std::vector<glm::dvec2> points;  // longitude, latitude
    bool closed = false;             // joins the last point back to the first
    float thickness = 0.0f;          // metres
    float height = 0.0f;
    RoofKind roof = RoofKind::Gable;
    float roofHeight = 0.0f;
    float overhang = 0.3f;  // coping beyond each face (metres)
    Color color;
    Color roofColor;
};

struct Description {
    const SiteFrame* frame = nullptr;
    std::vector<GroundPatch> ground;
    std::vector<GroundPatch> noEntry;
    std::vector<Building> buildings;
    std::vector<WallLine> walls;
};

// Reads a description. On a fault: nothing, and `error` says "FILE: /json/place: what".
std::optional<Description> ParseDescription(const nlohmann::json& data, std::string_view file,
                                            std::string& error);

// --- The plan ---

// One solid of the model, placed in its group's space.
struct PlannedSolid {
    std::string name;  // "Body", "Roof 2", "Segment 3"
    SolidShape shape = SolidShape::Box;
    glm::vec3 size{0.0f};
    Color color;
    glm::vec3 position{0.0f};
    float yaw = 0.0f;  // degrees about up
};

// One child of the model root: a building, a wall or a ground patch, with its solids.
struct PlannedGroup {
    std::string name;
    glm::vec3 position{0.0f};
    float yaw = 0.0f;
    std::vector<PlannedSolid> solids;
};

// The model of a description: ground patches (then no-entry patches) first, then buildings,
// then walls. Each building's group stands at its footprint's centre, turned so that its local
// x runs along the longer side (the ridge).
std::vector<PlannedGroup> Plan(const Description& description);

}  // namespace sitemodel

// --- The component ---

class SiteModel : public Component {
public:
    std::string description;  // resource path: "Models/Vesmara"

    int SolidCount() const { return solidCount_; }  // solids built; 0 before or on a fault

    void OnCreate() override;
    static void Describe(Binding<SiteModel>& b);

private:
    int solidCount_ = 0;
};

}  // namespace vesmara
