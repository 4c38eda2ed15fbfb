// Handler bindings: a button's press (or a toggle's change) bound by name to a public
// operation of a component on a target object, resolved when the screen data loads.
#pragma once

#include <functional>
#include <string>

#include "platform/binding.h"

namespace vesmara {

struct HandlerBinding {
    Ref<Component> target;  // the component that has the handler
    std::string handler;    // its name, as the screen data spells it
    const std::function<void(Component&)>* call = nullptr;

    void Invoke() const {
        if (Component* c = target.Get(); c && call) (*call)(*c);
    }
};

template <>
struct FieldTraits<HandlerBinding> {
    // {"target": "<object id>", "handler": "OnVRStartButton"}
    static bool FromJson(const nlohmann::json& j, HandlerBinding& out, LinkContext& ctx) {
        if (!j.is_object() || !j.contains("target") || !j.contains("handler") ||
            !j["handler"].is_string()) {
            ctx.Fail("expected {\"target\": object id, \"handler\": name}");
            return false;
        }
        out.handler = j["handler"].get<std::string>();
        ctx.LinkObject(j["target"], [&out](SceneObject* o) -> std::string {
            for (const auto& c : o->Components())
                if (auto* fn = c->Type().FindHandler(out.handler)) {
                    out.target = Ref<Component>(c.get());
                    out.call = fn;
                    return "";
                }
            return "unknown handler \"" + out.handler + "\" on \"" + o->Name() + "\"";
        });
        return true;
    }
    static bool FromWords(std::span<const std::string>, HandlerBinding&, std::string& err) {
        return err = "handlers cannot be set from a script", false;
    }
    static bool Matches(const HandlerBinding& v, std::span<const std::string> w) {
        return w.size() == 1 && w[0] == v.handler;
    }
    static std::string Describe(const HandlerBinding& v) { return v.handler; }
};

}  // namespace vesmara
