/*
 * Carries out state changes of scene objects and components: switching them on and off, moving
 * objects in the tree, adding components and building world matrices. activeSelf_ is an object's
 * own flag, while activeInHierarchy_ also depends on its parents and decides whether enable steps
 * run. For an attached object, a change of the effective state goes to the engine, which handles
 * the whole tree below it. World matrices are built on demand, parent first.
 */
#include "platform/object.h"

#include <atomic>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <type_traits>

#include "platform/binding.h"
#include "platform/engine.h"

namespace vesmara {

namespace {

static_assert(std::is_trivially_copyable_v<Transform> && sizeof(Transform) == 10 * sizeof(float),
              "Transform is compared bit for bit: ten floats, no padding");

// Comparing bits means 0.0 and -0.0 count as a change, while a NaN with the same bits counts as
// unchanged.
bool SameBits(const Transform& a, const Transform& b) {
    return std::memcmp(&a, &b, sizeof(Transform)) == 0;
}

// Stamps of matrix builds, unique across every engine and thread of the process.
std::atomic<uint64_t> nextWorldStamp{1};

}  // namespace

ObjectRef::ObjectRef(const std::shared_ptr<SceneObject>& object) : weak_(object), raw_(object.get()) {}

ObjectRef::ObjectRef(SceneObject* object) {
    if (object) {
        weak_ = object->self_;
        raw_ = object;
    }
}

// --- Component ---

const std::string& Component::TypeName() const { return type_->name; }

// On an inactive owner, or before creation, only the flag is stored and no step runs.
void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // This comes before the early return below, so the engine is told even when the owner is
    // inactive.
    if (enabled && owner_) owner_->GetEngine().StartsMayBeDue();
    if (!owner_ || !owner_->ActiveInHierarchy() || !created_ || destroyed_) return;
    // Enable and disable steps come in pairs.
    if (enabled && !enabledCalled_) {
        // Set before the call, so an OnEnable that disables its own component still gets the
        // matching OnDisable.
        enabledCalled_ = true;
        OnEnable();
    } else if (!enabled && enabledCalled_) {
        enabledCalled_ = false;
        OnDisable();
    }
}

// Runs only when a type has no override; the first call marks this component as having no such
// step.
void Component::OnFixedStep() {
    noFixedStep_ = true;
    if (owner_) owner_->GetEngine().StepsMayHaveChanged();
}

void Component::OnFrame() {
    noFrameStep_ = true;
    if (owner_) owner_->GetEngine().StepsMayHaveChanged();
}

// Needs an owner, and so do the task and delayed-call methods below, which go through it.
Engine& Component::GetEngine() const { return owner_->GetEngine(); }

void Component::StartTask(FrameTask task) { GetEngine().StartTask(*this, std::move(task)); }
void Component::StopAllTasks() { GetEngine().StopTasks(*this); }
void Component::Invoke(std::string_view operation, float seconds) {
    GetEngine().Invoke(*this, operation, seconds);
}
void Component::CancelInvoke() { GetEngine().CancelInvokes(*this); }

// --- SceneObject ---

SceneObject::SceneObject(Engine& engine, std::string name) : engine_(&engine), name_(std::move(name)) {}

SceneObject::~SceneObject() = default;

void SceneObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    if (!attached_) return;
    bool parentActive = parent_ ? parent_->activeInHierarchy_ : true;
    bool now = active && parentActive;
    // Under an inactive parent the effective state stays false, so switching the object on here
    // only records the flag.
    if (now == activeInHierarchy_) return;
    if (now)
        engine_->ActivateTree(*this);
    else
        engine_->DeactivateTree(*this);
}

// Does nothing when the parent is unchanged, is the object itself or lies below it. Without
// keepWorldPlacement the local transform stays as it is, so the object takes its place relative to
// the new parent.
void SceneObject::SetParent(SceneObject* parent, bool keepWorldPlacement) {
    if (parent == parent_ || parent == this) return;
    for (SceneObject* p = parent; p; p = p->parent_)
        if (p == this) return;  // would make a cycle
    // Read before detaching, because the matrix depends on the old parent.
    glm::mat4 world = LocalToWorld();
    // Keeps the object alive while it is in no list: the old parent's entry may be the last other
    // owner.
    std::shared_ptr<SceneObject> self = self_.lock();
    if (!self) return;
    if (parent_)
        parent_->RemoveChild(this);
    else if (attached_)
        engine_->DetachRoot(this);
    parent_ = nullptr;
    if (keepWorldPlacement) {
        glm::mat4 parentWorld = parent ? parent->LocalToWorld() : glm::mat4(1.0f);
        // From world = parentWorld * local. With a parent moved to x = 10 and the object at world
        // x = 12, local x becomes 2. The column lengths below give the scale, and dividing by them
        // leaves the rotation.
        glm::mat4 local = glm::inverse(parentWorld) * world;
        transform_.localPosition = glm::vec3(local[3]);
        glm::vec3 sx(local[0]), sy(local[1]), sz(local[2]);
        transform_.localScale = {glm::length(sx), glm::length(sy), glm::length(sz)};
        glm::mat3 rot(sx / transform_.localScale.x, sy / transform_.localScale.y,
                      sz / transform_.localScale.z);
        transform_.localRotation = glm::quat_cast(rot);
    }
    bool wasActive = activeInHierarchy_;
    if (parent) {
        parent->children_.push_back(self);
        parent_ = parent;
        screenId_ = parent->screenId_;
    } else if (attached_) {
        engine_->AddRoot(self);
    }
    bool now = activeSelf_ && (!parent || parent->activeInHierarchy_);
    // Steps run only if the effective state differs, as when an active object moves under an
    // inactive parent.
    if (attached_ && now != wasActive) {
        activeInHierarchy_ = wasActive;
        if (now)
            engine_->ActivateTree(*this);
        else
            engine_->DeactivateTree(*this);
    }
}

void SceneObject::RemoveChild(SceneObject* child) {
    std::erase_if(children_, [child](const auto& c) { return c.get() == child; });
}

// Empty pieces are skipped, so "A//B" finds the same as "A/B" and an empty path gives this object.
// Among children of equal name the first one not marked for destruction wins.
SceneObject* SceneObject::FindChild(std::string_view path) const {
    const SceneObject* at = this;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view piece = path.substr(start, end - start);
        if (!piece.empty()) {
            const SceneObject* next = nullptr;
            for (const auto& c : at->children_)
                if (!c->destroyRequested_ && c->name_ == piece) {
                    next = c.get();
                    break;
                }
            if (!next) return nullptr;
            at = next;
        }
        // After the last piece this passes path.size() and ends the loop: "A/B" starts at 0, 2,
        // then 4.
        start = end + 1;
    }
    return const_cast<SceneObject*>(at);
}

std::string SceneObject::Path() const {
    return parent_ ? parent_->Path() + "/" + name_ : name_;
}

const glm::mat4& SceneObject::World() const {
    // The parent is brought up to date first; its stamp changes with every rebuild, and a
    // change of parent shows as another stamp (0 for none), so a kept matrix stays valid only
    // while the whole chain above it is unchanged. Equal bits give equal products, so a kept
    // matrix is exactly the one a rebuild would make.
    const glm::mat4* parentWorld = parent_ ? &parent_->World() : nullptr;
    const uint64_t parentStamp = parent_ ? parent_->worldStamp_ : 0;
    if (worldStamp_ != 0 && parentStamp == parentStamp_ && SameBits(transform_, worldFrom_))
        return world_;
    const glm::mat4 m = glm::translate(glm::mat4(1.0f), transform_.localPosition) *
                        glm::mat4_cast(transform_.localRotation) *
                        glm::scale(glm::mat4(1.0f), transform_.localScale);
    world_ = parentWorld ? *parentWorld * m : m;
    worldFrom_ = transform_;
    parentStamp_ = parentStamp;
    // Relaxed order is enough, since stamps need only be unique. Counting from 1 keeps 0 free for
    // "never built".
    worldStamp_ = nextWorldStamp.fetch_add(1, std::memory_order_relaxed);
    return world_;
}

glm::vec3 SceneObject::WorldPosition() const { return glm::vec3(World()[3]); }

// Multiplies the rotations up the chain instead of reading the matrix, so scale has no part in it.
glm::quat SceneObject::WorldRotation() const {
    return parent_ ? parent_->WorldRotation() * transform_.localRotation : transform_.localRotation;
}

void SceneObject::SetWorldPosition(glm::vec3 position) {
    if (!parent_) {
        transform_.localPosition = position;
        return;
    }
    // With a parent at x = 10 and scale 2, world x = 14 becomes local x = 2.
    glm::mat4 inv = glm::inverse(parent_->LocalToWorld());
    transform_.localPosition = glm::vec3(inv * glm::vec4(position, 1.0f));
}

void SceneObject::SetWorldRotation(glm::quat rotation) {
    transform_.localRotation =
        parent_ ? glm::inverse(parent_->WorldRotation()) * rotation : rotation;
}

// Matches the exact type name, so a base type's name does not find a derived component.
Component* SceneObject::GetComponentByType(std::string_view typeName) const {
    for (const auto& c : components_)
        if (!c->Destroyed() && c->TypeName() == typeName) return c.get();
    return nullptr;
}

// The component keeps a pointer to type, which must therefore outlive it. A type without a factory
// gives nullptr.
Component* SceneObject::AddComponentByType(const TypeInfo& type) {
    if (!type.factory) return nullptr;
    std::shared_ptr<Component> c = type.factory();
    // Owner, type and self are set before any step runs, since OnCreate may use them.
    c->owner_ = this;
    c->type_ = &type;
    c->self_ = c;
    components_.push_back(c);
    Component* raw = c.get();
    if (attached_) {
        engine_->RegisterComponent(*raw);
        if (activeInHierarchy_) {
            raw->created_ = true;
            raw->OnCreate();
            // Checked again because OnCreate may have disabled or destroyed the component or
            // deactivated its object.
            if (raw->enabled_ && !raw->destroyed_ && activeInHierarchy_) {
                raw->enabledCalled_ = true;
                raw->OnEnable();
            }
        }
    }
    return raw;
}

}  // namespace vesmara
