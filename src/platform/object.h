// Scene objects and components: the object trees that screens are made of.
//
// - A SceneObject has a name, an active flag, a parent and ordered children, a transform and
//   components. The engine owns every object; code holds weak references only.
// - ObjectRef and Ref<T> read as absent once their target is destroyed.
// - Component steps are virtual functions with empty defaults; the engine calls them in the
//   frame order written at the top of engine.h.
#pragma once

#include <cstdint>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/task.h"

namespace vesmara {

class Engine;
class SceneObject;
class Component;
struct TypeInfo;

// --- Weak references ---

class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(const std::shared_ptr<SceneObject>& object);  // NOLINT: implicit on purpose
    ObjectRef(SceneObject* object);                          // NOLINT: implicit on purpose
    SceneObject* Get() const { return weak_.expired() ? nullptr : raw_; }
    SceneObject* operator->() const { return Get(); }
    SceneObject& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const ObjectRef& other) const { return Get() == other.Get(); }

private:
    std::weak_ptr<SceneObject> weak_;
    SceneObject* raw_ = nullptr;
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(T* component);  // NOLINT: implicit on purpose; nullptr gives an empty ref
    T* Get() const { return weak_.expired() ? nullptr : raw_; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& other) const { return Get() == other.Get(); }

private:
    std::weak_ptr<Component> weak_;
    T* raw_ = nullptr;
};

// --- Transform ---

struct Transform {
    glm::vec3 localPosition{0.0f};
    glm::quat localRotation{1.0f, 0.0f, 0.0f, 0.0f};  // w, x, y, z
    glm::vec3 localScale{1.0f};
};

// --- Components ---

class Component {
public:
    virtual ~Component() = default;

    // Steps, each with an empty default. Creation runs when the object first becomes active;
    // start once before the first per-frame step; destroy when the component goes.
    // The defaults of the fixed and per-frame steps note that the component has none, and the
    // engine then stops calling them: an override never calls these two defaults.
    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnStart() {}
    virtual void OnFixedStep();
    virtual void OnFrame();
    virtual void OnDestroy() {}
    virtual void OnPause(bool paused) { (void)paused; }
    virtual void OnQuit() {}

    SceneObject& Owner() const { return *owner_; }
    const TypeInfo& Type() const { return *type_; }
    const std::string& TypeName() const;
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool IsActiveAndEnabled() const;  // inline below: the frame loop asks it of every component
    bool Destroyed() const { return destroyed_; }

    // Frame tasks and delayed calls, owned by this component.
    void StartTask(FrameTask task);
    void StopAllTasks();
    void Invoke(std::string_view operation, float seconds);  // a registered no-argument operation
    void CancelInvoke();

    Engine& GetEngine() const;
    const std::weak_ptr<Component>& WeakSelf() const { return self_; }

private:
    friend class SceneObject;
    friend class Engine;
    friend class ScreenBuilder;
    SceneObject* owner_ = nullptr;
    const TypeInfo* type_ = nullptr;
    std::weak_ptr<Component> self_;
    bool enabled_ = true;
    bool created_ = false;
    bool started_ = false;
    bool destroyed_ = false;
    bool enabledCalled_ = false;
    bool noFixedStep_ = false;  // the default fixed step ran: the type has none of its own
    bool noFrameStep_ = false;  // the same for the per-frame step
};

// --- Scene objects ---

class SceneObject {
public:
    SceneObject(Engine& engine, std::string name);
    ~SceneObject();
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);
    int ScreenId() const { return screenId_; }
    const std::string& TemplatePath() const { return templatePath_; }
    Engine& GetEngine() const { return *engine_; }

    // Tree
    SceneObject* Parent() const { return parent_; }
    const std::vector<std::shared_ptr<SceneObject>>& Children() const { return children_; }
    void SetParent(SceneObject* parent, bool keepWorldPlacement = false);  // nullptr: top level
    SceneObject* FindChild(std::string_view path) const;  // "A/B/C" below this object, by names
    std::string Path() const;                             // names from the top, joined by '/'

    // Transform. The local-to-world matrix is kept from call to call and rebuilt only when this
    // object's local transform (compared bit for bit) or a parent's matrix has changed since, so
    // writes through GetTransform() need no notice.
    Transform& GetTransform() { return transform_; }
    const Transform& GetTransform() const { return transform_; }
    glm::mat4 LocalToWorld() const { return World(); }
    glm::vec3 WorldPosition() const;
    glm::quat WorldRotation() const;
    void SetWorldPosition(glm::vec3 position);
    void SetWorldRotation(glm::quat rotation);

    // Components
    const std::vector<std::shared_ptr<Component>>& Components() const { return components_; }
    template <class T>
    T* GetComponent() const {
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->Destroyed()) return t;
        return nullptr;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    Component* GetComponentByType(std::string_view typeName) const;
    template <class T>
    T& AddComponent();  // created (and its creation step run) at once when the object is active
    Component* AddComponentByType(const TypeInfo& type);

private:
    friend class Engine;
    friend class Component;
    friend class ObjectRef;
    friend class ScreenBuilder;
    void RemoveChild(SceneObject* child);
    const glm::mat4& World() const;  // the kept matrix, rebuilt first when out of date

    Engine* engine_;
    std::string name_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool destroyRequested_ = false;
    bool dontDestroy_ = false;
    bool attached_ = false;  // part of the engine's loaded scene (false while being built)
    int screenId_ = 0;
    std::string templatePath_;
    SceneObject* parent_ = nullptr;
    std::weak_ptr<SceneObject> self_;
    std::vector<std::shared_ptr<SceneObject>> children_;
    std::vector<std::shared_ptr<Component>> components_;
    Transform transform_;

    // The kept local-to-world matrix and what it was built from.
    mutable glm::mat4 world_{1.0f};
    mutable Transform worldFrom_;       // this object's local transform at the build
    mutable uint64_t worldStamp_ = 0;   // unique to each build; 0: never built
    mutable uint64_t parentStamp_ = 0;  // the parent's stamp at the build; 0: no parent
};

// --- Inline definitions ---

inline bool Component::IsActiveAndEnabled() const {
    return enabled_ && !destroyed_ && owner_ && owner_->ActiveInHierarchy();
}

template <class T>
Ref<T>::Ref(T* component) {
    if (component) {
        weak_ = static_cast<Component*>(component)->WeakSelf();
        raw_ = component;
    }
}

template <class T>
T* SceneObject::GetComponentInChildren(bool includeInactive) const {
    if (includeInactive || activeInHierarchy_)
        if (T* t = GetComponent<T>()) return t;
    for (const auto& child : children_)
        if (T* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

}  // namespace vesmara

