#pragma once

// A station with its document road, started and stopped together as the
// headless program runs them, for the tests of the road and its commands.

#include <memory>
#include <string>

#include "platform/clock.h"
#include "sealdesk/core/station.h"
#include "sealdesk/road/documentroad.h"

namespace seal::test {

class RoadStation {
public:
    RoadStation(const std::string& home, station::StationView& view, Clock& clock);
    // Shuts the station down, which stops the road's threads.
    ~RoadStation();
    RoadStation(const RoadStation&) = delete;
    RoadStation& operator=(const RoadStation&) = delete;

    station::Station& station() { return *station_; }
    station::DocumentRoad& road() { return *road_; }

private:
    std::unique_ptr<station::Station> station_;
    std::unique_ptr<station::DocumentRoad> road_;
};

}  // namespace seal::test
