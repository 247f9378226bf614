/*
 * Test support for the closure tests: it counts the command frames named in the ESD simulator's
 * log, answers UI questions with a fixed choice, and runs a loopback fake ESD whose replies come
 * from a function. It also builds each ClosureTest fixture with its own TMPDIR and a simulated tax
 * server, whose log lines go to a callback the test can replace. startStation must run before
 * signFiled, closeDaysFiled or setServerKey, because they use the serial it assigns and registers.
 * The counter and the upload watch are shared pointers held by the simulators' log lambdas, so
 * those lambdas keep them alive.
 */
#include "tests/sealapi/closuretestkit.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "common/recordfiles.h"
#include "sealapi/registry.h"
#include "sealapi/sealapi.h"
#include "platform/filesearch.h"

#include "tests/support/socketio.h"
#include "tests/support/textsplit.h"

namespace seal::test {
namespace {

// Reads four bytes from `at` as a big-endian number, e.g. 00 00 01 0A gives 266; the caller must
// make sure four bytes exist there.
std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    }
    return value;
}

}  // namespace

// ---------------------------------------------------------------- CommandCounter

void CommandCounter::take(std::string_view line) {
    // "command 5 -> reply 14, ..." or "command 5 read, ..."
    constexpr std::string_view prefix = "command ";
    if (!line.starts_with(prefix)) {
        return;
    }
    line.remove_prefix(prefix.size());
    std::uint32_t command = 0;
    std::size_t digits = 0;
    // Reads the leading digits, e.g. "5 -> reply 14" gives 5 and leaves " -> reply 14".
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') {
        command = command * 10 + static_cast<std::uint32_t>(line[digits] - '0');
        ++digits;
    }
    const std::string_view rest = line.substr(digits);
    // A line counts only if it has at least one digit followed by " -> reply" or " read,", so
    // other lines that begin with "command " are dropped.
    if (digits == 0 || !(rest.starts_with(" -> reply") || rest.starts_with(" read,"))) {
        return;
    }
    // Every access to commands_ holds mutex_, so take can run while the test reads the list.
    std::lock_guard lock(mutex_);
    commands_.push_back(command);
}

std::vector<std::uint32_t> CommandCounter::commands() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller can read it after the lock is released.
    return commands_;
}

int CommandCounter::count(std::uint32_t command) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(commands_.begin(), commands_.end(), command));
}

void CommandCounter::reset() {
    std::lock_guard lock(mutex_);
    commands_.clear();
}

// ---------------------------------------------------------------- AnsweringHooks

void AnsweringHooks::inform(std::string_view text, std::string_view, std::chrono::milliseconds) {
    informed.emplace_back(text);
}

bool AnsweringHooks::askYesNo(std::string_view question, std::string_view) {
    asked.emplace_back(question);
    // Every question gets the answer given at construction.
    return answer_;
}

// ---------------------------------------------------------------- FunctionEsd

FunctionEsd::FunctionEsd(Answer answer) : answer_(std::move(answer)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0, so the system picks a free one, and getsockname reads it back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 4) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    // The thread starts last, once port_ and listener_ are set.
    thread_ = std::thread([this] { serve(); });
}

FunctionEsd::~FunctionEsd() {
    // stopping_ is set first and the listener is shut down, so serve leaves its loop within one
    // poll timeout; join comes before close so the thread never polls a closed descriptor.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
}

std::vector<std::uint32_t> FunctionEsd::commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

void FunctionEsd::serve() {
    while (!stopping_) {
        pollfd entry{listener_, POLLIN, 0};
        // The 50 ms timeout lets the loop recheck stopping_; timeouts and errors just go round
        // again.
        if (::poll(&entry, 1, 50) <= 0) {
            continue;
        }
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) {
            continue;
        }
        // Connections are served one at a time; the next accept waits until this conversation
        // ends.
        converse(fd);
        ::close(fd);
    }
}

void FunctionEsd::converse(int fd) {
    for (;;) {
        // Head 02 01 00 00, length (2), then the command (4) and its data.
        std::string frame;
        // ReadExactly appends to frame, so the command lands at offset 6 and its data at offset
        // 10. Header bytes 4 and 5 give the length of the rest, e.g. 00 0C gives 12: a four-byte
        // command and eight bytes of data.
        if (!ReadExactly(fd, frame, 6)) {
            return;
        }
        const std::size_t length = static_cast<std::uint8_t>(frame[4]) * 256u + static_cast<std::uint8_t>(frame[5]);
        // A body shorter than 4 bytes cannot hold a command, so the connection is dropped.
        if (length < 4 || !ReadExactly(fd, frame, length)) {
            return;
        }
        const std::uint32_t command = bigEndian(frame, 6);
        {
            std::lock_guard lock(mutex_);
            // The command is recorded before answering, so frames that get an empty reply are
            // counted too.
            commands_.push_back(command);
        }
        const std::string reply = answer_(command, frame.substr(10));
        // An empty reply or a partial send ends the conversation, and serve closes the descriptor.
        // MSG_NOSIGNAL keeps a peer that has already closed from raising SIGPIPE.
        if (reply.empty() ||
            ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size())) {
            return;
        }
    }
}

// ---------------------------------------------------------------- ClosureTest

ClosureTest::ClosureTest() : tmp(dir.folder() + "tmp/") {
    std::filesystem::create_directories(tmp);
    // The earlier TMPDIR is saved so the destructor can restore it, or unset it if there was none.
    if (const char* old = std::getenv("TMPDIR")) {
        hadTmpdir_ = true;
        savedTmpdir_ = old;
    }
    ::setenv("TMPDIR", tmp.c_str(), 1);

    keyFile = path("keys.ini");
    gsissim::Options options;
    options.keyFile = keyFile;
    options.clock = &clock;
    // The action is copied under the lock and called outside it, so afterUpload may swap it while
    // the server logs without the call holding the mutex.
    options.log = [watch = watch_](std::string_view line) {
        std::function<void(const std::string&)> action;
        {
            std::lock_guard lock(watch->mutex);
            action = watch->action;
        }
        if (action) {
            action(std::string(line));
        }
    };
    gsis = std::make_unique<gsissim::Server>(options);
    gsis->start();
    SetSignParamEx(abc.c_str(), backup.c_str(), gsis->url().c_str(), "PROBLEM");
}

ClosureTest::~ClosureTest() {
    // The server is stopped before TMPDIR is restored.
    gsis.reset();
    if (hadTmpdir_) {
        ::setenv("TMPDIR", savedTmpdir_.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
}

void ClosureTest::TearDown() {
    EXPECT_EQ(FilesBelow(tmp), std::vector<std::string>{}) << "temporary files left behind";
}

esdsim::Simulator& ClosureTest::startStation() {
    if (sim) {
        // Any earlier simulator is stopped before it is replaced.
        sim->stop();
    }
    serial = NextSerial();
    esdsim::Options options;
    options.serial = serial;
    // Each station gets its own state file: esd1.state, esd2.state and so on.
    options.stateFile = dir.path() / ("esd" + std::to_string(++stations_) + ".state");
    options.clock = &clock;
    options.log = [counter = counter](std::string_view line) { counter->take(line); };
    sim = std::make_unique<esdsim::Simulator>(options);
    sim->start();
    registerTcp(serial, sim->port());
    setServerKey(std::string(64, 'A'));
    // Clears whatever was counted while the station started, so tests see only their own commands.
    counter->reset();
    return *sim;
}

void ClosureTest::setServerKey(const std::string& key) {
    // Replaces keys.ini with this one serial's entry.
    dir.write("keys.ini", "[Keys]\r\n" + serial + "=" + key + "\r\n");
}

void ClosureTest::afterUpload(std::function<void(const std::string& line)> action) {
    std::lock_guard lock(watch_->mutex);
    watch_->action = std::move(action);
}

void ClosureTest::signFiled() {
    dir.write("invoice.txt", "RECEIPT\r\nTOTAL 12.40\r\n\x1D" + Joined(EDataPieces()));
    char output[SEALAPI_SIGN_BUFFER] = {};
    ASSERT_EQ(GetSignEx(serial.c_str(), path("invoice.txt").c_str(), "1D", 0, output), 0) << output;
}

void ClosureTest::closeDaysFiled(int days) {
    const std::uint32_t before = lastZSend();
    // A walk that starts beyond the last closed day sends nothing.
    SetLastSendZNo(serial.c_str(), 9999);
    for (int day = 0; day < days; ++day) {
        signFiled();
        ASSERT_EQ(PrintZReportEx(serial.c_str(), ""), 0);
    }
    // Puts back the value read before the loop.
    SetLastSendZNo(serial.c_str(), static_cast<std::int32_t>(before));
}

std::uint32_t ClosureTest::lastZSend() const {
    const auto entry = Registry().Find(EsdSerial::AsGiven(serial));
    // Gives 0 when the serial is not in the registry.
    return entry ? entry->lastZSend : 0;
}

std::vector<int> ClosureTest::uploadedDays() const {
    // serial (11) + Z date-time (10) + Z (4) + "_s.txt"
    std::vector<int> days;
    for (const auto& upload : gsis->uploads()) {
        // 11 + 10 + 4 + 6 makes 31; the Z number starts at offset 21, e.g. "0007" gives 7.
        if (upload.fileName.size() == 31 && upload.fileName.starts_with(serial)) {
            days.push_back(std::stoi(upload.fileName.substr(21, 4)));
        }
    }
    return days;
}

std::string ClosureTest::dayFolder(const std::string& root, int z) const {
    return root + serial + "/" + FourDigits(z) + "/";
}

std::vector<std::string> ClosureTest::dayFiles(const std::string& root, int z, std::string_view suffix) const {
    std::vector<std::string> names;
    for (const auto& file : findFiles(dayFolder(root, z), "*" + std::string(suffix))) {
        names.push_back(file.filename().string());
    }
    return names;
}

std::vector<std::string> ZFields(const std::string& record) {
    // For example "a;b;c/x" gives a, b and c; with no "/", rfind gives npos and the whole text is
    // split.
    return SplitAll(record.substr(0, record.rfind('/')), ';');
}

std::vector<std::string> DeviceZ(const std::string& serial, int z) {
    char text[SEALAPI_LOST_BUFFER] = {};
    EXPECT_EQ(GetLostZReport(serial.c_str(), z, text), 0) << text;
    auto fields = ZFields(text);
    // Pads with empty strings when there are fewer than five fields, and drops any beyond five.
    fields.resize(5);
    return fields;
}

}  // namespace seal::test
