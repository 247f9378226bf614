#include "devicelink/commlink.h"

#include <algorithm>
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

[[noreturn]] void rethrowWith(const char* prefix, const std::exception& e) {
    throw std::runtime_error(std::string(prefix) + e.what());
}

}  // namespace

TCommLink::TCommLink(TOxHidDevice* hid, Clock& clock) : hid_(hid), clock_(clock) {
    try {
        checker_ = std::make_unique<TProtocolCheckVer2>(this);
    } catch (const std::exception& e) {
        rethrowWith("TCommLink.Create:", e);
    }
}

TCommLink::~TCommLink() = default;

TOxHidDevice& TCommLink::hid() {
    if (hid_ == nullptr) {
        hid_ = &LibraryHidDevice();
    }
    return *hid_;
}

void TCommLink::log(std::string text) {
    if (logList_.size() >= kLogListLimit) {
        logList_.erase(logList_.begin(), logList_.begin() + kLogListLimit / 2);
    }
    logList_.push_back(std::move(text));
}

void TCommLink::raiseError(int errId) {
    if (OnError) {
        OnError(*this, errId);
    }
}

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

void TCommLink::Open() {
    try {
        active_ = false;
        stream_.clear();
        checker_->FChkcrc = Checkcrc;
        checker_->FChksum = Checksum;
        if (Mode == cmUDP) {
            // A fresh socket per opening: late answers of an earlier series
            // are not taken for this one's.
            udp_.reset();
            udp_ = std::make_unique<UdpSocket>();
        } else if (Mode == cmCOM) {
            serial_.reset();
            serial_ = std::make_unique<SerialPort>(CommName, BaudRate);
            clock_.sleepFor(100ms);
        }
        active_ = true;
    } catch (const std::exception& e) {
        rethrowWith("TCommLink.Open:", e);
    }
}

void TCommLink::Close() {
    done_ = true;
    if (Mode == cmCOM) {
        serial_.reset();
    }
    udp_.reset();
    active_ = false;
    connected_ = false;
    clock_.sleepFor(50ms);
}

bool TCommLink::SendBuffer(TCommLinkCommand& item, std::span<const std::uint8_t> data, int packetNo,
                           std::size_t length) {
    try {
        return sendBuffer(item, data, packetNo, length);
    } catch (const std::exception& e) {
        rethrowWith("TCommLink.SendBuffer:", e);
    }
}

bool TCommLink::sendBuffer(TCommLinkCommand& item, std::span<const std::uint8_t> data, int packetNo,
                           std::size_t length) {
    if (!active_) {
        raiseError(kLinkNotOpen);
        return false;
    }
    TProtocolCheck& checker = *checker_;
    checker.SetEcrNo(EcrNo);
    checker.hCmd = &item;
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
    if (checker.PackageNo != (packetNo & 0xFF)) {
        return false;
    }
    const std::uint32_t kind = checker.Command & 0xFFFF0000u;
    const bool accepted = kind == linkframe::kAccepted;
    const bool status = !accepted && kind == (item.Command & 0xFFFF0000u);
    if (!accepted && !status) {
        return false;
    }
    received_.fill(0);
    receivedLength_ = std::min(eventArgs_.Data.size(), received_.size());
    std::copy_n(eventArgs_.Data.begin(), receivedLength_, received_.begin());
    if (status && OnStatus) {
        OnStatus(*this, eventArgs_);
    }
    return true;
}

bool TCommLink::WriteData(const std::vector<std::uint8_t>& frame) {
    try {
        done_ = false;
        eventArgs_.Data.clear();
        switch (Mode) {
        case cmUSB: return WriteDataUSB(frame);
        case cmCOM: return WriteDataCOM(frame);
        case cmUDP: return WriteDataUDP(frame);
        case cmTCP: return false;  // TCP travels through the command-set client, not the link
        }
        return false;
    } catch (const std::exception& e) {
        rethrowWith("TCommLink.WriteData:", e);
    }
}

bool TCommLink::checkStream() {
    if (!IsCheck) {
        stream_.clear();
        done_ = true;
        return true;
    }
    std::vector<std::uint8_t> data;
    TProtocolCheck& checker = *checker_;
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
    if (!checker.NeedMore) {
        stream_.clear();
    }
    return false;
}

bool TCommLink::WriteDataUSB(const std::vector<std::uint8_t>& frame) {
    // Link-level failures end here with false; nothing is raised out of USB mode.
    for (int attempt = 0;; ++attempt) {
        if (attempt > Retrycnt) {
            raiseError(kLinkNoAnswer);
            return false;
        }
        try {
            hid().Write(DeviceKey, frame, frame.size());
        } catch (const std::exception& e) {
            raiseError(kLinkTransportFailed);
            log(e.what());
            return false;
        }
        const auto deadline = clock_.now() + std::chrono::milliseconds(TimeOut);
        std::size_t seen = 0;
        for (;;) {
            // Each poll sees everything since the write; it is checked again
            // only when more has come, so a partial frame is reported once per piece.
            std::vector<std::uint8_t> bytes = hid().Read(DeviceKey);
            if (!bytes.empty() && bytes.size() != seen) {
                seen = bytes.size();
                stream_ = std::move(bytes);
                if (checkStream()) {
                    LogLine(checker_->Logstring);
                    return true;
                }
            }
            if (clock_.now() >= deadline) {
                break;
            }
            clock_.sleepFor(kPollStep);
        }
        log("Retry:" + std::to_string(Retrycnt));
        raiseError(kLinkAttemptFailed);
    }
}

bool TCommLink::WriteDataCOM(const std::vector<std::uint8_t>& frame) {
    try {
        return writeDataCOM(frame);
    } catch (const std::exception& e) {
        rethrowWith("TCommLink.WriteDataCOM:", e);
    }
}

bool TCommLink::writeDataCOM(const std::vector<std::uint8_t>& frame) {
    if (!serial_) {
        throw std::runtime_error("serial port not open");
    }
    checker_->FChkcrc = true;
    checker_->FChksum = true;
    for (int attempt = 0;; ++attempt) {
        if (attempt >= Retrycnt) {
            raiseError(kLinkNoAnswer);
            return false;
        }
        // Bytes that came before this attempt's frame answer nothing of it.
        stream_.clear();
        serial_->DiscardInput();
        try {
            serial_->Write(frame);
        } catch (const std::exception& e) {
            log(e.what());
            raiseError(kLinkTransportFailed);
            rethrowWith("TCommLink.WriteDataCOM_commx.WriteCommData:", e);
        }
        if (!IsCheck) {
            done_ = true;
            return true;
        }
        const auto deadline = clock_.now() + std::chrono::milliseconds(TimeOut);
        for (;;) {
            if (pollSerial()) {
                return true;
            }
            if (clock_.now() >= deadline) {
                break;
            }
            clock_.sleepFor(kPollStep);
        }
        log("Retry:" + std::to_string(attempt));
        raiseError(kLinkAttemptFailed);
    }
}

bool TCommLink::pollSerial() {
    const std::vector<std::uint8_t> chunk = serial_->ReadAvailable();
    return !chunk.empty() && CommxReceiveData(chunk);
}

bool TCommLink::CommxReceiveData(std::span<const std::uint8_t> chunk) {
    try {
        stream_.insert(stream_.end(), chunk.begin(), chunk.end());
        return checkStream();
    } catch (const std::exception& e) {
        rethrowWith("TCommLink.CommxReceiveData:", e);
    }
}

bool TCommLink::WriteDataUDP(const std::vector<std::uint8_t>& frame) {
    try {
        return writeDataUDP(frame);
    } catch (const std::exception& e) {
        rethrowWith("TCommLink.WriteDataUDP:", e);
    }
}

bool TCommLink::writeDataUDP(const std::vector<std::uint8_t>& frame) {
    checker_->FChkcrc = false;
    checker_->FChksum = false;
    for (int attempt = 0;; ++attempt) {
        if (Retrycnt < attempt) {
            raiseError(kLinkNoAnswer);
            return false;
        }
        try {
            if (!udp_) {
                throw std::runtime_error("socket not open");
            }
            udp_->SendTo(Host, Port, frame);
        } catch (const std::exception& e) {
            log(e.what());
            raiseError(kLinkTransportFailed);
            rethrowWith("TCommLink.WriteDataUDP_udpClient.SendBuffer:", e);
        }
        std::optional<std::vector<std::uint8_t>> datagram;
        try {
            const auto deadline = clock_.now() + std::chrono::milliseconds(TimeOut);
            while (!(datagram = udp_->TryReceive(kReceivedBufferSize)) && clock_.now() < deadline) {
                clock_.sleepFor(kPollStep);
            }
        } catch (const std::exception& e) {
            log(e.what());
            raiseError(kLinkTransportFailed);
            rethrowWith("TCommLink.WriteDataUDP_udpClient.ReceiveBuffer:", e);
        }
        if (!IsCheck) {
            done_ = true;
            return true;
        }
        if (datagram && !datagram->empty()) {
            stream_.insert(stream_.end(), datagram->begin(), datagram->end());
            if (checkStream()) {
                return true;
            }
        }
        log("Retry:" + std::to_string(Retrycnt));
        raiseError(kLinkAttemptFailed);
        clock_.sleepFor(1ms);
    }
}

bool TCommLink::Connect(int id, const std::string& ecrNo) {
    if (connected_ || Mode != cmCOM) {
        return true;
    }
    connected_ = checker_->Connect(id, ecrNo);
    return connected_;
}

bool TCommLink::Disconnect(int id, const std::string& /*ecrNo*/) {
    return checker_->Disconnect(id);
}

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

bool TCommLink::CheckBaudRate(TCommLinkCommand& item, int code, const std::string& /*ecrNo*/) {
    try {
        item.Orflag = true;
        item.Orvalue = static_cast<std::uint16_t>(code * 256);
        return SendBuffer(item, {}, 0, 0);
    } catch (const std::exception& e) {
        rethrowWith("TCommLink.CheckBaudRate:", e);
    }
}

bool SendInBlocks(TCommLink& link, TCommLinkCommand& item, std::span<const std::uint8_t> request, int& packetCounter,
                  std::vector<std::uint8_t>& replyStream) {
    const std::size_t blockSize = item.PackLen > 0 ? static_cast<std::size_t>(item.PackLen) : request.size();
    // Even an empty request is one (empty) block, so that the device answers it.
    std::size_t pos = 0;
    for (int i = 0; pos < request.size() || i == 0; ++i) {
        const std::size_t length = std::min(blockSize, request.size() - pos);
        if (!link.SendBuffer(item, request.subspan(pos, length), packetCounter + i, length)) {
            return false;
        }
        ++packetCounter;
        const auto answer = link.ReceivedData();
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
