/*
 * Tests of the station's device operations, each given a DeviceContext built from the fixture's
 * state table, ESD list, manual clock, test-mode flag and Temp folder. They cover the activity
 * check that starts status checks, fetching status bytes into the exception list, refreshing ESD
 * information, probing reachability and setting the ESD clock. The ESD on the other end is a
 * simulator, a scripted ESD that plays back fixed replies, or a bare loopback listener. Each is
 * registered with the library by serial before it is called. Log lines posted during a test are
 * caught by a message queue installed as the message target, and the previous target is restored
 * afterwards.
 */
#include "sealdesk/device/deviceops.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/pubfunc.h"
#include "devicelink/protocol.h"
#include "platform/datetime.h"
#include "platform/messages.h"
#include "sealapi/sealapi.h"
#include "tests/devicelink/scriptedesd.h"
#include "tests/support/loopback.h"
#include "tests/support/manualclock.h"
#include "tests/support/tempdir.h"
#include "tools/esdsim/simulator.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using seal::station::DeviceContext;
using seal::station::EsdState;
using seal::station::ReachProbe;
using seal::station::TCommInfoRec;
using seal::test::ManualClock;
using seal::test::ScriptedEsd;
using seal::test::TempDir;

// The library's registry is process-wide and never shrinks: every test
// registers serials of its own.
std::string NextSerial() {
    // The counter is static and atomic, so serials never repeat within the process: the first call
    // gives ER800000001, the next ER800000002.
    static std::atomic<int> next{1};
    char text[16];
    std::snprintf(text, sizeof text, "ER%09d", 800000000 + next++);
    return text;
}

void RegisterTcp(const std::string& serial, int port) {
    // Registers the serial at the loopback address on the given port; the 64-character text and
    // the trailing 0 are the same for every test.
    SetCommParam(serial.c_str(), "127.0.0.1", port, std::string(64, 'A').c_str(), 0);
}

// The kind is left at its default; the USB cases change it after the call.
TCommInfoRec TcpEsd(const std::string& serial, int port) {
    TCommInfoRec esd;
    esd.EsdNo = serial;
    esd.IpAddr = "127.0.0.1";
    esd.IpPort = port;
    return esd;
}

// A fresh state, ESD list and Temp folder on a manual clock, with the log
// lines the operations post collected.
class DeviceOpsTest : public ::testing::Test {
protected:
    // previousTarget is initialised before the constructor body runs, so it holds the target in
    // place before messages replaces it; the destructor puts it back.
    DeviceOpsTest() {
        fs::create_directories(tempFolder);
        seal::SetMessageTarget(messages);
    }
    ~DeviceOpsTest() override { seal::SetMessageTarget(previousTarget); }

    // A fresh context is built at each call, so it reflects testMode as a case has just set it.
    DeviceContext context() {
        return {.state = state,
                .esds = esds,
                .clock = clock,
                .testMode = testMode,
                .reachProbe = ReachProbe::Tcp,
                .tempFolder = tempFolder};
    }

    // Starts a simulated ESD under serial, registered over TCP, counting its exchanges.
    seal::esdsim::Simulator& startEsd() {
        seal::esdsim::Options options;
        options.serial = serial;
        options.stateFile = dir.path() / "esd.state";
        options.clock = &clock;
        // Every line the simulator logs bumps the counter, so a count of zero shows the ESD was
        // never asked anything.
        options.log = [this](std::string_view) { ++esdLogLines; };
        sim = std::make_unique<seal::esdsim::Simulator>(options);
        sim->start();
        // Registration comes after start() because the port is known only once the simulator is
        // listening.
        RegisterTcp(serial, sim->port());
        return *sim;
    }

    // The log texts posted so far, without their time stamps.
    std::vector<std::string> logTexts() {
        // Draining first delivers the queued messages to the handler; the lock guards the list the
        // handler appends to.
        messages->drain();
        const std::lock_guard lock(logMutex);
        return logged;
    }

    // Names of whatever is left in the Temp folder, used to show an operation removes its
    // temporary files.
    std::vector<std::string> tempFiles() const {
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(tempFolder)) {
            files.push_back(entry.path().filename().string());
        }
        return files;
    }

    TempDir dir;
    ManualClock clock;
    EsdState state{clock};
    seal::station::EsdList esds;
    bool testMode = false;
    std::string tempFolder = dir.folder() + "Temp/";
    std::string serial = NextSerial();
    std::atomic<int> esdLogLines{0};
    std::unique_ptr<seal::esdsim::Simulator> sim;

    std::mutex logMutex;
    std::vector<std::string> logged;
    std::shared_ptr<seal::MessageSink> previousTarget = seal::MessageTarget();
    std::shared_ptr<seal::MessageQueue> messages =
        std::make_shared<seal::MessageQueue>([this](seal::MessageId msg, const std::string& text) {
            // Only log-line messages that contain "]: " are kept, and only the text after the
            // first such marker: "x]: Set ESD DateTime OK." becomes "Set ESD DateTime OK.".
            const auto stamp = text.find("]: ");
            if (msg == seal::kMsgLogLine && stamp != std::string::npos) {
                const std::lock_guard lock(logMutex);
                logged.push_back(text.substr(stamp + 3));
            }
        });
};

// ---------------------------------------------------------------------------
// Activity check

TEST_F(DeviceOpsTest, StatusChecksStartOnlyForKnownEsdsIdleMoreThanOneWholeSecond) {
    esds.push_back(TcpEsd("ESD1", 5001));
    std::vector<TCommInfoRec> started;
    const auto check = [&](const std::string& EsdNo) {
        return seal::station::CheckEsdActivity(context(), EsdNo,
                                               [&](TCommInfoRec esd) { started.push_back(std::move(esd)); });
    };

    EXPECT_FALSE(check("ESD1")) << "a first sighting only makes the entry";
    clock.advance(8s);
    // The callback receives the ESD list's entry, so the address comes from the list and not from
    // the serial alone.
    EXPECT_TRUE(check("ESD1")) << "the next timer tick, 8 s later, finds it idle";
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].EsdNo, "ESD1");
    EXPECT_EQ(started[0].IpAddr, "127.0.0.1");

    // A worker stamps the ESD shortly before the tick.
    clock.advance(8s);
    state.StampEsdActivity("ESD1");
    clock.advance(1999ms);
    // Idle time is counted in whole seconds: 1999 ms is one second and the ESD counts as in use;
    // at 2000 ms it is two seconds and a check starts.
    EXPECT_FALSE(check("ESD1")) << "1.999 s is one whole second: still in use";
    clock.advance(1ms);
    EXPECT_TRUE(check("ESD1")) << "two whole seconds idle";

    state.StampEsdActivity("GONE");
    clock.advance(8s);
    // A stamp for a serial missing from the ESD list starts nothing, so the count stays at the two
    // from above.
    EXPECT_FALSE(check("GONE")) << "a serial no longer in the ESD list";
    EXPECT_EQ(started.size(), 2u);
}

// ---------------------------------------------------------------------------
// Status fetch

TEST_F(DeviceOpsTest, StatusBytesAreReadFromTheFirstThreePairs) {
    struct Case {
        const char* name;
        std::string statusDigits;  // as the ESD sends them, after the "/"
        std::uint8_t sta1;
        std::uint8_t sta2;
        std::uint8_t sta3;
        bool blocked;
    };
    // A first pair that does not read gives Sta1 8 and a blocked ESD; later pairs that do not read
    // become 0 without blocking.
    const Case cases[] = {
        {"readable", "0C0200", 0x0C, 0x02, 0x00, true},
        {"lower case", "0a02ff", 0x0A, 0x02, 0xFF, true},
        {"all clear", "000000", 0x00, 0x00, 0x00, false},
        {"ZZ first", "ZZ0000", 8, 0x00, 0x00, true},
        {"later pairs not hexadecimal", "01ZZ0G", 0x01, 0x00, 0x00, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock scriptClock;
        // The scripted reply is a done code and a text whose status digits follow the slash; the
        // reply handed back begins with those digits.
        ScriptedEsd esd(scriptClock, {ScriptedEsd::reply(seal::rcDone, "000000000001/" + c.statusDigits)});
        RegisterTcp(serial, esd.port());
        std::string reply;
        EXPECT_EQ(seal::station::FetchEsdStatus(context(), serial, reply), 0);
        EXPECT_EQ(reply.substr(0, 6), c.statusDigits);
        const auto rec = state.GetEsdException(serial);
        ASSERT_TRUE(rec.has_value());
        EXPECT_EQ(rec->Sta1, c.sta1);
        EXPECT_EQ(rec->Sta2, c.sta2);
        EXPECT_EQ(rec->Sta3, c.sta3);
        EXPECT_EQ(rec->blocked, c.blocked);
    }
}

TEST_F(DeviceOpsTest, AFailedStatusFetchBlocksTheEsd) {
    // The reply starts non-empty to show that a failed fetch clears it.
    std::string reply = "old";
    EXPECT_NE(seal::station::FetchEsdStatus(context(), serial, reply), 0) << "the serial is not registered";
    EXPECT_EQ(reply, "");
    const auto rec = state.GetEsdException(serial);
    ASSERT_TRUE(rec.has_value());
    EXPECT_EQ(rec->Sta1, 8);
    EXPECT_TRUE(rec->blocked);
}

TEST_F(DeviceOpsTest, PaperOutOnTheEsdReachesTheExceptionList) {
    startEsd().setPaperOut(true);
    std::string reply;
    ASSERT_EQ(seal::station::FetchEsdStatus(context(), serial, reply), 0);
    const auto rec = state.GetEsdException(serial);
    ASSERT_TRUE(rec.has_value());
    EXPECT_TRUE(rec->paper);
    EXPECT_FALSE(rec->blocked);
    // The test ESD is the only one in the state table, so its paper-out makes the whole fleet out
    // of paper.
    EXPECT_EQ(state.FleetSummary().allOutOfPaper, true);
}

// ---------------------------------------------------------------------------
// Information refresh

TEST_F(DeviceOpsTest, NoInformationIsFetchedInTestModeOrWithoutAnObject) {
    startEsd();
    const TCommInfoRec esd = TcpEsd(serial, sim->port());
    seal::TEsdInformation info(clock);
    struct Case {
        const char* name;
        bool testMode;
        seal::TEsdInformation* info;
    };
    const Case cases[] = {
        {"TEST mode", true, &info},
        {"no information object", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testMode = c.testMode;
        // Both cases return -1 before any contact: the simulator logs nothing and the state table
        // gains no ESD, so reachability was never checked.
        EXPECT_EQ(seal::station::RefreshEsdInfo(context(), c.info, esd), -1);
        EXPECT_EQ(esdLogLines.load(), 0) << "the ESD was asked";
        EXPECT_EQ(state.EsdCount(), 0) << "reachability was checked";
        EXPECT_TRUE(info.SerialNumber.empty());
    }
}

TEST_F(DeviceOpsTest, InformationIsFilledFromTheEsdAndTheTemporaryFileIsGone) {
    startEsd();
    seal::TEsdInformation info(clock);
    ASSERT_EQ(seal::station::RefreshEsdInfo(context(), &info, TcpEsd(serial, sim->port())), 0);
    EXPECT_EQ(info.SerialNumber, serial);
    // Version is the text the simulator reports; SerialNumber is the serial it was started under.
    EXPECT_EQ(info.Version, "01.00");
    EXPECT_GT(esdLogLines.load(), 0) << "the exchange counter of the test in TEST mode counts nothing";
    EXPECT_TRUE(state.IsEsdReachable(serial));
    EXPECT_TRUE(tempFiles().empty());
}

TEST_F(DeviceOpsTest, AFailedRefreshLeavesNoTemporaryFile) {
    startEsd();
    const int closed = seal::test::ClosedPort();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        TCommInfoRec esd;
        bool reachable;  // as the reachability list has it afterwards
    };
    const Case cases[] = {
        {"unreachable", [] {}, TcpEsd(serial, closed), false},
        {"refused", [&] { sim->setRefusal("NO"); }, TcpEsd(serial, sim->port()), true},
        {"busy", [&] { sim->setBusy(1); }, TcpEsd(serial, sim->port()), true},
        {"serial that is no file name", [] {}, TcpEsd("../" + serial, sim->port()), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        seal::TEsdInformation info(clock);
        EXPECT_EQ(seal::station::RefreshEsdInfo(context(), &info, c.esd), -1);
        EXPECT_TRUE(info.SerialNumber.empty());
        EXPECT_TRUE(tempFiles().empty());
        EXPECT_EQ(state.IsEsdReachable(c.esd.EsdNo), c.reachable);
        // Faults are cleared after each case so a refusal or busy setting does not carry into the
        // next case.
        sim->clearFaults();
    }
}

// ---------------------------------------------------------------------------
// Reachability

TEST_F(DeviceOpsTest, ReachabilityIsProbedAndStored) {
    startEsd();
    seal::test::LoopbackListener listener;
    const int closed = seal::test::ClosedPort();
    // Each USB case pairs an address that would give the opposite answer over TCP: a registered
    // serial at a closed port, an unregistered serial at a listening port.
    TCommInfoRec usbRegistered = TcpEsd(serial, closed);
    usbRegistered.kind = seal::station::kEsdKindUsb;
    TCommInfoRec usbUnknown = TcpEsd(NextSerial(), listener.port());
    usbUnknown.kind = seal::station::kEsdKindUsb;
    struct Case {
        const char* name;
        TCommInfoRec esd;
        bool reachable;
        std::chrono::milliseconds paused;  // on the manual clock, between probes
    };
    const Case cases[] = {
        {"TCP, port listening", TcpEsd("TCP1", listener.port()), true, 0ms},
        {"TCP, port closed: three probes 50 ms apart", TcpEsd("TCP2", closed), false, 100ms},
        // USB asks the library alone, whatever the address says.
        {"USB, answering", usbRegistered, true, 0ms},
        {"USB, not registered", usbUnknown, false, 0ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sleptBefore = clock.slept();
        EXPECT_EQ(seal::station::CheckEsdReachable(context(), c.esd), c.reachable);
        EXPECT_EQ(state.IsEsdReachable(c.esd.EsdNo), c.reachable);
        // Time slept is measured per case; for the closed port, 100 ms is the two 50 ms pauses
        // between its three probes.
        EXPECT_EQ(clock.slept() - sleptBefore, c.paused);
    }
    // Each of the four serials probed has its own entry, reachable or not.
    EXPECT_EQ(state.EsdCount(), 4);
}

// ---------------------------------------------------------------------------
// Clock synchronisation

std::chrono::system_clock::time_point EsdClockOf(const seal::esdsim::Simulator& sim) {
    // If the simulator's clock text does not parse, the test fails and a default local time stands
    // in so the caller still gets a value.
    const auto local = seal::parseDateTime(seal::DateTimeFormat::EsdClock, sim.snapshot().clock);
    EXPECT_TRUE(local.has_value()) << sim.snapshot().clock;
    return seal::fromLocal(local.value_or(seal::LocalDateTime{}));
}

TEST_F(DeviceOpsTest, TheEsdClockIsSetOnlyWhenMoreThanSixtySecondsOff) {
    startEsd();
    const TCommInfoRec esd = TcpEsd(serial, sim->port());
    struct Case {
        const char* name;
        std::chrono::seconds serverAhead;
        bool set;
    };
    const Case cases[] = {
        {"60 s ahead", 60s, false},
        {"60 s behind", -60s, false},
        {"61 s ahead", 61s, true},
        {"61 s behind", -61s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The ESD clock is read again in each case because a case that sets it moves it.
        const auto esdTime = EsdClockOf(*sim);
        const auto serverTime = esdTime + c.serverAhead;
        // The log accumulates across cases, so each case counts only the lines added during its
        // own sync.
        const std::size_t loggedBefore = logTexts().size();

        EXPECT_TRUE(seal::station::SyncEsdClock(esd, serverTime));
        const auto expected = c.set ? serverTime : esdTime;
        EXPECT_EQ(sim->snapshot().clock, seal::formatDateTime(seal::DateTimeFormat::EsdClock, expected));
        const auto log = logTexts();
        // Exactly one log line is added when the clock is set, and none when it is left alone.
        ASSERT_EQ(log.size(), loggedBefore + (c.set ? 1 : 0));
        if (c.set) {
            EXPECT_EQ(log.back(), "Set ESD DateTime OK.");
        }
    }
}

TEST_F(DeviceOpsTest, ClockFailuresAreLoggedAndReported) {
    startEsd();
    const auto serverTime = EsdClockOf(*sim) + 3600s;

    // An unregistered serial fails at the read, before any attempt to set the clock.
    EXPECT_FALSE(seal::station::SyncEsdClock(TcpEsd(NextSerial(), sim->port()), serverTime));
    EXPECT_EQ(logTexts().back(), "Get ESD Date Time Fail.") << "a serial the library does not know";

    // With a fatal error the read still succeeds, so the failure logged is the set.
    sim->setFatalError(true);  // the ESD reads its clock but will not set it
    EXPECT_FALSE(seal::station::SyncEsdClock(TcpEsd(serial, sim->port()), serverTime));
    EXPECT_EQ(logTexts().back(), "Set ESD DateTime Fail.");
}

TEST_F(DeviceOpsTest, AClockReplyThatIsNoDateIsAReadFailureAndNothingIsSet) {
    ManualClock scriptClock;
    // The one scripted reply reports success, but its text does not read as a date.
    ScriptedEsd esd(scriptClock, {ScriptedEsd::reply(seal::rcDone, "99999999999X")});
    RegisterTcp(serial, esd.port());
    EXPECT_FALSE(seal::station::SyncEsdClock(TcpEsd(serial, esd.port()), clock.wallNow()));
    EXPECT_EQ(logTexts().back(), "Get ESD Date Time Fail.");
    // Only the read request reached the ESD; a set request would have made two.
    EXPECT_EQ(esd.received().size(), 1u) << "a clock was sent to the ESD";
}

}  // namespace
