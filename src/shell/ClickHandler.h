// ClickHandler: a tap on any interface element raised as an event that carries the element.
//
// - A tap is a touch that goes down and comes up on the element, where the element is the
//   first one with a click handler, button or toggle at or above the object hit; a touch that
//   drags a scroll view on its way is no tap.
// - Listeners added by code receive the element's object; handlers named in the screen data
//   take no argument and run first.
#pragma once

#include <functional>
#include <vector>

#include "platform/handler.h"
#include "platform/object.h"
#include "shell/PointerEvents.h"

namespace vesmara {

class ClickEvent {
public:
    using Listener = std::function<void(SceneObject*)>;

    std::vector<HandlerBinding> bound;  // from the screen data

    void AddListener(Listener listener) { listeners_.push_back(std::move(listener)); }
    void RemoveAllListeners() { listeners_.clear(); }
    void Invoke(SceneObject* element) const;

private:
    std::vector<Listener> listeners_;
};

template <>
struct FieldTraits<ClickEvent> {
    // The handlers, as a button's "onClick" lists them.
    static bool FromJson(const nlohmann::json& j, ClickEvent& out, LinkContext& ctx) {
        return FieldTraits<std::vector<HandlerBinding>>::FromJson(j, out.bound, ctx);
    }
    static bool FromWords(std::span<const std::string>, ClickEvent&, std::string& err) {
        return err = "click handlers cannot be set from a script", false;
    }
    static bool Matches(const ClickEvent& v, std::span<const std::string> w) {
        return FieldTraits<std::vector<HandlerBinding>>::Matches(v.bound, w);
    }
    static std::string Describe(const ClickEvent& v) {
        return FieldTraits<std::vector<HandlerBinding>>::Describe(v.bound);
    }
};

class ClickHandler : public Component {
public:
    ClickEvent clickHandler;

    void OnFrame() override;
    void OnPointerClick(const PointerEventData& eventData);  // raises clickHandler with Owner()
    void AddClickHandler(ClickEvent::Listener handler);

    static void Describe(Binding<ClickHandler>& b);

private:
    // The finger that went down on this element, if any.
    int finger = -1;
    bool overScrollView = false;
    glm::vec2 fingerStart{0.0f};
};

// The object that takes a tap at `point`: the first with an enabled ClickHandler, Button or
// Toggle at or above the hit object; null when there is none.
SceneObject* ClickTargetAt(Engine& engine, glm::vec2 point);

}  // namespace vesmara
