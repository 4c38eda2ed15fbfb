/*
 * Renders 360-degree pictures of places in 3D models and writes, for each, a PNG and a JSON sphere
 * template that names it. RunBakePanoramasCommand parses the options, gets the site areas from
 * PanoramaAreas and has Baker::Bake load each area's screen in its own engine, pick a viewpoint
 * and call RenderFrom, which draws six cube faces and resamples them. The two Iwaya pictures
 * differ: BakeIwaya writes a table of solids as a temporary screen, loads it and uses the same
 * RenderFrom. An image of width 0 marks a failed bake, with the reason in the error string.
 */
#include "tools/BakePanoramas.h"

#include <stdlib.h>

#include <array>
#include <charconv>
#include <fstream>
#include <glm/geometric.hpp>
#include <iostream>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>

#include "collection/Collections.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/mesh.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "positioning/LocationManager.h"
#include "render/Panorama.h"
#include "render/Renderer.h"
#include "shell/GuideTypes.h"
#include "tools/SiteScreens.h"
#include "worlds/KanzeonjiScene.h"
#include "worlds/KyakukanScene.h"
#include "worlds/VesmaraScene.h"

namespace vesmara {

namespace bake {

namespace {

namespace fs = std::filesystem;

constexpr float kClearances[] = {4.0f, 1.0f};  // metres kept from walls, roomiest first
// 40 steps give 41 points a side, 1681 in all; over an area 80 m wide they lie 2 m apart. An even
// number puts the middle of the area on the grid, so a free centre wins.
constexpr int kSearchSteps = 40;               // grid over the area for a clear viewpoint

constexpr const char* kUsage =
    "usage: vesmara bake-panoramas [--out DIR] [--size W] [--assets DIR]\n"
    "\n"
    "Renders each panorama area's surroundings in the site model (six cube faces from the\n"
    "area's centre at eye height, with the sky) into an equirectangular PNG, and points the\n"
    "area's sphere template at it.\n"
    "\n"
    "  --out DIR     where the pictures go (default: the resource store's Panoramas)\n"
    "  --size W      picture width in pixels, even, 64 to 8192 (default 2048); height W/2\n"
    "  --assets DIR  the resource store with the site screens and the sphere templates\n"
    "                (default: the source tree's assets)\n";

// Preferences the headless launch may touch; nothing reaches the disk.
template <class W>
void RegisterIfMissing(Registry& registry, const char* name) {
    // RegisterGuideTypes may have registered the type already, so the registry is asked first.
    if (!registry.Find(std::type_index(typeid(W)))) registry.Register<W>(name);
}

int Usage(const std::string& problem) {
    std::cerr << "vesmara bake-panoramas: " << problem << "\n\n" << kUsage;
    return 2;
}

// Turns off what the site screen would draw besides the model: its cameras and interface.
void HideViewsAndInterface(SceneObject& o) {
    for (const auto& c : o.Components())
        if (dynamic_cast<Camera*>(c.get()) || dynamic_cast<Canvas*>(c.get())) c->SetEnabled(false);
    if (o.GetComponent<Canvas>()) o.SetActive(false);
    for (const auto& child : o.Children()) HideViewsAndInterface(*child);
}

void CollectBodies(const SceneObject& o, std::vector<Bounds>& out) {
    // An inactive object hides its whole subtree, so nothing below it can stand in the camera's
    // way.
    if (!o.ActiveInHierarchy()) return;
    // Ground is left out: widened by the clearance, a floor could reach up around the eye and rule
    // out the points above it. Solids count as their bounding boxes, so a turned or sloping one
    // can block more room than it fills.
    for (const auto& c : o.Components())
        if (const auto* solid = dynamic_cast<const Solid*>(c.get());
            solid && solid->Enabled() && solid->shape != SolidShape::Ground)
            out.push_back(solid->WorldBounds());
    for (const auto& child : o.Children()) CollectBodies(*child, out);
}

// The grid point of the area nearest its centre that lies in no solid widened by `clearance`;
// `found` false when there is none.
glm::vec3 ClearViewpoint(const std::vector<Bounds>& bodies, const sitemodel::ModelRect& area,
                         float y, float clearance, bool& found) {
    // The box grows on all six sides. With a clearance of 4, a wall from x = 10 to 12 blocks 6 to
    // 16, and a beam less than 4 m above the eye blocks the points below it too.
    const auto clear = [&](glm::vec3 p) {
        for (const Bounds& b : bodies)
            if (Bounds::FromMinMax(b.Min() - glm::vec3(clearance), b.Max() + glm::vec3(clearance))
                    .Contains(p))
                return false;
        return true;
    };
    const glm::vec3 centre = area.Center(y);
    glm::vec3 best = centre;
    // Negative means no clear point yet, and doubles as the found flag at the end.
    float bestDistance = -1.0f;
    for (int i = 0; i <= kSearchSteps; ++i)
        for (int j = 0; j <= kSearchSteps; ++j) {
            const float fx = static_cast<float>(i) / kSearchSteps;
            const float fz = static_cast<float>(j) / kSearchSteps;
            const glm::vec3 p(area.minX + fx * area.Width(), y, area.minZ + fz * area.Depth());
            const float d = glm::distance(p, centre);
            // The distance is compared first because clear() may walk through every solid. The
            // strict < keeps the first of equally near points, in order of i and then j.
            if ((bestDistance < 0.0f || d < bestDistance) && clear(p)) {
                best = p;
                bestDistance = d;
            }
        }
    found = bestDistance >= 0.0f;
    return best;
}

// Where the camera stands: the area's centre unless a gate or hall stands there, then the
// nearest point beside it rather than inside its walls; the centre when all is built over.
glm::vec3 ClearViewpoint(const Engine& engine, const sitemodel::ModelRect& area, float y) {
    std::vector<Bounds> bodies;
    for (const auto& root : engine.Roots()) CollectBodies(*root, bodies);
    // The first clearance with a free point wins, even if the narrower one would allow a point
    // nearer the centre.
    for (const float clearance : kClearances) {
        bool found = false;
        const glm::vec3 p = ClearViewpoint(bodies, area, y, clearance, found);
        if (found) return p;
    }
    return area.Center(y);
}

struct Baker {
    Renderer renderer;
    int width = kDefaultWidth;

    // The six faces seen from `p.viewpoint` on its screen, resampled; empty on a fault.
    RgbaImage Bake(const fs::path& assets, PanoramaArea& p, std::string& error) {
        // Store, registry, preferences and engine are new for each area, so their state does not
        // pass from one screen to the next. The first three are declared before the engine because
        // it is built on them, and locals are destroyed in reverse order, the engine before them.
        ResourceStore store(assets);
        Registry registry;
        RegisterGuideTypes(registry);
        RegisterIfMissing<VesmaraScene>(registry, "VesmaraScene");
        RegisterIfMissing<KanzeonjiScene>(registry, "KanzeonjiScene");
        RegisterIfMissing<KyakukanScene>(registry, "KyakukanScene");
        MemoryPreferences prefs;
        Engine engine(registry, store, prefs);
        std::string firstError;
        // Launch reports failure as a plain false; the first error line is kept to say why.
        engine.GetLog().AddListener([&firstError](LogLevel level, std::string_view line) {
            if (level == LogLevel::Error && firstError.empty()) firstError = std::string(line);
        });
        if (!engine.Launch(p.screen)) {
            error = "the screen " + p.screen + " does not load: " + firstError;
            return {};
        }
        if (!engine.FindObjectOfType<LocationManager>())
            engine.CreateObject("LocationManager")->AddComponent<LocationManager>();
        engine.Step();  // start steps: the model is built, the world takes its reference
        // After Step, so that objects made by start steps are caught too, and before RenderFrom,
        // whose own camera would otherwise be switched off with the rest.
        for (const auto& root : engine.Roots()) HideViewsAndInterface(*root);
        // Only the height of the incoming viewpoint is used. The chosen place is written back
        // through p, and the command prints it.
        p.viewpoint = ClearViewpoint(engine, p.rect, p.viewpoint.y);
        return RenderFrom(engine, p.viewpoint, error);
    }

    // The six faces seen from `viewpoint` in the engine's loaded screens, resampled; empty on
    // a fault.
    RgbaImage RenderFrom(Engine& engine, glm::vec3 viewpoint, std::string& error) {
        SceneObject* eye = engine.CreateObject("PanoramaEye");
        Camera& camera = eye->AddComponent<Camera>();
        // A quarter turn on a square image: six such views meet edge to edge and cover every
        // direction.
        camera.fieldOfView = 90.0f;
        camera.nearClip = 0.05f;
        camera.farClip = 5000.0f;
        camera.clearFlags = CameraClear::Skybox;
        eye->SetWorldPosition(viewpoint);

        // A face spans 90 of the 360 degrees in the picture's width, so width / 4 gives it about
        // the same detail: 2048 gives 512. The floor of 16 equals what the smallest width the
        // command takes, 64, gives.
        const int side = std::max(16, width / 4);
        std::array<RgbaImage, CubeFaceCount> faces;
        for (int f = 0; f < CubeFaceCount; ++f) {
            eye->SetWorldRotation(FaceRotation(static_cast<CubeFace>(f)));
            if (!renderer.DrawFrame(engine, side, side) ||
                !renderer.ReadPixels(faces[static_cast<size_t>(f)], error)) {
                // DrawFrame takes no error string, so when it fails the text comes from the
                // renderer.
                if (error.empty()) error = renderer.LastError();
                return {};
            }
        }
        RgbaImage out = CubeToEquirect(faces, width);
        if (out.width == 0) error = "the cube faces do not resample";
        return out;
    }
};

// --- Iwaya castle ---
// The site models hold no reconstruction of Iwaya castle, so its two panoramas come from a
// schematic model kept here: a hilltop castle on a stepped mountain above a plain, seen from
// the main bailey at eye height. It is an impression, not a reconstruction from the findings.
// The present view shows the ruin (grass, broken stone walls, trees, a marker stone); the
// view of old shows the same hill with its stone walls, plastered walls, gate, corner towers
// and hall standing. Metres; y = 0 is the main bailey's surface, +z the middle of the picture
// (the gate side, toward the town).

enum class IwayaEra { Both, Present, Old };
using enum IwayaEra;

struct IwayaPiece {
    const char* name;
    IwayaEra era;
    SolidShape shape;
    glm::vec3 at;    // where the solid stands (its base centre)
    glm::vec3 size;  // as the Solid takes it
    float yaw;       // degrees about y
    const char* color;
};

constexpr const char* kGrass = "#7E9A5C";
constexpr const char* kForest = "#4F6B3F";
constexpr const char* kStone = "#9C978C";
constexpr const char* kPlaster = "#ECE6D6";
constexpr const char* kTile = "#4A4E55";
constexpr const char* kWood = "#6B4A35";
constexpr SolidShape kBox = SolidShape::Box;
constexpr SolidShape kGable = SolidShape::GableRoof;
constexpr SolidShape kHip = SolidShape::HipRoof;
constexpr SolidShape kGround = SolidShape::Ground;

constexpr IwayaPiece kIwayaPieces[] = {
    // The mountain and the plain around it.
    {"Main bailey", Both, kBox, {0, -40, 0}, {46, 40, 36}, 0, kGrass},
    {"Second bailey", Both, kBox, {0, -48, 36}, {72, 42, 40}, 0, kGrass},
    {"North terrace", Both, kBox, {-6, -52, -34}, {56, 40, 30}, 0, kGrass},
    {"Upper slope", Both, kBox, {0, -80, 4}, {150, 62, 150}, 0, kForest},
    {"Middle slope", Both, kBox, {0, -110, 10}, {300, 60, 300}, 0, "#557245"},
    {"Lower slope", Both, kBox, {0, -140, 20}, {520, 50, 520}, 0, "#5E7A4A"},
    {"Plain", Both, kGround, {0, -130, 0}, {8000, 0, 8000}, 0, "#A9B07F"},
    {"Far ridge south-west", Both, kHip, {-1500, -130, 1200}, {1700, 380, 900}, 20, "#7C9486"},
    {"Far ridge east", Both, kHip, {1600, -130, -500}, {1900, 450, 1100}, -15, "#74897C"},
    {"Far ridge north", Both, kHip, {-200, -130, -1900}, {2600, 520, 1000}, 5, "#6E8478"},
    {"Far ridge north-west", Both, kHip, {-1500, -130, -1000}, {1300, 300, 900}, 40, "#7A9083"},
    // The ruin as it stands.
    {"South wall remains 1", Present, kBox, {-15, -1, 17.6}, {9, 1.4, 1.2}, 0, kStone},
    {"South wall remains 2", Present, kBox, {-1, -1, 17.6}, {7, 1.1, 1.2}, 0, kStone},
    {"South wall remains 3", Present, kBox, {14, -1, 17.6}, {11, 1.6, 1.2}, 0, kStone},
    {"West wall remains", Present, kBox, {-22.4, -1, -2}, {1.2, 1.3, 20}, 0, kStone},
    {"East wall remains 1", Present, kBox, {22.4, -1, 8}, {1.2, 1.2, 8}, 0, kStone},
    {"East wall remains 2", Present, kBox, {22.4, -1, -10}, {1.2, 1.5, 11}, 0, kStone},
    {"Second bailey wall remains", Present, kBox, {6, -9, 55.6}, {24, 4, 1.4}, 0, kStone},
    {"Path", Present, kGround, {0, 0.02, 11}, {3, 0, 14}, 0, "#CDC3AE"},
    {"Marker stone base", Present, kBox, {4, 0, 5}, {1.4, 0.3, 1}, 0, kStone},
    {"Marker stone", Present, kBox, {4, 0.3, 5}, {0.6, 1.8, 0.35}, 0, "#BDB7AA"},
    {"Pine 1 trunk", Present, kBox, {-16, 0, -12}, {0.6, 5, 0.6}, 0, kWood},
    {"Pine 1 crown", Present, kHip, {-16, 3, -12}, {6, 9, 6}, 0, "#3F5A34"},
    {"Pine 2 trunk", Present, kBox, {17, 0, -13}, {0.6, 4, 0.6}, 0, kWood},
    {"Pine 2 crown", Present, kHip, {17, 2.5, -13}, {5, 8, 5}, 0, "#44603A"},
    {"Camphor trunk", Present, kBox, {-18, 0, 10}, {0.8, 3, 0.8}, 0, kWood},
    {"Camphor crown", Present, kBox, {-18, 3, 10}, {7, 5, 7}, 0, "#557A3C"},
    {"Cedar trunk", Present, kBox, {8, 0, -15}, {0.6, 5, 0.6}, 0, kWood},
    {"Cedar crown", Present, kHip, {8, 3, -15}, {4, 11, 4}, 0, "#3A5531"},
    {"Shrubs", Present, kBox, {19, 0, 13}, {4, 1.4, 3}, 0, "#5F7F45"},
    // The castle of old.
    {"South stone wall", Old, kBox, {0, -7, 18.6}, {47.2, 7.6, 1.2}, 0, kStone},
    {"North stone wall", Old, kBox, {0, -7, -18.6}, {47.2, 7.6, 1.2}, 0, kStone},
    {"West stone wall", Old, kBox, {-23.6, -7, 0}, {1.2, 7.6, 36}, 0, kStone},
    {"East stone wall", Old, kBox, {23.6, -7, 0}, {1.2, 7.6, 36}, 0, kStone},
    {"Second bailey stone wall", Old, kBox, {0, -14, 56.6}, {73, 8.6, 1.2}, 0, kStone},
    {"South wall west", Old, kBox, {-13.5, 0.6, 17.8}, {17, 2.2, 0.9}, 0, kPlaster},
    {"South wall west roof", Old, kGable, {-13.5, 2.8, 17.8}, {17.6, 0.7, 1.8}, 0, kTile},
    {"South wall east", Old, kBox, {13.5, 0.6, 17.8}, {17, 2.2, 0.9}, 0, kPlaster},
    {"South wall east roof", Old, kGable, {13.5, 2.8, 17.8}, {17.6, 0.7, 1.8}, 0, kTile},
    {"West wall", Old, kBox, {-22.8, 0.6, 2}, {0.9, 2.2, 28}, 0, kPlaster},
    {"West wall roof", Old, kGable, {-22.8, 2.8, 2}, {28.6, 0.7, 1.8}, 90, kTile},
    {"East wall", Old, kBox, {22.8, 0.6, 4}, {0.9, 2.2, 24}, 0, kPlaster},
    {"East wall roof", Old, kGable, {22.8, 2.8, 4}, {24.6, 0.7, 1.8}, 90, kTile},
    {"North wall", Old, kBox, {-3, 0.6, -17.8}, {36, 2.2, 0.9}, 0, kPlaster},
    {"North wall roof", Old, kGable, {-3, 2.8, -17.8}, {36.6, 0.7, 1.8}, 0, kTile},
    {"Gate post west", Old, kBox, {-3.6, 0, 18}, {1.2, 3.8, 4}, 0, kWood},
    {"Gate post east", Old, kBox, {3.6, 0, 18}, {1.2, 3.8, 4}, 0, kWood},
    {"Gate upper storey", Old, kBox, {0, 3.8, 18}, {11, 3, 5}, 0, kPlaster},
    {"Gate roof", Old, kHip, {0, 6.8, 18}, {13, 2.8, 7}, 0, kTile},
    {"South-west tower", Old, kBox, {-19, 0.6, 14}, {7, 6, 7}, 0, kPlaster},
    {"South-west tower roof", Old, kHip, {-19, 6.6, 14}, {9.4, 2.4, 9.4}, 0, kTile},
    {"South-west tower top", Old, kBox, {-19, 9, 14}, {5, 3.6, 5}, 0, kPlaster},
    {"South-west tower top roof", Old, kHip, {-19, 12.6, 14}, {7, 2.4, 7}, 0, kTile},
    {"North-east tower", Old, kBox, {19, 0.6, -14}, {7, 6, 7}, 0, kPlaster},
    {"North-east tower roof", Old, kHip, {19, 6.6, -14}, {9.4, 2.4, 9.4}, 0, kTile},
    {"Hall base", Old, kBox, {-2, 0, -9}, {21, 0.6, 11}, 0, kStone},
    {"Hall", Old, kBox, {-2, 0.6, -9}, {19, 4.6, 9}, 0, "#8C6A4A"},
    {"Hall roof", Old, kHip, {-2, 5.2, -9}, {23, 4.6, 13}, 0, kTile},
    {"Storehouse", Old, kBox, {24, -6, 40}, {10, 4, 7}, 0, kPlaster},
    {"Storehouse roof", Old, kGable, {24, -2, 40}, {11, 2.6, 8.4}, 0, kTile},
};

// Used as it stands for both eras, without ClearViewpoint, so pieces added to the table must keep
// clear of it. The old hall's roof, for one, ends at z = -9 + 13 / 2 = -2.5, which is 4.5 m behind
// the camera.
constexpr glm::vec3 kIwayaViewpoint{0.0f, kEyeHeight, 2.0f};

// The screen data of the model for one era: one object per piece.
nlohmann::ordered_json IwayaScreen(IwayaEra era) {
    nlohmann::ordered_json objects = nlohmann::ordered_json::array();
    for (const IwayaPiece& p : kIwayaPieces) {
        if (p.era != IwayaEra::Both && p.era != era) continue;
        // A shape not named here is written as Ground, so a new shape in the table needs a branch
        // of its own.
        const char* shape = p.shape == SolidShape::Box         ? "Box"
                            : p.shape == SolidShape::GableRoof ? "GableRoof"
                            : p.shape == SolidShape::HipRoof   ? "HipRoof"
                                                               : "Ground";
        objects.push_back({{"name", p.name},
                           {"position", {p.at.x, p.at.y, p.at.z}},
                           {"euler", {0.0f, p.yaw, 0.0f}},
                           {"components", nlohmann::ordered_json::array(
                                              {{{"type", "Solid"},
                                                {"shape", shape},
                                                {"size", {p.size.x, p.size.y, p.size.z}},
                                                {"color", p.color}}})}});
    }
    return {{"note", "schematic model of Iwaya castle for bake-panoramas"}, {"objects", objects}};
}

struct IwayaPanorama {
    const char* name;  // picture "Panoramas/<name>", sphere "<name>Sphere"
    IwayaEra era;
    const char* note;  // the sphere template's note
};

constexpr IwayaPanorama kIwayaPanoramas[] = {
    {"Iwaya01", IwayaEra::Present,
     "panorama sphere: Iwaya castle ruins today, baked by bake-panoramas from a schematic model "
     "(no reconstruction)"},
    {"Iwaya02", IwayaEra::Old,
     "panorama sphere: an impression of Iwaya castle of old, baked by bake-panoramas from a "
     "schematic model (no reconstruction)"},
};

// The panorama of one era, rendered from a screen written to a scratch folder.
RgbaImage BakeIwaya(Baker& baker, IwayaEra era, std::string& error) {
    // mkdtemp writes the unique ending over the six X characters in place, so the path has to be
    // in a writable string; it also creates the folder.
    std::string pattern = (fs::temp_directory_path() / "vesmara-iwaya-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        error = "no scratch folder for the model";
        return {};
    }
    const fs::path scratch = pattern;
    // Removes the folder on every return from here on. It is declared before the store and the
    // engine and so runs after they are gone. The error_code form reports a failed removal without
    // throwing out of the destructor.
    struct Cleanup {
        fs::path dir;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } cleanup{scratch};
    // The result is not looked at: without the folder the file does not open, and the flush below
    // reports it.
    std::error_code made;
    fs::create_directories(scratch / "Scenes", made);
    {
        // The inner block closes the file before the engine loads it.
        std::ofstream file(scratch / "Scenes" / "Iwaya.json", std::ios::binary | std::ios::trunc);
        file << IwayaScreen(era).dump();
        // flush pushes the buffered text out, so a failed write shows here; a file that did not
        // open fails the same test.
        if (!file.flush()) {
            error = "cannot write the model to " + scratch.string();
            return {};
        }
    }
    ResourceStore store(scratch);
    Registry registry;
    RegisterGuideTypes(registry);
    MemoryPreferences prefs;
    Engine engine(registry, store, prefs);
    std::string firstError;
    engine.GetLog().AddListener([&firstError](LogLevel level, std::string_view line) {
        if (level == LogLevel::Error && firstError.empty()) firstError = std::string(line);
    });
    if (!engine.Launch("Iwaya")) {
        error = "the Iwaya model does not load: " + firstError;
        return {};
    }
    engine.Step();
    return baker.RenderFrom(engine, kIwayaViewpoint, error);
}

std::optional<int> WholeNumber(std::string_view text) {
    int n = 0;
    // from_chars takes no leading space or plus sign and reports overflow. The end check refuses
    // trailing text: 2048px stops after 2048. A minus sign passes and is left to the caller's
    // range check.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

}  // namespace

// Pairs collection entries with site areas by name: an entry matches when the area's derived name
// plus Sphere equals its sphereName. Entries without a match go to skipped, which may be null when
// the caller does not want them. Results follow the order of the collection, with the Suzaku view
// added last. Rectangles go through the site's frame into model coordinates before the viewpoint
// is taken at their centre.
std::vector<PanoramaArea> PanoramaAreas(std::vector<std::string>* skipped) {
    const std::vector<sitescreens::SiteSetup> sites = sitescreens::Sites();
    std::vector<PanoramaArea> out;
    for (const auto& [number, entry] : Common::Common::CollectionNameDic) {
        bool found = false;
        for (const sitescreens::SiteSetup& site : sites) {
            for (const sitescreens::AreaSource& a : site.areas) {
                // "SeidenArea" on Vesmara -> "VesmaraSeiden"; "KanzeonjiAArea" -> "KanzeonjiA"
                std::string base = a.field.substr(0, a.field.size() - 4);
                // rfind with start 0 tests for a prefix; a field that already carries the screen's
                // name does not get it twice.
                if (base.rfind(site.screen, 0) != 0) base = site.screen + base;
                if (base + "Sphere" != entry.sphereName) continue;
                const sitemodel::ModelRect r = site.frame->Map(a.rect);
                out.push_back({base, site.screen, a.field, r, r.Center(kEyeHeight)});
                found = true;
            }
        }
        if (!found && skipped) skipped->push_back(entry.sphereName);
    }
    // The Suzaku avenue sphere, the south gate's companion: the view from the avenue, half a gate
    // depth south of the gate area's centre, at its southern edge.
    for (const sitescreens::SiteSetup& site : sites) {
        for (const sitescreens::AreaSource& a : site.areas) {
            if (site.screen != "Vesmara" || a.field != "MinamimonArea") continue;
            // The rectangle holds its southern edge in y and its northern edge in w. From y = 10
            // and w = 30 the shift is 10, giving 0 to 20: the same size, with the middle moved
            // from 20 to 10, the old southern edge. The shift is made before Map, in the
            // coordinates of the source rectangle.
            glm::vec4 avenue = a.rect;
            const float shift = (a.rect.w - a.rect.y) * 0.5f;
            avenue.y -= shift;
            avenue.w -= shift;
            const sitemodel::ModelRect r = site.frame->Map(avenue);
            out.push_back({"VesmaraSuzaku", site.screen, a.field, r, r.Center(kEyeHeight)});
        }
    }
    return out;
}

namespace {
// Declared ahead because SphereTemplateText calls it before its definition. Unnamed namespaces in
// one source file are the same namespace, so the definition further down matches this declaration.
std::string SphereTemplateWithNote(const std::string& sphereName, const std::string& texture,
                                   const std::string& note);
}  // namespace

std::string SphereTemplateText(const std::string& sphereName, const std::string& texture) {
    return SphereTemplateWithNote(sphereName, texture,
                                  "panorama sphere, baked from the site model by bake-panoramas");
}

namespace {

std::string SphereTemplateWithNote(const std::string& sphereName, const std::string& texture,
                                   const std::string& note) {
    const nlohmann::ordered_json data = {
        {"objects",
         nlohmann::ordered_json::array(
             {{{"name", sphereName},
               {"note", note},
               {"components", nlohmann::ordered_json::array({{{"type", "PanoramaSphere"},
                                                              {"texture", texture},
                                                              {"radius", kSphereRadius}}})}}})}};
    return sitescreens::FormatScreenJson(data);
}

}  // namespace

}  // namespace bake

int RunBakePanoramasCommand(int argc, char** argv) {
    namespace fs = std::filesystem;
    fs::path assets = VESMARA_SOURCE_ASSETS;
    std::optional<fs::path> out;
    int width = bake::kDefaultWidth;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << bake::kUsage;
            return 0;
        }
        // Checked before the value, so a mistyped option is reported as unknown and not as lacking
        // a value.
        if (arg != "--out" && arg != "--size" && arg != "--assets")
            return bake::Usage("unknown argument " + std::string(arg));
        if (i + 1 >= argc) return bake::Usage(std::string(arg) + " needs a value");
        const std::string_view value = argv[++i];
        if (arg == "--out") {
            out = fs::path(value);
        } else if (arg == "--assets") {
            assets = fs::path(value);
        } else {
            const std::optional<int> n = bake::WholeNumber(value);
            // Even, because the height is half the width. A negative or unreadable number is
            // turned away here as well.
            if (!n || *n < 64 || *n > 8192 || *n % 2 != 0)
                return bake::Usage("--size needs an even number of pixels from 64 to 8192");
            width = *n;
        }
    }
    // Worked out after the loop, so --assets counts for the default wherever it stands on the
    // line.
    const fs::path folder = out ? *out : assets / "Panoramas";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        std::cerr << "vesmara bake-panoramas: cannot make " << folder.string() << ": "
                  << ec.message() << '\n';
        return 1;
    }

    std::vector<std::string> skipped;
    const std::vector<bake::PanoramaArea> areas = bake::PanoramaAreas(&skipped);
    bake::Baker baker;
    baker.width = width;
    int failures = 0;
    // A copy, since Bake writes the viewpoint it used into it. A failed area is counted and the
    // loop goes on with the next.
    for (bake::PanoramaArea p : areas) {
        std::string error;
        const RgbaImage image = baker.Bake(assets, p, error);
        const fs::path png = folder / (p.name + ".png");
        // An empty image skips WritePng, so error still holds Bake's reason; otherwise it comes
        // from WritePng. The template is written after the picture, so a failed picture leaves an
        // existing template as it was.
        if (image.width == 0 || !WritePng(png.string(), image, false, error)) {
            std::cerr << "vesmara bake-panoramas: " << p.name << ": " << error << '\n';
            ++failures;
            continue;
        }
        const fs::path prefab = assets / "Prefabs" / (p.name + "Sphere.json");
        std::ofstream file(prefab, std::ios::binary | std::ios::trunc);
        // The template names Panoramas/ plus the area's name as its texture even when --out sends
        // the picture elsewhere.
        file << bake::SphereTemplateText(p.name + "Sphere", "Panoramas/" + p.name);
        if (!file.flush()) {
            std::cerr << "vesmara bake-panoramas: cannot write " << prefab.string() << '\n';
            ++failures;
            continue;
        }
        std::cout << "wrote " << png.string() << " (" << p.screen << ", " << p.area << " at "
                  << p.viewpoint.x << ", " << p.viewpoint.y << ", " << p.viewpoint.z << ") and "
                  << prefab.string() << '\n';
    }
    for (const bake::IwayaPanorama& iwaya : bake::kIwayaPanoramas) {
        const std::string name = iwaya.name;
        // Taken off before baking, so that a failure is reported once, as an error, and not again
        // as a sphere that has no area.
        std::erase(skipped, name + "Sphere");
        std::string error;
        const RgbaImage image = bake::BakeIwaya(baker, iwaya.era, error);
        const fs::path png = folder / (name + ".png");
        if (image.width == 0 || !WritePng(png.string(), image, false, error)) {
            std::cerr << "vesmara bake-panoramas: " << name << ": " << error << '\n';
            ++failures;
            continue;
        }
        const fs::path prefab = assets / "Prefabs" / (name + "Sphere.json");
        std::ofstream file(prefab, std::ios::binary | std::ios::trunc);
        // The note is passed in, since the standard one of SphereTemplateText says the picture
        // comes from the site model.
        file << bake::SphereTemplateWithNote(name + "Sphere", "Panoramas/" + name, iwaya.note);
        if (!file.flush()) {
            std::cerr << "vesmara bake-panoramas: cannot write " << prefab.string() << '\n';
            ++failures;
            continue;
        }
        std::cout << "wrote " << png.string() << " (the Iwaya castle model) and " << prefab.string()
                  << '\n';
    }
    for (const std::string& name : skipped)
        std::cout << "  " << name << ": no site area shows it; not baked\n";
    // Skipped spheres are reported but do not count as failures.
    return failures ? 1 : 0;
}

}  // namespace vesmara
