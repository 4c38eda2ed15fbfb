// CollectionScene: the list of collected panoramas, in portrait. Each stored collection number
// becomes one item made from "Prefabs/CollectionItem" under `CollectionList`, with its label and
// thumbnail; tapping an item opens the panorama in the VR collection screen.
//
// - The list is built once per start, in the stored (ascending) order, 100 units lower per item.
// - A stored number that the catalogue lacks is skipped with one log line; the items after it
//   close up, and the stored list is left as it is.
// - A thumbnail that is missing or not a PNG picture leaves the template's image.
#pragma once

#include <map>
#include <string>

#include "collection/Collections.h"
#include "shell/BaseSceneBehaviour.h"

namespace vesmara {

class CollectionScene : public BaseSceneBehaviour {
public:
    Ref<RectTransform> panel;  // fitted to the safe area (screen data)
    ObjectRef CollectionList;  // the parent of the list items (screen data)

    CollectionScene();

    void OnStart() override;
    // Opens the VR collection screen with {"Collections": collection}; no analytics report.
    void OnVRButton(Common::Collections collection);

    // The thumbnail's resource path for a catalogue number; empty for one without.
    const std::string& ThumbnailOf(Common::CollectionName name) const;

    static void Describe(Binding<CollectionScene>& b);

private:
    void AddItem(const Common::Collections& record, Common::CollectionName name, int index);

    std::map<Common::CollectionName, std::string> thumbNameDic;
};

// True when the resource at `path` is a PNG picture with a non-empty size (what an Image draws).
bool IsPicture(const ResourceStore& resources, const std::string& path);

}  // namespace vesmara
