/*
 * Tests drive a running Simulator over TCP through RawClient. Each test sends framed commands and
 * checks the reply codes: 14 for an accepted request, 13 for a refusal with an error text, 18 for
 * busy, 12 for a signature, and a command field of 2 for "send the body". Each test gets a fresh
 * simulator whose state file lives in a temporary directory and whose clock is a ManualClock that
 * the test moves forward, so time-outs and 24/48-hour conditions fire without real waiting.
 * signDocument wraps the three-step signing exchange. restart() rebuilds the simulator on the same
 * state file, which is how the tests check what survives.
 */
#include "tools/esdsim/simulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/datetime.h"
#include "tests/esdsim/rawclient.h"
#include "tests/support/textsplit.h"
#include "tests/support/manualclock.h"
#include "tests/support/tempdir.h"

namespace seal::esdsim {
namespace {

using namespace std::chrono_literals;
using test::bigEndian;
using test::RawClient;
using test::ReplyFrame;

// The serial the fixture starts the simulator with. Requests that carry any other serial are
// refused with "wrong serial number".
const std::string kSerial = "ER012345678";
// 22 fields as the station hands them over: esdNo, dt and the numbers empty.
const std::string kEData = "123456789;987654321;;;;;;;173;A;15;10.00;0;0;0;0;2.40;0;0;0;12.40;EUR";

// The device's clock starts at a fixed mid-morning, far from midnight, so that
// dates and hours compared here do not depend on when the tests run.
std::chrono::system_clock::time_point testMorning() {
    return fromLocal(LocalDateTime{.year = 2024, .month = 6, .day = 12, .hour = 10, .minute = 15});
}

// Cuts or pads the text to exactly 11 bytes, since the serial field of a request has a fixed
// width. "ER012345678" is already 11 bytes and passes unchanged; "ABC" becomes "ABC" followed by
// eight NUL bytes.
std::string text11(const std::string& text) {
    std::string field = text.substr(0, 11);
    field.resize(11, '\0');
    return field;
}

// Builds the data of a sign request: a 4-byte big-endian body size, the 11-byte serial, one mode
// character and the E data. The body itself goes out later as raw bytes, and its length must equal
// bodySize. Mode '1' is accepted; '2' is refused as "bad signing mode".
std::string signRequest(std::size_t bodySize, const std::string& eData = kEData, const std::string& serial = kSerial,
                        char mode = '1') {
    return bigEndian(bodySize, 4) + text11(serial) + mode + eData;
}

// True only for exactly `length` characters, all digits or uppercase A-F. Lowercase hex fails.
bool isHex(const std::string& text, std::size_t length) {
    return text.size() == length && text.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

// Whole reply data as the library reads it ("reply text at 10, L - 4").
std::string replyText(const ReplyFrame& reply) {
    // Offsets given to text() count from the start of the frame, so offset 10 is data[0]. That is
    // also why the tests index data as offset minus 10. Passing data.size() as the length takes
    // all of the data.
    return reply.text(10, reply.data.size());
}

// The error text of a refusal ("reply text at 14, L - 11").
std::string errorText(const ReplyFrame& reply) {
    // Starts 4 bytes into the data and runs data.size() - 7 bytes, so it stops three bytes short
    // of the end. A reply with fewer than 7 data bytes gives an empty string, and an EXPECT on a
    // non-refusal then prints nothing odd.
    return reply.data.size() >= 7 ? reply.text(14, reply.data.size() - 7) : std::string();
}

// Runs one whole signing exchange on an open connection: the sign request, then the raw body, then
// the acknowledgement. It returns the signature text, or an empty string after recording a failure
// when the body gets no reply.
std::string signDocument(RawClient& client, const std::string& body = "INVOICE 15\r\nTOTAL 12.40\r\n",
                         const std::string& eData = kEData) {
    // The size comes from the body actually sent, so the device waits for exactly these bytes.
    const ReplyFrame ready = client.exchange(1, signRequest(body.size(), eData));
    EXPECT_EQ(ready.commandField, 2u) << errorText(ready);  // bytes 6..8 zero, code 2
    // The body is written without a frame head. The device counts it against the size announced in
    // the request.
    client.sendBytes(body);
    const auto signature = client.readReply();
    if (!signature) {
        ADD_FAILURE() << "no reply to the document body";
        return {};
    }
    EXPECT_EQ(signature->code, 12) << errorText(*signature);
    // Command 7 acknowledges the signature. Until it is sent, the device stays held for other
    // connections, as ASigningExchangeHoldsTheDeviceUntilAcknowledged shows.
    EXPECT_EQ(client.exchange(7).code, 14);
    return replyText(*signature);
}

// dir, clock and sim are declared in this order, so sim is destroyed first. The simulator
// therefore never outlives the clock it points to or the directory that holds its state file.
class SimulatorTest : public ::testing::Test {
protected:
    void SetUp() override { startSimulator(); }

    void startSimulator() {
        Options options;
        options.serial = kSerial;
        // The same path is used on every start, so a restarted simulator loads what the previous
        // one wrote.
        options.stateFile = dir.path() / "esd.state";
        options.clock = &clock;
        sim = std::make_unique<Simulator>(options);
        // Started before any test calls port() to connect.
        sim->start();
    }
    void restart() {
        // The old simulator is destroyed before the new one is built on the same state file.
        sim.reset();
        startSimulator();
    }

    // Each helper opens its own short-lived connection. It therefore does not disturb a signing
    // exchange running on another client.
    ReplyFrame information() { return RawClient(sim->port()).exchange(10); }
    std::string statusText() { return replyText(RawClient(sim->port()).exchange(4, text11(kSerial))); }
    std::uint8_t statusByte(int index) {
        const std::string text = statusText();
        // The status bytes are hex pairs after the '/'. Byte i is the two characters at offset 1 +
        // 2*i past the slash, so for a tail "/2040A1", index 1 reads "40" and gives 0x40.
        return static_cast<std::uint8_t>(std::stoi(text.substr(text.find('/') + 1 + 2 * index, 2), nullptr, 16));
    }
    std::string issueZ(RawClient& client) {
        // A leading "1" issues the Z report. A leading "0" only queries the open day's signature
        // count, as ZReportClosesTheDayAndStaysInFiscalMemory uses.
        const ReplyFrame reply = client.exchange(5, "1" + text11(kSerial));
        EXPECT_EQ(reply.code, 14) << errorText(reply);
        return replyText(reply);
    }

    // Moves the simulator's clock on `step` at a time until the peer closes the
    // connection; false when it stays open for 20 steps.
    bool closesAsTimeRunsOn(RawClient& client, std::chrono::milliseconds step) {
        // At most 20 steps. Each step waits up to 100 ms of real time for the close, because the
        // simulator reacts to the clock on its own thread.
        for (int i = 0; i < 20; ++i) {
            clock.advance(step);
            if (client.closedByPeer(100ms)) return true;
        }
        return false;
    }

    seal::test::TempDir dir;
    seal::test::ManualClock clock{testMorning()};
    std::unique_ptr<Simulator> sim;
};

TEST_F(SimulatorTest, InformationReplyDecodesToTheDevice) {
    const ReplyFrame info = information();
    ASSERT_EQ(info.code, 14);
    EXPECT_EQ(info.text(10, 11), kSerial);
    const LocalDateTime now = toLocal(clock.wallNow());
    // The year is packed as two BCD digits: 2024 % 100 = 24 gives (2 << 4) | 4 = 0x24. The month
    // is packed the same way, so June gives 0x06.
    EXPECT_EQ(static_cast<unsigned char>(info.data[21 - 10]), (now.year % 100 / 10) << 4 | now.year % 10);
    EXPECT_EQ(static_cast<unsigned char>(info.data[22 - 10]), (now.month / 10) << 4 | now.month % 10);
    // Offsets 27, 32 and 41 hold the open day's signature count, the total signature count and the
    // number of Z reports, as the later tests show by watching them move. All are zero on a fresh
    // device.
    EXPECT_EQ(info.text(27, 4), "0000");
    EXPECT_EQ(info.text(32, 8), "00000000");
    EXPECT_EQ(info.text(41, 4), "0000");
    EXPECT_EQ(info.text(66, 5), "01.00");
    // The byte before each 32-byte header line carries that line's attributes.
    EXPECT_EQ(static_cast<unsigned char>(info.data[71 - 10]), 0x01);  // left, normal
    EXPECT_EQ(info.text(72, 32).substr(0, 22), "SEALDESK TRAINING SHOP");
    // Becomes "001" once header lines have been written (see WrittenHeaderLinesAreReportedBack).
    EXPECT_EQ(info.text(269, 3), "000");
    // The status follows the last field: the first "/" from offset 272 on.
    const std::string tail = info.from(272);
    // Seven bytes means one '/' followed by three status bytes written as hex.
    ASSERT_EQ(tail.size(), 7u);
    EXPECT_EQ(tail[0], '/');
    EXPECT_TRUE(isHex(tail.substr(1), 6));
}

TEST_F(SimulatorTest, SigningReturnsTheSignatureTextAndAdvancesTheCounters) {
    RawClient client(sim->port());
    std::vector<std::string> signatures;
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE("document " + std::to_string(n));
        const std::string text = signDocument(client, "DOCUMENT " + std::to_string(n) + "\r\n");
        // The signature text has three '/'-separated parts: the signature line, the completed E
        // line, and six hex digits.
        const auto parts = seal::test::SplitAll(text, '/');
        ASSERT_EQ(parts.size(), 3u) << text;

        // Signature line tokens: the 40-hex signature, the 4-digit daily counter, the 9-digit
        // total counter, the date-time to the minute, and the serial.
        const auto tokens = seal::test::SplitAll(parts[0], ' ');
        ASSERT_GE(tokens.size(), 5u);
        EXPECT_TRUE(isHex(tokens[0], 40));
        // Padding by a fixed prefix only holds for one-digit n, which is all this loop uses.
        EXPECT_EQ(tokens[1], "000" + std::to_string(n));
        EXPECT_EQ(tokens[2], "00000000" + std::to_string(n));
        // The manual clock does not move during the exchange, so the stamp equals the clock's
        // current time.
        EXPECT_EQ(tokens[3], formatDateTime(DateTimeFormat::Minutes10, clock.wallNow()));
        EXPECT_EQ(tokens[4], kSerial);

        // The device fills the empty fields it was sent (serial, date-time, counters) and appends
        // the signature. The 22 fields sent therefore come back as 23.
        const auto e = seal::test::SplitAll(parts[1], ';');
        ASSERT_EQ(e.size(), 23u);
        EXPECT_EQ(e[0], "123456789");
        EXPECT_EQ(e[2], kSerial);
        EXPECT_EQ(e[4], tokens[3]);
        EXPECT_EQ(e[5], std::to_string(n));
        EXPECT_EQ(e[6], std::to_string(n));
        // Stays "0001" for both documents, which share one open day.
        EXPECT_EQ(e[7], "0001");
        EXPECT_EQ(e[8], "173");
        EXPECT_EQ(e[20], "12.40");
        EXPECT_EQ(e[21], "EUR");
        EXPECT_EQ(e[22], tokens[0]);

        EXPECT_TRUE(isHex(parts[2], 6));
        signatures.push_back(tokens[0]);
    }
    // Different bodies give different signatures.
    EXPECT_NE(signatures[0], signatures[1]);

    const ReplyFrame info = information();
    EXPECT_EQ(info.text(27, 4), "0002");
    EXPECT_EQ(info.text(32, 8), "00000002");
    std::string last;
    // Offsets 46 to 65 hold the last signature as 20 raw bytes. Written as uppercase hex, they
    // must equal the 40-character text of the second signature.
    for (int i = 0; i < 20; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned char>(info.data[46 - 10 + i]));
        last += pair;
    }
    EXPECT_EQ(last, signatures[1]);
    EXPECT_EQ(statusText().substr(0, 10), "0000020001");
    EXPECT_EQ(statusByte(0) & 0x20, 0x20);  // a slip issued since the last Z
}

TEST_F(SimulatorTest, ZReportClosesTheDayAndStaysInFiscalMemory) {
    RawClient client(sim->port());
    signDocument(client);
    signDocument(client);
    // The query form of command 5 reports the open day's signature count at offset 10: two
    // documents signed.
    EXPECT_EQ(client.exchange(5, "0" + text11(kSerial)).text(10, 4), "0002");

    // The Z reply is a record of five ';'-separated fields, then '/', then six hex digits.
    const auto parts = seal::test::SplitAll(issueZ(client), '/');
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_TRUE(isHex(parts[1], 6));
    const auto z = seal::test::SplitAll(parts[0], ';');
    ASSERT_EQ(z.size(), 5u);
    EXPECT_EQ(z[0], kSerial);
    EXPECT_EQ(z[1], formatDateTime(DateTimeFormat::Minutes10, clock.wallNow()));
    EXPECT_EQ(z[2], "0001");
    EXPECT_FALSE(z[3].empty());
    EXPECT_TRUE(isHex(z[4], 40));

    // Issuing the Z emptied the open day, so the count query now answers 0000.
    EXPECT_EQ(client.exchange(5, "0" + text11(kSerial)).text(10, 4), "0000");
    EXPECT_EQ(statusText().substr(0, 11), "00000000020");  // no signature, day 2, Z delivered
    const ReplyFrame info = information();
    EXPECT_EQ(info.text(27, 4), "0000");
    // The total count survives the Z, while the daily count went back to zero and the Z count rose
    // to 1.
    EXPECT_EQ(info.text(32, 8), "00000002");
    EXPECT_EQ(info.text(41, 4), "0001");

    // The lost-Z reply repeats the record and adds the day's signature count.
    const auto lost = seal::test::SplitAll(seal::test::SplitAll(replyText(client.exchange(6, "20001")), '/')[0], ';');
    ASSERT_EQ(lost.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(lost.begin(), lost.begin() + 5), z);
    EXPECT_EQ(lost[5], "0002");

    // Only Z 0001 exists, so asking for 0002 is refused with a text naming the number.
    const ReplyFrame missing = client.exchange(6, "20002");
    EXPECT_EQ(missing.code, 13);
    EXPECT_EQ(errorText(missing), "Z report 0002 not in fiscal memory");
}

TEST_F(SimulatorTest, LostBFileGivesTheSignatureOfADocumentOfTheOpenDay) {
    RawClient client(sim->port());
    signDocument(client);
    const std::string second = signDocument(client);

    // Command 23 takes a 2-byte big-endian document number within the open day. Document 2 is the
    // second one signed.
    const ReplyFrame lost = client.exchange(23, bigEndian(2, 2));
    ASSERT_EQ(lost.code, 14);
    const auto lostParts = seal::test::SplitAll(replyText(lost), '/');
    const auto signedParts = seal::test::SplitAll(second, '/');
    ASSERT_EQ(lostParts.size(), 3u);
    // Only the signature line and the E line are compared; the six trailing hex digits are left
    // unchecked.
    EXPECT_EQ(lostParts[0], signedParts[0]);
    EXPECT_EQ(lostParts[1], signedParts[1]);

    // Number 3 was never signed, and after the Z the open day is empty, so even document 1 is
    // refused.
    EXPECT_EQ(client.exchange(23, bigEndian(3, 2)).code, 13);
    issueZ(client);
    EXPECT_EQ(client.exchange(23, bigEndian(1, 2)).code, 13);
}

TEST_F(SimulatorTest, RestartedSimulatorKeepsItsFiscalMemory) {
    std::string zRecord;
    std::string openSignature;
    {
        RawClient client(sim->port());
        signDocument(client);
        signDocument(client);
        // The client goes out of scope before restart(), so no connection is left open to the
        // destroyed simulator.
        zRecord = seal::test::SplitAll(issueZ(client), '/')[0];
        openSignature = seal::test::SplitAll(signDocument(client), '/')[0];
    }
    restart();

    const ReplyFrame info = information();
    // After restarting: one document in the open day, three in total, one Z report.
    EXPECT_EQ(info.text(27, 4), "0001");
    EXPECT_EQ(info.text(32, 8), "00000003");
    EXPECT_EQ(info.text(41, 4), "0001");
    RawClient client(sim->port());
    // The lost Z reply after the restart equals the record from before it, plus ";0002" for the
    // two documents of that day.
    EXPECT_EQ(seal::test::SplitAll(replyText(client.exchange(6, "20001")), '/')[0], zRecord + ";0002");
    EXPECT_EQ(seal::test::SplitAll(replyText(client.exchange(23, bigEndian(1, 2))), '/')[0], openSignature);

    // Numbering continues from the persisted counters: daily 0002 and total 000000004.
    const auto next = seal::test::SplitAll(seal::test::SplitAll(signDocument(client), '/')[0], ' ');
    EXPECT_EQ(next[1], "0002");
    EXPECT_EQ(next[2], "000000004");
}

TEST_F(SimulatorTest, FaultSwitchesProduceTheirReplies) {
    // The cases cover three outcomes: a reply, no reply within 300 ms, or the peer closing the
    // connection.
    enum class Outcome { Reply, NoReply, Closed };
    struct Case {
        const char* name;
        std::function<void(Simulator&)> arm;
        Outcome outcome;
        int code;              // of the first reply
        std::string text;      // its error text
        // codeAfter is the code expected when the same status request is sent again on the same
        // connection. It matters only for Outcome::Reply.
        int codeAfter;         // of the same request sent again (0: not sent)
    };
    const std::vector<Case> cases = {
        {"busy once", [](Simulator& s) { s.setBusy(1); }, Outcome::Reply, 18, "ESD busy", 14},
        {"busy aimed at another command", [](Simulator& s) { s.setBusy(3, kZReport); }, Outcome::Reply, 14, "", 14},
        {"refusal until cleared", [](Simulator& s) { s.setRefusal("SERVICE MODE"); }, Outcome::Reply, 13,
         "SERVICE MODE", 13},
        {"refusal for one reply", [](Simulator& s) { s.setRefusal("SERVICE MODE", 1); }, Outcome::Reply, 13,
         "SERVICE MODE", 14},
        {"dropped connection", [](Simulator& s) { s.setDrop(1); }, Outcome::Closed, 0, "", 0},
        {"silence", [](Simulator& s) { s.setSilent(true); }, Outcome::NoReply, 0, "", 0},
        {"latency", [](Simulator& s) { s.setLatency(20ms); }, Outcome::Reply, 14, "", 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before each case, so a refusal without a count or the silence switch cannot leak
        // into the next case.
        sim->clearFaults();
        c.arm(*sim);
        RawClient client(sim->port());
        client.sendFrame(kStatus, text11(kSerial));
        switch (c.outcome) {
        case Outcome::Closed:
            EXPECT_TRUE(client.closedByPeer());
            break;
        case Outcome::NoReply:
            // 300 ms of real time is long enough for a reply to show if one were coming.
            EXPECT_FALSE(client.readReply(300ms).has_value());
            break;
        case Outcome::Reply: {
            const auto reply = client.readReply();
            ASSERT_TRUE(reply.has_value());
            EXPECT_EQ(reply->code, c.code);
            if (!c.text.empty()) {
                EXPECT_EQ(errorText(*reply), c.text);
            }
            // This is the reply to the repeated request. "busy once" and "refusal for one reply"
            // show their counts running out here, while the uncounted refusal still answers 13.
            EXPECT_EQ(client.exchange(kStatus, text11(kSerial)).code, c.codeAfter);
            break;
        }
        }
    }
    sim->clearFaults();
    // A fresh connection after clearing shows that no switch lingers.
    EXPECT_EQ(RawClient(sim->port()).exchange(kStatus, text11(kSerial)).code, 14);
}

TEST_F(SimulatorTest, DeviceConditionsShowInTheStatusAndRefuseWhatTheyBlock) {
    struct Case {
        const char* name;
        std::function<void(Simulator&, bool)> set;
        int statusIndex;
        std::uint8_t bit;
        std::uint32_t command;  // a request the condition refuses
        std::string data;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"paper out", [](Simulator& s, bool on) { s.setPaperOut(on); }, 1, 0x02, kZReport, "1" + text11(kSerial),
         "printer out of paper"},
        {"fatal error", [](Simulator& s, bool on) { s.setFatalError(on); }, 1, 0x08, kSign, signRequest(5),
         "fatal error present"},
        {"24 hours", [](Simulator& s, bool on) { s.setExpired24h(on); }, 1, 0x01, kSign, signRequest(5),
         "24 hours since the first signature, issue the Z report"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set(*sim, true);
        // Each condition raises its own bit in status byte 1: 0x02 for paper out, 0x08 for a fatal
        // error, 0x01 for 24 hours.
        EXPECT_EQ(statusByte(c.statusIndex) & c.bit, c.bit);
        const ReplyFrame refused = RawClient(sim->port()).exchange(c.command, c.data);
        EXPECT_EQ(refused.code, 13);
        EXPECT_EQ(errorText(refused), c.text);
        // Switching the condition off clears the bit again before the next case.
        c.set(*sim, false);
        EXPECT_EQ(statusByte(c.statusIndex) & c.bit, 0);
    }
    // None of the refused requests counted a signature.
    EXPECT_EQ(information().text(27, 4), "0000");  // nothing was signed or closed

    sim->setPreviousZ(true);
    // The previous-Z flag shows as character 10 of the status text.
    EXPECT_EQ(statusText()[10], '1');
}

TEST_F(SimulatorTest, TheDeviceClockRaisesThe24HourAnd48HourConditions) {
    // The temporary client is destroyed at the end of this statement, so the first signature is
    // made and its connection closed before the clock moves.
    signDocument(*std::make_unique<RawClient>(sim->port()));
    clock.advance(24h);
    EXPECT_EQ(statusByte(1) & 0x01, 0x01);
    // A connection idle for a day is closed by the device: a new one for each day.
    RawClient client(sim->port());
    // A day after the first signature, signing is refused until the Z report is issued.
    EXPECT_EQ(client.exchange(kSign, signRequest(5)).code, 13);
    issueZ(client);  // closing the day ends the condition
    EXPECT_EQ(statusByte(1) & 0x01, 0);

    // 48 hours after the Z, the status text carries a ddmmyyyyhhmm stamp at characters 11 to 22.
    // The clock was advanced by 24h and then 48h from 12 June 2024 10:15, so it reads 15 June 2024
    // 10:15 and the expected stamp is "150620241015".
    clock.advance(48h);
    RawClient nextClient(sim->port());
    const std::string stamp = statusText().substr(11, 12);
    const LocalDateTime now = toLocal(clock.wallNow());
    char expected[16];
    std::snprintf(expected, sizeof expected, "%02d%02d%04d%02d%02d", now.day, now.month, now.year, now.hour,
                  now.minute);
    EXPECT_EQ(stamp, expected);
    // Signing stays refused until the clock is confirmed with the 48-hour warning command. That
    // command clears the stamp to zeros and lets the next signature through.
    EXPECT_EQ(errorText(nextClient.exchange(kSign, signRequest(5))), "48 hours since the last Z, confirm the clock");
    EXPECT_EQ(nextClient.exchange(kWarning48h, "1").code, 14);
    EXPECT_EQ(statusText().substr(11, 12), "000000000000");
    signDocument(nextClient);
}

TEST_F(SimulatorTest, BadRequestsAreRefusedWithAnErrorText) {
    const std::string wrongSerial = "ER000000000";
    struct Case {
        std::uint32_t command;
        std::string data;
        std::string text;
    };
    // Every case runs on one connection, which also shows that a refusal leaves the connection
    // usable for the next request.
    const std::vector<Case> cases = {
        {kStatus, text11(wrongSerial), "wrong serial number"},
        {kZReport, "1" + text11(wrongSerial), "wrong serial number"},
        {kSign, signRequest(5, kEData, wrongSerial), "wrong serial number"},
        {kSign, signRequest(5, kEData, kSerial, '2'), "bad signing mode"},
        {kSign, signRequest(0), "bad document size"},
        {kSign, signRequest(5, kEData.substr(0, kEData.rfind(';'))), "E data has 21 fields, not 22"},
        {kSign, signRequest(5, "123456789;987654321;;;;;;;173;A;15;10,00;0;0;0;0;2.40;0;0;0;12.40;EUR"),
         "E field 12 is not an amount"},
        {kSign, signRequest(5, "123456789;987654321;;;;;;;173;A/B;15;10.00;0;0;0;0;2.40;0;0;0;12.40;EUR"),
         "E data holds a control character or '/'"},
        {kSign, signRequest(5, kEData + std::string(500, 'X')), "E data too long"},
        {kEndSign, "", "no signature to acknowledge"},
        {99, "", "unknown command 99"},
        {kXReport, "0000FFFF", "bad X report range"},
        {kReports, "200A1", "bad Z number"},
        {kReports, "11320124010124", "bad date"},
        {kLostBFile, bigEndian(1, 2), "document 1 not in the open day"},
        {kClock, "1991399010124", "bad date-time"},
        {kFinancialReport, std::string(91, '\0'), "financial report data too short"},
        {kReprintZ, "000010009", "no Z report in range"},
    };
    RawClient client(sim->port());
    for (const Case& c : cases) {
        SCOPED_TRACE("command " + std::to_string(c.command) + ": " + c.text);
        const ReplyFrame reply = client.exchange(c.command, c.data);
        EXPECT_EQ(reply.code, 13);
        EXPECT_EQ(errorText(reply), c.text);
    }
    // None of the refused requests was counted as a signature.
    EXPECT_EQ(information().text(27, 4), "0000");
}

TEST_F(SimulatorTest, FrameBoundsAreKept) {
    {
        // A frame longer than the device's buffer is read away and refused; the
        // connection goes on with the next frame.
        RawClient client(sim->port());
        // 3000 bytes exceed the device's buffer. The whole frame is read and refused, so the next
        // frame on the same connection is answered.
        const ReplyFrame refused = client.exchange(kInformation, std::string(3000, 'A'));
        EXPECT_EQ(refused.code, 13);
        EXPECT_EQ(errorText(refused), "frame too long");
        EXPECT_EQ(client.exchange(kInformation).code, 14);
    }
    {
        // A frame that arrives in pieces is still one frame.
        RawClient client(sim->port());
        // The splits after bytes 3 and 8 both fall inside the 10-byte frame head.
        const std::string whole = test::frame(kStatus, text11(kSerial));
        client.sendBytes(whole.substr(0, 3));
        client.sendBytes(whole.substr(3, 5));
        client.sendBytes(whole.substr(8));
        const auto reply = client.readReply();
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->code, 14);
    }
    struct Broken {
        const char* name;
        std::string bytes;
    };
    // Both broken heads get the same refusal and then the connection is closed, unlike the
    // over-long frame above, which left it open.
    const std::vector<Broken> broken = {
        {"wrong head bytes", std::string("\x03\x01\x00\x00\x00\x04\x00\x00\x00\x0A", 10)},
        {"length below the command code", std::string("\x02\x01\x00\x00\x00\x02", 6)},
    };
    for (const Broken& b : broken) {
        SCOPED_TRACE(b.name);
        RawClient client(sim->port());
        client.sendBytes(b.bytes);
        const auto reply = client.readReply();
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->code, 13);
        EXPECT_EQ(errorText(*reply), "bad frame head");
        EXPECT_TRUE(client.closedByPeer());
    }
}

TEST_F(SimulatorTest, ASigningExchangeHoldsTheDeviceUntilAcknowledged) {
    RawClient signer(sim->port());
    RawClient other(sim->port());
    const std::string body = "DOCUMENT";
    // The signer now owns the device until it acknowledges. Status byte 0 shows 0x08 while the
    // body is awaited.
    ASSERT_EQ(signer.exchange(kSign, signRequest(body.size())).code, 2);
    EXPECT_EQ(statusByte(0) & 0x08, 0x08);
    EXPECT_EQ(other.exchange(kZReport, "1" + text11(kSerial)).code, 18);
    EXPECT_EQ(other.exchange(kSign, signRequest(body.size())).code, 18);

    signer.sendBytes(body);
    ASSERT_EQ(signer.readReply()->code, 12);
    // Once signed, bit 0x40 shows an unacknowledged signature, and other connections still get
    // busy (18).
    EXPECT_EQ(statusByte(0) & 0x40, 0x40);
    EXPECT_EQ(other.exchange(kZReport, "1" + text11(kSerial)).code, 18);
    EXPECT_EQ(signer.exchange(kEndSign).code, 14);
    // Only the acknowledgement frees the device for the other connection.
    EXPECT_EQ(other.exchange(kZReport, "1" + text11(kSerial)).code, 14);
}

TEST_F(SimulatorTest, FaultsAimedAtTheDocumentBodyLeaveNothingSigned) {
    RawClient client(sim->port());
    // The refusal fires once, and only on the document body, so the sign request itself is still
    // accepted with 2.
    sim->setRefusal("DOCUMENT REJECTED", 1, kDocumentBody);
    const std::string body = "DOCUMENT";
    ASSERT_EQ(client.exchange(kSign, signRequest(body.size())).code, 2);
    client.sendBytes(body);
    const auto refused = client.readReply();
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->code, 13);
    EXPECT_EQ(errorText(*refused), "DOCUMENT REJECTED");
    // Nothing was counted for the refused body, so the next document is again number 0001 of the
    // day.
    EXPECT_EQ(information().text(27, 4), "0000");
    EXPECT_EQ(seal::test::SplitAll(signDocument(client), ' ')[1], "0001");
}

TEST_F(SimulatorTest, TheFiscalMemoryReportReadsLineByLine) {
    RawClient client(sim->port());
    signDocument(client);
    const auto z1 = seal::test::SplitAll(seal::test::SplitAll(issueZ(client), '/')[0], ';');
    // The second Z closes a day without documents; the report range therefore spans two Z records.
    const auto z2 = seal::test::SplitAll(seal::test::SplitAll(issueZ(client), '/')[0], ';');

    // The range 0001 to 0009 is clipped to the Z reports that exist: first 0001, last 0002.
    const ReplyFrame range = client.exchange(kReports, "0000010009");
    EXPECT_EQ(range.text(10, 4) + range.text(14, 4), "00010002");

    std::vector<std::string> lines;
    // The first request uses flag "0" and each later one "1". A reply with 7 or fewer data bytes
    // ends the report. The 20-line limit stops a device that never ends it.
    for (std::string flag = "0";; flag = "1") {
        const ReplyFrame line = client.exchange(kReportLines, flag + "00010002");
        ASSERT_EQ(line.code, 14);
        if (line.data.size() <= 7) break;  // L <= 11 ends the report
        lines.push_back(line.text(10, line.data.size() - 7));
        ASSERT_LT(lines.size(), 20u);
    }
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines.front(), "FISCAL MEMORY REPORT " + kSerial);
    EXPECT_EQ(lines.back(), "END OF REPORT");

    const ReplyFrame signatures = client.exchange(kReportSignatures, "00010002");
    const auto pieces = seal::test::SplitAll(signatures.text(10, signatures.data.size() - 7), '/');
    ASSERT_EQ(pieces.size(), 2u);
    // Each '/'-separated piece begins with the 40-hex signature of the matching Z record.
    EXPECT_EQ(seal::test::SplitAll(pieces[0], ' ')[0], z1[4]);
    EXPECT_EQ(seal::test::SplitAll(pieces[1], ' ')[0], z2[4]);

    const ReplyFrame empty = client.exchange(kReports, "0000050009");
    // A range beyond the last Z report comes back with first greater than last, which marks it as
    // empty.
    EXPECT_GT(std::stoi(empty.text(10, 4)), std::stoi(empty.text(14, 4)));
    const std::string today = formatDateTime(DateTimeFormat::Minutes10, clock.wallNow());
    // Minutes10 begins yymmdd, so the pieces are reversed: "240612…" gives "12" + "06" + "24" =
    // "120624".
    const std::string ddmmyy = today.substr(4, 2) + today.substr(2, 2) + today.substr(0, 2);
    // The "01" form selects by a from-to date. Both Z reports of today fall inside it.
    const ReplyFrame byDate = client.exchange(kReports, "01" + ddmmyy + ddmmyy);
    EXPECT_EQ(byDate.text(10, 4) + byDate.text(14, 4), "00010002");
}

TEST_F(SimulatorTest, TheClockIsSetAndNeverRunsBeforeTheLastRecord) {
    RawClient client(sim->port());
    // The "0" form reads the device clock as 12 characters in EsdClock format.
    EXPECT_EQ(client.exchange(kClock, "0").text(10, 12), formatDateTime(DateTimeFormat::EsdClock, clock.wallNow()));

    const std::string tomorrow = formatDateTime(DateTimeFormat::EsdClock, clock.wallNow() + 24h);
    EXPECT_EQ(client.exchange(kClock, "1" + tomorrow).code, 14);
    EXPECT_EQ(client.exchange(kClock, "0").text(10, 12), tomorrow);

    // The document is stamped with the device's time, which is now tomorrow. Setting the clock
    // back to today is therefore refused.
    signDocument(client);
    const std::string today = formatDateTime(DateTimeFormat::EsdClock, clock.wallNow());
    EXPECT_EQ(errorText(client.exchange(kClock, "1" + today)), "date-time before the last fiscal record");

    restart();  // the offset is part of the device
    // The manual clock has not moved, yet the device still reads tomorrow, so the offset came back
    // from the state file.
    EXPECT_EQ(RawClient(sim->port()).exchange(kClock, "0").text(10, 12), tomorrow);
}

TEST_F(SimulatorTest, WrittenHeaderLinesAreReportedBack) {
    std::string data;
    // Six header lines, each one attribute byte followed by 32 bytes of NUL-padded text: 198 bytes
    // of data.
    for (int i = 0; i < 6; ++i) {
        data += static_cast<char>(i == 0 ? 0x21 : 0x00);  // right aligned, bold
        std::string line = i == 0 ? std::string(32, 'H') : "LINE " + std::to_string(i + 1);
        line.resize(32, '\0');
        data += line;
    }
    EXPECT_EQ(RawClient(sim->port()).exchange(kWriteHeader, data).code, 14);
    restart();
    const ReplyFrame info = information();
    EXPECT_EQ(static_cast<unsigned char>(info.data[71 - 10]), 0x21);
    EXPECT_EQ(info.text(72, 32), std::string(32, 'H'));
    EXPECT_EQ(info.text(72 + 33, 6), "LINE 2");
    EXPECT_EQ(info.text(269, 3), "001");
}

TEST_F(SimulatorTest, SignedDocumentsAreListedInOrderAcrossDaysAndRestarts) {
    std::vector<std::string> eLines;
    {
        RawClient client(sim->port());
        for (int n = 1; n <= 3; ++n) {
            eLines.push_back(seal::test::SplitAll(signDocument(client, "DOC " + std::to_string(n) + "\r\n"), '/')[1]);
            // The Z comes after the second document, so the third document belongs to day 2.
            if (n == 2) issueZ(client);
        }
    }
    restart();

    const std::vector<SignedEntry> listed = sim->signedDocuments();
    ASSERT_EQ(listed.size(), 3u);
    const struct {
        int z, daily;
        long long total;
    } expected[] = {{1, 1, 1}, {1, 2, 2}, {2, 1, 3}};
    for (std::size_t i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(listed[i].z, expected[i].z);
        EXPECT_EQ(listed[i].daily, expected[i].daily);
        EXPECT_EQ(listed[i].total, expected[i].total);
        EXPECT_EQ(listed[i].eLine, eLines[i]);
    }
    // Formatted as Z number, daily number, total number, then the E line.
    EXPECT_EQ(formatSignedEntry(listed[2]), "0002 0001 000000003 " + eLines[2]);
}

TEST_F(SimulatorTest, AStateFileFromBeforeClosedDaysKeptTheirDocumentsStillLoads) {
    std::string openDayELine;
    {
        RawClient client(sim->port());
        signDocument(client);
        issueZ(client);
        openDayELine = seal::test::SplitAll(signDocument(client), '/')[1];
    }
    sim.reset();
    std::string older;
    // Dropping every "z-doc " line yields a state file without the documents of closed days.
    for (const std::string& line : seal::test::SplitAll(seal::test::TempDir::read(dir.path() / "esd.state"), '\n')) {
        // SplitAll drops the separators, so each kept line gets its newline back.
        if (!line.starts_with("z-doc ")) older += line + "\n";
    }
    dir.write("esd.state", older);
    startSimulator();

    const std::vector<SignedEntry> listed = sim->signedDocuments();
    // The loader accepts the file without those lines. The closed day then lists nothing, but its
    // Z is still counted.
    ASSERT_EQ(listed.size(), 1u) << "the closed day lists no documents";
    EXPECT_EQ(listed[0].z, 2);
    EXPECT_EQ(listed[0].eLine, openDayELine);
    EXPECT_EQ(information().text(41, 4), "0001");
}

// ---------------------------------------------------------------- misbehaving clients

TEST_F(SimulatorTest, IdleConnectionsNeverLockANewcomerOut) {
    std::vector<std::unique_ptr<RawClient>> idle;
    // Twenty connections that never send anything.
    for (int i = 0; i < 20; ++i) {
        idle.push_back(std::make_unique<RawClient>(sim->port()));
    }
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        RawClient newcomer(sim->port());
        newcomer.sendFrame(kInformation);
        const auto reply = newcomer.readReply();
        // Each newcomer must still be served while all the idle connections stay open.
        ASSERT_TRUE(reply.has_value()) << "an idle connection made room";
        EXPECT_EQ(reply->code, 14);
    }
}

TEST_F(SimulatorTest, AConnectionThatStallsIsClosedOnTheSimulatorsClock) {
    const std::string status = test::frame(kStatus, text11(kSerial));
    struct Case {
        const char* name;
        std::function<void(RawClient&)> stall;  // after one whole exchange
        std::chrono::milliseconds timeout;
    };
    const std::vector<Case> cases = {
        {"idle between frames", [](RawClient&) {}, Simulator::kIdleTimeout},
        {"head begun", [&](RawClient& c) { c.sendBytes(status.substr(0, 3)); }, Simulator::kRequestTimeout},
        {"data cut short", [&](RawClient& c) { c.sendBytes(status.substr(0, status.size() - 2)); },
         Simulator::kRequestTimeout},
        {"document body cut short",
         [](RawClient& c) {
             // 26 bytes are announced but only "INVOICE" (7 bytes) is sent, leaving the body
             // unfinished.
             EXPECT_EQ(c.exchange(kSign, signRequest(26)).commandField, 2u);
             c.sendBytes("INVOICE");
         },
         Simulator::kRequestTimeout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(sim->port());
        EXPECT_EQ(client.exchange(kStatus, text11(kSerial)).code, 14);
        c.stall(client);
        // One second short of the time-out the connection must still be open. Stepping one second
        // at a time must then close it.
        clock.advance(c.timeout - 1s);
        EXPECT_FALSE(client.closedByPeer(200ms)) << "closed before its time-out";
        EXPECT_TRUE(closesAsTimeRunsOn(client, 1s));
    }
}

TEST_F(SimulatorTest, AStalledSigningHoldsTheDeviceOnlyUntilItsTimeOut) {
    const std::string body = "INVOICE 15\r\nTOTAL 12.40\r\n";
    struct Case {
        const char* name;
        std::function<void(RawClient&)> stall;
    };
    const std::vector<Case> cases = {
        {"body sent a byte at a time",
         [&](RawClient& c) {
             EXPECT_EQ(c.exchange(kSign, signRequest(body.size())).commandField, 2u);
             c.sendBytes(body.substr(0, 1));
             c.sendBytes(body.substr(1, 1));
         }},
        {"signature never acknowledged",
         [&](RawClient& c) {
             EXPECT_EQ(c.exchange(kSign, signRequest(body.size())).commandField, 2u);
             c.sendBytes(body);
             EXPECT_EQ(c.readReply()->code, 12);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient staller(sim->port());
        c.stall(staller);
        RawClient other(sim->port());
        // While the staller's exchange is young, another connection is told busy.
        EXPECT_EQ(other.exchange(kSign, signRequest(body.size())).code, 18) << "held while the exchange is young";

        // After kExchangeTimeout on the device clock, the stalled exchange no longer holds the
        // device, and the other connection can complete a full signing.
        clock.advance(kExchangeTimeout);
        const ReplyFrame ready = other.exchange(kSign, signRequest(body.size()));
        EXPECT_EQ(ready.commandField, 2u) << errorText(ready);
        other.sendBytes(body);
        EXPECT_EQ(other.readReply()->code, 12);
        EXPECT_EQ(other.exchange(kEndSign).code, 14);
    }
}

}  // namespace
}  // namespace seal::esdsim
