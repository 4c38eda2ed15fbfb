// The collection screens over the bundled screens and templates: the list built from the stored
// numbers (order, offsets, labels, thumbnails, numbers without an entry), both buttons of an item
// opening the viewer with the record, and the viewer's spheres and switch button.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../vr/GuideRun.h"
#include "collection/CollectionScene.h"
#include "collection/Collections.h"
#include "collection/VRCollectionScene.h"
#include "platform/ui.h"
#include "settings/DataManager.h"

namespace vesmara {
namespace {

namespace fs = std::filesystem;
using testing_vr::Screen;

// Relative to the asset root. A sprite name is this prefix plus a file stem without an extension,
// while the files changed on disk add ".png".
constexpr const char* kThumbs = "Images/UI/5_collection/";

// Runs the guide on a private asset folder, root_. A test stores numbers, opens a scene, then
// reads the live objects back through Items(), ItemAt() and ShownRecord() instead of asking the
// scene what it meant to build.
class CollectionScreens : public testing_vr::GuideRun {
protected:
    // The pictures are copied so that a test can delete or overwrite thumbnails without touching
    // the source assets. The copy has to be recursive, as the thumbnails lie two folders below
    // Images.
    CollectionScreens() {
        fs::copy(fs::path(VESMARA_SOURCE_ASSETS) / "Images", root_ / "Images",
                 fs::copy_options::recursive);
    }

    // Starts the guide with `numbers` stored as the collection list, as written (no sorting).
    void StartWith(const std::vector<int32_t>& numbers) {
        // SaveList writes the vector directly instead of going through setCollection, so a test
        // can also store numbers such as 9 or -1. Call this before opening the list, which is
        // built from what is stored.
        Start();
        DataManager::SaveList("Collection", numbers);
    }

    // A copy of what one list entry shows, so it holds no pointer into the scene. Both positions
    // are kept because the transform and the rectangle are set apart and must agree.
    struct Item {
        std::string label;
        float y = 0;          // the transform's local y
        float anchoredY = 0;  // the rectangle's, which the layout reads
        std::string thumbnail;
    };
    // Gives an empty vector both when no CollectionScene exists and when its CollectionList is
    // unset, so a test that expects an empty list must check separately that the screen opened.
    // Each child needs a "Text" child with a Label and an "Image" child with an Image.
    std::vector<Item> Items() {
        std::vector<Item> out;
        auto* scene = E().FindObjectOfType<CollectionScene>();
        if (!scene || !scene->CollectionList) return out;
        for (const auto& child : scene->CollectionList->Children()) {
            Item item;
            item.label = child->FindChild("Text")->GetComponent<Label>()->text;
            item.y = child->GetTransform().localPosition.y;
            item.anchoredY = child->GetComponent<RectTransform>()->anchoredPosition.y;
            item.thumbnail = child->FindChild("Image")->GetComponent<Image>()->sprite;
            out.push_back(item);
        }
        return out;
    }
    // The list keeps ownership of the returned object, so the pointer is good only until the list
    // is rebuilt. Unlike Items(), this needs an open scene with its list set.
    SceneObject* ItemAt(size_t i) {
        auto* scene = E().FindObjectOfType<CollectionScene>();
        return scene->CollectionList->Children().at(i).get();
    }
    // Presses a button in the input phase of one frame, then lets the pushed screen start.
    void PressButton(Button& button) {
        // The queued call holds the button by reference. That is sound because the frames that run
        // it pass before this method returns.
        E().QueueInput([&button](Engine&) { button.Press(); });
        Frames(3);
    }
    // The current table's text for `key`; a marker when the table lacks it.
    static std::string Text(const char* key) {
        // The marker makes a missing key fail as a readable mismatch against the label, where
        // reading an empty optional would not.
        return std::string(TextManager::Get(key).value_or("<no text for the key>"));
    }
    // Gives the sphere name and the text key joined by a space, for instance "Iwaya02Sphere
    // CollectionScene_Iwaya". Each step that can fail has its own wording, so a failed comparison
    // tells which step broke.
    std::string ShownRecord() {
        const SceneParamPtr& table = Table();
        if (!table) return "no table";
        const auto it = table->find(std::string("Collections"));
        if (it == table->end()) return "no record";
        const auto record = CollectionsFromParam(it->second);
        return record ? record->sphereName + " " + record->text : "not a record";
    }
};

// --- The list ---

struct ListCase {
    const char* what;
    // Ascending in each row below, so these cases say nothing about sorting.
    std::vector<int32_t> stored;
    std::vector<std::string> labels;  // in list order
};

TEST_F(CollectionScreens, ListsTheStoredNumbersInOrderHundredUnitsApart) {
    const ListCase cases[] = {
        {"nothing stored", {}, {}},
        {"the four Vesmara areas",
         {0, 1, 2, 3},
         {"Vesmara Seicho: South Gate", "Vesmara Seicho: Middle Gate", "Vesmara Seicho: Main Hall",
          "Vesmara Seicho: Rear Hall"}},
        {"Iwaya and a temple", {6, 8}, {"Kanzeonji Temple A", "Iwaya Castle Ruins"}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.what);
        StartWith(c.stored);
        Open("CollectionScene");
        const std::vector<Item> items = Items();
        // Must hold before the loop indexes c.labels with positions taken from items. A mismatch
        // ends the whole test, later cases included.
        ASSERT_EQ(items.size(), c.labels.size());
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].label, c.labels[i]);
            // The first item sits at 0 and each next one 100 lower, so the fourth, i = 3, is at
            // -300.
            EXPECT_FLOAT_EQ(items[i].y, -100.0f * static_cast<float>(i));
            EXPECT_FLOAT_EQ(items[i].anchoredY, -100.0f * static_cast<float>(i));
        }
    }
}

TEST_F(CollectionScreens, VisitsInAnyOrderListInCatalogueOrder) {
    Start();
    // Six visits with 1 made twice leave five entries, in the order 0, 1, 2, 3, 8.
    for (int32_t n : {3, 8, 1, 0, 2, 1}) DataManager::Instance()->setCollection(n);
    Open("CollectionScene");
    const std::vector<Item> items = Items();
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].thumbnail, std::string(kThumbs) + "5_1_vesmara_minamimon");
    EXPECT_EQ(items[3].thumbnail, std::string(kThumbs) + "5_1_vesmara_koden");
    EXPECT_EQ(items[4].thumbnail, std::string(kThumbs) + "5_1_vesmara_iwaya");
    // The offset follows the place in the list, not the stored number: number 8 is fifth, so it
    // sits at -400 and not at -800.
    EXPECT_FLOAT_EQ(items[4].y, -400.0f);
}

TEST_F(CollectionScreens, NumbersWithoutAnEntryAreSkippedAndTheRestCloseUp) {
    StartWith({2, 9, 12, -1, 8});
    Open("CollectionScene");
    const std::vector<Item> items = Items();
    // Of the five stored numbers only 2 and 8 are in the catalogue.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].label, "Vesmara Seicho: Main Hall");
    EXPECT_EQ(items[1].label, "Iwaya Castle Ruins");
    // Number 8 is stored fifth but shown second, so it takes -100. Counting the skipped numbers
    // would leave it at -400 with a gap above.
    EXPECT_FLOAT_EQ(items[1].y, -100.0f);
    for (const char* line : {"CollectionScene: stored number 9 has no catalogue entry; skipped",
                             "CollectionScene: stored number 12 has no catalogue entry; skipped",
                             "CollectionScene: stored number -1 has no catalogue entry; skipped"})
        EXPECT_TRUE(Logged(line)) << line;
    // Skipping concerns the display alone: opening the list must not rewrite the store, so the
    // unknown numbers are still there afterwards.
    EXPECT_EQ(DataManager::LoadList("Collection"), (std::vector<int32_t>{2, 9, 12, -1, 8}));
}

TEST_F(CollectionScreens, AThumbnailThatIsNoPictureLeavesTheTemplatesImage) {
    // Three ways to have no picture, one for each of the numbers 4, 5 and 6: the file is missing,
    // it holds plain text, or its header gives no width.
    fs::remove(root_ / (std::string(kThumbs) + "5_1_kyakukan_A.png"));
    // Opening the stream without append empties the copied file first. The write after this one
    // passes its length, 24, explicitly, because the literal holds zero bytes and would otherwise
    // end at the first of them.
    std::ofstream(root_ / (std::string(kThumbs) + "5_1_kyakukan_B.png")) << "not a picture";
    // A PNG signature with a header of zero width is no picture either.
    std::ofstream(root_ / (std::string(kThumbs) + "5_1_kanzeonji_A.png"), std::ios::binary)
        << std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\0\0\0\0\x10", 24);
    StartWith({4, 5, 6, 7});
    Open("CollectionScene");
    const std::vector<Item> items = Items();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].thumbnail, "");
    EXPECT_EQ(items[1].thumbnail, "");
    EXPECT_EQ(items[2].thumbnail, "");
    // Number 7 keeps its file, which shows that a bad picture affects its own item and not the
    // ones after it.
    EXPECT_EQ(items[3].thumbnail, std::string(kThumbs) + "5_1_kanzeonji_B");
    EXPECT_EQ(items[1].label, "Kyakukan Ruins B");

    // Still listed and opened.
    PressButton(*ItemAt(1)->GetComponent<Button>());
    // Item 1 is number 5, whose file is plain text. The record comes from the catalogue, so the
    // picture has no part in it.
    EXPECT_EQ(ShownRecord(), "KyakukanBSphere CollectionScene_KyakukanB");
}

TEST_F(CollectionScreens, BothButtonsOfAnItemOpenTheViewerWithItsRecord) {
    // The template carries a button on the item itself and another on a child. Each gets its own
    // run, since the first press leaves the viewer on top of the list.
    for (const bool child : {false, true}) {
        SCOPED_TRACE(child ? "the child button" : "the item's own button");
        StartWith({1, 8});
        Open("CollectionScene");
        // Counted after the list has opened, so whatever was reported up to then does not blur the
        // check on the press.
        const size_t reportsBefore = Reports().size();
        SceneObject* item = ItemAt(1);
        Button* button = child ? item->FindChild("Button")->GetComponent<Button>()
                               : item->GetComponent<Button>();
        PressButton(*button);
        // The viewer is pushed above the list, which stays on the stack for the way back.
        EXPECT_EQ(Stack(), (std::vector<std::string>{"Boot", Screen("CollectionScene"),
                                                     Screen("VRCollectionScene")}));
        EXPECT_EQ(ShownRecord(), "Iwaya02Sphere CollectionScene_Iwaya");
        EXPECT_EQ(Reports().size(), reportsBefore) << "opening a panorama reports nothing";
    }
}

TEST_F(CollectionScreens, GoingBackRebuildsTheListInPortrait) {
    StartWith({0});
    Open("CollectionScene");
    PressButton(*ItemAt(0)->GetComponent<Button>());
    EXPECT_EQ(E().GetDisplay().Orientation(), ScreenOrientation::LandscapeLeft);
    // Stored while the viewer covers the list. The second item can appear after the pop only if
    // the list is built again from the store.
    DataManager::Instance()->setCollection(5);
    SceneManager::Instance()->PopScene(nullptr, 1);
    Frames(2);
    EXPECT_EQ(E().GetDisplay().Orientation(), ScreenOrientation::Portrait);
    // Guards the index 1 used next.
    ASSERT_EQ(Items().size(), 2u);
    EXPECT_EQ(Items()[1].label, "Kyakukan Ruins B");
}

TEST_F(CollectionScreens, AListWithoutItsParentOrTemplateStaysEmpty) {
    struct Case {
        const char* what;
        // Replaces the screen data with a canvas that holds the CollectionScene component and
        // nothing for it to fill.
        bool writeBareScreen;
        bool removeTemplate;
        const char* line;  // one line that says so
    };
    const Case cases[] = {
        {"no CollectionList in the screen data", true, false,
         "CollectionScene: no CollectionList; the list stays empty"},
        {"no item template", false, true, "Prefabs/CollectionItem"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.writeBareScreen)
            Write("Resources/Scenes/CollectionScene",
                  R"({"objects":[{"name":"Canvas","components":[{"type":"Canvas"},
                      {"type":"CollectionScene"}]}]})");
        // Both changes to the files come before StartWith and Open, so the screen is built from
        // the altered data.
        if (c.removeTemplate) Remove("Prefabs/CollectionItem");
        StartWith({0, 8});
        Open("CollectionScene");
        // A missing part costs the items but not the screen: it still opens and ends on top of the
        // stack.
        EXPECT_EQ(Stack().back(), Screen("CollectionScene"));
        EXPECT_TRUE(Items().empty());
        // An item made without a list to hold it would turn up here as a loose object.
        EXPECT_EQ(E().Find("CollectionItem"), nullptr);
        bool said = false;
        // Searches for a part of the line, because the second case names just the template's path
        // and not the full message.
        for (const std::string& l : log_) said = said || l.find(c.line) != std::string::npos;
        EXPECT_TRUE(said) << c.line;
        // Puts both files back so that the next case starts with its own defect alone. Overwriting
        // must be asked for, as fs::copy otherwise fails on a file that exists.
        fs::copy(fs::path(VESMARA_SOURCE_ASSETS) / "Resources/Scenes/CollectionScene.json",
                 root_ / "Resources/Scenes/CollectionScene.json",
                 fs::copy_options::overwrite_existing);
        fs::copy(fs::path(VESMARA_SOURCE_ASSETS) / "Prefabs/CollectionItem.json",
                 root_ / "Prefabs/CollectionItem.json", fs::copy_options::overwrite_existing);
    }
}

// The visitor holds the phone landscape-right in the viewer and goes back: the list turns to
// portrait and its panel takes the portrait safe area's fractions, the full width.
TEST_F(CollectionScreens, BackFromTheViewerHeldLandscapeRightFitsThePortraitSafeArea) {
    Start();
    E().GetDisplay().HostSetSize(1080, 2280);
    // Position and size: the area starts 80 up and is 2120 high, so it ends at 2200 of 2280, which
    // gives the fractions checked at the end.
    Location().safeArea = {0, 80, 1080, 2120};
    DataManager::Instance()->setCollection(8);
    Open("CollectionScene");
    PressButton(*ItemAt(0)->GetComponent<Button>());
    // If landscape-right were not allowed, the turn below would prove nothing about coming back
    // from it.
    ASSERT_TRUE(E().GetDisplay().AutoRotateAllowed(ScreenOrientation::LandscapeRight));
    E().GetDisplay().HostSetOrientation(ScreenOrientation::LandscapeRight);
    Press("OnBackButton");
    Frames(2);
    EXPECT_EQ(E().GetDisplay().Orientation(), ScreenOrientation::Portrait);
    auto* scene = E().FindObjectOfType<CollectionScene>();
    ASSERT_TRUE(scene && scene->panel);
    EXPECT_FLOAT_EQ(scene->panel->anchorMin.x, 0.0f);
    EXPECT_FLOAT_EQ(scene->panel->anchorMin.y, 80.0f / 2280.0f);
    EXPECT_FLOAT_EQ(scene->panel->anchorMax.x, 1.0f);
    EXPECT_FLOAT_EQ(scene->panel->anchorMax.y, 2200.0f / 2280.0f);
    EXPECT_FLOAT_EQ(E().FindObjectOfType<CanvasScaler>()->matchWidthOrHeight, 0.9f);
}

// --- The viewer ---

struct ViewerCase {
    int32_t number;
    const char* sphere;  // shown on opening
    // When false, the rest of the row is left empty, and the test moves on before reading it.
    bool switchShown;
    const char* labelKey;   // the switch button's label, or "" when hidden
    const char* companion;  // shown after one press
    const char* companionKey;
};

TEST_F(CollectionScreens, TheViewerShowsTheSphereAndSwitchesToItsCompanion) {
    const ViewerCase cases[] = {
        {0, "VesmaraMinamimonSphere", true, "VRVesmaraScene_PanoramaMinamimon",
         "VesmaraSuzakuSphere", "VRVesmaraScene_PanoramaSuzaku"},
        {8, "Iwaya02Sphere", true, "VRIwayaScene_Genzai", "Iwaya01Sphere", "VRIwayaScene_Kodai"},
        {2, "VesmaraSeidenSphere", false, "", "", ""},
        {5, "KyakukanBSphere", false, "", "", ""},
    };
    for (const ViewerCase& c : cases) {
        SCOPED_TRACE(c.sphere);
        Start();
        // Hands the record over directly, under the key "Collections" that ShownRecord() also
        // reads, so the viewer is tested without the list.
        SceneParamPtr table = MakeSceneParam();
        (*table)[std::string("Collections")] = CollectionRecordFor(c.number);
        Open("VRCollectionScene", table);
        Frames(1);
        auto* viewer = E().FindObjectOfType<VRCollectionScene>();
        ASSERT_NE(viewer, nullptr);
        EXPECT_EQ(E().GetDisplay().Orientation(), ScreenOrientation::LandscapeLeft);
        EXPECT_TRUE(Logged(std::string("_item.sphereName:") + c.sphere));
        SceneObject* sphere = E().Find(c.sphere);
        ASSERT_NE(sphere, nullptr);
        EXPECT_EQ(sphere->TemplatePath(), std::string("Prefabs/") + c.sphere);
        // The sphere stands at the root of the scene, not below the canvas.
        EXPECT_EQ(sphere->Parent(), nullptr);
        SceneObject* button = viewer->switchSceneButton.Get();
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->ActiveSelf(), c.switchShown);
        // Looks the text up anew on each call, so the same lambda serves before and after a
        // switch.
        const auto label = [&] { return button->FindChild("Text")->GetComponent<Label>()->text; };
        if (!c.switchShown) {
            EXPECT_EQ(label(), "");
            continue;
        }
        EXPECT_EQ(label(), Text(c.labelKey));

        Press("OnSwitchSceneButton");
        Frames(1);
        // The old sphere has to be gone, not just joined by the new one.
        EXPECT_EQ(E().Find(c.sphere), nullptr);
        ASSERT_NE(E().Find(c.companion), nullptr);
        // The viewer stays the same object, and its current item changes with the sphere.
        EXPECT_EQ(viewer->Item().sphereName, c.companion);
        EXPECT_EQ(label(), Text(c.companionKey));

        // The pairing works both ways: Iwaya02Sphere gives Iwaya01Sphere, and a second press
        // returns to Iwaya02Sphere with its first label.
        Press("OnSwitchSceneButton");
        Frames(1);
        EXPECT_EQ(E().Find(c.companion), nullptr);
        EXPECT_NE(E().Find(c.sphere), nullptr);
        EXPECT_EQ(label(), Text(c.labelKey));
    }
}

TEST_F(CollectionScreens, TheViewerWithoutARecordShowsNoSphere) {
    Start();
    Open("VRCollectionScene");
    Frames(1);
    EXPECT_TRUE(Logged(
        "VRCollectionScene: the scene table holds no \"Collections\" record; no sphere shown"));
    // Number 0's sphere is among them, so falling back to the first catalogue entry would be
    // noticed.
    for (const char* sphere : {"VesmaraMinamimonSphere", "Iwaya02Sphere", "Iwaya01Sphere"})
        EXPECT_EQ(E().Find(sphere), nullptr);
    auto* viewer = E().FindObjectOfType<VRCollectionScene>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_FALSE(viewer->switchSceneButton->ActiveSelf());
    // The back button still leads out.
    Press("OnBackButton");
    Frames(1);
    // The viewer was opened straight from "Boot", so leaving it uncovers no list.
    EXPECT_EQ(Stack(), std::vector<std::string>{"Boot"});
}

}  // namespace
}  // namespace vesmara
