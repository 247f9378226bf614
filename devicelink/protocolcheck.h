#pragma once

// The link frame checker: builds the frame around a block of data and judges
// received bytes as a frame that is valid, invalid, or not complete yet.
//
// Link frame (all multi-byte numbers big-endian):
//
//   offset size  field
//   0      1     start byte 0xBB
//   1      16    EcrNo: the serial number as a text field (text, one 0x00, zeros)
//   17     4     Command: item command [| Orvalue] | packet number (low 16 bits)
//   21     1     PackageNo: low byte of the packet number
//   22     2     data length N
//   24     1     header checksum: sum of bytes 0..23 modulo 256
//   25     2     CRC-16/XMODEM of the data, high byte first; 00 00 when N is 0
//   27     N     data

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/dataconv.h"
#include "devicelink/commlinkcommand.h"

namespace seal {

namespace linkframe {
inline constexpr std::uint8_t kStartByte = 0xBB;
inline constexpr std::size_t kStart = 0;
inline constexpr std::size_t kEcrNo = 1;
inline constexpr std::size_t kEcrNoSize = 16;
inline constexpr std::size_t kCommand = 17;
inline constexpr std::size_t kPackageNo = 21;
inline constexpr std::size_t kLength = 22;
inline constexpr std::size_t kHeaderSum = 24;
inline constexpr std::size_t kCrc = 25;
inline constexpr std::size_t kHeadSize = 27;
inline constexpr std::size_t kMaxData = 0xFFFF;  // the length field is 16 bits wide

static_assert(kEcrNo + kEcrNoSize == kCommand);
static_assert(kCommand + 4 == kPackageNo);
static_assert(kPackageNo + 1 == kLength);
static_assert(kLength + 2 == kHeaderSum);
static_assert(kHeaderSum + 1 == kCrc);
static_assert(kCrc + 2 == kHeadSize);

// High halves of an answering frame's command.
inline constexpr std::uint32_t kAccepted = 0x800E0000u;
inline constexpr std::uint32_t kRefused = 0x800D0000u;
}  // namespace linkframe

// ErrorID values of a rejected frame (a refused frame carries the device's own
// error number instead).
enum TLinkFrameError : int {
    lfeStartByte = 1,   // first byte not 0xBB
    lfeIncomplete = 2,  // data not complete yet
    lfeHeaderSum = 4,   // header checksum wrong
    lfeCrc = 5,         // CRC wrong
    lfeShort = 6,       // fewer than 27 bytes yet
};

// CRC-16/XMODEM: polynomial 0x1021, most significant bit first, no reflection,
// no final XOR; the running value starts at crc.
std::uint16_t Crc16Xmodem(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0);

class TCommLink;

class TProtocolCheck {
public:
    explicit TProtocolCheck(TCommLink* link) : link_(link) {}
    virtual ~TProtocolCheck() = default;
    TProtocolCheck(const TProtocolCheck&) = delete;
    TProtocolCheck& operator=(const TProtocolCheck&) = delete;

    virtual bool CrcCheck(std::span<const std::uint8_t> frame, std::vector<std::uint8_t>& data, std::size_t n) = 0;
    virtual bool SumCheck(std::span<const std::uint8_t> frame) = 0;
    virtual bool Connect(int id, const std::string& ecrNo) = 0;
    virtual bool Disconnect(int id) = 0;
    virtual bool CheckData(std::span<const std::uint8_t> stream, std::vector<std::uint8_t>& data, std::size_t start) = 0;
    // Big-endian number of width bytes (at most 4) at pos; bytes beyond the buffer read as zero.
    virtual std::uint32_t ReadNumber(std::span<const std::uint8_t> buffer, std::size_t pos, int width) const;
    // Builds the frame into frame (resized) and returns its length, length + 27.
    virtual std::size_t PackageBuffer(std::span<const std::uint8_t> data, std::size_t length,
                                      std::vector<std::uint8_t>& frame) = 0;

    const std::string& EcrNo() const { return ecrNo_; }
    // Also sets EcrId: the integer value of the last eight characters (of the
    // whole text when shorter), 0 when they are not a number.
    void SetEcrNo(std::string ecrNo);

    TDataConv& Encoding() { return encoding_; }
    TCommLink* Link() const { return link_; }

    TCommLinkCommand* hCmd = nullptr;  // item of the last accepted frame (not owned)
    int EcrId = 0;
    std::uint32_t Command = 0;
    int PackageNo = 0;
    TCommLinkCmdType CmdType = cctDownload;
    std::string Logstring;
    int ReceiveLen = 0;
    int ErrorID = 0;
    bool FChkcrc = true;
    bool FChksum = true;
    int ResultID = 0;
    // True after CheckData rejected bytes only because more must follow (ErrorID
    // 2 or 6); the receive stream keeps them then. A refused frame never sets
    // it, whatever its error number.
    bool NeedMore = false;

protected:
    TCommLink* link_;
    std::uint16_t crc_ = 0;

private:
    TDataConv encoding_;
    std::string ecrNo_;
};

class TProtocolCheckVer2 final : public TProtocolCheck {
public:
    using TProtocolCheck::TProtocolCheck;

    bool CrcCheck(std::span<const std::uint8_t> frame, std::vector<std::uint8_t>& data, std::size_t n) override;
    bool SumCheck(std::span<const std::uint8_t> frame) override;
    // Baud-rate probing of the serial link; see the link.
    bool Connect(int id, const std::string& ecrNo) override;
    bool Disconnect(int id) override;
    bool CheckData(std::span<const std::uint8_t> stream, std::vector<std::uint8_t>& data, std::size_t start) override;
    std::size_t PackageBuffer(std::span<const std::uint8_t> data, std::size_t length,
                              std::vector<std::uint8_t>& frame) override;

private:
    bool checkData(std::span<const std::uint8_t> frame, std::vector<std::uint8_t>& data);
    bool connect(int id, const std::string& ecrNo);
};

// "%2.2x " of every byte, behind the prefix.
std::string HexDump(std::string_view prefix, std::span<const std::uint8_t> bytes);

}  // namespace seal
