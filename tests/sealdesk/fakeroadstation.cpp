/*
 * Helpers for running a full station and its document road over fake ESDs. They build invoice text
 * and ESD rows aimed at a closed port, and prepare a station home. FakeRoadStation starts the
 * station on construction and shuts it down on destruction. Between those, drop writes request
 * files and awaitAnswer polls for the answer file. ExpectEndsWithin aborts the process when a call
 * hangs.
 */
#include "tests/sealdesk/fakeroadstation.h"

#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "sealdesk/core/config.h"
#include "sealdesk/core/dm.h"
#include "tests/sealdesk/stationtestkit.h"
#include "tests/support/loopback.h"

namespace seal::test {

// The number also goes into the sixth field of the #E# line, so each invoice brings different E
// data and gets its own count in signedCounts.
std::string InvoiceText(int number) {
    return "INVOICE " + std::to_string(number) + "\r\nItem 10,00\r\n#E#123456789;987654321;;173;A;" +
           std::to_string(number) + ";10,00;0;0;0;0;2,40;0;0;0;12,40;EUR";
}

// The closed port keeps anything from reaching a real device; the fake devices answer instead.
station::TCommInfoRec FakeTcpRow(const std::string& serial) { return EsdRow(serial, ClosedPort()); }

station::TCommInfoRec FakeUsbRow(const std::string& serial, const std::string& device) {
    station::TCommInfoRec esd = EsdRow(serial, ClosedPort());
    esd.kind = station::kEsdKindUsb;
    esd.usbDevName = device;
    return esd;
}

// ASSERT_* in a void function returns on failure, so any later step is skipped once one fails.
void PrepareFakeHome(const std::string& home, const std::vector<station::TCommInfoRec>& esds, int threadCount) {
    PrepareHome(home, esds);
    ASSERT_TRUE(station::WriteConfigValue(home, "Options", "flgManageDocs", "0"));
    ASSERT_TRUE(station::WriteConfigValue(home, "General", "THDCOUNT", std::to_string(threadCount)));
    AddInvoiceRule(home);
}

// The station is started before its configuration is copied, so config_ holds the request and
// answer paths of the running station.
FakeRoadStation::FakeRoadStation(const std::string& home, station::StationView& view, Clock& clock,
                                 std::shared_ptr<FakeEsds> esds, std::chrono::milliseconds activityPeriod)
    : station_(std::make_unique<station::Station>(station::StationOptions{.home = home,
                                                                          .view = &view,
                                                                          .clock = &clock,
                                                                          .activityPeriod = activityPeriod,
                                                                          .makeDevice = FakeDeviceMaker(esds)})),
      road_(std::make_unique<station::DocumentRoad>(*station_)) {
    station_->start();
    config_ = station_->config();
}

// The station is shut down before the road is released.
FakeRoadStation::~FakeRoadStation() {
    station_->shutdown();
    road_.reset();
}

// The invoice is written before the command file that asks for it.
void FakeRoadStation::drop(const std::string& id, const std::string& invoice) {
    ASSERT_TRUE(writeFileReplacing(config_.RequestFile + "Invoice" + id + ".txt", invoice));
    ASSERT_TRUE(writeFileReplacing(config_.RequestFile + "Command" + id + ".txt", "I\r\n"));
}

std::string FakeRoadStation::answerPath(const std::string& id) const {
    return config_.AnswerFile + "Answer" + id + ".txt";
}

// Polls every 10 ms until the limit. It reads at least once even with a zero limit and returns no
// lines if no answer appears.
std::vector<std::string> FakeRoadStation::awaitAnswer(const std::string& id, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    do {
        if (const auto text = readFileBytes(answerPath(id))) {
            return AnswerLines(*text);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < until);
    return {};
}

// A hung thread cannot be joined, so on timeout the failure is reported, output flushed and the
// process aborted. If the call ends in time, ended.get rethrows anything it threw.
void ExpectEndsWithin(const std::string& what, std::chrono::seconds limit, const std::function<void()>& call) {
    std::packaged_task<void()> task(call);
    auto ended = task.get_future();
    std::thread runner(std::move(task));
    if (ended.wait_for(limit) != std::future_status::ready) {
        ADD_FAILURE() << what << " did not end within " << limit.count() << " s: the station hangs";
        std::fflush(stdout);
        std::abort();
    }
    runner.join();
    ended.get();  // what the call threw, the test gets
}

}  // namespace seal::test
