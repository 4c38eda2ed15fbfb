// Interface toolkit: rectangles under canvases, labels, images, buttons, toggles, scroll views,
// and the pointer system that finds what a touch presses. A model only: nothing here draws;
// a renderer reads the same rectangles and draw order (CollectUiElements).
//
// - Every interface object carries a RectTransform. Its rectangle is laid out (ui_layout.h) in
//   the rectangle of the nearest ancestor that has one, up to the top-most Canvas of its tree,
//   whose rectangle is the whole screen in canvas units: pixels divided by the scale factor of
//   the CanvasScaler on the canvas's object (1 without one). An object's localScale x and y
//   scale its rectangle and everything under it about its pivot; position and rotation of the
//   transform are not used.
// - Draw order, bottom first: Camera canvases, then Overlay canvases; within each, lower
//   sortingOrder first, then earlier in tree order; inside a canvas, tree order (a parent under
//   its children). Nested canvases take the order of the canvas they sit in.
// - A Canvas switched off with Component::SetEnabled hides its whole tree: nothing in it is
//   drawn, hit or blocks. Inactive objects likewise.
// - A scroll view clips what is under its viewport to the viewport's rectangle.
//
// Sections: rectangles and canvases · text · images and controls · scroll views · pointer events.
#pragma once

#include <functional>
#include <glm/vec2.hpp>
#include <span>
#include <string>
#include <vector>

#include "platform/binding.h"
#include "platform/color.h"
#include "platform/detail/TextMetrics.h"
#include "platform/handler.h"
#include "platform/sensors.h"
#include "platform/ui_layout.h"

namespace vesmara {

class Engine;
class Canvas;

// --- Rectangles and canvases ---

class RectTransform : public Component {
public:
    glm::vec2 anchorMin{0.5f};  // fractions of the parent rectangle
    glm::vec2 anchorMax{0.5f};
    glm::vec2 pivot{0.5f};             // fraction of this rectangle
    glm::vec2 anchoredPosition{0.0f};  // canvas units, pivot from the anchor reference point
    glm::vec2 sizeDelta{100.0f};       // canvas units added to the anchor box's size

    RectLayout Layout() const;
    void SetLayout(const RectLayout& layout);
    void SetAnchors(glm::vec2 min, glm::vec2 max) { anchorMin = min, anchorMax = max; }

    RectPlacement Placement() const;  // in canvas units, through the parent chain
    Rect CanvasRect() const;          // canvas units
    Rect ScreenRect() const;          // pixels
    float ScaleFactor() const;        // pixels per canvas unit of the canvas it is under
    Canvas* RootCanvas() const;       // the top-most canvas above it (or on it); null if none

    static void Describe(Binding<RectTransform>& b);
};

enum class CanvasRenderMode { Overlay = 0, Camera = 1 };
std::span<const EnumEntry> EnumEntries(CanvasRenderMode);

class Canvas : public Component {
public:
    CanvasRenderMode renderMode = CanvasRenderMode::Overlay;
    int sortingOrder = 0;   // higher draws on top; only root canvases are sorted
    ObjectRef worldCamera;  // Camera mode: the camera that draws it; the layout ignores it

    bool IsRoot() const;         // no canvas on any ancestor
    Canvas* RootCanvas() const;  // the top-most canvas of this one's tree, maybe itself
    float ScaleFactor() const;   // the root canvas's scaler for the current screen; 1 without
    glm::vec2 Size() const;      // the screen in canvas units
    // Active and enabled, and so is every canvas above it.
    bool Shown() const;

    static void Describe(Binding<Canvas>& b);
};

// "Scale with screen size": the canvas keeps referenceResolution's proportions, following the
// screen's width (match 0), height (match 1) or a geometric mix between them.
class CanvasScaler : public Component {
public:
    glm::vec2 referenceResolution{1080.0f, 1920.0f};
    float matchWidthOrHeight = 0.0f;

    float ScaleFactor() const;  // for the engine's current screen size
    float ScaleFactorFor(glm::vec2 screen) const {
        return CanvasScaleFactor(screen, referenceResolution, matchWidthOrHeight);
    }

    static void Describe(Binding<CanvasScaler>& b);
};

// --- Text ---

enum class TextAlignment {
    UpperLeft = 0,
    UpperCenter = 1,
    UpperRight = 2,
    MiddleLeft = 3,
    MiddleCenter = 4,
    MiddleRight = 5,
    LowerLeft = 6,
    LowerCenter = 7,
    LowerRight = 8
};
std::span<const EnumEntry> EnumEntries(TextAlignment);

// Wrap: lines wrap at the rectangle's width and may run past its bottom. Overflow: lines break
// only at line feeds. Truncate: wrapped, and only the lines that fit the height whole are kept.
enum class TextOverflow { Wrap = 0, Overflow = 1, Truncate = 2 };
std::span<const EnumEntry> EnumEntries(TextOverflow);

// A text label measured with TextMetrics::Shared(). With richText the colour, bold, italic
// and size markup is hidden; without it the markup is shown and measured as written.
class Label : public Component {
public:
    std::string text;
    int fontSize = 14;  // pixels per em in canvas units; 0 or less measures as nothing
    Color color{0.2f, 0.2f, 0.2f, 1.0f};
    TextAlignment alignment = TextAlignment::UpperLeft;
    TextOverflow overflow = TextOverflow::Wrap;
    bool richText = true;
    float lineSpacing = 1.0f;  // times the font's line height

    std::string VisibleText() const;  // what is shown, markup removed when richText
    float PreferredWidth() const;     // the widest line, unwrapped
    // The lines shown at this width with no height limit (Overflow never wraps; a width of
    // 0 or less does not wrap either).
    std::vector<std::string> LinesFor(float width) const;
    // The text laid out in a rectangle of this size by the overflow mode. A Truncate label in a
    // rectangle without height shows nothing.
    TextMetrics::Layout LayoutIn(glm::vec2 size) const;
    // Code points shown in the label's own rectangle (line feeds not counted). Needs the
    // label to be on an object.
    size_t VisibleCharacterCount() const;

    static void Describe(Binding<Label>& b);

private:
    TextMetrics::Layout Measure(float maxWidth, float maxHeight, bool wrap) const;
};

// --- Images and controls ---

class Image : public Component {
public:
    std::string sprite;  // resource path of the picture; empty: a plain rectangle of `color`
    Color color;
    bool raycastTarget = true;  // catches presses: nothing behind it under its rectangle is hit
    float cornerRadius = 0.0f;  // rounded corners, in reference pixels of the canvas
    float outlineWidth = 0.0f;  // a border inside the rectangle, in reference pixels
    Color outlineColor;

    static void Describe(Binding<Image>& b);
};

// A press calls the screen data's bindings in order, then listeners added by code.
class Button : public Component {
public:
    bool interactable = true;
    std::vector<HandlerBinding> onClick;

    bool IsInteractable() const { return interactable && IsActiveAndEnabled(); }
    // Calls everything bound when interactable and active; false (calling nothing) otherwise.
    bool Press();
    void AddListener(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }
    void RemoveAllListeners() { listeners_.clear(); }

    static void Describe(Binding<Button>& b);

private:
    std::vector<std::function<void()>> listeners_;
};

// An on/off switch. Handlers read the new state from the toggle (isOn is set before they run).
class Toggle : public Component {
public:
    bool isOn = true;
    bool interactable = true;
    std::vector<HandlerBinding> onValueChanged;

    bool IsInteractable() const { return interactable && IsActiveAndEnabled(); }
    // Sets the state; when it changes, calls onValueChanged, then listeners, whether or not the
    // toggle is interactable.
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on) { isOn = on; }
    // A tap: flips the state when interactable and active; false (nothing changed) otherwise.
    bool Press();
    void AddListener(std::function<void(bool)> listener) {
        listeners_.push_back(std::move(listener));
    }
    void RemoveAllListeners() { listeners_.clear(); }

    static void Describe(Binding<Toggle>& b);

private:
    std::vector<std::function<void(bool)>> listeners_;
};

// --- Scroll views ---

// Moves `content` inside the viewport. Normalised positions run 0 to 1 on each axis: 0 shows
// the left or bottom end of the content, 1 the right or top end. An axis on which the content
// is no larger than the viewport does not scroll, and its content is left where it is.
class ScrollView : public Component {
public:
    ObjectRef content;   // the object moved; needs a RectTransform
    ObjectRef viewport;  // the visible window; empty: the scroll view's own rectangle
    glm::vec2 normalizedPosition{0.0f, 1.0f};
    bool horizontal = true;
    bool vertical = true;

    // The content follows a pointer movement of `delta` canvas units, clamped to its ends.
    // Returns the new normalised position.
    glm::vec2 Scroll(glm::vec2 delta);
    // Clamped to 0..1 (a NaN component keeps the old value); moves the content there.
    void SetNormalizedPosition(glm::vec2 position);
    glm::vec2 ScrollRange() const;  // content size minus viewport size, canvas units, >= 0
    Rect ViewportRect() const;      // canvas units

    void OnStart() override;  // places the content at normalizedPosition

    static void Describe(Binding<ScrollView>& b);

private:
    void PlaceContent();
};

// --- Pointer events ---

// One interface object as drawn: its rectangle and, under a scroll view, its clip rectangle,
// both in pixels.
struct UiElement {
    SceneObject* object = nullptr;
    Canvas* canvas = nullptr;  // the root canvas it is drawn in
    Rect screenRect;
    bool clipped = false;
    Rect clip;
    // How screenRect came about: the rectangle in its parent's layout coordinates, the frame
    // that takes those to canvas units, and the canvas's pixels per canvas unit.
    Rect local;
    RectFrame frame;
    float scaleFactor = 1.0f;
};

// Every object with a rectangle under a shown canvas, in draw order, bottom first. Root
// canvas objects are included (with the whole screen) even without a RectTransform.
std::vector<UiElement> CollectUiElements(Engine& engine);
// The same into `out` (emptied first), reusing its storage: a renderer calling this every
// frame allocates nothing once `out` has grown to the screen's size.
void CollectUiElements(Engine& engine, std::vector<UiElement>& out);

// Presses a Button or Toggle; false for any other component or when it did not take the press.
bool PressControl(Component& control);

// Finds what a screen point presses and turns touches into presses and scrolls.
// - The hit object is the top-most drawn object under the point (inside its clip) that has an
//   enabled Button, Toggle or ScrollView, or an enabled Image with raycastTarget.
// - The control pressed is the first enabled Button or Toggle on the hit object or its
//   ancestors (so a button's child picture or label area presses the button); none means the
//   press is blocked. A control that is not interactable still blocks.
// - A touch that goes down and comes up on the same control presses it. A touch that moves
//   DragThresholdPixels or more over a scroll view scrolls it instead and presses nothing.
class PointerSystem {
public:
    static constexpr float DragThresholdPixels = 10.0f;

    Component* HitTest(Engine& engine, glm::vec2 screenPoint) const;  // a Button or Toggle
    ScrollView* ScrollTarget(Engine& engine, glm::vec2 screenPoint) const;
    bool Tap(Engine& engine, glm::vec2 screenPoint);  // presses now; true when pressed

    // The touches of one frame, in order; fingers are told apart by fingerId.
    void HandleTouches(Engine& engine, std::span<const TouchPoint> touches);
    void Update(Engine& engine);  // HandleTouches with the engine's touches of this frame
    void Reset() { fingers_.clear(); }
    // The controls a finger is down on and would press when lifted there (not those whose
    // touch became a scroll), for drawing them held; `out` is emptied first.
    void HeldControls(std::vector<Component*>& out) const;

private:
    struct Finger {
        int id = 0;
        Ref<Component> pressed;
        Ref<ScrollView> scroll;
        glm::vec2 start{0.0f};
        glm::vec2 last{0.0f};
        bool dragging = false;
    };
    std::vector<Finger> fingers_;
};

}  // namespace vesmara
