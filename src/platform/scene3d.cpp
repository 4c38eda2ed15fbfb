/*
 * Gives cameras, box colliders, character controllers and audio sources their behaviour and their
 * named fields. Collider queries take world points and use the owner's transform at the time of
 * the call, so a moved object needs no refresh step. AudioSource plays nothing itself: it counts
 * the start and emits a message.
 */
#include <array>

#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/physics.h"

namespace vesmara {

std::span<const EnumEntry> EnumEntries(CameraClear) {
    static constexpr std::array<EnumEntry, 4> entries{
        {{"Skybox", 1}, {"SolidColor", 2}, {"Depth", 3}, {"Nothing", 4}}};
    return entries;
}

void Camera::Describe(Binding<Camera>& b) {
    b.Field("orthographic", &Camera::orthographic)
        .Field("orthographicSize", &Camera::orthographicSize)
        .Field("fieldOfView", &Camera::fieldOfView)
        .Field("nearClip", &Camera::nearClip)
        .Field("farClip", &Camera::farClip)
        .Field("depth", &Camera::depth)
        .Field("clearFlags", &Camera::clearFlags)
        .Field("background", &Camera::background)
        .Field("viewport", &Camera::viewport);
}

Bounds BoxCollider::WorldBounds() const {
    return vesmara::WorldBounds(center, size, Owner().LocalToWorld());
}

bool BoxCollider::ContainsPoint(glm::vec3 world) const {
    return ContainsPointOriented(center, size, Owner().LocalToWorld(), world);
}

glm::vec3 BoxCollider::ClosestPoint(glm::vec3 world) const {
    return ClosestPointOriented(center, size, Owner().LocalToWorld(), world);
}

void BoxCollider::Describe(Binding<BoxCollider>& b) {
    b.Field("center", &BoxCollider::center)
        .Field("size", &BoxCollider::size)
        .Field("isTrigger", &BoxCollider::isTrigger);
}

// The motion is added to the local position as given, so under a rotated or scaled parent it is
// not a world-space step. A disabled controller stays where it is.
void CharacterController::Move(glm::vec3 motion) {
    if (!Enabled()) return;
    Owner().GetTransform().localPosition += motion;
}

void CharacterController::Describe(Binding<CharacterController>& b) {
    b.Field("height", &CharacterController::height).Field("radius", &CharacterController::radius);
}

// Counts and emits even while already playing, so two calls give two messages whose "plays" differ
// by one.
void AudioSource::Play() {
    ++plays_;
    playing_ = true;
    GetEngine().Out().Emit("sound", {{"name", Owner().Name()}, {"clip", clip}, {"plays", plays_}});
}

// With playOnAwake set, each OnEnable call starts the clip, not just the first.
void AudioSource::OnEnable() {
    if (playOnAwake) Play();
}

void AudioSource::Describe(Binding<AudioSource>& b) {
    b.Field("clip", &AudioSource::clip)
        .Field("volume", &AudioSource::volume)
        .Field("playOnAwake", &AudioSource::playOnAwake)
        .Handler("Play", &AudioSource::Play)
        .Query("PlayCount", &AudioSource::PlayCount);
}

}  // namespace vesmara
