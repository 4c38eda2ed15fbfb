// The Vesmara world under any sequence of fixes (near, far, NaN, infinite, huge, raw bit
// patterns, none), frames, fixed steps, mode switches, warps and location-service states.
//
// After every action the avatar's position and target must be finite, and after every fixed
// step in walk mode (service ready, Root3D shown) the avatar must stand in the walkable zone:
// inside an enable box and not strictly inside a forbidden box (a forbidden box's face is where
// the push puts it). The layout keeps its forbidden boxes apart and well inside the enable
// boxes, as screen data must.
//
// Input: a sequence of actions, each an opcode byte followed by its operands (see Run).
// Every input starts from the same state: walk mode, avatar and target at (0, 3, 0), no fix.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>

#include "platform/binding.h"
#include "platform/engine.h"
#include "platform/platform_types.h"
#include "positioning/LocationManager.h"
#include "worlds/VesmaraScene.h"

namespace {

namespace fs = std::filesystem;
using namespace vesmara;

// Model root at the origin. Enable: [-100, 100] and [130, 170] x [-20, 20] (y in [0, 10]).
// Forbidden: [10, 30] x [10, 30], [-40, -20] x [-10, 10], [145, 155] x [-5, 5]. Seiden and Koden
// overlap forbidden boxes.
constexpr const char* kScreen = R"({"objects": [
  {"name": "LocationManager", "components": [{"type": "LocationManager"}]},
  {"name": "FukanCamera", "id": "fukan", "position": [0, 350, 0],
   "components": [{"type": "Camera", "orthographic": true, "orthographicSize": 200}]},
  {"name": "Site", "children": [
    {"name": "Model", "id": "model"},
    {"name": "Enable", "id": "enable", "components": [
      {"type": "BoxCollider", "center": [0, 5, 0], "size": [200, 10, 200]},
      {"type": "BoxCollider", "center": [150, 5, 0], "size": [40, 10, 40]}]},
    {"name": "Disable", "id": "disable", "components": [
      {"type": "BoxCollider", "center": [20, 5, 20], "size": [20, 10, 20]},
      {"type": "BoxCollider", "center": [-30, 5, 0], "size": [20, 10, 20]},
      {"type": "BoxCollider", "center": [150, 5, 0], "size": [10, 10, 10]}]},
    {"name": "Entry", "id": "entry", "components": [
      {"type": "BoxCollider", "center": [0, 5, 0], "size": [180, 10, 180]}]},
    {"name": "NoEntry", "id": "noentry", "components": [
      {"type": "BoxCollider", "center": [60, 5, -60], "size": [20, 10, 20]}]},
    {"name": "Seiden", "id": "seiden", "components": [
      {"type": "BoxCollider", "center": [25, 5, 10], "size": [30, 10, 20]}]},
    {"name": "Koden", "id": "koden", "components": [
      {"type": "BoxCollider", "center": [-45, 5, 0], "size": [30, 10, 10]}]},
    {"name": "Nakamon", "id": "nakamon", "components": [
      {"type": "BoxCollider", "center": [0, 5, 50], "size": [40, 10, 10]}]},
    {"name": "Minamimon", "id": "minamimon", "components": [
      {"type": "BoxCollider", "center": [0, 5, 80], "size": [40, 10, 10]}]},
    {"name": "Avatar", "id": "avatar", "position": [0, 3, 0], "components": [
      {"type": "CharacterController"},
      {"type": "VesmaraScene", "FPSCamera": "fps", "FukanCamera": "fukan", "Root3D": "model",
       "EntryArea": "entry", "EnableArea": "enable", "DisableArea": "disable",
       "NoEntryArea": "noentry", "SeidenArea": "seiden", "KodenArea": "koden",
       "NakamonArea": "nakamon", "MinamimonArea": "minamimon"}],
     "children": [{"name": "FPSCamera", "id": "fps", "components": [{"type": "Camera"}]}]}]},
  {"name": "ZoneCheck", "components": [{"type": "ZoneCheck", "avatar": "avatar"}]}
]})";

// lo must hold the smaller value on each axis and hi the larger, because Allowed compares against
// them without sorting.
struct Box {
    glm::vec3 lo, hi;
};
// World-space corners of the two colliders under Enable in kScreen, each worked out as centre plus
// and minus half the size: centre (150, 5, 0) with size (40, 10, 40) gives x 130 to 170, y 0 to 10
// and z -20 to 20. They are a second copy of the layout, so a change to one needs the same change
// to the other.
constexpr Box kEnable[] = {{{-100, 0, -100}, {100, 10, 100}}, {{130, 0, -20}, {170, 10, 20}}};
// The same for the colliders under Disable: centre (-30, 5, 0) with size (20, 10, 20) gives x -40
// to -20 and z -10 to 10. The first two boxes lie in the large enable box, the third in the small
// one.
constexpr Box kForbidden[] = {
    {{10, 0, 10}, {30, 10, 30}}, {{-40, 0, -10}, {-20, 10, 10}}, {{145, 0, -5}, {155, 10, 5}}};

bool Finite(glm::vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Enable boxes count their faces as inside and forbidden boxes do not, so (10, 3, 20) on a
// forbidden face passes and (11, 3, 20) fails. Height counts too: y must lie in 0 to 10. A NaN
// coordinate makes each comparison false, which leaves inEnable false and the point refused.
bool Allowed(glm::vec3 p) {
    bool inEnable = false;
    for (const Box& b : kEnable)
        inEnable = inEnable || (p.x >= b.lo.x && p.x <= b.hi.x && p.y >= b.lo.y && p.y <= b.hi.y &&
                                p.z >= b.lo.z && p.z <= b.hi.z);
    // A forbidden box overrules the enable box around it, so one hit settles the answer at once.
    for (const Box& b : kForbidden)
        if (p.x > b.lo.x && p.x < b.hi.x && p.y > b.lo.y && p.y < b.hi.y && p.z > b.lo.z &&
            p.z < b.hi.z)
            return false;
    return inEnable;
}

// Any status but these two counts as ready, so the zone rule is also enforced in states where no
// fix has arrived.
bool ServiceReady(Engine& engine) {
    const LocationStatus s = engine.Location().Status();
    return s != LocationStatus::Initializing && s != LocationStatus::Failed;
}

// Checks the zone after the world's own fixed step (it sits on the last object).
class ZoneCheck : public Component {
public:
    // Filled from the "avatar" key in kScreen through Describe. An empty reference aborts the
    // first fixed step, so a broken layout cannot quietly switch the check off.
    ObjectRef avatar;
    void OnFixedStep() override {
        VesmaraScene* world = VesmaraScene::Instance();
        if (!world || !avatar) std::abort();
        // Walk mode is read from the controller's state at this step, not from the last mode call,
        // so the check follows what the world really did.
        const bool walk = world->charactorController && world->charactorController->Enabled();
        const bool shown = world->Root3D && world->Root3D->ActiveInHierarchy();
        if (walk && shown && ServiceReady(GetEngine()) && !Allowed(avatar->WorldPosition()))
            std::abort();
    }
    static void Describe(Binding<ZoneCheck>& b) { b.Field("avatar", &ZoneCheck::avatar); }
};

// One launched engine and all it depends on, kept for the life of the process. The engine is built
// from the registry, resources and preferences, so it is declared after them and is destroyed
// before them.
struct Run {
    fs::path root;
    Registry registry;
    std::unique_ptr<ResourceStore> resources;
    std::unique_ptr<PreferenceFile> prefs;
    std::unique_ptr<Engine> engine;
    // Time of the last fix. Reset leaves it alone, so each fix is stamped later than the one
    // before it, even across inputs.
    double stamp = 0.0;

    // Builds the world in the order it is needed: the scene file and the component types must
    // exist before Launch loads the scene by name. The process id in the folder name keeps fuzzers
    // running side by side out of each other's files.
    Run() {
        root = fs::temp_directory_path() / ("vesmara-fuzz-world-" + std::to_string(::getpid()));
        fs::create_directories(root / "Scenes");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before Launch needs it.
        std::ofstream(root / "Scenes/Vesmara.json") << kScreen;
        RegisterPlatformTypes(registry);
        registry.Register<LocationManager>("LocationManager");
        registry.Register<VesmaraScene>("VesmaraScene");
        registry.Register<ZoneCheck>("ZoneCheck");
        resources = std::make_unique<ResourceStore>(root);
        prefs = std::make_unique<PreferenceFile>(root / "prefs.xml");
        EngineOptions options;
        options.framesPerSecond = 50;  // one fixed step a frame
        engine = std::make_unique<Engine>(registry, *resources, *prefs, options);
        if (!engine->Launch("Vesmara")) std::abort();
        engine->Step();
    }
    // The engine goes first, while its folder still exists. The error-code form of remove_all
    // keeps a failed clean-up from throwing out of the destructor.
    ~Run() {
        engine.reset();
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // Looks the instance up on each call instead of keeping a pointer, and treats a vanished world
    // as a failure of the input.
    VesmaraScene& World() {
        VesmaraScene* w = VesmaraScene::Instance();
        if (!w) std::abort();
        return *w;
    }
    LocationManager& Manager() {
        LocationManager* m = LocationManager::Instance();
        if (!m) std::abort();
        return *m;
    }

    // The engine outlives each input, so whatever an input can change has to be put back here.
    // Otherwise a result would depend on earlier inputs and a crash would not repeat from its own
    // input alone. The service settings and the old fix are replaced before the avatar is put
    // back.
    void Reset() {
        engine->Location().HostSetBehaviour(LocationStartBehaviour::Ready);
        engine->Location().HostSetData(LocationData{});
        Manager().StopLocation();
        VesmaraScene& w = World();
        w.SetFPSMode();
        w.WarpPos({0, 3, 0});
        // Set directly as well, so the start does not depend on what WarpPos does with the target.
        w.targetPosition = {0, 3, 0};
        engine->Out().Drain();
    }

    // Takes longitude first, as x, while LocationData lists latitude first; the swap happens here
    // and nowhere else. The stamp rises before use, so the first fix carries 1.0.
    void Fix(float longitude, float latitude) {
        stamp += 1.0;
        engine->Location().HostSetData({latitude, longitude, 0.0f, 5.0f, stamp});
    }

    // Holds in every mode and service state, unlike the zone rule, so it runs after each action
    // even when no step was taken.
    void CheckFinite() {
        VesmaraScene& w = World();
        if (!Finite(w.Owner().GetTransform().localPosition) || !Finite(w.targetPosition))
            std::abort();
    }
};

// Reads operands; past the end every read gives 0.
class Bytes {
public:
    // Keeps only the pointer, so the input must outlive the reader.
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool More() const { return at_ < size_; }
    uint8_t U8() { return at_ < size_ ? data_[at_++] : 0; }
    int16_t I16() { return static_cast<int16_t>(static_cast<uint16_t>(U8() | (U8() << 8))); }
    uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
    // Assembles the bits lowest byte first, so 00 00 80 3F gives 1.0. Copying the bits with memcpy
    // lets any pattern through, including NaN, infinities and denormals.
    float F32() {
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(U8()) << (8 * i);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

float Special(uint8_t k) {
    constexpr float kValues[] = {std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 1e30f,
                                 -1e30f,
                                 std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::denorm_min(),
                                 0.0f,
                                 -0.0f,
                                 180.0f,
                                 -180.0f,
                                 90.0f,
                                 -90.0f,
                                 130.51517f,
                                 33.5146f};
    // Wraps around the 15 entries, so any byte is a valid choice: 0 and 15 both give NaN, 14 gives
    // the last entry.
    return kValues[k % (sizeof kValues / sizeof kValues[0])];
}

}  // namespace

// The world is built on the first call and reused, since launching it for each input would be
// slow. Each input is then reset, played action by action and checked after each one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Run run;
    run.Reset();
    Bytes in(data, size);
    const glm::vec2 reference = run.Manager().POS_SeidenCenter;
    // The cap bounds the time a long input can take; bytes after the 256th action are ignored. An
    // action whose operands run out still runs, with zeros in their place.
    for (int actions = 0; in.More() && actions < 256; ++actions) {
        VesmaraScene& world = run.World();
        // Opcodes 0 to 9 have their own case and 10 falls to the default, so byte 21 means a warp
        // into the enable area.
        switch (in.U8() % 11) {
            case 0: {  // a fix near the site: up to about 140 units of x and 190 of z away
                // The operand spans -32768 to 32767, which makes the offset at most about 0.0016
                // degrees either way.
                const float east = static_cast<float>(in.I16()) * 5e-8f;
                const float north = static_cast<float>(in.I16()) * 5e-8f;
                run.Fix(reference.x + east, reference.y + north);
                break;
            }
            case 1: {  // anywhere on the globe
                // Dividing by 65535 rather than 65536 lets the operand reach both ends: 0 gives
                // -180 and 65535 gives about 180.
                const float lon = -180.0f + static_cast<float>(in.U16()) * (360.0f / 65535.0f);
                const float lat = -90.0f + static_cast<float>(in.U16()) * (180.0f / 65535.0f);
                run.Fix(lon, lat);
                break;
            }
            case 2: {
                // Read into a variable first because C++ does not fix the order in which arguments
                // are evaluated. This way the longitude byte comes first under any compiler, and a
                // saved input keeps its meaning.
                const float lon = Special(in.U8());
                run.Fix(lon, Special(in.U8()));
                break;
            }
            case 3: {
                const float lon = in.F32();
                run.Fix(lon, in.F32());
                break;
            }
            case 4:
                run.engine->Location().HostSetData(LocationData{});
                break;
            case 5: {
                // Gives 1 to 8 frames: byte 7 runs eight, byte 8 runs one. ZoneCheck tests the
                // avatar within each.
                const int frames = 1 + in.U8() % 8;
                for (int i = 0; i < frames; ++i) run.engine->Step();
                break;
            }
            case 6: {  // a fixed step on its own, checked like the engine's
                world.OnFixedStep();
                // Calling the world directly bypasses ZoneCheck, so its condition is repeated here
                // and the two must stay alike.
                if (world.charactorController->Enabled() && world.Root3D->ActiveInHierarchy() &&
                    ServiceReady(*run.engine) && !Allowed(world.Owner().WorldPosition()))
                    std::abort();
                break;
            }
            case 7:
                switch (in.U8() % 3) {
                    case 0:
                        world.SetFPSMode();
                        break;
                    case 1:
                        world.SetFukanMode();
                        break;
                    default:
                        world.CameraOff();
                        break;
                }
                break;
            case 8:
                // Only finiteness is checked after a warp. The zone is tested at the next fixed
                // step, which is where the world has to have put the avatar right.
                world.WarpGPS();
                break;
            case 9:
                switch (in.U8() % 3) {
                    case 0:
                        run.engine->Location().HostSetBehaviour(LocationStartBehaviour::Ready);
                        run.Manager().StopLocation();
                        break;
                    case 1:
                        // The behaviour is set before StartLocation so that the restart runs under
                        // it. While the service is initializing or failed, the zone rule is
                        // suspended but the finite check still applies.
                        run.engine->Location().HostSetBehaviour(LocationStartBehaviour::Slow, 0.1);
                        run.Manager().StopLocation();
                        run.Manager().StartLocation(5, 1);
                        break;
                    default:
                        run.engine->Location().HostSetBehaviour(LocationStartBehaviour::Failed);
                        run.Manager().StopLocation();
                        run.Manager().StartLocation(5, 1);
                        break;
                }
                break;
            default: {
                // Covers -327.68 to 327.67 on both axes, well past the enable boxes, so the warp
                // is also asked for points outside them. The height stays at 3, within the boxes'
                // 0 to 10.
                const float x = static_cast<float>(in.I16()) / 100.0f;
                world.WarpEnableArea({x, 3.0f, static_cast<float>(in.I16()) / 100.0f});
                break;
            }
        }
        run.CheckFinite();
    }
    run.engine->Out().Drain();
    return 0;
}
