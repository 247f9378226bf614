// The gsissim program as a user starts it: the built binary in a child process.

#include <gtest/gtest.h>

#include <signal.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/gsissim/uploadkit.h"
#include "tests/support/childprogram.h"
#include "tests/support/tempdir.h"

namespace {

using namespace seal::gsissim::test;

// The program under test, started with its arguments.
class Program : public seal::test::ChildProgram {
public:
    // GSISSIM_PROGRAM names the binary to run; the argument list is moved into ChildProgram.
    explicit Program(std::vector<std::string> args) : ChildProgram(GSISSIM_PROGRAM, std::move(args)) {}
};

// Extracts the port from a "host:port" line.
std::uint16_t portOf(const std::string& endpoint) { return static_cast<std::uint16_t>(seal::test::PortOf(endpoint)); }

// An upload for the test serial, its text encrypted with the kit's kKey and kIv.
PostParts firstDay() { return {SFileName(kSerial, 1), Encrypt(SFileText(kSerial, 1, 1), kKey, kIv)}; }

TEST(GsissimProgram, PrintsItsAddressFirstAndServesUntilTerminated) {
    seal::test::TempDir dir;
    const auto keys = dir.write("keys.ini", KeyFileText()).string();
    const auto state = (dir.path() / "gsis.state").string();
    // Port 0 lets the system choose. The program prints the address it got as its first line of
    // output.
    Program program({"--listen", "127.0.0.1:0", "--keys", keys, "--state", state, "--quiet"});
    const std::string endpoint = program.nextLine();
    // The port must be a nonzero number without leading zeros.
    ASSERT_TRUE(std::regex_match(endpoint, std::regex(R"(127\.0\.0\.1:[1-9][0-9]*)"))) << endpoint;

    const auto result = PostUpload(portOf(endpoint), firstDay());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->body, "OK");
    // SIGTERM ends the program with exit status 0, after which the state file holds the serial's
    // entry.
    EXPECT_EQ(program.stop(SIGTERM), 0);
    EXPECT_NE(seal::test::TempDir::read(state).find("ER012345678=1"), std::string::npos) << "state kept in the file";
}

// Each switch for one upload: that one fails its way, the next is accepted.
TEST(GsissimProgram, FaultSwitchesAreCommandLineFlags) {
    struct Case {
        std::vector<std::string> switches;
        int status;
        std::string body;
    };
    // Each fault is limited to one upload by its count flag, so the second upload is accepted.
    const Case cases[] = {
        {{"--http-error", "500", "--error-count", "1"}, 500, ""},
        {{"--reply", "ERR;0", "--reply-count", "1"}, 200, "ERR;0"},
    };
    for (const auto& c : cases) {
        // A new directory and program for each case, so no count carries over between cases.
        seal::test::TempDir dir;
        std::vector<std::string> args{"--keys", dir.write("keys.ini", KeyFileText()).string(), "--quiet"};
        args.insert(args.end(), c.switches.begin(), c.switches.end());
        Program program(args);
        const auto port = portOf(program.nextLine());
        const auto failed = PostUpload(port, firstDay());
        ASSERT_TRUE(failed) << c.switches[0];
        EXPECT_EQ(failed->status, c.status) << c.switches[0];
        EXPECT_EQ(failed->body, c.body) << c.switches[0];
        const auto accepted = PostUpload(port, firstDay());
        ASSERT_TRUE(accepted) << c.switches[0];
        EXPECT_EQ(accepted->body, "OK") << c.switches[0];
    }
}

TEST(GsissimProgram, RefusesToStartWithoutAKeyFile) {
    Program program({"--quiet"});
    // Without --keys, no address line is printed and the exit status is 2.
    EXPECT_EQ(program.nextLine(), "");
    EXPECT_EQ(program.stop(SIGTERM), 2);
}

}  // namespace
