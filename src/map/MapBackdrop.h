// MapBackdrop: the map view's drawing and input, on the map view's object.
//
// - Keeps the map view's drawing size and screen origin equal to the rectangle the object is
//   laid out in (checked each frame; a change redraws the view).
// - On each redraw of the view, lays out one picture per tile in view (from the tile source,
//   MapTileSource::Current) and the source's outlines, under the screen's markers. Tiles at the
//   view's edges may reach past it; the screen's title and footer, drawn later, cover them. An
//   outline not wholly inside the view is hidden.
// - A finger dragged over the view pans the map; two fingers pinching apart or together zoom
//   in or out by whole levels (with multi-touch input on).
// - The objects it draws with are made when the view first needs them and reused: a redraw
//   of the same size makes none, and a frame without touches only compares the rectangle.
#pragma once

#include <vector>

#include <glm/vec2.hpp>

#include "map/MapTileSource.h"
#include "platform/ui.h"

namespace vesmara {

class MapView;

class MapBackdrop : public Component {
public:
    static constexpr float PinchStepRatio = 1.6f;  // finger distance change for one zoom level

    Color tileColor{0.929f, 0.898f, 0.839f, 1.0f};     // "#EDE5D6" paper
    Color gridColor{0.847f, 0.800f, 0.706f, 1.0f};     // "#D8CCB4" tile edges
    Color outlineColor{0.184f, 0.365f, 0.314f, 1.0f};  // "#2F5D50" site areas
    float gridWidth = 2.0f;                            // reference pixels
    float outlineWidth = 4.0f;

    void OnStart() override;
    void OnFrame() override;

    // Lays the tiles and outlines out again for the view's current centre and zoom.
    void Relayout();
    // A finger is panning the map: it has moved the drag threshold or more since it went down.
    // A marker under it is not tapped when it lifts.
    bool IsPanning() const;
    int TilesShown() const;     // tile pictures active now
    int OutlinesShown() const;  // outlines active now

    static void Describe(Binding<MapBackdrop>& b);

private:
    MapView* View() const;
    bool SyncSize();
    void HandleTouches();
    void EnsureTiles(size_t count);
    RectTransform& MakeLayer(const char* name);
    RectTransform* MakeChild(SceneObject& parent, const char* name, const Color& fill,
                             float outline, const Color& edge);

    std::vector<Ref<Image>> tiles_;
    std::vector<Ref<Image>> outlines_;
    std::vector<MapOutline> shapes_;
    Ref<Label> attribution_;
    Ref<RectTransform> layer_;         // parent of the tiles
    Ref<RectTransform> outlineLayer_;  // parent of the outlines, drawn over the tiles
    int dragFinger_ = -1;
    glm::vec2 dragLast_{0.0f};
    float dragTravel_ = 0.0f;  // pixels the panning finger has moved
    float pinchBase_ = 0.0f;
};

}  // namespace vesmara
