/*
 * Checks RefreshEsdForDisplay against a running Station backed by loopback ESD simulators. The
 * call fills a TEsdInformation and returns Done, InfoFailed or Unreachable, and for an unreachable
 * ESD it records an exception entry in the station state. The fixture lists one answering
 * simulator first and then rows pointing at closed ports, prepares the station home with them and
 * starts the Station. The single-ESD case is a separate test because it needs exactly one row, and
 * that row unreachable.
 */
#include "sealdesk/core/esdrefresh.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "sealdesk/core/station.h"
#include "tests/sealdesk/stationtestkit.h"
#include "tests/support/loopback.h"
#include "tests/support/manualclock.h"
#include "tests/support/tempdir.h"

namespace {

using namespace seal::station;

// A station whose first ESD answers and whose others listen nowhere.
class EsdRefreshTest : public ::testing::Test {
protected:
    // Row 0 is always the answering simulator; rows 1 to unreachable point at closed ports under
    // fresh serials.
    void startWith(int unreachable) {
        serial_ = seal::test::FreshSerial();
        esd_ = seal::test::StartEsd(serial_);
        std::vector<TCommInfoRec> rows{seal::test::EsdRow(serial_, esd_->port())};
        for (int i = 0; i < unreachable; ++i) {
            rows.push_back(seal::test::EsdRow(seal::test::FreshSerial(), seal::test::ClosedPort()));
        }
        const std::string home = temp_.folder() + "home/";
        seal::test::PrepareHome(home, rows);
        station_ = std::make_unique<Station>(StationOptions{.home = home, .view = &view_, .clock = &clock_});
        station_->start();
    }
    // Every fixture test calls startWith first, since station_ is dereferenced here.
    void TearDown() override { station_->shutdown(); }

    TCommInfoRec esd(std::size_t index) { return station_->config().esdList.at(index); }

    seal::test::TempDir temp_;
    seal::test::ManualClock clock_;
    seal::test::RecordingView view_;
    std::string serial_;
    std::unique_ptr<seal::esdsim::Simulator> esd_;
    std::unique_ptr<Station> station_;
};

TEST_F(EsdRefreshTest, AReachableEsdGivesItsIdentityAndCounters) {
    startWith(0);
    seal::TEsdInformation info(clock_);
    EXPECT_EQ(RefreshEsdForDisplay(*station_, esd(0), info), EsdRefresh::Done);
    EXPECT_EQ(info.SerialNumber, serial_);
    EXPECT_FALSE(info.TotalZReports.empty());
}

TEST_F(EsdRefreshTest, InTestModeTheInformationIsNotReadAndTheFailureIsLogged) {
    startWith(0);
    // In test mode the information read fails. drain() is called before the log is read so that
    // queued lines reach the recording view.
    ASSERT_TRUE(station_->setTestMode(true, "50213054"));
    seal::TEsdInformation info(clock_);
    EXPECT_EQ(RefreshEsdForDisplay(*station_, esd(0), info), EsdRefresh::InfoFailed);
    station_->drain();
    const auto lines = view_.logLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("Get ESD Info fail.") != std::string::npos; }));
}

// With two ESDs, the unreachable one gets a blocked exception entry and counts as not reachable.
TEST_F(EsdRefreshTest, AnUnreachableEsdInATwoEsdStationIsBlockedSoThatTheOtherTakesItsDocuments) {
    startWith(1);
    seal::TEsdInformation info(clock_);
    EXPECT_EQ(RefreshEsdForDisplay(*station_, esd(1), info), EsdRefresh::Unreachable);
    const auto entry = station_->state().GetEsdException(esd(1).EsdNo);
    ASSERT_TRUE(entry.has_value());
    EXPECT_TRUE(entry->blocked);
    EXPECT_FALSE(station_->state().IsEsdReachable(esd(1).EsdNo));
}

// With one ESD only, the unreachable one still gets an entry, but it is not in trouble and Sta2 is
// 0.
TEST(EsdRefreshAloneTest, TheOnlyEsdUnreachableIsMarkedCleanSoThatItsDocumentsGetTheirAnswer) {
    seal::test::TempDir temp;
    seal::test::ManualClock clock;
    seal::test::RecordingView view;
    const std::string home = temp.folder() + "home/";
    const std::string serial = seal::test::FreshSerial();
    seal::test::PrepareHome(home, {seal::test::EsdRow(serial, seal::test::ClosedPort())});
    Station station(StationOptions{.home = home, .view = &view, .clock = &clock});
    station.start();
    seal::TEsdInformation info(clock);
    EXPECT_EQ(RefreshEsdForDisplay(station, station.config().esdList.at(0), info),
              EsdRefresh::Unreachable);
    const auto entry = station.state().GetEsdException(serial);
    ASSERT_TRUE(entry.has_value());
    EXPECT_FALSE(entry->inTrouble());
    EXPECT_EQ(entry->Sta2, 0);
    station.shutdown();
}

}  // namespace
