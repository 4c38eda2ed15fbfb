/*
 * Holds a map's centre and zoom, announces each redraw and converts between coordinates, tile
 * numbers and screen pixels. SetCenter and SetZoom limit their input and then call Redraw, which
 * emits the state before it runs the listeners. ScreenPosition and Extent both measure from the
 * centre's tile position, so they agree with each other.
 */
#include "platform/map.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/engine.h"

namespace vesmara {

namespace {
Ref<MapView> current;
// The latitude where the square Mercator map ends and tile y reaches 0.
constexpr double kMaxLatitude = 85.0511287798;
}  // namespace

MapView* MapView::Current() {
    return current.Get();
}

void MapView::OnEnable() {
    // The view enabled last becomes the current one.
    current = Ref<MapView>(this);
}

void MapView::OnDestroy() {
    // Another view may have taken over already, and its entry must survive this one's destruction.
    if (current.Get() == this) current = Ref<MapView>();
}

void MapView::SetCenter(double lon, double lat) {
    // Checked first because clamp lets NaN through.
    if (!std::isfinite(lon) || !std::isfinite(lat)) {
        GetEngine().GetLog().Warn("MapView: ignoring a centre that is not a number");
        return;
    }
    longitude = lon;
    latitude = std::clamp(lat, -kMaxLatitude, kMaxLatitude);
    Redraw();
}

void MapView::SetZoom(int z) {
    zoom = std::clamp(z, 0, 20);
    Redraw();
}

void MapView::Redraw() {
    GetEngine().Out().Emit("map", {{"longitude", longitude},
                                   {"latitude", latitude},
                                   {"zoom", zoom},
                                   {"language", labelLanguage},
                                   {"pins", pins_.size()}});
    const auto listeners = onMapUpdated;  // a listener may add listeners
    for (const auto& f : listeners)
        if (f) f();
    // Camera listeners run after the map listeners, also from a copy.
    if (drawnBy3DControl)
        for (const auto& f : std::vector(onCameraChanged))
            if (f) f();
}

// A zoom has 2^z tiles per side: longitude 0, latitude 0 at zoom 1 gives (1, 1), the middle. The
// clamp keeps the tangent away from the poles.
glm::dvec2 MapView::CoordinatesToTile(double lon, double lat, int z) {
    const double n = std::ldexp(1.0, z);
    lat = std::clamp(lat, -kMaxLatitude, kMaxLatitude);
    const double rad = lat * std::numbers::pi / 180.0;
    const double x = (lon + 180.0) / 360.0 * n;
    const double y =
        (1.0 - std::log(std::tan(rad) + 1.0 / std::cos(rad)) / std::numbers::pi) / 2.0 * n;
    return {x, y};
}

// Inverse of CoordinatesToTile, without the latitude limit.
glm::dvec2 MapView::TileToCoordinates(double tileX, double tileY, int z) {
    const double n = std::ldexp(1.0, z);
    const double lon = tileX / n * 360.0 - 180.0;
    const double lat =
        std::atan(std::sinh(std::numbers::pi * (1.0 - 2.0 * tileY / n))) * 180.0 / std::numbers::pi;
    return {lon, lat};
}

glm::dvec2 MapView::ScreenPosition(double lon, double lat) const {
    const glm::dvec2 c = CoordinatesToTile(longitude, latitude, zoom);
    const glm::dvec2 p = CoordinatesToTile(lon, lat, zoom);
    // One tile east of the centre in a 1080-pixel view gives 256 + 540 = 796.
    const double px = (p.x - c.x) * TileSize + size.x / 2.0;
    const double py = size.y / 2.0 - (p.y - c.y) * TileSize;  // tiles grow south, pixels up
    return {screenOrigin.x + px, screenOrigin.y + py};
}

glm::dvec4 MapView::Extent() const {
    const glm::dvec2 c = CoordinatesToTile(longitude, latitude, zoom);
    // Half the view in tiles: 1080 pixels wide gives 540 / 256, about 2.11. Subtracting halfH
    // gives the top edge, as tile y grows south.
    const double halfW = size.x / 2.0 / TileSize, halfH = size.y / 2.0 / TileSize;
    const glm::dvec2 topLeft = TileToCoordinates(c.x - halfW, c.y - halfH, zoom);
    const glm::dvec2 bottomRight = TileToCoordinates(c.x + halfW, c.y + halfH, zoom);
    return {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

void MapView::Describe(Binding<MapView>& b) {
    b.Field("labelLanguage", &MapView::labelLanguage)
        .Field("longitude", &MapView::longitude)
        .Field("latitude", &MapView::latitude)
        .Field("zoom", &MapView::zoom)
        .Field("drawnBy3DControl", &MapView::drawnBy3DControl)
        .Handler("Redraw", &MapView::Redraw);
}

}  // namespace vesmara
