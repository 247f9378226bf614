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
// The same command frames reach the device without TCP through a Channel
// (one conversation, as one connection would be): the link listeners (UDP and
// a pseudo-terminal, switched on in Options) and a fake USB device in tests
// use it. The fault switches act on every way in alike.
//
// Every fault switch may be changed from any thread while the simulator runs.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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
    Clock* clock = nullptr;  // the device clock and every time-out run on it; systemClock() when null
    std::function<void(std::string_view)> log;  // one line per exchange and per printout
    // Link frames on a UDP port of this IPv4 address (port 0: any free one).
    std::optional<std::string> linkUdpAddress;
    std::uint16_t linkUdpPort = 0;
    // Link frames on a pseudo-terminal, as on a serial line.
    bool linkPty = false;
};

// What the device does with one request.
struct Answer {
    std::optional<std::string> reply;  // the whole reply frame; nothing when the device stays silent
    bool closed = false;               // the device ended the conversation (dropped, or a head it cannot trust)
};

class Simulator {
public:
    // Fault switches match one command code, or every command frame. The reply
    // after a document body is matched only by kDocumentBody, never by kAnyCommand.
    static constexpr std::uint32_t kAnyCommand = 0xFFFFFFFFu;
    static constexpr int kUntilCleared = -1;
    // Time-outs on the simulator's clock, as a device keeps them: a TCP
    // connection may wait this long for the first byte of its next command
    // frame, and a frame once begun, or a document body once asked for, must
    // be whole within kRequestTimeout. When all 16 places are taken, the
    // connection idle the longest is closed for a newcomer.
    static constexpr std::chrono::milliseconds kIdleTimeout{10000};
    static constexpr std::chrono::milliseconds kRequestTimeout{5000};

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
    // The link listeners, once started: the UDP port (0 without one) and the
    // pseudo-terminal's slave path (empty without one).
    std::uint16_t linkUdpPort() const;
    std::string linkPtyPath() const;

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
    // Every document the device has signed, as its fiscal memory keeps them
    // across restarts: closed days first, in signing order.
    std::vector<SignedEntry> signedDocuments() const;

    // One conversation with the device for a way in other than the TCP
    // server: what one connection is to it (a signing or a report reading
    // runs across several requests of one conversation). Safe to use from
    // several threads; its requests are taken one at a time. The simulator
    // must be started and outlive it.
    class Channel {
    public:
        explicit Channel(Simulator& simulator);
        ~Channel();  // ends the conversation: an open signing exchange ends with it
        Channel(const Channel&) = delete;
        Channel& operator=(const Channel&) = delete;

        // Bytes of raw document body the device waits for; 0 when the next
        // request is a command frame (also once a signing exchange left half
        // done has timed out, kExchangeTimeout).
        std::uint32_t expectedBody();
        // One whole request: a command frame's bytes, or, while
        // expectedBody() is above 0, the raw document body of that size.
        // The fault switches apply as over TCP (a latency holds the answer
        // back on the caller's thread). After an answer that closed the
        // conversation the next request begins a new one.
        Answer exchange(std::string_view request);

    private:
        Simulator& simulator_;
        mutable std::mutex mutex_;
        Session session_;
    };

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace seal::esdsim
