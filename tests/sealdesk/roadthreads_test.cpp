// The road's threads around start, reload and shutdown, with fake ESDs: two
// reloads at once, status checks piled up by the activity timer on a large
// fleet, and a stop in the middle of a burst of invoices. The waits for a
// call to end are hang checks: the limits are far beyond what the calls need.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <latch>
#include <set>
#include <system_error>
#include <thread>

#include "common/recordfiles.h"
#include "tests/sealdesk/fakeroadstation.h"
#include "tests/sealdesk/stationtestkit.h"
#include "tests/support/manualclock.h"
#include "tests/support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using namespace seal::station;
using seal::test::ExpectEndsWithin;
using seal::test::FakeEsds;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Registering an ESD with the device library pauses a second (the device
// needs it): a start or reload takes that long per ESD before anything else.
seconds registrationTime(std::size_t esds) { return seconds(static_cast<long>(esds)); }
constexpr seconds kHangLimit{30};

class RoadThreadsTest : public ::testing::Test {
protected:
    void prepare(const EsdList& esds, int threadCount) {
        home_ = temp_.folder() + "home/";
        seal::test::PrepareFakeHome(home_, esds, threadCount);
    }
    void start(milliseconds activityPeriod = std::chrono::hours(1)) {
        running_ = std::make_unique<seal::test::FakeRoadStation>(home_, view_, clock_, esds_, activityPeriod);
    }
    Station& station() { return running_->station(); }

    // Every ESD of the list with a status that lets it sign: a worker whose
    // ESD's state is unknown leaves the documents to the others.
    void allReady(const EsdList& esds) {
        for (const auto& esd : esds) {
            station().state().SetEsdException(esd.EsdNo, 0, 0, 0);
        }
    }

    static EsdList tcpEsds(std::size_t count) {
        EsdList esds;
        for (std::size_t i = 0; i < count; ++i) {
            esds.push_back(seal::test::FakeTcpRow(seal::test::FreshSerial()));
        }
        return esds;
    }


    int statusReads(const EsdList& esds) const {
        int reads = 0;
        for (const auto& esd : esds) {
            reads += esds_->calls(esd.EsdNo).statuses;
        }
        return reads;
    }

    seal::test::TempDir temp_;
    seal::test::ManualClock clock_;
    seal::test::RecordingView view_;
    std::shared_ptr<FakeEsds> esds_ = std::make_shared<FakeEsds>();
    std::string home_;
    std::unique_ptr<seal::test::FakeRoadStation> running_;
};

// Each reload stops the road's workers and starts a new set; two at once must
// not leave both sets running. THDCOUNT workers per TCP ESD, one per USB
// device whatever the number of ESDs on it.
TEST_F(RoadThreadsTest, TwoReloadsAtOnceLeaveOneSetOfWorkers) {
    constexpr int kThreads = 3;
    EsdList esds = tcpEsds(2);
    esds.push_back(seal::test::FakeUsbRow(seal::test::FreshSerial(), "usb-shared"));
    esds.push_back(seal::test::FakeUsbRow(seal::test::FreshSerial(), "usb-shared"));
    prepare(esds, kThreads);
    start();
    const std::size_t workers = 2 * kThreads + 1;
    ASSERT_EQ(running_->road().WorkerCount(), workers);

    ExpectEndsWithin("two reloads at once", kHangLimit + 2 * registrationTime(esds.size()), [&] {
        std::latch together(2);
        const auto reload = [&] {
            together.arrive_and_wait();
            station().reload();
        };
        std::jthread one(reload);
        std::jthread two(reload);
    });
    EXPECT_EQ(running_->road().WorkerCount(), workers);

    // ... and the road they left signs.
    running_->drop("0001", seal::test::InvoiceText(1));
    const auto answer = running_->awaitAnswer("0001");
    ASSERT_EQ(answer.size(), 8u);
    EXPECT_EQ(answer[0], "0");
}

// A fleet larger than a handful, every ESD slow to give its status, and the
// activity timer ticking on with each ESD idle: status checks pile up behind
// one another. A reload and the shutdown still end, and once the station has
// ended nothing talks to an ESD any more.
TEST_F(RoadThreadsTest, PiledUpStatusChecksHoldUpNeitherReloadNorShutdown) {
    constexpr std::size_t kFleet = 17;
    const EsdList esds = tcpEsds(kFleet);
    esds_->setStatusDelay(milliseconds(300));
    prepare(esds, 1);
    // The station's own timer ticks too, and goes on ticking into the
    // shutdown until the shutdown stops it.
    start(milliseconds(10));

    // Time on the station's clock runs fast: at every tick each ESD has been
    // idle for more than a second.
    const auto passTime = [&](const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            clock_.advance(seconds(2));
            std::this_thread::sleep_for(milliseconds(5));
        }
    };
    const auto pileUp = [&](int ticks) {
        for (int i = 0; i < ticks; ++i) {
            clock_.advance(seconds(2));
            station().activityTick();
            std::this_thread::sleep_for(milliseconds(20));
        }
    };
    pileUp(10);
    ASSERT_TRUE(seal::test::Eventually([&] { return statusReads(esds) > 0; })) << "the ticks started status checks";
    {
        const std::jthread clockRuns(passTime);
        const std::jthread ticker([&](const std::stop_token& stop) {
            while (!stop.stop_requested()) {
                station().activityTick();
                std::this_thread::sleep_for(milliseconds(20));
            }
        });
        ExpectEndsWithin("a reload under piled-up status checks", kHangLimit + registrationTime(kFleet),
                         [&] { station().reload(); });
    }
    pileUp(10);
    {
        const std::jthread clockRuns(passTime);
        ExpectEndsWithin("the shutdown under piled-up status checks", kHangLimit, [&] { station().shutdown(); });
    }

    EXPECT_EQ(esds_->callsInFlight(), 0) << "an ESD is still being asked after the station ended";
    const int callsAtTheEnd = esds_->totalCalls();
    std::this_thread::sleep_for(milliseconds(1000));
    EXPECT_EQ(esds_->totalCalls(), callsAtTheEnd) << "an ESD was asked after the station ended";
}

// A station stopped while its workers sign a burst on two ESDs ends at once;
// started again on the same home it answers every invoice exactly once, each
// signed once, whether the stop caught it queued, being signed, or signed
// and not yet filed.
TEST_F(RoadThreadsTest, AStationStoppedMidBurstAnswersEveryInvoiceOnceAfterItsRestart) {
    constexpr int kInvoices = 40;
    const EsdList esds = tcpEsds(2);
    esds_->setSignDelay(milliseconds(100));
    prepare(esds, 2);
    start();
    allReady(esds);
    for (int number = 1; number <= kInvoices; ++number) {
        running_->drop(seal::FourDigits(number), seal::test::InvoiceText(number));
    }
    const auto answered = [&] {
        int count = 0;
        for (int number = 1; number <= kInvoices; ++number) {
            count += fs::exists(running_->answerPath(seal::FourDigits(number))) ? 1 : 0;
        }
        return count;
    };
    ASSERT_TRUE(seal::test::Eventually([&] { return answered() >= 5; }));
    ExpectEndsWithin("the shutdown in the middle of a burst", kHangLimit, [&] { station().shutdown(); });
    EXPECT_LT(answered(), kInvoices) << "stopped with invoices still to answer";
    running_.reset();

    start();
    allReady(esds);
    std::set<std::string> answeredSignatures;
    for (int number = 1; number <= kInvoices; ++number) {
        SCOPED_TRACE(number);
        const auto answer = running_->awaitAnswer(seal::FourDigits(number));
        ASSERT_EQ(answer.size(), 8u);
        EXPECT_EQ(answer[0], "0");
        answeredSignatures.insert(answer[2]);
    }
    const auto counts = esds_->signedCounts();
    EXPECT_EQ(counts.size(), static_cast<std::size_t>(kInvoices));
    for (const auto& [eData, times] : counts) {
        EXPECT_EQ(times, 1) << eData;
    }
    std::set<std::string> esdSignatures;
    for (const auto& esd : esds) {
        for (const auto& text : esds_->signedTexts(esd.EsdNo)) {
            esdSignatures.insert(text.substr(0, text.find(' ')));
        }
        EXPECT_EQ(esds_->maxConcurrent(ConnectionLocks::ConnectionOf(esd)), 1)
            << "two workers of one ESD never talk to it at once";
    }
    EXPECT_EQ(answeredSignatures, esdSignatures) << "every answer carries a signature of its own";
    EXPECT_TRUE(seal::test::Eventually([&] { return running_->road().Journal().Unfinished().empty(); }));
    EXPECT_TRUE(fs::is_empty(station().config().RequestFile));
    station().drain();
    for (const auto& line : view_.logLines()) {
        EXPECT_EQ(line.find("File alread exist"), std::string::npos) << "an answer given twice waits: " << line;
    }
}

// A start the system refuses a thread (here: too little address space left
// for the workers' stacks) ends every thread it started before it throws, so
// that the road and the station are then freed with nothing running on them.
// In a process of its own, where the limit stays.
TEST_F(RoadThreadsTest, AStartRefusedAThreadEndsWhatItStartedBeforeItThrows) {
    if (std::getenv("SEAL_SANITIZED") != nullptr) {
        GTEST_SKIP() << "a sanitizer maps shadow memory of its own: an address-space limit stops it, not the start";
    }
    prepare(tcpEsds(1), kMostWorkersPerEsd);
    const auto startWithLittleRoom = [&] {
        // Room for the station's own few threads, not for 64 workers' stacks.
        constexpr rlim_t kRoom = 192ull << 20;
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
        const rlimit limit{used + kRoom, used + kRoom};
        ::setrlimit(RLIMIT_AS, &limit);
        bool endedBeforeThrow = false;
        {
            Station station(StationOptions{.home = home_,
                                           .view = &view_,
                                           .clock = &clock_,
                                           .activityPeriod = std::chrono::hours(1),
                                           .makeDevice = seal::test::FakeDeviceMaker(esds_)});
            DocumentRoad road(station);
            try {
                station.start();
            } catch (const std::system_error&) {
                endedBeforeThrow = road.WorkerCount() == 0;
            }
        }
        std::_Exit(endedBeforeThrow ? 0 : 1);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(startWithLittleRoom(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
