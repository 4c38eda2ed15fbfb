// UI layout math: rectangles placed by anchors and pivots inside a parent rectangle, the canvas
// scaler's factor, and the axis-aligned scale a rectangle's object may carry. Pure functions of
// their arguments; ui.h applies them to the object tree.
//
// Coordinates are pixels or canvas units with the origin at the bottom-left, y up. The
// interface is axis-aligned: no rotation.
//
// Sections: rectangles · anchored layout · canvas scaling · placement under scale.
#pragma once

#include <glm/vec2.hpp>

namespace vesmara {

// --- Rectangles ---

struct Rect {
    float x = 0, y = 0;  // bottom-left corner
    float width = 0, height = 0;

    glm::vec2 Min() const { return {x, y}; }
    glm::vec2 Max() const { return {x + width, y + height}; }
    glm::vec2 Size() const { return {width, height}; }
    glm::vec2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    bool operator==(const Rect&) const = default;
};

// Edges count as inside. A rectangle of negative or NaN size contains nothing.
bool RectContains(const Rect& r, glm::vec2 point);

// --- Anchored layout ---

// Where a rectangle sits in its parent. Anchors are fractions of the parent rectangle (0 to 1,
// not clamped); the size is (anchorMax - anchorMin) * parent size + sizeDelta; the pivot, a
// fraction of the rectangle itself, sits at the anchor reference point plus anchoredPosition.
struct RectLayout {
    glm::vec2 anchorMin{0.5f};
    glm::vec2 anchorMax{0.5f};
    glm::vec2 pivot{0.5f};
    glm::vec2 anchoredPosition{0.0f};
    glm::vec2 sizeDelta{100.0f};
};

// The anchor reference point is the anchor box's corners mixed by the pivot. The result may
// have a negative size when sizeDelta shrinks it past zero; it is kept as computed.
Rect LayoutRect(const Rect& parent, const RectLayout& layout);

// --- Canvas scaling ---

// "Scale with screen size": 2 ^ lerp(log2(screen.x / ref.x), log2(screen.y / ref.y), match).
// match 0 follows the width, 1 the height; it is clamped to 0..1 (NaN counts as 0). A
// reference or screen size that is zero, negative or not finite gives 1, as does a result
// that is not a finite positive number.
float CanvasScaleFactor(glm::vec2 screen, glm::vec2 referenceResolution, float match);

// --- Placement under scale ---

// Maps a rectangle's own coordinates to canvas units: p -> offset + scale * p.
struct RectFrame {
    glm::vec2 scale{1.0f};
    glm::vec2 offset{0.0f};

    glm::vec2 Apply(glm::vec2 p) const { return offset + scale * p; }
    Rect Apply(const Rect& r) const;  // the image of r, bottom-left corner first again
};

// `outer` followed by a scale about `center` (given in outer's own coordinates).
RectFrame ScaledAbout(const RectFrame& outer, glm::vec2 center, glm::vec2 scale);

// One rectangle of the tree: its rectangle in its parent's coordinates (where its children are
// laid out), the frame that maps those coordinates to canvas units, and the result.
struct RectPlacement {
    Rect local;
    RectFrame frame;  // includes the rectangle's own scale
    Rect canvas;      // frame.Apply(local)
};

// The root of a canvas: the whole canvas, unscaled.
RectPlacement RootPlacement(const Rect& canvasRect);
// A child rectangle laid out in its parent, then scaled by `scale` about its own pivot point.
RectPlacement PlaceChild(const RectPlacement& parent, const RectLayout& layout, glm::vec2 scale);

}  // namespace vesmara
