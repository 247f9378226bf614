// The USB client against the simulated ESD through the fake HID backend:
// every operation gives what the TCP client gives against an identical ESD
// (results, texts and files), the fault switches reach it through the link,
// the in-use guard keeps its operations apart, and the raw transfers carry a
// signing and the status query with their own link items.

#include <atomic>
#include <filesystem>
#include <functional>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "devicelink/esdrequests.h"
#include "devicelink/hid/oxhiddevice.h"
#include "devicelink/tcpclient.h"
#include "devicelink/usbclient.h"
#include "platform/datetime.h"
#include "tests/devicelink/fakehidesd.h"
#include "tests/devicelink/recordinghooks.h"
#include "tests/support/manualclock.h"
#include "tests/support/tempdir.h"

namespace seal {
namespace {

using test::RecordingHooks;

// Checks the USB client against the ESD simulator through the fake HID backend. The fixture builds
// a simulator, a fake ESD that answers HID traffic for the key from that simulator, a HID device
// over the same backend, and a client with a manual clock and recording hooks. SameAsTcp adds a
// second simulator and runs each step, written once as a generic lambda, through a fresh TCP
// client and then through the USB client. It compares results, texts and written files per step,
// and compares both devices' final state. The other tests arm simulator faults, hold the guard
// from another thread, or send raw frames with Exchange and inspect the HID reports written.
const std::string kKey = "OXMAR-0001";
const std::string kSerial = "ER012345678";
// Written unchanged into every doc_e.txt, so both transports sign the same E text.
const std::string kEData = "123456789;987654321;;;;;;;173;A;15;10.00;0.00;0.00;0.00;0.00;2.40;0.00;0.00;0.00;12.40;0";

// Views the string's characters as bytes without copying; the span is only valid while the string
// lives, which holds for kEData and for a body kept in a local.
std::span<const std::uint8_t> bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A document body longer than one link block, so that the raw transfer is cut too.
std::string documentBody() {
    // Each line records the body's length so far, e.g. "ITEM 0 1.00\r\n". The loop stops at the
    // first length of 1300 or more, a little over 1300 bytes. That is more than two 512-byte
    // blocks and fewer than three.
    std::string body;
    while (body.size() < 1300) {
        body += "ITEM " + std::to_string(body.size()) + " 1.00\r\n";
    }
    return body;
}

// Each simulator keeps its own state file but is given the caller's clock, so two simulators built
// on the same clock share one date and time.
std::unique_ptr<esdsim::Simulator> startSimulator(const std::filesystem::path& stateFile, Clock& deviceClock) {
    esdsim::Options options;
    options.serial = kSerial;
    options.clock = &deviceClock;
    options.stateFile = stateFile;
    auto sim = std::make_unique<esdsim::Simulator>(options);
    sim->start();
    return sim;
}

// A simulated ESD behind a USB client on the fake HID backend.
struct UsbOnSimulator : ::testing::Test {
    // Members are built in declaration order and later ones use earlier ones: the simulator's
    // state file lies in dir, the fake ESD and the HID device share backend, and the client holds
    // a raw pointer to hid, which is destroyed after it.
    test::TempDir dir;
    // deviceClock drives the simulated device's date; clock belongs to the client, and the guard
    // tests read its slept time.
    test::ManualClock deviceClock;
    test::ManualClock clock;
    std::shared_ptr<RecordingHooks> hooks = std::make_shared<RecordingHooks>();
    std::unique_ptr<esdsim::Simulator> sim = startSimulator(dir.path() / "usb.state", deviceClock);
    std::shared_ptr<test::FakeHidBackend> backend = std::make_shared<test::FakeHidBackend>();
    std::unique_ptr<test::FakeHidEsd> esd = std::make_unique<test::FakeHidEsd>(*backend, kKey, *sim);
    std::unique_ptr<TOxHidDevice> hid = std::make_unique<TOxHidDevice>(backend);
    std::unique_ptr<TUsbClientClass> usb = std::make_unique<TUsbClientClass>(kKey, hid.get(), clock, hooks);

    void SetUp() override {
        usb->EsdSerial = kSerial;
        usb->AskWhenNoSignatures = false;
        dir.write("doc_e.txt", kEData);
        dir.write("doc_a.txt", documentBody());
    }
    std::string path(const std::string& name) const { return (dir.path() / name).string(); }
    // Signs the fixture's own doc_e.txt and doc_a.txt, outside any Side folder.
    int sign(std::string& signature) { return usb->GetSign(false, signature, path("doc_e.txt"), path("doc_a.txt")); }
};

// ---------------------------------------------------------------- same results as over TCP

// What one operation gave: its result, the texts it handed back and the
// files it wrote (named within its side's folder).
struct Outcome {
    // -99 marks an outcome no operation filled in.
    int result = -99;
    std::vector<std::string> values;
    // Names relative to the side's folder; the loop compares each such file byte for byte between
    // the two sides.
    std::vector<std::string> files;
};

// One transport's side: its folder for input and output files, and what it showed a person.
struct Side {
    std::filesystem::path folder;
    // Lets a step hand back what its side's hooks were told, as the refused WriteHeadInfo step
    // does.
    RecordingHooks& hooks;
    std::string operator()(const std::string& name) const { return (folder / name).string(); }
};

// One operation written once, as the device library calls it, for both clients.
struct Step {
    std::string name;
    int expected;
    // Two callables because the clients are unrelated types; step() stores the same generic lambda
    // in both.
    std::function<Outcome(TTcpClientClass&, const Side&)> tcp;
    std::function<Outcome(TUsbClientClass&, const Side&)> usb;
};

template <class Operation>
Step step(std::string name, int expected, Operation operation) {
    // The generic lambda is copied into both std::function members and instantiated once per
    // client type. Lambdas capturing [&] refer to the test's locals, which outlive the steps.
    return Step{std::move(name), expected, operation, operation};
}

struct SameAsTcp : UsbOnSimulator {
    std::shared_ptr<RecordingHooks> tcpHooks = std::make_shared<RecordingHooks>();
    // Shares deviceClock with the USB side's simulator, so dates, Z-report days and signatures can
    // match.
    std::unique_ptr<esdsim::Simulator> tcpSim = startSimulator(dir.path() / "tcp.state", deviceClock);
    Side tcpSide{dir.path() / "tcp", *tcpHooks};
    Side usbSide{dir.path() / "usb", *hooks};

    void SetUp() override {
        UsbOnSimulator::SetUp();
        // The same inputs go into tcp/ and usb/ so each side writes its outputs into its own
        // folder. bad.ini is the input the "refused" step expects to give -2.
        for (const std::string side : {"tcp/", "usb/"}) {
            dir.write(side + "doc_e.txt", kEData);
            dir.write(side + "doc_a.txt", documentBody());
            dir.write(side + "head.ini",
                      "[KX8]\nhead1=SEALDESK TEST\nalignment1=0\nsize1=1\nhead2=LINE TWO\nalignment2=1\n");
            dir.write(side + "bad.ini", "[KX8]\nhead1=X\nalignment1=3\n");
        }
    }

    // A client for one call, connected, as the library makes it.
    Outcome overTcp(const Step& s) {
        // A new client per step, on the loopback address and the TCP simulator's port, connected
        // before the call and disconnected after.
        TTcpClientClass client("127.0.0.1", tcpSim->port(), clock, tcpHooks);
        client.EsdSerial = kSerial;
        client.AskWhenNoSignatures = false;
        client.SetConnected(true);
        EXPECT_TRUE(client.Connected());
        const Outcome outcome = s.tcp(client, tcpSide);
        client.SetConnected(false);
        return outcome;
    }
};

TEST_F(SameAsTcp, EveryOperationGivesTheSameResultsTextsAndFiles) {
    // today and clockText both come from the device clock, so SetEsdDateTime sets the devices to
    // their own current time and the date-range steps cover exactly that day.
    const LocalDateTime now = toLocal(deviceClock.wallNow());
    EsdDateTime today;
    today.year = now.year;
    today.month = now.month;
    today.day = now.day;
    const std::string clockText = formatDateTime(DateTimeFormat::EsdClock, now);
    TFinRptRec record;
    record.DocCount = 2;
    record.Amounts = {20.0, 0, 0, 0, -3.5};

    const auto signing = [](auto& client, const Side& side) {
        std::string signature;
        const int result = client.GetSign(false, signature, side("doc_e.txt"), side("doc_a.txt"));
        return Outcome{result, {signature}, {}};
    };
    const auto zReport = [](const std::string& file) {
        return [file](auto& client, const Side& side) { return Outcome{client.PrintZReport(side(file)), {}, {file}}; };
    };
    // Order matters because the steps share device state. Two signings come before the first Z
    // report, and the third signing comes after it. Without the second Z report, the reports by Z
    // number 1 to 2 would have no second Z to cover. Numbers 7 to 9 do not exist, hence -2. The
    // three signing steps are the three signatures counted at the end.
    const std::vector<Step> steps = {
        step("SetEsdDateTime", 0, [&](auto& c, const Side&) { return Outcome{c.SetEsdDateTime(clockText), {}, {}}; }),
        step("GetSign", 0, signing),
        step("GetSign again", 0, signing),
        step("GetEsdInfo", 0,
             [](auto& c, const Side& side) { return Outcome{c.GetEsdInfo(side("info.ini"), false), {}, {"info.ini"}}; }),
        step("GetESDStatus", 0,
             [](auto& c, const Side&) {
                 ReplyBuffer reply{};
                 const int result = c.GetESDStatus(reply);
                 // Only the reply's text is compared, not the whole buffer.
                 return Outcome{result, {ReplyText(reply, 10, ReplyLength(reply) - 4)}, {}};
             }),
        step("GetEsdDateTime", 0,
             [](auto& c, const Side&) {
                 std::string text;
                 const int result = c.GetEsdDateTime(text);
                 return Outcome{result, {text}, {}};
             }),
        step("WriteOptions", 0, [](auto& c, const Side&) { return Outcome{c.WriteOptions("03"), {}, {}}; }),
        step("Set48hZWarn", 0, [](auto& c, const Side&) { return Outcome{c.Set48hZWarn(1), {}, {}}; }),
        step("SetRefeed", 0, [](auto& c, const Side&) { return Outcome{c.SetRefeed(), {}, {}}; }),
        step("WriteHeadInfo", 0, [](auto& c, const Side& side) { return Outcome{c.WriteHeadInfo(side("head.ini")), {}, {}}; }),
        step("WriteHeadInfo refused", -2,
             [](auto& c, const Side& side) {
                 const int result = c.WriteHeadInfo(side("bad.ini"));
                 // Hands back everything the side's hooks were shown so far, so both clients must
                 // show the person the same refusal text.
                 return Outcome{result, side.hooks.informed, {}};
             }),
        step("PrintXReport", 0, [](auto& c, const Side&) { return Outcome{c.PrintXReport(1, 9999), {}, {}}; }),
        step("PrintFinancialReport", 0,
             [&](auto& c, const Side&) { return Outcome{c.PrintFinancialReport(record), {}, {}}; }),
        step("GetLostBFile", 0,
             [](auto& c, const Side&) {
                 std::string text;
                 const int result = c.GetLostBFile(2, text);
                 return Outcome{result, {text}, {}};
             }),
        step("PrintZReport", 0, zReport("z1.txt")),
        step("GetLostZReport", 0,
             [](auto& c, const Side&) {
                 std::string text;
                 const int result = c.GetLostZReport("1", text);
                 return Outcome{result, {text}, {}};
             }),
        step("GetSign on the second day", 0, signing),
        step("PrintZReport of the second day", 0, zReport("z2.txt")),
        step("PrintFiscalReportByZNo", 0, [](auto& c, const Side&) { return Outcome{c.PrintFiscalReportByZNo("1", "2"), {}, {}}; }),
        step("PrintFiscalReportByDate", 0,
             [&](auto& c, const Side&) { return Outcome{c.PrintFiscalReportByDate(today, today), {}, {}}; }),
        step("ReadFiscalReportByZNo", 0,
             [](auto& c, const Side& side) {
                 const int result = c.ReadFiscalReportByZNo("1", "2", side("log.txt"), side("report.txt"));
                 return Outcome{result, {}, {"log.txt", "report.txt"}};
             }),
        step("ReadFiscalReportByDate", 0,
             [&](auto& c, const Side& side) {
                 const int result = c.ReadFiscalReportByDate(side("report2.txt"), side("log2.txt"), today, today);
                 return Outcome{result, {}, {"log2.txt", "report2.txt"}};
             }),
        step("ReprintZReportByZNo", 0, [](auto& c, const Side&) { return Outcome{c.ReprintZReportByZNo(1, 2), {}, {}}; }),
        step("ReprintZReportByDate", 0,
             [&](auto& c, const Side&) { return Outcome{c.ReprintZReportByDate(today, today), {}, {}}; }),
        step("ReprintZReportByZNo without Z reports", -2,
             [](auto& c, const Side&) { return Outcome{c.ReprintZReportByZNo(7, 9), {}, {}}; }),
        step("GetEsdInfo at the end", 0,
             [](auto& c, const Side& side) { return Outcome{c.GetEsdInfo(side("end.ini"), false), {}, {"end.ini"}}; }),
    };

    // TCP runs first and sets the standard: its result must equal the step's expected value, and
    // USB must then match TCP. A file missing on the TCP side stops the whole test.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const Outcome tcp = overTcp(s);
        const Outcome usbOutcome = s.usb(*usb, usbSide);
        EXPECT_EQ(tcp.result, s.expected);
        EXPECT_EQ(usbOutcome.result, tcp.result);
        EXPECT_EQ(usbOutcome.values, tcp.values);
        for (const std::string& file : tcp.files) {
            ASSERT_TRUE(std::filesystem::exists(tcpSide.folder / file)) << file;
            EXPECT_EQ(test::TempDir::read(usbSide.folder / file), test::TempDir::read(tcpSide.folder / file)) << file;
        }
    }
    // After all steps the guard is free, and both devices agree on signatures, closed days, status
    // trailer and printouts.
    EXPECT_FALSE(usb->InUse());
    const auto overUsb = sim->snapshot();
    const auto overTcpSnapshot = tcpSim->snapshot();
    EXPECT_EQ(overUsb.totalSignatures, 3);
    EXPECT_EQ(overUsb.totalSignatures, overTcpSnapshot.totalSignatures);
    EXPECT_EQ(overUsb.closedDays, overTcpSnapshot.closedDays);
    EXPECT_EQ(overUsb.status.trailer(), overTcpSnapshot.status.trailer());
    EXPECT_EQ(sim->printouts(), tcpSim->printouts());
}

// An error raised while the Z report is issued: over USB the person sees it;
// over TCP it goes to the log. Both end with -1.
TEST_F(SameAsTcp, ZReportFileErrorIsShownOverUsbOnly) {
    // The folder does not exist, so the report file cannot be written and both clients end with
    // -1.
    const auto z = [](auto& client, const Side& side) {
        return Outcome{client.PrintZReport(side("missing-folder/z.txt")), {}, {}};
    };
    const Step s = step("PrintZReport", -1, z);
    EXPECT_EQ(overTcp(s).result, -1);
    // Over TCP nothing reaches the person.
    EXPECT_TRUE(tcpHooks->informed.empty());
    EXPECT_EQ(s.usb(*usb, usbSide).result, -1);
    // Over USB exactly one message is shown, and it names the failing path.
    ASSERT_EQ(hooks->informed.size(), 1u);
    EXPECT_NE(hooks->informed[0].find("missing-folder"), std::string::npos) << hooks->informed[0];
    EXPECT_FALSE(usb->InUse());
}

// ---------------------------------------------------------------- faults through the link

TEST_F(UsbOnSimulator, FaultSwitchesReachTheUsbClient) {
    // arm sets one fault on the simulator. An empty text matches any handed-back text, because
    // find of an empty string gives 0.
    struct Case {
        const char* name;
        std::function<void(esdsim::Simulator&)> arm;
        std::function<int(TUsbClientClass&, std::string& text)> operation;
        int expected;
        std::string text;  // part of the text handed back, when there is one
    };
    const auto status = [](TUsbClientClass& c, std::string&) {
        ReplyBuffer reply{};
        return c.GetESDStatus(reply);
    };
    // Uses the fixture's sign through this, so the signature text lands in the case's text.
    const auto signing = [this](TUsbClientClass&, std::string& text) { return sign(text); };
    const std::vector<Case> cases = {
        {"busy status", [](auto& s) { s.setBusy(1); }, status, 1, ""},
        {"busy signing", [](auto& s) { s.setBusy(1); }, signing, 1, "ESD busy"},
        {"refused lost B", [](auto& s) { s.setRefusal("NOT NOW", 1); },
         [](TUsbClientClass& c, std::string& text) { return c.GetLostBFile(1, text); }, -2, "NOT NOW"},
        {"refused document body", [](auto& s) { s.setRefusal("NO BODY", 1, esdsim::kDocumentBody); }, signing, -2,
         "NO BODY"},
        {"refused X report", [](auto& s) { s.setRefusal("NO", 1); },
         [](TUsbClientClass& c, std::string&) { return c.PrintXReport(1, 2); }, -2, ""},
        {"silent status", [](auto& s) { s.setSilent(true); }, status, -1, ""},
        {"silent signing", [](auto& s) { s.setSilent(true); }, signing, -1, ""},
        {"silent financial report", [](auto& s) { s.setSilent(true); },
         [](TUsbClientClass& c, std::string&) { return c.PrintFinancialReport(TFinRptRec{}); }, -4, ""},
        {"silent fiscal report reading", [](auto& s) { s.setSilent(true); },
         [this](TUsbClientClass& c, std::string&) {
             return c.ReadFiscalReportByZNo("1", "1", path("log.txt"), path("report.txt"));
         },
         -100, ""},
        // The link tries a block again: a request dropped once gets through.
        {"dropped once", [](auto& s) { s.setDrop(1); }, status, 0, ""},
        {"dropped always", [](auto& s) { s.setDrop(esdsim::Simulator::kUntilCleared); }, status, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Faults are cleared before arming, so each case sees only its own fault. They are cleared
        // again after it, so the status query that follows can succeed.
        sim->clearFaults();
        c.arm(*sim);
        std::string text;
        EXPECT_EQ(c.operation(*usb, text), c.expected);
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
        EXPECT_FALSE(usb->InUse());
        sim->clearFaults();
        // The client is free at once, and the device answers again.
        ReplyBuffer reply{};
        EXPECT_EQ(usb->GetESDStatus(reply), 0);
    }
    // No case's signing succeeded, so the device counted none.
    EXPECT_EQ(sim->snapshot().totalSignatures, 0);
}

TEST_F(UsbOnSimulator, ZReportAsksTheStatusWithItsOwnItemUnderTheSameGuard) {
    std::string signature;
    ASSERT_EQ(sign(signature), 0);
    // Counts the HID reports written up to the end of the signing, so only the report's own writes
    // are checked below.
    const auto before = esd->hid().written().size();
    // Its status query does not stand in line behind the report's own guard.
    ASSERT_EQ(usb->PrintZReport(path("z.txt")), 0);
    const auto written = esd->hid().written();
    ASSERT_EQ(written.size(), before + 3);  // status, query, issue: one block each
    // Report ID, then the link frame: the item's command at 17.
    EXPECT_EQ(written[before][19], 0x02) << "status query";
    EXPECT_EQ(written[before + 1][19], 0x01) << "Z query";
    EXPECT_EQ(written[before + 2][19], 0x01) << "Z issue";
    EXPECT_EQ(sim->snapshot().closedDays, 1);
    // The client is left on the download item, even though the status query went out with the
    // status item.
    EXPECT_EQ(usb->CommandKey, kItemDownload);
}

// ---------------------------------------------------------------- in-use guard

// Every operation is called through the command set: the guard lives there,
// so a caller that knows the client only as a command set is held off too.
TEST_F(UsbOnSimulator, InUseGuardHoldsEveryOperationOffOrInLine) {
    // waits says whether the operation waits kInUseWait for the guard before giving up; the rest
    // give up at once.
    struct Case {
        const char* name;
        bool waits;
        std::function<int(TEsdCommandSet&)> operation;
    };
    const EsdDateTime day = toLocal(deviceClock.wallNow());
    const std::vector<Case> cases = {
        {"GetEsdInfo", true, [this](auto& c) { return c.GetEsdInfo(path("info.ini"), false); }},
        {"GetESDStatus", true, [](auto& c) { ReplyBuffer r{}; return c.GetESDStatus(r); }},
        {"GetSign", true, [this](auto& c) { std::string s; return c.GetSign(false, s, path("doc_e.txt"), path("doc_a.txt")); }},
        {"PrintZReport", true, [this](auto& c) { return c.PrintZReport(path("z.txt")); }},
        {"PrintXReport", false, [](auto& c) { return c.PrintXReport(1, 2); }},
        {"GetEsdDateTime", false, [](auto& c) { std::string t; return c.GetEsdDateTime(t); }},
        {"SetEsdDateTime", false, [](auto& c) { return c.SetEsdDateTime("000000010124"); }},
        {"SetRefeed", false, [](auto& c) { return c.SetRefeed(); }},
        {"WriteOptions", false, [](auto& c) { return c.WriteOptions("03"); }},
        {"Set48hZWarn", false, [](auto& c) { return c.Set48hZWarn(1); }},
        {"PrintFiscalReportByDate", false, [&](auto& c) { return c.PrintFiscalReportByDate(day, day); }},
        {"PrintFiscalReportByZNo", false, [](auto& c) { return c.PrintFiscalReportByZNo("1", "2"); }},
        {"ReadFiscalReportByDate", false,
         [&](auto& c) { return c.ReadFiscalReportByDate(path("r.txt"), path("l.txt"), day, day); }},
        {"ReadFiscalReportByZNo", false,
         [this](auto& c) { return c.ReadFiscalReportByZNo("1", "2", path("l.txt"), path("r.txt")); }},
        {"ReprintZReportByDate", false, [&](auto& c) { return c.ReprintZReportByDate(day, day); }},
        {"ReprintZReportByZNo", false, [](auto& c) { return c.ReprintZReportByZNo(1, 2); }},
        {"GetLostZReport", false, [](auto& c) { std::string t; return c.GetLostZReport("1", t); }},
        {"GetLostBFile", false, [](auto& c) { std::string t; return c.GetLostBFile(1, t); }},
        {"WriteHeadInfo", false, [this](auto& c) { return c.WriteHeadInfo(path("doc_e.txt")); }},
        {"PrintFinancialReport", false, [](auto& c) { return c.PrintFinancialReport(TFinRptRec{}); }},
    };

    // Another caller's operation holds the client until released.
    std::latch inside(1);
    std::atomic<bool> release{false};
    // Holds the guard through RunOperation without waiting. It counts the latch down once inside,
    // then spins until release is set, so every case below meets a busy client.
    std::thread holder([&] {
        usb->RunOperation(TUsbClientClass::kNoWait, kItemDownload, [&] {
            inside.count_down();
            while (!release) {
                std::this_thread::yield();
            }
            return 0;
        });
    });
    // No case may run before the holder is inside the guard.
    inside.wait();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The manual clock records sleeps without real waiting; the difference is what this one
        // case slept.
        const auto slept = clock.slept();
        EXPECT_EQ(c.operation(*usb), -1);
        EXPECT_EQ(clock.slept() - slept, c.waits ? TUsbClientClass::kInUseWait : std::chrono::milliseconds(0));
    }
    // While held, no operation wrote anything to the device.
    EXPECT_EQ(esd->hid().writeCalls(), 0);
    release = true;
    holder.join();

    // After release the client works again, and the guard is free once the call returns.
    ReplyBuffer reply{};
    EXPECT_EQ(usb->GetESDStatus(reply), 0);
    EXPECT_FALSE(usb->InUse());
}

// ---------------------------------------------------------------- raw transfers

TEST_F(UsbOnSimulator, SigningTravelsAsThreeTransfers) {
    const std::string body = documentBody();
    ReplyBuffer reply{};
    TProtocol& protocol = usb->Protocol();
    // Raw transfer one: the start frame, carrying the body's size, the serial and the E data, must
    // be answered with rcContinue.
    const Frame start = requests::SignStart(protocol, static_cast<std::uint32_t>(body.size()), kSerial, false, bytes(kEData));
    ASSERT_TRUE(usb->Exchange(start, reply));
    ASSERT_EQ(ReplyCode(reply), rcContinue) << ReplyText(reply, 14, ReplyLength(reply) - 8);
    EXPECT_EQ(reply[6] | reply[7] | reply[8], 0);

    // Transfer two is the bare body, cut into blocks by the link. The signature comes back in this
    // reply.
    ASSERT_TRUE(usb->Exchange(bytes(body), reply));
    ASSERT_EQ(ReplyCode(reply), rcSignature);
    const std::string signature = ReplyText(reply, 10, ReplyLength(reply) - 4);
    EXPECT_NE(signature.find('/'), std::string::npos) << signature;

    // Transfer three ends the signing, and the device counts exactly one daily signature.
    ASSERT_TRUE(usb->Exchange(requests::SignEnd(protocol), reply));
    EXPECT_EQ(ReplyCode(reply), rcDone);
    EXPECT_EQ(sim->snapshot().dailySignatures, 1);
    EXPECT_EQ(esd->transfers(), 3);
    // One block for each frame, three for the body; two packet numbers per block.
    EXPECT_EQ(usb->PacketCounter, 5);
}

TEST_F(UsbOnSimulator, StatusQueryGoesWithTheStatusItem) {
    // Exchange sends with whatever item CommandKey names; here it is the status item.
    usb->CommandKey = kItemStatus;
    ReplyBuffer reply{};
    ASSERT_TRUE(usb->Exchange(requests::Status(usb->Protocol(), kSerial), reply));
    EXPECT_NE(ReplyCode(reply), rcError);
    const std::string text = ReplyText(reply, 10, ReplyLength(reply) - 4);
    const auto slash = text.rfind('/');
    ASSERT_NE(slash, std::string::npos) << text;
    // The reply text must end in a slash followed by six characters.
    EXPECT_EQ(text.size() - slash - 1, 6u) << text;
    const auto written = esd->hid().written();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0][18], 0x90);  // report ID, then the frame: command at 17
    EXPECT_EQ(written[0][19], 0x02);
}

}  // namespace
}  // namespace seal
