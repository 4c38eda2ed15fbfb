// MapMarker: an overlay marker of the map screen, standing at a fixed geographic point. The
// map screen makes it from a template, sets the point and places it over the map view each
// time the view reports a redraw.
#pragma once

#include "platform/binding.h"

namespace vesmara {

class MapMarker : public Component {
public:
    double lng = 0.0;  // longitude, degrees
    double lat = 0.0;  // latitude, degrees

    static void Describe(Binding<MapMarker>& b) {
        b.Field("lng", &MapMarker::lng).Field("lat", &MapMarker::lat);
    }
};

}  // namespace vesmara
