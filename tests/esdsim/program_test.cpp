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

// Narrows the port parsed from an "address:port" line to the 16 bits the clients take.
std::uint16_t portOf(const std::string& endpoint) { return static_cast<std::uint16_t>(seal::test::PortOf(endpoint)); }

TEST(EsdsimProgram, PrintsItsAddressFirstAndServesUntilTerminated) {
    seal::test::TempDir dir;
    const std::string state = (dir.path() / "esd.state").string();
    // Each signal gets a fresh program on the same state file, and both must end it with exit
    // status 0.
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        // Port 0 lets the system pick a free port, so the test has to read the real address from
        // the first line the program prints.
        Program program({"--serial", "ER099999999", "--listen", "127.0.0.1:0", "--state", state, "--quiet"});
        const std::string endpoint = program.nextLine();
        ASSERT_TRUE(std::regex_match(endpoint, std::regex(R"(127\.0\.0\.1:[1-9][0-9]*)"))) << endpoint;
        RawClient client(portOf(endpoint));
        // Command 10, the request the link test below sends as information, carries the serial at
        // frame offset 10, 11 bytes long.
        const auto info = client.exchange(10);
        EXPECT_EQ(info.text(10, 11), "ER099999999");
        EXPECT_EQ(program.stop(signal), 0);
    }
}

TEST(EsdsimProgram, FaultSwitchesAreCommandLineFlags) {
    seal::test::TempDir dir;
    // "--busy 1" makes exactly one reply busy: the first request gets 18 and the same request sent
    // again gets 14.
    Program program({"--state", (dir.path() / "esd.state").string(), "--busy", "1", "--quiet"});
    RawClient client(portOf(program.nextLine()));
    EXPECT_EQ(client.exchange(10).code, 18);
    EXPECT_EQ(client.exchange(10).code, 14);
}

TEST(EsdsimProgram, LinkListenersSayWhereTheyAnswer) {
    seal::test::TempDir dir;
    Program program({"--serial", "ER099999999", "--state", (dir.path() / "esd.state").string(), "--link-udp",
                     "127.0.0.1:0", "--link-pty", "--quiet"});
    // The first line is the TCP address; the UDP listener's line follows, then the
    // pseudo-terminal's.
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

    // The device path is everything after the first space of the "link-pty" line.
    simtest::LinkSerialClient line(pty.substr(pty.find(' ') + 1));
    ASSERT_TRUE(line.isOpen());
    // Package number 3 is checked in the answer, showing the reply belongs to this frame.
    line.write(seal::esdsim::buildLinkFrame("ER099999999", simtest::kLinkItem | 3, 3,
                                            simtest::bytesOf(information)));
    const auto viaLine = line.read();
    ASSERT_TRUE(viaLine.has_value());
    EXPECT_EQ(viaLine->packageNo, 3);
    EXPECT_EQ(simtest::parseReply(simtest::textOf(viaLine->data))->code, 14);
    EXPECT_EQ(program.stop(SIGTERM), 0);
}

// Signs one document over the connection; its E line.
std::string signOne(RawClient& client, const std::string& body) {
    const std::string eData = "123456789;987654321;;;;;;;173;A;15;10.00;0;0;0;0;2.40;0;0;0;12.40;EUR";
    const std::string serial = "ER099999999";
    // The request is the body length in four big-endian bytes, the 11-character serial, '1' and
    // the E data; command field 2 means it was taken and the body is awaited, and the body then
    // goes as raw bytes, not as a frame.
    EXPECT_EQ(client.exchange(1, simtest::bigEndian(body.size(), 4) + serial + '1' + eData).commandField, 2u);
    client.sendBytes(body);
    const auto signature = client.readReply();
    if (!signature) {
        ADD_FAILURE() << "no signature";
        return {};
    }
    // Command 7 ends the signing; it must answer 14 before another request is made.
    EXPECT_EQ(client.exchange(7).code, 14);
    const std::string text = signature->from(10);
    const auto first = text.find('/');
    // Takes the text between the first two slashes: for "X/ABC/Y", first is 1, the second slash is
    // at 5, and the length 5 - 1 - 1 = 3 gives "ABC".
    return text.substr(first + 1, text.find('/', first + 1) - first - 1);
}

TEST(EsdsimProgram, ListsTheDocumentsItSignedAcrossRestarts) {
    seal::test::TempDir dir;
    const std::string state = (dir.path() / "esd.state").string();
    std::vector<std::string> expected;
    for (int run = 1; run <= 2; ++run) {
        Program program({"--serial", "ER099999999", "--state", state, "--quiet"});
        RawClient client(portOf(program.nextLine()));
        const std::string eLine = signOne(client, "RUN " + std::to_string(run) + "\r\n");
        // Between the two expected lines the first field goes from 0001 to 0002 and the last from
        // 000000001 to 000000002, while the middle stays 0001.
        expected.push_back((run == 1 ? "0001 0001 000000001 " : "0002 0001 000000002 ") + eLine);
        if (run == 1) {
            // Command 5 with "1" and the serial is the request the link test sends as its Z
            // report, ending run 1 with a closed day.
            EXPECT_EQ(client.exchange(5, "1ER099999999").code, 14);
        }
        EXPECT_EQ(program.stop(SIGTERM), 0);
    }

    Program list({"--state", state, "--list-signed"});
    std::vector<std::string> listed;
    // Reading stops at the first empty line, and the listing must match the expected lines whole
    // and in order.
    for (std::string line = list.nextLine(); !line.empty(); line = list.nextLine()) listed.push_back(line);
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(list.stop(SIGTERM), 0);
}

TEST(EsdsimProgram, ClockStartsAtTheGivenLocalTime) {
    seal::test::TempDir dir;
    // The clock argument reads yymmddhhmmss, as the 32nd-of-June case below confirms: 24 06 12 10
    // 15 00.
    Program program({"--state", (dir.path() / "esd.state").string(), "--clock", "240612101500", "--quiet"});
    // Offset 12 skips the two seconds digits, so "1510120624" reads minute 15, hour 10, day 12,
    // month 06, year 24.
    RawClient client(portOf(program.nextLine()));
    // "ssnnhhddmmyy": the seconds have run on since the start, the minute not yet.
    EXPECT_EQ(client.exchange(25, "0").text(12, 10), "1510120624");
    EXPECT_EQ(program.stop(SIGTERM), 0);
}

TEST(EsdsimProgram, RefusesBadArguments) {
    seal::test::TempDir dir;
    const std::string state = (dir.path() / "esd.state").string();
    const std::vector<std::vector<std::string>> cases = {
        {"--clock", "240632101500"},     // no 32nd of June
        {"--clock", "2024-06-12 10:15"},  // not the documented shape
        {"--clock"},
        {"--list-signed"},  // without a state file
    };
    // Each bad argument set must print no address line and exit with status 2.
    for (const auto& args : cases) {
        SCOPED_TRACE(args.size() > 1 ? args[1] : args[0]);
        Program program(args);
        EXPECT_EQ(program.nextLine(), "");
        EXPECT_EQ(program.stop(SIGTERM), 2);
    }
    // A listing whose state file does not exist exits with 1, apart from the bad-argument status
    // 2.
    Program missing({"--state", state, "--list-signed"});
    EXPECT_EQ(missing.nextLine(), "");
    EXPECT_EQ(missing.stop(SIGTERM), 1) << "no state file to list";
}

TEST(EsdsimProgram, RefusesAStateFileOfAnotherDevice) {
    seal::test::TempDir dir;
    const std::string state = (dir.path() / "esd.state").string();
    {
        Program first({"--serial", "ER011111111", "--state", state, "--quiet"});
        ASSERT_FALSE(first.nextLine().empty());
        // Its exit status goes unchecked; this run only has to leave the state file behind.
        first.stop(SIGTERM);
    }
    // The state file from the first run was made under another serial, so this start must print
    // nothing and exit with 1.
    Program second({"--serial", "ER022222222", "--state", state, "--quiet"});
    EXPECT_EQ(second.nextLine(), "");
    EXPECT_EQ(second.stop(SIGTERM), 1);
}

}  // namespace
