#include "devicelink/usbclient.h"

#include <algorithm>

#include "common/pubfunc.h"

namespace seal {

TUsbClientClass::TUsbClientClass(std::string key, TOxHidDevice* hid, Clock& clock, std::shared_ptr<UiHooks> hooks)
    : TEsdCommandSet("TUsbClientClass", clock, std::move(hooks)), clock_(clock), link_(hid, clock) {
    AskWhenNoSignatures = true;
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
    return SendInBlocks(link_, *item, request, PacketCounter, replyStream);
}

int TUsbClientClass::zReportStatus(ReplyBuffer& reply) {
    CommandKey = kItemStatus;
    const int result = TEsdCommandSet::GetESDStatus(reply);
    CommandKey = kItemDownload;
    return result;
}

// Over USB the person at the station sees why the report failed, in the
// message box of the ESD's own texts, not only the log.
void TUsbClientClass::zReportFailed(const std::exception& error) {
    logFailure("PrintZReport", error);
    hooks().inform(error.what(), kInfoCaption, kEsdMessageAutoClose);
}

// The operations: the command set's own, one at a time. The four that a
// station calls on its own (information, status, signing, Z report) wait for
// a running one to end; the others give way at once.

int TUsbClientClass::GetEsdInfo(const std::string& iniPath, bool withTail) {
    return RunOperation(kWaits, kItemDownload, [&] { return TEsdCommandSet::GetEsdInfo(iniPath, withTail); });
}

int TUsbClientClass::GetESDStatus(ReplyBuffer& reply) {
    return RunOperation(kWaits, kItemStatus, [&] { return TEsdCommandSet::GetESDStatus(reply); });
}

int TUsbClientClass::GetSign(bool mode, std::string& signature, const std::string& eFilePath,
                             const std::string& aFilePath) {
    return RunOperation(kWaits, kItemDownload,
                        [&] { return TEsdCommandSet::GetSign(mode, signature, eFilePath, aFilePath); });
}

int TUsbClientClass::PrintZReport(const std::string& outFile) {
    return RunOperation(kWaits, kItemDownload, [&] { return TEsdCommandSet::PrintZReport(outFile); });
}

int TUsbClientClass::PrintXReport(int fromNo, int toNo) {
    return RunOperation(kNoWait, kItemDownload, [&] { return TEsdCommandSet::PrintXReport(fromNo, toNo); });
}

int TUsbClientClass::GetEsdDateTime(std::string& dateTime) {
    return RunOperation(kNoWait, kItemDownload, [&] { return TEsdCommandSet::GetEsdDateTime(dateTime); });
}

int TUsbClientClass::SetEsdDateTime(const std::string& dateTime) {
    return RunOperation(kNoWait, kItemDownload, [&] { return TEsdCommandSet::SetEsdDateTime(dateTime); });
}

int TUsbClientClass::SetRefeed() {
    return RunOperation(kNoWait, kItemDownload, [&] { return TEsdCommandSet::SetRefeed(); });
}

int TUsbClientClass::WriteOptions(const std::string& options) {
    return RunOperation(kNoWait, kItemDownload, [&] { return TEsdCommandSet::WriteOptions(options); });
}

int TUsbClientClass::Set48hZWarn(int value) {
    return RunOperation(kNoWait, kItemDownload, [&] { return TEsdCommandSet::Set48hZWarn(value); });
}

int TUsbClientClass::PrintFiscalReportByDate(const EsdDateTime& fromDate, const EsdDateTime& toDate) {
    return RunOperation(kNoWait, kItemDownload,
                        [&] { return TEsdCommandSet::PrintFiscalReportByDate(fromDate, toDate); });
}

int TUsbClientClass::PrintFiscalReportByZNo(const std::string& fromNo, const std::string& toNo) {
    return RunOperation(kNoWait, kItemDownload, [&] { return TEsdCommandSet::PrintFiscalReportByZNo(fromNo, toNo); });
}

int TUsbClientClass::ReadFiscalReportByDate(const std::string& reportFile, const std::string& logFile,
                                            const EsdDateTime& fromDate, const EsdDateTime& toDate) {
    return RunOperation(kNoWait, kItemDownload, [&] {
        return TEsdCommandSet::ReadFiscalReportByDate(reportFile, logFile, fromDate, toDate);
    });
}

int TUsbClientClass::ReadFiscalReportByZNo(const std::string& fromNo, const std::string& toNo,
                                           const std::string& logFile, const std::string& reportFile) {
    return RunOperation(kNoWait, kItemDownload,
                        [&] { return TEsdCommandSet::ReadFiscalReportByZNo(fromNo, toNo, logFile, reportFile); });
}

int TUsbClientClass::ReprintZReportByDate(const EsdDateTime& fromDate, const EsdDateTime& toDate) {
    return RunOperation(kNoWait, kItemDownload, [&] { return TEsdCommandSet::ReprintZReportByDate(fromDate, toDate); });
}

int TUsbClientClass::ReprintZReportByZNo(int fromNo, int toNo) {
    return RunOperation(kNoWait, kItemDownload, [&] { return TEsdCommandSet::ReprintZReportByZNo(fromNo, toNo); });
}

int TUsbClientClass::GetLostZReport(const std::string& zNo, std::string& text) {
    return RunOperation(kNoWait, kItemDownload, [&] { return TEsdCommandSet::GetLostZReport(zNo, text); });
}

int TUsbClientClass::GetLostBFile(std::uint16_t number, std::string& text) {
    return RunOperation(kNoWait, kItemDownload, [&] { return TEsdCommandSet::GetLostBFile(number, text); });
}

int TUsbClientClass::WriteHeadInfo(const std::string& iniPath) {
    return RunOperation(kNoWait, kItemDownload, [&] { return TEsdCommandSet::WriteHeadInfo(iniPath); });
}

int TUsbClientClass::PrintFinancialReport(const TFinRptRec& record) {
    return RunOperation(kNoWait, kItemDownload, [&] { return TEsdCommandSet::PrintFinancialReport(record); });
}

}  // namespace seal
