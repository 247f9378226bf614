// The esdsim program as a user starts it: the built binary in a child process.

#include <gtest/gtest.h>

#include <signal.h>

#include <regex>
#include <string>

#include "tests/esdsim/linkclient.h"
#include "tests/esdsim/rawclient.h"
#include "tests/support/childprogram.h"
#include "tests/support/tempdir.h"

namespace {

using seal::esdsim::test::RawClient;
namespace simtest = seal::esdsim::test;

// The program under test, started with its arguments.
class Program : public seal::test::ChildProgram {
public:
    explicit Program(std::vector<std::string> args) : ChildProgram(ESDSIM_PROGRAM, std::move(args)) {}
};

std::uint16_t portOf(const std::string& endpoint) { return static_cast<std::uint16_t>(seal::test::PortOf(endpoint)); }

TEST(EsdsimProgram, PrintsItsAddressFirstAndServesUntilTerminated) {
    seal::test::TempDir dir;
    const std::string state = (dir.path() / "esd.state").string();
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        Program program({"--serial", "ER099999999", "--listen", "127.0.0.1:0", "--state", state, "--quiet"});
        const std::string endpoint = program.nextLine();
        ASSERT_TRUE(std::regex_match(endpoint, std::regex(R"(127\.0\.0\.1:[1-9][0-9]*)"))) << endpoint;
        RawClient client(portOf(endpoint));
        const auto info = client.exchange(10);
        EXPECT_EQ(info.text(10, 11), "ER099999999");
        EXPECT_EQ(program.stop(signal), 0);
    }
}

TEST(EsdsimProgram, FaultSwitchesAreCommandLineFlags) {
    seal::test::TempDir dir;
    Program program({"--state", (dir.path() / "esd.state").string(), "--busy", "1", "--quiet"});
    RawClient client(portOf(program.nextLine()));
    EXPECT_EQ(client.exchange(10).code, 18);
    EXPECT_EQ(client.exchange(10).code, 14);
}

TEST(EsdsimProgram, LinkListenersSayWhereTheyAnswer) {
    seal::test::TempDir dir;
    Program program({"--serial", "ER099999999", "--state", (dir.path() / "esd.state").string(), "--link-udp",
                     "127.0.0.1:0", "--link-pty", "--quiet"});
    ASSERT_FALSE(program.nextLine().empty());
    const std::string udp = program.nextLine();
    const std::string pty = program.nextLine();
    ASSERT_TRUE(std::regex_match(udp, std::regex(R"(link-udp 127\.0\.0\.1:[1-9][0-9]*)"))) << udp;
    ASSERT_TRUE(std::regex_match(pty, std::regex(R"(link-pty /dev/pts/[0-9]+)"))) << pty;

    const std::string information = simtest::frame(10, "");
    simtest::LinkUdpClient station(portOf(udp), "ER099999999");
    const auto viaUdp = station.block(1, information);
    ASSERT_TRUE(viaUdp.has_value());
    EXPECT_EQ(simtest::parseReply(simtest::textOf(viaUdp->data))->text(10, 11), "ER099999999");

    simtest::LinkSerialClient line(pty.substr(pty.find(' ') + 1));
    ASSERT_TRUE(line.isOpen());
    line.write(seal::esdsim::buildLinkFrame("ER099999999", simtest::kLinkItem | 3, 3,
                                            simtest::bytesOf(information)));
    const auto viaLine = line.read();
    ASSERT_TRUE(viaLine.has_value());
    EXPECT_EQ(viaLine->packageNo, 3);
    EXPECT_EQ(simtest::parseReply(simtest::textOf(viaLine->data))->code, 14);
    EXPECT_EQ(program.stop(SIGTERM), 0);
}

TEST(EsdsimProgram, RefusesAStateFileOfAnotherDevice) {
    seal::test::TempDir dir;
    const std::string state = (dir.path() / "esd.state").string();
    {
        Program first({"--serial", "ER011111111", "--state", state, "--quiet"});
        ASSERT_FALSE(first.nextLine().empty());
        first.stop(SIGTERM);
    }
    Program second({"--serial", "ER022222222", "--state", state, "--quiet"});
    EXPECT_EQ(second.nextLine(), "");
    EXPECT_EQ(second.stop(SIGTERM), 1);
}

}  // namespace
