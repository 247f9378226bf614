#pragma once

// TUsbClientClass: the ESD's command set over USB. The command frames (and
// the raw document body of a signing) travel through the framed link in USB
// mode, cut into blocks of the command item's PackLen (512) bytes, each block
// answered by the device before the next one goes.
//
// Unlike the TCP client, one object lives per registered USB connection and
// keeps counting link packets for its whole life. It may be called from
// several threads; the in-use guard keeps two operations apart:
//
//   TUsbClientClass usb("OXMAR-0001");
//   usb.EsdSerial = "ER012345678";
//   ReplyBuffer reply{};
//   int result = usb.RunOperation(TUsbClientClass::kWaits, kItemDownload, [&] {
//       return usb.Exchange(frame, reply) ? 0 : -1;
//   });
//
// Link command items: 1 (0x90010000, "download") carries every command but
// the status query, which goes with item 2 (0x90020000, "Get Status").

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/dataconv.h"
#include "devicelink/commlink.h"
#include "devicelink/protocol.h"
#include "platform/clock.h"

namespace seal {

class TOxHidDevice;

inline constexpr int kItemDownload = 1;
inline constexpr int kItemStatus = 2;

class TUsbClientClass {
public:
    static constexpr int kPackLen = 512;
    // How long the waiting operations (GetEsdInfo, GetESDStatus, GetSign and
    // the status query of PrintZReport) wait for the client to become free.
    static constexpr std::chrono::milliseconds kInUseWait{10000};
    static constexpr std::chrono::milliseconds kInUseStep{10};
    static constexpr bool kWaits = true;
    static constexpr bool kNoWait = false;

    // key: the HID device key (its serial-number string). hid: the library's
    // HID devices (the library-wide object when null). clock: every wait.
    explicit TUsbClientClass(std::string key, TOxHidDevice* hid = nullptr, Clock& clock = systemClock());
    TUsbClientClass(const TUsbClientClass&) = delete;
    TUsbClientClass& operator=(const TUsbClientClass&) = delete;

    std::string DevicePath;              // the registered address; handed to Host and CommName
    std::string EsdSerial;               // the 11-character serial put into every link frame
    int TimeOut = 500;                   // ms per link attempt, given to the link before each transfer
    bool AskWhenNoSignatures = true;
    int PacketCounter = 0;               // running packet number of the link frames
    int CommandKey = kItemDownload;      // ID of the link command item of the next transfer

    bool InUse() const { return inUse_.load(); }
    TCommLink& Link() { return link_; }
    TProtocol& Protocol() { return protocol_; }
    TDataConv& Encoding() { return encoding_; }

    // One USB transfer: the request (a command frame, or a raw document body)
    // in blocks of the item's PackLen; the answer data of each block written
    // over the start of the reply. reply is zero-filled first and holds at
    // most 1024 bytes of the answer. False when a block got no accepted
    // answer (the link tried each block Retrycnt + 1 times); never throws.
    bool Exchange(std::span<const std::uint8_t> request, ReplyBuffer& reply);

    // The in-use guard, one atomic test-and-set: true when the caller now
    // owns the client. With wait, a client in use is tried again every 10 ms
    // for up to 10 s on the clock.
    bool TryBeginUse(bool wait);
    void EndUse();

    // Runs one operation under the guard with the given command item:
    // -1 without running it when the client stays in use, else its result;
    // the guard is released however the operation ends.
    template <class Operation>
    int RunOperation(bool wait, int commandKey, Operation&& operation) {
        if (!TryBeginUse(wait)) {
            return -1;
        }
        struct Release {
            TUsbClientClass& client;
            ~Release() { client.EndUse(); }
        } release{*this};
        CommandKey = commandKey;
        return operation();
    }

private:
    bool transfer(std::span<const std::uint8_t> request, std::vector<std::uint8_t>& replyStream);

    Clock& clock_;
    TCommLink link_;
    TProtocol protocol_;
    TDataConv encoding_;
    std::atomic<bool> inUse_{false};
};

}  // namespace seal
