/*
 * Carries the ESD command set over USB HID by driving a comm link. The constructor registers two
 * link commands, download and status. Each Exchange configures the link from the command set's
 * current fields, opens it, connects and sends the request in blocks, then closes the link whether
 * or not the transfer worked. useChannel picks which of the two commands the next transfer uses.
 */
#include "devicelink/usbclient.h"

#include <algorithm>

#include "common/pubfunc.h"

namespace seal {

TUsbClientClass::TUsbClientClass(std::string key, TOxHidDevice* hid, Clock& clock, std::shared_ptr<UiHooks> hooks)
    : TEsdCommandSet("TUsbClientClass", clock, std::move(hooks)), link_(hid, clock) {
    AskWhenNoSignatures = true;
    link_.Settings().DeviceKey = std::move(key);
    link_.AddCommand(kItemDownload, 0x90010000u, poVer2, cctUpload, kPackLen, "download");
    link_.AddCommand(kItemStatus, 0x90020000u, poVer2, cctUpload, kPackLen, "Get Status");
}

bool TUsbClientClass::Exchange(std::span<const std::uint8_t> request, ReplyBuffer& reply) {
    reply.fill(0);
    std::vector<std::uint8_t> replyStream;
    bool ok = false;
    try {
        ok = transfer(request, replyStream);
    } catch (const std::exception& e) {
        LogLine(std::string("TUsbClientClass.Exchange: ") + e.what());
        // An exception is logged and counted as failure, so the link is still closed below.
        ok = false;
    }
    // Close runs after success and failure alike; its own exception is only logged, so it cannot
    // replace the transfer's result.
    try {
        link_.Close();
    } catch (const std::exception& e) {
        LogLine(std::string("TUsbClientClass.Exchange: ") + e.what());
    }
    if (!ok) {
        return false;
    }
    // A reply stream longer than the buffer is cut to the buffer's size; a shorter one leaves the
    // zero fill behind it.
    std::copy_n(replyStream.begin(), std::min(replyStream.size(), reply.size()), reply.begin());
    return true;
}

bool TUsbClientClass::transfer(std::span<const std::uint8_t> request, std::vector<std::uint8_t>& replyStream) {
    link_.Settings().EcrNo = EsdSerial;
    link_.Settings().Mode = cmUSB;
    link_.Settings().Host = DevicePath;
    link_.Settings().CommName = DevicePath;
    TCommLinkCommand* item = link_.FindCommandById(CommandKey);
    // A CommandKey that names neither registered command fails before the link is opened.
    if (item == nullptr) {
        return false;
    }
    link_.Open();
    link_.Settings().TimeOut = TimeOut;
    link_.Connect(kItemDownload, EsdSerial);
    return SendInBlocks(link_, *item, request, PacketCounter, replyStream);
}

void TUsbClientClass::useChannel(Channel channel) {
    CommandKey = channel == Channel::Status ? kItemStatus : kItemDownload;
}

// Over USB the person at the station sees why the report failed, in the
// message box of the ESD's own texts, not only the log.
void TUsbClientClass::zReportFailed(const std::exception& error) {
    logFailure("PrintZReport", error);
    hooks().inform(error.what(), kInfoCaption, kEsdMessageAutoClose);
}

}  // namespace seal
