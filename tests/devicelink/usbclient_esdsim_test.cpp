// The USB client's transfers carrying real command frames to the simulated
// ESD through the fake HID backend: a whole signing (command 1, the raw
// document body as a transfer of its own, command 7) and the status query
// with its own link item.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devicelink/esdrequests.h"
#include "devicelink/hid/oxhiddevice.h"
#include "devicelink/usbclient.h"
#include "tests/devicelink/fakehidesd.h"
#include "tests/support/manualclock.h"
#include "tests/support/tempdir.h"

namespace seal {
namespace {

const std::string kKey = "OXMAR-0001";
const std::string kSerial = "ER012345678";
const std::string kEData = "123456789;987654321;;;;;;;173;A;15;10.00;0.00;0.00;0.00;0.00;2.40;0.00;0.00;0.00;12.40;0";

std::span<const std::uint8_t> bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct UsbEsd : ::testing::Test {
    test::TempDir dir;
    test::ManualClock clock;
    std::unique_ptr<esdsim::Simulator> sim;
    std::shared_ptr<test::FakeHidBackend> backend = std::make_shared<test::FakeHidBackend>();
    std::unique_ptr<test::FakeHidEsd> esd;
    std::unique_ptr<TOxHidDevice> hid;
    std::unique_ptr<TUsbClientClass> client;

    void SetUp() override {
        esdsim::Options options;
        options.serial = kSerial;
        options.clock = &clock;
        options.stateFile = dir.path() / "esd.state";
        sim = std::make_unique<esdsim::Simulator>(options);
        sim->start();
        esd = std::make_unique<test::FakeHidEsd>(*backend, kKey, *sim);
        hid = std::make_unique<TOxHidDevice>(backend);
        client = std::make_unique<TUsbClientClass>(kKey, hid.get(), clock);
        client->EsdSerial = kSerial;
    }
};

TEST_F(UsbEsd, SigningTravelsAsThreeTransfers) {
    // A body longer than one block, so that the raw transfer is cut too.
    std::string body;
    while (body.size() < 1300) {
        body += "ITEM " + std::to_string(body.size()) + " 1.00\r\n";
    }
    ReplyBuffer reply{};
    TProtocol& protocol = client->Protocol();
    const Frame start = requests::SignStart(protocol, static_cast<std::uint32_t>(body.size()), kSerial, false, bytes(kEData));
    ASSERT_TRUE(client->Exchange(start, reply));
    ASSERT_EQ(ReplyCode(reply), rcContinue) << ReplyText(reply, 14, ReplyLength(reply) - 8);
    EXPECT_EQ(reply[6] | reply[7] | reply[8], 0);

    ASSERT_TRUE(client->Exchange(bytes(body), reply));
    ASSERT_EQ(ReplyCode(reply), rcSignature);
    const std::string signature = ReplyText(reply, 10, ReplyLength(reply) - 4);
    EXPECT_NE(signature.find('/'), std::string::npos) << signature;

    ASSERT_TRUE(client->Exchange(requests::SignEnd(protocol), reply));
    EXPECT_EQ(ReplyCode(reply), rcDone);
    EXPECT_EQ(sim->snapshot().dailySignatures, 1);
    EXPECT_EQ(esd->transfers(), 3);
    // One block for each frame, three for the body; two packet numbers per block.
    EXPECT_EQ(client->PacketCounter, 5);
}

TEST_F(UsbEsd, StatusQueryGoesWithTheStatusItem) {
    client->CommandKey = kItemStatus;
    ReplyBuffer reply{};
    ASSERT_TRUE(client->Exchange(requests::Status(client->Protocol(), kSerial), reply));
    EXPECT_NE(ReplyCode(reply), rcError);
    const std::string text = ReplyText(reply, 10, ReplyLength(reply) - 4);
    const auto slash = text.rfind('/');
    ASSERT_NE(slash, std::string::npos) << text;
    EXPECT_EQ(text.size() - slash - 1, 6u) << text;
    const auto written = esd->hid().written();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0][18], 0x90);  // report ID, then the frame: command at 17
    EXPECT_EQ(written[0][19], 0x02);
}

}  // namespace
}  // namespace seal
