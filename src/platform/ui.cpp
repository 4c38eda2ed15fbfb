/*
 * Places interface objects through the object tree, measures label text, and turns touches into
 * presses and scrolling. Rectangles are worked out afresh from the layout fields in canvas units,
 * and the root canvas's scale factor turns them into pixels. Collection walks the shown canvases
 * into a bottom-first list; hit testing reads that list backwards and climbs from the object hit
 * to the nearest control or scroll view. PointerSystem keeps a record of each finger between
 * calls, so a press needs its Began before its Ended.
 */
#include "platform/ui.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "platform/detail/RichText.h"
#include "platform/engine.h"

namespace vesmara {

namespace {

// --- Placement through the object tree ---

glm::vec2 ScreenSize(Engine& engine) {
    const Display& d = engine.GetDisplay();
    return {static_cast<float>(d.Width()), static_cast<float>(d.Height())};
}

glm::vec2 PlanarScale(const SceneObject& o) {
    const glm::vec3& s = o.GetTransform().localScale;
    return {s.x, s.y};
}

// With no scaler, or a disabled one, a canvas unit is one pixel.
float ScaleFactorOf(const Canvas& root) {
    const CanvasScaler* scaler = root.Owner().GetComponent<CanvasScaler>();
    return scaler && scaler->Enabled() ? scaler->ScaleFactor() : 1.0f;
}

// A 1080 by 1920 screen at factor 2 gives a root of 540 by 960 units. The factor must not be zero.
Rect CanvasRootRect(glm::vec2 screen, float scaleFactor) {
    return {0.0f, 0.0f, screen.x / scaleFactor, screen.y / scaleFactor};
}

// The climb does not stop at the first canvas found, and it does not look at Enabled: a disabled
// canvas at the top still counts as the root.
Canvas* TopCanvasAbove(const SceneObject& o) {
    Canvas* top = nullptr;
    for (const SceneObject* p = &o; p; p = p->Parent())
        if (Canvas* c = p->GetComponent<Canvas>()) top = c;
    return top;
}

// Both placements are in units of the topmost canvas; scaleFactor turns them into pixels.
struct ObjectPlacement {
    RectPlacement self;    // the object's own; its nearest laid-out ancestor's when it has none
    RectPlacement parent;  // the placement it was laid out in
    float scaleFactor = 1.0f;
};

// The chain is gathered upwards and walked back down, because a child's placement needs its
// parent's. For label, panel, canvas the root index is 2, and the last loop places the panel (1),
// then the label (0). Objects with no RectTransform are passed over, so their scale does not reach
// what lies below them.
ObjectPlacement PlaceObject(const SceneObject& o) {
    std::vector<const SceneObject*> chain;  // o first, the tree's top last
    for (const SceneObject* p = &o; p; p = p->Parent()) chain.push_back(p);
    size_t rootIndex = chain.size();
    // Searching from the top finds the outermost canvas. With none, rootIndex stays at
    // chain.size() and the tree's top object is placed as well.
    for (size_t i = chain.size(); i-- > 0;)
        if (chain[i]->GetComponent<Canvas>()) {
            rootIndex = i;
            break;
        }
    ObjectPlacement out;
    if (rootIndex < chain.size())
        out.scaleFactor = ScaleFactorOf(*chain[rootIndex]->GetComponent<Canvas>());
    out.self = RootPlacement(CanvasRootRect(ScreenSize(o.GetEngine()), out.scaleFactor));
    out.parent = out.self;
    // Below the root canvas; without one, everything from the tree's top, in the screen.
    for (size_t i = rootIndex; i-- > 0;) {
        if (const RectTransform* rt = chain[i]->GetComponent<RectTransform>()) {
            // Saved before self is overwritten: PlaceContent needs the frame the object was laid
            // out in.
            out.parent = out.self;
            out.self = PlaceChild(out.self, rt->Layout(), PlanarScale(*chain[i]));
        }
    }
    return out;
}

Rect ToPixels(const Rect& r, float scaleFactor) {
    return {r.x * scaleFactor, r.y * scaleFactor, r.width * scaleFactor, r.height * scaleFactor};
}

// Spans 0 to 10 and 20 to 30 give a start of 20 and a width of -10.
Rect Intersect(const Rect& a, const Rect& b) {
    const glm::vec2 min = glm::max(a.Min(), b.Min());
    const glm::vec2 max = glm::min(a.Max(), b.Max());
    return {min.x, min.y, max.x - min.x, max.y - min.y};  // negative size when disjoint
}

// --- Text measurement ---

// U+2060 WORD JOINER: zero width and never a break. Put after every '<', it keeps the
// scanner from seeing tags, so markup is measured as written.
constexpr std::string_view kJoiner = "\xE2\x81\xA0";

// Each '<' grows by three bytes. The reserve is only an estimate; text with many '<' makes the
// string grow further.
std::string BreakMarkup(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        out += c;
        if (c == '<') out += kJoiner;
    }
    return out;
}

// Removes the joiners BreakMarkup added; returns how many.
size_t RemoveJoiners(std::string& s) {
    size_t removed = 0;
    size_t at = 0;
    // At most one joiner is taken after each '<', so a joiner the text itself had there stays. A
    // '<' at the very end is fine, as compare accepts a position equal to the size.
    while ((at = s.find('<', at)) != std::string::npos) {
        ++at;
        if (s.compare(at, kJoiner.size(), kJoiner) == 0) {
            s.erase(at, kJoiner.size());
            ++removed;
        }
    }
    return removed;
}

// --- Controls ---

void InvokeAll(const std::vector<HandlerBinding>& bindings) {
    for (const HandlerBinding& b : bindings) b.Invoke();
}

// An enabled button wins over a toggle on the same object. Being interactable is not asked here,
// so a control that refuses presses is still found and still covers what lies beneath it.
Component* ControlOn(const SceneObject& o) {
    if (Button* b = o.GetComponent<Button>(); b && b->Enabled()) return b;
    if (Toggle* t = o.GetComponent<Toggle>(); t && t->Enabled()) return t;
    return nullptr;
}

bool TakesPointer(const SceneObject& o) {
    if (ControlOn(o)) return true;
    if (ScrollView* s = o.GetComponent<ScrollView>(); s && s->Enabled()) return true;
    // An image takes the pointer without being a control, so a panel keeps taps from what is drawn
    // under it. All images on the object are tried, since one with raycastTarget off must not hide
    // another that has it on.
    for (const auto& c : o.Components())
        if (auto* image = dynamic_cast<Image*>(c.get());
            image && !image->Destroyed() && image->Enabled() && image->raycastTarget)
            return true;
    return false;
}

// The first object from `from` up to (and including) the canvas object that satisfies pick.
template <class Pick>
auto FindUpwards(SceneObject* from, const Canvas* canvas, Pick pick) -> decltype(pick(*from)) {
    for (SceneObject* o = from; o; o = o->Parent()) {
        if (auto* found = pick(*o)) return found;
        // Tested after pick, so a control on the canvas object itself is still found.
        if (canvas && o == &canvas->Owner()) break;
    }
    return nullptr;
}

// --- Collecting what is drawn ---

// Shown root canvases, in tree order.
void FindRootCanvases(SceneObject& o, std::vector<Canvas*>& out) {
    if (!o.ActiveInHierarchy()) return;
    // A disabled canvas also ends the descent, so an enabled canvas nested under it is not
    // collected either.
    if (Canvas* c = o.GetComponent<Canvas>()) {
        if (c->Enabled()) out.push_back(c);
        return;  // canvases below belong to this one
    }
    for (const auto& child : o.Children()) FindRootCanvases(*child, out);
}

// Walks one root canvas depth first, adding a parent before its children and siblings in order,
// which makes the list run from bottom to top. The clip is passed by value, so narrowing it for
// one subtree leaves the siblings alone.
struct Collector {
    float scaleFactor;
    Canvas* canvas;
    std::vector<UiElement>& out;
    // Viewports of the scroll views above the object visited, not reached yet. Each visit
    // takes back what it added, so siblings see only what their ancestors added.
    std::vector<const SceneObject*>& pendingViewports;

    struct Clip {
        bool on = false;
        Rect rect;  // canvas units
    };

    void Visit(SceneObject& o, const RectPlacement& parent, Clip clip, bool isRoot) {
        if (!o.ActiveInHierarchy()) return;
        // FindRootCanvases has already kept only enabled roots. A disabled nested canvas hides its
        // whole subtree.
        if (!isRoot)
            if (const Canvas* nested = o.GetComponent<Canvas>(); nested && !nested->Enabled())
                return;
        RectPlacement self = parent;
        const RectTransform* rt = o.GetComponent<RectTransform>();
        if (!isRoot && rt) self = PlaceChild(parent, rt->Layout(), PlanarScale(o));
        // An object without a RectTransform adds no element, yet its children are visited with the
        // placement it was given.
        if (isRoot || rt) {
            UiElement e;
            e.object = &o;
            e.canvas = canvas;
            e.screenRect = ToPixels(self.canvas, scaleFactor);
            e.clipped = clip.on;
            e.clip = ToPixels(clip.rect, scaleFactor);
            e.local = self.local;
            e.frame = self.frame;
            e.scaleFactor = scaleFactor;
            out.push_back(e);
        }
        // What lies under a scroll view's viewport is clipped to the viewport.
        const size_t pendingBefore = pendingViewports.size();
        bool clipsChildren = false;
        // A scroll view with a separate viewport clips nothing itself; the viewport is remembered
        // and clips once the walk reaches it. With no viewport, or when the viewport is its own
        // object, the view clips its children directly.
        if (const ScrollView* s = o.GetComponent<ScrollView>(); s && s->Enabled()) {
            if (const SceneObject* v = s->viewport.Get(); v && v != &o)
                pendingViewports.push_back(v);
            else
                clipsChildren = true;
        }
        if (std::find(pendingViewports.begin(), pendingViewports.end(), &o) !=
            pendingViewports.end())
            clipsChildren = true;
        if (clipsChildren && (isRoot || rt)) {
            // The element was added above with the outer clip, so only the children get the
            // narrower one. Nested clips intersect: 0 to 100 with 50 to 200 leaves 50 to 100.
            clip.rect = clip.on ? Intersect(clip.rect, self.canvas) : self.canvas;
            clip.on = true;
        }
        for (const auto& child : o.Children()) Visit(*child, self, clip, false);
        pendingViewports.resize(pendingBefore);
    }
};

}  // namespace

// --- RectTransform ---

RectLayout RectTransform::Layout() const {
    return {anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta};
}

void RectTransform::SetLayout(const RectLayout& layout) {
    anchorMin = layout.anchorMin;
    anchorMax = layout.anchorMax;
    pivot = layout.pivot;
    anchoredPosition = layout.anchoredPosition;
    sizeDelta = layout.sizeDelta;
}

RectPlacement RectTransform::Placement() const {
    return PlaceObject(Owner()).self;
}

Rect RectTransform::CanvasRect() const {
    return Placement().canvas;
}

Rect RectTransform::ScreenRect() const {
    const ObjectPlacement p = PlaceObject(Owner());
    return ToPixels(p.self.canvas, p.scaleFactor);
}

float RectTransform::ScaleFactor() const {
    const Canvas* root = TopCanvasAbove(Owner());
    return root ? ScaleFactorOf(*root) : 1.0f;
}

Canvas* RectTransform::RootCanvas() const {
    return TopCanvasAbove(Owner());
}

void RectTransform::Describe(Binding<RectTransform>& b) {
    b.Field("anchorMin", &RectTransform::anchorMin);
    b.Field("anchorMax", &RectTransform::anchorMax);
    b.Field("pivot", &RectTransform::pivot);
    b.Field("anchoredPosition", &RectTransform::anchoredPosition);
    b.Field("sizeDelta", &RectTransform::sizeDelta);
    // Packed as x, y, width and height in pixels, not as two corners.
    b.Query("screenRect", [](RectTransform& t) {
        const Rect r = t.ScreenRect();
        return glm::vec4(r.x, r.y, r.width, r.height);
    });
}

// --- Canvas ---

std::span<const EnumEntry> EnumEntries(CanvasRenderMode) {
    static constexpr std::array<EnumEntry, 2> entries{{{"Overlay", 0}, {"Camera", 1}}};
    return entries;
}

bool Canvas::IsRoot() const {
    return RootCanvas() == this;
}

Canvas* Canvas::RootCanvas() const {
    return TopCanvasAbove(Owner());
}

// The factor is the root's; a scaler on a nested canvas has no effect. The search starts at this
// canvas's own object, so the canvas must still be attached to it.
float Canvas::ScaleFactor() const {
    return ScaleFactorOf(*RootCanvas());
}

// The whole screen in canvas units, for a nested canvas too, even if its own rectangle is smaller.
glm::vec2 Canvas::Size() const {
    return ScreenSize(Owner().GetEngine()) / ScaleFactor();
}

// One disabled canvas anywhere above hides this one, which agrees with what collection leaves out.
bool Canvas::Shown() const {
    if (!IsActiveAndEnabled()) return false;
    for (const SceneObject* p = Owner().Parent(); p; p = p->Parent())
        if (const Canvas* c = p->GetComponent<Canvas>(); c && !c->Enabled()) return false;
    return true;
}

void Canvas::Describe(Binding<Canvas>& b) {
    b.Field("renderMode", &Canvas::renderMode);
    b.Field("sortingOrder", &Canvas::sortingOrder);
    b.Field("worldCamera", &Canvas::worldCamera);
    b.Query("scaleFactor", &Canvas::ScaleFactor);
}

// --- CanvasScaler ---

float CanvasScaler::ScaleFactor() const {
    // Enabled is not looked at here; ScaleFactorOf does that and uses 1 for a disabled scaler.
    return ScaleFactorFor(ScreenSize(Owner().GetEngine()));
}

void CanvasScaler::Describe(Binding<CanvasScaler>& b) {
    b.Field("referenceResolution", &CanvasScaler::referenceResolution);
    b.Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight);
    b.Query("scaleFactor", &CanvasScaler::ScaleFactor);
}

// --- Label ---

std::span<const EnumEntry> EnumEntries(TextAlignment) {
    static constexpr std::array<EnumEntry, 9> entries{{{"UpperLeft", 0},
                                                       {"UpperCenter", 1},
                                                       {"UpperRight", 2},
                                                       {"MiddleLeft", 3},
                                                       {"MiddleCenter", 4},
                                                       {"MiddleRight", 5},
                                                       {"LowerLeft", 6},
                                                       {"LowerCenter", 7},
                                                       {"LowerRight", 8}}};
    return entries;
}

std::span<const EnumEntry> EnumEntries(TextOverflow) {
    static constexpr std::array<EnumEntry, 3> entries{
        {{"Wrap", 0}, {"Overflow", 1}, {"Truncate", 2}}};
    return entries;
}

// Rich text goes straight to the metrics. Plain text gets joiners first, so that "<b>" counts as
// three visible characters instead of vanishing as a tag; they are then taken out of both the
// lines and the count.
TextMetrics::Layout Label::Measure(float maxWidth, float maxHeight, bool wrap) const {
    const TextMetrics& metrics = TextMetrics::Shared();
    const float size = static_cast<float>(fontSize);
    if (richText) return metrics.LayoutText(text, size, maxWidth, maxHeight, lineSpacing, wrap);
    TextMetrics::Layout layout =
        metrics.LayoutText(BreakMarkup(text), size, maxWidth, maxHeight, lineSpacing, wrap);
    // A joiner follows each '<' on the same line (a line never starts with a zero-width
    // character), so the kept lines hold every joiner counted in visibleCharacters.
    size_t joiners = 0;
    for (std::string& line : layout.lines) joiners += RemoveJoiners(line);
    // The count is unsigned, so the smaller of the two is subtracted to keep it from wrapping
    // below zero.
    layout.visibleCharacters -= std::min(joiners, layout.visibleCharacters);
    return layout;
}

// With richText off, "<b>Hi</b>" comes back whole: the joiners hide its tags from the stripping
// and are removed afterwards.
std::string Label::VisibleText() const {
    if (richText) return StripRichText(text);
    std::string shown = StripRichText(BreakMarkup(text));
    RemoveJoiners(shown);
    return shown;
}

float Label::PreferredWidth() const {
    return Measure(0.0f, 0.0f, false).width;
}

std::vector<std::string> Label::LinesFor(float width) const {
    return Measure(width, 0.0f, overflow != TextOverflow::Overflow).lines;
}

TextMetrics::Layout Label::LayoutIn(glm::vec2 size) const {
    const bool wrap = overflow != TextOverflow::Overflow;
    float maxHeight = 0.0f;  // no limit
    // Measure takes a height of 0 as no limit, so a rectangle with no height passes a tiny
    // positive one instead. Otherwise a Truncate label squeezed to nothing would show all its
    // lines.
    if (overflow == TextOverflow::Truncate)
        maxHeight = size.y > 0 ? size.y : 1e-6f;  // keeps no line at all
    return Measure(size.x, maxHeight, wrap);
}

// Lays the text out in the label's placed local rectangle, so the count can change with an
// ancestor's layout while the text stays the same.
size_t Label::VisibleCharacterCount() const {
    return LayoutIn(PlaceObject(Owner()).self.local.Size()).visibleCharacters;
}

void Label::Describe(Binding<Label>& b) {
    b.Field("text", &Label::text);
    b.Field("fontSize", &Label::fontSize);
    b.Field("color", &Label::color);
    b.Field("alignment", &Label::alignment);
    b.Field("overflow", &Label::overflow);
    b.Field("richText", &Label::richText);
    b.Field("lineSpacing", &Label::lineSpacing);
    b.Query("visibleText", &Label::VisibleText);
    b.Query("preferredWidth", &Label::PreferredWidth);
    b.Query("visibleCharacterCount", &Label::VisibleCharacterCount);
}

// --- Image ---

void Image::Describe(Binding<Image>& b) {
    b.Field("sprite", &Image::sprite);
    b.Field("color", &Image::color);
    b.Field("raycastTarget", &Image::raycastTarget);
    b.Field("cornerRadius", &Image::cornerRadius);
    b.Field("outlineWidth", &Image::outlineWidth);
    b.Field("outlineColor", &Image::outlineColor);
}

// --- Button ---

bool Button::Press() {
    // The result tells whether the press was accepted, not whether anything ran: an interactable
    // button with no handlers still gives true.
    if (!IsInteractable()) return false;
    // Copies: a handler may change the bindings or the listeners.
    const std::vector<HandlerBinding> bindings = onClick;
    // Both copies are made before the first handler runs, so a listener added by a binding is
    // first called on the next press.
    const std::vector<std::function<void()>> listeners = listeners_;
    InvokeAll(bindings);
    for (const auto& listener : listeners)
        if (listener) listener();
    return true;
}

void Button::Describe(Binding<Button>& b) {
    b.Field("interactable", &Button::interactable);
    b.Field("onClick", &Button::onClick);
    b.Operation("Press", [](Button& self, ScriptArgs&) { self.Press(); });
}

// --- Toggle ---

void Toggle::SetIsOn(bool on) {
    // Setting the present state runs no handlers, so a handler that sets the toggle to the value
    // it already has does not start another round.
    if (isOn == on) return;
    // Stored before the handlers run, so that they read the new state from the toggle.
    isOn = on;
    const std::vector<HandlerBinding> bindings = onValueChanged;
    const std::vector<std::function<void(bool)>> listeners = listeners_;
    InvokeAll(bindings);
    for (const auto& listener : listeners)
        if (listener) listener(on);
}

bool Toggle::Press() {
    if (!IsInteractable()) return false;
    SetIsOn(!isOn);
    return true;
}

void Toggle::Describe(Binding<Toggle>& b) {
    b.Field("isOn", &Toggle::isOn);
    b.Field("interactable", &Toggle::interactable);
    b.Field("onValueChanged", &Toggle::onValueChanged);
    b.Operation("Press", [](Toggle& self, ScriptArgs&) { self.Press(); });
    b.Operation("SetIsOn", [](Toggle& self, ScriptArgs& args) {
        const bool on = args.Bool(0, self.isOn);
        // Arguments that raise an error leave the toggle as it is and run no handlers.
        if (args.Error().empty()) self.SetIsOn(on);
    });
}

// --- ScrollView ---

Rect ScrollView::ViewportRect() const {
    // The view's own object stands in for an unset viewport, as it does for clipping in Collector.
    const SceneObject* v = viewport.Get();
    return PlaceObject(v ? *v : Owner()).self.canvas;
}

// The distance the content can travel on each axis, in canvas units: content 900 high in a
// viewport 600 high gives 300. Content that fits, or a size that is not finite, gives 0, which
// Scroll takes as an axis that cannot move.
glm::vec2 ScrollView::ScrollRange() const {
    const SceneObject* c = content.Get();
    if (!c || !c->GetComponent<RectTransform>()) return glm::vec2(0.0f);
    const glm::vec2 range = PlaceObject(*c).self.canvas.Size() - ViewportRect().Size();
    glm::vec2 out(0.0f);
    for (int axis = 0; axis < 2; ++axis)
        if (range[axis] > 0 && std::isfinite(range[axis])) out[axis] = range[axis];
    return out;
}

// Turns a drag in canvas units into a share of the range. With a vertical range of 300 and a
// position of 0.5, dragging up by 30 gives 0.5 - 30 / 300 = 0.4. Returns the position after
// clamping, so a caller can see where the end stopped it.
glm::vec2 ScrollView::Scroll(glm::vec2 delta) {
    const glm::vec2 range = ScrollRange();
    glm::vec2 next = normalizedPosition;
    const bool axisOn[2] = {horizontal, vertical};
    // Dragging the content left or down shows more of its right or bottom end.
    for (int axis = 0; axis < 2; ++axis)
        if (axisOn[axis] && range[axis] > 0 && std::isfinite(delta[axis]))
            next[axis] = normalizedPosition[axis] - delta[axis] / range[axis];
    SetNormalizedPosition(next);
    return normalizedPosition;
}

// NaN is skipped on its axis because clamp would let it through; infinities end at 0 or 1. The
// content is placed even when the position is unchanged, so calling this with the current position
// also realigns it after a layout change.
void ScrollView::SetNormalizedPosition(glm::vec2 position) {
    for (int axis = 0; axis < 2; ++axis)
        if (!std::isnan(position[axis]))
            normalizedPosition[axis] = std::clamp(position[axis], 0.0f, 1.0f);
    PlaceContent();
}

// Works by correction: it measures where the content lies now and shifts it by the difference, so
// anchors and pivot need no special cases. At 0 the content's left or bottom edge meets the
// viewport's; at 1 its right or top edge does.
void ScrollView::PlaceContent() {
    SceneObject* c = content.Get();
    RectTransform* rt = c ? c->GetComponent<RectTransform>() : nullptr;
    if (!rt) return;
    const ObjectPlacement placed = PlaceObject(*c);
    const Rect view = ViewportRect();
    const glm::vec2 range = placed.self.canvas.Size() - view.Size();
    const bool axisOn[2] = {horizontal, vertical};
    for (int axis = 0; axis < 2; ++axis) {
        // anchoredPosition is in the parent's units, so a distance in canvas units is divided by
        // the parent's scale. A scale of zero or one that is not finite leaves the axis alone.
        const float parentScale = placed.parent.frame.scale[axis];
        if (!axisOn[axis] || !(range[axis] > 0) || !std::isfinite(range[axis]) ||
            parentScale == 0 || !std::isfinite(parentScale))
            continue;
        // With a viewport minimum of 100, a range of 300 and a position of 0.5, the content should
        // start at -50. If it starts at 10 and the parent's scale is 2, anchoredPosition changes
        // by (-50 - 10) / 2 = -30.
        const float wanted = view.Min()[axis] - normalizedPosition[axis] * range[axis];
        rt->anchoredPosition[axis] += (wanted - placed.self.canvas.Min()[axis]) / parentScale;
    }
}

void ScrollView::OnStart() {
    // Passes the stored position through the setter, which clamps a value set from data and moves
    // the content to match.
    SetNormalizedPosition(normalizedPosition);
}

void ScrollView::Describe(Binding<ScrollView>& b) {
    b.Field("content", &ScrollView::content);
    b.Field("viewport", &ScrollView::viewport);
    b.Field("normalizedPosition", &ScrollView::normalizedPosition);
    b.Field("horizontal", &ScrollView::horizontal);
    b.Field("vertical", &ScrollView::vertical);
    b.Operation("Scroll", [](ScrollView& self, ScriptArgs& args) {
        const glm::vec2 delta(args.Float(0), args.Float(1));
        if (args.Error().empty()) self.Scroll(delta);
    });
    b.Operation("SetNormalizedPosition", [](ScrollView& self, ScriptArgs& args) {
        const glm::vec2 p(args.Float(0, self.normalizedPosition.x),
                          args.Float(1, self.normalizedPosition.y));
        if (args.Error().empty()) self.SetNormalizedPosition(p);
    });
}

// --- Pointer events ---

std::vector<UiElement> CollectUiElements(Engine& engine) {
    std::vector<UiElement> out;
    CollectUiElements(engine, out);
    return out;
}

// Replaces what out held. The elements refer to objects in the tree, so they must be used before
// the tree changes.
void CollectUiElements(Engine& engine, std::vector<UiElement>& out) {
    out.clear();
    // Scratch kept between calls, so that a frame's collection does not allocate.
    thread_local std::vector<Canvas*> canvases;
    // Calls on one thread share these lists, so nothing reached from the walk may call this
    // function again.
    thread_local std::vector<const SceneObject*> pendingViewports;
    canvases.clear();
    pendingViewports.clear();
    for (const auto& root : engine.Roots()) FindRootCanvases(*root, canvases);
    // Bottom first: Camera before Overlay, then sortingOrder, tree order among equals. An
    // insertion sort: stable, a handful of canvases, and no buffer to allocate.
    const auto below = [](const Canvas* a, const Canvas* b) {
        const bool aOverlay = a->renderMode == CanvasRenderMode::Overlay;
        const bool bOverlay = b->renderMode == CanvasRenderMode::Overlay;
        // The mode outranks the order: an Overlay canvas with sortingOrder 0 lies above a Camera
        // canvas with 50.
        if (aOverlay != bOverlay) return bOverlay;
        return a->sortingOrder < b->sortingOrder;
    };
    for (size_t i = 1; i < canvases.size(); ++i)
        for (size_t k = i; k > 0 && below(canvases[k], canvases[k - 1]); --k)
            std::swap(canvases[k], canvases[k - 1]);
    const glm::vec2 screen = ScreenSize(engine);
    for (Canvas* canvas : canvases) {
        const float factor = ScaleFactorOf(*canvas);
        Collector collector{factor, canvas, out, pendingViewports};
        collector.Visit(canvas->Owner(), RootPlacement(CanvasRootRect(screen, factor)), {}, true);
    }
}

// False means that no handler ran: the component is neither kind of control, or it is not
// interactable now.
bool PressControl(Component& control) {
    if (auto* b = dynamic_cast<Button*>(&control)) return b->Press();
    if (auto* t = dynamic_cast<Toggle*>(&control)) return t->Press();
    return false;
}

namespace {

// Searches from the topmost element down. A point outside an element's clip misses it even when
// its rectangle holds the point. Elements that do not take the pointer let it through to what lies
// beneath.
const UiElement* TopHit(const std::vector<UiElement>& elements, glm::vec2 point) {
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
        if (!RectContains(it->screenRect, point)) continue;
        if (it->clipped && !RectContains(it->clip, point)) continue;
        if (TakesPointer(*it->object)) return &*it;
    }
    return nullptr;
}

}  // namespace

// The control may sit above the object hit, as with a button whose image is on a child. If the
// climb finds none, the result is null; elements beneath the one hit are not tried.
Component* PointerSystem::HitTest(Engine& engine, glm::vec2 screenPoint) const {
    const std::vector<UiElement> elements = CollectUiElements(engine);
    const UiElement* hit = TopHit(elements, screenPoint);
    if (!hit) return nullptr;
    return FindUpwards(hit->object, hit->canvas, [](SceneObject& o) { return ControlOn(o); });
}

// Starts from the same hit as HitTest but climbs to a scroll view, so one touch can have both: a
// button in a list gives the button there and the list here.
ScrollView* PointerSystem::ScrollTarget(Engine& engine, glm::vec2 screenPoint) const {
    const std::vector<UiElement> elements = CollectUiElements(engine);
    const UiElement* hit = TopHit(elements, screenPoint);
    if (!hit) return nullptr;
    return FindUpwards(hit->object, hit->canvas, [](SceneObject& o) -> ScrollView* {
        ScrollView* s = o.GetComponent<ScrollView>();
        return s && s->Enabled() ? s : nullptr;
    });
}

// Presses at once, with no finger record, so neither dragging nor lifting elsewhere plays a part.
bool PointerSystem::Tap(Engine& engine, glm::vec2 screenPoint) {
    Component* control = HitTest(engine, screenPoint);
    return control && PressControl(*control);
}

// A finger's record lasts from Began to Ended or Canceled. Began notes the control and the scroll
// view under it, movement may turn the touch into a drag, which gives up the control, and Ended
// presses what is left. Phases for a finger with no record are ignored.
void PointerSystem::HandleTouches(Engine& engine, std::span<const TouchPoint> touches) {
    // A finger that travels far enough over a scroll view drags it; the content follows the
    // finger from where it went down.
    const auto move = [](Finger& f, glm::vec2 position) {
        ScrollView* scroll = f.scroll.Get();
        if (!scroll) return;
        if (!f.dragging) {
            // Written as a negated test so that a NaN distance does not start a drag either.
            if (!(glm::length(position - f.start) >= DragThresholdPixels)) return;
            f.dragging = true;
            f.pressed = Ref<Component>();
            // The first step counts from where the finger went down, so the way travelled up to
            // the threshold is not lost.
            f.last = f.start;
        }
        const Canvas* root = TopCanvasAbove(scroll->Owner());
        // Touches are in pixels and Scroll takes canvas units: 30 pixels at factor 2 scroll by 15.
        scroll->Scroll((position - f.last) / (root ? ScaleFactorOf(*root) : 1.0f));
        f.last = position;
    };
    for (const TouchPoint& t : touches) {
        auto finger = std::find_if(fingers_.begin(), fingers_.end(),
                                   [&t](const Finger& f) { return f.id == t.fingerId; });
        switch (t.phase) {
            case TouchPhase::Began:
                // A second Began for a known finger reuses its record, so the earlier touch ends
                // without a press.
                if (finger == fingers_.end()) finger = fingers_.insert(fingers_.end(), Finger{});
                finger->id = t.fingerId;
                finger->pressed = Ref<Component>(HitTest(engine, t.position));
                finger->scroll = Ref<ScrollView>(ScrollTarget(engine, t.position));
                finger->start = finger->last = t.position;
                finger->dragging = false;
                break;
            case TouchPhase::Moved:
            case TouchPhase::Stationary:
                if (finger != fingers_.end()) move(*finger, t.position);
                break;
            case TouchPhase::Ended: {
                if (finger == fingers_.end()) break;
                // The lift itself may carry the finger past the threshold, so it has to count as
                // movement before the press is decided.
                move(*finger, t.position);
                Component* pressed = finger->dragging ? nullptr : finger->pressed.Get();
                // Erased before any handler runs, so that a handler asking HeldControls no longer
                // finds this finger.
                fingers_.erase(finger);
                // Hit testing again at the lifting point means that sliding off the control drops
                // the press, and so does anything that has come to cover it since.
                if (pressed && HitTest(engine, t.position) == pressed) PressControl(*pressed);
                break;
            }
            case TouchPhase::Canceled:
                if (finger != fingers_.end()) fingers_.erase(finger);
                break;
        }
    }
}

// Controls that would be pressed if their fingers lifted in place. Two fingers on one control list
// it twice.
void PointerSystem::HeldControls(std::vector<Component*>& out) const {
    out.clear();
    for (const Finger& f : fingers_)
        if (Component* pressed = f.pressed.Get(); pressed && !f.dragging) out.push_back(pressed);
}

void PointerSystem::Update(Engine& engine) {
    TouchInput& touch = engine.Touch();
    // The touches are copied first, so a handler that replaces them does not disturb the loop in
    // HandleTouches.
    std::vector<TouchPoint> touches;
    touches.reserve(static_cast<size_t>(touch.TouchCount()));
    for (int i = 0; i < touch.TouchCount(); ++i) touches.push_back(touch.GetTouch(i));
    HandleTouches(engine, touches);
}

}  // namespace vesmara
