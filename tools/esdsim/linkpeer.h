#pragma once

// The device's side of the framed link: the link blocks of one transfer are
// gathered until they make one request (a command frame, or the raw document
// body a signing waits for), which goes to the device through a channel; its
// reply frame answers the last block. The blocks before it get an empty
// accepted answer, and so does an empty block (rate probing, disconnection).
//
// A block the link sends again after its answer was lost (the same command,
// packet number and data as the block answered last) gets the same answer
// again and is not taken for a second request. A block left unanswered
// (silence, drop) is taken anew when it comes again: the station's link
// sends the same packet number again both when it repeats an attempt and
// when the next transfer follows a failed one. One peer serves one station:
// every frame it is given belongs to the same conversation; a second station
// starting its packet numbers where the first one's last answered block
// stood would be given that block's answer.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/esdsim/linkframe.h"
#include "tools/esdsim/simulator.h"

namespace seal::esdsim {

class LinkPeer {
public:
    // serial: the EcrNo of the answering frames. The simulator must be
    // started and outlive the peer.
    LinkPeer(Simulator& simulator, std::string serial);

    // A frame that passed its checks: the answering frame's bytes, or nothing
    // while the device stays silent.
    std::optional<std::vector<std::uint8_t>> onFrame(const LinkFrame& frame);
    // The refusal (0x800D) of a frame whose data arrived damaged: result 1
    // and error number 5, as a checker reports a wrong CRC.
    std::vector<std::uint8_t> refuseDamaged(const LinkFrame& frame) const;
    // Requests handed to the device so far.
    int requests() const;

private:
    std::optional<std::vector<std::uint8_t>> answerBlock(const LinkFrame& frame);
    std::vector<std::uint8_t> accepted(const LinkFrame& frame, const std::string& data) const;
    // Bytes the request being gathered takes; 0 while its head is incomplete.
    std::size_t requestSize();

    Simulator::Channel channel_;
    const std::string serial_;
    mutable std::mutex mutex_;
    std::string pending_;
    std::optional<LinkFrame> lastBlock_;
    std::optional<std::vector<std::uint8_t>> lastAnswer_;
    int requests_ = 0;
};

}  // namespace seal::esdsim
