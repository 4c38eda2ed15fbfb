/*
 * Computes where anchored rectangles land on a canvas. RootPlacement starts the chain, and
 * PlaceChild extends it one level at a time, so a parent has to be placed before its children.
 * Each child is laid out in its parent's unscaled coordinates; its scale goes into the frame
 * passed down, and that frame maps the finished rectangle to canvas units.
 */
#include "platform/ui_layout.h"

#include <cmath>

namespace vesmara {

namespace {

bool PositiveFinite(float v) {
    return v > 0 && std::isfinite(v);
}

}  // namespace

bool RectContains(const Rect& r, glm::vec2 point) {
    // A negative size, or NaN anywhere, fails one of the comparisons.
    return point.x >= r.x && point.y >= r.y && point.x <= r.x + r.width &&
           point.y <= r.y + r.height;
}

Rect LayoutRect(const Rect& parent, const RectLayout& layout) {
    const glm::vec2 parentMin = parent.Min();
    const glm::vec2 parentSize = parent.Size();
    const glm::vec2 cornerMin = parentMin + layout.anchorMin * parentSize;
    const glm::vec2 cornerMax = parentMin + layout.anchorMax * parentSize;
    const glm::vec2 size = (cornerMax - cornerMin) + layout.sizeDelta;
    // Along one axis, with a parent from 0 to 200, default anchors, pivot and sizeDelta, and
    // anchoredPosition 10: both corners are 100, size is 100, reference is 100, and min is 100 +
    // 10 - 50 = 60.
    const glm::vec2 reference = cornerMin + (cornerMax - cornerMin) * layout.pivot;
    const glm::vec2 min = reference + layout.anchoredPosition - layout.pivot * size;
    return {min.x, min.y, size.x, size.y};
}

float CanvasScaleFactor(glm::vec2 screen, glm::vec2 referenceResolution, float match) {
    if (!PositiveFinite(screen.x) || !PositiveFinite(screen.y) ||
        !PositiveFinite(referenceResolution.x) || !PositiveFinite(referenceResolution.y))
        return 1.0f;
    if (!(match > 0)) match = 0;  // also NaN
    if (match > 1) match = 1;
    // In double, so that extreme ratios do not lose the exponent on the way.
    const double logWidth = std::log2(static_cast<double>(screen.x) / referenceResolution.x);
    const double logHeight = std::log2(static_cast<double>(screen.y) / referenceResolution.y);
    // Mixing logarithms makes opposite ratios cancel: twice the reference width and half its
    // height give 1 and -1, so match 0.5 yields exponent 0 and factor 1.
    const double exponent = logWidth + (logHeight - logWidth) * static_cast<double>(match);
    const float factor = static_cast<float>(std::exp2(exponent));
    return PositiveFinite(factor) ? factor : 1.0f;
}

Rect RectFrame::Apply(const Rect& r) const {
    Rect out{offset.x + scale.x * r.x, offset.y + scale.y * r.y, scale.x * r.width,
             scale.y * r.height};
    // A mirroring scale swaps the corners; a rectangle of negative size stays negative.
    if (scale.x < 0) out.x += out.width, out.width = -out.width;
    // The corner must move by the still negative height before the sign flips. Scale -1 on y 10,
    // height 20 gives y -10, height -20, then y -30, height 20.
    if (scale.y < 0) out.y += out.height, out.height = -out.height;
    return out;
}

RectFrame ScaledAbout(const RectFrame& outer, glm::vec2 center, glm::vec2 scale) {
    RectFrame f;
    f.scale = outer.scale * scale;
    // This offset keeps `center` where `outer` alone would put it. With an identity outer, center
    // 50 and scale 2, the offset is -50, so 50 maps to 50 and 60 to 70.
    f.offset = outer.offset + outer.scale * center * (glm::vec2(1.0f) - scale);
    return f;
}

RectPlacement RootPlacement(const Rect& canvasRect) {
    return {canvasRect, RectFrame{}, canvasRect};
}

RectPlacement PlaceChild(const RectPlacement& parent, const RectLayout& layout, glm::vec2 scale) {
    RectPlacement p;
    p.local = LayoutRect(parent.local, layout);
    const glm::vec2 pivotPoint = p.local.Min() + layout.pivot * p.local.Size();
    p.frame = ScaledAbout(parent.frame, pivotPoint, scale);
    p.canvas = p.frame.Apply(p.local);
    return p;
}

}  // namespace vesmara
