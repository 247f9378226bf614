#pragma once

// The ESD command set over TCP. A client lives for one library call: created
// for the ESD's host and port, connected, used for one operation (which may
// send several frames on the same connection), disconnected, freed. It keeps
// no state between calls; the ESD keeps it all. The operations and their
// results are those of TEsdCommandSet; this class is the socket under them.

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "common/uihooks.h"
#include "devicelink/esdcommandset.h"
#include "devicelink/protocol.h"
#include "devicelink/tcpsocket.h"
#include "platform/clock.h"

namespace seal {

class TTcpClientClass : public TEsdCommandSet {
public:
    static constexpr int kDefaultPort = 5001;
    static constexpr std::chrono::milliseconds kConnectTimeout{2000};
    // A reply may take 300 ms per full KiB of the request, never less than 5 s.
    static constexpr std::chrono::milliseconds kMinReplyTimeout{5000};
    static constexpr std::chrono::milliseconds kReplyTimeoutPerKiB{300};

    // No connection is made here. The clock times every wait and pause; the
    // hooks show ESD texts and ask questions (the process-wide ones when empty).
    TTcpClientClass(std::string host, int port, Clock& clock = systemClock(), std::shared_ptr<UiHooks> hooks = nullptr);

    // true connects within 2000 ms, false disconnects. Errors are swallowed:
    // check Connected() afterwards and call an operation only when it holds.
    void SetConnected(bool value);
    bool Connected() const { return socket_.isOpen(); }

    // Sends the whole request and, with wantReply, reads one reply into reply
    // (zero-filled first). True when the request went out and, if wanted, a
    // complete 10-byte reply head arrived within ReplyTimeout.
    bool Exchange(std::span<const std::uint8_t> request, ReplyBuffer& reply, bool wantReply);
    // Every operation, the raw document body of a signing included, waits for its reply.
    bool Exchange(std::span<const std::uint8_t> request, ReplyBuffer& reply) override {
        return Exchange(request, reply, true);
    }
    static std::chrono::milliseconds ReplyTimeout(std::size_t requestLength);

private:
    std::string host_;
    int port_;
    TcpSocket socket_;
};

}  // namespace seal
