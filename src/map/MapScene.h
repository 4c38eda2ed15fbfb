// MapScene: the map screen. A tiled map view with an overlay marker per heritage site; a tap on
// a marker opens a route panel whose route button hands the site to the phone's maps service as
// a directions request.
//
// - Opened from the home screen and the menu with every site (MapLocType Both), or from a
//   site's far-away screen with that one site; no table, or none under "MapLocType", shows all.
// - The map is prepared by the frame task MapInitialize once the map view exists: label
//   language, centre, pins and overlay markers. Opened for one site, the back button also pops
//   one screen more, back past the far-away screen to the site selection.
// - Markers move only when the view reports a redraw (or a camera change of a 3D view). They
//   are hidden outside the extent of whole tiles around the centre (w / 256 by h / 256 tiles,
//   edges inside), which may be smaller than what is drawn.
// - At most one route panel exists; a tap on another marker replaces it. A finger that drags
//   the map from a marker pans it and opens nothing.
// - A table value under "MapLocType" that names no map (not an integer 0 to 4) shows every
//   site, with one log line. The directions address is opened only when its scheme is one the
//   deployment allows; either way the panel closes and the visitor is told nothing.
// - Multi-touch input is switched on (for pinching the map) and never off; the zoom is the
//   map view's own.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "map/MapMarker.h"
#include "platform/scene_param.h"
#include "shell/BaseSceneBehaviour.h"

namespace vesmara {

class MapView;

class MapScene : public BaseSceneBehaviour {
public:
    // Which sites the screen shows; handed in the table under "MapLocType" as its number.
    enum class MapLocType : int32_t {
        Vesmara = 0,
        Iwaya = 1,
        Kyakukan = 2,
        Kanzeonji = 3,
        Both = 4
    };

    // Layout references.
    Ref<RectTransform> panel;               // fitted to the safe area
    Ref<RectTransform> markerPanel;         // parent of the overlay markers
    MapLocType locType = MapLocType::Both;  // overwritten when the map is prepared
    // Overlay marker templates, one per marker kind.
    std::string markerVesmara = "Prefabs/MapMarkerVesmara";
    std::string markerIwaya = "Prefabs/MapMarkerIwaya";
    std::string markerKyakukan = "Prefabs/MapMarkerKyakukan";
    std::string markerKanzeonji = "Prefabs/MapMarkerKanzeonji";
    std::string markerKyakukan2 = "Prefabs/MapMarkerKyakukan2";
    std::string markerKanzeonji2 = "Prefabs/MapMarkerKanzeonji2";

    // Runtime state.
    ObjectRef confirmRoutePanel;  // the route panel shown, if any
    // The overlay markers of the map screen now open, in the order they were made; one list for
    // the class, replaced by an empty one at each start.
    inline static std::vector<Ref<MapMarker>> markers;

    void OnStart() override;

    FrameTask MapInitialize();
    void SetMarkerVesmara();
    void SetMarkerIwaya();
    void SetMarkerKyakukan();
    void SetMarkerKanzeonji();
    void SetMarkerKyakukan2();
    void SetMarkerKanzeonji2();
    void OpenRoute(glm::vec2 target);  // x longitude, y latitude
    void RemoveConfirmRoutePanel();
    void UpdateMarkers();
    void UpdateMarker(MapMarker& marker);
    void UpdateMarker(MapMarker& marker, double tlx, double tly, double brx, double bry);

    // The directions request for `target` at the maps service `baseAddress`:
    // base + "/maps?saddr=&daddr=LAT,LON&z=16", each number in the general form of a float with
    // at most seven significant digits. One '/' joins the two whatever the base ends with.
    static std::string RouteAddress(std::string_view baseAddress, glm::vec2 target);
    // A float in the general form with at most seven significant digits and a point.
    static std::string FormatGeneral7(float value);
    // The label language for a language number: 6 zh-CN, 10 en, 23 ko, 41 zh-TW, else ja.
    static std::string_view LabelLanguageFor(int32_t languageType);
    // The map type named by a table, or Both (with one log line for a value that names none).
    static MapLocType LocTypeFrom(Engine& engine, const SceneParam* param);

    static void Describe(Binding<MapScene>& b);

private:
    // One marker kind: where it stands, its template and the text key of its panel.
    void SetMarker(const std::string& templatePath, glm::vec2 position,
                   std::string_view descriptionKey);
    void OnMarkerClick(std::string_view descriptionKey, glm::vec2 position);
    void CentreAndMark();
};

std::span<const EnumEntry> EnumEntries(MapScene::MapLocType);

}  // namespace vesmara
