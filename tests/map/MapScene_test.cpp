// The map screen over the bundled screens and templates: which sites a table shows and where
// the map is centred, the label language, the extra back step for one site, markers standing
// on their points and hidden outside the whole-tile extent (edges inside), the route panel's
// replacement, close and route, the directions address, a map view that comes late, and the
// backdrop's panning and pinching.
#include <gmock/gmock.h>

#include <cmath>
#include <limits>

#include "../vr/GuideRun.h"
#include "map/ConfirmRoutePanel.h"
#include "map/MapBackdrop.h"
#include "map/MapScene.h"
#include "platform/map.h"

namespace vesmara::testing_vr {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Loc = MapScene::MapLocType;

// Builds a table with the single key that the map screen reads. The value may be of any type
// ParamValue holds, so a test can also pass a text where a number is expected.
SceneParamPtr LocTable(ParamValue value) {
    SceneParamPtr t = MakeSceneParam();
    (*t)[std::string("MapLocType")] = std::move(value);
    return t;
}

class MapScreen : public GuideRun {
protected:
    // Opens the map with `table` and lets the preparation run (it waits one frame).
    void OpenMap(SceneParamPtr table) {
        Location().safeArea = {0.0f, 0.0f, 1080.0f, 1920.0f};  // the start screen records it
        Open("MapScene", std::move(table));
        Frames(2);
    }
    MapScene& Scene() {
        // The lookup with at(0) throws when no such component exists, so a screen that failed to
        // open ends the test instead of yielding a bad reference.
        return *static_cast<MapScene*>(E().ComponentsOfType("MapScene", true).at(0));
    }
    MapView& View() {
        MapView* v = MapView::Current();
        // The gtest ASSERT macros need a function returning void, so a missing view is reported by
        // an exception here.
        if (!v) throw std::runtime_error("no map view");
        return *v;
    }
    std::vector<std::string> MarkerNames() {
        // The list is static on MapScene and holds references that can become empty. Such an entry
        // is written as "(gone)" rather than skipped, so names keep the same index as their
        // markers.
        std::vector<std::string> names;
        for (const Ref<MapMarker>& m : MapScene::markers)
            names.push_back(m ? m->Owner().Name() : "(gone)");
        return names;
    }
    MapMarker& Marker(size_t i) { return *MapScene::markers.at(i); }
    // Presses the marker's button as a tap would, in the input phase of one frame.
    void TapMarker(size_t i) { PressButton(Marker(i).Owner().GetComponentInChildren<Button>()); }
    void PressButton(Button* b) {
        // This ends only PressButton, not the calling test, which goes on with its next statement.
        ASSERT_NE(b, nullptr);
        // The press runs later, inside the frame, so a checked reference is captured instead of
        // the raw pointer. A button destroyed before then is simply not pressed.
        const Ref<Button> ref(b);
        E().QueueInput([ref](Engine&) {
            if (ref) ref->Press();
        });
        Frames(1);
    }
    std::vector<ConfirmRoutePanel*> Panels() {
        std::vector<ConfirmRoutePanel*> out;
        for (Component* c : E().ComponentsOfType("ConfirmRoutePanel", true))
            out.push_back(static_cast<ConfirmRoutePanel*>(c));
        return out;
    }
    std::vector<std::string> Urls() const {
        std::vector<std::string> out;
        // Collects the addresses handed out through the output events, in the order they were
        // sent. Nothing is taken from the list, so repeated calls see the earlier addresses again.
        for (const OutputEvent& ev : events_)
            if (ev.kind == "url") out.push_back(ev.data.at("url"));
        return out;
    }
    // The bottom centre of a marker's rectangle, in screen pixels.
    glm::vec2 Foot(MapMarker& m) {
        // Screen y grows upwards, so r.y is the lower edge of the rectangle, where the marker's
        // stem ends.
        const Rect r = m.Owner().GetComponent<RectTransform>()->ScreenRect();
        return {r.x + r.width * 0.5f, r.y};
    }
    // Uses the marker's own coordinates and the view's present centre and zoom, so it gives the
    // expected foot after a pan or a zoom as well.
    glm::vec2 PointOf(MapMarker& m) { return glm::vec2(View().ScreenPosition(m.lng, m.lat)); }
};

// --- Which sites, where ---

TEST_F(MapScreen, TheTableChoosesTheSitesAndTheCentre) {
    // A fresh manager supplies the expected centres, so the table doesn't repeat coordinates. In
    // these vectors x is the longitude and y the latitude.
    const LocationManager defaults;
    struct Case {
        const char* what;
        SceneParamPtr table;
        Loc loc;
        glm::vec2 centre;
        std::vector<std::string> markers;
        const char* line;  // logged, or null
    };
    // With every site shown, the last two markers have other names than when their site is shown
    // alone: "MapMarkerKyakukan2" here, "MapMarkerKyakukan" for the value 2. The order matters as
    // well, since later tests pick markers by index.
    const std::vector<std::string> all{"MapMarkerVesmara", "MapMarkerIwaya", "MapMarkerKyakukan2",
                                       "MapMarkerKanzeonji2"};
    // The numbers 0 to 3 select one site and 4 selects all. A number outside that range, or a text
    // even if it reads "1", falls back to all sites and logs a line, while a missing table or key
    // does so without an expected line.
    const Case cases[] = {
        {"no table", nullptr, Loc::Both, defaults.POS_VesmaraSeicho, all, nullptr},
        {"no key", MakeSceneParam(), Loc::Both, defaults.POS_VesmaraSeicho, all, nullptr},
        {"Vesmara",
         LocTable(int32_t{0}),
         Loc::Vesmara,
         defaults.POS_VesmaraSeicho,
         {"MapMarkerVesmara"},
         nullptr},
        {"Iwaya",
         LocTable(int32_t{1}),
         Loc::Iwaya,
         defaults.POS_Iwayajou,
         {"MapMarkerIwaya"},
         nullptr},
        {"Kyakukan",
         LocTable(int32_t{2}),
         Loc::Kyakukan,
         defaults.POS_Kyakukan,
         {"MapMarkerKyakukan"},
         nullptr},
        {"Kanzeonji",
         LocTable(int32_t{3}),
         Loc::Kanzeonji,
         defaults.POS_Kanzeonji,
         {"MapMarkerKanzeonji"},
         nullptr},
        {"Both", LocTable(int32_t{4}), Loc::Both, defaults.POS_VesmaraSeicho, all, nullptr},
        {"out of range", LocTable(int32_t{9}), Loc::Both, defaults.POS_VesmaraSeicho, all,
         "MapLocType: \"9\" names no map; every site is shown"},
        {"a text", LocTable(std::string("1")), Loc::Both, defaults.POS_VesmaraSeicho, all,
         "MapLocType: \"1\" names no map; every site is shown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start();
        OpenMap(c.table);
        EXPECT_EQ(Scene().locType, c.loc);
        // Exact comparison works because widening a float to a double loses nothing; the view must
        // receive the site's float unchanged.
        EXPECT_EQ(View().longitude, static_cast<double>(c.centre.x));
        EXPECT_EQ(View().latitude, static_cast<double>(c.centre.y));
        EXPECT_EQ(MarkerNames(), c.markers);
        EXPECT_EQ(View().Pins().size(), c.markers.size()) << "one default pin per marker";
        for (const MapPin& pin : View().Pins()) {
            EXPECT_EQ(pin.image, "");
            EXPECT_EQ(pin.label, "");
        }
        // A null line means that nothing is checked about the log, not that the log must be empty.
        if (c.line) {
            EXPECT_TRUE(Logged(c.line)) << c.line;
        }
        EXPECT_EQ(View().zoom, 16) << "the map view's configured zoom stays";
        EXPECT_TRUE(E().Touch().MultiTouchEnabled());
    }
}

TEST_F(MapScreen, MarkersStandOnTheSitePointsOfTheLocationManager) {
    Start();
    // Set after Start and before the screen opens, because the markers and the centre take their
    // coordinates while the screen prepares itself.
    Location().POS_Iwayajou = {130.53f, 33.52f};  // a scene value the screen data may change
    OpenMap(LocTable(int32_t{1}));
    // The expected value goes through float as well: the double 130.53 differs from 130.53f
    // widened, and an exact comparison with it would fail.
    EXPECT_EQ(Marker(0).lng, static_cast<double>(130.53f));
    EXPECT_EQ(Marker(0).lat, static_cast<double>(33.52f));
    EXPECT_EQ(View().longitude, static_cast<double>(130.53f));
}

TEST_F(MapScreen, EachStartBeginsANewMarkerList) {
    Start();
    OpenMap(nullptr);
    ASSERT_EQ(MapScene::markers.size(), 4u);
    SceneManager::Instance()->PopScene(nullptr, 1);
    Frames(2);
    // The marker list outlives the screen that filled it. If it were not emptied on the second
    // start, the four old entries would stand before the new one and the list would hold five.
    OpenMap(LocTable(int32_t{2}));
    EXPECT_THAT(MarkerNames(), ElementsAre("MapMarkerKyakukan"));
}

TEST_F(MapScreen, LabelLanguageFollowsTheLanguagePreference) {
    struct Case {
        int32_t language;
        const char* code;
    };
    // Four values have a code of their own. The rest give "ja", including 22, zero, a negative
    // number and values without an entry such as 7 and 42.
    const Case cases[] = {{6, "zh-CN"}, {10, "en"}, {23, "ko"}, {41, "zh-TW"}, {22, "ja"},
                          {42, "ja"},   {0, "ja"},  {-1, "ja"}, {7, "ja"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        Start();
        // The preference has to be stored before the map opens, as the label language is set
        // during preparation.
        prefs_.SetInt("LanguageType", c.language);
        OpenMap(nullptr);
        EXPECT_EQ(View().labelLanguage, c.code);
    }
}

// --- Back ---

TEST_F(MapScreen, OneSiteBacksPastTheScreenThatOpenedIt) {
    struct Case {
        SceneParamPtr table;
        std::vector<std::string> after;
    };
    // From Boot, Home, IwayaInfo and Map, one site goes back two screens and leaves Boot and Home.
    // The value 4 and a missing table both mean all sites, so just the map is removed and
    // IwayaInfo stays on top.
    const Case cases[] = {
        {LocTable(int32_t{1}), {"Boot", Screen("HomeScene")}},
        {LocTable(int32_t{3}), {"Boot", Screen("HomeScene")}},
        {LocTable(int32_t{4}), {"Boot", Screen("HomeScene"), Screen("IwayaInfoScene")}},
        {nullptr, {"Boot", Screen("HomeScene"), Screen("IwayaInfoScene")}},
    };
    for (const Case& c : cases) {
        Start();
        Open("HomeScene");
        Open("IwayaInfoScene");
        OpenMap(c.table);
        Press("OnBackButton");
        Frames(1);
        EXPECT_EQ(Stack(), c.after);
    }
}

// --- Markers over the map ---

TEST_F(MapScreen, MarkersStandOnTheirPointsAndFollowRedraws) {
    Start();
    OpenMap(nullptr);
    ASSERT_EQ(MapScene::markers.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(MarkerNames()[i]);
        // Checked before the position, because a hidden marker need not have been placed for the
        // current view.
        ASSERT_TRUE(Marker(i).Owner().ActiveSelf());
        const glm::vec2 foot = Foot(Marker(i)), point = PointOf(Marker(i));
        EXPECT_NEAR(foot.x, point.x, 0.5f);
        EXPECT_NEAR(foot.y, point.y, 0.5f) << "raised by half its height: the stem ends there";
        EXPECT_EQ(Marker(i).Owner().GetTransform().localPosition.z, 0.0f);
    }
    // centred on Kanzeonji: every marker moves with the map on the redraw
    const glm::vec2 before = Foot(Marker(0));
    // No frame runs between this call and the next reading, so the markers have to be moved within
    // the redraw that SetCenter causes.
    View().SetCenter(Marker(3).lng, Marker(3).lat);
    const glm::vec2 after = Foot(Marker(0));
    // Shows that the marker really moved; comparing it with its point alone would also pass if the
    // centre had stayed where it was.
    EXPECT_GT(std::abs(after.x - before.x), 100.0f);
    EXPECT_NEAR(after.x, PointOf(Marker(0)).x, 0.5f);
    EXPECT_NEAR(after.y, PointOf(Marker(0)).y, 0.5f);
    const glm::vec2 middle = glm::vec2(View().screenOrigin) + glm::vec2(View().size) * 0.5f;
    // Marker 3 is now the centre itself, so its foot must lie in the middle of the view. This
    // checks the projection without relying on ScreenPosition.
    EXPECT_NEAR(Foot(Marker(3)).x, middle.x, 0.5f);
    EXPECT_NEAR(Foot(Marker(3)).y, middle.y, 0.5f);
}

TEST_F(MapScreen, TheExtentsEdgesCountAsInside) {
    Start();
    OpenMap(LocTable(int32_t{1}));
    MapMarker& m = Marker(0);
    const double lng = m.lng, lat = m.lat, inf = std::numeric_limits<double>::infinity();
    // These step to the neighbouring double, the smallest difference there is, so an edge is
    // tested exactly on the value and just beside it. The 1e9 only gives the direction.
    const auto up = [](double v) { return std::nextafter(v, 1e9); };
    const auto down = [](double v) { return std::nextafter(v, -1e9); };
    struct Case {
        const char* what;
        double tlx, tly, brx, bry;
        bool shown;
    };
    // The four numbers are the west, north, east and south edges. To put the marker just west of
    // the extent, the west edge is moved up by one step while the marker stays. The last case
    // follows five hidden ones and so proves that a hidden marker is shown again.
    const Case cases[] = {
        {"on the left edge", lng, lat + 1, lng + 1, lat - 1, true},
        {"on the top edge", lng - 1, lat, lng + 1, lat - 1, true},
        {"on the right edge", lng - 1, lat + 1, lng, lat - 1, true},
        {"on the bottom edge", lng - 1, lat + 1, lng + 1, lat, true},
        {"on a corner", lng, lat, lng, lat, true},
        {"just west of the left edge", up(lng), lat + 1, lng + 1, lat - 1, false},
        {"just above the top edge", lng - 1, down(lat), lng + 1, lat - 1, false},
        {"just east of the right edge", lng - 1, lat + 1, down(lng), lat - 1, false},
        {"just below the bottom edge", lng - 1, lat + 1, lng + 1, up(lat), false},
        {"an extent of nothing", inf, -inf, -inf, inf, false},
        {"back inside", lng - 1, lat + 1, lng + 1, lat - 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The extent is passed in directly, so neither the size nor the centre of the view plays a
        // part here.
        Scene().UpdateMarker(m, c.tlx, c.tly, c.brx, c.bry);
        EXPECT_EQ(m.Owner().ActiveSelf(), c.shown);
    }
}

TEST_F(MapScreen, HidingUsesWholeTilesAroundTheCentre) {
    Start();
    OpenMap(LocTable(int32_t{0}));
    MapMarker& m = Marker(0);
    const glm::dvec2 site = MapView::CoordinatesToTile(m.lng, m.lat, View().zoom);
    struct Case {
        glm::ivec2 size;
        glm::dvec2 offset;  // the marker's tile offset from the centre
        bool shown;
    };
    // A tile is 256 pixels and the division drops the fraction: 600 / 256 gives 2 tiles, one each
    // side of the centre, so an offset of 0.9 is shown and 1.1 is not. At 768 there are 3 tiles,
    // 1.5 each side, and 1.1 is shown. At 255 no whole tile is left.
    const Case cases[] = {
        // 600 pixels: cw = 2, one tile each way, though 1.17 tiles each way are drawn
        {{600, 600}, {0.9, 0.0}, true},
        {{600, 600}, {1.1, 0.0}, false},
        {{600, 600}, {-1.1, 0.0}, false},
        {{600, 600}, {0.0, 1.1}, false},
        {{600, 600}, {0.0, -0.9}, true},
        // 767 pixels: still 2 tiles; 768: 3 tiles, one and a half each way
        {{767, 600}, {1.1, 0.0}, false},
        {{768, 600}, {1.1, 0.0}, true},
        {{768, 600}, {1.6, 0.0}, false},
        // under one tile: no extent left but the centre line itself
        {{255, 255}, {0.01, 0.0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.x << "x" << c.size.y << " offset " << c.offset.x
                                        << "," << c.offset.y);
        View().size = c.size;
        // The marker stays put and the centre is moved the opposite way, which leaves the marker
        // at the wanted tile offset.
        const glm::dvec2 centre =
            MapView::TileToCoordinates(site.x - c.offset.x, site.y - c.offset.y, View().zoom);
        View().longitude = centre.x;
        View().latitude = centre.y;
        // Size, longitude and latitude were written straight into the view's fields, so the
        // markers are updated by an explicit call instead of waiting for a redraw.
        Scene().UpdateMarkers();
        EXPECT_EQ(m.Owner().ActiveSelf(), c.shown);
    }
}

TEST_F(MapScreen, AMarkerWithoutAPointIsHidden) {
    Start();
    OpenMap(LocTable(int32_t{2}));
    // Every ordered comparison with NaN is false. A test that hides a marker only when it lies
    // beyond an edge would therefore leave this one visible; it has to be shown only when it is
    // proved inside.
    Marker(0).lat = std::nan("");
    Scene().UpdateMarkers();
    EXPECT_FALSE(Marker(0).Owner().ActiveSelf());
}

// --- Route panel ---

TEST_F(MapScreen, AnotherMarkerReplacesThePanelAndCloseRemovesItAtOnce) {
    Start();
    OpenMap(nullptr);
    TapMarker(0);
    ASSERT_EQ(Panels().size(), 1u);
    EXPECT_EQ(Panels()[0]->Description->text,
              std::string(*TextManager::Get("MapScene_Maker_Vesmara")));
    EXPECT_EQ(Panels()[0]->RouteButtonLabel->text, "Directions");
    EXPECT_EQ(Panels()[0]->CloseButtonLabel->text, "Close");
    // The scene keeps a reference to the panel's object, which lets it remove the old panel when
    // another marker is tapped.
    EXPECT_EQ(Scene().confirmRoutePanel.Get(), &Panels()[0]->Owner());

    TapMarker(2);
    ASSERT_EQ(Panels().size(), 1u) << "the first panel has gone";
    EXPECT_EQ(Panels()[0]->Description->text,
              std::string(*TextManager::Get("MapScene_Maker_Kyakukan")));
    // A second reference to the same object, kept so that its end can be watched after the scene
    // has let go of it.
    const ObjectRef second = Scene().confirmRoutePanel;

    // close: hidden within the press, gone after the frame
    Panels()[0]->OnClose();
    // The close handler was called directly, outside a frame, so the object still exists here but
    // must already be inactive. The reference becomes empty once the frame has run.
    EXPECT_FALSE(second->ActiveSelf());
    Frames(1);
    EXPECT_FALSE(second);
    EXPECT_TRUE(Panels().empty());

    // The same marker opens a panel again after a close, so closing must leave no state that
    // blocks it.
    TapMarker(2);
    ASSERT_EQ(Panels().size(), 1u);
    EXPECT_NE(Scene().confirmRoutePanel.Get(), nullptr);
    EXPECT_TRUE(Urls().empty());
    Scene().RemoveConfirmRoutePanel();
    // The scene's own reference is cleared at once, although the object itself is gone only after
    // the next frame.
    EXPECT_FALSE(Scene().confirmRoutePanel);
    Frames(1);
    EXPECT_TRUE(Panels().empty());
    Scene().RemoveConfirmRoutePanel();  // none shown: nothing to do
}

TEST_F(MapScreen, TheRouteButtonOpensTheDirectionsAndClosesThePanel) {
    Start();
    OpenMap(nullptr);
    // Saved to show that opening the directions is no screen change: the stack must be the same
    // afterwards.
    const std::vector<std::string> before = Stack();
    TapMarker(3);
    ASSERT_EQ(Panels().size(), 1u);
    PressButton(Panels()[0]->RouteButton.Get());
    // Exactly one address is expected, with the latitude before the longitude. The marker's
    // longitude is stored first, so the two are swapped on the way.
    EXPECT_THAT(Urls(),
                ElementsAre("https://maps.example.org/maps?saddr=&daddr=33.51539,130.5216&z=16"));
    EXPECT_TRUE(Panels().empty());
    EXPECT_FALSE(Scene().confirmRoutePanel);
    EXPECT_EQ(Stack(), before);
    EXPECT_EQ(E().ActiveScreenName(), Screen("MapScene"));
}

TEST_F(MapScreen, ThePanelClosesAlsoWhenTheAddressCannotBeOpened) {
    Start([](Engine& e) {
        DeploymentConfig d;
        // The base address has a scheme other than https, so the request is refused before any
        // "url" event is sent.
        d.mapsBaseUrl = "ftp://maps.example.org";
        e.HostSetDeployment(d);
    });
    OpenMap(LocTable(int32_t{0}));
    TapMarker(0);
    ASSERT_EQ(Panels().size(), 1u);
    PressButton(Panels()[0]->RouteButton.Get());
    EXPECT_TRUE(Urls().empty());
    EXPECT_TRUE(
        Logged("OpenRoute: the maps service address may not be opened "
               "(ftp://maps.example.org/maps)"));
    EXPECT_TRUE(Panels().empty());
}

TEST(MapRoute, TheAddressPutsLatitudeFirstInSevenDigits) {
    struct Case {
        const char* base;
        glm::vec2 target;
        const char* address;
    };
    // Trailing slashes of the base are removed, two as well as one. Coordinates keep seven
    // significant digits, not seven decimals: 130.52158 becomes 130.5216 and 33.515392 becomes
    // 33.51539. Very large or small values turn to exponent form, as 12345678 does.
    const Case cases[] = {
        {"https://maps.example.org",
         {130.5151f, 33.51397f},
         "https://maps.example.org/maps?saddr=&daddr=33.51397,130.5151&z=16"},
        {"https://maps.example.org/",
         {130.5151f, 33.51397f},
         "https://maps.example.org/maps?saddr=&daddr=33.51397,130.5151&z=16"},
        {"https://m.example.org/base//",
         {-0.5f, 0.0f},
         "https://m.example.org/base/maps?saddr=&daddr=0,-0.5&z=16"},
        {"https://m.example.org",
         {130.52158f, 33.515392f},
         "https://m.example.org/maps?saddr=&daddr=33.51539,130.5216&z=16"},
        {"https://m.example.org",
         {1234567.9f, -89.999999f},
         "https://m.example.org/maps?saddr=&daddr=-90,1234568&z=16"},
        {"https://m.example.org",
         {12345678.0f, 0.00001f},
         "https://m.example.org/maps?saddr=&daddr=1e-05,1.234568e+07&z=16"},
    };
    // The function is static and needs no engine, which is why this test runs without the fixture.
    for (const Case& c : cases) EXPECT_EQ(MapScene::RouteAddress(c.base, c.target), c.address);
}

// --- A map view that comes late ---

TEST_F(MapScreen, TheScreenWaitsForItsMapView) {
    // A small scene whose map object starts inactive and which has no title line, so it covers
    // both a late view and a missing back button.
    Write("Resources/Scenes/LateMap", R"({"objects":[
        {"name":"Canvas","components":[{"type":"Canvas"},{"type":"CanvasScaler"},
            {"type":"MapScene","markerPanel":"markers"}],
         "children":[
            {"name":"Map","active":false,"components":[{"type":"RectTransform",
                "anchorMin":[0,0],"anchorMax":[1,1],"sizeDelta":[0,0]},{"type":"MapView"}]},
            {"name":"Markers","id":"markers","components":[{"type":"RectTransform",
                "anchorMin":[0,0],"anchorMax":[1,1],"sizeDelta":[0,0]}]}]}]})");
    Start();
    Open("LateMap", LocTable(int32_t{2}));
    // Many more frames than a normal start needs, to show that the screen keeps waiting and does
    // not give up or place markers without a view.
    Frames(30);
    EXPECT_EQ(MapView::Current(), nullptr);
    EXPECT_TRUE(MapScene::markers.empty());
    EXPECT_TRUE(E().Touch().MultiTouchEnabled());

    // The ordinary lookup may pass over inactive objects, so the one that includes them is used.
    SceneObject* map = E().FindIncludingInactive("Canvas/Map");
    // Set before the object becomes active, so the view already has this setting when the waiting
    // screen first finds it.
    map->GetComponent<MapView>()->drawnBy3DControl = true;
    map->SetActive(true);
    Frames(1);
    ASSERT_NE(MapView::Current(), nullptr);
    EXPECT_EQ(View().labelLanguage, "en") << "set as soon as the view is there";
    EXPECT_TRUE(MapScene::markers.empty()) << "markers only after one more frame";
    Frames(1);
    EXPECT_THAT(MarkerNames(), ElementsAre("MapMarkerKyakukan"));
    EXPECT_EQ(Scene().locType, Loc::Kyakukan);
    // drawn by a 3D control: a camera move places the markers as a redraw does
    ASSERT_EQ(View().onCameraChanged.size(), 1u);
    // Hidden by hand, so that only the camera callback can make the marker visible again.
    Marker(0).Owner().SetActive(false);
    View().onCameraChanged[0]();
    EXPECT_TRUE(Marker(0).Owner().ActiveSelf());
    EXPECT_TRUE(
        Logged("MapScene: no back button at PageTitleLine/BackButton; back goes one "
               "screen only"));
}

// --- The backdrop ---

TEST_F(MapScreen, ADragPansTheMapAndTheMarkersFollow) {
    Start();
    OpenMap(nullptr);
    MapMarker& vesmara = Marker(0);
    const glm::vec2 start = Foot(vesmara);
    const glm::vec2 from = glm::vec2(View().screenOrigin) + glm::vec2(View().size) * 0.5f +
                           glm::vec2(120.0f, -300.0f);  // on the open map, beside the markers
    // Each entry is an offset from the starting point, not from the step before, so the whole drag
    // is (-200, 40).
    const glm::vec2 steps[] = {{0, 0}, {-50, 10}, {-120, 30}, {-200, 40}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        TouchPoint p;
        // The same finger number in every frame ties the touches together into one drag.
        p.fingerId = 3;
        p.position = from + steps[i];
        p.phase = i == 0 ? TouchPhase::Began : TouchPhase::Moved;
        E().QueueTouches({p});
        Frames(1);
    }
    TouchPoint up;
    up.fingerId = 3;
    up.position = from + steps[3];
    up.phase = TouchPhase::Ended;
    E().QueueTouches({up});
    Frames(1);
    const glm::vec2 moved = Foot(vesmara);
    EXPECT_NEAR(moved.x - start.x, -200.0f, 1.0f) << "the ground follows the finger";
    EXPECT_NEAR(moved.y - start.y, 40.0f, 1.0f);
    EXPECT_NEAR(moved.x, PointOf(vesmara).x, 0.5f);
    EXPECT_TRUE(Panels().empty()) << "a drag on the open map opens nothing";

    // a touch that begins outside the map (on the title line) does not pan it
    const double lon = View().longitude;
    TouchPoint title;
    title.fingerId = 4;
    title.position = {540.0f, 1900.0f};
    E().QueueTouches({title});
    Frames(1);
    title.phase = TouchPhase::Moved;
    title.position.x -= 200.0f;
    E().QueueTouches({title});
    Frames(1);
    // Equality is exact because a touch that began outside must not write the centre at all. A pan
    // of 200 pixels would have changed the longitude.
    EXPECT_EQ(View().longitude, lon);
}

TEST_F(MapScreen, ADragThatBeginsOnAMarkerPansWithoutTappingIt) {
    Start();
    OpenMap(LocTable(int32_t{1}));
    MapMarker& iwaya = Marker(0);
    const Rect r = iwaya.Owner().GetComponent<RectTransform>()->ScreenRect();
    const glm::vec2 on = r.Center();
    ASSERT_EQ(E().FindObjectOfType<MapBackdrop>()->IsPanning(), false);
    // the pointer system turns a touch that goes down and up on one control into a press
    PointerSystem pointer;
    const auto frame = [&](glm::vec2 at, TouchPhase phase) {
        TouchPoint p;
        p.fingerId = 7;
        p.position = at;
        p.phase = phase;
        // The touches are queued before the pointer update, so the update in the same frame can
        // see them.
        E().QueueTouches({p});
        E().QueueInput([&pointer](Engine& e) { pointer.Update(e); });
        Frames(1);
    };
    // a tap on the pin opens the panel
    frame(on, TouchPhase::Began);
    frame(on, TouchPhase::Ended);
    ASSERT_EQ(Panels().size(), 1u);
    // The panel from the tap is removed first, so that the final check for no panels speaks for
    // the drag alone.
    Scene().RemoveConfirmRoutePanel();
    Frames(1);
    // a drag from the pin: the marker rides along under the finger, and lifts there
    const glm::vec2 start = Foot(iwaya);
    frame(on, TouchPhase::Began);
    for (float dx : {-20.0f, -60.0f, -90.0f}) frame(on + glm::vec2(dx, 0.0f), TouchPhase::Moved);
    // The marker has moved with the finger, so the touch goes up over the same button it went down
    // on. Only the movement in between tells this drag from a tap.
    frame(on + glm::vec2(-90.0f, 0.0f), TouchPhase::Ended);
    EXPECT_NEAR(Foot(iwaya).x - start.x, -90.0f, 1.0f);
    EXPECT_TRUE(Panels().empty());
}

TEST_F(MapScreen, APinchZoomsByWholeLevels) {
    Start();
    OpenMap(nullptr);
    const glm::vec2 c = glm::vec2(View().screenOrigin) + glm::vec2(View().size) * 0.5f;
    // Both fingers stay at equal distances from the middle of the view, so their midpoint is fixed
    // and the gesture zooms without panning.
    const auto pinch = [&](float half, TouchPhase phase) {
        TouchPoint a, b;
        a.fingerId = 0;
        b.fingerId = 1;
        a.position = c - glm::vec2(half, 0.0f);
        b.position = c + glm::vec2(half, 0.0f);
        a.phase = b.phase = phase;
        E().QueueTouches({a, b});
        Frames(1);
    };
    pinch(100.0f, TouchPhase::Began);
    pinch(150.0f, TouchPhase::Moved);
    EXPECT_EQ(View().zoom, 16) << "1.5 times apart is not yet a level";
    // The distance grows from 200 to 340 pixels, 1.7 times the start, and that is enough for one
    // level. Returning to 200 brings the zoom back to 16.
    pinch(170.0f, TouchPhase::Moved);
    EXPECT_EQ(View().zoom, 17);
    pinch(100.0f, TouchPhase::Moved);
    EXPECT_EQ(View().zoom, 16);
    // After the zoom some markers may lie outside the extent and be hidden; only visible ones are
    // held to their points.
    for (size_t i = 0; i < MapScene::markers.size(); ++i)
        if (Marker(i).Owner().ActiveSelf()) {
            EXPECT_NEAR(Foot(Marker(i)).x, PointOf(Marker(i)).x, 0.5f);
            EXPECT_NEAR(Foot(Marker(i)).y, PointOf(Marker(i)).y, 0.5f);
        }
}

TEST_F(MapScreen, TheBackdropCoversTheViewWithTilesAndReusesThem) {
    Start();
    OpenMap(nullptr);
    MapBackdrop& backdrop =
        *static_cast<MapBackdrop*>(E().ComponentsOfType("MapBackdrop", true).at(0));
    const glm::ivec2 size = View().size;
    const RectTransform& mapRect = *backdrop.Owner().GetComponent<RectTransform>();
    const Rect shown = mapRect.ScreenRect();
    // The view's size is whole pixels, so the rectangle on the screen is rounded before it is
    // compared.
    EXPECT_EQ(size, glm::ivec2(std::lround(shown.width), std::lround(shown.height)));
    // every corner of the view lies on a tile that is shown
    const SceneObject* tiles = backdrop.Owner().FindChild("Tiles");
    ASSERT_NE(tiles, nullptr);
    // Only active tiles count, because a hidden spare tile could lie over the corner without
    // drawing anything there.
    const auto covered = [&](glm::vec2 p) {
        for (const auto& t : tiles->Children())
            if (t->ActiveSelf() && RectContains(t->GetComponent<RectTransform>()->ScreenRect(), p))
                return true;
        return false;
    };
    for (const glm::vec2 corner :
         {shown.Min(), shown.Max(), glm::vec2(shown.x, shown.y + shown.height),
          glm::vec2(shown.x + shown.width, shown.y)})
        EXPECT_TRUE(covered(corner)) << corner.x << "," << corner.y;
    const size_t made = tiles->Children().size();
    // At zoom 16 a tile spans 360 / 65536, about 0.0055 degrees of longitude, so the map moves by
    // roughly half a tile. That is enough to need a new arrangement, which must be made from the
    // existing tile objects.
    View().SetCenter(View().longitude + 0.003, View().latitude - 0.002);
    EXPECT_EQ(tiles->Children().size(), made) << "the same tiles, moved";
    EXPECT_EQ(backdrop.OutlinesShown(), 9) << "every area and Iwaya's near box";
}

}  // namespace
}  // namespace vesmara::testing_vr
