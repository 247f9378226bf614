#pragma once

// A simulated ESD on the wire: it listens on a TCP port, speaks the command
// frames of the device, keeps its fiscal memory in a state file and can be
// told to misbehave. Used as the `esdsim` program and in-process by tests.
//
//   seal::esdsim::Options options;
//   options.stateFile = dir / "esd.state";
//   seal::esdsim::Simulator sim(options);
//   sim.start();                       // binds 127.0.0.1, port 0 = any free port
//   connect to 127.0.0.1:sim.port() ...
//   sim.setBusy(2);                     // the next two commands answer "busy"
//   sim.stop();                         // also done by the destructor
//
// Every fault switch may be changed from any thread while the simulator runs.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "tools/esdsim/device.h"

namespace seal::esdsim {

struct Options {
    std::string serial = "ER012345678";  // empty: taken from the state file
    std::filesystem::path stateFile;     // empty: fiscal memory lives only in this object
    std::string listenAddress = "127.0.0.1";
    std::uint16_t port = 0;                   // 0: a free port chosen at start
    std::string version = "01.00";            // firmware version of the information reply, 5 characters
    Clock* clock = nullptr;                   // the device clock runs on it; systemClock() when null
    std::function<void(std::string_view)> log;  // one line per exchange and per printout
};

class Simulator {
public:
    // Fault switches match one command code, or every command frame. The reply
    // after a document body is matched only by kDocumentBody, never by kAnyCommand.
    static constexpr std::uint32_t kAnyCommand = 0xFFFFFFFFu;
    static constexpr int kUntilCleared = -1;

    explicit Simulator(Options options);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Loads (or creates) the fiscal memory, binds and starts serving on its own
    // threads. Throws std::runtime_error when the state file does not read or
    // belongs to another serial, or when the address cannot be bound.
    void start();
    // Closes the listener and every connection and waits for the threads.
    void stop();

    std::uint16_t port() const;
    std::string endpoint() const;  // "127.0.0.1:PORT"

    // The next `replies` matching frames answer busy (reply 18, error 0001).
    void setBusy(int replies, std::uint32_t command = kAnyCommand);
    // Matching frames answer refused (reply 13, error 0002) with the text, for
    // `replies` frames or until cleared. An empty text clears the switch.
    void setRefusal(std::string text, int replies = kUntilCleared, std::uint32_t command = kAnyCommand);
    // Matching frames are read and the connection is closed without a reply.
    void setDrop(int frames = kUntilCleared, std::uint32_t command = kAnyCommand);
    // Every frame is read and none is answered; connections stay open.
    void setSilent(bool on);
    // Each reply is held back this long after the command was carried out.
    void setLatency(std::chrono::milliseconds delay);
    // Device conditions, shown in the status bytes and refusing what they block.
    void setPaperOut(bool on);
    void setExpired24h(bool on);
    void setFatalError(bool on);
    void setWarning48h(bool on);
    void setPreviousZ(bool on);
    // Busy, refusal, drop, silence and latency off.
    void clearFaults();

    DeviceSnapshot snapshot() const;
    // The texts of the last reports the device "printed", oldest first.
    std::vector<std::string> printouts() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace seal::esdsim
