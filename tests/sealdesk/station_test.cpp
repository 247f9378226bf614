/*
 * Tests Station on a home seeded with one ESD whose port belongs to a running simulator. SetUp
 * starts the station, and TearDown shuts it down before freeing it. Tests post numbered messages
 * through the process's message target, or events straight to the station. They call drain()
 * before reading table rows, the RecordingView's log lines, status windows and questions, or the
 * config, so that the handling has finished. Covered here: start and end logging, copy requests,
 * status and 48-hour warnings, test mode and its code, reload, the activity timer and the language
 * switch.
 */
#include "sealdesk/core/station.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "common/locale.h"
#include "sealapi/sealapi.h"
#include "sealdesk/core/stationmessages.h"
#include "tests/sealdesk/countingroad.h"
#include "tests/sealdesk/stationtestkit.h"
#include "tests/support/manualclock.h"
#include "tests/support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using namespace seal::station;
using seal::test::RecordingView;
using seal::test::TempDir;

// True when any line contains the text anywhere within it, not only as the whole line.
bool containsLine(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

class StationTest : public ::testing::Test {
protected:
    // A numbered message as the threads and the device library post it: through
    // the process's message target, which is the station's door while it runs.
    static void postMessage(seal::MessageId msg, const std::string& text) { seal::MessageTarget()->post(msg, text); }

    // The simulator starts first so that its port can be written into the seeded home, and the
    // home must exist before the station reads it.
    void SetUp() override {
        serial_ = seal::test::FreshSerial();
        esd_ = seal::test::StartEsd(serial_);
        home_ = temp_.folder() + "home/";
        seal::test::PrepareHome(home_, {seal::test::EsdRow(serial_, esd_->port())});
        station_ = std::make_unique<Station>(StationOptions{.home = home_, .view = &view_, .clock = &clock_});
        station_->start();
    }
    // Also runs after tests that have already shut the station down themselves, so a second
    // shutdown must end quietly.
    void TearDown() override {
        station_->shutdown();
        station_.reset();
    }

    // The table's data rows (the export's header line left out).
    std::vector<std::string> rows(const std::string& table) {
        // Drains first, so rows from messages posted earlier are written before the table is
        // exported.
        station_->drain();
        auto lines = seal::test::TableLines(station_->data(), table, temp_.folder());
        if (!lines.empty()) {
            lines.erase(lines.begin());
        }
        return lines;
    }

    TempDir temp_;
    seal::test::ManualClock clock_;
    std::string serial_;
    std::unique_ptr<seal::esdsim::Simulator> esd_;
    std::string home_;
    RecordingView view_;
    std::unique_ptr<Station> station_;
};

TEST_F(StationTest, StartsOnASeededHomeWithItsEsdsRegisteredAndLogsItsStartAndEnd) {
    struct stat info {};
    ASSERT_EQ(::stat((home_ + "Data/sealdata.db").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the database holds AES keys";
    const TConfigRec config = station_->config();
    EXPECT_TRUE(fs::is_directory(config.abcFile + serial_));
    EXPECT_TRUE(fs::is_directory(config.RequestFile));
    ASSERT_EQ(config.esdList.size(), 1u);
    EXPECT_EQ(config.esdList[0].EsdNo, serial_);
    EXPECT_TRUE(station_->state().IsEsdReachable(serial_));

    // The library knows the ESD: a device call reaches the simulator.
    char status[256] = {};
    // Returns 0 because start registered the ESD with the device library, which then reaches the
    // simulator on its port.
    EXPECT_EQ(GetESDStatus(serial_.c_str(), status), 0);

    station_->drain();
    EXPECT_TRUE(containsLine(view_.logLines(), "Application Starting..."));
    EXPECT_TRUE(containsLine(view_.logLines(), "ESD " + serial_ + " on 127.0.0.1:"));

    // shutdown(true) saves the log into the home, where SavedLogLines finds the start, the
    // shutdown message and the end.
    station_->shutdown(true);
    const auto saved = seal::test::SavedLogLines(home_);
    EXPECT_TRUE(containsLine(saved, "Application Starting..."));
    EXPECT_TRUE(containsLine(saved, "Receive Windows Shutdown Message."));
    EXPECT_TRUE(containsLine(saved, "Application end."));
}

TEST_F(StationTest, MessagesOfTheThreadsBecomeRowsAndCopies) {
    // Parts are split by a tab. Two reasons for the same document give one row carrying the first
    // reason, a message without a tab gives no row, and an unknown id is ignored.
    postMessage(seal::kMsgUnsigned, "Invoice0002.txt\t000 000 008");
    postMessage(seal::kMsgUnsigned, "Invoice0002.txt\tanother reason");
    postMessage(seal::kMsgUnsigned, "no reason");  // one part only: no row
    postMessage(seal::kMsgLogRecord, "it's a \"quoted\"; text");
    postMessage(0x1499, "not a station message");

    const auto unsignedRows = rows("UnsignList");
    ASSERT_EQ(unsignedRows.size(), 1u) << "one row per document";
    EXPECT_NE(unsignedRows[0].find("000 000 008"), std::string::npos);
    // Quotes and semicolons reach the log row unchanged.
    EXPECT_TRUE(containsLine(rows("LogRec"), "it's a \"quoted\"; text"));
}

TEST_F(StationTest, ACopyRequestNeverReplacesAFile) {
    // Source and target are split by '|'. The missing copy.txt gets the copy, while the existing
    // kept.txt keeps "old".
    const auto source = temp_.write("source.txt", "new");
    temp_.write("kept.txt", "old");
    postMessage(seal::kMsgCopyRequest, source.string() + "|" + temp_.folder() + "copy.txt");
    postMessage(seal::kMsgCopyRequest, source.string() + "|" + temp_.folder() + "kept.txt");
    station_->drain();
    EXPECT_EQ(TempDir::read(temp_.path() / "copy.txt"), "new");
    EXPECT_EQ(TempDir::read(temp_.path() / "kept.txt"), "old");
}

TEST_F(StationTest, TheExtraStatusWindowShowsANewConditionOnce) {
    struct Case {
        const char* code;
        bool shown;
    };
    // "0" or "1", then the status bytes; the second byte decides.
    const Case cases[] = {
        {"0000200", true},   // out of paper
        {"0000200", false},  // the same code again
        {"0000000", false},  // no condition: stored, not shown
        {"0000200", true},   // the condition back
        {"1FF00FF", false},  // other bytes set, the second one clear
        {"000G800", false},  // not a status byte
    };
    std::size_t expected = 0;
    for (const auto& c : cases) {
        // Each code is posted and drained on its own, so the number of windows shown can be
        // checked after every one.
        station_->post(event::ExtraStatus{serial_, c.code});
        station_->drain();
        expected += c.shown ? 1 : 0;
        EXPECT_EQ(view_.extraStatus().size(), expected) << c.code;
    }
}

TEST_F(StationTest, TheFortyEightHourWarningAsksOnlyForARealDate) {
    // A date of all zeros asks no question.
    station_->post(event::Warn48h{serial_, "000000000000"});
    station_->drain();
    EXPECT_TRUE(view_.questions().empty());

    // "090320241015" is read as day, month, year, hour and minute, and shown as 09/03/2024 10:15.
    station_->post(event::Warn48h{serial_, "090320241015"});
    station_->drain();
    ASSERT_EQ(view_.questions().size(), 1u);
    EXPECT_NE(view_.questions()[0].find("09/03/2024 10:15"), std::string::npos) << view_.questions()[0];
}

TEST_F(StationTest, TestModeNeedsTheAccessCodeAndLeavesARecord) {
    // A wrong code leaves test mode off and writes no log row.
    EXPECT_FALSE(station_->setTestMode(true, "12345678"));
    EXPECT_FALSE(station_->testMode());
    EXPECT_TRUE(rows("LogRec").empty()) << "a wrong code writes nothing";

    // With no TestModeCode setting this code is accepted; the next test shows that a setting
    // replaces it.
    EXPECT_TRUE(station_->setTestMode(true, "50213054"));
    EXPECT_TRUE(station_->testMode());
    EXPECT_EQ(station_->config().TestMode, 1);
    // Leaving test mode needs no code.
    EXPECT_TRUE(station_->setTestMode(false));
    EXPECT_FALSE(station_->testMode());
    const auto log = rows("LogRec");
    // One log row for entering test mode and one for leaving it, in that order.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find("Enter Test Mode"), std::string::npos);
    EXPECT_NE(log[1].find("Exit Test Mode"), std::string::npos);
}

TEST_F(StationTest, TheAccessCodeIsASetting) {
    // The new code is written to the home's config and takes effect only after the reload.
    WriteConfigValue(home_, "Other", "TestModeCode", "2468");
    station_->reload();
    EXPECT_FALSE(station_->setTestMode(true, "50213054"));
    EXPECT_TRUE(station_->setTestMode(true, "2468"));
}

TEST_F(StationTest, AReloadTakesTheNewEsdListAndRecordsTheSave) {
    const std::string second = seal::test::FreshSerial();
    auto secondEsd = seal::test::StartEsd(second);
    // Saved to the database only, so it is the reload that brings it into the config and registers
    // it.
    station_->data().SaveEsd(seal::test::EsdRow(second, secondEsd->port()));
    // An exception set before the reload, which the reload must clear.
    station_->state().SetEsdException(serial_, 8, 0, 0);

    station_->reload();
    EXPECT_EQ(station_->config().esdList.size(), 2u);
    EXPECT_EQ(station_->state().EsdCount(), 2);
    EXPECT_FALSE(station_->state().GetEsdException(serial_).has_value()) << "the lists start afresh";
    char status[256] = {};
    EXPECT_EQ(GetESDStatus(second.c_str(), status), 0);
    EXPECT_TRUE(containsLine(rows("LogRec"), "ESD Setting save"));
}

TEST_F(StationTest, TheActivityTimerAsksAboutEveryEsd) {
    // Counts the status checks that the station asks of the attached road.
    seal::test::CountingRoad road;
    station_->attachRoad(&road);
    const auto tick = [&] {
        station_->activityTick();
        station_->drain();
        return road.statusChecks.load();
    };
    // Idle time is measured on the manual clock. The first tick only records the ESD, 8 idle
    // seconds bring one check, and activity one second earlier holds the next check back.
    EXPECT_EQ(tick(), 0) << "the first sight of an ESD starts nothing";
    clock_.advance(std::chrono::seconds(8));
    EXPECT_EQ(tick(), 1) << "an idle ESD gets a status check";
    station_->post(event::EsdActivity{serial_});
    clock_.advance(std::chrono::seconds(1));
    EXPECT_EQ(tick(), 1) << "a worker used it a second ago";
    // Detached before the local road goes out of scope at the end of the test.
    station_->attachRoad(nullptr);
}

TEST_F(StationTest, TheLanguageSwitchIsStoredAndLoaded) {
    // Language 1 is written to the config file and loaded into the config. Switching back to 0
    // restores the English texts.
    station_->switchLanguage(1);
    EXPECT_EQ(ReadConfigValue(home_, "Other", "Language").value_or(""), "1");
    EXPECT_EQ(station_->config().Language, 1);
    station_->switchLanguage(0);
    EXPECT_EQ(seal::Text("sAppEnd"), "Application end.");
}

}  // namespace
