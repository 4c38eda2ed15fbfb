// Targets of visit scripts: how a word names an object of the running guide.
//   @Handler     the active button bound to that handler
//   Type.field   the object a component's field refers to (first live component of Type)
//   Type#N       the object of the N-th live component of Type, from 0
//   Name, A/B/C  an object by name, or by path from a top-level object
// Each form may be followed by /Child/Path to reach a descendant by names.
#pragma once

#include <string>
#include <string_view>

#include "platform/engine.h"

namespace vesmara {

struct TargetResult {
    SceneObject* object = nullptr;
    std::string error;  // why nothing was found
};

TargetResult ResolveTarget(Engine& engine, std::string_view target);

// The first live component of a type (active ones first); null for a static class or none.
struct TypedComponent {
    const TypeInfo* type = nullptr;
    Component* component = nullptr;
    std::string error;
};
TypedComponent FirstComponentOf(Engine& engine, std::string_view typeName);

// Splits "Type.member" at its first dot.
bool SplitMember(std::string_view word, std::string& type, std::string& member);

}  // namespace vesmara
