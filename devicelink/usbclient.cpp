#include "devicelink/usbclient.h"

#include <algorithm>

#include "common/pubfunc.h"

namespace seal {

TUsbClientClass::TUsbClientClass(std::string key, TOxHidDevice* hid, Clock& clock)
    : clock_(clock), link_(hid, clock) {
    link_.DeviceKey = std::move(key);
    link_.AddCommand(kItemDownload, 0x90010000u, poVer2, cctUpload, kPackLen, "download");
    link_.AddCommand(kItemStatus, 0x90020000u, poVer2, cctUpload, kPackLen, "Get Status");
}

bool TUsbClientClass::TryBeginUse(bool wait) {
    bool expected = false;
    if (inUse_.compare_exchange_strong(expected, true)) {
        return true;
    }
    if (!wait) {
        return false;
    }
    const auto deadline = clock_.now() + kInUseWait;
    while (clock_.now() < deadline) {
        clock_.sleepFor(kInUseStep);
        expected = false;
        if (inUse_.compare_exchange_strong(expected, true)) {
            return true;
        }
    }
    return false;
}

void TUsbClientClass::EndUse() {
    inUse_.store(false);
}

bool TUsbClientClass::Exchange(std::span<const std::uint8_t> request, ReplyBuffer& reply) {
    reply.fill(0);
    std::vector<std::uint8_t> replyStream;
    bool ok = false;
    try {
        ok = transfer(request, replyStream);
    } catch (const std::exception& e) {
        LogLine(std::string("TUsbClientClass.Exchange: ") + e.what());
        ok = false;
    }
    try {
        link_.Close();
    } catch (const std::exception& e) {
        LogLine(std::string("TUsbClientClass.Exchange: ") + e.what());
    }
    if (!ok) {
        return false;
    }
    std::copy_n(replyStream.begin(), std::min(replyStream.size(), reply.size()), reply.begin());
    return true;
}

bool TUsbClientClass::transfer(std::span<const std::uint8_t> request, std::vector<std::uint8_t>& replyStream) {
    link_.EcrNo = EsdSerial;
    link_.Mode = cmUSB;
    link_.Host = DevicePath;
    link_.CommName = DevicePath;
    TCommLinkCommand* item = link_.FindCommandById(CommandKey);
    if (item == nullptr) {
        return false;
    }
    link_.Open();
    link_.TimeOut = TimeOut;
    link_.Connect(kItemDownload, EsdSerial);

    const std::size_t blockSize = item->PackLen > 0 ? static_cast<std::size_t>(item->PackLen) : request.size();
    // Even an empty request is one (empty) block, so that the device answers it.
    std::size_t pos = 0;
    for (int i = 0; pos < request.size() || i == 0; ++i) {
        const std::size_t length = std::min(blockSize, request.size() - pos);
        const auto block = request.subspan(pos, length);
        if (!link_.SendBuffer(*item, block, PacketCounter + i, length)) {
            return false;
        }
        ++PacketCounter;
        const auto answer = link_.ReceivedData();
        if (!answer.empty()) {
            if (replyStream.size() < answer.size()) {
                replyStream.resize(answer.size());
            }
            std::copy(answer.begin(), answer.end(), replyStream.begin());
        }
        pos += length;
        if (length == 0) {
            break;
        }
    }
    return true;
}

}  // namespace seal
