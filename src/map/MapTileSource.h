// MapTileSource: what the map view shows under its pins and markers. The host chooses the
// source before launch; the map backdrop asks it for the picture of each tile in view and for
// the outlines drawn over the tiles.
//
// Without a network (headless runs, tests, a phone offline) the offline site plan serves:
// plain paper tiles with their edges drawn as a grid, and the outlines of the sites' areas from
// the location manager's constants. A deployment with a tile server plugs in a source whose
// TilePicture names the tile pictures it has fetched and cached.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec4.hpp>

namespace vesmara {

class LocationManager;

// A rectangle on the ground: x west, y south, z east, w north edge, degrees.
struct MapOutline {
    glm::dvec4 bounds{0.0};
};

class MapTileSource {
public:
    virtual ~MapTileSource() = default;
    // The picture (a resource path) of tile (x, y) at `zoom`, x east and y south from the
    // top-left tile; empty: a plain paper tile.
    virtual std::string TilePicture(int zoom, int x, int y) const = 0;
    // Outlines drawn over the tiles, appended to `out`.
    virtual void Outlines(const LocationManager& sites, std::vector<MapOutline>& out) const = 0;
    // The words shown in the map's corner: where the picture comes from.
    virtual std::string_view AttributionKey() const = 0;

    // The source the host set, or the offline site plan.
    static const MapTileSource& Current();
    // The host's choice for this process; null goes back to the offline site plan.
    static void HostSet(std::shared_ptr<const MapTileSource> source);
};

// Paper tiles and the sites' area outlines: the areas of Vesmara Seicho, Kyakukan and
// Kanzeonji, and Iwaya's near box (it has no areas).
class OfflineSitePlan final : public MapTileSource {
public:
    std::string TilePicture(int zoom, int x, int y) const override;
    void Outlines(const LocationManager& sites, std::vector<MapOutline>& out) const override;
    std::string_view AttributionKey() const override { return "MapScene_OfflineNote"; }
};

}  // namespace vesmara
