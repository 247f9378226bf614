/*
 * Owns a station and the document road built on it, starting the station only once the road exists
 * and shutting it down before the road is released.
 */
#include "tests/sealdesk/roadstation.h"

namespace seal::test {

RoadStation::RoadStation(const std::string& home, station::StationView& view, Clock& clock)
    : station_(std::make_unique<station::Station>(
          station::StationOptions{.home = home, .view = &view, .clock = &clock})),
      road_(std::make_unique<station::DocumentRoad>(*station_)) {
    station_->start();
}

RoadStation::~RoadStation() {
    station_->shutdown();
    road_.reset();
}

}  // namespace seal::test
