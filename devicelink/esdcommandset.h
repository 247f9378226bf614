#pragma once

// The ESD command set, written once for every transport: the twenty
// operations with their request frames, reply handling, files written and
// result codes. A transport supplies one thing, Exchange: a request (a
// command frame, or the raw document body of a signing) out, one reply in.
// The TCP client carries it over a socket, the USB client through the link
// in 512-byte blocks.
//
// Every operation returns 0 done, 1 ESD busy, -2 ESD refused (with its text
// where the command returns one), -1 no reply or a failure inside the call,
// plus the extra values named per operation. Operations never throw: file
// and conversion errors inside end them with -1.
//
// Every operation runs under the in-use guard, one at a time per object, so
// a client shared between threads (the USB client of a registered ESD) is
// never driven by two of them at once. GetEsdInfo, GetESDStatus, GetSign and
// PrintZReport wait up to 10 s for the client to become free; every other
// operation returns -1 at once while it is in use. A client made for one
// call (TCP) never finds it taken.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "common/dataconv.h"
#include "common/uihooks.h"
#include "devicelink/finrptrec.h"
#include "devicelink/protocol.h"
#include "platform/clock.h"

namespace seal {

class TEsdCommandSet {
public:
    // The Z report asks again this long after each busy reply, without limit.
    static constexpr std::chrono::milliseconds kZBusyPause{3000};
    // Fiscal-report reading: five attempts on refusal or busy, one second apart.
    static constexpr int kReportAttempts = 5;
    static constexpr std::chrono::milliseconds kReportRetryPause{1000};
    // Fiscal-report reading sends a request that got no reply again, but gives
    // up with -1 after this many silent exchanges in a row.
    static constexpr int kReportSilentLimit = 5;
    // A fiscal memory holds at most 1830 days; its report is a line per day
    // plus a few lines of head and totals. A device that goes on sending lines
    // past this many is broken, and the reading ends with -1 (no file).
    static constexpr int kFiscalMemoryDays = 1830;
    static constexpr int kReportLineLimit = 2000;
    static_assert(kReportLineLimit > kFiscalMemoryDays + 4);

    static constexpr const char* kNoSignQuestion = "No sign data,Do you want to print?";

    // How long the waiting operations (GetEsdInfo, GetESDStatus, GetSign and
    // PrintZReport) wait for the client to become free, in steps of kInUseStep.
    static constexpr std::chrono::milliseconds kInUseWait{10000};
    static constexpr std::chrono::milliseconds kInUseStep{10};
    static constexpr bool kWaits = true;
    static constexpr bool kNoWait = false;

    virtual ~TEsdCommandSet() = default;
    TEsdCommandSet(const TEsdCommandSet&) = delete;
    TEsdCommandSet& operator=(const TEsdCommandSet&) = delete;

    // The 11-character serial of the addressed ESD; several commands carry it.
    std::string EsdSerial;
    // Ask before issuing a Z report on a day without signatures.
    bool AskWhenNoSignatures = false;
    // Text and caption of that question.
    std::string NoSignQuestion = kNoSignQuestion;
    std::string NoSignCaption = std::string(kInfoCaption);

    // The transport: sends request and reads one reply into reply, which it
    // zero-fills first. False when no reply (at least its 10-byte head) came.
    virtual bool Exchange(std::span<const std::uint8_t> request, ReplyBuffer& reply) = 0;

    TProtocol& Protocol() { return protocol_; }

    // The in-use guard, one atomic test-and-set: true when the caller now
    // owns the client. With wait, a client in use is tried again every 10 ms
    // for up to 10 s on the clock.
    bool TryBeginUse(bool wait);
    void EndUse();
    bool InUse() const { return inUse_.load(); }

    // Runs operation() under the guard: -1 without running it when the
    // client stays in use, else its result; the guard is released however
    // the operation ends.
    template <class Operation>
    int RunExclusive(bool wait, Operation&& operation) {
        if (!TryBeginUse(wait)) {
            return -1;
        }
        struct Release {
            TEsdCommandSet& client;
            ~Release() { client.EndUse(); }
        } release{*this};
        applyPendingPreparation();
        return operation();
    }

    // Runs call() and, once the operation it starts holds the guard (and only
    // then), prepare(): the settings of a client that several threads share
    // are written only by the thread that owns it, for the operation it runs.
    // An operation that finds the client in use leaves them as they are.
    template <class Prepare, class Call>
    int CallPrepared(Prepare&& prepare, Call&& call) {
        const PendingPreparation pending{this, std::function<void()>(std::forward<Prepare>(prepare))};
        const PendingPreparation* outer = std::exchange(pendingPreparation_, &pending);
        struct Restore {
            const PendingPreparation* outer;
            ~Restore() { pendingPreparation_ = outer; }
        } restore{outer};
        return call();
    }

    // Command 10: writes the decoded reply to the information file (tail keys
    // only with withTail). No file is written on busy or refusal.
    int GetEsdInfo(const std::string& iniPath, bool withTail);
    // Command 4: the whole reply is handed over; its text at 10 is
    // "<prefix>/<six hexadecimal status digits>".
    int GetESDStatus(ReplyBuffer& reply);
    // Commands 1, raw A document, 7. signature receives the signature text
    // (0, and -3 when the end of signing was not acknowledged), the busy text
    // (1) or the refusal text (-2).
    int GetSign(bool mode, std::string& signature, const std::string& eFilePath, const std::string& aFilePath);
    // Commands 4 and 5: 0 issued (OutFile holds the Z record and the count of
    // signatures), 2 the person declined on a day without signatures, -2
    // refused (OutFile holds the ESD's text, or the text was shown when the
    // status query was refused). Busy replies to the query are asked again
    // every 3 s. An empty OutFile writes no file.
    int PrintZReport(const std::string& outFile);
    int PrintXReport(int fromNo, int toNo);
    // "ssnnhhddmmyy".
    int GetEsdDateTime(std::string& dateTime);
    int SetEsdDateTime(const std::string& dateTime);
    int SetRefeed();
    int WriteOptions(const std::string& options);
    int Set48hZWarn(int value);
    int PrintFiscalReportByDate(const EsdDateTime& fromDate, const EsdDateTime& toDate);
    int PrintFiscalReportByZNo(const std::string& fromNo, const std::string& toNo);
    // Commands 6, 28, 24: the report lines to reportFile, the signature lines
    // to logFile (CR LF line ends); -1 past kReportLineLimit report lines.
    int ReadFiscalReportByDate(const std::string& reportFile, const std::string& logFile, const EsdDateTime& fromDate,
                               const EsdDateTime& toDate);
    // As by date; -100 when the first request gets no reply.
    int ReadFiscalReportByZNo(const std::string& fromNo, const std::string& toNo, const std::string& logFile,
                              const std::string& reportFile);
    int ReprintZReportByDate(const EsdDateTime& fromDate, const EsdDateTime& toDate);
    int ReprintZReportByZNo(int fromNo, int toNo);
    int GetLostZReport(const std::string& zNo, std::string& text);
    int GetLostBFile(std::uint16_t number, std::string& text);
    // Command 11 with the header lines of the INI file; -1 when it does not exist.
    int WriteHeadInfo(const std::string& iniPath);
    // Command 29: 0, -2 refused, -3 the data could not be built (nothing
    // sent), -4 no reply.
    int PrintFinancialReport(const TFinRptRec& record);

protected:
    // name: how the log calls the client. The clock times every pause; the
    // hooks show ESD texts and ask questions (the process-wide ones when empty).
    TEsdCommandSet(std::string name, Clock& clock, std::shared_ptr<UiHooks> hooks);

    UiHooks& hooks();
    void logFailure(const char* operation, const std::exception& error) const;

    // What the next exchanges carry: the status query, or any other command.
    // A transport that carries the two apart (USB: a link item each) switches
    // here; the command set says which before every exchange of an operation.
    enum class Channel { Commands, Status };
    virtual void useChannel(Channel /*channel*/) {}

private:
    struct PendingPreparation {
        const TEsdCommandSet* client;
        std::function<void()> prepare;
    };
    // The preparation CallPrepared hands, on this thread, to the operation it starts.
    static thread_local const PendingPreparation* pendingPreparation_;
    void applyPendingPreparation();

    // An error raised inside the Z report (the output file cannot be written,
    // ...); the report then ends with -1. Logged here.
    virtual void zReportFailed(const std::exception& error);

    // One operation under the guard on the channel; a file or conversion
    // error inside ends it with -1.
    template <class Body>
    int guarded(const char* operation, bool wait, Channel channel, Body&& body);
    // The status query inside an operation that holds the guard.
    int statusQuery(ReplyBuffer& reply);
    int zReport(const std::string& outFile);
    int financialReport(const TFinRptRec& record);
    int readFiscalReport(const Frame& first, int noReplyResult, const std::string& reportFile,
                         const std::string& logFile);
    // One request with the common mapping: 13 -> -2, 18 -> 1, other -> 0, none -> -1.
    int simpleCommand(const Frame& request, ReplyBuffer& reply);
    // One request acknowledged by 14 -> 0, other -> -2, none -> -1.
    int doneCommand(const Frame& request);

    std::string name_;
    Clock& clock_;
    std::shared_ptr<UiHooks> hooks_;
    TProtocol protocol_;
    std::atomic<bool> inUse_{false};
};

}  // namespace seal
