// The gsissim program as a user starts it: the built binary in a child process.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/gsissim/uploadkit.h"
#include "tests/support/tempdir.h"

namespace {

using namespace seal::gsissim::test;

// A running gsissim with its standard output on a pipe.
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
            std::string program = GSISSIM_PROGRAM;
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

PostParts firstDay() { return {SFileName(kSerial, 1), Encrypt(SFileText(kSerial, 1, 1), kKey, kIv)}; }

TEST(GsissimProgram, PrintsItsAddressFirstAndServesUntilTerminated) {
    seal::test::TempDir dir;
    const auto keys = dir.write("keys.ini", KeyFileText()).string();
    const auto state = (dir.path() / "gsis.state").string();
    Program program({"--listen", "127.0.0.1:0", "--keys", keys, "--state", state, "--quiet"});
    const std::string endpoint = program.firstLine();
    ASSERT_TRUE(std::regex_match(endpoint, std::regex(R"(127\.0\.0\.1:[1-9][0-9]*)"))) << endpoint;

    const auto result = PostUpload(portOf(endpoint), firstDay());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->body, "OK");
    EXPECT_EQ(program.stop(SIGTERM), 0);
    EXPECT_NE(seal::test::TempDir::read(state).find("ER012345678=1"), std::string::npos) << "state kept in the file";
}

TEST(GsissimProgram, FaultSwitchesAreCommandLineFlags) {
    seal::test::TempDir dir;
    const auto keys = dir.write("keys.ini", KeyFileText()).string();
    Program program({"--keys", keys, "--http-error", "500", "--error-count", "1", "--quiet"});
    const auto port = portOf(program.firstLine());
    const auto failed = PostUpload(port, firstDay());
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, 500);
    const auto accepted = PostUpload(port, firstDay());
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->body, "OK");
}

TEST(GsissimProgram, RefusesToStartWithoutAKeyFile) {
    Program program({"--quiet"});
    EXPECT_EQ(program.firstLine(), "");
    EXPECT_EQ(program.stop(SIGTERM), 2);
}

}  // namespace
