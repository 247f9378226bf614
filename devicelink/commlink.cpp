/*
 * Sends framed commands to a device over USB HID, a serial port or UDP and waits for a checked
 * answer. SendBuffer has the protocol checker build the frame, and WriteData picks a Transport
 * subclass for the configured mode. writeFrame then runs one retry-and-poll loop for every mode,
 * feeding arrivals through checkStream, which stores the accepted payload in eventArgs_. The
 * caller must Open before sending: it copies the CRC and checksum settings to the checker, sets
 * active_ and opens the serial port or UDP socket. The stream, the event data and the done_ flag
 * are shared by the transports and the link.
 */
#include "devicelink/commlink.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "common/pubfunc.h"
#include "devicelink/hid/oxhiddevice.h"
#include "devicelink/transportserial.h"
#include "devicelink/transportudp.h"

namespace seal {
namespace {

using namespace std::chrono_literals;

// The diagnostic list only grows; nothing reads it back, so the oldest half
// goes when it gets long.
constexpr std::size_t kLogListLimit = 4000;

// Every wrapper below passes an inner error through this, so prefixes nest; a UDP send failure
// reaches the caller of SendBuffer as
// "TCommLink.SendBuffer:TCommLink.WriteData:TCommLink.WriteDataUDP:TCommLink.WriteDataUDP_udpClient.SendBuffer:"
// followed by the original text.
[[noreturn]] void rethrowWith(const char* prefix, const std::exception& e) {
    throw std::runtime_error(std::string(prefix) + e.what());
}

}  // namespace

// hid may be null; the library's shared device is then taken on first use.
TCommLink::TCommLink(TOxHidDevice* hid, Clock& clock) : hid_(hid), clock_(clock) {
    try {
        checker_ = std::make_unique<TProtocolCheckVer2>(this);
    } catch (const std::exception& e) {
        rethrowWith("TCommLink.Create:", e);
    }
}

TCommLink::~TCommLink() = default;

// Resolved lazily, so a link built without a device still reaches the library's own HID device.
TOxHidDevice& TCommLink::hid() {
    if (hid_ == nullptr) {
        hid_ = &LibraryHidDevice();
    }
    return *hid_;
}

// Keeps the list at no more than kLogListLimit entries: at 4000 the first 2000 go, leaving 2001
// after the push.
void TCommLink::log(std::string text) {
    if (logList_.size() >= kLogListLimit) {
        logList_.erase(logList_.begin(), logList_.begin() + kLogListLimit / 2);
    }
    logList_.push_back(std::move(text));
}

// Errors are reported through the callback only; with no OnError set they are dropped, and the
// caller learns of failure only from a false return.
void TCommLink::raiseError(int errId) {
    if (OnError) {
        OnError(*this, errId);
    }
}

// The new item starts with Orflag off, so its command goes out unmodified until something such as
// CheckBaudRate sets the flag.
TCommLinkCommand& TCommLink::AddCommand(int id, std::uint32_t command, TProtocolOption option,
                                        TCommLinkCmdType cmdType, int packLen, const std::string& caption) {
    TCommLinkCommand& item = cmdList_.Add();
    item.ID = id;
    item.Command = command;
    item.Option = option;
    item.CmdType = cmdType;
    item.PackLen = packLen;
    item.Caption = caption;
    item.Orflag = false;
    item.Orvalue = 0;
    return item;
}

// active_ is cleared first, so an opening that throws leaves the link refusing sends rather than
// half-open.
void TCommLink::Open() {
    try {
        active_ = false;
        stream_.clear();
        checker_->FChkcrc = settings_.Checkcrc;
        checker_->FChksum = settings_.Checksum;
        if (settings_.Mode == cmUDP) {
            // A fresh socket per opening: late answers of an earlier series
            // are not taken for this one's.
            udp_.reset();
            udp_ = std::make_unique<UdpSocket>();
        } else if (settings_.Mode == cmCOM) {
            serial_.reset();
            serial_ = std::make_unique<SerialPort>(settings_.CommName, settings_.BaudRate);
            // Gives the freshly opened port a moment before the first write.
            clock_.sleepFor(100ms);
        }
        active_ = true;
    } catch (const std::exception& e) {
        rethrowWith("TCommLink.Open:", e);
    }
}

// USB holds no handle here, and the serial port is released only in COM mode; the UDP socket is
// dropped in every mode.
void TCommLink::Close() {
    done_ = true;
    if (settings_.Mode == cmCOM) {
        serial_.reset();
    }
    udp_.reset();
    active_ = false;
    connected_ = false;
    clock_.sleepFor(50ms);
}

// Turns any exception from the send into one carrying this prefix; failures that are not
// exceptions come back as false.
bool TCommLink::SendBuffer(TCommLinkCommand& item, std::span<const std::uint8_t> data, int packetNo,
                           std::size_t length) {
    try {
        return sendBuffer(item, data, packetNo, length);
    } catch (const std::exception& e) {
        rethrowWith("TCommLink.SendBuffer:", e);
    }
}

// Returns true only when the answer carries the packet number sent and is either an acceptance or
// a status of the same command kind; the payload is then left in received_.
bool TCommLink::sendBuffer(TCommLinkCommand& item, std::span<const std::uint8_t> data, int packetNo,
                           std::size_t length) {
    if (!active_) {
        raiseError(kLinkNotOpen);
        return false;
    }
    TProtocolCheck& checker = *checker_;
    checker.SetEcrNo(settings_.EcrNo);
    checker.hCmd = &item;
    // The packet number fills the low 16 bits: Command 0x00120000 with packetNo 3 gives
    // 0x00120003.
    checker.Command = (item.Orflag ? (item.Command | item.Orvalue) : item.Command) |
                      (static_cast<std::uint32_t>(packetNo) & 0xFFFFu);
    checker.PackageNo = packetNo;
    checker.ResultID = 0;

    std::vector<std::uint8_t> frame;
    checker.PackageBuffer(data, length, frame);
    LogLine(checker.Logstring);

    if (!WriteData(frame)) {
        return false;
    }
    // Compares the checker's PackageNo as the exchange left it against the low byte of the number
    // sent, so packet 0x103 matches an answer numbered 3.
    if (checker.PackageNo != (packetNo & 0xFF)) {
        return false;
    }
    // The high 16 bits tell an acceptance from a status answer of the sent command; anything else
    // fails the send.
    const std::uint32_t kind = checker.Command & 0xFFFF0000u;
    const bool accepted = kind == linkframe::kAccepted;
    const bool status = !accepted && kind == (item.Command & 0xFFFF0000u);
    if (!accepted && !status) {
        return false;
    }
    // Zeroing first keeps bytes of a longer earlier answer from showing past this one; the copy is
    // cut to the buffer size.
    received_.fill(0);
    receivedLength_ = std::min(eventArgs_.Data.size(), received_.size());
    std::copy_n(eventArgs_.Data.begin(), receivedLength_, received_.begin());
    if (status && OnStatus) {
        OnStatus(*this, eventArgs_);
    }
    return true;
}

// With IsCheck off, any arrival counts as the answer and its bytes are discarded unchecked.
bool TCommLink::checkStream() {
    if (!settings_.IsCheck) {
        stream_.clear();
        done_ = true;
        return true;
    }
    std::vector<std::uint8_t> data;
    TProtocolCheck& checker = *checker_;
    // On success the stream is cleared, the command item is looked up from the answer's code, and
    // the payload is moved into eventArgs_ for sendBuffer to pick up.
    const bool ok = checker.CheckData(stream_, data, 0);
    log(checker.Logstring);
    if (ok) {
        stream_.clear();
        checker.hCmd = FindCommandByCode(checker.Command);
        eventArgs_.Checker = &checker;
        eventArgs_.Data = std::move(data);
        done_ = true;
        return true;
    }
    raiseError(checker.ErrorID);
    // A partial frame (NeedMore) stays in the stream so the next piece is appended to it; any
    // other rejection discards everything received so far.
    if (!checker.NeedMore) {
        stream_.clear();
    }
    return false;
}

// What differs between the transports under the one write loop.
class TCommLink::Transport {
public:
    // Where a poll leaves the attempt: nothing accepted yet, an accepted
    // answer, or the attempt over without one.
    enum class Poll { Waiting, Accepted, AttemptOver };
    // What ends an exchange whose answers are not checked (IsCheck off).
    enum class Unchecked { AnyAnswer, TheWrite, TheWait };

    struct Traits {
        const char* context;         // prefix of every error raised out of the loop
        const char* sendContext;     // prefix of a failed send
        const char* receiveContext;  // prefix of a failed receive
        bool raisesFailures;         // false: a transport failure ends the frame with false
        Unchecked unchecked;
        std::optional<bool> frameChecks;  // checksum and CRC forced on or off; as opened when empty
    };

    explicit Transport(TCommLink& link) : link_(link) {}
    virtual ~Transport() = default;
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    virtual const Traits& traits() const = 0;
    virtual void beginAttempt() {}
    virtual void send(const std::vector<std::uint8_t>& frame) = 0;
    // Takes in what has arrived since the last poll and checks it.
    virtual Poll poll() = 0;
    virtual void afterFailedAttempt() {}

protected:
    TCommLink& link_;
};

// Each HID read returns everything since the write; it is checked again only
// when more has come, so a partial frame is reported once per piece.
class TCommLink::UsbTransport final : public Transport {
public:
    using Transport::Transport;
    // USB failures are not raised, so the error prefixes stay empty, and no checksum setting is
    // forced.
    const Traits& traits() const override {
        static const Traits traits{"", "", "", false, Unchecked::AnyAnswer, std::nullopt};
        return traits;
    }
    // Reset per attempt, so the first read after a resend is always checked even if it has the
    // same length as an earlier one.
    void beginAttempt() override { seen_ = 0; }
    void send(const std::vector<std::uint8_t>& frame) override {
        link_.hid().Write(link_.settings_.DeviceKey, frame, frame.size());
    }
    Poll poll() override {
        std::vector<std::uint8_t> bytes = link_.hid().Read(link_.settings_.DeviceKey);
        // A read of the same size as the last one brings nothing new and is not checked again.
        if (bytes.empty() || bytes.size() == seen_) {
            return Poll::Waiting;
        }
        seen_ = bytes.size();
        link_.stream_ = std::move(bytes);
        if (!link_.checkStream()) {
            return Poll::Waiting;
        }
        LogLine(link_.checker_->Logstring);
        return Poll::Accepted;
    }

private:
    std::size_t seen_ = 0;
};

// Bytes arrive in pieces, each added to the stream and checked; bytes that came
// before an attempt's frame answer nothing of it.
class TCommLink::SerialTransport final : public Transport {
public:
    using Transport::Transport;
    const Traits& traits() const override {
        // Serial forces both checksum and CRC on; with IsCheck off the exchange ends as soon as
        // the write succeeds.
        static const Traits traits{"TCommLink.WriteDataCOM:", "TCommLink.WriteDataCOM_commx.WriteCommData:", "", true,
                                   Unchecked::TheWrite, true};
        return traits;
    }
    void beginAttempt() override {
        if (!link_.serial_) {
            throw std::runtime_error("serial port not open");
        }
        // Clearing both the stream and the driver's input buffer drops leftovers of an earlier
        // attempt before the frame goes out.
        link_.stream_.clear();
        link_.serial_->DiscardInput();
    }
    void send(const std::vector<std::uint8_t>& frame) override { link_.serial_->Write(frame); }
    Poll poll() override {
        const std::vector<std::uint8_t> chunk = link_.serial_->ReadAvailable();
        // CommxReceiveData appends the chunk to whatever partial frame is already in the stream
        // before checking.
        return !chunk.empty() && link_.CommxReceiveData(chunk) ? Poll::Accepted : Poll::Waiting;
    }
};

// One datagram answers an attempt: it is checked, and the attempt ends with it.
class TCommLink::UdpTransport final : public Transport {
public:
    using Transport::Transport;
    const Traits& traits() const override {
        static const Traits traits{"TCommLink.WriteDataUDP:", "TCommLink.WriteDataUDP_udpClient.SendBuffer:",
                                   "TCommLink.WriteDataUDP_udpClient.ReceiveBuffer:", true, Unchecked::TheWait, false};
        return traits;
    }
    void send(const std::vector<std::uint8_t>& frame) override {
        if (!link_.udp_) {
            throw std::runtime_error("socket not open");
        }
        link_.udp_->SendTo(link_.settings_.Host, link_.settings_.Port, frame);
    }
    Poll poll() override {
        // The datagram's contents are not used unless answers are checked.
        const auto datagram = link_.udp_->TryReceive(kReceivedBufferSize);
        if (!datagram) {
            return Poll::Waiting;
        }
        if (!link_.settings_.IsCheck) {
            return Poll::AttemptOver;  // the wait is over; an unchecked exchange ends with it
        }
        link_.stream_.insert(link_.stream_.end(), datagram->begin(), datagram->end());
        // An empty or rejected datagram ends the attempt at once instead of waiting out the
        // timeout.
        return !datagram->empty() && link_.checkStream() ? Poll::Accepted : Poll::AttemptOver;
    }
    void afterFailedAttempt() override { link_.clock_.sleepFor(1ms); }
};

// Runs up to attempts tries, each a send followed by polling until an accepted answer, an ended
// attempt or the TimeOut deadline; every failed try raises kLinkAttemptFailed, and running out
// raises kLinkNoAnswer.
bool TCommLink::writeFrame(Transport& transport, int attempts, const std::vector<std::uint8_t>& frame) {
    const Transport::Traits& traits = transport.traits();
    // A failing transport is logged and reported; USB then ends the frame
    // quietly, the others raise the error with the step's prefix.
    const auto step = [&](const char* context, const auto& action) {
        try {
            action();
            return true;
        } catch (const std::exception& e) {
            log(e.what());
            raiseError(kLinkTransportFailed);
            if (!traits.raisesFailures) {
                return false;
            }
            // This throw is caught again by the outer handler below, so the message carries the
            // step prefix after the transport's own.
            rethrowWith(context, e);
        }
    };
    try {
        // Forced settings overwrite what Open copied from settings_ and stay on the checker for
        // later sends.
        if (traits.frameChecks) {
            checker_->FChkcrc = *traits.frameChecks;
            checker_->FChksum = *traits.frameChecks;
        }
        // With attempts at 0, as in serial mode with Retrycnt 0, no frame is sent and the loop
        // ends straight in kLinkNoAnswer.
        for (int attempt = 0; attempt < attempts; ++attempt) {
            transport.beginAttempt();
            if (!step(traits.sendContext, [&] { transport.send(frame); })) {
                return false;
            }
            if (!settings_.IsCheck && traits.unchecked == Transport::Unchecked::TheWrite) {
                done_ = true;
                return true;
            }
            auto outcome = Transport::Poll::Waiting;
            // The poll runs at least once before the deadline is checked, so a TimeOut of 0 still
            // reads once.
            const auto deadline = clock_.now() + std::chrono::milliseconds(settings_.TimeOut);
            for (;;) {
                if (!step(traits.receiveContext, [&] { outcome = transport.poll(); })) {
                    return false;
                }
                if (outcome != Transport::Poll::Waiting || clock_.now() >= deadline) {
                    break;
                }
                clock_.sleepFor(kPollStep);
            }
            if (outcome == Transport::Poll::Accepted) {
                return true;
            }
            // Unchecked UDP ends successfully whether a datagram came or the wait simply ran out.
            if (!settings_.IsCheck && traits.unchecked == Transport::Unchecked::TheWait) {
                done_ = true;
                return true;
            }
            log("Retry:" + std::to_string(attempt));
            raiseError(kLinkAttemptFailed);
            transport.afterFailedAttempt();
        }
        raiseError(kLinkNoAnswer);
        return false;
    } catch (const std::exception& e) {
        rethrowWith(traits.context, e);
    }
}

// The transport object is built per call, so USB's seen_ count never carries over between frames.
bool TCommLink::WriteData(const std::vector<std::uint8_t>& frame) {
    try {
        done_ = false;
        // Cleared so that an exchange without an accepted answer does not hand the previous answer
        // to sendBuffer.
        eventArgs_.Data.clear();
        switch (settings_.Mode) {
        case cmUSB: {
            UsbTransport usb(*this);
            return writeFrame(usb, settings_.Retrycnt + 1, frame);
        }
        case cmCOM: {
            SerialTransport serial(*this);
            // Serial is tried Retrycnt times, USB and UDP Retrycnt + 1 times: with Retrycnt 2 that
            // is 2 and 3 tries.
            return writeFrame(serial, settings_.Retrycnt, frame);
        }
        case cmUDP: {
            UdpTransport udp(*this);
            return writeFrame(udp, settings_.Retrycnt + 1, frame);
        }
        case cmTCP: return false;  // TCP travels through the command-set client, not the link
        }
        return false;
    } catch (const std::exception& e) {
        rethrowWith("TCommLink.WriteData:", e);
    }
}

// Exceptions from the check come back with this prefix, inside the serial transport's own when
// called from its poll.
bool TCommLink::CommxReceiveData(std::span<const std::uint8_t> chunk) {
    try {
        stream_.insert(stream_.end(), chunk.begin(), chunk.end());
        return checkStream();
    } catch (const std::exception& e) {
        rethrowWith("TCommLink.CommxReceiveData:", e);
    }
}

// Only serial mode runs the connect exchange; every other mode, and an already connected link,
// reports success at once.
bool TCommLink::Connect(int id, const std::string& ecrNo) {
    if (connected_ || settings_.Mode != cmCOM) {
        return true;
    }
    connected_ = checker_->Connect(id, ecrNo);
    return connected_;
}

bool TCommLink::Disconnect(int id, const std::string& /*ecrNo*/) {
    return checker_->Disconnect(id);
}

// connected_ is cleared before the send, so a failed or missing command still leaves the link
// marked disconnected.
bool TCommLink::Disconnection(int id) {
    try {
        if (!connected_) {
            return true;
        }
        connected_ = false;
        TCommLinkCommand* item = FindCommandById(id);
        return item != nullptr && SendBuffer(*item, {}, 0, 0);
    } catch (const std::exception& e) {
        rethrowWith("TCommLink.Disconnection:", e);
    }
}

// Orflag stays set on the item afterwards, so later sends of it keep the OR'd value.
bool TCommLink::CheckBaudRate(TCommLinkCommand& item, int code, const std::string& /*ecrNo*/) {
    try {
        item.Orflag = true;
        // The code goes into the second byte of the command's low half: code 5 gives 0x0500, and
        // the cast to 16 bits drops anything beyond.
        item.Orvalue = static_cast<std::uint16_t>(code * 256);
        return SendBuffer(item, {}, 0, 0);
    } catch (const std::exception& e) {
        rethrowWith("TCommLink.CheckBaudRate:", e);
    }
}

// Sends the request in PackLen-sized blocks, one SendBuffer per block, and stops at the first
// block that fails.
bool SendInBlocks(TCommLink& link, TCommLinkCommand& item, std::span<const std::uint8_t> request, int& packetCounter,
                  std::vector<std::uint8_t>& replyStream) {
    // A PackLen of 0 or less sends the whole request as one block: 10 bytes with PackLen 4 go as
    // 4, 4 and 2.
    const std::size_t blockSize = item.PackLen > 0 ? static_cast<std::size_t>(item.PackLen) : request.size();
    // Even an empty request is one (empty) block, so that the device answers it.
    std::size_t pos = 0;
    // i == 0 forces a first pass, and an empty request then breaks out after one empty block.
    for (int i = 0; pos < request.size() || i == 0; ++i) {
        const std::size_t length = std::min(blockSize, request.size() - pos);
        if (!link.SendBuffer(item, request.subspan(pos, length), packetCounter + i, length)) {
            return false;
        }
        ++packetCounter;
        const auto answer = link.ReceivedData();
        // replyStream only grows; each answer is copied over its front, so bytes past a shorter
        // answer stay from an earlier one.
        if (replyStream.size() < answer.size()) {
            replyStream.resize(answer.size());
        }
        std::copy(answer.begin(), answer.end(), replyStream.begin());
        pos += length;
        if (length == 0) {
            break;
        }
    }
    return true;
}

}  // namespace seal
