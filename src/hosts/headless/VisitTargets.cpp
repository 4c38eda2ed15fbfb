/*
 * Turns the target words of a visit script into scene objects, or into an error text when nothing
 * matches. ResolveTarget tests the forms in order: a handler after '@', a numbered component, an
 * object field of a component, and last a plain object path. The field form goes through
 * SplitMember and FirstComponentOf. Failures are returned in the result's error string.
 */
#include "hosts/headless/VisitTargets.h"

#include "platform/ui.h"

namespace vesmara {

// Splits at the first dot, so "A.b.c" gives "A" and "b.c". Both halves must be non-empty; on false
// the outputs are left untouched.
bool SplitMember(std::string_view word, std::string& type, std::string& member) {
    const size_t dot = word.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == word.size()) return false;
    type = std::string(word.substr(0, dot));
    member = std::string(word.substr(dot + 1));
    return true;
}

// Prefers an active component and falls back to any live one. A static type returns with a null
// component and no error, so callers must test error, not component.
TypedComponent FirstComponentOf(Engine& engine, std::string_view typeName) {
    TypedComponent r;
    r.type = engine.Types().Find(typeName);
    if (!r.type) {
        r.error = "no type \"" + std::string(typeName) + "\"";
        return r;
    }
    if (r.type->IsStatic()) return r;
    auto active = engine.ComponentsOfType(typeName, true);
    if (!active.empty()) {
        r.component = active.front();
        return r;
    }
    auto live = engine.ComponentsOfType(typeName, false);
    if (!live.empty()) {
        r.component = live.front();
        return r;
    }
    r.error = "no live " + std::string(typeName);
    return r;
}

namespace {

// The first active and enabled button bound to the handler wins at once; the first inactive one is
// kept only as a fallback.
SceneObject* ByHandler(Engine& engine, std::string_view handler) {
    SceneObject* inactiveHit = nullptr;
    for (Component* c : engine.ComponentsOfType("Button", false)) {
        auto* b = static_cast<Button*>(c);
        for (const HandlerBinding& h : b->onClick) {
            if (h.handler != handler) continue;
            if (b->IsActiveAndEnabled()) return &b->Owner();
            if (!inactiveHit) inactiveHit = &b->Owner();
        }
    }
    return inactiveHit;
}

}  // namespace

TargetResult ResolveTarget(Engine& engine, std::string_view target) {
    TargetResult r;
    if (target.empty()) {
        r.error = "empty target";
        return r;
    }
    // The head names the starting object; the rest after '/' walks children by names. A head
    // that is neither a handler nor a type form is an object path as a whole.
    const size_t slash = target.find('/');
    std::string_view head = target.substr(0, slash);
    std::string_view rest =
        slash == std::string_view::npos ? std::string_view() : target.substr(slash + 1);
    SceneObject* start = nullptr;
    bool typed = false;
    if (head.starts_with('@')) {
        typed = true;
        start = ByHandler(engine, head.substr(1));
        // The error set in a typed branch is what the shared tail returns when start stays null.
        if (!start) r.error = "no button bound to " + std::string(head.substr(1));
    } else if (size_t hash = head.find('#');
               hash != std::string_view::npos && engine.Types().Find(head.substr(0, hash))) {
        typed = true;
        std::string_view type = head.substr(0, hash);
        // Numbers count from 0 over live components, inactive ones included: with 2 live, #1 is
        // the last and #2 fails.
        int64_t n = -1;
        if (!detail::ParseIntWord(head.substr(hash + 1), n) || n < 0) {
            r.error = "bad component number in " + std::string(head);
            return r;
        }
        auto live = engine.ComponentsOfType(type, false);
        if (static_cast<size_t>(n) < live.size())
            start = &live[static_cast<size_t>(n)]->Owner();
        else
            r.error = "only " + std::to_string(live.size()) + " live " + std::string(type);
    } else if (std::string type, member;
               SplitMember(head, type, member) && engine.Types().Find(type)) {
        typed = true;
        TypedComponent tc = FirstComponentOf(engine, type);
        // The type was already found in the condition above, so tc.type is not null here even when
        // tc.error is set.
        const FieldAccess* f = tc.type->FindField(member);
        if (!tc.error.empty()) {
            r.error = tc.error;
        } else if (!f || !f->object) {
            r.error = type + " has no object field \"" + member + "\"";
        } else if (!(start = f->object(tc.component))) {
            r.error = std::string(head) + " refers to no object";
        }
    }
    if (typed) {
        if (!start) return r;
        // A trailing slash leaves rest empty and so means the starting object itself.
        if (rest.empty()) {
            r.object = start;
            return r;
        }
        r.object = start->FindChild(rest);
        if (!r.object) r.error = "no \"" + std::string(rest) + "\" below " + start->Path();
        return r;
    }
    // The path form uses the whole target, slashes included, not just head.
    r.object = engine.Find(target);
    if (!r.object) r.object = engine.FindIncludingInactive(target);
    if (!r.object) r.error = "no object \"" + std::string(target) + "\"";
    return r;
}

}  // namespace vesmara
