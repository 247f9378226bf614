// The link's serial and UDP transports against the simulator's link
// listeners (a pseudo-terminal and a UDP port on 127.0.0.1): the command set
// carried in 512-byte blocks, as the USB client carries it, signs a document.

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devicelink/commlink.h"
#include "devicelink/esdcommandset.h"
#include "tests/support/tempdir.h"
#include "tools/esdsim/simulator.h"

namespace seal {
namespace {

const std::string kSerial = "ER012345678";
const std::string kEData = "123456789;987654321;;;;;;;173;A;15;10.00;0.00;0.00;0.00;0.00;2.40;0.00;0.00;0.00;12.40;0";

// The command set over an open link in any of its modes.
class LinkEsdClient final : public TEsdCommandSet {
public:
    explicit LinkEsdClient(TCommLink& link)
        : TEsdCommandSet("LinkEsdClient", systemClock(), nullptr),
          link_(link),
          item_(link.AddCommand(1, 0x90010000u, poVer2, cctUpload, 512, "download")) {}

    bool Exchange(std::span<const std::uint8_t> request, ReplyBuffer& reply) override {
        reply.fill(0);
        std::vector<std::uint8_t> stream;
        if (!SendInBlocks(link_, item_, request, packetCounter_, stream)) {
            return false;
        }
        std::copy_n(stream.begin(), std::min(stream.size(), reply.size()), reply.begin());
        return true;
    }
    int packets() const { return packetCounter_; }

private:
    TCommLink& link_;
    TCommLinkCommand& item_;
    int packetCounter_ = 0;
};

struct Transport {
    const char* name;
    TCommunicationMode mode;
};

void PrintTo(const Transport& transport, std::ostream* out) {
    *out << transport.name;
}

std::string transportName(const ::testing::TestParamInfo<Transport>& param) {
    return param.param.name;
}

class LinkOnSimulator : public ::testing::TestWithParam<Transport> {
protected:
    void SetUp() override {
        esdsim::Options options;
        options.serial = kSerial;
        options.stateFile = dir.path() / "esd.state";
        options.linkUdpAddress = "127.0.0.1";
        options.linkPty = true;
        sim = std::make_unique<esdsim::Simulator>(options);
        sim->start();
    }

    test::TempDir dir;
    std::unique_ptr<esdsim::Simulator> sim;
};

TEST_P(LinkOnSimulator, CarriesASigning) {
    // Real waits: the pseudo-terminal and the datagrams are real.
    TCommLink link(nullptr, systemClock());
    link.Settings().Mode = GetParam().mode;
    link.Settings().EcrNo = kSerial;
    link.Settings().CommName = sim->linkPtyPath();
    link.Settings().BaudRate = 115200;
    link.Settings().Host = "127.0.0.1";
    link.Settings().Port = sim->linkUdpPort();
    LinkEsdClient client(link);
    client.EsdSerial = kSerial;
    link.Open();
    // On the serial line this probes the rate, which the device answers at any.
    ASSERT_TRUE(link.Connect(1, kSerial));

    std::string body;
    while (body.size() < 1300) {
        body += "ITEM " + std::to_string(body.size()) + " 1.00\r\n";
    }
    dir.write("doc_e.txt", kEData);
    dir.write("doc_a.txt", body);
    std::string signature;
    EXPECT_EQ(client.GetSign(false, signature, (dir.path() / "doc_e.txt").string(),
                             (dir.path() / "doc_a.txt").string()), 0)
        << signature;
    link.Close();

    // "<40 hex digits> DDDD TTTTTTTTT yymmddhhmm SERIAL/E line/status".
    ASSERT_GT(signature.size(), 41u) << signature;
    EXPECT_EQ(signature.find_first_not_of("0123456789ABCDEF"), 40u) << signature;
    EXPECT_EQ(signature.substr(40, 6), " 0001 ") << signature;
    EXPECT_NE(signature.find(kSerial + "/"), std::string::npos) << signature;
    EXPECT_EQ(sim->snapshot().dailySignatures, 1);
    // Command 1 and command 7 one block each, the body three.
    EXPECT_EQ(client.packets(), 5);
}

INSTANTIATE_TEST_SUITE_P(Transports, LinkOnSimulator,
                         ::testing::Values(Transport{"serial", cmCOM}, Transport{"udp", cmUDP}),
                         transportName);

}  // namespace
}  // namespace seal
