/*
 * Shared helpers for the device library's tests: a clock whose sleeps advance a counter instead of
 * waiting, generators for serials, E data and record names, a directory lister, user-interface
 * hooks that record instead of showing, and a fixture. LibraryStateScope snapshots the library's
 * settings, message target and hooks when it is built, and when destroyed it clears the library
 * clock and restores the rest. SealapiTest holds one; because members are initialized before the
 * constructor body runs, the scope captures the settings before the body changes them. startEsd
 * must run before signOnEsd, closeDayOnEsd or esdSignatures, since all three use the simulator.
 */
#include "tests/sealapi/sealapitestkit.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "common/pubfunc.h"
#include "devicelink/tcpclient.h"
#include "platform/datetime.h"
#include "sealapi/devicecall.h"
#include "sealapi/sealapi.h"

namespace seal::test {

// Only the wall start is fixed here; fields left unset keep LocalDateTime's defaults, and
// fromLocal turns the local time into a system time point.
StationClock::StationClock() {
    LocalDateTime start;
    start.year = 2024;
    start.month = 3;
    start.day = 9;
    start.hour = 10;
    start.minute = 15;
    wallStart_ = fromLocal(start);
}

// Steady time runs in real time plus every skipped millisecond, so timeouts measured with now()
// expire after a sleepFor without any real waiting.
std::chrono::steady_clock::time_point StationClock::now() const {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(skipped_.load());
}

// Wall time is the fixed start plus the real time since construction plus the skipped time; a
// sleepFor of 600 ms moves both clocks on by 600 ms.
std::chrono::system_clock::time_point StationClock::wallNow() const {
    const auto elapsed = std::chrono::steady_clock::now() - steadyStart_;
    return wallStart_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(elapsed) +
           std::chrono::milliseconds(skipped_.load());
}

// Adds the duration to the shared counter instead of blocking; the yield still lets other threads
// run.
void StationClock::sleepFor(std::chrono::milliseconds duration) {
    skipped_ += duration.count();
    std::this_thread::yield();
}

// A function-local atomic counter keeps serials distinct across tests and threads: the first call
// gives "ER700000001", the second "ER700000002".
std::string NextSerial() {
    static std::atomic<int> next{1};
    // "ER", nine digits and the terminator need 12 bytes.
    char text[16];
    std::snprintf(text, sizeof text, "ER%09d", 700000000 + next++);
    return text;
}

std::vector<std::string> FilesBelow(const std::filesystem::path& folder) {
    std::vector<std::string> files;
    std::error_code error;
    // The error_code forms stop the walk instead of throwing: a missing folder gives an empty
    // list, and an error midway keeps the files found so far.
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file()) {
            files.push_back(std::filesystem::relative(it->path(), folder).string());
        }
    }
    // Sorted so that tests can compare listings without depending on directory order.
    std::sort(files.begin(), files.end());
    return files;
}

std::string Joined(const std::vector<std::string>& pieces, char separator) {
    std::string text;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // The separator goes only between pieces: {"a", "", "b"} gives "a;;b", and an empty vector
        // gives "".
        text += (i > 0 ? std::string(1, separator) : std::string()) + pieces[i];
    }
    return text;
}

std::vector<std::string> EDataPieces() {
    // The third piece is empty; joined with ';' these give the same text as kEData in the C test.
    return {"123456789", "AB-12345", "", "173", "A", "15", "10.00", "0.00", "0.00",
            "0.00",      "0.00",     "2.40", "0.00", "0.00", "0.00", "12.40", "EUR"};
}

std::string RecordStem(std::string_view serial, std::string_view date, std::string_view zno,
                       std::string_view dailyNo) {
    // Plain concatenation with no separators: "ER700000001", "240309", "0001" and "0002" give
    // "ER70000000124030900010002".
    return std::string(serial) + std::string(date) + std::string(zno) + std::string(dailyNo);
}

void RecordingHooks::inform(std::string_view text, std::string_view, std::chrono::milliseconds) {
    informed.emplace_back(text);
}

bool RecordingHooks::askYesNo(std::string_view question, std::string_view) {
    asked.emplace_back(question);
    // Every question is answered yes, so code that asks goes on as if confirmed.
    return true;
}

// The snapshot is taken before the clock is replaced; the destructor clears the clock first and
// then restores the rest in the order it was read.
LibraryStateScope::LibraryStateScope(Clock& clock)
    : settings_(CurrentSettings()), target_(MessageTarget()), hooks_(GetUiHooks()) {
    SetLibraryClock(&clock);
}

LibraryStateScope::~LibraryStateScope() {
    SetLibraryClock(nullptr);
    UpdateSettings([this](LibrarySettings& settings) { settings = settings_; });
    SetMessageTarget(target_);
    SetUiHooks(hooks_);
}

// Both record folders are created before SetSignParamEx names them; the calls after it set the
// baseline that state puts back when the test ends.
SealapiTest::SealapiTest() : abc(dir.folder() + "abc/"), backup(dir.folder() + "backup/") {
    std::filesystem::create_directories(abc);
    std::filesystem::create_directories(backup);
    SetUiHooks(hooks);
    SetSignParamEx(abc.c_str(), backup.c_str(), "http://127.0.0.1:9/", "PROBLEM");
    SetTestMode(0);
    SetDecimalSeperator(".");
    SetUncheckCustomerTIN("");
}

esdsim::Simulator& SealapiTest::startEsd() {
    esdsim::Options options;
    options.serial = serial;
    options.stateFile = dir.path() / "esd.state";
    // The simulator runs on the station clock, so its sleeps skip ahead too.
    options.clock = &clock;
    sim = std::make_unique<esdsim::Simulator>(options);
    sim->start();
    // Registered after start(), once the simulator's port is known.
    registerTcp(serial, sim->port());
    return *sim;
}

void SealapiTest::registerTcp(const std::string& serial, int port) {
    // Every registration uses the same key of 64 'A' characters.
    SetCommParam(serial.c_str(), "127.0.0.1", port, std::string(64, 'A').c_str(), 0);
}

std::string SealapiTest::signOnEsd() {
    dir.write("sign_a.txt", "RECEIPT\r\nTOTAL 12.40\r\n");
    dir.write("sign_e.txt", "123456789;AB-12345;;;;;;;173;A;1;10.00;0.00;0.00;0.00;0.00;2.40;0.00;0.00;0.00;12.40;0");
    char output[SEALAPI_SIGN_BUFFER] = {};
    // On failure the message shows whatever text the call left in output.
    EXPECT_EQ(GetSign(serial.c_str(), path("sign_a.txt").c_str(), path("sign_e.txt").c_str(), 0, output), 0) << output;
    return output;
}

void SealapiTest::closeDayOnEsd() {
    // Talks to the simulator directly over TCP, past the library and its registry, so the library
    // learns that the day is closed only from the ESD's later answers.
    TTcpClientClass client("127.0.0.1", sim->port(), clock, hooks);
    client.EsdSerial = serial;
    // Marked connected without a connect call here; on failure ASSERT_EQ returns from this method
    // only, and the test goes on.
    client.SetConnected(true);
    ASSERT_EQ(client.PrintZReport(""), 0);
}

}  // namespace seal::test
