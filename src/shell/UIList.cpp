/*
 * Keeps a scroll position along one axis, from 0 to 1, and a whole item index in step with each
 * other. Wheel, touch and script input set flags and a timer; OnFrame reads them and, once the
 * view rests, runs UpdateSellection (position to index) and then fit (index to target), after
 * which later frames move the view to the target. OnStart has to run first, since it finds the
 * scroll view and the axis that the rest depends on. WatchTouches turns raw touches into the same
 * drag handlers that scripts can call.
 */
#include "shell/UIList.h"

#include <array>
#include <cmath>
#include <glm/geometric.hpp>

#include "platform/engine.h"
#include "platform/ui.h"

namespace vesmara {

namespace {

// The window around the target is 0.1 wide, so at frame times under 0.1 s a step cannot jump
// across it and the fit ends.
constexpr float kSnapDistance = 0.05f;
constexpr float kWheelSettleSeconds = 0.5f;

// The first enabled scroll view on `o` or above it.
ScrollView* ScrollViewAbove(SceneObject* o) {
    for (; o; o = o->Parent())
        if (ScrollView* s = o->GetComponent<ScrollView>(); s && s->Enabled()) return s;
    return nullptr;
}

}  // namespace

std::span<const EnumEntry> EnumEntries(SellectionEffectType) {
    // Static storage keeps the returned span valid after the call; the unnamed parameter serves to
    // pick the overload. The numbers repeat the enum's values and must change with them.
    static constexpr std::array<EnumEntry, 6> entries{{
        {"None", 0},
        {"Zoom", 1},
        {"Blink", 2},
        {"Border", 3},
        {"TintLight", 4},
        {"TintDark", 5},
    }};
    return entries;
}

int UIList::ItemCount() const {
    const auto& children = Owner().Children();
    return children.empty() ? 0 : static_cast<int>(children.front()->Children().size());
}

void UIList::OnStart() {
    ScrollView* view = Owner().GetComponent<ScrollView>();
    if (!view) view = &Owner().AddComponent<ScrollView>();
    scroll = Ref<ScrollView>(view);
    vertical = view->vertical;
    horizontal = view->horizontal;
    if (vertical && horizontal) {
        GetEngine().GetLog().Error("UIList is not supported ScrollRect vertical && horizontal");
        return;
    }
    UpdateSellection();
    fit();
}

void UIList::OnFrame() {
    // Touches come first: a finger released in this frame can set isSelection and have the nearest
    // item chosen below without waiting a frame.
    WatchTouches();
    const float d = GetEngine().DeltaTime();
    if (scrollDelay > 0) {
        scrollDelay -= d;
        // Nothing is selected or fitted while the wheel wait runs; the frame that uses it up goes
        // on and selects at once.
        if (scrollDelay > 0) return;
        isSelection = true;
    }
    // A view without inertia has no velocity of its own; it moves only while dragged.
    if (isSelection && AtRest()) {
        isSelection = false;
        // The order matters: fit derives its target from the index UpdateSellection has just set.
        UpdateSellection();
        fit();
    }
    if (isToFit && AtRest() && scroll && (vertical || horizontal)) {
        const float p = AxisPosition();
        if (toFit - kSnapDistance < p && p < toFit + kSnapDistance) {
            SetAxisPosition(toFit);
            isToFit = false;
        } else if (p < toFit) {
            // d is the frame time in seconds, so from 0.2 to a target of 0.7 the view takes about
            // 0.45 s before it snaps.
            SetAxisPosition(p + d);
        } else if (p > toFit) {
            SetAxisPosition(p - d);
        }
    }
}

// --- Selection ---

void UIList::SetSelectedIndex(int32_t value) {
    if (value == selectedIndex) return;
    const int n = ItemCount();
    if (value < 0)
        selectedIndex = 0;
    else if (value < n)
        selectedIndex = value;
    else if (n - 1 > 0)
        selectedIndex = n - 1;
    // With one item or none the index stays as it was.
}

SceneObject* UIList::SelectedItem() const {
    const auto& children = Owner().Children();
    if (children.empty()) return nullptr;
    const auto& items = children.front()->Children();
    if (selectedIndex < 0 || static_cast<size_t>(selectedIndex) >= items.size()) return nullptr;
    return items[static_cast<size_t>(selectedIndex)].get();
}

void UIList::SetSelectedItem(const SceneObject* item) {
    const auto& children = Owner().Children();
    if (!item || children.empty()) return;
    const auto& items = children.front()->Children();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].get() == item) return SetSelectedIndex(static_cast<int32_t>(i));
}

void UIList::UpdateSellection() {
    if (!scroll || !(vertical || horizontal)) return;
    // With five items, position 0.6 gives 0.6 * 4 = 2.4 and so index 2.
    const float p = AxisPosition();
    // Halves go to the even neighbour (the default rounding mode).
    SetSelectedIndex(static_cast<int32_t>(std::nearbyint(p * static_cast<float>(ItemCount() - 1))));
}

void UIList::fit() {
    const int n = ItemCount();
    if (n <= 1) {  // no second item to measure the step by
        isToFit = false;
        return;
    }
    // Five items lie 1 / 4 = 0.25 apart, so index 2 has its target at 0.5.
    toFit = (1.0f / static_cast<float>(n - 1)) * static_cast<float>(selectedIndex);
    isToFit = true;
}

void UIList::OnUpdateSellection() {
    for (const HandlerBinding& h : OnSelectedChange) h.Invoke();
}

float UIList::AxisPosition() const {
    const ScrollView* view = scroll.Get();
    if (!view) return 0.0f;
    return vertical ? view->normalizedPosition.y : view->normalizedPosition.x;
}

void UIList::SetAxisPosition(float p) {
    ScrollView* view = scroll.Get();
    if (!view) return;
    // Start from the whole position so that the other axis keeps its value.
    glm::vec2 position = view->normalizedPosition;
    (vertical ? position.y : position.x) = p;
    view->SetNormalizedPosition(position);
}

// --- Pointer handlers ---

void UIList::OnScroll(const PointerEventData&) {
    isToFit = false;
    scrollDelay = kWheelSettleSeconds;
}

void UIList::OnBeginDrag(const PointerEventData& eventData) {
    // Otherwise a fit to the old target would go on after a page-mode release.
    isToFit = false;
    dragging = true;
    beginDelta = eventData.delta;
    if (const ScrollView* view = scroll.Get()) beginPosision = view->normalizedPosition;
}

void UIList::OnDrag(const PointerEventData& eventData) {
    if (!PageSwipe) return;
    endDelta = eventData.delta;
    // Undoes the movement of this step, which is what holds the view still in page mode.
    if (ScrollView* view = scroll.Get()) view->SetNormalizedPosition(beginPosision);
}

void UIList::OnEndDrag(const PointerEventData&) {
    dragging = false;
    if (!PageSwipe) {
        isSelection = true;
        return;
    }
    if (!(vertical || horizontal)) return;
    // The nearest item by the same rounding as UpdateSellection. SetSelectedIndex clamps the
    // neighbour, so a step back from item 0 asks for -1 and stays at 0.
    const int32_t a =
        static_cast<int32_t>(std::nearbyint(AxisPosition() * static_cast<float>(ItemCount() - 1)));
    if (vertical) {
        if (endDelta.y > beginDelta.y)
            SetSelectedIndex(a - 1);
        else if (endDelta.y < beginDelta.y)
            SetSelectedIndex(a + 1);
    } else {
        if (endDelta.x > beginDelta.x)
            SetSelectedIndex(a + 1);
        else if (endDelta.x < beginDelta.x)
            SetSelectedIndex(a - 1);
    }
}

// --- Touches ---

// A finger that goes down over the list's scroll view drags the list once it has travelled the
// pointer system's threshold: begin and the first drag step come in that frame, end on release.
void UIList::WatchTouches() {
    ScrollView* view = scroll.Get();
    if (!view) return;
    const TouchInput& touch = GetEngine().Touch();
    for (int i = 0; i < touch.TouchCount(); ++i) {
        const TouchPoint& t = touch.GetTouch(i);
        if (t.phase == TouchPhase::Began) {
            // One finger is followed at a time, and only when this view is the nearest enabled one
            // above the touched object; a touch in a nested list is left to that list.
            if (finger < 0 && ScrollViewAbove(PointerHitObject(GetEngine(), t.position)) == view) {
                finger = t.fingerId;
                fingerDragging = false;
                fingerStart = fingerLast = t.position;
                positionAtDown = view->normalizedPosition;
            }
            continue;
        }
        if (t.fingerId != finger) continue;
        // Runs before the release check, so a finger that crosses the threshold in its last frame
        // still gets begin, drag and end.
        TouchMoved(*view, t.position);
        if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) {
            if (fingerDragging) OnEndDrag({t.position, {0.0f, 0.0f}});
            finger = -1;
            fingerDragging = false;
        }
    }
}

void UIList::TouchMoved(ScrollView& view, glm::vec2 position) {
    if (!fingerDragging) {
        // Written as a negated >= so that a NaN distance counts as not yet a drag.
        if (!(glm::length(position - fingerStart) >= PointerSystem::DragThresholdPixels)) return;
        fingerDragging = true;
        const PointerEventData first{position, position - fingerStart};
        // The pointer system has already moved the view this frame: the drag begins where the
        // finger went down, and its first step is the move the view made.
        const glm::vec2 moved = view.normalizedPosition;
        // OnBeginDrag stores the current position and page mode pins the view to it, so the view
        // has to be back at the touch-down place for that one call.
        view.SetNormalizedPosition(positionAtDown);
        OnBeginDrag(first);
        view.SetNormalizedPosition(moved);
        OnDrag(first);
        fingerLast = position;
        return;
    }
    const glm::vec2 delta = position - fingerLast;
    fingerLast = position;
    // A still finger sends nothing, so endDelta keeps the last real movement.
    if (delta.x != 0.0f || delta.y != 0.0f) OnDrag({position, delta});
}

// --- Scripts ---

void UIList::Describe(Binding<UIList>& b) {
    const auto delta = [](ScriptArgs& args) {
        PointerEventData e;
        e.delta = {args.Float(0), args.Float(1)};
        return e;
    };
    b.Field("OnSelectedChange", &UIList::OnSelectedChange)
        .Field("PageSwipe", &UIList::PageSwipe)
        .Field("SelectionEffect", &UIList::SelectionEffect)
        .Field("selectedIndex", &UIList::selectedIndex)
        .Field("scrollDelay", &UIList::scrollDelay)
        .Field("vertical", &UIList::vertical)
        .Field("horizontal", &UIList::horizontal)
        .Field("beginDelta", &UIList::beginDelta)
        .Field("beginPosision", &UIList::beginPosision)
        .Field("endDelta", &UIList::endDelta)
        .Field("isSelection", &UIList::isSelection)
        .Field("isToFit", &UIList::isToFit)
        .Field("toFit", &UIList::toFit)
        .Query("SelectedIndex", &UIList::SelectedIndex)
        .Query("SelectedItem", [](UIList& self) { return ObjectRef(self.SelectedItem()); })
        .Query("ItemCount", &UIList::ItemCount)
        .Operation("SetSelectedIndex",
                   [](UIList& self, ScriptArgs& args) {
                       const int32_t v = args.Int(0);
                       // The error is checked after the read and before the call, so a bad
                       // argument leaves the selection alone.
                       if (args.Error().empty()) self.SetSelectedIndex(v);
                   })
        .Handler("UpdateSellection", &UIList::UpdateSellection)
        .Handler("fit", &UIList::fit)
        .Operation("OnScroll",
                   [delta](UIList& self, ScriptArgs& args) { self.OnScroll(delta(args)); })
        .Operation("OnBeginDrag",
                   [delta](UIList& self, ScriptArgs& args) { self.OnBeginDrag(delta(args)); })
        .Operation("OnDrag", [delta](UIList& self, ScriptArgs& args) { self.OnDrag(delta(args)); })
        .Operation("OnEndDrag",
                   [delta](UIList& self, ScriptArgs& args) { self.OnEndDrag(delta(args)); });
}

}  // namespace vesmara
