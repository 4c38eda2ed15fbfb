/*
 * Turns the stored collection numbers into tappable list items and passes a tapped one on to the
 * panorama viewer. OnStart resolves each number through the catalogue and hands the record to
 * AddItem, which instantiates the template, fills in its children and puts a listener on its
 * buttons. The listener ends in OnVRButton, which wraps the record in a new parameter table for
 * the pushed screen. IsPicture checks a thumbnail's header before the path replaces the template's
 * image.
 */
#include "collection/CollectionScene.h"

#include <array>
#include <cstdint>
#include <fstream>

#include "platform/ui.h"
#include "settings/DataManager.h"
#include "settings/TextManager.h"
#include "shell/SceneManager.h"

namespace vesmara {

namespace {

constexpr float kItemStep = 100.0f;  // units between the tops of consecutive items

// PNG stores its numbers with the highest byte first, so the bytes 00 00 01 00 give 256. The
// shifted bytes are widened to uint32_t first, because a promoted int shifted by 24 could reach
// the sign bit.
uint32_t BigEndian32(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

// Reads the first 24 bytes alone; a shorter file fails, and the pixel data after them is not
// checked.
bool IsPicture(const ResourceStore& resources, const std::string& path) {
    const auto file = resources.Locate(path, {".png"});
    if (!file) return false;
    // The signature, then the header chunk with the width and height.
    std::array<unsigned char, 24> head{};
    // Binary mode matters: the signature holds a carriage return, a line feed and 0x1A, which a
    // text-mode read may alter on some platforms.
    std::ifstream in(*file, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) return false;
    static constexpr std::array<unsigned char, 8> signature{0x89, 'P',  'N',  'G',
                                                            '\r', '\n', 0x1A, '\n'};
    for (size_t i = 0; i < signature.size(); ++i)
        if (head[i] != signature[i]) return false;
    // Bytes 8 to 11 are the chunk's length, so its type starts at 12, the width at 16 and the
    // height at 20.
    if (head[12] != 'I' || head[13] != 'H' || head[14] != 'D' || head[15] != 'R') return false;
    return BigEndian32(&head[16]) > 0 && BigEndian32(&head[20]) > 0;
}

CollectionScene::CollectionScene()
    : thumbNameDic{
          {Common::CollectionName::VesmaraMinamiMon,
           "Images/UI/5_collection/5_1_vesmara_minamimon"},
          {Common::CollectionName::VesmaraNakaMon, "Images/UI/5_collection/5_1_vesmara_nakamon"},
          {Common::CollectionName::VesmaraSeiden, "Images/UI/5_collection/5_1_vesmara_seiden"},
          {Common::CollectionName::VesmaraKouden, "Images/UI/5_collection/5_1_vesmara_koden"},
          {Common::CollectionName::KyakukanA, "Images/UI/5_collection/5_1_kyakukan_A"},
          {Common::CollectionName::KyakukanB, "Images/UI/5_collection/5_1_kyakukan_B"},
          {Common::CollectionName::KanzeonjiA, "Images/UI/5_collection/5_1_kanzeonji_A"},
          {Common::CollectionName::KanzeonjiB, "Images/UI/5_collection/5_1_kanzeonji_B"},
          {Common::CollectionName::IwayaGenzai, "Images/UI/5_collection/5_1_vesmara_iwaya"},
      } {}

const std::string& CollectionScene::ThumbnailOf(Common::CollectionName name) const {
    static const std::string none;
    const auto it = thumbNameDic.find(name);
    return it != thumbNameDic.end() ? it->second : none;
}

// Turns the screen itself instead of running the base start: the fit follows the orientation
// the display still reports on the way back from the landscape viewer.
void CollectionScene::OnStart() {
    DisplayRotation(ScreenOrientation::Portrait);
    FitSafeArea(panel.Get(), true);

    DataManager* data = DataManager::Instance();
    if (!data || !CollectionList) {
        GetEngine().GetLog().Warn(std::string("CollectionScene: no ") +
                                  (data ? "CollectionList" : "DataManager") +
                                  "; the list stays empty");
        return;
    }
    // Counts the items, not the stored numbers: with 0, 42, 3 stored, 42 is skipped and 3 gets
    // index 1, 100 units below the first.
    int index = 0;
    for (const int32_t number : data->getCollection()) {
        const std::optional<Common::Collections> record = Common::Common::Find(number);
        if (!record) {
            GetEngine().GetLog().Warn("CollectionScene: stored number " + std::to_string(number) +
                                      " has no catalogue entry; skipped");
            continue;
        }
        AddItem(*record, static_cast<Common::CollectionName>(number), index);
        ++index;
    }
}

// A child or component that the template lacks costs the item just that part; the rest is still
// filled in.
void CollectionScene::AddItem(const Common::Collections& record, Common::CollectionName name,
                              int index) {
    SceneManager* sm = SceneManager::Instance();
    SceneObject* item =
        sm ? sm->CreateInstance("Prefabs/CollectionItem", CollectionList.Get())
           : GetEngine().Instantiate("Prefabs/CollectionItem", CollectionList.Get());
    if (!item) return;

    SceneObject* text = item->FindChild("Text");
    if (Label* label = text ? text->GetComponent<Label>() : nullptr)
        label->text = std::string(TextManager::Get(record.text).value_or(""));

    // The layout reads the rectangle's anchored position, so it moves with the transform.
    const float offset = kItemStep * static_cast<float>(index);
    // The offset is taken from the template's own position, so index 0 stays there and index 2
    // lands 200 units lower.
    item->GetTransform().localPosition.y -= offset;
    if (auto* rect = item->GetComponent<RectTransform>()) rect->anchoredPosition.y -= offset;

    const std::string& thumbnail = ThumbnailOf(name);
    SceneObject* picture = item->FindChild("Image");
    if (Image* image = picture ? picture->GetComponent<Image>() : nullptr;
        image && IsPicture(GetEngine().Resources(), thumbnail))
        image->sprite = thumbnail;

    // The item's own button and its child "Button" open the same record.
    const Ref<CollectionScene> self(this);
    // Runs after OnStart's loop has ended, so the record is captured by copy, not as the reference
    // passed in. The Ref is resolved at the tap, and a null result makes the tap do nothing.
    const auto open = [self, record] {
        if (CollectionScene* scene = self.Get()) scene->OnVRButton(record);
    };
    if (auto* button = item->GetComponent<Button>()) button->AddListener(open);
    SceneObject* child = item->FindChild("Button");
    if (auto* button = child ? child->GetComponent<Button>() : nullptr) button->AddListener(open);
}

// The key "Collections" has to match the one VRCollectionScene::OnStart looks up. Without a
// SceneManager the tap has no effect.
void CollectionScene::OnVRButton(Common::Collections collection) {
    SceneParamPtr table = MakeSceneParam();
    (*table)[std::string("Collections")] = MakeCollectionsParam(std::move(collection));
    if (SceneManager* sm = SceneManager::Instance())
        sm->PushScene("Resources/Scenes/VRCollectionScene", table);
}

void CollectionScene::Describe(Binding<CollectionScene>& b) {
    BaseSceneBehaviour::Describe(b);
    b.Field("panel", &CollectionScene::panel)
        .Field("CollectionList", &CollectionScene::CollectionList)
        // call CollectionScene.OnVRButton N: the record of catalogue number N.
        .Operation("OnVRButton", [](CollectionScene& self, ScriptArgs& args) {
            // The error text is tested after the read, so an argument that gave an error is not
            // looked up.
            const int32_t number = args.Int(0);
            if (!args.Error().empty()) return;
            if (std::optional<Common::Collections> record = Common::Common::Find(number))
                self.OnVRButton(*record);
            else
                self.GetEngine().GetLog().Warn("CollectionScene.OnVRButton: no catalogue entry " +
                                               std::to_string(number));
        });
}

}  // namespace vesmara
