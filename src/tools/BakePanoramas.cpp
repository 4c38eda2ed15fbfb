#include "tools/BakePanoramas.h"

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
    if (!o.ActiveInHierarchy()) return;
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
    const auto clear = [&](glm::vec3 p) {
        for (const Bounds& b : bodies)
            if (Bounds::FromMinMax(b.Min() - glm::vec3(clearance), b.Max() + glm::vec3(clearance))
                    .Contains(p))
                return false;
        return true;
    };
    const glm::vec3 centre = area.Center(y);
    glm::vec3 best = centre;
    float bestDistance = -1.0f;
    for (int i = 0; i <= kSearchSteps; ++i)
        for (int j = 0; j <= kSearchSteps; ++j) {
            const float fx = static_cast<float>(i) / kSearchSteps;
            const float fz = static_cast<float>(j) / kSearchSteps;
            const glm::vec3 p(area.minX + fx * area.Width(), y, area.minZ + fz * area.Depth());
            const float d = glm::distance(p, centre);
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
        ResourceStore store(assets);
        Registry registry;
        RegisterGuideTypes(registry);
        RegisterIfMissing<VesmaraScene>(registry, "VesmaraScene");
        RegisterIfMissing<KanzeonjiScene>(registry, "KanzeonjiScene");
        RegisterIfMissing<KyakukanScene>(registry, "KyakukanScene");
        MemoryPreferences prefs;
        Engine engine(registry, store, prefs);
        std::string firstError;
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
        for (const auto& root : engine.Roots()) HideViewsAndInterface(*root);
        p.viewpoint = ClearViewpoint(engine, p.rect, p.viewpoint.y);

        SceneObject* eye = engine.CreateObject("PanoramaEye");
        Camera& camera = eye->AddComponent<Camera>();
        camera.fieldOfView = 90.0f;
        camera.nearClip = 0.05f;
        camera.farClip = 5000.0f;
        camera.clearFlags = CameraClear::Skybox;
        eye->SetWorldPosition(p.viewpoint);

        const int side = std::max(16, width / 4);
        std::array<RgbaImage, CubeFaceCount> faces;
        for (int f = 0; f < CubeFaceCount; ++f) {
            eye->SetWorldRotation(FaceRotation(static_cast<CubeFace>(f)));
            if (!renderer.DrawFrame(engine, side, side) ||
                !renderer.ReadPixels(faces[static_cast<size_t>(f)], error)) {
                if (error.empty()) error = renderer.LastError();
                return {};
            }
        }
        RgbaImage out = CubeToEquirect(faces, width);
        if (out.width == 0) error = "the cube faces do not resample";
        return out;
    }
};

std::optional<int> WholeNumber(std::string_view text) {
    int n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

}  // namespace

std::vector<PanoramaArea> PanoramaAreas(std::vector<std::string>* skipped) {
    const std::vector<sitescreens::SiteSetup> sites = sitescreens::Sites();
    std::vector<PanoramaArea> out;
    for (const auto& [number, entry] : Common::Common::CollectionNameDic) {
        bool found = false;
        for (const sitescreens::SiteSetup& site : sites) {
            for (const sitescreens::AreaSource& a : site.areas) {
                // "SeidenArea" on Vesmara -> "VesmaraSeiden"; "KanzeonjiAArea" -> "KanzeonjiA"
                std::string base = a.field.substr(0, a.field.size() - 4);
                if (base.rfind(site.screen, 0) != 0) base = site.screen + base;
                if (base + "Sphere" != entry.sphereName) continue;
                const sitemodel::ModelRect r = site.frame->Map(a.rect);
                out.push_back({base, site.screen, a.field, r, r.Center(kEyeHeight)});
                found = true;
            }
        }
        if (!found && skipped) skipped->push_back(entry.sphereName);
    }
    return out;
}

std::string SphereTemplateText(const std::string& sphereName, const std::string& texture) {
    const nlohmann::ordered_json data = {
        {"objects",
         nlohmann::ordered_json::array(
             {{{"name", sphereName},
               {"note", "panorama sphere, baked from the site model by bake-panoramas"},
               {"components", nlohmann::ordered_json::array({{{"type", "PanoramaSphere"},
                                                              {"texture", texture},
                                                              {"radius", kSphereRadius}}})}}})}};
    return sitescreens::FormatScreenJson(data);
}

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
            if (!n || *n < 64 || *n > 8192 || *n % 2 != 0)
                return bake::Usage("--size needs an even number of pixels from 64 to 8192");
            width = *n;
        }
    }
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
    for (bake::PanoramaArea p : areas) {
        std::string error;
        const RgbaImage image = baker.Bake(assets, p, error);
        const fs::path png = folder / (p.name + ".png");
        if (image.width == 0 || !WritePng(png.string(), image, false, error)) {
            std::cerr << "vesmara bake-panoramas: " << p.name << ": " << error << '\n';
            ++failures;
            continue;
        }
        const fs::path prefab = assets / "Prefabs" / (p.name + "Sphere.json");
        std::ofstream file(prefab, std::ios::binary | std::ios::trunc);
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
    for (const std::string& name : skipped)
        std::cout << "  " << name << ": no site area shows it; not baked\n";
    return failures ? 1 : 0;
}

}  // namespace vesmara
