// The TCP client against the simulated ESD over 127.0.0.1: every operation
// with its outputs and files, and the busy, refusal, silence and
// nothing-listening paths. The simulator reads the wire on its own, so these
// tests are where the two readings of the command set meet.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "common/esdinfo.h"
#include "devicelink/tcpclient.h"
#include "platform/datetime.h"
#include "tests/devicelink/recordinghooks.h"
#include "tests/support/textsplit.h"
#include "tests/support/manualclock.h"
#include "tests/support/tempdir.h"
#include "tools/esdsim/simulator.h"

namespace seal {
namespace {

using namespace std::chrono_literals;
using esdsim::Simulator;
using test::RecordingHooks;

// Set as both the simulator's serial and the client's EsdSerial, so tests can look for it in
// signatures, Z lines, logs and info files.
const std::string kSerial = "ER012345678";
// The short E line (22 fields) handed to the ESD for signing.
const std::string kEData = "123456789;987654321;;;;;;;173;A;15;10.00;0.00;0.00;0.00;0.00;2.40;0.00;0.00;0.00;12.40;0";
const std::string kBody = "RECEIPT 15\r\nTOTAL 12.40\r\n";

// Reads a file the client wrote and splits it on LF, dropping the empty piece after the final LF.
// Each line must end in CR; this is checked non-fatally and the CR is stripped. For example,
// "A\r\nB\r\n" gives {"A","B"}, and an empty file gives no lines, which the empty-log checks rely
// on.
std::vector<std::string> lines(const std::string& file) {
    auto parts = test::SplitAll(test::TempDir::read(file), '\n');
    if (!parts.empty() && parts.back().empty()) {
        parts.pop_back();
    }
    for (auto& line : parts) {
        EXPECT_TRUE(!line.empty() && line.back() == '\r') << "line without CR LF: " << line;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
    }
    return parts;
}

// An empty string also passes, so callers check the size first.
bool isHex(const std::string& text) {
    return text.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos;
}

// Strips spaces only, not tabs or CR, and gives an empty string for blank input. For example, "
// AB " has first=2 and last=3, giving substr(2, 2) = "AB".
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The simulated ESD's clock stands still at a fixed mid-morning, so that the
// dates compared here do not depend on the day or hour the tests run at.
std::chrono::system_clock::time_point testMorning() {
    return fromLocal(LocalDateTime{.year = 2024, .month = 6, .day = 12, .hour = 10, .minute = 15});
}

// Moves a test clock on in the background, so that a time-out on it passes in
// a few real milliseconds while the ESD really stays silent.
class FastForward {
public:
    // The clock is captured by reference and must outlive this object. Each 2 ms real step moves
    // the test clock on by 500 ms, so ten seconds of test time pass in about forty real
    // milliseconds.
    explicit FastForward(test::ManualClock& clock)
        : thread_([&clock](const std::stop_token& stop) {
              while (!stop.stop_requested()) {
                  clock.advance(500ms);
                  std::this_thread::sleep_for(2ms);
              }
          }) {}

private:
    // std::jthread requests stop and joins when it is destroyed, so the clock stops moving once
    // the enclosing scope ends.
    std::jthread thread_;
};

class EsdSimClient : public ::testing::Test {
protected:
    // Each test gets a fresh simulator in its own temporary directory.
    void SetUp() override { startSimulator(); }

    void startSimulator() {
        esdsim::Options options;
        options.serial = kSerial;
        // Calling startSimulator again reopens this same state file; the restart test relies on
        // that.
        options.stateFile = dir.path() / "esd.state";
        // The device clock is separate from the client's clock, so client waits and time-outs
        // never move the ESD's date.
        options.clock = &deviceClock;
        sim = std::make_unique<Simulator>(options);
        sim->start();
    }

    // A client for one call, connected as the library connects it.
    std::unique_ptr<TTcpClientClass> client(bool answer = true) {
        // The hooks are replaced on every call, so hooks-> checks see only the most recently made
        // client.
        hooks = std::make_shared<RecordingHooks>(answer);
        auto c = std::make_unique<TTcpClientClass>("127.0.0.1", sim->port(), clock, hooks);
        c->EsdSerial = kSerial;
        // EXPECT rather than ASSERT, so a failed connection still returns the client and the call
        // made on it fails on its own.
        c->SetConnected(true);
        EXPECT_TRUE(c->Connected());
        return c;
    }

    std::string path(const std::string& name) const { return (dir.path() / name).string(); }

    // The ESD's date.
    EsdDateTime today() const {
        const LocalDateTime now = toLocal(deviceClock.wallNow());
        EsdDateTime day;
        day.year = now.year;
        day.month = now.month;
        day.day = now.day;
        return day;
    }

    // Signs one document; the signature text.
    std::string sign(int expected = 0) {
        // The input files are rewritten on every call, so repeated signings use the same document.
        dir.write("doc_e.txt", kEData);
        dir.write("doc_a.txt", kBody);
        std::string signature;
        // The client is temporary and is gone when the call returns. The expected code lets
        // refusal tests reuse this helper, and the signature text is printed on failure.
        EXPECT_EQ(client()->GetSign(false, signature, path("doc_e.txt"), path("doc_a.txt")), expected) << signature;
        return signature;
    }

    std::string statusText() {
        ReplyBuffer reply{};
        EXPECT_EQ(client()->GetESDStatus(reply), 0);
        return ReplyText(reply, 10, ReplyLength(reply) - 4);
    }

    test::TempDir dir;
    test::ManualClock clock;  // the client's
    test::ManualClock deviceClock{testMorning()};
    std::unique_ptr<Simulator> sim;
    std::shared_ptr<RecordingHooks> hooks;
};

// ---------------------------------------------------------------------------

TEST_F(EsdSimClient, InformationFileIsReadBackByTheStation) {
    // Signing first makes the counters non-zero and gives LastSignature a value.
    sign();
    ASSERT_EQ(client()->GetEsdInfo(path("info.ini"), false), 0);
    TEsdInformation info;
    info.LoadFromIni(path("info.ini"));
    EXPECT_EQ(info.Manufacturer, "Oxmar");
    EXPECT_EQ(info.Model, "Oxmar ESD");
    EXPECT_EQ(info.SerialNumber, kSerial);
    EXPECT_EQ(info.Version, "01.00");
    EXPECT_EQ(std::stoi(info.DailySignatures), 1);
    EXPECT_EQ(std::stoll(info.TotalSignatures), 1);
    EXPECT_EQ(std::stoi(info.TotalZReports), 0);
    EXPECT_EQ(info.LastSignature.size(), 40u);
    EXPECT_TRUE(isHex(info.LastSignature));
    EXPECT_EQ(info.Date, today());
    // The status bytes are compared against the simulator's live state rather than fixed values.
    const auto status = sim->snapshot().status;
    EXPECT_EQ(info.Sta1, status.sta1);
    EXPECT_EQ(info.Sta2, status.sta2);
    EXPECT_EQ(info.Sta3, status.sta3);
}

TEST_F(EsdSimClient, StatusTextCarriesTheOpenDayAndTheStatusBytes) {
    const std::string text = statusText();
    const auto slash = text.find('/');
    ASSERT_NE(slash, std::string::npos) << text;
    const std::string digits = text.substr(slash + 1);
    ASSERT_EQ(digits.size(), 6u);
    EXPECT_TRUE(isHex(digits));
    const auto snapshot = sim->snapshot();
    char expected[8];
    // Each status byte becomes two upper-case hex digits. For example, sta1=0x04, sta2=0x00,
    // sta3=0x10 gives "040010", which must equal the six characters after the slash. Six digits
    // plus the terminator fit in eight chars.
    std::snprintf(expected, sizeof expected, "%02X%02X%02X", snapshot.status.sta1, snapshot.status.sta2,
                  snapshot.status.sta3);
    EXPECT_EQ(digits, expected);
    // Characters 6 to 9 of the text must read as the simulator's open day number.
    EXPECT_EQ(std::stoi(text.substr(6, 4)), snapshot.openDay);
}

TEST_F(EsdSimClient, SignatureTextParsesAndCountersAdvance) {
    const auto before = sim->snapshot();
    const std::string signature = sign();
    // Three '/'-separated parts: space-separated tokens with the serial as the fifth, the signed
    // ';' line, and six hex digits.
    const auto parts = test::SplitAll(trimmed(signature), '/');
    ASSERT_EQ(parts.size(), 3u) << signature;
    const auto tokens = test::SplitAll(parts[0], ' ');
    EXPECT_GE(tokens.size(), 5u);
    EXPECT_EQ(tokens.at(4), kSerial);
    const auto fields = test::SplitAll(parts[1], ';');
    EXPECT_GE(fields.size(), 23u);
    // In kEData, field 2 is empty, field 8 is "173" and field 20 is "12.40". The signed line keeps
    // those positions, has the serial in field 2 and must have at least 23 fields against kEData's
    // 22.
    EXPECT_EQ(fields.at(2), kSerial);
    EXPECT_EQ(fields.at(8), "173");
    EXPECT_EQ(fields.at(20), "12.40");
    EXPECT_EQ(parts[2].size(), 6u);
    EXPECT_TRUE(isHex(parts[2]));

    const auto after = sim->snapshot();
    EXPECT_EQ(after.dailySignatures, before.dailySignatures + 1);
    EXPECT_EQ(after.totalSignatures, before.totalSignatures + 1);

    // The signature of the document can be fetched again (with the status of now).
    std::string again;
    EXPECT_EQ(client()->GetLostBFile(1, again), 0);
    // Only the text before the last '/' is compared, because the trailing hex digits reflect the
    // current status.
    EXPECT_EQ(again.substr(0, again.rfind('/')), signature.substr(0, signature.rfind('/')));
}

TEST_F(EsdSimClient, ZReportClosesTheDayAndFilesTheRecord) {
    sign();
    sign();
    auto c = client();
    // Asking is enabled, but with two signatures on the day no question may be raised.
    c->AskWhenNoSignatures = true;
    ASSERT_EQ(c->PrintZReport(path("z.txt")), 0);
    EXPECT_TRUE(hooks->asked.empty());
    const auto zLines = lines(path("z.txt"));
    ASSERT_EQ(zLines.size(), 2u);
    EXPECT_EQ(zLines[0].rfind(kSerial + ";", 0), 0u) << zLines[0];
    // The first line starts with the serial and carries the Z number "0001" in field 2. The second
    // line reads "0002" after two signatures.
    EXPECT_EQ(test::SplitAll(zLines[0], ';').at(2), "0001");
    EXPECT_EQ(zLines[1], "0002");
    const auto snapshot = sim->snapshot();
    EXPECT_EQ(snapshot.closedDays, 1);
    EXPECT_EQ(snapshot.dailySignatures, 0);
    EXPECT_EQ(snapshot.openDay, 2);

    std::string record;
    EXPECT_EQ(client()->GetLostZReport("1", record), 0);
    EXPECT_EQ(record.rfind(kSerial + ";", 0), 0u) << record;
}

TEST_F(EsdSimClient, ZReportOnADayWithoutSignatures) {
    // The declined question makes the call return 2, is raised exactly once, and leaves the day
    // open.
    auto declined = client(false);
    declined->AskWhenNoSignatures = true;
    EXPECT_EQ(declined->PrintZReport(path("z.txt")), 2);
    EXPECT_EQ(hooks->asked.size(), 1u);
    EXPECT_EQ(sim->snapshot().closedDays, 0);

    // A new client also means fresh hooks, so asked starts empty here.
    auto silentAsk = client(false);
    silentAsk->AskWhenNoSignatures = false;
    EXPECT_EQ(silentAsk->PrintZReport(path("z.txt")), 0);
    EXPECT_TRUE(hooks->asked.empty());
    // With no question asked, the day closes with "0000" where two signatures gave "0002".
    EXPECT_EQ(lines(path("z.txt")).at(1), "0000");
    EXPECT_EQ(sim->snapshot().closedDays, 1);
}

TEST_F(EsdSimClient, ZReportWaitsOutBusyReplies) {
    sign();
    // Only Z-report requests get the two busy replies. The client waits them out on its test
    // clock, 6000 ms in total, and then succeeds.
    sim->setBusy(2, esdsim::kZReport);
    const auto slept = clock.slept();
    EXPECT_EQ(client()->PrintZReport(path("z.txt")), 0);
    EXPECT_EQ(clock.slept() - slept, 6000ms);
    EXPECT_EQ(sim->snapshot().closedDays, 1);
}

TEST_F(EsdSimClient, ZReportRefusalGoesToTheOutputFile) {
    sim->setPaperOut(true);
    // A refusal returns -2, and the ESD's text becomes the only line of the output file.
    EXPECT_EQ(client()->PrintZReport(path("z.txt")), -2);
    const auto zLines = lines(path("z.txt"));
    ASSERT_EQ(zLines.size(), 1u);
    EXPECT_EQ(zLines[0], "printer out of paper");
    EXPECT_EQ(sim->snapshot().closedDays, 0);
}

TEST_F(EsdSimClient, FiscalMemoryReportsAfterTwoDays) {
    sign();
    ASSERT_EQ(client()->PrintZReport(path("z1.txt")), 0);
    sign();
    ASSERT_EQ(client()->PrintZReport(path("z2.txt")), 0);

    // The log path comes before the report path here, while ReadFiscalReportByDate takes the
    // report first.
    EXPECT_EQ(client()->ReadFiscalReportByZNo("1", "2", path("log.txt"), path("report.txt")), 0);
    EXPECT_FALSE(lines(path("report.txt")).empty());
    const auto log = lines(path("log.txt"));
    ASSERT_EQ(log.size(), 2u);
    // The first log line must contain Z number 0001 set off by spaces.
    EXPECT_NE(log[0].find(" 0001 "), std::string::npos) << log[0];
    EXPECT_NE(log[1].find(kSerial), std::string::npos) << log[1];

    EXPECT_EQ(client()->ReadFiscalReportByDate(path("report2.txt"), path("log2.txt"), today(), today()), 0);
    EXPECT_EQ(lines(path("log2.txt")).size(), 2u);

    // Each print is judged by the simulator's printout list growing; the name labels any failure.
    const std::vector<std::pair<const char*, std::function<int()>>> prints = {
        {"fiscal report by Z", [&] { return client()->PrintFiscalReportByZNo("1", "2"); }},
        {"fiscal report by date", [&] { return client()->PrintFiscalReportByDate(today(), today()); }},
        {"reprint by Z", [&] { return client()->ReprintZReportByZNo(1, 2); }},
        {"reprint by date", [&] { return client()->ReprintZReportByDate(today(), today()); }},
    };
    for (const auto& [name, print] : prints) {
        const auto printed = sim->printouts().size();
        EXPECT_EQ(print(), 0) << name;
        EXPECT_GT(sim->printouts().size(), printed) << name;
    }

    // A range without Z reports is refused for printing and empty for reading.
    EXPECT_EQ(client()->ReprintZReportByZNo(7, 9), -2);
    EXPECT_EQ(client()->ReadFiscalReportByZNo("7", "9", path("log3.txt"), path("report3.txt")), 0);
    EXPECT_TRUE(lines(path("log3.txt")).empty());
}

TEST_F(EsdSimClient, PrintsAndSettings) {
    sign();
    const auto printed = sim->printouts().size();
    EXPECT_EQ(client()->PrintXReport(1, 9999), 0);

    TFinRptRec record;
    record.FromDateTime = "240309080000";
    record.ToDateTime = "240309235959";
    record.FromZNo = "1";
    record.ToZNo = "1";
    record.DocCount = 1;
    record.Amounts = {10.0, 0, 0, 0, -1.5};
    record.Vats = {2.4, 0, 0, 0};
    EXPECT_EQ(client()->PrintFinancialReport(record), 0);
    // Exactly one printout each for the X report and the financial report.
    EXPECT_EQ(sim->printouts().size(), printed + 2);

    EXPECT_EQ(client()->WriteOptions("03"), 0);
    EXPECT_EQ(client()->Set48hZWarn(1), 0);
    EXPECT_EQ(client()->SetRefeed(), 0);
    EXPECT_NE(sim->snapshot().status.sta1 & 0x04, 0);  // re-feed session
}

TEST_F(EsdSimClient, ClockIsReadAndSet) {
    std::string clockText;
    ASSERT_EQ(client()->GetEsdDateTime(clockText), 0);
    ASSERT_EQ(clockText.size(), 12u);
    EXPECT_EQ(clockText.find_first_not_of("0123456789"), std::string::npos);

    // The device clock stands still, so the read-back equals the formatted device time exactly.
    EXPECT_EQ(clockText, formatDateTime(DateTimeFormat::EsdClock, deviceClock.wallNow()));

    // One hour ahead: the ESD's clock stands still, so the read-back is exact.
    const std::string text = formatDateTime(DateTimeFormat::EsdClock, deviceClock.wallNow() + 1h);
    ASSERT_EQ(client()->SetEsdDateTime(text), 0);
    ASSERT_EQ(client()->GetEsdDateTime(clockText), 0);
    EXPECT_EQ(clockText, text);
    EXPECT_EQ(sim->snapshot().clock, text);
}

TEST_F(EsdSimClient, HeaderLinesGoToTheEsdAndComeBack) {
    // The ini keys are numbered from 1 and read back at index 0, so head2's alignment of 1 appears
    // as alignment[1].
    dir.write("head.ini", "[KX8]\nhead1=SEALDESK TEST\nalignment1=0\nsize1=1\nhead2=LINE TWO\nalignment2=1\n");
    ASSERT_EQ(client()->WriteHeadInfo(path("head.ini")), 0);
    ASSERT_EQ(client()->GetEsdInfo(path("info.ini"), false), 0);
    TEsdInformation info;
    info.LoadHeaderFromIni(path("info.ini"));
    EXPECT_EQ(trimmed(info.head[0]), "SEALDESK TEST");
    EXPECT_EQ(info.size[0], 1);
    EXPECT_EQ(trimmed(info.head[1]), "LINE TWO");
    EXPECT_EQ(info.alignment[1], 1);
    TEsdInformation counters;
    counters.LoadFromIni(path("info.ini"));
    // HeaderChanges is 1 after one successful header write.
    EXPECT_EQ(std::stoi(counters.HeaderChanges), 1);

    // An alignment the ESD does not know is refused and its text shown.
    dir.write("bad.ini", "[KX8]\nhead1=X\nalignment1=3\n");
    auto c = client();
    // The refusal returns -2 and passes the ESD's text to the hooks exactly once.
    EXPECT_EQ(c->WriteHeadInfo(path("bad.ini")), -2);
    ASSERT_EQ(hooks->informed.size(), 1u);
    EXPECT_FALSE(trimmed(hooks->informed[0]).empty());
}

TEST_F(EsdSimClient, BusyRepliesGiveOne) {
    // A single busy reply to any command: GetESDStatus returns 1 instead of waiting it out, and
    // the next call succeeds.
    sim->setBusy(1);
    ReplyBuffer reply{};
    EXPECT_EQ(client()->GetESDStatus(reply), 1);
    EXPECT_EQ(client()->GetESDStatus(reply), 0);

    sim->setBusy(1);
    std::string signature;
    dir.write("doc_e.txt", kEData);
    dir.write("doc_a.txt", kBody);
    // A busy signing returns 1 with "ESD busy" in the text and counts no signature.
    EXPECT_EQ(client()->GetSign(false, signature, path("doc_e.txt"), path("doc_a.txt")), 1);
    EXPECT_NE(signature.find("ESD busy"), std::string::npos) << signature;
    EXPECT_EQ(sim->snapshot().totalSignatures, 0);
}

TEST_F(EsdSimClient, RefusalsGiveMinusTwoWithTheEsdText) {
    // With no command given, the next request of any kind is refused. Naming kSign or
    // kDocumentBody targets only that step of signing, and both surface through sign(-2).
    sim->setRefusal("NOT NOW", 1);
    std::string text;
    EXPECT_EQ(client()->GetLostBFile(1, text), -2);
    EXPECT_EQ(text, "NOT NOW");

    sim->setRefusal("NO SIGNING", 1, esdsim::kSign);
    const std::string signature = sign(-2);
    EXPECT_EQ(trimmed(signature), "NO SIGNING");

    sim->setRefusal("NO BODY", 1, esdsim::kDocumentBody);
    EXPECT_EQ(trimmed(sign(-2)), "NO BODY");

    sim->setRefusal("NO", 1);
    EXPECT_EQ(client()->PrintXReport(1, 2), -2);
    sim->setRefusal("NO", 1);
    EXPECT_EQ(client()->PrintFinancialReport(TFinRptRec{}), -2);
    sim->setRefusal("NO", 1);
    EXPECT_EQ(client()->GetEsdInfo(path("info.ini"), false), -2);
    // A refused info request leaves no file behind.
    EXPECT_FALSE(std::filesystem::exists(path("info.ini")));
}

TEST_F(EsdSimClient, NoReplyGivesMinusOne) {
    // One dropped reply gives -1 without the test clock being moved.
    sim->setDrop(1);
    ReplyBuffer reply{};
    EXPECT_EQ(client()->GetESDStatus(reply), -1);

    // While silent, each call waits out its time-out on the test clock, which FastForward moves
    // on. The operations report silence with different codes: -1, -4 and -100.
    sim->setSilent(true);
    {
        FastForward fastForward(clock);
        EXPECT_EQ(client()->GetESDStatus(reply), -1);
        EXPECT_EQ(client()->PrintFinancialReport(TFinRptRec{}), -4);
        EXPECT_EQ(client()->ReadFiscalReportByZNo("1", "1", path("log.txt"), path("report.txt")), -100);
    }
    // The FastForward has stopped by now, and the unsilenced simulator answers again.
    sim->setSilent(false);
    EXPECT_EQ(client()->GetESDStatus(reply), 0);

    sim->stop();
    // Built without hooks. With the simulator stopped, connecting fails and Connected stays false.
    TTcpClientClass nobody("127.0.0.1", sim->port(), clock);
    nobody.SetConnected(true);
    EXPECT_FALSE(nobody.Connected());
}

TEST_F(EsdSimClient, RestartedEsdKeepsItsFiscalMemory) {
    sign();
    ASSERT_EQ(client()->PrintZReport(path("z.txt")), 0);
    sign();
    const auto before = sim->snapshot();
    // The simulator is stopped and destroyed, then rebuilt on the same state file and device
    // clock.
    sim->stop();
    sim.reset();
    startSimulator();
    const auto after = sim->snapshot();
    EXPECT_EQ(after.totalSignatures, before.totalSignatures);
    EXPECT_EQ(after.closedDays, 1);
    // The signature made after the Z report survives the restart as the open day's only one.
    EXPECT_EQ(after.dailySignatures, 1);

    ASSERT_EQ(client()->GetEsdInfo(path("info.ini"), false), 0);
    TEsdInformation info;
    info.LoadFromIni(path("info.ini"));
    EXPECT_EQ(std::stoll(info.TotalSignatures), 2);
    EXPECT_EQ(std::stoi(info.TotalZReports), 1);
    std::string record;
    EXPECT_EQ(client()->GetLostZReport("1", record), 0);
}

}  // namespace
}  // namespace seal
