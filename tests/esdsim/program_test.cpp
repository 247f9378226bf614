// The esdsim program as a user starts it: the built binary in a child process.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>

#include "tests/esdsim/linkclient.h"
#include "tests/esdsim/rawclient.h"
#include "tests/support/tempdir.h"

namespace {

using seal::esdsim::test::RawClient;
namespace simtest = seal::esdsim::test;

// A running esdsim with its standard output on a pipe.
class Program {
public:
    explicit Program(std::vector<std::string> args) {
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<char*> argv;
            std::string program = ESDSIM_PROGRAM;
            argv.push_back(program.data());
            for (auto& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        output_ = ::fdopen(out[0], "r");
    }
    ~Program() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ != nullptr) ::fclose(output_);
    }

    std::string firstLine() {
        char line[256] = {};
        if (std::fgets(line, sizeof line, output_) == nullptr) return {};
        std::string text = line;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    // Sends the signal and returns the exit status.
    int stop(int signal) {
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    std::FILE* output_ = nullptr;
};

std::uint16_t portOf(const std::string& endpoint) {
    return static_cast<std::uint16_t>(std::stoi(endpoint.substr(endpoint.find(':') + 1)));
}

TEST(EsdsimProgram, PrintsItsAddressFirstAndServesUntilTerminated) {
    seal::test::TempDir dir;
    const std::string state = (dir.path() / "esd.state").string();
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        Program program({"--serial", "ER099999999", "--listen", "127.0.0.1:0", "--state", state, "--quiet"});
        const std::string endpoint = program.firstLine();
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
    RawClient client(portOf(program.firstLine()));
    EXPECT_EQ(client.exchange(10).code, 18);
    EXPECT_EQ(client.exchange(10).code, 14);
}

TEST(EsdsimProgram, LinkListenersSayWhereTheyAnswer) {
    seal::test::TempDir dir;
    Program program({"--serial", "ER099999999", "--state", (dir.path() / "esd.state").string(), "--link-udp",
                     "127.0.0.1:0", "--link-pty", "--quiet"});
    ASSERT_FALSE(program.firstLine().empty());
    const std::string udp = program.firstLine();
    const std::string pty = program.firstLine();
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
        ASSERT_FALSE(first.firstLine().empty());
        first.stop(SIGTERM);
    }
    Program second({"--serial", "ER022222222", "--state", state, "--quiet"});
    EXPECT_EQ(second.firstLine(), "");
    EXPECT_EQ(second.stop(SIGTERM), 1);
}

}  // namespace
