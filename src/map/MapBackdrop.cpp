/*
 * Draws the map as pooled tile pictures with site outlines over them, and turns touches into
 * changes of the MapView on the same object. OnStart builds the layers and subscribes Relayout to
 * the view's updates. From then on OnFrame copies the laid-out rectangle into the view and reads
 * the fingers. Panning and zooming only set the view's centre or zoom; the pictures are moved by
 * Relayout, which reads everything back from the view.
 */
#include "map/MapBackdrop.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "map/MapLayout.h"
#include "platform/engine.h"
#include "platform/map.h"
#include "positioning/LocationManager.h"
#include "settings/TextManager.h"

namespace vesmara {

namespace {

// Without a live LocationManager a default one stands in. It is static, so the returned reference
// stays valid after the call.
const LocationManager& Sites() {
    if (LocationManager* lm = LocationManager::Instance()) return *lm;
    static const LocationManager defaults;
    return defaults;
}

constexpr double kTile = MapView::TileSize;

}  // namespace

MapView* MapBackdrop::View() const {
    return Owner().GetComponent<MapView>();
}

RectTransform* MapBackdrop::MakeChild(SceneObject& parent, const char* name, const Color& fill,
                                      float outline, const Color& edge) {
    SceneObject* o = GetEngine().CreateObject(name, &parent);
    auto& rect = o->AddComponent<RectTransform>();
    auto& image = o->AddComponent<Image>();
    image.color = fill;
    // The picture is no target for touches, so it does not take them from what lies under it.
    image.raycastTarget = false;
    image.outlineWidth = outline;
    image.outlineColor = edge;
    return &rect;
}

RectTransform& MapBackdrop::MakeLayer(const char* name) {
    SceneObject* layer = GetEngine().CreateObject(name, &Owner());
    auto& rect = layer->AddComponent<RectTransform>();
    // Anchors from 0 to 1 with no size delta stretch the layer over its whole parent, and it
    // follows the parent's size.
    rect.anchorMin = glm::vec2(0.0f);
    rect.anchorMax = glm::vec2(1.0f);
    rect.sizeDelta = glm::vec2(0.0f);
    return rect;
}

void MapBackdrop::OnStart() {
    Engine& engine = GetEngine();
    // Tiles under outlines: each layer draws in the order it was made.
    layer_ = Ref<RectTransform>(&MakeLayer("Tiles"));
    RectTransform& outlineLayer = MakeLayer("Outlines");
    outlineLayer_ = Ref<RectTransform>(&outlineLayer);

    const MapTileSource& source = MapTileSource::Current();
    shapes_.clear();
    source.Outlines(Sites(), shapes_);
    // The site colour at 18% opacity, so the tiles show through the area.
    const Color fill{outlineColor.r, outlineColor.g, outlineColor.b, 0.18f};
    // One image per shape in the same order: Relayout pairs outlines_[i] with shapes_[i].
    for (size_t i = 0; i < shapes_.size(); ++i)
        outlines_.emplace_back(
            MakeChild(outlineLayer.Owner(), "Outline", fill, outlineWidth, outlineColor)
                ->Owner()
                .GetComponent<Image>());

    SceneObject* note = engine.CreateObject("Attribution", &Owner());
    auto& noteRect = note->AddComponent<RectTransform>();
    // Anchors and pivot at zero pin the note to the lower left corner; the position below is its
    // margin from there.
    noteRect.anchorMin = noteRect.anchorMax = noteRect.pivot = glm::vec2(0.0f);
    noteRect.anchoredPosition = {24.0f, 16.0f};
    noteRect.sizeDelta = {1000.0f, 48.0f};
    auto& label = note->AddComponent<Label>();
    label.fontSize = 28;
    label.color = {0.231f, 0.184f, 0.165f, 0.85f};
    label.alignment = TextAlignment::LowerLeft;
    label.overflow = TextOverflow::Overflow;
    label.text = std::string(TextManager::Get(source.AttributionKey()).value_or(""));
    attribution_ = Ref<Label>(&label);

    if (MapView* view = View()) {
        // The view keeps this callback, so it holds a Ref and does nothing once the backdrop is
        // gone.
        const Ref<MapBackdrop> self(this);
        view->onMapUpdated.push_back([self] {
            if (self) self->Relayout();
        });
        // The size has to be in the view before the first layout, which counts its tiles from it.
        SyncSize();
        Relayout();
    } else {
        engine.GetLog().Write("MapBackdrop: no MapView on \"" + Owner().Name() +
                              "\"; nothing to draw");
    }
}

// Returns true only when the view's size or origin changed. It does not redraw; that is left to
// the caller.
bool MapBackdrop::SyncSize() {
    MapView* view = View();
    const RectTransform* rect = Owner().GetComponent<RectTransform>();
    if (!view || !rect) return false;
    const Rect r = rect->ScreenRect();
    // A negative extent counts as 0, and fractions round to the nearest pixel: 799.6 becomes 800.
    const glm::ivec2 size(static_cast<int>(std::lround(std::max(r.width, 0.0f))),
                          static_cast<int>(std::lround(std::max(r.height, 0.0f))));
    const glm::vec2 origin(r.x, r.y);
    if (size == view->size && origin == view->screenOrigin) return false;
    view->size = size;
    view->screenOrigin = origin;
    return true;
}

void MapBackdrop::OnFrame() {
    if (SyncSize())
        if (MapView* view = View()) view->Redraw();
    HandleTouches();
}

// The pool only grows. Pictures left over after a zoom or a smaller view are hidden by Relayout,
// not destroyed.
void MapBackdrop::EnsureTiles(size_t count) {
    while (tiles_.size() < count)
        tiles_.emplace_back(
            MakeChild(layer_->Owner(), "Tile", tileColor, gridWidth * 0.5f, gridColor)
                ->Owner()
                .GetComponent<Image>());
}

void MapBackdrop::Relayout() {
    MapView* view = View();
    if (!view || !layer_ || !outlineLayer_) return;
    const MapTileSource& source = MapTileSource::Current();
    const int zoom = view->zoom;
    // Tiles along one side of the world: zoom 3 gives 8.
    const double n = std::ldexp(1.0, zoom);
    const glm::dvec2 c = MapView::CoordinatesToTile(view->longitude, view->latitude, zoom);
    // Half the view, measured in tiles. For a view four tiles wide centred at c.x = 5.3, x0 is
    // floor(3.3) = 3 and x1 is floor(7.3) = 7: five columns, within the six that the pool allows
    // for.
    const glm::dvec2 half = glm::dvec2(view->size) / (2.0 * kTile);
    const int x0 = static_cast<int>(std::floor(c.x - half.x));
    const int x1 = static_cast<int>(std::floor(c.x + half.x));
    const int y0 = static_cast<int>(std::floor(c.y - half.y));
    const int y1 = static_cast<int>(std::floor(c.y + half.y));
    // As many as any centre can need at this size, so panning makes none.
    const auto most = [](int pixels) {
        return static_cast<size_t>(std::max(pixels, 0) / MapView::TileSize + 2);
    };
    // The cap bounds the pool for a huge view; the loops below stop when the pictures run out.
    EnsureTiles(std::min<size_t>(most(view->size.x) * most(view->size.y), 4096));
    // A tile's corner in screen pixels, y up.
    const auto corner = [&](double tx, double ty) {
        return glm::vec2(view->screenOrigin.x + (tx - c.x) * kTile + view->size.x * 0.5,
                         view->screenOrigin.y + view->size.y * 0.5 - (ty - c.y) * kTile);
    };
    size_t used = 0;
    for (int y = y0; y <= y1 && used < tiles_.size(); ++y)
        for (int x = x0; x <= x1 && used < tiles_.size(); ++x) {
            if (y < 0 || y >= n) continue;  // beyond the poles of the projection
            Image* tile = tiles_[used].Get();
            if (!tile) continue;
            // Counted only for a tile really placed, so the pictures in use are packed at the
            // front of the pool.
            ++used;
            // The world repeats sideways. fmod keeps the sign of x, so n is added and the
            // remainder taken again: with n = 8, column -1 becomes 7 and column 9 becomes 1.
            const int wrapped = static_cast<int>(std::fmod(std::fmod(x, n) + n, n));
            tile->sprite = source.TilePicture(zoom, wrapped, y);
            // Tile rows count downwards while the screen's y goes up, so the lower left corner
            // belongs to row y + 1.
            CoverScreenRect(*tile->Owner().GetComponent<RectTransform>(), *layer_, corner(x, y + 1),
                            corner(x + 1, y));
            tile->Owner().SetActive(true);
        }
    for (size_t i = used; i < tiles_.size(); ++i)
        if (Image* tile = tiles_[i].Get()) tile->Owner().SetActive(false);

    const Rect shown{view->screenOrigin.x, view->screenOrigin.y, static_cast<float>(view->size.x),
                     static_cast<float>(view->size.y)};
    for (size_t i = 0; i < outlines_.size() && i < shapes_.size(); ++i) {
        Image* outline = outlines_[i].Get();
        if (!outline) continue;
        const glm::dvec4& b = shapes_[i].bounds;
        const glm::vec2 a(view->ScreenPosition(b.x, b.y)), d(view->ScreenPosition(b.z, b.w));
        // The two projected corners may come in either order; min and max sort them before the
        // test.
        const bool inside =
            RectContains(shown, glm::min(a, d)) && RectContains(shown, glm::max(a, d));
        outline->Owner().SetActive(inside);
        if (inside)
            CoverScreenRect(*outline->Owner().GetComponent<RectTransform>(), *outlineLayer_, a, d);
    }
}

// Works as a small state machine kept between frames: dragFinger_ is the panning finger or -1, and
// pinchBase_ is the finger distance the next zoom step is measured from, or 0 when no pinch has
// begun.
void MapBackdrop::HandleTouches() {
    TouchInput& touch = GetEngine().Touch();
    MapView* view = View();
    const RectTransform* rect = Owner().GetComponent<RectTransform>();
    if (touch.TouchCount() == 0 || !view || !rect) {
        dragFinger_ = -1;
        pinchBase_ = 0.0f;
        return;
    }
    const Rect area = rect->ScreenRect();
    if (touch.TouchCount() >= 2 && touch.MultiTouchEnabled()) {
        // A pinch ends the pan. The finger that stays down afterwards does not resume it, since
        // only a touch that begins sets dragFinger_, and so the map does not jump.
        dragFinger_ = -1;
        const TouchPoint& a = touch.GetTouch(0);
        const TouchPoint& b = touch.GetTouch(1);
        const float distance = glm::length(a.position - b.position);
        // A pinch starts only with both fingers inside the map.
        if (pinchBase_ <= 0.0f) {
            if (RectContains(area, a.position) && RectContains(area, b.position) && distance > 0.0f)
                pinchBase_ = distance;
        } else if (distance >= pinchBase_ * PinchStepRatio) {
            view->SetZoom(view->zoom + 1);
            pinchBase_ = distance;
        } else if (distance <= pinchBase_ / PinchStepRatio) {
            view->SetZoom(view->zoom - 1);
            pinchBase_ = distance;
        }
        return;
    }
    pinchBase_ = 0.0f;
    const TouchPoint& p = touch.GetTouch(0);
    if (p.phase == TouchPhase::Began) {
        // A finger that goes down outside the map never pans it, even if it slides in later.
        dragFinger_ = RectContains(area, p.position) ? p.fingerId : -1;
        dragLast_ = p.position;
        dragTravel_ = 0.0f;
        return;
    }
    if (p.fingerId != dragFinger_) return;
    const glm::vec2 delta = p.position - dragLast_;
    dragLast_ = p.position;
    // Adds up the path, not the distance from the start: 10 pixels out and 10 back count as 20.
    dragTravel_ += glm::length(delta);
    // The last movement is still applied below, after the finger is let go.
    if (p.phase == TouchPhase::Ended || p.phase == TouchPhase::Canceled) dragFinger_ = -1;
    if (delta == glm::vec2(0.0f)) return;
    // The ground follows the finger: the centre moves the other way.
    glm::dvec2 c = MapView::CoordinatesToTile(view->longitude, view->latitude, view->zoom);
    // Pixels become tiles. The signs differ because tile rows grow downwards and the screen's y
    // upwards.
    c.x -= delta.x / kTile;
    c.y += delta.y / kTile;
    const glm::dvec2 centre = MapView::TileToCoordinates(c.x, c.y, view->zoom);
    // Brings the longitude back into -180 to 180 after a pan across the date line: 181 becomes
    // -179.
    view->SetCenter(std::remainder(centre.x, 360.0), centre.y);
}

bool MapBackdrop::IsPanning() const {
    return dragFinger_ >= 0 && dragTravel_ >= PointerSystem::DragThresholdPixels;
}

// Counts active pictures, not the pool's size, which includes hidden ones.
int MapBackdrop::TilesShown() const {
    int shown = 0;
    for (const Ref<Image>& t : tiles_)
        if (t && t->Owner().ActiveSelf()) ++shown;
    return shown;
}

int MapBackdrop::OutlinesShown() const {
    int shown = 0;
    for (const Ref<Image>& o : outlines_)
        if (o && o->Owner().ActiveSelf()) ++shown;
    return shown;
}

void MapBackdrop::Describe(Binding<MapBackdrop>& b) {
    b.Field("tileColor", &MapBackdrop::tileColor)
        .Field("gridColor", &MapBackdrop::gridColor)
        .Field("outlineColor", &MapBackdrop::outlineColor)
        .Field("gridWidth", &MapBackdrop::gridWidth)
        .Field("outlineWidth", &MapBackdrop::outlineWidth)
        .Query("IsPanning", &MapBackdrop::IsPanning)
        .Query("TilesShown", &MapBackdrop::TilesShown)
        .Query("OutlinesShown", &MapBackdrop::OutlinesShown)
        .Handler("Relayout", &MapBackdrop::Relayout);
}

}  // namespace vesmara
