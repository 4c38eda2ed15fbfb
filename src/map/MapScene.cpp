/*
 * Prepares the map screen, keeps its overlay markers on their sites and turns a tap into a
 * directions request. OnStart starts the task MapInitialize, which waits for a map view, hooks
 * UpdateMarkers to its callbacks and makes pins and markers through SetMarker. After that the
 * view's reports drive the placing. A tap runs from OnMarkerClick through the route panel to
 * OpenRoute. Points are passed as x longitude and y latitude throughout, and the marker list is
 * shared by the whole class.
 */
#include "map/MapScene.h"

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include "map/ConfirmRoutePanel.h"
#include "map/MapBackdrop.h"
#include "map/MapLayout.h"
#include "platform/map.h"
#include "platform/ui.h"
#include "positioning/LocationManager.h"
#include "settings/DataManager.h"
#include "settings/TextManager.h"
#include "shell/SceneManager.h"

namespace vesmara {

namespace {

constexpr std::string_view kBackButtonPath = "PageTitleLine/BackButton";

// The site points: the location manager's, or its defaults while there is none.
const LocationManager& Sites() {
    if (LocationManager* lm = LocationManager::Instance()) return *lm;
    // A static, so the reference handed out for the defaults outlives the call.
    static const LocationManager defaults;
    return defaults;
}

}  // namespace

std::span<const EnumEntry> EnumEntries(MapScene::MapLocType) {
    // The numbers must stay equal to the values of MapLocType. The array is static because the
    // returned span only points into it.
    static constexpr std::array<EnumEntry, 5> entries{
        {{"Vesmara", 0}, {"Iwaya", 1}, {"Kyakukan", 2}, {"Kanzeonji", 3}, {"Both", 4}}};
    return entries;
}

// --- Start and preparation ---

void MapScene::OnStart() {
    BaseSceneBehaviour::OnStart();
    FitSafeArea(panel.Get(), false);
    GetEngine().Touch().SetMultiTouchEnabled(true);
    // Must come before the task starts, because the task fills this list and an earlier screen's
    // entries may still be in it.
    markers = {};
    StartTask(MapInitialize());
}

FrameTask MapScene::MapInitialize() {
    while (!MapView::Current()) co_await NextFrame{};
    const DataManager* data = DataManager::Instance();
    // The 22 used without a data manager has no case of its own in LabelLanguageFor, so the labels
    // are then "ja".
    MapView::Current()->SetLabelLanguage(
        std::string(LabelLanguageFor(data ? data->getLanguageType() : 22)));
    co_await NextFrame{};
    while (!MapView::Current()) co_await NextFrame{};  // gone in between: wait for the next one
    // Taken only after the last wait: no frame passes between here and the end of the task, so the
    // reference is not held across a suspension.
    MapView& map = *MapView::Current();

    const Ref<MapScene> self(this);
    // The view keeps these callbacks, possibly longer than the screen lives, so they hold a Ref
    // and test it at every call instead of capturing `this`.
    const auto update = [self] {
        if (self) self->UpdateMarkers();
    };
    map.onMapUpdated.push_back(update);
    if (map.drawnBy3DControl) map.onCameraChanged.push_back(update);

    SceneManager* sm = SceneManager::Instance();
    // The choice has to be read before CentreAndMark, which switches on locType. Without a scene
    // manager the null table gives Both.
    locType = LocTypeFrom(GetEngine(), sm ? sm->CurrentSceneParam().get() : nullptr);
    CentreAndMark();

    if (locType != MapLocType::Both) {
        SceneObject* back = Owner().FindChild(kBackButtonPath);
        Button* button = back ? back->GetComponent<Button>() : nullptr;
        if (button)
            button->AddListener([] {
                if (SceneManager* stack = SceneManager::Instance()) stack->PopScene(nullptr, 1);
            });
        else
            GetEngine().GetLog().Write("MapScene: no back button at " +
                                       std::string(kBackButtonPath) +
                                       "; back goes one screen only");
    }
    // Asked for last, when the centre, the pins and the callbacks are in place.
    map.Redraw();
}

// The centre is set before the markers are made, because SetMarker places its marker at once and
// reads the view's centre to do so.
void MapScene::CentreAndMark() {
    const LocationManager& s = Sites();
    MapView* map = MapView::Current();
    const auto centre = [map](glm::vec2 p) {
        if (map) map->SetCenter(p.x, p.y);
    };
    switch (locType) {
        case MapLocType::Vesmara:
            centre(s.POS_VesmaraSeicho);
            SetMarkerVesmara();
            break;
        case MapLocType::Iwaya:
            centre(s.POS_Iwayajou);
            SetMarkerIwaya();
            break;
        case MapLocType::Kyakukan:
            centre(s.POS_Kyakukan);
            SetMarkerKyakukan();
            break;
        case MapLocType::Kanzeonji:
            centre(s.POS_Kanzeonji);
            SetMarkerKanzeonji();
            break;
        // The view of every site is centred on the Vesmara point and takes the second templates
        // for Kyakukan and Kanzeonji; the single-site cases above use the first ones.
        case MapLocType::Both:
            centre(s.POS_VesmaraSeicho);
            SetMarkerVesmara();
            SetMarkerIwaya();
            SetMarkerKyakukan2();
            SetMarkerKanzeonji2();
            break;
    }
}

MapScene::MapLocType MapScene::LocTypeFrom(Engine& engine, const SceneParam* param) {
    if (!param) return MapLocType::Both;
    const auto it = param->find(ParamValue(std::string("MapLocType")));
    if (it == param->end()) return MapLocType::Both;
    // The range test comes before the cast, so locType is one of the five values that
    // CentreAndMark handles. An integer 3 gives Kanzeonji, while an integer 5 or the string "3"
    // falls through to the log line.
    if (const int32_t* n = std::get_if<int32_t>(&it->second); n && *n >= 0 && *n <= 4)
        return static_cast<MapLocType>(*n);
    engine.GetLog().Write("MapLocType: \"" + ParamToString(it->second) +
                          "\" names no map; every site is shown");
    return MapLocType::Both;
}

std::string_view MapScene::LabelLanguageFor(int32_t languageType) {
    switch (languageType) {
        case 6:
            return "zh-CN";
        case 10:
            return "en";
        case 23:
            return "ko";
        case 41:
            return "zh-TW";
        default:
            return "ja";
    }
}

// --- Markers ---

void MapScene::SetMarkerVesmara() {
    SetMarker(markerVesmara, Sites().POS_VesmaraSeicho, "MapScene_Maker_Vesmara");
}
void MapScene::SetMarkerIwaya() {
    SetMarker(markerIwaya, Sites().POS_Iwayajou, "MapScene_Maker_Iwaya");
}
void MapScene::SetMarkerKyakukan() {
    SetMarker(markerKyakukan, Sites().POS_Kyakukan, "MapScene_Maker_Kyakukan");
}
void MapScene::SetMarkerKanzeonji() {
    SetMarker(markerKanzeonji, Sites().POS_Kanzeonji, "MapScene_Maker_Kanzeonji");
}
// Same point and panel text as SetMarkerKyakukan; only the template differs.
void MapScene::SetMarkerKyakukan2() {
    SetMarker(markerKyakukan2, Sites().POS_Kyakukan, "MapScene_Maker_Kyakukan");
}
void MapScene::SetMarkerKanzeonji2() {
    SetMarker(markerKanzeonji2, Sites().POS_Kanzeonji, "MapScene_Maker_Kanzeonji");
}

// Adds a pin to the view and an overlay marker made from the template. Calls add up: nothing looks
// for an earlier marker of the same kind, so a second call gives a second pin and a second list
// entry.
void MapScene::SetMarker(const std::string& templatePath, glm::vec2 position,
                         std::string_view descriptionKey) {
    Engine& engine = GetEngine();
    if (MapView* map = MapView::Current()) map->AddPin({position.x, position.y, "", ""});
    // Without a marker panel the instance goes under the screen's own object, and UpdateMarker
    // then shows or hides it but does not move it.
    SceneObject* parent = markerPanel ? &markerPanel->Owner() : &Owner();
    SceneManager* sm = SceneManager::Instance();
    SceneObject* made =
        sm ? sm->CreateInstance(templatePath, parent) : engine.Instantiate(templatePath, parent);
    if (!made) return;  // the instance maker has logged the path; the pin stays
    MapMarker* marker = made->GetComponent<MapMarker>();
    if (!marker) {
        engine.GetLog().Write("MapScene: the template \"" + templatePath +
                              "\" has no MapMarker; one is added");
        marker = &made->AddComponent<MapMarker>();
    }
    marker->lng = position.x;
    marker->lat = position.y;
    if (Button* button = made->GetComponentInChildren<Button>(true)) {
        const Ref<MapScene> self(this);
        // The key is copied into a string because the view passed in need not outlive this call,
        // while the listener does.
        button->AddListener([self, key = std::string(descriptionKey), position] {
            if (self) self->OnMarkerClick(key, position);
        });
    } else {
        engine.GetLog().Write("MapScene: the template \"" + templatePath +
                              "\" has no button; its marker cannot be tapped");
    }
    // Listed first and then placed at once, so the marker does not wait for the view's next report
    // to reach its site.
    markers.emplace_back(marker);
    UpdateMarker(*marker);
}

void MapScene::OnMarkerClick(std::string_view descriptionKey, glm::vec2 position) {
    // A finger that went down on a marker and dragged the map lifts on the same marker: a pan.
    if (const MapBackdrop* backdrop = GetEngine().FindObjectOfType<MapBackdrop>();
        backdrop && backdrop->IsPanning())
        return;
    // The old panel goes before the new one is made, since confirmRoutePanel can hold just one.
    // The texts below are looked up at the tap, not when the marker is made.
    RemoveConfirmRoutePanel();
    const Ref<MapScene> self(this);
    confirmRoutePanel = ConfirmRoutePanel::CreateConfirmPanel(
        &Owner(), TextManager::Get(descriptionKey), TextManager::Get("MapScene_RouteText"),
        TextManager::Get("MapScene_CloseText"), [self, position] {
            if (self) self->OpenRoute(position);
        });
}

void MapScene::RemoveConfirmRoutePanel() {
    // With no panel shown this does nothing but clear the reference, so it may be called at any
    // time.
    if (SceneObject* shown = confirmRoutePanel.Get()) GetEngine().Destroy(shown);
    confirmRoutePanel = ObjectRef();
}

void MapScene::UpdateMarkers() {
    // Placing a marker never adds one, but a script may: walk by index.
    for (size_t i = 0; i < markers.size(); ++i)
        if (MapMarker* marker = markers[i].Get()) UpdateMarker(*marker);
}

// Works out the extent of whole tiles around the view's centre and passes its corners to the other
// overload. The integer division drops part tiles: a view of 1000 by 600 pixels with 256-pixel
// tiles gives 3 by 2 tiles, so the top-left corner lies 1.5 tiles west and 1 tile north of the
// centre.
void MapScene::UpdateMarker(MapMarker& marker) {
    const MapView* map = MapView::Current();
    if (!map) return;
    const glm::dvec2 centre = MapView::CoordinatesToTile(map->longitude, map->latitude, map->zoom);
    const int cw = map->size.x / MapView::TileSize;
    const int ch = map->size.y / MapView::TileSize;
    const glm::dvec2 topLeft(centre.x - cw * 0.5, centre.y - ch * 0.5);
    const glm::dvec2 tl = MapView::TileToCoordinates(topLeft.x, topLeft.y, map->zoom);
    const glm::dvec2 br = MapView::TileToCoordinates(topLeft.x + cw, topLeft.y + ch, map->zoom);
    UpdateMarker(marker, tl.x, tl.y, br.x, br.y);
}

// `tlx` and `tly` are the west and north edges, `brx` and `bry` the east and south ones, in
// degrees. The comparisons are strict, so a marker exactly on an edge is shown.
void MapScene::UpdateMarker(MapMarker& marker, double tlx, double tly, double brx, double bry) {
    SceneObject& object = marker.Owner();
    const double lng = marker.lng, lat = marker.lat;
    // A point that is not a number lies nowhere on the map.
    if (!std::isfinite(lng) || !std::isfinite(lat) || lat > tly || lng < tlx || lng > brx ||
        lat < bry) {
        object.SetActive(false);
        return;
    }
    // Visibility is settled before the layout checks below, so a marker without a rectangle still
    // follows the extent.
    if (!object.ActiveSelf()) object.SetActive(true);
    const MapView* map = MapView::Current();
    RectTransform* rect = object.GetComponent<RectTransform>();
    if (!map || !rect || !markerPanel) return;
    glm::dvec2 p = map->ScreenPosition(lng, lat);
    // Screen y grows upwards, so this lifts the marker by half its height: one 80 pixels tall is
    // placed 40 pixels above its site, and with a centred pivot its lower edge touches the point.
    p.y += 0.5 * rect->ScreenRect().height;
    const glm::vec2 local = ScreenToLocal(*markerPanel, glm::vec2(p));
    // The same point goes to the transform and, through SetLocalPosition, to the anchored
    // position, so the two agree whatever anchors the template has.
    object.GetTransform().localPosition = glm::vec3(local, 0.0f);
    SetLocalPosition(*rect, *markerPanel, local);
}

// --- Route ---

std::string MapScene::FormatGeneral7(float value) {
    // 32 characters leave ample room for seven digits, sign, point and exponent. std::to_chars
    // ignores the locale, so the decimal mark is a point in every language, and trailing zeros are
    // dropped: 34.5 gives "34.5".
    char buffer[32];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 7);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

std::string MapScene::RouteAddress(std::string_view baseAddress, glm::vec2 target) {
    while (!baseAddress.empty() && baseAddress.back() == '/') baseAddress.remove_suffix(1);
    // Latitude goes first although the target holds longitude in x: the target (10.5, 20.25) gives
    // "daddr=20.25,10.5".
    return std::string(baseAddress) + "/maps?saddr=&daddr=" + FormatGeneral7(target.y) + "," +
           FormatGeneral7(target.x) + "&z=16";
}

void MapScene::OpenRoute(glm::vec2 target) {
    Engine& engine = GetEngine();
    const DeploymentConfig& d = engine.Deployment();
    // The whole address is built before the check, so what is tested is exactly what the phone
    // would be given. The log lines use the display form of it.
    const std::string address = RouteAddress(d.mapsBaseUrl, target);
    // The visitor is told nothing either way; the line is for whoever reads the log.
    if (!AddressAllowed(address, d.allowedSchemes)) {
        engine.GetLog().Write("OpenRoute: the maps service address may not be opened (" +
                              AddressForDisplay(address) + ")");
        return;
    }
    if (!engine.Phone().OpenUrl(address))
        engine.GetLog().Write("OpenRoute: the phone did not open " + AddressForDisplay(address));
}

// --- Scripts ---

void MapScene::Describe(Binding<MapScene>& b) {
    BaseSceneBehaviour::Describe(b);
    b.Field("panel", &MapScene::panel)
        .Field("markerPanel", &MapScene::markerPanel)
        .Field("locType", &MapScene::locType)
        .Field("markerVesmara", &MapScene::markerVesmara)
        .Field("markerIwaya", &MapScene::markerIwaya)
        .Field("markerKyakukan", &MapScene::markerKyakukan)
        .Field("markerKanzeonji", &MapScene::markerKanzeonji)
        .Field("markerKyakukan2", &MapScene::markerKyakukan2)
        .Field("markerKanzeonji2", &MapScene::markerKanzeonji2)
        .Field("confirmRoutePanel", &MapScene::confirmRoutePanel);
    // The markers' object names in list order ("" for one that has gone).
    b.Query("markers", [](MapScene&) {
        std::vector<std::string> names;
        for (const Ref<MapMarker>& m : markers) names.push_back(m ? m->Owner().Name() : "");
        return names;
    });
    b.Handler("SetMarkerVesmara", &MapScene::SetMarkerVesmara)
        .Handler("SetMarkerIwaya", &MapScene::SetMarkerIwaya)
        .Handler("SetMarkerKyakukan", &MapScene::SetMarkerKyakukan)
        .Handler("SetMarkerKanzeonji", &MapScene::SetMarkerKanzeonji)
        .Handler("SetMarkerKyakukan2", &MapScene::SetMarkerKyakukan2)
        .Handler("SetMarkerKanzeonji2", &MapScene::SetMarkerKanzeonji2)
        .Handler("RemoveConfirmRoutePanel", &MapScene::RemoveConfirmRoutePanel)
        .Handler("UpdateMarkers", &MapScene::UpdateMarkers);
    b.Operation("MapInitialize", [](MapScene& s, ScriptArgs&) { s.StartTask(s.MapInitialize()); });
    b.Operation("OpenRoute", [](MapScene& s, ScriptArgs& a) {
        // Arguments come as longitude, then latitude; nothing is opened when either cannot be
        // read.
        const float lon = a.Float(0), lat = a.Float(1);
        if (a.Error().empty()) s.OpenRoute({lon, lat});
    });
    // UpdateMarker INDEX [TLX TLY BRX BRY]: the marker at that place of `markers`.
    b.Operation("UpdateMarker", [](MapScene& s, ScriptArgs& a) {
        const int32_t index = a.Int(0);
        if (!a.Error().empty()) return;
        if (index < 0 || static_cast<size_t>(index) >= markers.size() ||
            !markers[static_cast<size_t>(index)]) {
            s.GetEngine().GetLog().Write("MapScene.UpdateMarker: no marker " +
                                         std::to_string(index));
            return;
        }
        MapMarker& marker = *markers[static_cast<size_t>(index)];
        // The count includes the index, so an extent is used only when all four edges are given;
        // with two or three of them the view's own extent is taken.
        if (a.Count() < 5) return s.UpdateMarker(marker);
        double extent[4];
        for (size_t i = 0; i < 4; ++i) {
            const std::string word = a.Text(i + 1);
            const auto [end, ec] =
                std::from_chars(word.data(), word.data() + word.size(), extent[i]);
            // The number must fill the whole word, so "35x" is refused. The marker is touched only
            // after all four words have been read.
            if (ec != std::errc() || end != word.data() + word.size()) {
                s.GetEngine().GetLog().Write("MapScene.UpdateMarker: \"" + word +
                                             "\" is not a number");
                return;
            }
        }
        s.UpdateMarker(marker, extent[0], extent[1], extent[2], extent[3]);
    });
}

}  // namespace vesmara
