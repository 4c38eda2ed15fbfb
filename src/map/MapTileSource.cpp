/*
 * Keeps the process's one choice of tile source and supplies the offline plan that stands in when
 * there is none.
 */
#include "map/MapTileSource.h"

#include "positioning/LocationManager.h"

namespace vesmara {

namespace {

std::shared_ptr<const MapTileSource>& HostSource() {
    static std::shared_ptr<const MapTileSource> source;
    return source;
}

}  // namespace

const MapTileSource& MapTileSource::Current() {
    static const OfflineSitePlan offline;
    const auto& source = HostSource();
    return source ? *source : offline;
}

// This drops the holder's share of the previous source, so a reference from Current() should not
// be kept across the call.
void MapTileSource::HostSet(std::shared_ptr<const MapTileSource> source) {
    HostSource() = std::move(source);
}

std::string OfflineSitePlan::TilePicture(int, int, int) const {
    return {};
}

void OfflineSitePlan::Outlines(const LocationManager& s, std::vector<MapOutline>& out) const {
    for (const glm::vec4& r :
         {s.POS_MinamimonRect, s.POS_NakamonRect, s.POS_SeidenRect, s.POS_KodenRect,
          s.POS_KyakukanARect, s.POS_KyakukanBRect, s.POS_KanzeonjiARect, s.POS_KanzeonjiBRect})
        out.push_back({glm::dvec4(r)});
    const glm::dvec2 iwaya(s.POS_Iwayajou);
    // The range is in degrees and reaches both ways: 0.01 gives a box 0.02 wide and high.
    const double m = s.NearRangeIwaya;
    out.push_back({{iwaya.x - m, iwaya.y - m, iwaya.x + m, iwaya.y + m}});
}

}  // namespace vesmara
