// The simulator's ways in besides its TCP server: the in-process channel
// (fault switches, conversations, bad requests) and the link listeners on UDP
// and on a pseudo-terminal, spoken to with link frames written here.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/esdsim/linkclient.h"
#include "tests/esdsim/rawclient.h"
#include "tests/support/manualclock.h"
#include "tests/support/tempdir.h"
#include "tools/esdsim/linkframe.h"
#include "tools/esdsim/simulator.h"

namespace seal::esdsim {
namespace {

using namespace std::chrono_literals;
using test::bigEndian;
using test::Bytes;
using test::bytesOf;
using test::ReplyFrame;
using test::textOf;

const std::string kSerial = "ER012345678";
const std::string kEData = "123456789;987654321;;;;;;;173;A;15;10.00;0;0;0;0;2.40;0;0;0;12.40;EUR";
constexpr std::uint32_t kItem = test::kLinkItem;

std::string text11(const std::string& text) {
    std::string field = text.substr(0, 11);
    field.resize(11, '\0');
    return field;
}

std::string signRequest(std::size_t bodySize) {
    return bigEndian(bodySize, 4) + text11(kSerial) + '1' + kEData;
}

std::string errorText(const ReplyFrame& reply) {
    return reply.data.size() >= 7 ? reply.text(14, reply.data.size() - 7) : std::string();
}

// The reply frame an answering link frame carries.
ReplyFrame carried(const LinkFrame& answer) {
    const auto reply = test::parseReply(textOf(answer.data));
    if (!reply) {
        ADD_FAILURE() << "the answer carries no reply frame (" << answer.data.size() << " bytes)";
        return {};
    }
    return *reply;
}

// A frame whose data no longer matches its CRC.
Bytes damagedFrame(std::uint16_t packet) {
    Bytes frame = buildLinkFrame(kSerial, kItem | packet, static_cast<std::uint8_t>(packet),
                                 bytesOf(test::frame(kInformation, "")));
    frame.back() ^= 0xFF;
    return frame;
}

class SimulatorWays : public ::testing::Test {
protected:
    void SetUp() override {
        Options options;
        options.serial = kSerial;
        options.stateFile = dir.path() / "esd.state";
        options.clock = &clock;
        options.linkUdpAddress = "127.0.0.1";
        options.linkPty = true;
        sim = std::make_unique<Simulator>(options);
        sim->start();
    }

    seal::test::TempDir dir;
    seal::test::ManualClock clock;
    std::unique_ptr<Simulator> sim;
};

// ---------------------------------------------------------------- channel

TEST_F(SimulatorWays, ChannelFaultSwitchesActAsOverTcp) {
    struct Case {
        const char* name;
        std::function<void(Simulator&)> arm;
        bool replies;
        bool closed;
        int code;          // of the reply
        std::string text;  // its error text
        int codeAfter;     // of the same request sent again (0: not sent)
    };
    const std::vector<Case> cases = {
        {"busy once", [](Simulator& s) { s.setBusy(1); }, true, false, 18, "ESD busy", 14},
        {"refusal for one reply", [](Simulator& s) { s.setRefusal("SERVICE MODE", 1); }, true, false, 13,
         "SERVICE MODE", 14},
        {"refusal aimed at another command", [](Simulator& s) { s.setRefusal("NO", 1, kZReport); }, true, false, 14,
         "", 14},
        {"dropped", [](Simulator& s) { s.setDrop(1); }, false, true, 0, "", 14},
        {"silence", [](Simulator& s) { s.setSilent(true); }, false, false, 0, "", 0},
        {"latency", [](Simulator& s) { s.setLatency(20ms); }, true, false, 14, "", 14},
    };
    const std::string status = test::frame(kStatus, text11(kSerial));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim->clearFaults();
        c.arm(*sim);
        Simulator::Channel channel(*sim);
        const Answer answer = channel.exchange(status);
        EXPECT_EQ(answer.closed, c.closed);
        ASSERT_EQ(answer.reply.has_value(), c.replies);
        if (answer.reply) {
            const auto reply = test::parseReply(*answer.reply);
            ASSERT_TRUE(reply.has_value());
            EXPECT_EQ(reply->code, c.code);
            if (!c.text.empty()) {
                EXPECT_EQ(errorText(*reply), c.text);
            }
        }
        if (c.codeAfter != 0) {
            const Answer again = channel.exchange(status);
            ASSERT_TRUE(again.reply.has_value());
            EXPECT_EQ(test::parseReply(*again.reply)->code, c.codeAfter);
        }
    }
}

TEST_F(SimulatorWays, ChannelCarriesASigningAcrossItsRequests) {
    const std::string body = "INVOICE 15\r\nTOTAL 12.40\r\n";
    auto signer = std::make_unique<Simulator::Channel>(*sim);
    Simulator::Channel other(*sim);
    const auto code = [](Simulator::Channel& channel, const std::string& request) {
        const Answer answer = channel.exchange(request);
        return answer.reply ? static_cast<int>(test::parseReply(*answer.reply)->code) : -1;
    };
    ASSERT_EQ(code(*signer, test::frame(kSign, signRequest(body.size()))), 2);
    EXPECT_EQ(signer->expectedBody(), body.size());
    EXPECT_EQ(other.expectedBody(), 0u);
    // The device belongs to the signing conversation until it ends.
    EXPECT_EQ(code(other, test::frame(kZReport, "1" + text11(kSerial))), 18);
    EXPECT_EQ(code(*signer, body), 12);
    EXPECT_EQ(code(*signer, test::frame(kEndSign, "")), 14);
    EXPECT_EQ(sim->snapshot().dailySignatures, 1);

    // A conversation that ends inside a signing frees the device.
    ASSERT_EQ(code(*signer, test::frame(kSign, signRequest(body.size()))), 2);
    signer.reset();
    EXPECT_EQ(code(other, test::frame(kZReport, "1" + text11(kSerial))), 14);
    EXPECT_EQ(sim->snapshot().closedDays, 1);
}

TEST_F(SimulatorWays, ChannelRefusesRequestsItCannotTake) {
    struct Case {
        const char* name;
        std::string request;
        bool replies;
        std::string text;
        bool closed;
    };
    const std::vector<Case> cases = {
        {"wrong head bytes", std::string("\x03\x01\x00\x00\x00\x04\x00\x00\x00\x0A", 10), true, "bad frame head",
         true},
        {"length below the command code", std::string("\x02\x01\x00\x00\x00\x02", 6), true, "bad frame head", true},
        {"fewer bytes than a head", std::string("\x02\x01", 2), true, "bad frame head", true},
        {"frame too long", test::frame(kInformation, std::string(3000, 'A')), true, "frame too long", false},
        {"shorter than its length", test::frame(kStatus, text11(kSerial)).substr(0, 12), false, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Simulator::Channel channel(*sim);
        const Answer answer = channel.exchange(c.request);
        EXPECT_EQ(answer.closed, c.closed);
        ASSERT_EQ(answer.reply.has_value(), c.replies);
        if (answer.reply) {
            const auto reply = test::parseReply(*answer.reply);
            ASSERT_TRUE(reply.has_value());
            EXPECT_EQ(reply->code, 13);
            EXPECT_EQ(errorText(*reply), c.text);
        }
        // The channel goes on with the next request, in a new conversation when closed.
        const Answer next = channel.exchange(test::frame(kInformation, ""));
        ASSERT_TRUE(next.reply.has_value());
        EXPECT_EQ(test::parseReply(*next.reply)->code, 14);
    }
}

// ---------------------------------------------------------------- link on UDP

TEST_F(SimulatorWays, UdpLinkCarriesCommandFramesAndDocumentBodiesInBlocks) {
    ASSERT_NE(sim->linkUdpPort(), 0);
    test::LinkUdpClient station(sim->linkUdpPort(), kSerial);

    const auto status = station.block(3, test::frame(kStatus, text11(kSerial)));
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->command, kLinkAccepted);
    EXPECT_EQ(status->packageNo, 3);
    EXPECT_EQ(status->ecrNo, kSerial);
    EXPECT_EQ(carried(*status).code, 14);

    // A body longer than one block: the first block is taken without a reply
    // frame, the last one brings the signature.
    std::string body;
    while (body.size() < 700) body += "ITEM 1.00\r\n";
    ASSERT_EQ(carried(*station.block(5, test::frame(kSign, signRequest(body.size())))).code, 2);
    const auto first = station.block(7, body.substr(0, 512));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->command, kLinkAccepted);
    EXPECT_TRUE(first->data.empty());
    const auto signature = station.block(9, body.substr(512));
    ASSERT_TRUE(signature.has_value());
    EXPECT_EQ(carried(*signature).code, 12);
    // The station did not hear the answer and sends the block again: the same
    // answer, and no second document.
    const auto again = station.block(9, body.substr(512));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->data, signature->data);
    EXPECT_EQ(carried(*station.block(11, test::frame(kEndSign, ""))).code, 14);
    EXPECT_EQ(sim->snapshot().dailySignatures, 1);
}

TEST_F(SimulatorWays, AUdpSigningWithoutItsBodyHoldsTheDeviceOnlyUntilItsTimeOut) {
    test::LinkUdpClient station(sim->linkUdpPort(), kSerial);
    ASSERT_EQ(carried(*station.block(5, test::frame(kSign, signRequest(26)))).code, 2);
    test::RawClient tcp(sim->port());
    EXPECT_EQ(tcp.exchange(kSign, signRequest(26)).code, 18) << "held while the exchange is young";

    clock.advance(kExchangeTimeout);
    EXPECT_EQ(tcp.exchange(kSign, signRequest(26)).commandField, 2u);
    // The station's next transfer is a command frame again, not the body it never sent.
    EXPECT_EQ(carried(*station.block(7, test::frame(kInformation, ""))).code, 14);
}

TEST_F(SimulatorWays, UdpLinkStaysSilentWithTheDeviceAndRefusesDamagedData) {
    test::LinkUdpClient station(sim->linkUdpPort(), kSerial);
    sim->setSilent(true);
    EXPECT_FALSE(station.block(1, test::frame(kInformation, ""), 300ms).has_value());
    EXPECT_FALSE(station.block(1, test::frame(kInformation, ""), 300ms).has_value());
    sim->setSilent(false);
    // The station tries the unanswered block once more: now it is answered.
    const auto answered = station.block(1, test::frame(kInformation, ""));
    ASSERT_TRUE(answered.has_value());
    EXPECT_EQ(carried(*answered).code, 14);

    station.send(damagedFrame(5));
    const auto refused = station.receive();
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->command, kLinkRefused | 5);
    EXPECT_EQ(refused->packageNo, 5);
    EXPECT_EQ(refused->data, (Bytes{0, 1, 0, 5}));

    // Not a link frame at all: nothing comes back, the port goes on.
    station.send(bytesOf("hello"));
    EXPECT_FALSE(station.receive(200ms).has_value());
    EXPECT_TRUE(station.block(7, test::frame(kInformation, "")).has_value());
}

// ---------------------------------------------------------------- link on a pseudo-terminal

TEST_F(SimulatorWays, PseudoTerminalLinkReadsFramesOutOfTheByteStream) {
    ASSERT_FALSE(sim->linkPtyPath().empty());
    test::LinkSerialClient station(sim->linkPtyPath());
    ASSERT_TRUE(station.isOpen());

    // Noise, then a frame in two pieces.
    const Bytes frame = buildLinkFrame(kSerial, kItem | 2, 2, bytesOf(test::frame(kInformation, "")));
    station.write(Bytes{0x00, 0x13, 0x42});
    station.write(Bytes(frame.begin(), frame.begin() + 10));
    station.write(Bytes(frame.begin() + 10, frame.end()));
    const auto answer = station.read();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->command, kLinkAccepted);
    EXPECT_EQ(answer->packageNo, 2);
    EXPECT_EQ(carried(*answer).text(10, 11), kSerial);

    // A frame with damaged data is refused; one whose header sum is wrong is
    // no frame at all, and the good one behind it is still found.
    station.write(damagedFrame(4));
    const auto refused = station.read();
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->command, kLinkRefused | 4);

    Bytes badSum = buildLinkFrame(kSerial, kItem | 6, 6, bytesOf(test::frame(kInformation, "")));
    badSum[24] ^= 0xFF;
    Bytes good = buildLinkFrame(kSerial, kItem | 8, 8, bytesOf(test::frame(kStatus, text11(kSerial))));
    badSum.insert(badSum.end(), good.begin(), good.end());
    station.write(badSum);
    const auto status = station.read();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->packageNo, 8);
    EXPECT_EQ(carried(*status).code, 14);
}

}  // namespace
}  // namespace seal::esdsim
