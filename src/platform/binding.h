// Binding: the one door from data and scripts to code.
//
// Each component type lists, in one static Describe(Binding<T>&), the fields that screen data
// may set, the handlers that buttons and delayed calls may name, and the operations and
// queries that visit scripts may reach:
//
//   static void Describe(Binding<HomeScene>& b) {
//       BaseSceneBehaviour::Describe(b);
//       b.Field("panel", &HomeScene::panel);
//       b.Handler("OnVRStartButton", &HomeScene::OnVRStartButton);
//   }
//
// A Registry holds every type by name; main registers them folder by folder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/field_traits.h"
#include "platform/object.h"

namespace vesmara {

// Words of a script call: typed access with an error for the first bad word.
class ScriptArgs {
public:
    explicit ScriptArgs(std::span<const std::string> words) : words_(words) {}
    size_t Count() const { return words_.size(); }
    int32_t Int(size_t i, int32_t fallback = 0);
    float Float(size_t i, float fallback = 0.0f);
    bool Bool(size_t i, bool fallback = false);
    std::string Text(size_t i, std::string fallback = "");
    std::string Rest(size_t from) const;  // words from `from` on, joined by single spaces
    const std::string& Error() const { return error_; }

private:
    std::span<const std::string> words_;
    std::string error_;
};

struct FieldAccess {
    std::string name;
    bool writable = true;  // false for queries
    std::function<bool(Component*, const nlohmann::json&, LinkContext&)> fromJson;
    std::function<bool(Component*, std::span<const std::string>, std::string& error)> assign;
    std::function<bool(Component*, std::span<const std::string>)> matches;
    std::function<std::string(Component*)> describe;
    std::function<SceneObject*(Component*)> object;  // for object and component references
};

struct OperationInfo {
    std::string name;
    // Returns an error text, empty on success. The component is null for static classes.
    std::function<std::string(Component*, ScriptArgs&)> call;
};

// Hashes names so that a string_view finds a std::string key without making one: delayed calls
// look their handler up by name every time they are asked for.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept {
        return std::hash<std::string_view>{}(s);
    }
};

struct TypeInfo {
    std::string name;
    std::function<std::shared_ptr<Component>()> factory;  // empty for static classes
    std::vector<FieldAccess> fields;
    std::unordered_map<std::string, std::function<void(Component&)>, NameHash, std::equal_to<>>
        handlers;
    std::vector<OperationInfo> operations;
    std::vector<std::function<void()>> resetHooks;  // static state back to its first value

    const FieldAccess* FindField(std::string_view field) const;
    const OperationInfo* FindOperation(std::string_view op) const;
    const std::function<void(Component&)>* FindHandler(std::string_view handler) const;
    bool IsStatic() const { return !factory; }
};

template <class T>
class Binding {
public:
    explicit Binding(TypeInfo& info) : info_(info) {}

    template <class Owner, class F>
    Binding& Field(std::string name, F Owner::*member) {
        FieldAccess f;
        f.name = std::move(name);
        f.fromJson = [member](Component* c, const nlohmann::json& j, LinkContext& ctx) {
            return FieldTraits<F>::FromJson(j, Self(c)->*member, ctx);
        };
        f.assign = [member](Component* c, std::span<const std::string> w, std::string& err) {
            return FieldTraits<F>::FromWords(w, Self(c)->*member, err);
        };
        f.matches = [member](Component* c, std::span<const std::string> w) {
            return FieldTraits<F>::Matches(Self(c)->*member, w);
        };
        f.describe = [member](Component* c) { return FieldTraits<F>::Describe(Self(c)->*member); };
        if constexpr (requires(const F& v) { FieldTraits<F>::ObjectOf(v); })
            f.object = [member](Component* c) { return FieldTraits<F>::ObjectOf(Self(c)->*member); };
        Replace(std::move(f));
        return *this;
    }

    // A read-only value for scripts: a public query without arguments.
    template <class Fn>
    Binding& Query(std::string name, Fn fn) {
        using R = std::decay_t<std::invoke_result_t<Fn, T&>>;
        FieldAccess f;
        f.name = std::move(name);
        f.writable = false;
        f.matches = [fn](Component* c, std::span<const std::string> w) {
            return FieldTraits<R>::Matches(std::invoke(fn, *Self(c)), w);
        };
        f.describe = [fn](Component* c) { return FieldTraits<R>::Describe(std::invoke(fn, *Self(c))); };
        Replace(std::move(f));
        return *this;
    }

    // A public operation without arguments: a button or delayed-call target, also callable.
    template <class Owner>
    Binding& Handler(std::string name, void (Owner::*fn)()) {
        info_.handlers[name] = [fn](Component& c) { (static_cast<T&>(c).*fn)(); };
        return Operation(std::move(name), [fn](T& t, ScriptArgs&) { (t.*fn)(); });
    }

    // An operation scripts may call with arguments: fn(T&, ScriptArgs&).
    template <class Fn>
    Binding& Operation(std::string name, Fn fn) {
        OperationInfo op;
        op.name = std::move(name);
        op.call = [fn](Component* c, ScriptArgs& args) -> std::string {
            std::invoke(fn, *Self(c), args);
            return args.Error();
        };
        for (auto& existing : info_.operations)
            if (existing.name == op.name) {
                existing = std::move(op);
                return *this;
            }
        info_.operations.push_back(std::move(op));
        return *this;
    }

private:
    static T* Self(Component* c) { return static_cast<T*>(c); }
    void Replace(FieldAccess f) {
        for (auto& existing : info_.fields)
            if (existing.name == f.name) {
                existing = std::move(f);
                return;
            }
        info_.fields.push_back(std::move(f));
    }
    TypeInfo& info_;
};

// A static class reached by scripts (TextManager): operations and values without an instance.
class StaticBinding {
public:
    explicit StaticBinding(TypeInfo& info) : info_(info) {}
    template <class Fn>
    StaticBinding& Operation(std::string name, Fn fn) {  // fn(ScriptArgs&)
        OperationInfo op;
        op.name = std::move(name);
        op.call = [fn](Component*, ScriptArgs& args) -> std::string {
            fn(args);
            return args.Error();
        };
        info_.operations.push_back(std::move(op));
        return *this;
    }
    template <class Fn>
    StaticBinding& Query(std::string name, Fn fn) {  // fn() -> value
        using R = std::decay_t<std::invoke_result_t<Fn>>;
        FieldAccess f;
        f.name = std::move(name);
        f.writable = false;
        f.matches = [fn](Component*, std::span<const std::string> w) {
            return FieldTraits<R>::Matches(fn(), w);
        };
        f.describe = [fn](Component*) { return FieldTraits<R>::Describe(fn()); };
        info_.fields.push_back(std::move(f));
        return *this;
    }
    template <class F>
    StaticBinding& Field(std::string name, F* variable) {
        FieldAccess f;
        f.name = std::move(name);
        f.assign = [variable](Component*, std::span<const std::string> w, std::string& err) {
            return FieldTraits<F>::FromWords(w, *variable, err);
        };
        f.matches = [variable](Component*, std::span<const std::string> w) {
            return FieldTraits<F>::Matches(*variable, w);
        };
        f.describe = [variable](Component*) { return FieldTraits<F>::Describe(*variable); };
        info_.fields.push_back(std::move(f));
        return *this;
    }
    StaticBinding& Reset(std::function<void()> hook) {
        info_.resetHooks.push_back(std::move(hook));
        return *this;
    }

private:
    TypeInfo& info_;
};

class Registry {
public:
    template <class T>
    TypeInfo& Register(std::string name) {
        TypeInfo& info = Add(std::move(name), typeid(T));
        info.factory = [] { return std::static_pointer_cast<Component>(std::make_shared<T>()); };
        Binding<T> binding(info);
        T::Describe(binding);
        return info;
    }
    // A static class; describe(StaticBinding&) lists what scripts reach.
    TypeInfo& RegisterStatic(std::string name, const std::function<void(StaticBinding&)>& describe);

    const TypeInfo* Find(std::string_view name) const;
    const TypeInfo* Find(std::type_index type) const;
    template <class T>
    const TypeInfo& Of() const {
        const TypeInfo* info = Find(std::type_index(typeid(T)));
        if (!info) MissingType(typeid(T).name());
        return *info;
    }
    void ResetStatics() const;  // every type's reset hooks, at the start of a run
    std::vector<const TypeInfo*> All() const;

private:
    TypeInfo& Add(std::string name, std::type_index type);
    [[noreturn]] static void MissingType(const char* name);
    std::unordered_map<std::string, std::unique_ptr<TypeInfo>> byName_;
    std::unordered_map<std::type_index, TypeInfo*> byType_;
    std::vector<TypeInfo*> order_;
};

}  // namespace vesmara
