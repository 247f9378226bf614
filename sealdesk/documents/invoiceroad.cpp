/*
 * Takes one sign-invoice command from the start to its answer for one ESD. Road::run first settles
 * any journal entry left for the same command and waits until the previous answer file is gone. It
 * then checks the ESD and its status, waits briefly for the invoice, picks a text rule and splits
 * the invoice into the a and e working files. In test mode the document is filed without the ESD.
 * Otherwise sign journals the document before GetSign, so that a lost reply can be settled from
 * the ESD's day counters.
 */
#include "sealdesk/documents/invoiceroad.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>

#include "common/locale.h"
#include "common/pubfunc.h"
#include "common/signaturerec.h"
#include "platform/datetime.h"
#include "platform/files.h"
#include "sealapi/sealapi.h"
#include "sealdesk/core/deviceops.h"
#include "sealdesk/core/stationmessages.h"
#include "sealdesk/documents/answerwriter.h"
#include "sealdesk/documents/esdcounters.h"
#include "sealdesk/documents/esdstatusread.h"
#include "sealdesk/documents/journalsettle.h"
#include "sealdesk/documents/signedfiling.h"
#include "sealdesk/documents/testmodefiling.h"
#include "sealdesk/documents/textdocsplit.h"
#include "sealdesk/documents/unsignedcopy.h"

namespace seal::station {
namespace {

using std::chrono::milliseconds;

// GetSign is tried while it returns 1, up to five times, with four 3-second pauses between the
// tries: about 12 seconds of waiting before Busy.
constexpr int kSignAttempts = 5;
constexpr milliseconds kBusyPause{3000};
constexpr milliseconds kInvoiceStep{10};
// waitForInvoice checks every 10 ms and gives up after 10 seconds; the road then goes on to the
// rule lookup anyway.
constexpr milliseconds kInvoiceWait{10000};
// The status line of the answer given when a document is accepted without its ESD.
constexpr const char* kWithoutEsdStatus = "168 000 000";

// Waits the duration in short slices; false when a stop was asked for.
bool pause(Clock& clock, milliseconds duration, const std::stop_token& stop) {
    constexpr milliseconds kSlice{100};
    // The stop token is checked before each slice of the given clock, so a stop ends the wait
    // within 100 ms; for example, 3000 ms runs thirty slices.
    while (duration.count() > 0) {
        if (stop.stop_requested()) {
            return false;
        }
        const auto step = std::min(duration, kSlice);
        clock.sleepFor(step);
        duration -= step;
    }
    return !stop.stop_requested();
}

// The two working files of one document, gone on every way out.
struct WorkingFiles {
    // The serial is part of each prefix, which keeps the working files of different ESDs apart in
    // the Temp folder.
    WorkingFiles(const std::string& temp, const std::string& serial)
        : a(MakeTempName(temp, "txtfile_a_" + serial + "_")), e(MakeTempName(temp, "txtfile_e_" + serial + "_")) {}
    // Removal errors are ignored, so a file that was never created, or is already gone, makes the
    // destructor throw nothing.
    ~WorkingFiles() {
        std::error_code ignored;
        std::filesystem::remove(a, ignored);
        std::filesystem::remove(e, ignored);
    }
    WorkingFiles(const WorkingFiles&) = delete;
    WorkingFiles& operator=(const WorkingFiles&) = delete;

    std::string a;
    std::string e;
};

class Road {
public:
    Road(const TRoadContext& context, const TCommandRec& command)
        : context_(context),
          command_(command),
          station_(context.station),
          config_(context.station.config()),
          clock_(context.station.clock()) {}

    RoadResult run();

private:
    const std::string& serial() const { return context_.esd.EsdNo; }
    std::string now(DateTimeFormat format) const { return formatDateTime(format, clock_.wallNow()); }

    RoadResult answer(const std::vector<std::string>& lines);
    bool waitForFreeAnswer() { return WaitForFreeAnswer(command_.AnswerPath, clock_, context_.stop); }
    std::optional<RoadResult> checkEsd();
    RoadResult proceedWithoutEsd();
    void waitForInvoice();
    RoadResult unsignedDocument(const std::string& message, const std::string& reason,
                                const std::vector<std::string>& lines);
    RoadResult sign(const WorkingFiles& files);
    // Done and Answered mean the command has its answer. Every other settlement gives Undecided,
    // which makes the worker requeue the command.
    RoadResult settled(Settlement settlement) const {
        return settlement == Settlement::Done || settlement == Settlement::Answered ? RoadResult::Finished
                                                                                    : RoadResult::Undecided;
    }

    const TRoadContext& context_;
    const TCommandRec& command_;
    Station& station_;
    // A copy taken when the road starts, so settings saved meanwhile do not change how this
    // document is handled.
    const TConfigRec config_;
    Clock& clock_;
    TEsdStatusRead status_;
};

// A final answer, journaled as a signed document's is: staged, then the
// command finished and the answer put in place, so that a stop at any moment
// neither loses the answer nor gives it twice.
RoadResult Road::answer(const std::vector<std::string>& lines) {
    // When staging fails, nothing is journaled and the worker requeues the command.
    if (!StageAnswer(lines, command_.AnswerPath, station_.state(), clock_, context_.stop)) {
        return RoadResult::Undecided;
    }
    TJournalEntry entry;
    entry.command = command_.Path;
    entry.invoice = command_.InvoicePath;
    entry.answer = command_.AnswerPath;
    entry.esdNo = serial();
    entry.state = JournalState::Answering;
    entry.id = context_.journal.BeginAnswering(entry);
    return settled(CompleteAnswer(MakeSettleContext(context_), entry));
}

// The ESD reachable and its status read; a result when the road ends here.
std::optional<RoadResult> Road::checkEsd() {
    station_.post(kMsgEsdActivity, serial());
    if (!CheckEsdReachable(station_.deviceContext(), context_.esd)) {
        EsdState& state = station_.state();
        // With one ESD the bytes are all zero, so it is not blocked. With several, the second byte
        // 8 sets the blocked flag, so this ESD counts as in trouble for AllEsdsInTrouble and for
        // the fleet code.
        state.SetEsdException(serial(), 0, state.EsdCount() <= 1 ? 0 : 8, 0);
        // A single ESD either offers to go on without it (flgManageDocs) or answers 2. With
        // several, the answer is 2 only when none is reachable; otherwise OtherEsd requeues the
        // command for another worker.
        if (state.EsdCount() == 1) {
            if (config_.flgManageDocs) {
                return proceedWithoutEsd();
            }
            return answer({"2", kUnreachableStatus});
        }
        if (state.NoEsdReachable()) {
            return answer({"2", kUnreachableStatus});
        }
        return RoadResult::OtherEsd;
    }
    status_ = ReadEsdStatus(station_.deviceContext(), serial());
    if ((status_.sta2 & 0x01) != 0) {
        // 24 hours since the day's first signature: the ESD signs nothing more
        // until the day is closed.
        station_.view().showInfo(Text("s24HoursPrintZFirst"), config_.appearpopupmenu);
        // The Z request is sent when no popup is shown, or, with the popup shown, when prnZ24h is
        // set.
        if (!config_.appearpopupmenu || config_.prnZ24h) {
            station_.send(kMsgZRequest, serial());
        }
        // The status is read again, so that the answers and the alert below carry the status after
        // the Z request.
        status_ = ReadEsdStatus(station_.deviceContext(), serial());
    }
    if (status_.sta2 != 0) {
        // The alert text is the serial, a "0", then the six hex digits; for example, serial S1
        // with hex 000200 gives S10000200.
        station_.post(kMsgExtraStatus, serial() + "0" + status_.hex);
    }
    return std::nullopt;
}

RoadResult Road::proceedWithoutEsd() {
    // Cancelling leaves the command Undecided, so it is requeued and retried later.
    if (!station_.view().askYesNo(Question::ProceedWithoutEsd, Text("sDisconnectSignCfm"), Text("sConfirm"))) {
        return RoadResult::Undecided;
    }
    if (!std::filesystem::exists(command_.InvoicePath)) {
        // Nothing to keep a copy of: the sale cannot go on without its invoice,
        // so the command is left as if the question had been cancelled.
        LogLine(TextWith("sFileNotExist", command_.InvoicePath));
        return RoadResult::Undecided;
    }
    std::string copy;
    {
        // The unique name is chosen and the copy made under StationLock, so no other holder of
        // that lock can take the same name in between.
        std::lock_guard lock(StationLock());
        ForceFolder(config_.UnsignedFile);
        copy = MakeUniqueName(config_.UnsignedFile + "INVOICE." + now(DateTimeFormat::Seconds12) + ".txt");
        if (!CopyFileGuarded(command_.InvoicePath, copy, true)) {
            return RoadResult::Undecided;
        }
    }
    RecordUnsigned(command_.InvoicePath, "", copy, Text("sEsdDisconnect"));
    return answer({"0", kWithoutEsdStatus, TextWith("sDisconnectSign", serial()), "0000", "00000000",
                   now(DateTimeFormat::Minutes10), serial(), "0000"});
}

void Road::waitForInvoice() {
    const auto start = clock_.now();
    while (!std::filesystem::exists(command_.InvoicePath)) {
        if (clock_.now() - start > kInvoiceWait) {
            LogLine(std::to_string(::gettid()) + ", Waited 10 seconds, not found invoice file:" + command_.InvoicePath);
            return;
        }
        if (!pause(clock_, kInvoiceStep, context_.stop)) {
            return;
        }
    }
    const auto waited = std::chrono::duration_cast<milliseconds>(clock_.now() - start).count();
    // Logged only when the wait lasted at least a millisecond, so an invoice found on the first
    // check usually logs nothing.
    if (waited >= 1) {
        LogLine("Wait invoice file: " + std::to_string(waited) + " ms, " + std::to_string(::gettid()));
    }
}

RoadResult Road::unsignedDocument(const std::string& message, const std::string& reason,
                                  const std::vector<std::string>& lines) {
    const std::string copy = CopyToUnsigned(config_.UnsignedFile, command_.InvoicePath);
    RecordUnsigned(command_.InvoicePath, message, copy, reason);
    LogLine(message);
    return answer(lines);
}

RoadResult Road::sign(const WorkingFiles& files) {
    // The status read before the document was taken apart carries the day's
    // counters: enough for the journal, which needs only a count the ESD had
    // reached before it signs this document.
    const auto counters = status_.counters ? status_.counters : ReadDayCounters(serial());
    if (!counters) {
        LogLine("Cannot read the day's counters of ESD " + serial() + "; " + command_.Path + " waits");
        return RoadResult::Undecided;
    }
    TJournalEntry entry;
    entry.command = command_.Path;
    entry.invoice = command_.InvoicePath;
    entry.answer = command_.AnswerPath;
    entry.esdNo = serial();
    entry.zNo = counters->zNo;
    entry.dailyCount = counters->signatures;
    // Only the first line of the e file is kept. With no line break, find_first_of gives npos and
    // substr keeps the whole text; an unreadable file gives an empty string.
    std::string eData = readFileBytes(files.e).value_or(std::string());
    eData = eData.substr(0, eData.find_first_of("\r\n"));
    entry.eData = eData;
    entry.body = readFileBytes(files.a).value_or(std::string());
    // The entry is journaled before GetSign, so an interruption during the call leaves an
    // unfinished entry that a later Start settles.
    entry.id = context_.journal.BeginSigning(entry);

    int result = 1;
    std::string reply;
    // A stop during a pause breaks out with result still 1.
    for (int attempt = 0; attempt < kSignAttempts && result == 1; ++attempt) {
        if (attempt > 0 && !pause(clock_, kBusyPause, context_.stop)) {
            break;
        }
        char buffer[1024] = {};
        {
            // One document at a time, whatever the number of ESDs.
            std::lock_guard lock(StationLock());
            result = GetSign(serial().c_str(), files.a.c_str(), files.e.c_str(), 0, buffer);
        }
        // Only the last attempt's buffer is kept as the reply.
        reply = buffer;
    }
    const TSettleContext settle = MakeSettleContext(context_);
    // Still 1 after the tries, or stopped: the journal entry is removed and Busy requeues the
    // command.
    if (result == 1) {
        context_.journal.Remove(entry.id);
        return RoadResult::Busy;
    }
    if (result == 0) {
        // Trailing blanks and line ends are cut. For a reply of blanks only, find_last_not_of
        // gives npos, npos + 1 wraps to 0, and the reply becomes empty.
        entry.reply = reply.substr(0, reply.find_last_not_of(" \t\r\n") + 1);
        context_.journal.MarkSigned(entry.id, entry.reply);
        entry.state = JournalState::Signed;
        // The entry moves into the filer, which finishes the command later; Filing tells the
        // worker to leave the queue alone.
        context_.filer.Submit(std::move(entry));
        return RoadResult::Filing;
    }
    // The call failed, but the ESD may have signed before the reply was lost:
    // its counters say whether it did.
    const Settlement settlement = SettleJournalEntry(settle, entry);
    if (settlement != Settlement::NotSigned) {
        return settled(settlement);
    }
    const std::string message = TextWith("sErrGetSignFail", command_.InvoicePath);
    EsdState& state = station_.state();
    // With one ESD, or with all of them in trouble, no other ESD can take the document, so it is
    // answered 1 as unsigned; otherwise OtherEsd requeues it for another worker.
    if (state.EsdCount() <= 1 || state.AllEsdsInTrouble()) {
        return unsignedDocument(message, message, {"1", status_.text});
    }
    LogLine(message);
    return RoadResult::OtherEsd;
}

RoadResult Road::run() {
    // A document an earlier pass (or run) left half done is settled first.
    if (const auto entry = context_.journal.Find(command_.Path)) {
        // Answered: that one was answered before; the files of its name now
        // are a new command.
        const Settlement settlement = SettleJournalEntry(MakeSettleContext(context_), *entry);
        // NotSigned and Answered go on to a fresh pass; any other settlement ends the road through
        // settled.
        if (settlement != Settlement::NotSigned && settlement != Settlement::Answered) {
            return settled(settlement);
        }
    }
    if (!waitForFreeAnswer()) {
        return RoadResult::Undecided;
    }
    const bool testMode = station_.testMode();
    if (!testMode) {
        if (const auto ended = checkEsd()) {
            return *ended;
        }
    }
    waitForInvoice();
    TTextRule rule;
    if (!context_.rules.FindTextRule(command_.InvoicePath, rule)) {
        // A document that no text rule matches is answered 1 with the status read earlier, which
        // stays "000 000 000" in test mode because checkEsd is skipped.
        return unsignedDocument(Text("sInvalidTxtDocFile"), Text("sInvalidTxtDocFile"), {"1", status_.text});
    }
    const std::string temp = station_.home() + "Temp/";
    // files removes both working files when run returns, on every path below.
    const WorkingFiles files(temp, serial());
    const auto exceptions = station_.custTinExceptions();
    const TSplitResult split =
        SplitTextDocument(command_.InvoicePath, files.a, files.e, rule, {temp, exceptions, station_.view()});
    if (!split.ok) {
        // A failed split answers 1 with the split's own code in place of the status.
        return unsignedDocument(Text("sErrGeteFile"), Text("sErrGeteFile"), {"1", split.code});
    }
    if (testMode) {
        const auto lines =
            FileTestModeDocument(config_, serial(), split.record, files.a, now(DateTimeFormat::Minutes10));
        if (!lines) {
            return RoadResult::Undecided;
        }
        const std::string copy = CopyToUnsigned(config_.UnsignedFile, command_.InvoicePath);
        // The third answer line serves as both the message and the reason of the unsigned record.
        RecordUnsigned(command_.InvoicePath, (*lines)[2], copy, (*lines)[2]);
        return answer(*lines);
    }
    return sign(files);
}

}  // namespace

TSettleContext MakeSettleContext(const TRoadContext& context) {
    CommandQueue& queue = context.queue;
    // The finish callback holds a reference to context.queue, so the settle context must not
    // outlive that queue.
    return TSettleContext{context.journal,
                          context.station.config(),
                          context.station.state(),
                          context.station.clock(),
                          context.stop,
                          [&queue](const TJournalEntry& entry) { queue.FinishCommand(entry.command, entry.invoice); }};
}

RoadResult ProcessInvoice(const TRoadContext& context, const TCommandRec& command) {
    // Each command gets a fresh Road: status_ starts at its defaults and config_ is copied anew.
    return Road(context, command).run();
}

}  // namespace seal::station
