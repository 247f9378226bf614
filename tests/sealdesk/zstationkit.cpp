/*
 * Sets up a disposable station for Z tests. It starts a simulated ESD and a simulated tax server
 * whose key file pairs the ESD's serial with the chosen key, then prepares a home with one ESD row
 * and the server's URL in its config. The station runs only from start() until stop() or
 * destruction. config is a copy taken at start(), so later setConfig writes do not show in it.
 * closeDays closes days through the device library alone, and the query helpers read back what the
 * server accepted and what the station recorded.
 */
#include "tests/sealdesk/zstationkit.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "sealapi/sealapi.h"
#include "sealdesk/core/config.h"

namespace seal::test {

ZStation::ZStation(const std::string& serverKey, std::function<void(std::string_view)> esdLog,
                   std::function<void(std::string_view)> gsisLog)
    : serial(FreshSerial()), home(temp.folder() + "home/") {
    esdsim::Options esdOptions;
    esdOptions.serial = serial;
    esdOptions.log = std::move(esdLog);
    esd = std::make_unique<esdsim::Simulator>(esdOptions);
    esd->start();
    // The key file has a single [Keys] entry, serial=key, which is the key the tax server checks
    // the ESD's uploads against.
    temp.write("keys.ini", "[Keys]\r\n" + serial + "=" + serverKey + "\r\n");
    gsissim::Options gsisOptions;
    gsisOptions.keyFile = temp.path() / "keys.ini";
    gsisOptions.log = std::move(gsisLog);
    gsis = std::make_unique<gsissim::Server>(gsisOptions);
    gsis->start();
    PrepareHome(home, {EsdRow(serial, esd->port())});
    setConfig("General", "GSISUrl", gsis->url());
}

// The station is stopped before the simulators and temp folder it uses are destroyed.
ZStation::~ZStation() { running_.reset(); }

void ZStation::setConfig(const std::string& section, const std::string& key, const std::string& value) const {
    ASSERT_TRUE(station::WriteConfigValue(home, section, key, value));
}

void ZStation::start() {
    running_ = std::make_unique<RoadStation>(home, view, clock);
    config = running_->station().config();
}

void ZStation::stop() { running_.reset(); }

std::vector<ZRecord> ZStation::closeDays(int days) {
    std::vector<ZRecord> records;
    const std::string file = temp.folder() + "zreport.txt";
    for (int day = 0; day < days; ++day) {
        // The file is removed before each print so that a file left by the previous day is never
        // parsed as this day's.
        std::filesystem::remove(file);
        EXPECT_EQ(PrintZReport(serial.c_str(), file.c_str()), 0);
        const auto record = ParseZRecord(readFileBytes(file).value_or(""));
        EXPECT_TRUE(record.has_value());
        // A day whose record fails to parse is left out, so the result can be shorter than `days`.
        // Tests assert the size where it matters.
        if (record) {
            records.push_back(*record);
        }
    }
    std::filesystem::remove(file);
    return records;
}

std::vector<int> ZStation::acceptedDays() const {
    std::vector<int> days;
    for (const auto& day : gsis->accepted(serial)) {
        days.push_back(day.z);
    }
    return days;
}

std::map<std::string, std::string> ZStation::statuses() {
    std::map<std::string, std::string> rows;
    for (const auto& row : station().data().ListSRpt(serial)) {
        rows[row.ZNo] = row.Status;
    }
    return rows;
}

// For example, zFolder("/r/", 3) gives "/r/" + serial + "/0003/".
std::string ZStation::zFolder(const std::string& root, int z) const { return root + serial + "/" + FourDigits(z) + "/"; }

}  // namespace seal::test
