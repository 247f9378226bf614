#pragma once

// What the device library's tests share. The library keeps process-wide
// state (the registry, which never shrinks, the settings, the clock, the log
// target, the user-interface hooks); a test gets fresh serial numbers and
// has everything else put back when it ends. Most tests drive the exports
// against a simulated ESD on 127.0.0.1, registered as a business program
// would register it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/uihooks.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "sealapi/settings.h"
#include "tests/support/loopback.h"
#include "tests/support/tempdir.h"
#include "tools/esdsim/simulator.h"

namespace seal::test {

// Real time on sockets, sleeps that return at once (they move the clock on
// instead), and a wall clock that starts at 2024-03-09 10:15 local time, so
// that record names made from the date can be written out in a test.
class StationClock final : public Clock {
public:
    StationClock();
    std::chrono::steady_clock::time_point now() const override;
    std::chrono::system_clock::time_point wallNow() const override;
    void sleepFor(std::chrono::milliseconds duration) override;
    std::chrono::milliseconds slept() const { return std::chrono::milliseconds(skipped_.load()); }

private:
    std::atomic<long long> skipped_{0};
    const std::chrono::steady_clock::time_point steadyStart_ = std::chrono::steady_clock::now();
    std::chrono::system_clock::time_point wallStart_;
};

// "yymmdd" and "yymmddhhmm" of StationClock while a test runs.
inline constexpr std::string_view kStationDate = "240309";
inline constexpr std::string_view kStationMinute = "2403091015";

// "ER" and nine digits, never the same twice in one process.
std::string NextSerial();

// Every regular file below a folder, as paths relative to it, sorted.
std::vector<std::string> FilesBelow(const std::filesystem::path& folder);

std::string Joined(const std::vector<std::string>& pieces, char separator = ';');

// The 17 E data pieces of a document that passes the check: issuer and
// customer tax numbers, card, type 173, series, number, five net amounts,
// four VAT amounts, the total and the currency.
std::vector<std::string> EDataPieces();

// The name stem of a document's records: serial + date + Z + daily number.
std::string RecordStem(std::string_view serial, std::string_view date, std::string_view zno,
                       std::string_view dailyNo);

// Shows nothing; keeps what it was asked to show.
class RecordingHooks final : public UiHooks {
public:
    void inform(std::string_view text, std::string_view caption, std::chrono::milliseconds autoClose) override;
    bool askYesNo(std::string_view question, std::string_view caption) override;
    std::vector<std::string> informed;
    std::vector<std::string> asked;
};

// Puts the library's clock (replaced by the given one), its settings, its
// log target and the user-interface hooks back as they were.
class LibraryStateScope {
public:
    explicit LibraryStateScope(Clock& clock);
    ~LibraryStateScope();
    LibraryStateScope(const LibraryStateScope&) = delete;
    LibraryStateScope& operator=(const LibraryStateScope&) = delete;

private:
    LibrarySettings settings_;
    std::shared_ptr<MessageSink> target_;
    std::shared_ptr<UiHooks> hooks_;
};

// A temporary home with the two record folders set (abc/ and backup/, the
// problem folder "PROBLEM"), test mode off, "." as decimal separator, an
// empty uncheck list and recording hooks. startEsd() adds a simulated ESD
// under a new serial, registered over TCP.
class SealapiTest : public ::testing::Test {
protected:
    SealapiTest();

    // Starts the simulator (state file in the home) and registers it.
    esdsim::Simulator& startEsd();
    // Registers serial at 127.0.0.1:port over TCP.
    static void registerTcp(const std::string& serial, int port);

    std::string path(const std::string& name) const { return (dir.path() / name).string(); }
    // Signs one document with GetSign; its signature text.
    std::string signOnEsd();
    // Closes the open day on the simulator with a Z report, past the library.
    void closeDayOnEsd();
    // The ESD's signature count now.
    long long esdSignatures() const { return sim->snapshot().totalSignatures; }

    TempDir dir;
    StationClock clock;
    LibraryStateScope state{clock};
    std::shared_ptr<RecordingHooks> hooks = std::make_shared<RecordingHooks>();
    std::string abc;     // record folder, ending with "/"
    std::string backup;  // its backup, ending with "/"
    std::string serial = NextSerial();
    std::unique_ptr<esdsim::Simulator> sim;
};

}  // namespace seal::test
