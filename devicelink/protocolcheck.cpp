/*
 * Frames blocks for the second link protocol, checks received frames and probes a serial device
 * for its rate. PackageBuffer writes the start byte, ECR number text, big-endian command, package
 * number, length and a byte sum over the preceding head bytes, then the data, plus a CRC-16/XMODEM
 * of the data. checkData reads these back in order (start byte, head length, data length, head
 * sum, CRC, refusal) and sets ErrorID and NeedMore to say where it stopped. PackageBuffer,
 * CheckData, Connect and Disconnect rethrow any std::exception as std::runtime_error with a method
 * prefix.
 */
#include "devicelink/protocolcheck.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "devicelink/commlink.h"

namespace seal {
namespace {

using namespace linkframe;

// Rate table of the serial probe, in probing order, with the code the device
// is told for each (115200 divided by the rate).
struct RateCode {
    int rate;
    int code;
};
// The order matters: connect tries 115200 first, then 9600 upward. Each code is 115200 divided by
// the rate, so 19200 gives 6.
constexpr std::array<RateCode, 5> kRates{{{115200, 1}, {9600, 12}, {19200, 6}, {38400, 3}, {57600, 2}}};

int codeOfRate(int rate) {
    for (const auto& entry : kRates) {
        if (entry.rate == rate) {
            return entry.code;
        }
    }
    // A rate missing from the table falls back to code 1, the code for 115200.
    return 1;
}

// Only the message of the std::exception is kept; its original type is lost.
[[noreturn]] void rethrowWith(const char* prefix, const std::exception& e) {
    throw std::runtime_error(std::string(prefix) + e.what());
}

// Saves the link settings the probe changes and puts them back however it ends.
class ProbeSettings {
public:
    // The whole settings are copied, but the destructor writes back only TimeOut, BaudRate and
    // Retrycnt.
    explicit ProbeSettings(TCommLink& link) : link_(link), saved_(link.Settings()) {}
    ~ProbeSettings() {
        TCommLinkSettings& settings = link_.Settings();
        settings.TimeOut = saved_.TimeOut;
        settings.BaudRate = saved_.BaudRate;
        settings.Retrycnt = saved_.Retrycnt;
    }
    ProbeSettings(const ProbeSettings&) = delete;
    ProbeSettings& operator=(const ProbeSettings&) = delete;
    // The rate in force before the probe, which is also the rate the device is switched to.
    int wantedRate() const { return saved_.BaudRate; }

private:
    TCommLink& link_;
    const TCommLinkSettings saved_;
};

}  // namespace

// Processes each byte most significant bit first with polynomial 0x1021. The crc argument seeds
// the run, so a buffer can be fed in pieces by passing the previous result.
std::uint16_t Crc16Xmodem(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
    for (const std::uint8_t byte : bytes) {
        crc = static_cast<std::uint16_t>(crc ^ (byte << 8));
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000u) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021u) : static_cast<std::uint16_t>(crc << 1);
        }
    }
    return crc;
}

std::string HexDump(std::string_view prefix, std::span<const std::uint8_t> bytes) {
    std::string text(prefix);
    text.reserve(prefix.size() + bytes.size() * 3);
    char hex[4];
    for (const std::uint8_t byte : bytes) {
        // Each byte becomes two lower-case hex digits and a space, which with the terminator fill
        // the 4-byte buffer exactly.
        std::snprintf(hex, sizeof hex, "%2.2x ", byte);
        text += hex;
    }
    return text;
}

std::uint32_t TProtocolCheck::ReadNumber(std::span<const std::uint8_t> buffer, std::size_t pos, int width) const {
    std::uint32_t value = 0;
    // Big-endian over at most 4 bytes, with bytes past the buffer read as 0. For example, width 2
    // at a last byte of 0x12 gives 0x1200, and a width of 0 or less gives 0.
    for (int i = 0; i < std::clamp(width, 0, 4); ++i) {
        const std::size_t at = pos + static_cast<std::size_t>(i);
        value = (value << 8) | (at < buffer.size() ? buffer[at] : 0u);
    }
    return value;
}

void TProtocolCheck::SetEcrNo(std::string ecrNo) {
    ecrNo_ = std::move(ecrNo);
    // Only the last 8 characters count: "AB00001234" is read as "00001234", giving 1234.
    const std::string_view tail = ecrNo_.size() > 8 ? std::string_view(ecrNo_).substr(ecrNo_.size() - 8) : ecrNo_;
    int value = 0;
    const auto [end, ec] = std::from_chars(tail.data(), tail.data() + tail.size(), value);
    // Characters that from_chars does not take as part of the number, or an empty tail, give 0. At
    // most 8 digits cannot overflow int.
    EcrId = (ec == std::errc() && end == tail.data() + tail.size() && !tail.empty()) ? value : 0;
}

std::size_t TProtocolCheckVer2::PackageBuffer(std::span<const std::uint8_t> data, std::size_t length,
                                              std::vector<std::uint8_t>& frame) {
    try {
        // Both checks run before frame is touched, so a throw leaves the caller's frame as it was.
        if (length > data.size()) {
            throw std::invalid_argument("length exceeds the data");
        }
        if (length > kMaxData) {
            throw std::invalid_argument("block too long for one frame");
        }
        frame.assign(kHeadSize + length, 0);
        frame[kStart] = kStartByte;
        std::size_t pos = kEcrNo;
        // The ECR number text goes into its field of kEcrNoSize bytes in the zeroed head.
        Encoding().Encode(ckText, EcrNo(), 0, static_cast<int>(kEcrNoSize), pos, frame);
        for (int i = 0; i < 4; ++i) {
            frame[kCommand + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(Command >> (24 - 8 * i));
        }
        frame[kPackageNo] = static_cast<std::uint8_t>(PackageNo);
        // The high byte goes first, so 300 data bytes give 0x01 0x2C.
        frame[kLength] = static_cast<std::uint8_t>(length >> 8);
        frame[kLength + 1] = static_cast<std::uint8_t>(length);
        unsigned sum = 0;
        // The sum covers every byte before kHeaderSum, and only its low 8 bits are stored.
        for (std::size_t i = 0; i < kHeaderSum; ++i) {
            sum += frame[i];
        }
        frame[kHeaderSum] = static_cast<std::uint8_t>(sum);
        std::copy_n(data.begin(), length, frame.begin() + kHeadSize);
        // An empty block gets CRC 0 without the CRC being run. crc_ keeps the value.
        crc_ = length == 0 ? 0 : Crc16Xmodem(data.first(length));
        frame[kCrc] = static_cast<std::uint8_t>(crc_ >> 8);
        frame[kCrc + 1] = static_cast<std::uint8_t>(crc_);
        Logstring = HexDump("Send:", frame);
        // ErrorID is reset only on success; a throw leaves it unchanged.
        ErrorID = 0;
        return frame.size();
    } catch (const std::exception& e) {
        rethrowWith("TProtocolCheckHecr.PackageBuffer:", e);
    }
}

bool TProtocolCheckVer2::SumCheck(std::span<const std::uint8_t> frame) {
    // A frame too short to hold the sum byte fails the check.
    if (frame.size() <= kHeaderSum) {
        return false;
    }
    unsigned sum = 0;
    for (std::size_t i = 0; i < kHeaderSum; ++i) {
        sum += frame[i];
    }
    return static_cast<std::uint8_t>(sum) == frame[kHeaderSum];
}

bool TProtocolCheckVer2::CrcCheck(std::span<const std::uint8_t> frame, std::vector<std::uint8_t>& data, std::size_t n) {
    // If the frame is shorter than the head plus n bytes, data is emptied and the check fails,
    // whatever FChkcrc says.
    if (frame.size() < kHeadSize || frame.size() - kHeadSize < n) {
        data.clear();
        return false;
    }
    const auto body = frame.subspan(kHeadSize, n);
    data.assign(body.begin(), body.end());
    crc_ = Crc16Xmodem(body);
    // With CRC checking off, data and crc_ are still set, and the check passes.
    if (!FChkcrc) {
        return true;
    }
    // The stored CRC is big-endian.
    return crc_ == ((frame[kCrc] << 8) | frame[kCrc + 1]);
}

bool TProtocolCheckVer2::CheckData(std::span<const std::uint8_t> stream, std::vector<std::uint8_t>& data,
                                   std::size_t start) {
    try {
        // A start past the end of the stream becomes an empty frame, which checkData treats as too
        // short.
        return checkData(start <= stream.size() ? stream.subspan(start) : std::span<const std::uint8_t>{}, data);
    } catch (const std::exception& e) {
        rethrowWith("TProtocolCheckHecr.CheckData:", e);
    }
}

bool TProtocolCheckVer2::checkData(std::span<const std::uint8_t> frame, std::vector<std::uint8_t>& data) {
    ErrorID = 0;
    ResultID = 0;
    ReceiveLen = 0;
    NeedMore = false;
    Logstring = HexDump("Receive:", frame);
    data.clear();

    // No byte at all is a frame that has not begun: wait for more.
    if (!frame.empty() && frame[kStart] != kStartByte) {
        // A wrong first byte is final: NeedMore stays false.
        ErrorID = lfeStartByte;
        return false;
    }
    // A short head sets NeedMore, because more bytes may complete the frame.
    if (frame.size() < kHeadSize) {
        ErrorID = lfeShort;
        NeedMore = true;
        return false;
    }
    // The ECR number ends at its first NUL or at the command offset, so "1234" followed by zeros
    // yields "1234".
    const std::size_t nul = std::find(frame.begin() + kEcrNo, frame.begin() + kCommand, 0) - (frame.begin() + kEcrNo);
    SetEcrNo(std::string(reinterpret_cast<const char*>(frame.data() + kEcrNo), nul));
    Command = ReadNumber(frame, kCommand, 4);
    PackageNo = frame[kPackageNo];
    const std::size_t n = ReadNumber(frame, kLength, 2);
    // The frame holds at least the head here, so the subtraction cannot wrap.
    if (frame.size() - kHeadSize < n) {
        ErrorID = lfeIncomplete;
        NeedMore = true;
        return false;
    }
    // The head sum is checked only once the whole frame is present, and only when FChksum is set.
    if (FChksum && !SumCheck(frame)) {
        ErrorID = lfeHeaderSum;
        return false;
    }
    // With n == 0 a failed CRC is ignored, so an empty body passes whatever CRC is stored.
    if (!CrcCheck(frame, data, n) && n > 0) {
        char crc[8];
        // crc_ here is the value computed over the received data, not the stored one.
        std::snprintf(crc, sizeof crc, "%2.2x %2.2x", crc_ >> 8, crc_ & 0xFF);
        Logstring += "CRC ERROR:";
        Logstring += crc;
        ErrorID = lfeCrc;
        return false;
    }
    // A refusal leaves ReceiveLen at 0. Only a body longer than 3 bytes supplies ResultID and a
    // big-endian ErrorID.
    if ((Command & 0xFFFF0000u) == kRefused) {
        if (n > 3) {
            ResultID = data[1];
            ErrorID = data[2] * 256 + data[3];
        }
        return false;
    }
    ReceiveLen = static_cast<int>(n);
    return true;
}

bool TProtocolCheckVer2::Connect(int id, const std::string& ecrNo) {
    try {
        return connect(id, ecrNo);
    } catch (const std::exception& e) {
        rethrowWith("TProtocolCheckHecr.Connect:", e);
    }
}

bool TProtocolCheckVer2::connect(int id, const std::string& ecrNo) {
    TCommLink& link = *link_;
    // An already connected link is left as it is, with no probing.
    if (link.Connected()) {
        return true;
    }
    // From here on, every return or throw restores timeout, rate and retry count. The probe itself
    // runs with timeout 500 and 2 retries.
    ProbeSettings saved(link);
    link.Settings().TimeOut = 500;
    link.Settings().Retrycnt = 2;
    TCommLinkCommand* item = link.FindCommandById(id);
    if (item == nullptr) {
        return false;
    }
    // The code of the wanted rate is sent at every probe rate.
    const int code = codeOfRate(saved.wantedRate());
    for (const auto& entry : kRates) {
        // Each probe reopens the link at the next rate in table order.
        link.Close();
        link.Settings().BaudRate = entry.rate;
        link.Open();
        if (link.CheckBaudRate(*item, code, ecrNo)) {
            // After a hit, the link is reopened at the wanted rate and marked connected. Then
            // saved's destructor sets BaudRate to that same rate.
            link.Close();
            link.Settings().BaudRate = saved.wantedRate();
            link.Open();
            link.SetConnected(true);
            return true;
        }
    }
    return false;
}

bool TProtocolCheckVer2::Disconnect(int id) {
    try {
        TCommLink& link = *link_;
        if (!link.Connected()) {
            return true;
        }
        // Connected is cleared before anything is sent, so even a failed send leaves the link
        // marked disconnected.
        link.SetConnected(false);
        TCommLinkCommand* item = link.FindCommandById(id);
        // An unknown id gives false without sending anything; the command is sent with no data.
        return item != nullptr && link.SendBuffer(*item, {}, 0, 0);
    } catch (const std::exception& e) {
        rethrowWith("TProtocolCheckHecr.Disconnect:", e);
    }
}

}  // namespace seal
