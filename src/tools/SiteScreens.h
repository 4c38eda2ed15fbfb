// Site screens: writes the on-site screens "Vesmara", "Kanzeonji" and "Kyakukan" from the
// location manager's constants, the worlds' own values and the site model descriptions, so
// that their area boxes always match the geofence rectangles.
//
//   vesmara make-site-screens [--out DIR]     (default DIR: the source tree's assets/Scenes)
//
// Each screen holds the model root "Root3D" (SiteModel) at the world origin; the avatar as its
// child, with its character controller and the site world; the walk camera as the avatar's
// child; the overview camera; and the group "Areas" of area objects, whose box colliders carry
// a note naming what they were taken from. Every box spans y 0 to 10 and is a rectangle taken
// through the world's fix mapping:
//   - each panorama area: its rectangle (POS_SeidenRect, ...);
//   - the entry area: the site's near box; Vesmara's walkable zone: the court inside the
//     description's "Outer wall", so that a band of the entry area lies outside it;
//   - Vesmara's forbidden boxes: the footprints of the description's buildings marked
//     "forbidden"; its no-entry boxes: the description's "noEntry" patches.
// The screens start in overview mode (walk camera hidden, character controller off), the
// avatar and its target at a point of the entry area that lies in no panorama area, so that
// nothing counts as entered before the first fix.
#pragma once

#include <filesystem>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <string>
#include <vector>

#include "worlds/SiteModel.h"

namespace vesmara::sitescreens {

inline constexpr float kBoxBottom = 0.0f;
inline constexpr float kBoxTop = 10.0f;

// A panorama area of a site world.
struct AreaSource {
    std::string field;     // the world's field: "SeidenArea"
    std::string constant;  // the rectangle's constant: "POS_SeidenRect"
    glm::vec4 rect{0.0f};  // x west, y south, z east, w north
    std::string nowIn;     // the world's queries: "NowInSeiden"
    std::string targetIn;  // "TargetInSeiden"
};

struct SiteSetup {
    std::string screen;     // "Vesmara"
    std::string worldType;  // "VesmaraScene"
    std::string model;      // "Models/Vesmara"
    const sitemodel::SiteFrame* frame = nullptr;
    glm::vec4 nearBox{0.0f};    // edges as the near-box predicate computes them
    std::string nearBoxSource;  // "IsNearVesmaraSeicho: POS_VesmaraSeicho, NearRange ..."
    std::vector<AreaSource> areas;
    bool walkableZone = false;  // EnableArea, DisableArea and NoEntryArea
    glm::vec2 start{0.0f};      // longitude, latitude where the avatar and its target start:
    std::string startSource;    // inside the entry area and in no panorama area
    float overviewSize = 0.0f;  // the overview camera's orthographic size
    glm::vec3 overviewPosition{0.0f};
    std::string overviewSource;  // where size and position come from
};

// The three sites, from the default constants.
std::vector<SiteSetup> Sites();

struct ScreenFile {
    std::string name;  // "Vesmara": written as Vesmara.json
    std::string text;
};

// The three screens, reading the model descriptions from the resource store at `assets`.
// Empty, with `error` set ("FILE: /place: what"), when a description is bad.
std::vector<ScreenFile> MakeSiteScreens(const std::filesystem::path& assets, std::string& error);

// JSON text as the screen files are written: two-space indents, a value on one line when it
// fits in 100 columns, numbers as the shortest text that reads back to the same float.
std::string FormatScreenJson(const nlohmann::ordered_json& data);

}  // namespace vesmara::sitescreens

namespace vesmara {

// The `make-site-screens` command: argv[0] is the command word. Exit status 0 when the three
// files were written, 1 when a description is bad or a file cannot be written, 2 on a usage
// error.
int RunMakeSiteScreensCommand(int argc, char** argv);

}  // namespace vesmara
