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
// disconnect around a call. It may be called from several threads; the in-use
// guard keeps two operations apart. GetEsdInfo, GetESDStatus, GetSign and
// PrintZReport wait up to 10 s for the client to become free; every other
// operation returns -1 at once while it is in use:
//
//   TUsbClientClass usb("OXMAR-0001");
//   usb.EsdSerial = "ER012345678";
//   ReplyBuffer reply{};
//   int result = usb.GetESDStatus(reply);
//
// Link command items: 1 (0x90010000, "download") carries every command but
// the status query (also the one inside the Z report), which goes with item
// 2 (0x90020000, "Get Status").

#include <atomic>
#include <chrono>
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

// The command set is a private base: every operation of a USB client must go
// through the in-use guard, so the unguarded ones are not reachable from outside.
class TUsbClientClass : private TEsdCommandSet {
public:
    static constexpr int kPackLen = 512;
    // How long the waiting operations (GetEsdInfo, GetESDStatus, GetSign and
    // PrintZReport) wait for the client to become free.
    static constexpr std::chrono::milliseconds kInUseWait{10000};
    static constexpr std::chrono::milliseconds kInUseStep{10};
    static constexpr bool kWaits = true;
    static constexpr bool kNoWait = false;

    using TEsdCommandSet::kNoSignQuestion;
    using TEsdCommandSet::kReportAttempts;
    using TEsdCommandSet::kReportRetryPause;
    using TEsdCommandSet::kReportSilentLimit;
    using TEsdCommandSet::kZBusyPause;

    // key: the HID device key (its serial-number string). hid: the library's
    // HID devices (the library-wide object when null). clock: every wait.
    // hooks: ESD texts and questions (the process-wide ones when empty).
    explicit TUsbClientClass(std::string key, TOxHidDevice* hid = nullptr, Clock& clock = systemClock(),
                             std::shared_ptr<UiHooks> hooks = nullptr);

    std::string DevicePath;              // the registered address; handed to Host and CommName
    using TEsdCommandSet::EsdSerial;     // the 11-character serial put into every link frame
    int TimeOut = 500;                   // ms per link attempt, given to the link before each transfer
    using TEsdCommandSet::AskWhenNoSignatures;  // true at creation
    using TEsdCommandSet::NoSignQuestion;
    using TEsdCommandSet::NoSignCaption;
    int PacketCounter = 0;               // running packet number of the link frames
    int CommandKey = kItemDownload;      // ID of the link command item of the next transfer

    bool InUse() const { return inUse_.load(); }
    TCommLink& Link() { return link_; }
    using TEsdCommandSet::Protocol;
    TDataConv& Encoding() { return encoding_; }

    // One USB transfer: the request (a command frame, or a raw document body)
    // in blocks of the item's PackLen; the answer data of each block written
    // over the start of the reply. reply is zero-filled first and holds at
    // most 1024 bytes of the answer. False when a block got no accepted
    // answer (the link tried each block Retrycnt + 1 times); never throws.
    // Outside an operation it runs unguarded, with the item of CommandKey.
    bool Exchange(std::span<const std::uint8_t> request, ReplyBuffer& reply) override;

    // The operations of the command set under the in-use guard (see above);
    // each with item 1, the status query with item 2.
    int GetEsdInfo(const std::string& iniPath, bool withTail);
    int GetESDStatus(ReplyBuffer& reply);
    int GetSign(bool mode, std::string& signature, const std::string& eFilePath, const std::string& aFilePath);
    // An error raised inside (the output file cannot be written, ...) is shown
    // in the ESD message box and ends the report with -1.
    int PrintZReport(const std::string& outFile);
    int PrintXReport(int fromNo, int toNo);
    int GetEsdDateTime(std::string& dateTime);
    int SetEsdDateTime(const std::string& dateTime);
    int SetRefeed();
    int WriteOptions(const std::string& options);
    int Set48hZWarn(int value);
    int PrintFiscalReportByDate(const EsdDateTime& fromDate, const EsdDateTime& toDate);
    int PrintFiscalReportByZNo(const std::string& fromNo, const std::string& toNo);
    int ReadFiscalReportByDate(const std::string& reportFile, const std::string& logFile, const EsdDateTime& fromDate,
                               const EsdDateTime& toDate);
    int ReadFiscalReportByZNo(const std::string& fromNo, const std::string& toNo, const std::string& logFile,
                              const std::string& reportFile);
    int ReprintZReportByDate(const EsdDateTime& fromDate, const EsdDateTime& toDate);
    int ReprintZReportByZNo(int fromNo, int toNo);
    int GetLostZReport(const std::string& zNo, std::string& text);
    int GetLostBFile(std::uint16_t number, std::string& text);
    int WriteHeadInfo(const std::string& iniPath);
    int PrintFinancialReport(const TFinRptRec& record);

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
    // The Z report already holds the guard: its status query only switches to item 2.
    int zReportStatus(ReplyBuffer& reply) override;
    void zReportFailed(const std::exception& error) override;
    bool transfer(std::span<const std::uint8_t> request, std::vector<std::uint8_t>& replyStream);

    Clock& clock_;
    TCommLink link_;
    TDataConv encoding_;
    std::atomic<bool> inUse_{false};
};

}  // namespace seal
