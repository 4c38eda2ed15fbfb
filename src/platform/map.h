// Map view: a tiled web map (256-pixel square tiles, spherical Mercator) that a screen shows
// and centres, with pins and the label language. The screen reads the view's projection to
// place its own overlay markers, and listens for the map-updated notification that follows
// every redraw (panning, zooming, centring).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/binding.h"

namespace vesmara {

struct MapPin {
    double longitude = 0.0;
    double latitude = 0.0;
    std::string image;  // empty: the view's default pin
    std::string label;
};

class MapView : public Component {
public:
    static constexpr int TileSize = 256;

    // The view of the open screen, or null while it does not exist yet.
    static MapView* Current();

    std::string labelLanguage = "ja";  // "ja", "en", "ko", "zh-CN", "zh-TW"
    double longitude = 0.0;            // the centre drawn
    double latitude = 0.0;
    int zoom = 15;
    glm::ivec2 size{1080, 1600};         // drawing size in pixels
    glm::vec2 screenOrigin{0.0f, 0.0f};  // bottom-left corner of the view on the screen
    bool drawnBy3DControl = false;

    void SetLabelLanguage(std::string code) { labelLanguage = std::move(code); }
    void SetCenter(double lon, double lat);
    void AddPin(MapPin pin) { pins_.push_back(std::move(pin)); }
    const std::vector<MapPin>& Pins() const { return pins_; }
    void Redraw();  // then notifies the map-updated listeners
    void SetZoom(int z);

    // Projection: coordinates to fractional tile numbers (x east, y south) at a zoom, and back.
    static glm::dvec2 CoordinatesToTile(double lon, double lat, int zoom);
    static glm::dvec2 TileToCoordinates(double tileX, double tileY, int zoom);
    // (lon, lat) to a point in screen pixels as the view draws it (origin bottom-left).
    glm::dvec2 ScreenPosition(double lon, double lat) const;
    // The extent drawn: longitude of the left edge, latitude of the top edge, longitude of the
    // right edge, latitude of the bottom edge.
    glm::dvec4 Extent() const;

    std::vector<std::function<void()>> onMapUpdated;
    std::vector<std::function<void()>> onCameraChanged;

    void OnDestroy() override;
    void OnEnable() override;
    static void Describe(Binding<MapView>& b);

private:
    std::vector<MapPin> pins_;
};

}  // namespace vesmara
