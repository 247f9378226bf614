#pragma once

// A station with its document road on one simulated ESD, beside a simulated
// tax server that holds the ESD's key (or another one), in a home of its
// own: what the Z filing's tests and benchmark start from. Days are closed
// on the ESD through the device library alone, so the station has filed
// nothing of them.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/recordfiles.h"
#include "tests/sealdesk/roadstation.h"
#include "tests/sealdesk/stationtestkit.h"
#include "tests/support/manualclock.h"
#include "tests/support/tempdir.h"
#include "tools/esdsim/simulator.h"
#include "tools/gsissim/server.h"

namespace seal::test {

inline const std::string kZStationKey(64, 'A');

class ZStation {
public:
    // serverKey: the key the tax server holds for the ESD. esdLog: every line
    // of the simulated ESD's log (its commands among them); gsisLog: the tax
    // server's line for each upload it judged.
    explicit ZStation(const std::string& serverKey = kZStationKey,
                      std::function<void(std::string_view)> esdLog = {},
                      std::function<void(std::string_view)> gsisLog = {});
    ~ZStation();

    void setConfig(const std::string& section, const std::string& key, const std::string& value) const;
    void start();
    // Shuts the station down; start() runs a new one on the same home.
    void stop();
    station::Station& station() { return running_->station(); }

    // Closes the ESD's open day `days` times with PrintZReport alone; the Z
    // records in order.
    std::vector<ZRecord> closeDays(int days);
    // The Z numbers the tax server accepted from this ESD, in order.
    std::vector<int> acceptedDays() const;
    // ZNo -> Status of the ESD's SRpt rows.
    std::map<std::string, std::string> statuses();
    // root + serial + "/" + Z (four digits) + "/".
    std::string zFolder(const std::string& root, int z) const;

    TempDir temp;
    ManualClock clock;
    std::string serial;
    std::unique_ptr<esdsim::Simulator> esd;
    std::unique_ptr<gsissim::Server> gsis;
    std::string home;
    RecordingView view;
    station::TConfigRec config;  // once started

private:
    std::unique_ptr<RoadStation> running_;
};

}  // namespace seal::test
