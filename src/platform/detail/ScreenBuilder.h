// Builds object trees from screen and template data, checking everything before anything
// joins the loaded scene: a bad file yields an error naming the file and the JSON place, and
// nothing is half-built.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/object.h"

namespace vesmara {

class Engine;

struct BuildResult {
    std::vector<std::shared_ptr<SceneObject>> roots;  // detached; the caller attaches them
    std::string error;                                // "file: /objects/3/components/0: ..."
    bool Ok() const { return error.empty(); }
};

// `resourcePath` names the data ("Resources/Scenes/HomeScene", "Prefabs/ConfirmPanel").
BuildResult BuildFromResource(Engine& engine, std::string_view resourcePath);
BuildResult BuildFromJson(Engine& engine, const nlohmann::json& data, std::string_view fileName);

}  // namespace vesmara
