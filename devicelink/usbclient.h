#pragma once

// TUsbClientClass: the ESD's command set over USB. The operations are those
// of the TCP client (TEsdCommandSet: same names, arguments, frames, results
// and files); the command frames (and the raw document body of a signing)
// travel through the framed link in USB mode instead, cut into blocks of the
// command item's PackLen (512) bytes, each block answered by the device
// before the next one goes.
//
// Unlike the TCP client, one object lives per registered USB connection and
// keeps counting link packets for its whole life. There is no connect or
// disconnect around a call. It may be called from several threads; the
// command set's in-use guard keeps two operations apart (see
// esdcommandset.h), whichever way they are called:
//
//   TUsbClientClass usb("OXMAR-0001");
//   usb.EsdSerial = "ER012345678";
//   ReplyBuffer reply{};
//   int result = usb.GetESDStatus(reply);
//
// Link command items: 1 (0x90010000, "download") carries every command but
// the status query (also the one inside the Z report), which goes with item
// 2 (0x90020000, "Get Status").

#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/dataconv.h"
#include "common/uihooks.h"
#include "devicelink/commlink.h"
#include "devicelink/esdcommandset.h"
#include "devicelink/finrptrec.h"
#include "devicelink/protocol.h"
#include "platform/clock.h"

namespace seal {

class TOxHidDevice;

inline constexpr int kItemDownload = 1;
inline constexpr int kItemStatus = 2;

class TUsbClientClass : public TEsdCommandSet {
public:
    static constexpr int kPackLen = 512;

    // key: the HID device key (its serial-number string). hid: the library's
    // HID devices (the library-wide object when null). clock: every wait.
    // hooks: ESD texts and questions (the process-wide ones when empty).
    explicit TUsbClientClass(std::string key, TOxHidDevice* hid = nullptr, Clock& clock = systemClock(),
                             std::shared_ptr<UiHooks> hooks = nullptr);

    std::string DevicePath;          // the registered address; handed to Host and CommName
    int TimeOut = 500;               // ms per link attempt, given to the link before each transfer
    int PacketCounter = 0;           // running packet number of the link frames
    int CommandKey = kItemDownload;  // ID of the link command item of the next transfer

    TCommLink& Link() { return link_; }
    TDataConv& Encoding() { return encoding_; }

    // One USB transfer: the request (a command frame, or a raw document body)
    // in blocks of the item's PackLen; the answer data of each block written
    // over the start of the reply. reply is zero-filled first and holds at
    // most 1024 bytes of the answer. False when a block got no accepted
    // answer (the link tried each block Retrycnt + 1 times); never throws.
    // Outside an operation it runs unguarded, with the item of CommandKey.
    bool Exchange(std::span<const std::uint8_t> request, ReplyBuffer& reply) override;

    // Runs operation() under the in-use guard with the given command item.
    template <class Operation>
    int RunOperation(bool wait, int commandKey, Operation&& operation) {
        return RunExclusive(wait, [&] {
            CommandKey = commandKey;
            return operation();
        });
    }

private:
    // Item 2 for the status query, item 1 for everything else.
    void useChannel(Channel channel) override;
    void zReportFailed(const std::exception& error) override;
    bool transfer(std::span<const std::uint8_t> request, std::vector<std::uint8_t>& replyStream);

    TCommLink link_;
    TDataConv encoding_;
};

}  // namespace seal
