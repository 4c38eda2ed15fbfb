/*
 * Searches a screen's object tree by a path of names, and sets an image holder's sprite once the
 * first bytes of the resource prove to be PNG or JPEG.
 */
#include "settings/ScreenPictures.h"

#include <array>
#include <cstring>
#include <fstream>

#include "platform/engine.h"
#include "platform/ui.h"

namespace vesmara {

SceneObject& ScreenRoot(const Component& from) {
    SceneObject* o = &from.Owner();
    while (o->Parent()) o = o->Parent();
    return *o;
}

SceneObject* FindInScreen(SceneObject& root, std::string_view path) {
    if (path.empty()) return nullptr;
    const size_t slash = path.find('/');
    const std::string_view first = path.substr(0, slash);
    const std::string_view rest = slash == std::string_view::npos ? "" : path.substr(slash + 1);
    // A matching name is not final. For "A/B", an outer A without a B below it does not end the
    // search, which goes on to a deeper A.
    if (root.Name() == first) {
        if (rest.empty()) return &root;
        if (SceneObject* found = root.FindChild(rest)) return found;
    }
    for (const auto& child : root.Children())
        if (SceneObject* found = FindInScreen(*child, path)) return found;
    return nullptr;
}

bool IsPicture(Engine& engine, std::string_view path) {
    const auto file = engine.Resources().Locate(path, {".png", ".jpg"});
    if (!file) return false;
    std::ifstream in(*file, std::ios::binary);
    std::array<char, 8> head{};
    in.read(head.data(), head.size());
    // The JPEG mark needs three bytes and the PNG one eight, so a file of 3 to 7 bytes can pass as
    // a JPEG but not as a PNG.
    if (in.gcount() < 3) return false;
    static constexpr char kPng[] = "\x89PNG\r\n\x1a\n";
    static constexpr char kJpeg[] = "\xff\xd8\xff";
    if (in.gcount() == 8 && std::memcmp(head.data(), kPng, 8) == 0) return true;
    return std::memcmp(head.data(), kJpeg, 3) == 0;
}

bool ShowWholePicture(Engine& engine, Image& holder, std::string_view path) {
    if (!IsPicture(engine, path)) return false;
    holder.sprite = std::string(path);
    return true;
}

}  // namespace vesmara
