// Any byte string that reads as JSON must build, as screen data, without a crash into either
// one object tree per entry of "objects" or one error "fuzz.json: <pointer>: <message>" whose
// pointer names a place in the data (or where a missing member belongs), with nothing built.
// What builds is then attached, run for a frame and destroyed again, which must leave an empty
// scene.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/binding.h"
#include "platform/detail/ScreenBuilder.h"
#include "platform/engine.h"
#include "platform/platform_types.h"

namespace {

namespace fs = std::filesystem;
using namespace vesmara;

constexpr std::string_view kFile = "fuzz.json";

// One engine for the whole run, over a resource folder holding a few templates data may name.
struct World {
    fs::path root;
    Registry registry;
    std::unique_ptr<ResourceStore> resources;
    std::unique_ptr<PreferenceFile> prefs;
    std::unique_ptr<Engine> engine;

    World() {
        root = fs::temp_directory_path() / ("vesmara-fuzz-screen-" + std::to_string(::getpid()));
        fs::create_directories(root / "Prefabs");
        Write("Prefabs/Panel", R"({"objects": [{"name": "Panel", "id": "panel",
            "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1]},
                           {"type": "Image", "color": "#20304080"}],
            "children": [{"name": "Title", "components": [{"type": "Label", "text": "Hello"}]},
                         {"name": "Ok", "components": [{"type": "Button",
                             "onClick": [{"target": "Beep", "handler": "Play"}]}]},
                         {"name": "Beep", "components": [{"type": "AudioSource"}]}]}]})");
        Write("Prefabs/Loop", R"({"objects": [{"template": "Prefabs/Loop"}]})");
        Write("Prefabs/Two", R"({"objects": [{"name": "One"}, {"name": "Two"}]})");
        Write("Prefabs/Broken",
              R"({"objects": [{"name": "X", "components": [{"type": "Nope"}]}]})");
        Write("Prefabs/Malformed", R"({"objects": [)");
        RegisterPlatformTypes(registry);
        resources = std::make_unique<ResourceStore>(root);
        prefs = std::make_unique<PreferenceFile>(root / "prefs.xml");
        engine = std::make_unique<Engine>(registry, *resources, *prefs);
    }
    ~World() {
        engine.reset();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void Write(const std::string& resource, std::string_view text) {
        std::ofstream(root / (resource + ".json")) << text;
    }
};

// True when some split of `error` after the file name gives a pointer to a place in `data`,
// or to a missing member of a place that exists, followed by a message.
bool NamesAPlace(const std::string& error, const nlohmann::json& data) {
    const std::string prefix = std::string(kFile) + ": ";
    if (error.rfind(prefix, 0) != 0) return false;
    for (size_t end = error.find(": ", prefix.size()); end != std::string::npos;
         end = error.find(": ", end + 1)) {
        if (end + 2 >= error.size()) break;  // no message after it
        const std::string pointer = error.substr(prefix.size(), end - prefix.size());
        if (pointer == "/") return true;  // the data as a whole
        try {
            const nlohmann::json::json_pointer place(pointer);
            if (data.contains(place) || data.contains(place.parent_pointer())) return true;
        } catch (const nlohmann::json::exception&) {
            // not a pointer: try the next split
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static World world;
    Engine& engine = *world.engine;

    const nlohmann::json data = nlohmann::json::parse(bytes, bytes + size, nullptr, false);
    if (data.is_discarded()) return 0;

    BuildResult built = BuildFromJson(engine, data, kFile);
    if (!built.Ok()) {
        if (!built.roots.empty() || !NamesAPlace(built.error, data)) std::abort();
        return 0;
    }
    if (!data.is_object() || !data.contains("objects") ||
        built.roots.size() != data["objects"].size())
        std::abort();
    if (!engine.Roots().empty()) std::abort();  // built trees join nothing by themselves

    for (const auto& root : built.roots) {
        if (root->Parent() || root->ActiveInHierarchy()) std::abort();
        engine.Attach(root, nullptr);
    }
    built.roots.clear();
    engine.Step();
    const std::vector<std::shared_ptr<SceneObject>> roots = engine.Roots();
    for (const auto& root : roots) engine.Destroy(root.get());
    engine.ApplyPendingChanges();
    if (!engine.Roots().empty() || engine.TaskCount() != 0) std::abort();
    engine.Out().Drain();
    return 0;
}
