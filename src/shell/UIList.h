// UIList: a one-axis scroll view that comes to rest on whole items. The list's object carries
// the scroll view; its first child is the content, whose children are the items in order.
//
// - Free, waiting, fitting: after a drag ends (or half a second after the last wheel turn) and
//   the view rests, the item nearest the position becomes the selected one and the view moves
//   to it at one whole scroll range per second, snapping once within 0.05 of it.
// - Page mode: the view does not follow the finger; a swipe steps the selection by one item.
// - Writing the selection neither moves the view nor raises OnSelectedChange (nothing raises
//   it; SelectionEffect is kept for layouts and unused).
// - Touches that start over the list's scroll view drive the drag handlers; scripts may call
//   the handlers directly. The toolkit's scroll views have no inertia, so the view is at rest
//   whenever no drag is under way.
// - A scroll view with both axes on is refused on start with one error line.
#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <span>
#include <vector>

#include "platform/handler.h"
#include "platform/object.h"
#include "shell/PointerEvents.h"

namespace vesmara {

class ScrollView;

enum class SellectionEffectType : int32_t {
    None = 0,
    Zoom = 1,
    Blink = 2,
    Border = 3,
    TintLight = 4,
    TintDark = 5,
};
std::span<const EnumEntry> EnumEntries(SellectionEffectType);

class UIList : public Component {
public:
    std::vector<HandlerBinding> OnSelectedChange;  // layout setting; never raised
    bool PageSwipe = false;                        // page mode (layout setting)
    SellectionEffectType SelectionEffect = SellectionEffectType::None;

    void OnStart() override;
    void OnFrame() override;

    int32_t SelectedIndex() const { return selectedIndex; }
    // Clamped into the items; on a list of one item or none a value past the end changes nothing.
    void SetSelectedIndex(int32_t value);
    SceneObject* SelectedItem() const;              // null when the index names no item
    void SetSelectedItem(const SceneObject* item);  // an object that is no item changes nothing

    void UpdateSellection();  // the selection from the current position
    void fit();               // starts moving to the selected item; nothing with under two items

    void OnScroll(const PointerEventData& eventData);
    void OnBeginDrag(const PointerEventData& eventData);
    void OnDrag(const PointerEventData& eventData);
    void OnEndDrag(const PointerEventData& eventData);

    int ItemCount() const;  // the content's children; 0 without a content

    static void Describe(Binding<UIList>& b);

private:
    void OnUpdateSellection();  // raises OnSelectedChange; no behaviour of the list calls it
    bool AtRest() const { return !dragging; }
    float AxisPosition() const;  // vertical first, else horizontal
    void SetAxisPosition(float p);
    void WatchTouches();
    void TouchMoved(ScrollView& view, glm::vec2 position);

    Ref<ScrollView> scroll;
    int32_t selectedIndex = 0;
    float scrollDelay = 0.0f;  // seconds left before a wheel movement counts as finished
    bool vertical = false;
    bool horizontal = false;
    glm::vec2 beginDelta{0.0f};     // the pointer's movement in the drag's first step
    glm::vec2 beginPosision{0.0f};  // the view's position when the drag began
    glm::vec2 endDelta{0.0f};       // the pointer's movement in the drag's latest step
    bool isSelection = false;       // take the selection once the view rests
    bool isToFit = false;           // moving to toFit
    float toFit = 0.0f;
    bool dragging = false;  // between OnBeginDrag and OnEndDrag

    // The finger that went down over the list, if any.
    int finger = -1;
    bool fingerDragging = false;
    glm::vec2 fingerStart{0.0f};
    glm::vec2 fingerLast{0.0f};
    glm::vec2 positionAtDown{0.0f};
};

}  // namespace vesmara
