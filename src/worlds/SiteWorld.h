// SiteWorld<T>: what the three site worlds share. A site world is a component on the avatar
// object, whose parent is the site model's root, so the avatar's local position is a point of
// the model. Each frame it maps the newest fix into the model, moves the avatar toward it and
// answers which area the avatar or its target stands in.
//
// - Mapping: the reference point (Latitude, Longitude) sits at x = 0, z = 0; x grows westward,
//   z southward, the avatar stands at y = 3. Differences and scales are taken in double
//   precision and narrowed once: x = -float((lon - Longitude) * LongitudeScale).
// - Target: refreshed when the new model point is more than 3 units from the avatar.
// - Walk mode (controller enabled): jump onto the target beyond 10 units, snap below 0.5,
//   otherwise cover 30 % of the remaining distance this frame. Overview mode (controller
//   disabled): the avatar and the target sit on the model point.
// - Nothing moves without a fix, while the location service is not ready, or while Root3D is
//   hidden.
// - Area tests take world-space bounds of the box colliders on an area object itself; the
//   target is tested as it is (a local point), so the model root belongs at the world origin.
//
// T hooks (optional, hiding the defaults below): CorrectPath(fix) adjusts CurrentLatitude and
// CurrentLongitude before mapping; MayFollowTarget() may move the avatar itself and answer
// false to skip the walk-mode move.
//
// Sections: helpers · the template · inline definitions.
#pragma once

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <vector>

#include "platform/camera.h"
#include "platform/physics.h"
#include "positioning/LocationManager.h"
#include "positioning/SiteGeometry.h"
#include "shell/SingletonBehaviour.h"

namespace vesmara {

// --- Helpers ---

namespace world {

using BoxList = std::vector<Ref<BoxCollider>>;

inline constexpr float kAvatarHeight = 3.0f;
inline constexpr float kTargetRefreshUnits = 3.0f;  // a nearer model point keeps the target
inline constexpr float kJumpUnits = 10.0f;          // farther: the avatar jumps
inline constexpr float kSnapUnits = 0.5f;           // nearer: the avatar snaps
inline constexpr float kKeepShare = 0.7f;           // of the remaining distance, per frame

// The model point of a latitude and longitude, at height y.
glm::vec3 ModelPoint(double latitude, double longitude, double refLatitude, double refLongitude,
                     double latitudeScale, double longitudeScale, float y);
// One walk-mode move from `position` toward `target`: jump, snap or 30 % of the way.
glm::vec3 Approach(glm::vec3 position, glm::vec3 target);
// The box colliders on `area` itself (not its children), in their order; empty without area.
BoxList GatherBoxes(const ObjectRef& area);
// True when the world-space bounds of a live box of the list contain the point.
bool AnyBoxContains(const BoxList& boxes, glm::vec3 point);
void Show(SceneObject* object, bool shown);  // no-op for a missing object

// Overview framing for wide screens: above 2.3 the second size and position, above 2.1 the
// first ones, otherwise the camera keeps what it has.
struct Framing {
    float size;
    float size2;
    glm::vec3 top;
    glm::vec3 top2;
};
void FrameOverview(Camera& camera, float aspect, const Framing& framing);

}  // namespace world

// --- The template ---

template <class T>
class SiteWorld : public SingletonBehaviour<T> {
public:
    // Layout (screen data).
    Ref<Camera> FPSCamera;    // walk camera
    Ref<Camera> FukanCamera;  // overview camera (orthographic)
    ObjectRef Root3D;         // the model; hidden while a panorama is shown
    ObjectRef EntryArea;      // holds the entry area's box colliders

    double Latitude;                 // reference point; replaced on start from LocationManager
    double Longitude;                //
    double CurrentLatitude = 0.0;    // last mapped position (after any path correction)
    double CurrentLongitude = 0.0;   //
    double LatitudeScale;            // model units per degree
    double LongitudeScale;           //
    glm::vec3 targetPosition{0.0f};  // local point the avatar moves toward
    Ref<CharacterController> charactorController;  // enabled: walk mode; found on start

    bool NowInEntry() const { return world::AnyBoxContains(entryColliders, AvatarWorld()); }
    bool TargetInEntry() const { return world::AnyBoxContains(entryColliders, targetPosition); }

    // Puts the avatar on the current fix's model point at once, keeping its height; no path
    // correction, target unchanged. Nothing without a fix.
    void WarpGPS();
    void WarpPos(glm::vec3 pos) { this->Owner().GetTransform().localPosition = pos; }
    void CameraOff();   // hides both cameras and Root3D
    void SetFPSMode();  // walk mode

    void OnFrame() override;
    void OnDestroy() override { SingletonBehaviour<T>::Record(nullptr); }

protected:
    SiteWorld(double latitude, double longitude, double latitudeScale, double longitudeScale)
        : Latitude(latitude),
          Longitude(longitude),
          LatitudeScale(latitudeScale),
          LongitudeScale(longitudeScale) {}

    // Start steps every world shares: the reference point (kept when there is no manager),
    // the instance record, the controller and the entry boxes.
    void StartWorld(const glm::vec2* reference);
    // Overview mode, framed when `framing` is given.
    void EnterOverview(const world::Framing* framing, float aspect);

    bool WalkMode() const { return charactorController && charactorController->Enabled(); }
    bool Root3DShown() const { return Root3D && Root3D->ActiveInHierarchy(); }
    glm::vec3 AvatarWorld() const { return this->Owner().WorldPosition(); }
    glm::vec3& AvatarLocal() { return this->Owner().GetTransform().localPosition; }
    glm::vec3 MapFix(double latitude, double longitude, float y) const {
        return world::ModelPoint(latitude, longitude, Latitude, Longitude, LatitudeScale,
                                 LongitudeScale, y);
    }
    // The manager's fix when the service is ready, Root3D is shown and there is a fix.
    bool TakeFix(glm::vec2& fix);

    // Hook defaults.
    void CorrectPath(glm::vec2) {}
    bool MayFollowTarget() { return true; }

    // Registers what every world shares. Kanzeonji's reference and scales are fixed: scripts
    // read them, screen data cannot set them.
    static void DescribeWorld(Binding<T>& b, bool referenceFromScreen);

    world::BoxList entryColliders;
};

// --- Inline definitions ---

template <class T>
void SiteWorld<T>::StartWorld(const glm::vec2* reference) {
    if (reference) {
        Latitude = static_cast<double>(reference->y);
        Longitude = static_cast<double>(reference->x);
    }
    SingletonBehaviour<T>::Record(static_cast<T*>(this));
    charactorController =
        Ref<CharacterController>(this->Owner().template GetComponent<CharacterController>());
    entryColliders = world::GatherBoxes(EntryArea);
}

template <class T>
bool SiteWorld<T>::TakeFix(glm::vec2& fix) {
    LocationManager* manager = LocationManager::Instance();
    if (!manager || !manager->LocationEnable()) return false;
    if (!Root3DShown()) return false;
    fix = manager->GetLocation();
    if (!site::FixPresent(fix)) return false;
    CurrentLatitude = static_cast<double>(fix.y);
    CurrentLongitude = static_cast<double>(fix.x);
    return true;
}

template <class T>
void SiteWorld<T>::OnFrame() {
    glm::vec2 fix;
    if (!TakeFix(fix)) return;
    T& self = static_cast<T&>(*this);
    self.CorrectPath(fix);
    const glm::vec3 p = MapFix(CurrentLatitude, CurrentLongitude, world::kAvatarHeight);
    if (glm::distance(AvatarLocal(), p) > world::kTargetRefreshUnits) targetPosition = p;
    targetPosition.y = world::kAvatarHeight;
    if (WalkMode()) {
        if (!self.MayFollowTarget()) return;
        AvatarLocal() = world::Approach(AvatarLocal(), targetPosition);
    } else {
        targetPosition = p;
        AvatarLocal() = p;
    }
}

template <class T>
void SiteWorld<T>::WarpGPS() {
    LocationManager* manager = LocationManager::Instance();
    if (!manager) return;
    const glm::vec2 fix = manager->GetLocation();
    if (!site::FixPresent(fix)) return;
    CurrentLatitude = static_cast<double>(fix.y);
    CurrentLongitude = static_cast<double>(fix.x);
    AvatarLocal() = MapFix(CurrentLatitude, CurrentLongitude, AvatarLocal().y);
}

template <class T>
void SiteWorld<T>::CameraOff() {
    world::Show(FPSCamera ? &FPSCamera->Owner() : nullptr, false);
    world::Show(FukanCamera ? &FukanCamera->Owner() : nullptr, false);
    world::Show(Root3D.Get(), false);
}

template <class T>
void SiteWorld<T>::SetFPSMode() {
    world::Show(FPSCamera ? &FPSCamera->Owner() : nullptr, true);
    world::Show(FukanCamera ? &FukanCamera->Owner() : nullptr, false);
    if (charactorController) charactorController->SetEnabled(true);
    world::Show(Root3D.Get(), true);
}

template <class T>
void SiteWorld<T>::EnterOverview(const world::Framing* framing, float aspect) {
    world::Show(FPSCamera ? &FPSCamera->Owner() : nullptr, false);
    if (framing && FukanCamera) world::FrameOverview(*FukanCamera, aspect, *framing);
    world::Show(FukanCamera ? &FukanCamera->Owner() : nullptr, true);
    world::Show(Root3D.Get(), true);
    if (charactorController) charactorController->SetEnabled(false);
}

template <class T>
void SiteWorld<T>::DescribeWorld(Binding<T>& b, bool referenceFromScreen) {
    b.Field("FPSCamera", &SiteWorld::FPSCamera);
    b.Field("FukanCamera", &SiteWorld::FukanCamera);
    b.Field("Root3D", &SiteWorld::Root3D);
    b.Field("EntryArea", &SiteWorld::EntryArea);
    if (referenceFromScreen) {
        b.Field("Latitude", &SiteWorld::Latitude);
        b.Field("Longitude", &SiteWorld::Longitude);
        b.Field("LatitudeScale", &SiteWorld::LatitudeScale);
        b.Field("LongitudeScale", &SiteWorld::LongitudeScale);
    } else {
        b.Query("Latitude", [](T& w) { return w.Latitude; });
        b.Query("Longitude", [](T& w) { return w.Longitude; });
        b.Query("LatitudeScale", [](T& w) { return w.LatitudeScale; });
        b.Query("LongitudeScale", [](T& w) { return w.LongitudeScale; });
    }
    b.Field("CurrentLatitude", &SiteWorld::CurrentLatitude);
    b.Field("CurrentLongitude", &SiteWorld::CurrentLongitude);
    b.Field("targetPosition", &SiteWorld::targetPosition);
    b.Field("charactorController", &SiteWorld::charactorController);
    b.Query("entryColliders", [](T& w) { return w.entryColliders; });
    b.Query("NowInEntry", [](T& w) { return w.NowInEntry(); });
    b.Query("TargetInEntry", [](T& w) { return w.TargetInEntry(); });
    b.Handler("WarpGPS", &SiteWorld::WarpGPS);
    b.Handler("CameraOff", &SiteWorld::CameraOff);
    b.Handler("SetFPSMode", &SiteWorld::SetFPSMode);
    b.Operation("WarpPos", [](T& w, ScriptArgs& a) {
        w.WarpPos({a.Float(0), a.Float(1), a.Float(2)});
    });
}

}  // namespace vesmara
