/*
 * Reads files under a root directory by checked relative paths. Text, image and JSON lookups all
 * go through Locate, which first checks the spelling with IsSafePath and then where the file
 * really lies. LoadJson adds a cache by path; it has no lock, so one store must not load JSON from
 * two threads at once.
 */
#include "platform/resources.h"

#include <fstream>
#include <sstream>

namespace vesmara {

namespace fs = std::filesystem;

ResourceStore::ResourceStore(fs::path root) : root_(std::move(root)) {
    // Locate compares resolved file paths with this one; a root reached through a link would
    // otherwise seem to lie elsewhere.
    std::error_code ec;
    canonicalRoot_ = fs::weakly_canonical(root_, ec);
    if (ec) canonicalRoot_ = root_;
}

bool ResourceStore::IsSafePath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.back() == '/') return false;
    if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos)
        return false;
    // Pieces are checked whole: "a//b" fails on its empty piece and "a/../b" on "..", while "a..b"
    // passes.
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view piece = path.substr(start, end - start);
        if (piece.empty() || piece == "." || piece == "..") return false;
        start = end + 1;
    }
    return true;
}

std::optional<fs::path> ResourceStore::Locate(
    std::string_view path, std::initializer_list<std::string_view> extensions) const {
    if (!IsSafePath(path)) return std::nullopt;
    for (std::string_view ext : extensions) {
        fs::path candidate = root_ / (std::string(path) + std::string(ext));
        std::error_code ec;
        if (!fs::is_regular_file(candidate, ec)) continue;
        // Links may not lead out of the root.
        fs::path real = fs::canonical(candidate, ec);
        if (ec) continue;
        // For root /r, a link to /x/f gives "../x/f" and is passed over; the next extension is
        // still tried.
        auto rel = real.lexically_relative(canonicalRoot_);
        if (rel.empty() || *rel.begin() == "..") continue;
        return candidate;
    }
    return std::nullopt;
}

std::optional<std::string> ResourceStore::LoadText(std::string_view path) const {
    // Order decides: a ".txt" file wins over a ".json" of the same name.
    auto file = Locate(path, {".txt", ".json", ""});
    if (!file) return std::nullopt;
    std::ifstream in(*file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool ResourceStore::HasTemplate(std::string_view path) const {
    return Locate(path, {".json"}).has_value();
}

bool ResourceStore::HasImage(std::string_view path) const {
    return Locate(path, {".png", ".jpg"}).has_value();
}

ResourceStore::JsonResult ResourceStore::LoadJson(std::string_view path) const {
    std::string key(path);
    if (auto it = jsonCache_.find(key); it != jsonCache_.end()) return it->second;
    JsonResult result;
    result.file = key + ".json";
    auto file = Locate(path, {".json"});
    if (!file) {
        result.error = "no resource \"" + key + "\"";
        return result;  // absent resources are not cached: a later build may add them
    }
    std::ifstream in(*file, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    try {
        result.json = std::make_shared<const nlohmann::json>(nlohmann::json::parse(ss.str()));
    } catch (const nlohmann::json::parse_error& e) {
        result.error = std::string("malformed JSON: ") + e.what();
    }
    // A parse error is kept too, so a file changed on disk is not read again by this store.
    jsonCache_[key] = result;
    return result;
}

}  // namespace vesmara
