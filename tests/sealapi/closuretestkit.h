#pragma once

// What the closure and lost-data tests add to the device library's kit: the
// simulated ESD with its commands counted, the simulated tax server holding
// the ESD's key, a temporary folder of the test's own (the library's
// temporary files must all be gone when a call returns), a person who answers
// No, and an ESD that answers every command from a function, over as many
// connections as the library opens, for replies the simulator never gives.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/sealapi/sealapitestkit.h"
#include "tools/gsissim/server.h"

namespace seal::test {

// The command frames the simulator took, from its log: one line for each
// frame answered, dropped or left unanswered. Document bodies are no commands.
class CommandCounter {
public:
    void take(std::string_view logLine);
    std::vector<std::uint32_t> commands() const;
    int count(std::uint32_t command) const;
    void reset();

private:
    mutable std::mutex mutex_;
    std::vector<std::uint32_t> commands_;
};

// Asks nothing of anybody: answers every question as told and keeps it.
class AnsweringHooks final : public UiHooks {
public:
    explicit AnsweringHooks(bool answer) : answer_(answer) {}
    void inform(std::string_view text, std::string_view caption, std::chrono::milliseconds autoClose) override;
    bool askYesNo(std::string_view question, std::string_view caption) override;
    std::vector<std::string> informed;
    std::vector<std::string> asked;

private:
    bool answer_;
};

// An ESD on 127.0.0.1 that answers each command frame with the frame the
// function returns (ScriptedEsd::frame); an empty one closes the connection.
// Connections are served one after another, as the library opens them.
class FunctionEsd {
public:
    using Answer = std::function<std::string(std::uint32_t command, const std::string& data)>;
    explicit FunctionEsd(Answer answer);
    ~FunctionEsd();
    FunctionEsd(const FunctionEsd&) = delete;
    FunctionEsd& operator=(const FunctionEsd&) = delete;

    int port() const { return port_; }
    std::vector<std::uint32_t> commands() const;

private:
    void serve();
    void converse(int fd);

    Answer answer_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::uint32_t> commands_;
    std::thread thread_;
};

// The simulator's command codes the closure uses.
inline constexpr std::uint32_t kCmdSign = 1;
inline constexpr std::uint32_t kCmdStatus = 4;
inline constexpr std::uint32_t kCmdZReport = 5;
inline constexpr std::uint32_t kCmdReports = 6;  // the lost Z record among them
inline constexpr std::uint32_t kCmdInformation = 10;
inline constexpr std::uint32_t kCmdLostBFile = 23;
inline constexpr std::uint32_t kCmdClock = 25;
inline constexpr std::uint32_t kCmdRefeed = 26;

// A station with a simulated ESD (commands counted) and the tax server, whose
// key file holds the ESD's key; the library's temporary folder (TMPDIR) is
// tmp/ in the home and must be empty when each test ends.
class ClosureTest : public SealapiTest {
protected:
    ClosureTest();
    ~ClosureTest() override;
    void TearDown() override;

    // A fresh ESD under a new serial, registered, its key known to the server.
    esdsim::Simulator& startStation();
    // The server's key for the serial: the ESD's own, or another one.
    void setServerKey(const std::string& key);
    // Called on the server's thread after each upload it judged, with its log
    // line (S file name, ": ", answer), before the answer goes out. Empty: none.
    void afterUpload(std::function<void(const std::string& line)> action);

    // Signs and files one document of the open day (GetSignEx).
    void signFiled();
    // Closes `days` days through the library, each with one filed document,
    // sending nothing; lastZSend is then back where it was.
    void closeDaysFiled(int days);

    std::uint32_t lastZSend() const;
    // Z numbers of this serial's uploads so far, in order, from the S file names.
    std::vector<int> uploadedDays() const;
    // root + serial + "/" + Z (four digits) + "/".
    std::string dayFolder(const std::string& root, int z) const;
    // The names in a day folder ending with the suffix ("_s.txt", ...).
    std::vector<std::string> dayFiles(const std::string& root, int z, std::string_view suffix) const;
    std::string read(const std::string& file) const { return TempDir::read(file); }

    std::shared_ptr<CommandCounter> counter = std::make_shared<CommandCounter>();
    std::string tmp;  // the library's temporary folder, ending with "/"
    std::string keyFile;
    std::unique_ptr<gsissim::Server> gsis;

private:
    struct UploadWatch {
        std::mutex mutex;
        std::function<void(const std::string&)> action;
    };
    std::shared_ptr<UploadWatch> watch_ = std::make_shared<UploadWatch>();
    std::string savedTmpdir_;
    bool hadTmpdir_ = false;
    int stations_ = 0;
};

// The fields of a Z record text: the part before the last "/" split at ";".
std::vector<std::string> ZFields(const std::string& record);
// The device's own copy of a day's Z record, as its first five fields.
std::vector<std::string> DeviceZ(const std::string& serial, int z);

}  // namespace seal::test
