// Finding a screen's objects by path and giving a picture holder a whole image, for the screens
// whose pictures differ by language (help pages, the offline map).
//
// - Paths are names joined by '/', as the screen data nests them. The first name may stand at
//   any depth of the screen's tree, as long as the rest follows below it.
// - A picture is given only when the resource is really an image: a file with an image
//   extension that starts like a PNG or JPEG. Anything else counts as no picture.
#pragma once

#include <string_view>

namespace vesmara {

class Component;
class Engine;
class Image;
class SceneObject;

// The top-most ancestor of `from`'s object: the root of the screen it belongs to.
SceneObject& ScreenRoot(const Component& from);
// The first object, in tree order, whose path ends the way `path` says, within `root`'s tree
// (root included); null when there is none.
SceneObject* FindInScreen(SceneObject& root, std::string_view path);

// Whether the resource store holds a readable image at `path`.
bool IsPicture(Engine& engine, std::string_view path);
// Shows the whole image at `path` in `holder` (from its lower-left corner, at its own size);
// false, leaving the holder as it was, when `path` names no image.
bool ShowWholePicture(Engine& engine, Image& holder, std::string_view path);

}  // namespace vesmara
