/*
 * Builds the JSON screen of each on-site view from the location manager's constants, the site
 * worlds and the model descriptions, and writes one file per site. RunMakeSiteScreensCommand reads
 * the options and calls MakeSiteScreens, which takes the setups from Sites, loads and parses the
 * description each one names, and passes both to Screen. Screen assembles the object tree as
 * ordered JSON, with the controller's layout from ControllerCanvas, and FormatScreenJson turns it
 * into text. Components refer to objects by id, so a field and the object it names have to be
 * changed together. Failures travel in a shared error string, and no text reaches the disk until
 * all the screens have been built.
 */
#include "tools/SiteScreens.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string_view>

#include "platform/format.h"
#include "platform/resources.h"
#include "positioning/LocationManager.h"
#include "positioning/SiteGeometry.h"
#include "worlds/KanzeonjiScene.h"
#include "worlds/KyakukanScene.h"
#include "worlds/VesmaraScene.h"

namespace vesmara::sitescreens {

namespace {

using ojson = nlohmann::ordered_json;
namespace fs = std::filesystem;

// The Vesmara overview, which the world does not frame: the near box on a portrait screen of
// this long-over-short ratio, with a margin.
constexpr float kPortraitAspect = 2.0f;
constexpr float kOverviewMargin = 1.05f;
// The camera's height over the model in model units. It has no effect on how much an orthographic
// camera shows, but must stay between the clip distances Camera sets, 1 and 1000, for the ground
// to be drawn.
constexpr float kOverviewHeight = 350.0f;
// The walk camera sits this far below the avatar's centre (y = 3): eyes 1.6 above the ground.
constexpr float kEyeBelowAvatar = 1.4f;

// Margins are distances in degrees outward from the point, one per side, so the point need not be
// the middle of the box. The result is ordered west, south, east, north, the order of the area
// rectangles, so that frame.Map takes either.
glm::vec4 NearBox(glm::vec2 centre, site::Margins m) {
    return {centre.x - m.west, centre.y - m.south, centre.x + m.east, centre.y + m.north};
}

// A float as a JSON number: whole values as integers, others kept as the float's value.
ojson Num(float v) {
    // Negative zero compares equal to zero, so it is written as a plain 0 too.
    if (v == 0.0f) return 0;
    // 60.0f becomes the integer 60. The bound keeps the cast well inside int64_t and within the
    // range where a float still holds every whole number.
    if (std::trunc(v) == v && std::abs(v) < 1e7f) return static_cast<int64_t>(v);
    // Widening adds digits: 1.4f becomes 1.399999976158142. NumberText narrows the value again
    // before printing, which takes them off.
    return static_cast<double>(v);
}

ojson Vec(glm::vec3 v) {
    return ojson::array({Num(v.x), Num(v.y), Num(v.z)});
}

std::string Quoted(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

// Turns a flat model rectangle into a trigger box. All boxes share one height range, so the centre
// is placed at half that range and the size is its full extent; the rectangle decides x and z
// alone.
ojson Box(const sitemodel::ModelRect& r, const std::string& note) {
    const float mid = (kBoxBottom + kBoxTop) * 0.5f;
    return {{"type", "BoxCollider"},
            {"note", note},
            {"center", Vec(r.Center(mid))},
            {"size", Vec({r.Width(), kBoxTop - kBoxBottom, r.Depth()})},
            {"isTrigger", true}};
}

// The height range that Box uses, in words for the notes, taken from the same constants so that
// text and boxes agree.
std::string Span() {
    return "y " + FormatFloat(kBoxBottom) + " to " + FormatFloat(kBoxTop);
}

// Vesmara's walkable zone is the compound inside this wall of the description: the strip of
// the near box outside it belongs to the entry area only, where walk mode warns the visitor
// that they have left the zone before falling back to the overview beyond the near box.
constexpr std::string_view kZoneWall = "Outer wall";

// The rectangle inside a wall's line: the bounds of its points, less half its thickness on
// each side (the wall's inner faces). Empty in either direction when the wall encloses nothing.
sitemodel::ModelRect InsideOf(const sitemodel::SiteFrame& frame, const sitemodel::WallLine& w) {
    // Starts from the first point and not from zeros, which would pull the bounds out to longitude
    // and latitude 0. The wall must therefore have at least one point.
    sitemodel::GeoRect g{w.points.front().x, w.points.front().y, w.points.front().x,
                         w.points.front().y};
    for (const glm::dvec2& p : w.points) {
        g.west = std::min(g.west, p.x);
        g.east = std::max(g.east, p.x);
        g.south = std::min(g.south, p.y);
        g.north = std::max(g.north, p.y);
    }
    // The bounds are mapped first and inset afterwards, because the thickness is in metres and the
    // two axes may have different numbers of model units per metre. With a thickness of 2 and 1.5
    // units per metre along x, each x side moves in by 1.5.
    sitemodel::ModelRect r = frame.Map(g);
    const float inX = 0.5f * w.thickness * frame.UnitsPerMetreX();
    const float inZ = 0.5f * w.thickness * frame.UnitsPerMetreZ();
    r.minX += inX;
    r.maxX -= inX;
    r.minZ += inZ;
    // Nothing is clamped here: a wall thicker than what it encloses leaves a minimum above its
    // maximum, and the caller has to test for that.
    r.maxZ -= inZ;
    return r;
}

// A shared edge counts as not within, so a true result means that some strip of the outer
// rectangle is left on all four sides.
bool StrictlyWithin(const sitemodel::ModelRect& inner, const sitemodel::ModelRect& outer) {
    return inner.minX > outer.minX && inner.maxX < outer.maxX && inner.minZ > outer.minZ &&
           inner.maxZ < outer.maxZ;
}

// The name doubles as the id, which is how the world's field of the same name finds the object.
// `boxes` must be an array; an empty one still makes an object, so the field has something to
// refer to when a site has no such boxes.
ojson AreaObject(const std::string& name, ojson boxes, std::string note = "") {
    ojson o = {{"name", name}, {"id", name}};
    if (!note.empty()) o["note"] = std::move(note);
    o["components"] = std::move(boxes);
    return o;
}

// Drawing order: the world's cameras draw after the panorama camera, so the overview shows
// even though leaving a panorama for it leaves the panorama camera on.
constexpr int kPanoramaCameraDepth = 0;
constexpr int kWorldCameraDepth = 1;

// `size` counts for an orthographic camera alone, where it is half the height of the view in model
// units; the perspective callers pass 0.
ojson Camera(bool orthographic, float size, int depth) {
    ojson c = {{"type", "Camera"}, {"depth", depth}};
    if (orthographic) {
        c["orthographic"] = true;
        c["orthographicSize"] = Num(size);
        c["nearClip"] = 1;
        c["farClip"] = 1000;
        c["clearFlags"] = "SolidColor";
        c["background"] = "#E4DED2";
    } else {
        c["fieldOfView"] = 60;
        c["nearClip"] = 0.3;
        c["farClip"] = 1000;
    }
    return c;
}

std::string ScaleNote(const SiteSetup& s) {
    const sitemodel::SiteFrame& f = *s.frame;
    return "reference point LocationManager." + std::string(f.reference) + ", taken on start; " +
           FormatDouble(f.latitudeScale) + " and " + FormatDouble(f.longitudeScale) +
           " model units per degree of latitude and longitude (the world's own scales)";
}

// --- The VR controller's layout ---

// The canvas that holds the site's VR controller; buttons name it as their target.
constexpr const char* kCanvasId = "Canvas";

// Where the two anchors coincide, `size` is the rectangle's own size. Where they differ, it is
// added to the span between them, so a negative size is an inset: -32 over a full stretch takes 16
// from each side when the pivot is centred.
ojson Rect(glm::vec2 anchorMin, glm::vec2 anchorMax, glm::vec2 position, glm::vec2 size,
           glm::vec2 pivot = {0.5f, 0.5f}) {
    auto v2 = [](glm::vec2 v) { return ojson::array({Num(v.x), Num(v.y)}); };
    ojson r = {
        {"type", "RectTransform"}, {"anchorMin", v2(anchorMin)}, {"anchorMax", v2(anchorMax)}};
    // The centre is the pivot's default, so it is written out only when it differs.
    if (pivot != glm::vec2(0.5f)) r["pivot"] = v2(pivot);
    r["anchoredPosition"] = v2(position);
    r["sizeDelta"] = v2(size);
    return r;
}

ojson Fill() {
    return Rect({0, 0}, {1, 1}, {0, 0}, {0, 0});
}

// The result has two shapes: a single component for an empty key, else an array of the label and
// its localization. A caller must either know which it gets or test for an array, as ButtonObject
// does.
ojson LabelOf(const std::string& key, int fontSize, const char* colour) {
    ojson label = {{"type", "Label"},
                   {"text", ""},
                   {"fontSize", fontSize},
                   {"color", colour},
                   {"alignment", "MiddleCenter"}};
    return key.empty() ? label : ojson::array({label, {{"type", "UILocalization"}, {"key", key}}});
}

// The guide's button looks, as on the other screens.
struct ButtonStyle {
    const char* fill;
    const char* outline;  // null: no outline
    const char* text;
    int fontSize;
    float textInset;  // reference px taken off the label's width, half on each side
};
// Terracotta with white text: the screen's actions.
constexpr ButtonStyle kPrimary{"#8C4B2F", nullptr, "#FFFFFF", 44, 32};
// The landscape views' large buttons, readable on a phone held at arm's length.
constexpr ButtonStyle kLandscape{"#8C4B2F", nullptr, "#FFFFFF", 56, 32};
// Light with a dark label: the footer's ways to other screens.
constexpr ButtonStyle kSecondary{"#E3D9C6", "#B9A88C", "#3B2F2A", 40, 32};
// On the title bar, outlined in a lighter earth.
constexpr ButtonStyle kTitleBar{"#5B3A29", "#8A6A55", "#FFFFFF", 40, 24};
constexpr float kCornerRadius = 24;
constexpr float kOutlineWidth = 2;

// Layout, in reference px of the 1080 x 1920 canvas.
constexpr float kTitleBarHeight = 160;
constexpr float kSubheaderHeight = 8;  // a pine rule under the title bar
constexpr float kFooterHeight = 140;
constexpr float kBarEdge = 24;     // the title bar's buttons from its ends
constexpr float kBackWidth = 144;  // narrower than elsewhere, to leave the site name its line
constexpr float kMenuWidth = 120;  // the menu button template's
constexpr float kTitleGap = 8;
constexpr float kSideMargin = 48;
constexpr float kGap = 32;
constexpr float kFooterButtonWidth = 200;

// A labelled button calling `handler` on the controller; its label is the child "Text". With
// `component`, the button carries that component of the shared screen controls and calls the
// handler on it instead.
ojson ButtonObject(const std::string& name, ojson rect, const std::string& handler,
                   const std::string& key, const ButtonStyle& style,
                   const std::string& component = "") {
    // Without a handler the list stays empty and the file gives the button no action. With a
    // component the target is the button's own id, since the handler then lives on the button and
    // not on the canvas.
    ojson onClick = ojson::array();
    if (!handler.empty())
        onClick.push_back({{"target", component.empty() ? kCanvasId : name}, {"handler", handler}});
    ojson text = {
        {"name", "Text"},
        {"components", ojson::array({Rect({0, 0}, {1, 1}, {0, 0}, {-style.textInset, 0})})}};
    ojson label = LabelOf(key, style.fontSize, style.text);
    // LabelOf returns one component or an array of them. Pushing an array whole would nest it
    // inside the components list instead of adding its entries.
    if (label.is_array())
        for (const ojson& c : label) text["components"].push_back(c);
    else
        text["components"].push_back(label);
    // The image is what receives touches, so raycastTarget has to be true here, unlike on the
    // bars, which let touches through.
    ojson image = {{"type", "Image"},
                   {"color", style.fill},
                   {"raycastTarget", true},
                   {"cornerRadius", Num(kCornerRadius)}};
    if (style.outline) {
        image["outlineWidth"] = Num(kOutlineWidth);
        image["outlineColor"] = style.outline;
    }
    ojson o = {{"name", name}, {"id", name}};
    o["components"] = ojson::array(
        {std::move(rect), std::move(image), {{"type", "Button"}, {"onClick", onClick}}});
    if (!component.empty()) o["components"].push_back({{"type", component}});
    o["children"] = ojson::array({text});
    return o;
}

ojson Bar(const std::string& name, ojson rect, const char* colour,
          ojson children = ojson::array()) {
    ojson o = {{"name", name},
               {"id", name},
               {"components",
                ojson::array({std::move(rect),
                              {{"type", "Image"}, {"color", colour}, {"raycastTarget", false}}})}};
    if (!children.empty()) o["children"] = std::move(children);
    return o;
}

// A diagnostic label, hidden unless development aids show it.
ojson StatusLabel(const std::string& name, glm::vec2 anchorMin, glm::vec2 anchorMax) {
    // The empty key makes LabelOf return a single object, which is what allows the alignment to be
    // set directly on the next line.
    ojson label = LabelOf("", 28, "#FFFFFF");
    label["alignment"] = "UpperLeft";
    return {{"name", name},
            {"id", name},
            {"active", false},
            {"components", ojson::array({Rect(anchorMin, anchorMax, {0, 0}, {-32, -32}), label})}};
}

// The panorama camera: turned with the phone, drawn before the world's cameras.
ojson PanoramaCamera() {
    // GyroCamera's GyroStatus field names the label that ControllerCanvas adds to the panel under
    // the same id, so renaming one means renaming the other.
    return {{"name", "PanoramaCamera"},
            {"id", "PanoramaCamera"},
            {"note", "the camera of the panorama spheres, made at the top level"},
            {"active", false},
            {"components", ojson::array({Camera(false, 0.0f, kPanoramaCameraDepth),
                                         {{"type", "GyroCamera"}, {"GyroStatus", "GyroStatus"}}})}};
}

// Builds the canvas in two steps: first the controller component, whose fields hold ids, then the
// objects with those ids. A site without a walkable zone gets an additional GPS status label,
// while a site with one gets a handler on its switch button.
ojson ControllerCanvas(const SiteSetup& s) {
    const std::string controller = "VR" + s.screen + "Scene";
    const bool twoAreas = !s.walkableZone;
    ojson c = {{"type", controller}};
    c["panoramaCamera"] = "PanoramaCamera";
    // The id is the field name with its first letter raised: "menuButton" refers to "MenuButton".
    // "vr" would give "Vr", so it is put right to "VR", the name of the walk view below.
    for (const char* f : {"header", "subheader", "footer", "menuButton", "backButton", "panorama",
                          "vr", "switchButton"}) {
        std::string id = f;
        // toupper is undefined for negative values, hence the cast through unsigned char.
        id[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(id[0])));
        c[f] = id == "Vr" ? "VR" : id;
    }
    c["seAlarm"] = "Alarm";
    c["panel"] = "Panel";
    // The label of this id is added to the panel under the same condition further down; the two
    // tests must stay alike or the field would name an object that is not there.
    if (twoAreas) c["GpsStatus"] = "GpsStatus";

    // The overview's way out, as on the other screens: the back button (two steps, past the
    // far screen that opened this one, back to the site selection) and the menu in the header,
    // home and settings in the footer around the walk button. The menu button is the shared
    // template; opening it puts the menu list in its place, under the header, so the mode
    // switches hide and show whichever of the two is there.
    const std::string title = "VRStartTopScene_" + s.screen;
    // The title takes the bar between the back and the menu buttons, so that "Vesmara Seicho
    // Ruins" keeps to one line on a 19:9 phone.
    const float titleLeft = kBarEdge + kBackWidth + kTitleGap;
    const float titleRight = kBarEdge + kMenuWidth + kTitleGap;
    // The space taken is 24 + 144 + 8 = 176 on the left and 24 + 120 + 8 = 152 on the right. The
    // title is thus 328 narrower than the bar and shifted right by 12, which on a bar 1080 wide
    // puts it from 176 to 928.
    ojson titleObject = {
        {"name", "Title"},
        {"components", ojson::array({Rect({0, 0}, {1, 1}, {(titleLeft - titleRight) * 0.5f, 0},
                                          {-(titleLeft + titleRight), 0})})}};
    // A name too long for one line takes two, closer set so that both stay on the bar.
    ojson titleLabel = LabelOf(title, 56, "#FFFFFF");
    // The title's key is never empty, so LabelOf gave an array here and entry 0 is the label
    // itself.
    titleLabel[0]["lineSpacing"] = 0.9;
    for (const ojson& comp : titleLabel) titleObject["components"].push_back(comp);
    ojson back = ButtonObject(
        "BackButton", Rect({0, 0.5f}, {0, 0.5f}, {kBarEdge, 0}, {kBackWidth, 120}, {0, 0.5f}),
        "OnBackDoubleButton", "Footer_BackButton", kTitleBar, "BackButton");
    // The template supplies the button's components. The id is given here because the controller's
    // menuButton field looks for it.
    ojson menu = {{"template", "Prefabs/MenuButton"}, {"id", "MenuButton"}};
    ojson header = Bar("Header", Rect({0, 1}, {1, 1}, {0, 0}, {0, kTitleBarHeight}, {0.5f, 1}),
                       "#5B3A29", ojson::array({titleObject, back, menu}));
    // Home and settings at the ends, the walk button taking the width between them.
    const float walkInset = 2 * (kSideMargin + kFooterButtonWidth + kGap);
    ojson footer = Bar(
        "Footer", Rect({0, 0}, {1, 0}, {0, 0}, {0, kFooterHeight}, {0.5f, 0}), "#E3D9C6",
        ojson::array(
            {ButtonObject(
                 "HomeButton",
                 Rect({0, 0.5f}, {0, 0.5f}, {kSideMargin, 0}, {kFooterButtonWidth, 120}, {0, 0.5f}),
                 "OnHomeButton", "Footer_HomeButton", kSecondary, "FooterMenuButton"),
             ButtonObject("WalkButton", Rect({0, 0.5f}, {1, 0.5f}, {0, 0}, {-walkInset, 120}),
                          "OnVRMode", "VRScene_WalkButton", kPrimary),
             ButtonObject("SettingButton",
                          Rect({1, 0.5f}, {1, 0.5f}, {-kSideMargin, 0}, {kFooterButtonWidth, 120},
                               {1, 0.5f}),
                          "OnSettingButton", "Footer_SettingButton", kSecondary,
                          "FooterMenuButton")}));

    // The landscape views' buttons sit in the lower corners, clear of each other even on the
    // narrowest landscape canvas (1920 reference px tall, so at least 3400 wide on a 16:9 phone).
    const glm::vec2 cornerSize{720, 180};
    // Shared by the panorama and walk views, so the way back to the overview is in the same corner
    // in both.
    auto lowerLeft = [&] {
        return Rect({0, 0}, {0, 0}, {kSideMargin, kSideMargin}, cornerSize, {0, 0});
    };
    // The switch button has an empty key at every site, so the file gives it no wording. Its
    // action is written for the site with a walkable zone; elsewhere its onClick list is empty.
    ojson panorama = {
        {"name", "Panorama"},
        {"id", "Panorama"},
        {"active", false},
        {"components", ojson::array({Fill()})},
        {"children",
         ojson::array(
             {ButtonObject("SwitchButton",
                           Rect({1, 0}, {1, 0}, {-kSideMargin, kSideMargin}, cornerSize, {1, 0}),
                           s.walkableZone ? "OnSwitchMinamimon" : "", "", kLandscape),
              ButtonObject("PanoramaOverviewButton", lowerLeft(), "OnFukanMode",
                           "VRScene_OverviewButton", kLandscape)})}};
    ojson walk = {
        {"name", "VR"},
        {"id", "VR"},
        {"active", false},
        {"components", ojson::array({Fill()})},
        {"children", ojson::array({ButtonObject("WalkOverviewButton", lowerLeft(), "OnFukanMode",
                                                "VRScene_OverviewButton", kLandscape)})}};
    // Development aids: shift the location by a fixed step.
    ojson moves = ojson::array();
    // A cross of square buttons, each named after the handler it calls. With centres 120 out and
    // sides of 110, the outer edges lie at 175, inside the 180 that half of the 360 parent allows.
    const std::pair<const char*, glm::vec2> steps[] = {{"DebugMoveUp", {0, 120}},
                                                       {"DebugMoveDown", {0, -120}},
                                                       {"DebugMoveRight", {120, 0}},
                                                       {"DebugMoveLeft", {-120, 0}}};
    for (const auto& [handler, at] : steps)
        moves.push_back(ButtonObject(handler, Rect({0.5f, 0.5f}, {0.5f, 0.5f}, at, {110, 110}),
                                     handler, "", kPrimary));
    ojson debug = {
        {"name", "DebugMove"},
        {"id", "DebugMove"},
        {"active", false},
        {"components", ojson::array({Rect({1, 0.2f}, {1, 0.2f}, {-220, 0}, {360, 360})})},
        {"children", moves}};

    // The header goes last: it is drawn over the rest, and so is the menu list it may hold.
    ojson panelChildren = ojson::array(
        {Bar("Subheader",
             Rect({0, 1}, {1, 1}, {0, -kTitleBarHeight}, {0, kSubheaderHeight}, {0.5f, 1}),
             "#2F5D50"),
         footer, panorama, walk, debug, StatusLabel("GyroStatus", {0, 0.5f}, {0.6f, 0.85f})});
    // Added under the same condition as the controller's GpsStatus field above.
    if (twoAreas) panelChildren.push_back(StatusLabel("GpsStatus", {0.4f, 0.5f}, {1, 0.85f}));
    panelChildren.push_back(header);
    ojson panel = {{"name", "Panel"},
                   {"id", "Panel"},
                   {"note", "fitted to the safe area on start"},
                   {"components", ojson::array({Fill()})},
                   {"children", panelChildren}};
    ojson alarm = {
        {"name", "Alarm"},
        {"id", "Alarm"},
        {"components", ojson::array({{{"type", "AudioSource"}, {"clip", "Sounds/Alarm"}}})}};
    // With the match at 1 the canvas scales by height: it is 1920 tall on any screen and its width
    // follows the screen's shape. A 19:9 phone held upright gets about 909, not 1080, so widths in
    // the header and footer have to work there too.
    return {{"name", "Canvas"},
            {"id", kCanvasId},
            {"note", "the " + controller + " controller and its layout"},
            {"components", ojson::array({{{"type", "Canvas"}},
                                         {{"type", "CanvasScaler"},
                                          {"referenceResolution", ojson::array({1080, 1920})},
                                          {"matchWidthOrHeight", 1}},
                                         c})},
            {"children", ojson::array({panel, alarm})}};
}

// The screen of one site; `error` set when the description does not fit the world.
ojson Screen(const SiteSetup& s, const sitemodel::Description& d, const std::string& file,
             std::string& error) {
    // Checks the description against the world before building anything. On failure it returns an
    // empty value with `error` set, and the caller tests `error`, not the value.
    const sitemodel::SiteFrame& frame = *s.frame;
    // A world without a walkable zone has no fields for forbidden or no-entry boxes. Such entries
    // are refused with their place in the description, as they would otherwise be dropped without
    // a word.
    if (!s.walkableZone) {
        for (const sitemodel::Building& b : d.buildings)
            if (b.forbidden) {
                error = file + ": " + b.place + "/forbidden: the " + s.screen +
                        " world has no forbidden boxes";
                return {};
            }
        if (!d.noEntry.empty()) {
            error = file + ": /noEntry: the " + s.screen + " world has no no-entry boxes";
            return {};
        }
    }

    // The world component holds references by id under field names equal to those ids. Each name
    // set here needs an object of that id in the tree below.
    ojson world = {{"type", s.worldType}, {"note", ScaleNote(s)}};
    world["FPSCamera"] = "FPSCamera";
    world["FukanCamera"] = "FukanCamera";
    world["Root3D"] = "Root3D";
    world["EntryArea"] = "EntryArea";
    // The objects for these three fields are made in the second walkableZone block below, so the
    // two conditions must match.
    if (s.walkableZone)
        for (const char* f : {"EnableArea", "DisableArea", "NoEntryArea"}) world[f] = f;
    for (const AreaSource& a : s.areas) world[a.field] = a.field;
    // `start` holds longitude in x and latitude in y, while ToModel takes latitude first, hence
    // the swapped order.
    const glm::vec3 startPoint = frame.ToModel(
        static_cast<double>(s.start.y), static_cast<double>(s.start.x), world::kAvatarHeight);
    // The target begins at the avatar's own starting point, so there is no distance to cover
    // before the first fix.
    world["targetPosition"] = Vec(startPoint);

    ojson fps = {{"name", "FPSCamera"},
                 {"id", "FPSCamera"},
                 {"note", "the walk camera, at eye height"},
                 {"active", false},
                 {"position", Vec({0.0f, -kEyeBelowAvatar, 0.0f})},
                 {"components", ojson::array({Camera(false, 0.0f, kWorldCameraDepth),
                                              {{"type", "GyroCamera2"}}})}};
    // The world component sits on the avatar and not on the model root. The avatar is a child of
    // the root, which is what makes its local position a point of the model.
    ojson avatar = {{"name", "Avatar"},
                    {"id", "Avatar"},
                    {"note",
                     "stands where the visitor stands; its local position is a point of the model. "
                     "Before the first fix: " +
                         s.startSource},
                    {"position", Vec(startPoint)},
                    {"components",
                     ojson::array({{{"type", "CharacterController"}, {"enabled", false}}, world})},
                    {"children", ojson::array({fps})}};
    ojson root = {{"name", "Root3D"},
                  {"id", "Root3D"},
                  {"note", "the site model at the world origin, built from " + s.model},
                  {"components", ojson::array({{{"type", "SiteModel"}, {"description", s.model}}})},
                  {"children", ojson::array({avatar})}};
    // Model x falls towards the east and z falls towards the north. A pitch of 90 looks straight
    // down, and the turn of 180 then puts -z at the top and -x at the right, so north is up and
    // east is to the right.
    ojson overview = {
        {"name", "FukanCamera"},
        {"id", "FukanCamera"},
        {"note", "the overview camera, looking down with north up; " + s.overviewSource},
        {"position", Vec(s.overviewPosition)},
        {"euler", Vec({90.0f, 180.0f, 0.0f})},
        {"components", ojson::array({Camera(true, s.overviewSize, kWorldCameraDepth)})}};

    // The mapped near box serves twice: as the entry area and as the outer limit that the walkable
    // zone is checked against.
    const sitemodel::ModelRect nearBox = frame.Map(s.nearBox);
    const std::string nearNote = "near box of " + s.nearBoxSource + ", mapped, " + Span();
    ojson areas = ojson::array();
    areas.push_back(AreaObject("EntryArea", ojson::array({Box(nearBox, nearNote)})));
    if (s.walkableZone) {
        // The zone depends on the wall's exact name. Renaming it in the description stops the
        // screens from being made; if several walls bear the name, the first one counts.
        const auto wall =
            std::find_if(d.walls.begin(), d.walls.end(),
                         [](const sitemodel::WallLine& w) { return w.name == kZoneWall; });
        if (wall == d.walls.end()) {
            error =
                file + ": /walls: no wall " + Quoted(kZoneWall) + " to take the walkable zone from";
            return {};
        }
        const sitemodel::ModelRect zone = InsideOf(frame, *wall);
        // The first test also refuses a zone of no width or depth. The second makes sure that a
        // strip of entry area surrounds the zone on every side, since without it a visitor could
        // pass straight from the zone to outside the near box.
        if (!(zone.minX < zone.maxX && zone.minZ < zone.maxZ) || !StrictlyWithin(zone, nearBox)) {
            error = file + ": " + wall->place + ": the walkable zone inside " + Quoted(kZoneWall) +
                    " must lie strictly within the near box";
            return {};
        }
        areas.push_back(AreaObject(
            "EnableArea",
            ojson::array({Box(
                zone, "inside " + Quoted(kZoneWall) + " (" + s.model + " " + wall->place +
                          "): its points' bounds less half its thickness, mapped, " + Span())}),
            "the walkable zone; the near box around it is the entry area only"));
        // With no forbidden buildings the array is empty, and the object is still written for the
        // world's DisableArea field.
        ojson forbidden = ojson::array();
        for (const sitemodel::Building& b : d.buildings)
            if (b.forbidden)
                forbidden.push_back(Box(frame.Map(b.footprint), "footprint of " + Quoted(b.name) +
                                                                    " (" + s.model + " " + b.place +
                                                                    "), mapped, " + Span()));
        areas.push_back(AreaObject("DisableArea", std::move(forbidden),
                                   "buildings without a panorama area: the avatar is kept out"));
        ojson noEntry = ojson::array();
        for (const sitemodel::GroundPatch& g : d.noEntry)
            noEntry.push_back(Box(frame.Map(g.footprint), Quoted(g.name) + " (" + s.model + " " +
                                                              g.place + "), mapped, " + Span()));
        areas.push_back(AreaObject("NoEntryArea", std::move(noEntry),
                                   "places the visitor must not go: walk mode ends there"));
    }
    // These boxes come from the location manager's constants and not from the description, so
    // moving a building in the model does not move its area.
    for (const AreaSource& a : s.areas)
        areas.push_back(AreaObject(
            a.field, ojson::array({Box(frame.Map(a.rect), a.constant + " mapped, " + Span())})));

    // The JSON type keeps keys in the order they are inserted, so the order of these statements is
    // the order in the file, and a rerun on the same input gives the same text.
    ojson screen;
    screen["note"] = "The on-site screen " + Quoted(s.screen) +
                     ", written by `vesmara make-site-screens` from the location manager's "
                     "constants, the " +
                     s.worldType + " world and the description " + s.model +
                     ". Change those and run it again rather than editing this file.";
    screen["objects"] =
        ojson::array({root,
                      overview,
                      {{"name", "Areas"},
                       {"note",
                        "the boxes the world tests the avatar and its target against, at the world "
                        "origin like the model root"},
                       {"children", areas}},
                      PanoramaCamera(),
                      ControllerCanvas(s)});
    return screen;
}

// --- Writing ---

std::string NumberText(const ojson& j) {
    // Integers, including the whole values from Num, already print in their shortest form.
    if (!j.is_number_float()) return j.dump();
    // Every fraction is cut to single precision, including literals given as doubles. Thus 0.9f,
    // held as 0.8999999761581421, and the double 0.9 come out alike.
    const float f = static_cast<float>(j.get<double>());
    std::string s = FormatFloat(f);
    // The shortest text could, read as a double and then narrowed, land on a neighbour.
    if (static_cast<float>(std::strtod(s.c_str(), nullptr)) != f) s = FormatDouble(j.get<double>());
    return s;
}

// Writes a value on one line with a space after each comma and colon. Pretty uses it both to
// measure a value and to print it. Keys and strings go through dump for quoting and escaping.
std::string Inline(const ojson& j) {
    if (j.is_object()) {
        std::string s = "{";
        bool first = true;
        for (const auto& [key, value] : j.items()) {
            s += (first ? "" : ", ") + ojson(key).dump() + ": " + Inline(value);
            first = false;
        }
        return s + "}";
    }
    if (j.is_array()) {
        std::string s = "[";
        for (size_t i = 0; i < j.size(); ++i) s += (i ? ", " : "") + Inline(j[i]);
        return s + "]";
    }
    return j.is_number() ? NumberText(j) : j.dump();
}

// The width at which containers are broken over lines. It is a goal and not a limit: a long string
// is not split and may run past it.
constexpr size_t kColumns = 100;

// `used`: the columns taken on the value's first line before it; `tail`: after it (a comma).
void Pretty(const ojson& j, size_t indent, size_t used, size_t tail, std::string& out) {
    // Tries the value on one line first and breaks it when it does not fit, deciding again for
    // each child. A value starting after 20 columns with a comma to follow stays whole at 79
    // characters, 20 + 79 + 1 = 100, and is broken at 80.
    std::string flat = Inline(j);
    const bool container = j.is_object() || j.is_array();
    // Scalars and empty containers have nothing to break, so they are written flat whatever their
    // length.
    if (!container || j.empty() || used + flat.size() + tail <= kColumns) {
        out += flat;
        return;
    }
    const std::string pad(indent + 2, ' ');
    out += j.is_object() ? "{\n" : "[\n";
    size_t i = 0;
    for (auto it = j.begin(); it != j.end(); ++it, ++i) {
        const bool last = i + 1 == j.size();
        out += pad;
        // Counts the columns taken before the child's value: the padding and, in an object, the
        // quoted key with its colon. Without the key, the child would be judged to fit when it
        // does not.
        size_t at = pad.size();
        if (j.is_object()) {
            const std::string key = ojson(it.key()).dump() + ": ";
            out += key;
            at += key.size();
        }
        // The last child has no comma after it, so it may use one column more than the others.
        Pretty(*it, indent + 2, at, last ? 0 : 1, out);
        out += last ? "\n" : ",\n";
    }
    out += std::string(indent, ' ') + (j.is_object() ? "}" : "]");
}

}  // namespace

// Starts at column 0 with nothing before or after the value, and ends the text with a newline.
std::string FormatScreenJson(const ojson& data) {
    std::string out;
    Pretty(data, 0, 0, 0, out);
    return out + "\n";
}

// Gathers what differs between the sites. The values are those of a default-constructed location
// manager and default-constructed scenes, so a change to those defaults reaches the screens at the
// next run. The source strings go into the notes as plain text and have to be kept in step with
// the expressions beside them by hand.
std::vector<SiteSetup> Sites() {
    const LocationManager m;
    const KanzeonjiScene kanzeonji;
    const KyakukanScene kyakukan;
    std::vector<SiteSetup> sites;

    SiteSetup v;
    v.screen = "Vesmara";
    v.worldType = "VesmaraScene";
    v.model = "Models/Vesmara";
    // The frame is dereferenced below and again in Screen without a test, so the name must be one
    // that FindSiteFrame knows.
    v.frame = sitemodel::FindSiteFrame("Vesmara");
    v.nearBox =
        NearBox(m.POS_VesmaraSeicho, {m.NearRange, m.NearRange, m.NearRange_y2, m.NearRange_y1});
    v.nearBoxSource =
        "IsNearVesmaraSeicho (POS_VesmaraSeicho; NearRange west and east, NearRange_y2 south, "
        "NearRange_y1 north)";
    // Each entry pairs a constant's name with its value. The name is what the box's note shows and
    // the value is what is mapped, so the two must refer to the same constant.
    v.areas = {
        {"MinamimonArea", "POS_MinamimonRect", m.POS_MinamimonRect, "NowInMinamimon",
         "TargetInMinamimon"},
        {"NakamonArea", "POS_NakamonRect", m.POS_NakamonRect, "NowInNakamon", "TargetInNakamon"},
        {"SeidenArea", "POS_SeidenRect", m.POS_SeidenRect, "NowInSeiden", "TargetInSeiden"},
        {"KodenArea", "POS_KodenRect", m.POS_KodenRect, "NowInKoden", "TargetInKoden"}};
    // Set for this site alone. It decides the world's extra areas, the need for the outer wall and
    // the differences in the controller's layout.
    v.walkableZone = true;
    // In these rectangles w is the north edge and y the south edge. With a gap between the two,
    // the midpoint lies outside both, so the avatar starts in neither area.
    v.start = {m.POS_SeidenCenter.x, (m.POS_SeidenRect.w + m.POS_KodenRect.y) * 0.5f};
    v.startSource =
        "on the reference longitude, halfway from POS_SeidenRect's north edge to "
        "POS_KodenRect's south edge";
    {
        const sitemodel::ModelRect r = v.frame->Map(v.nearBox);
        // The size is half the view's height, and on the portrait screen the view is twice as tall
        // as wide. A box 200 deep and 120 wide needs max(100, 60 × 2) = 120; the margin makes that
        // 126, and a fraction would be rounded up.
        v.overviewSize = std::ceil(std::max(r.Depth() * 0.5f, r.Width() * 0.5f * kPortraitAspect) *
                                   kOverviewMargin);
        const glm::vec3 centre = r.Center(kOverviewHeight);
        // Rounding x and z gives tidy numbers in the file and moves the view by at most half a
        // unit; the height is already whole.
        v.overviewPosition = {std::round(centre.x), centre.y, std::round(centre.z)};
        v.overviewSource = "framing the near box on a portrait screen";
    }
    sites.push_back(v);

    SiteSetup k;
    k.screen = "Kanzeonji";
    k.worldType = "KanzeonjiScene";
    k.model = "Models/Kanzeonji";
    k.frame = sitemodel::FindSiteFrame("Kanzeonji");
    k.nearBox = NearBox(m.POS_KanzeonjiCenter, {m.NearRangeKanzeonji_x2, m.NearRangeKanzeonji_x1,
                                                m.NearRangeKanzeonji_y2, m.NearRangeKanzeonji_y1});
    k.nearBoxSource =
        "IsNearKanzeonji (POS_KanzeonjiCenter; NearRangeKanzeonji_x2 west, NearRangeKanzeonji_x1 "
        "east, NearRangeKanzeonji_y2 south, NearRangeKanzeonji_y1 north)";
    k.areas = {{"KanzeonjiAArea", "POS_KanzeonjiARect", m.POS_KanzeonjiARect, "NowInKanzeonjiA",
                "TargetInKanzeonjiA"},
               {"KanzeonjiBArea", "POS_KanzeonjiBRect", m.POS_KanzeonjiBRect, "NowInKanzeonjiB",
                "TargetInKanzeonjiB"}};
    k.start = {m.POS_KanzeonjiCenter.x, (m.POS_KanzeonjiARect.w + m.POS_KanzeonjiBRect.y) * 0.5f};
    k.startSource =
        "on the reference longitude, halfway from POS_KanzeonjiARect's north edge to "
        "POS_KanzeonjiBRect's south edge";
    // Here the world supplies its own framing, so nothing is worked out from the near box as it is
    // for Vesmara.
    k.overviewSize = kanzeonji.Orthographicsize_new;
    k.overviewPosition = kanzeonji.fukancameratop;
    k.overviewSource = "KanzeonjiScene's Orthographicsize_new and fukancameratop";
    sites.push_back(k);

    SiteSetup y;
    y.screen = "Kyakukan";
    y.worldType = "KyakukanScene";
    y.model = "Models/Kyakukan";
    y.frame = sitemodel::FindSiteFrame("Kyakukan");
    y.nearBox = NearBox(m.POS_KyakukanCenter, {m.NearRangeKyakukan_x2, m.NearRangeKyakukan_x1,
                                               m.NearRangeKyakukan_y2, m.NearRangeKyakukan_y1});
    y.nearBoxSource =
        "IsNearKyakukan (POS_KyakukanCenter; NearRangeKyakukan_x2 west, NearRangeKyakukan_x1 "
        "east, NearRangeKyakukan_y2 south, NearRangeKyakukan_y1 north)";
    y.areas = {{"KyakukanAArea", "POS_KyakukanARect", m.POS_KyakukanARect, "NowInKyakukanA",
                "TargetInKyakukanA"},
               {"KyakukanBArea", "POS_KyakukanBRect", m.POS_KyakukanBRect, "NowInKyakukanB",
                "TargetInKyakukanB"}};
    // The centre itself is the start here, not a point between the two rectangles as at the other
    // sites.
    y.start = m.POS_KyakukanCenter;
    y.startSource = "the reference point POS_KyakukanCenter";
    y.overviewSize = kyakukan.Orthographicsize_new;
    y.overviewPosition = kyakukan.fukancameratop;
    y.overviewSource = "KyakukanScene's Orthographicsize_new and fukancameratop";
    sites.push_back(y);
    return sites;
}

// All or nothing: the first site that fails ends the work, and the result is an empty list with
// the reason in `error`, never the screens made so far.
std::vector<ScreenFile> MakeSiteScreens(const fs::path& assets, std::string& error) {
    // An empty `error` is the sign of success after Screen, so a message left by the caller would
    // be taken for a failure.
    error.clear();
    ResourceStore store(assets);
    std::vector<ScreenFile> files;
    for (const SiteSetup& s : Sites()) {
        ResourceStore::JsonResult loaded = store.LoadJson(s.model);
        if (!loaded.json) {
            error = loaded.file + ": " + loaded.error;
            return {};
        }
        std::optional<sitemodel::Description> d =
            sitemodel::ParseDescription(*loaded.json, loaded.file, error);
        if (!d) return {};
        // Compares the frames by address, so the parser and FindSiteFrame have to refer to the
        // same frame object. It catches a description that names one site but is stored under
        // another's model.
        if (d->frame != s.frame) {
            error = loaded.file + ": /site: expected \"" + std::string(s.frame->site) + "\"";
            return {};
        }
        ojson screen = Screen(s, *d, loaded.file, error);
        if (!error.empty()) return {};
        files.push_back({s.screen, FormatScreenJson(screen)});
    }
    return files;
}

}  // namespace vesmara::sitescreens

namespace vesmara {

namespace {

constexpr const char* kUsage =
    "usage: vesmara make-site-screens [--out DIR]\n"
    "  writes Vesmara.json, Kanzeonji.json and Kyakukan.json into DIR (default: the source\n"
    "  tree's assets/Scenes) from the location manager's constants, the site worlds and the\n"
    "  model descriptions in assets/Models\n";

}  // namespace

// Returns 0 on success or after the help text, 1 when the screens cannot be made or written, and 2
// for a wrong option. Arguments are handled from left to right starting after the command's name,
// so the last of several --out options counts.
int RunMakeSiteScreensCommand(int argc, char** argv) {
    std::filesystem::path out = std::filesystem::path(VESMARA_SOURCE_ASSETS) / "Scenes";
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        // A final --out without a folder does not match here and falls through to the error below,
        // which words that case separately. Whatever follows --out is taken as the folder, even if
        // it begins with a dash.
        if (arg == "--out" && i + 1 < argc) {
            out = argv[++i];
            continue;
        }
        std::cerr << "vesmara make-site-screens: "
                  << (arg == "--out" ? "--out needs a folder"
                                     : "unknown option " + std::string(arg))
                  << "\n"
                  << kUsage;
        return 2;
    }
    std::string error;
    // The input is the source tree's assets whatever --out says; that option moves the output
    // alone. As every screen is made before the first file is opened, an error here leaves the
    // existing files as they were.
    const std::vector<sitescreens::ScreenFile> files =
        sitescreens::MakeSiteScreens(VESMARA_SOURCE_ASSETS, error);
    if (files.empty()) {
        std::cerr << "vesmara make-site-screens: " << error << "\n";
        return 1;
    }
    // Taking an error code keeps this call from throwing. A folder that could not be created shows
    // up below as a file that cannot be written.
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    for (const sitescreens::ScreenFile& f : files) {
        const std::filesystem::path path = out / (f.name + ".json");
        // Binary mode keeps the line ends as single newlines on Windows too, so the files have the
        // same bytes on every platform.
        std::ofstream file(path, std::ios::binary);
        file << f.text;
        // Closing flushes the buffer, so the test after it also catches a write that fails at the
        // very end, such as on a full disk.
        file.close();
        if (!file) {
            std::cerr << "vesmara make-site-screens: cannot write " << path.string() << "\n";
            // Stops at the first file that fails; the sites before it have already been written.
            return 1;
        }
        std::cout << "wrote " << path.string() << "\n";
    }
    return 0;
}

}  // namespace vesmara
