// Resource store: the read-only files of the build, addressed by path without extension
// ("Prefabs/ConfirmPanel", "Text/English", "Resources/Scenes/HomeScene").
//
// Paths are confined to the store's root: no "..", no absolute paths, no links that lead
// out. A missing resource reads as absent, never as a failure of the caller.
#pragma once

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vesmara {

class ResourceStore {
public:
    explicit ResourceStore(std::filesystem::path root);

    const std::filesystem::path& Root() const { return root_; }
    // The file for a resource path with one of the given extensions, if it exists inside the root.
    std::optional<std::filesystem::path> Locate(std::string_view path,
                                                std::initializer_list<std::string_view> extensions) const;
    std::optional<std::string> LoadText(std::string_view path) const;  // ".txt", ".json" or exact
    bool HasTemplate(std::string_view path) const;
    bool HasImage(std::string_view path) const;
    // Parsed JSON of a screen or template ("<path>.json"), cached; error text on failure.
    struct JsonResult {
        std::shared_ptr<const nlohmann::json> json;
        std::string file;   // the file's path relative to the root
        std::string error;  // empty on success
    };
    JsonResult LoadJson(std::string_view path) const;

    // True when `path` is a well-formed resource path: relative, no "." or ".." pieces, no
    // backslashes, no NUL.
    static bool IsSafePath(std::string_view path);

private:
    std::filesystem::path root_;
    std::filesystem::path canonicalRoot_;
    mutable std::unordered_map<std::string, JsonResult> jsonCache_;
};

}  // namespace vesmara
