/*
 * Tests the TCP device client against a scripted ESD on loopback. Each test scripts the device's
 * replies and calls client operations. It then checks the result codes, the text or files
 * produced, the messages and questions shown through the UI hooks, and the exact requests the
 * device read. The fixture ties a temp folder, a manual clock, the ESD and the client together.
 * The shared clock makes silent replies and retry sleeps finish at once and lets tests read back
 * how long the client slept. In most operations 0 means done, 1 busy, -2 refused and -1 no usable
 * reply; the cases show where an operation uses other codes.
 */
#include "devicelink/tcpclient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/esdinfo.h"
#include "platform/ini.h"
#include "tests/devicelink/scriptedesd.h"
#include "tests/support/manualclock.h"
#include "tests/support/tempdir.h"

namespace seal {
namespace {

using test::ScriptedEsd;
using test::requestFrame;

// Set as the client's EsdSerial in connect; requests that name the device carry these 11
// characters.
const std::string kSerial = "ER012345678";
const std::string kStatus = "/000000";  // the status the ESD puts at the end of a reply

// What the library would show a person, recorded.
class RecordingHooks final : public UiHooks {
public:
    // answer is what every askYesNo returns, so a test fixes the person's reply up front.
    explicit RecordingHooks(bool answer = true) : answer_(answer) {}
    void inform(std::string_view text, std::string_view caption, std::chrono::milliseconds autoClose) override {
        // Each message is kept as caption|text|milliseconds, e.g. Information|HEADER LIMIT|5000,
        // so a test compares one string.
        informed.push_back(std::string(caption) + "|" + std::string(text) + "|" + std::to_string(autoClose.count()));
    }
    bool askYesNo(std::string_view question, std::string_view caption) override {
        asked.push_back(std::string(caption) + "|" + std::string(question));
        return answer_;
    }
    std::vector<std::string> informed;
    std::vector<std::string> asked;

private:
    bool answer_;
};

// The ESD's refusal: a four-digit error number, the text, three zero bytes.
std::string refusal(const std::string& text) {
    // refusal("NO") is 9 data bytes, so its frame has L = 13; the blank counts of padded texts in
    // the cases follow from this layout.
    return "0002" + text + std::string(3, '\0');
}

// Same layout as a refusal with text BUSY; only the reply code sent with it differs.
std::string busy() {
    return refusal("BUSY");
}

// Fixture for tests that talk to one scripted ESD at a time; a test may call connect repeatedly to
// start over.
class ClientTest : public ::testing::Test {
protected:
    // Starts the scripted ESD and a connected client for it.
    TTcpClientClass& connect(std::vector<ScriptedEsd::Step> steps, bool answer = true) {
        client.reset();  // the previous ESD ends its script when its client hangs up
        esd.reset();
        esd = std::make_unique<ScriptedEsd>(clock, std::move(steps));
        hooks = std::make_shared<RecordingHooks>(answer);
        client = std::make_unique<TTcpClientClass>("127.0.0.1", esd->port(), clock, hooks);
        client->EsdSerial = kSerial;
        // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning
        // void and this one returns the client.
        client->SetConnected(true);
        EXPECT_TRUE(client->Connected());
        return *client;
    }
    // Every request the ESD read, once the client has hung up.
    const std::vector<std::string>& requests() {
        // Closing the connection ends the ESD's read loop; without it received() would keep
        // waiting on a serve thread that is still reading.
        client->SetConnected(false);
        return esd->received();
    }
    // Paths inside the test's temp folder, so tests name files by their bare names.
    std::string file(const std::string& name) const { return (dir.path() / name).string(); }
    std::string read(const std::string& name) const { return test::TempDir::read(dir.path() / name); }
    bool exists(const std::string& name) const { return std::filesystem::exists(dir.path() / name); }

    // Members are destroyed in reverse order: the client before the ESD, so the ESD's thread can
    // end, and the clock after the ESD, whose thread uses it.
    test::TempDir dir;
    test::ManualClock clock;
    std::unique_ptr<ScriptedEsd> esd;
    std::shared_ptr<RecordingHooks> hooks;
    std::unique_ptr<TTcpClientClass> client;
};

// ---------------------------------------------------------------------------
// Connection and exchange

TEST(ClientConnection, NothingListeningLeavesTheClientUnconnected) {
    // Binding to port 0 and closing at once yields a loopback port with no listener, so the
    // client's connect is refused.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ::close(probe);  // the port is now free and nobody listens on it

    test::ManualClock clock;
    TTcpClientClass client("127.0.0.1", ntohs(address.sin_port), clock);
    client.SetConnected(true);
    // A failed connect leaves the client unconnected, and an operation then gives -1 without any
    // device.
    EXPECT_FALSE(client.Connected());
    ReplyBuffer reply{};
    EXPECT_EQ(client.GetESDStatus(reply), -1);

    // 70000 lies above the 65535 port limit; the client again ends unconnected.
    TTcpClientClass badPort("127.0.0.1", 70000, clock);
    badPort.SetConnected(true);
    EXPECT_FALSE(badPort.Connected());
}

// The cases pin the steps: 17 * 1024 - 1 bytes holds 16 full KiB and stays at 5000 ms, one byte
// more makes 17 and 5100 ms, and 100 KiB plus 1023 bytes counts as 100 full KiB and gives 30000
// ms.
TEST(ClientConnection, ReplyTimeOutGrowsWithFullKiBOfTheRequest) {
    using std::chrono::milliseconds;
    EXPECT_EQ(TTcpClientClass::ReplyTimeout(10), milliseconds(5000));
    EXPECT_EQ(TTcpClientClass::ReplyTimeout(17 * 1024 - 1), milliseconds(5000));
    EXPECT_EQ(TTcpClientClass::ReplyTimeout(17 * 1024), milliseconds(5100));
    EXPECT_EQ(TTcpClientClass::ReplyTimeout(100 * 1024 + 1023), milliseconds(30000));
}

// 1500 data bytes give L = 1504. reply[1023] shows the buffer holds data past 1 KiB. The second
// reply's text, read at offset 10 for L - 4 bytes, carries nothing of the first.
TEST_F(ClientTest, ALongReplyStaysInTheBufferAndTheNextReplyStartsClean) {
    const std::string longData(1500, 'L');
    auto& c = connect({ScriptedEsd::reply(rcDone, longData), ScriptedEsd::reply(rcDone, "NEXT")});
    ReplyBuffer reply{};
    TProtocol protocol;
    protocol.CommandCode = cmdInfo;
    ASSERT_TRUE(c.Exchange(protocol.BuildFrame({}), reply, true));
    EXPECT_EQ(ReplyLength(reply), 1504);
    EXPECT_EQ(reply[1023], 'L');
    ASSERT_TRUE(c.Exchange(protocol.BuildFrame({}), reply, true));
    EXPECT_EQ(ReplyText(reply, 10, ReplyLength(reply) - 4), "NEXT");
}

TEST_F(ClientTest, AReplyWithoutItsCodeIsNoReply) {
    // Seven bytes: the head, L = 4 and only one of the four code bytes, so the client has no code
    // to act on.
    auto& c = connect({ScriptedEsd::thenHangUp(ScriptedEsd::rawReply(std::string("\x02\x01\x00\x00\x00\x04\x00", 7)))});
    ReplyBuffer reply{};
    EXPECT_EQ(c.GetESDStatus(reply), -1);  // the length and one more byte, then the ESD hangs up
}

TEST_F(ClientTest, AShortReplyReadsZerosForTheMissingPart) {
    // L promises 20 data bytes; 4 arrive before the ESD hangs up.
    auto& c = connect({ScriptedEsd::thenHangUp(
        ScriptedEsd::rawReply(std::string("\x02\x01\x00\x00\x00\x18\x00\x00\x00\x0E", 10) + "3021"))});
    std::string dateTime;
    EXPECT_EQ(c.GetEsdDateTime(dateTime), 0);
    // The 12-character clock text keeps the 4 bytes that came and shows the 8 missing ones as
    // blanks.
    EXPECT_EQ(dateTime, "3021        ");
}

// ---------------------------------------------------------------------------
// Operations of one exchange: every reply code maps to its result.

struct OneExchangeCase {
    // One reply-code case. call runs the operation and may fill out. An empty expectedOut leaves
    // out unchecked.
    const char* name;
    std::function<int(TTcpClientClass&, std::string& out, const std::string& folder)> call;
    std::uint8_t code;
    std::string data;
    int expected;
    std::string expectedOut = {};
};

// Each adapter fits one operation to the shared call signature; none of them uses the folder
// argument.
const std::function<int(TTcpClientClass&, std::string&, const std::string&)> kXReport =
    [](TTcpClientClass& c, std::string&, const std::string&) { return c.PrintXReport(1, 9999); };
const std::function<int(TTcpClientClass&, std::string&, const std::string&)> kStatusText =
    [](TTcpClientClass& c, std::string& out, const std::string&) {
        // Data starts at offset 10, after the six-byte head and the four code bytes, and is L - 4
        // bytes long.
        ReplyBuffer reply{};
        const int result = c.GetESDStatus(reply);
        out = ReplyText(reply, 10, ReplyLength(reply) - 4);
        return result;
    };
const std::function<int(TTcpClientClass&, std::string&, const std::string&)> kGetClock =
    [](TTcpClientClass& c, std::string& out, const std::string&) { return c.GetEsdDateTime(out); };
const std::function<int(TTcpClientClass&, std::string&, const std::string&)> kLostZ =
    [](TTcpClientClass& c, std::string& out, const std::string&) { return c.GetLostZReport("7", out); };
const std::function<int(TTcpClientClass&, std::string&, const std::string&)> kLostB =
    [](TTcpClientClass& c, std::string& out, const std::string&) { return c.GetLostBFile(3, out); };
// A default-built record is enough, since only the reply code is under test.
const std::function<int(TTcpClientClass&, std::string&, const std::string&)> kFinancial =
    [](TTcpClientClass& c, std::string&, const std::string&) { return c.PrintFinancialReport(TFinRptRec{}); };

class OneExchange : public ClientTest, public ::testing::WithParamInterface<OneExchangeCase> {};

TEST_P(OneExchange, MapsTheReplyCode) {
    const auto& param = GetParam();
    auto& c = connect({ScriptedEsd::reply(param.code, param.data)});
    // A sentinel: if it survives, the operation did not write out.
    std::string out = "untouched";
    EXPECT_EQ(param.call(c, out, dir.folder()), param.expected);
    if (!param.expectedOut.empty()) {
        EXPECT_EQ(out, param.expectedOut);
    }
    // Exactly one request: none of these operations asks again after its first reply.
    EXPECT_EQ(requests().size(), 1u);
}

// Case names become test names. The status read takes any code other than refusal or busy as done.
// The X report and the financial report treat busy as a refusal. The clock and lost-B reads leave
// out unchanged on busy. Lost-Z and lost-B cut refusal text to different lengths.
INSTANTIATE_TEST_SUITE_P(
    Replies, OneExchange,
    ::testing::Values(
        OneExchangeCase{"StatusDone", kStatusText, rcDone, "000000090012/0A0000", 0, "000000090012/0A0000"},
        OneExchangeCase{"StatusOtherCodeIsDone", kStatusText, 99, "X/000000", 0},
        OneExchangeCase{"StatusRefused", kStatusText, rcError, refusal("NO"), -2},
        OneExchangeCase{"StatusBusy", kStatusText, rcBusy, busy(), 1},
        OneExchangeCase{"XReportDone", kXReport, rcDone, kStatus, 0},
        OneExchangeCase{"XReportBusyIsRefusal", kXReport, rcBusy, busy(), -2},
        OneExchangeCase{"XReportRefused", kXReport, rcError, refusal("NO"), -2},
        OneExchangeCase{"ClockRead", kGetClock, rcDone, "302112150324" + kStatus, 0, "302112150324"},
        OneExchangeCase{"ClockBusyLeavesText", kGetClock, rcBusy, busy(), 1, "untouched"},
        OneExchangeCase{"ClockRefused", kGetClock, rcError, refusal("NO"), -2, "untouched"},
        OneExchangeCase{"LostZDone", kLostZ, rcDone, "Z RECORD" + kStatus, 0, "Z RECORD" + kStatus},
        // Refusal and busy texts are read at 14 for L - 5 bytes: the text, its
        // three zero bytes and three bytes past the data, all as blanks.
        OneExchangeCase{"LostZRefused", kLostZ, rcError, refusal("NOT FOUND"), -2, "NOT FOUND      "},
        OneExchangeCase{"LostZBusy", kLostZ, rcBusy, refusal("WAIT"), 1, "WAIT      "},
        OneExchangeCase{"LostBDone", kLostB, rcDone, "SIG LINE" + kStatus, 0, "SIG LINE" + kStatus},
        OneExchangeCase{"LostBRefusedTextExact", kLostB, rcError, refusal("NOT FOUND"), -2, "NOT FOUND"},
        OneExchangeCase{"LostBBusyLeavesText", kLostB, rcBusy, busy(), 1, "untouched"},
        OneExchangeCase{"FinancialDone", kFinancial, rcDone, kStatus, 0},
        OneExchangeCase{"FinancialRefused", kFinancial, rcError, refusal("NO"), -2},
        OneExchangeCase{"FinancialBusyIsRefusal", kFinancial, rcBusy, busy(), -2}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Each operation against an ESD that reads the request and never answers.
TEST_F(ClientTest, SilenceEndsEveryOperationWithItsNoReplyResult) {
    // The header file serves as both signing files in GetSign, so that call finds readable files
    // and reaches the device.
    const std::string header = dir.write("head.ini", "[KX8]\nhead1=SHOP\n").string();
    const auto day = [] {
        EsdDateTime value;
        value.year = 2024;
        value.month = 3;
        value.day = 9;
        return value;
    }();
    // Every operation listed gives -1 when the device reads the request and sends nothing back.
    const std::vector<std::pair<std::string, std::function<int(TTcpClientClass&)>>> operations = {
        {"GetEsdInfo", [&](TTcpClientClass& c) { return c.GetEsdInfo(file("info.ini"), false); }},
        {"GetESDStatus", [](TTcpClientClass& c) { ReplyBuffer r{}; return c.GetESDStatus(r); }},
        {"GetSign", [&](TTcpClientClass& c) { std::string s; return c.GetSign(false, s, header, header); }},
        {"PrintZReport", [&](TTcpClientClass& c) { return c.PrintZReport(file("z.txt")); }},
        {"PrintXReport", [](TTcpClientClass& c) { return c.PrintXReport(1, 2); }},
        {"GetEsdDateTime", [](TTcpClientClass& c) { std::string t; return c.GetEsdDateTime(t); }},
        {"SetEsdDateTime", [](TTcpClientClass& c) { return c.SetEsdDateTime("000000010124"); }},
        {"SetRefeed", [](TTcpClientClass& c) { return c.SetRefeed(); }},
        {"WriteOptions", [](TTcpClientClass& c) { return c.WriteOptions("01"); }},
        {"Set48hZWarn", [](TTcpClientClass& c) { return c.Set48hZWarn(1); }},
        {"PrintFiscalReportByDate", [&](TTcpClientClass& c) { return c.PrintFiscalReportByDate(day, day); }},
        {"PrintFiscalReportByZNo", [](TTcpClientClass& c) { return c.PrintFiscalReportByZNo("1", "2"); }},
        {"ReadFiscalReportByDate",
         [&](TTcpClientClass& c) { return c.ReadFiscalReportByDate(file("r.txt"), file("l.txt"), day, day); }},
        {"ReprintZReportByDate", [&](TTcpClientClass& c) { return c.ReprintZReportByDate(day, day); }},
        {"ReprintZReportByZNo", [](TTcpClientClass& c) { return c.ReprintZReportByZNo(1, 2); }},
        {"GetLostZReport", [](TTcpClientClass& c) { std::string t; return c.GetLostZReport("1", t); }},
        {"GetLostBFile", [](TTcpClientClass& c) { std::string t; return c.GetLostBFile(1, t); }},
        {"WriteHeadInfo", [&](TTcpClientClass& c) { return c.WriteHeadInfo(header); }},
    };
    for (const auto& [name, call] : operations) {
        // A fresh ESD with one silent step per operation; the single recorded request shows that
        // no operation asks again after silence.
        auto& c = connect({ScriptedEsd::silent()});
        EXPECT_EQ(call(c), -1) << name;
        EXPECT_EQ(requests().size(), 1u) << name;
    }
    // These two report silence with codes of their own, -100 and -4.
    auto& c = connect({ScriptedEsd::silent()});
    EXPECT_EQ(c.ReadFiscalReportByZNo("1", "2", file("l.txt"), file("r.txt")), -100);
    auto& f = connect({ScriptedEsd::silent()});
    EXPECT_EQ(f.PrintFinancialReport(TFinRptRec{}), -4);
    // No reply means neither the information file nor the Z file is created.
    EXPECT_FALSE(exists("info.ini"));
    EXPECT_FALSE(exists("z.txt"));
}

TEST_F(ClientTest, RequestsCarryTheSerialAndTheArguments) {
    auto& c = connect({ScriptedEsd::reply(rcDone, kStatus), ScriptedEsd::reply(rcDone, kStatus)});
    ReplyBuffer reply{};
    EXPECT_EQ(c.GetESDStatus(reply), 0);
    EXPECT_EQ(c.WriteOptions("0B"), 0);
    const auto& sent = requests();
    ASSERT_EQ(sent.size(), 2u);
    // A status request carries the serial as its data.
    EXPECT_EQ(sent[0], requestFrame(cmdStatus, kSerial));
    // The option text 0B goes out as the single byte 0x0B.
    EXPECT_EQ(sent[1], requestFrame(cmdOptions, "\x0B"));
}

TEST_F(ClientTest, ConversionErrorsFailBeforeAnythingIsSent) {
    // An empty script: any request would still be recorded, so an empty list proves nothing was
    // sent.
    auto& c = connect({});
    // XY is not hex, one is not a number, and missing signing files or a missing header ini all
    // give -1 before any send.
    EXPECT_EQ(c.WriteOptions("XY"), -1);
    EXPECT_EQ(c.ReadFiscalReportByZNo("one", "2", file("l.txt"), file("r.txt")), -1);
    std::string signature;
    EXPECT_EQ(c.GetSign(false, signature, file("missing_e.txt"), file("missing_a.txt")), -1);
    EXPECT_EQ(c.WriteHeadInfo(file("missing.ini")), -1);
    EXPECT_TRUE(requests().empty());
}

// ---------------------------------------------------------------------------
// Information and header

TEST_F(ClientTest, InformationReplyIsWrittenToTheInformationFile) {
    // 460 data bytes with fields at fixed offsets: serial at 0, three date bytes at 11, daily
    // signatures at 17, total Z reports at 31, version at 56, with the status text appended after
    // them.
    std::string data(460, '\0');
    data.replace(0, 11, kSerial);
    // Byte 11 is 0x24, and the loaded Date.year is expected to be 2024.
    data[11] = 0x24;
    data[12] = 0x03;
    data[13] = 0x09;
    data.replace(17, 4, "0012");
    data.replace(31, 4, "0007");
    data.replace(56, 5, "01.00");
    data.replace(62, 4, "SHOP");
    data.replace(259, 3, "002");
    // Status pairs after the slash: the first loads as Sta1 0x0A and the third as Sta3 0x02.
    data += "/0A0102";
    auto& c = connect({ScriptedEsd::reply(rcDone, data)});
    ASSERT_EQ(c.GetEsdInfo(file("info.ini"), false), 0);
    TEsdInformation info;
    info.LoadFromIni(file("info.ini"));
    EXPECT_EQ(info.SerialNumber, kSerial);
    EXPECT_EQ(info.Date.year, 2024);
    EXPECT_EQ(info.DailySignatures, "0012");
    EXPECT_EQ(info.TotalZReports, "0007");
    EXPECT_EQ(info.Version, "01.00");
    EXPECT_EQ(info.Sta1, 0x0A);
    EXPECT_EQ(info.Sta3, 0x02);
    const IniFile ini(file("info.ini"));
    EXPECT_EQ(ini.readString("KX8", "tail1", "absent"), "absent");
}

TEST_F(ClientTest, InformationBusyOrRefusedWritesNoFile) {
    auto& c = connect({ScriptedEsd::reply(rcBusy, busy()), ScriptedEsd::reply(rcError, refusal("NO"))});
    EXPECT_EQ(c.GetEsdInfo(file("info.ini"), false), 1);
    EXPECT_EQ(c.GetEsdInfo(file("info.ini"), false), -2);
    EXPECT_FALSE(exists("info.ini"));
}

TEST_F(ClientTest, HeaderRefusalShowsTheEsdText) {
    // One header line, SHOP, with size1=1.
    const std::string header = dir.write("head.ini", "[KX8]\nhead1=SHOP\nsize1=1\n").string();
    auto& c = connect({ScriptedEsd::reply(rcError, refusal("HEADER LIMIT")), ScriptedEsd::reply(rcBusy, busy()),
                       ScriptedEsd::reply(rcDone, kStatus)});
    // Only the refusal shows a message: its trimmed text under the caption Information for 5000
    // ms; busy and done show nothing.
    EXPECT_EQ(c.WriteHeadInfo(header), -2);
    EXPECT_EQ(c.WriteHeadInfo(header), 1);
    EXPECT_EQ(c.WriteHeadInfo(header), 0);
    ASSERT_EQ(hooks->informed.size(), 1u);
    EXPECT_EQ(hooks->informed[0], "Information|HEADER LIMIT|5000");
    const auto& sent = requests();
    ASSERT_EQ(sent.size(), 3u);
    // A header request is the 10-byte head and command plus 198 data bytes, starting with the size
    // byte 1, the text and a zero.
    EXPECT_EQ(sent[0].size(), 10u + 198u);
    EXPECT_EQ(sent[0].substr(10, 6), std::string("\x01SHOP\0", 6));
}

// ---------------------------------------------------------------------------
// Signing

class SigningTest : public ClientTest {
protected:
    void SetUp() override {
        // The body file is 14 bytes (12 characters and CR LF), the size the afterBody steps read
        // raw.
        eFile = dir.write("doc_e.txt", "E;DATA").string();
        aFile = dir.write("doc_a.txt", "INVOICE BODY\r\n").string();
    }
    std::string eFile;
    std::string aFile;
    // The text the device sends back for the body, which GetSign must hand back unchanged.
    const std::string signatureText = "ABCDEF 0001 000000001 2403091200 " + kSerial + "/E;LINE/000000";
};

TEST_F(SigningTest, SendsEDataThenTheBodyRawAndEndsTheSigning) {
    // Script: continue after the first request, a signature after the raw body, then done for the
    // end request.
    auto& c = connect({ScriptedEsd::reply(rcContinue), ScriptedEsd::afterBody(14, ScriptedEsd::reply(rcSignature, signatureText)),
                       ScriptedEsd::reply(rcDone, kStatus)});
    std::string signature;
    EXPECT_EQ(c.GetSign(false, signature, eFile, aFile), 0);
    EXPECT_EQ(signature, signatureText);
    const auto& sent = requests();
    ASSERT_EQ(sent.size(), 3u);
    // Data: body size 14 as four big-endian bytes, the serial, 1 for mode false, then the e-file
    // text.
    EXPECT_EQ(sent[0], requestFrame(cmdSign, std::string("\x00\x00\x00\x0E", 4) + kSerial + "1" + "E;DATA"));
    EXPECT_EQ(sent[1], "INVOICE BODY\r\n");
    // The end request carries no data.
    EXPECT_EQ(sent[2], requestFrame(cmdSignEnd, ""));
}

TEST_F(SigningTest, EndNotAcknowledgedKeepsTheSignature) {
    auto& c = connect({ScriptedEsd::reply(rcContinue), ScriptedEsd::afterBody(14, ScriptedEsd::reply(rcSignature, signatureText)),
                       ScriptedEsd::reply(rcError, refusal("NO"))});
    std::string signature;
    // A refused end gives -3, yet the signature from the body reply is kept.
    EXPECT_EQ(c.GetSign(true, signature, eFile, aFile), -3);
    EXPECT_EQ(signature, signatureText);
    // Offset 25 = 10 for head and command, plus 4 size bytes and 11 serial characters, which lands
    // on the mode character.
    EXPECT_EQ(requests()[0][25], '0');  // mode true
}

TEST_F(SigningTest, EndUnansweredKeepsTheSignature) {
    auto& c = connect({ScriptedEsd::reply(rcContinue), ScriptedEsd::afterBody(14, ScriptedEsd::reply(rcSignature, signatureText)),
                       ScriptedEsd::silent()});
    std::string signature;
    // An unanswered end gives -1 and also keeps the signature.
    EXPECT_EQ(c.GetSign(false, signature, eFile, aFile), -1);
    EXPECT_EQ(signature, signatureText);
}

// requests is how many the ESD must have read: 1 when signing fails before the body, 2 after it,
// since no end request is sent then.
struct SigningCase {
    const char* name;
    std::vector<ScriptedEsd::Step> steps;
    int expected;
    std::string signature;
    std::size_t requests;
};

class SigningReplies : public SigningTest, public ::testing::WithParamInterface<SigningCase> {};

TEST_P(SigningReplies, EndTheSigning) {
    auto& c = connect(GetParam().steps);
    std::string signature = "untouched";
    EXPECT_EQ(c.GetSign(false, signature, eFile, aFile), GetParam().expected);
    EXPECT_EQ(signature, GetParam().signature);
    EXPECT_EQ(requests().size(), GetParam().requests);
}

// Busy passes its whole data, digits included. A continue code with a nonzero byte at offset 6, or
// done in its place, is not taken as continue. After the body, anything but a signature fails, and
// no end request follows.
INSTANTIATE_TEST_SUITE_P(
    Replies, SigningReplies,
    ::testing::Values(
        SigningCase{"BusyGivesItsText", {ScriptedEsd::reply(rcBusy, "0001BUSY")}, 1, "0001BUSY", 1},
        // A refusal's text is read at 14 for L - 8 bytes.
        SigningCase{"RefusedGivesItsText", {ScriptedEsd::reply(rcError, refusal("BAD E DATA"))}, -2, "BAD E DATA   ", 1},
        SigningCase{"ContinueWithCommandBytesIsNotContinue",
                    {ScriptedEsd::rawReply(ScriptedEsd::frame(rcContinue, "", 0x01))}, -1, "untouched", 1},
        SigningCase{"DoneInsteadOfContinue", {ScriptedEsd::reply(rcDone, kStatus)}, -1, "untouched", 1},
        SigningCase{"BodyRefused",
                    {ScriptedEsd::reply(rcContinue), ScriptedEsd::afterBody(14, ScriptedEsd::reply(rcError, refusal("TOO LONG")))},
                    -2, "TOO LONG   ", 2},
        SigningCase{"BodyAnsweredWithoutSignature",
                    {ScriptedEsd::reply(rcContinue), ScriptedEsd::afterBody(14, ScriptedEsd::reply(rcDone, kStatus))}, -1,
                    "untouched", 2},
        SigningCase{"BodyUnanswered", {ScriptedEsd::reply(rcContinue), ScriptedEsd::afterBody(14, ScriptedEsd::silent())},
                    -1, "untouched", 2}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// ---------------------------------------------------------------------------
// Z report

const std::string kOpenDay = "000000090012/000000";  // status text of command 4

// Script: an open-day status, two busy replies to the first Z request, then the count 0012, then
// the record for the second Z request. The two busy waits add up to 6000 ms on the manual clock.
TEST_F(ClientTest, ZReportAsksAgainWhileBusyAndFilesTheRecord) {
    auto& c = connect({ScriptedEsd::reply(rcDone, kOpenDay), ScriptedEsd::reply(rcBusy, busy()),
                       ScriptedEsd::reply(rcBusy, busy()), ScriptedEsd::reply(rcDone, "0012" + kStatus),
                       ScriptedEsd::reply(rcDone, "  Z RECORD;0012  " + kStatus)});
    c.AskWhenNoSignatures = true;
    EXPECT_EQ(c.PrintZReport(file("z.txt")), 0);
    // The record loses its leading blanks but keeps its trailing ones, and the count follows on
    // its own line; each line ends with CR LF.
    EXPECT_EQ(read("z.txt"), "Z RECORD;0012  " + kStatus + "\r\n0012\r\n");
    EXPECT_TRUE(hooks->asked.empty());
    EXPECT_EQ(clock.slept(), std::chrono::milliseconds(6000));
    const auto& sent = requests();
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0], requestFrame(cmdStatus, kSerial));
    EXPECT_EQ(sent[1], requestFrame(cmdZReport, "0" + kSerial));
    // The request after busy repeats the first exactly; only the last request switches the leading
    // 0 to 1.
    EXPECT_EQ(sent[3], sent[1]);
    EXPECT_EQ(sent[4], requestFrame(cmdZReport, "1" + kSerial));
}

// A count of 0000 with asking on and a "no" answer gives 2: the issuing request is never sent and
// no file appears.
TEST_F(ClientTest, ZReportOnADayWithoutSignaturesAsksFirst) {
    auto& c = connect({ScriptedEsd::reply(rcDone, kOpenDay), ScriptedEsd::reply(rcDone, "0000" + kStatus)}, false);
    c.AskWhenNoSignatures = true;
    c.NoSignQuestion = "Nothing signed today. Print?";
    EXPECT_EQ(c.PrintZReport(file("z.txt")), 2);
    ASSERT_EQ(hooks->asked.size(), 1u);
    // The question uses NoSignQuestion as its text under the caption Information.
    EXPECT_EQ(hooks->asked[0], "Information|Nothing signed today. Print?");
    EXPECT_FALSE(exists("z.txt"));
    EXPECT_EQ(requests().size(), 2u);
}

TEST_F(ClientTest, ZReportWithoutAskingIssuesWithCountZero) {
    auto& c = connect({ScriptedEsd::reply(rcDone, kOpenDay), ScriptedEsd::reply(rcDone, "0000" + kStatus),
                       ScriptedEsd::reply(rcDone, "Z" + kStatus)},
                      false);
    // With asking off, a zero count still issues the Z report, and the count is filed as 0000.
    c.AskWhenNoSignatures = false;
    EXPECT_EQ(c.PrintZReport(file("z.txt")), 0);
    EXPECT_TRUE(hooks->asked.empty());
    EXPECT_EQ(read("z.txt"), "Z" + kStatus + "\r\n0000\r\n");
}

TEST_F(ClientTest, ZReportRefusalIsTheOnlyLineOfTheFile) {
    auto& c = connect({ScriptedEsd::reply(rcDone, kOpenDay), ScriptedEsd::reply(rcDone, "0003" + kStatus),
                       ScriptedEsd::reply(rcError, refusal("PAPER OUT"))});
    // The older file shows that the refusal replaces it rather than appending.
    dir.write("z.txt", "an older file that is replaced");
    EXPECT_EQ(c.PrintZReport(file("z.txt")), -2);
    // The refusal text is filed unpadded here, unlike the padded status refusal in the next test.
    EXPECT_EQ(read("z.txt"), "PAPER OUT\r\n");
}

TEST_F(ClientTest, ZReportStatusRefusalIsShownAndNothingElseSent) {
    auto& c = connect({ScriptedEsd::reply(rcError, refusal("FATAL"))});
    EXPECT_EQ(c.PrintZReport(file("z.txt")), -2);
    ASSERT_EQ(hooks->informed.size(), 1u);
    // The status refusal is read at 14 for L - 5 bytes.
    EXPECT_EQ(hooks->informed[0], "Information|FATAL      |5000");
    EXPECT_EQ(requests().size(), 1u);
}

TEST_F(ClientTest, ZReportStatusBusyEndsWithoutTheZCommand) {
    auto& c = connect({ScriptedEsd::reply(rcBusy, busy())});
    // A busy status gives -1, not 1, and the Z command is never sent.
    EXPECT_EQ(c.PrintZReport(file("z.txt")), -1);
    EXPECT_EQ(requests().size(), 1u);
}

TEST_F(ClientTest, ZReportUnansweredEndsWithTheResultSoFar) {
    {
        // Silence after an open day gives -1. Once a busy reply has come, a later silence gives 1,
        // even when the count has arrived in between.
        auto& c = connect({ScriptedEsd::reply(rcDone, kOpenDay), ScriptedEsd::silent()});
        EXPECT_EQ(c.PrintZReport(file("z.txt")), -1);
    }
    {
        auto& c = connect({ScriptedEsd::reply(rcDone, kOpenDay), ScriptedEsd::reply(rcBusy, busy()), ScriptedEsd::silent()});
        EXPECT_EQ(c.PrintZReport(file("z.txt")), 1);
    }
    {
        auto& c = connect({ScriptedEsd::reply(rcDone, kOpenDay), ScriptedEsd::reply(rcBusy, busy()),
                           ScriptedEsd::reply(rcDone, "0001" + kStatus), ScriptedEsd::silent()});
        EXPECT_EQ(c.PrintZReport(file("z.txt")), 1);
    }
    // None of the three runs writes the Z file.
    EXPECT_FALSE(exists("z.txt"));
}

// ---------------------------------------------------------------------------
// Reading the fiscal report

std::string range(int first, int last) {
    // Each number is zero-padded to four digits, so range(1, 6) gives 00010006 followed by the
    // status.
    char text[16];
    std::snprintf(text, sizeof text, "%.4d%.4d", first, last);
    return text + kStatus;
}

// Range 1 to 6 and two report lines. An empty reply ends the lines. Signatures then come in groups
// of up to four, 0001-0004 and 0005-0006, and each is split at / into log lines.
TEST_F(ClientTest, FiscalReportReadsLinesThenSignatureGroups) {
    auto& c = connect({ScriptedEsd::reply(rcDone, range(1, 6)), ScriptedEsd::reply(rcDone, "LINE 1   " + kStatus),
                       ScriptedEsd::reply(rcDone, "LINE 2" + kStatus), ScriptedEsd::reply(rcDone, kStatus),
                       ScriptedEsd::reply(rcDone, "S1/S2/S3/S4" + kStatus), ScriptedEsd::reply(rcDone, "S5/S6" + kStatus)});
    // ReadFiscalReportByZNo takes the log file before the report file; ReadFiscalReportByDate
    // takes them the other way round.
    EXPECT_EQ(c.ReadFiscalReportByZNo("1", "6", file("log.txt"), file("report.txt")), 0);
    EXPECT_EQ(read("report.txt"), "LINE 1\r\nLINE 2\r\n");
    EXPECT_EQ(read("log.txt"), "S1\r\nS2\r\nS3\r\nS4\r\nS5\r\nS6\r\n");
    const auto& sent = requests();
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[0], requestFrame(cmdReports, "0000010006"));
    EXPECT_EQ(sent[1], requestFrame(cmdReportLines, "000010006"));
    // The first line request starts with 0, later ones with 1.
    EXPECT_EQ(sent[2], requestFrame(cmdReportLines, "100010006"));
    EXPECT_EQ(sent[4], requestFrame(cmdSignatureLines, "00010004"));
    EXPECT_EQ(sent[5], requestFrame(cmdSignatureLines, "00050006"));
}

// With first 5 after last 4, no signature group is asked for, yet the log file is still created,
// empty.
TEST_F(ClientTest, FiscalReportWithFirstAfterLastHasAnEmptyLog) {
    EsdDateTime from;
    from.year = 2024;
    from.month = 1;
    from.day = 1;
    auto& c = connect({ScriptedEsd::reply(rcDone, range(5, 4)), ScriptedEsd::reply(rcDone, "ONLY" + kStatus),
                       ScriptedEsd::reply(rcDone, kStatus)});
    EXPECT_EQ(c.ReadFiscalReportByDate(file("report.txt"), file("log.txt"), from, from), 0);
    EXPECT_EQ(read("report.txt"), "ONLY\r\n");
    EXPECT_TRUE(exists("log.txt"));
    EXPECT_EQ(read("log.txt"), "");
    // The by-date request carries each date as day, month and two-digit year, so 010124 appears
    // for both ends.
    EXPECT_EQ(requests()[0], requestFrame(cmdReports, "01010124010124"));
}

// Five busy replies to one line request use up the attempts: the result is 1, no report is
// written, and 4000 ms are slept in all.
TEST_F(ClientTest, FiscalReportFiveBusyRepliesEndWithBusyAndNoFile) {
    auto& c = connect({ScriptedEsd::reply(rcDone, range(1, 1)), ScriptedEsd::reply(rcBusy, busy()),
                       ScriptedEsd::reply(rcBusy, busy()), ScriptedEsd::reply(rcBusy, busy()),
                       ScriptedEsd::reply(rcBusy, busy()), ScriptedEsd::reply(rcBusy, busy())});
    EXPECT_EQ(c.ReadFiscalReportByZNo("1", "1", file("log.txt"), file("report.txt")), 1);
    EXPECT_FALSE(exists("report.txt"));
    EXPECT_EQ(clock.slept(), std::chrono::milliseconds(4000));
    EXPECT_EQ(requests().size(), 6u);
}

// Four refusals before each success do not exhaust the attempts, since the count starts over after
// every answered request. Five refusals on the signature group do, giving -2 with the report kept
// and no log.
TEST_F(ClientTest, FiscalReportAttemptsStartAgainAfterEachLine) {
    std::vector<ScriptedEsd::Step> steps = {ScriptedEsd::reply(rcDone, range(1, 1))};
    for (int i = 0; i < 4; ++i) {
        steps.push_back(ScriptedEsd::reply(rcError, refusal("NO")));
    }
    steps.push_back(ScriptedEsd::reply(rcDone, "LINE" + kStatus));
    for (int i = 0; i < 4; ++i) {
        steps.push_back(ScriptedEsd::reply(rcError, refusal("NO")));
    }
    steps.push_back(ScriptedEsd::reply(rcDone, kStatus));
    for (int i = 0; i < 5; ++i) {
        steps.push_back(ScriptedEsd::reply(rcError, refusal("NO")));
    }
    auto& c = connect(steps);
    EXPECT_EQ(c.ReadFiscalReportByZNo("1", "1", file("log.txt"), file("report.txt")), -2);
    EXPECT_EQ(read("report.txt"), "LINE\r\n");
    EXPECT_FALSE(exists("log.txt"));
}

// The range reply decides. A refusal gives -2, and a done reply whose first number is not digits
// gives -1. Neither writes a report.
TEST_F(ClientTest, FiscalReportFirstReplyDecides) {
    EsdDateTime day;
    day.year = 2024;
    day.month = 1;
    day.day = 1;
    {
        auto& c = connect({ScriptedEsd::reply(rcError, refusal("NO DATA"))});
        EXPECT_EQ(c.ReadFiscalReportByZNo("1", "2", file("log.txt"), file("report.txt")), -2);
    }
    {
        auto& c = connect({ScriptedEsd::reply(rcDone, "ABCD0002" + kStatus)});
        EXPECT_EQ(c.ReadFiscalReportByDate(file("report.txt"), file("log.txt"), day, day), -1);
    }
    EXPECT_FALSE(exists("report.txt"));
}

TEST_F(ClientTest, FiscalReportGivesUpAfterFiveUnansweredRequests) {
    auto& c = connect({ScriptedEsd::reply(rcDone, range(1, 1)), ScriptedEsd::silent(), ScriptedEsd::silent(),
                       ScriptedEsd::silent(), ScriptedEsd::silent(), ScriptedEsd::silent()});
    // Five silent replies end with -1; each retry sends the same request again, so the sixth
    // request equals the second.
    EXPECT_EQ(c.ReadFiscalReportByZNo("1", "1", file("log.txt"), file("report.txt")), -1);
    const auto& sent = requests();
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[5], sent[1]);
    EXPECT_FALSE(exists("report.txt"));
}

TEST_F(ClientTest, FiscalReportAsksAgainForAnUnansweredSignatureGroup) {
    auto& c = connect({ScriptedEsd::reply(rcDone, range(1, 2)), ScriptedEsd::reply(rcDone, kStatus),
                       ScriptedEsd::silent(), ScriptedEsd::reply(rcDone, "S1/S2" + kStatus)});
    // A silent reply to a signature group is followed by the same request, and its answer
    // completes the log.
    EXPECT_EQ(c.ReadFiscalReportByZNo("1", "2", file("log.txt"), file("report.txt")), 0);
    EXPECT_EQ(read("log.txt"), "S1\r\nS2\r\n");
    const auto& sent = requests();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[3], sent[2]);
}

// A device that keeps sending report lines must not keep the reading (and
// its memory) growing for ever: a full fiscal memory fits, one line more ends it.
TEST_F(ClientTest, FiscalReportLinesAreBoundedAboveAFullFiscalMemory) {
    // Each script is the range reply, N lines, the empty end reply and one signature group.
    constexpr int kLimit = TTcpClientClass::kReportLineLimit;
    const struct {
        const char* name;
        int lines;
        int result;
    } cases[] = {
        {"a full fiscal memory", TTcpClientClass::kFiscalMemoryDays + 4, 0},
        {"exactly the limit", kLimit, 0},
        {"one line past the limit", kLimit + 1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ScriptedEsd::Step> steps = {ScriptedEsd::reply(rcDone, range(1, 1))};
        for (int i = 0; i < c.lines; ++i) {
            steps.push_back(ScriptedEsd::reply(rcDone, "Z LINE " + std::to_string(i) + kStatus));
        }
        steps.push_back(ScriptedEsd::reply(rcDone, kStatus));
        steps.push_back(ScriptedEsd::reply(rcDone, "S1" + kStatus));
        // The report from an earlier case is removed, so a failing case's no-file check depends on
        // that case alone.
        std::filesystem::remove(file("report.txt"));
        auto& tcp = connect(steps);
        EXPECT_EQ(tcp.ReadFiscalReportByZNo("1", "1", file("log.txt"), file("report.txt")), c.result);
        if (c.result == 0) {
            const std::string report = read("report.txt");
            // One CR LF per line, so the newline count equals the number of lines sent.
            EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), c.lines);
        } else {
            EXPECT_FALSE(exists("report.txt"));
            // The ESD read the range request, kLimit lines and the one line over the limit, and
            // nothing after it.
            EXPECT_EQ(requests().size(), static_cast<std::size_t>(1 + kLimit + 1));
        }
    }
}

}  // namespace
}  // namespace seal
