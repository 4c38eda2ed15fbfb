// Panorama baking: renders each panorama area's view of its site reconstruction into an
// equirectangular picture, and points the area's sphere template at it.
//
//   vesmara bake-panoramas [--out DIR] [--size W] [--assets DIR]
//
// For each catalogue entry whose sphere belongs to a site area, the site screen is loaded
// headless and a camera stands at the centre of the area's rectangle (through the world's fix
// mapping) at the walk camera's eye height; when a building stands there, at the point of the
// area nearest the centre that is clear of the model by four metres (failing that, one). It
// renders the six 90-degree cube faces of the model and the sky, resampled into a W x W/2
// picture written as DIR/<Name>.png for the sphere "<Name>Sphere". The template
// Prefabs/<Name>Sphere.json of the resource store then holds a PanoramaSphere with texture
// "Panoramas/<Name>".
#pragma once

#include <filesystem>
#include <glm/vec3.hpp>
#include <string>
#include <vector>

#include "worlds/SiteModel.h"

namespace vesmara::bake {

inline constexpr float kEyeHeight = 1.6f;  // above the ground, as the walk camera stands
inline constexpr int kDefaultWidth = 2048;
inline constexpr float kSphereRadius = 50.0f;

// A panorama to bake: a catalogue sphere and the area it shows.
struct PanoramaArea {
    std::string name;    // "VesmaraSeiden": the picture's name; the sphere is name + "Sphere"
    std::string screen;  // "Vesmara"
    std::string area;    // "SeidenArea"
    sitemodel::ModelRect rect;  // the area in the model
    glm::vec3 viewpoint{0.0f};  // model point of the camera: the area's centre at eye height,
                                // moved by the bake to the nearest point clear of the model
};

// The catalogue's spheres that belong to a site area, in catalogue order; `skipped` gets the
// sphere names that do not.
std::vector<PanoramaArea> PanoramaAreas(std::vector<std::string>* skipped = nullptr);

// The template of a sphere showing `texture`.
std::string SphereTemplateText(const std::string& sphereName, const std::string& texture);

}  // namespace vesmara::bake

namespace vesmara {

// argv[0] is the command word. 0 when every panorama was written, 1 when one failed (no GL
// context, a screen that does not load, a file not written), 2 on a usage error.
int RunBakePanoramasCommand(int argc, char** argv);

}  // namespace vesmara
