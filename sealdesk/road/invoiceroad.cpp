#include "sealdesk/road/invoiceroad.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>

#include "common/esdstatusreply.h"
#include "common/locale.h"
#include "common/pubfunc.h"
#include "common/signaturerec.h"
#include "platform/datetime.h"
#include "platform/files.h"
#include "sealdesk/road/answerwriter.h"
#include "sealdesk/road/commandfile.h"
#include "sealdesk/road/documentjournal.h"
#include "sealdesk/road/signedfiling.h"
#include "sealdesk/road/testmodefiling.h"
#include "sealdesk/road/textdocsplit.h"
#include "sealdesk/road/unsignedcopy.h"

namespace seal::station {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kInvoiceStep{10};
constexpr milliseconds kInvoiceWait{10000};
constexpr milliseconds kStatusRetryPause{1000};
constexpr const char* kWithoutEsdStatus = "168 000 000";
// The second status byte's bit of an ESD whose 24 hours since the day's first
// signature have run out: it signs nothing more until the day is closed.
constexpr std::uint8_t k24HoursOut = 0x01;

// The two working files of one document, gone on every way out.
struct WorkingFiles {
    WorkingFiles(const std::string& temp, const std::string& serial)
        : a(MakeTempName(temp, "txtfile_a_" + serial + "_")), e(MakeTempName(temp, "txtfile_e_" + serial + "_")) {}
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
    Road(const TRoadContext& context, const TCommandRec& command, std::optional<TApiCommandFields> splitDocument)
        : context_(context),
          command_(command),
          splitDocument_(std::move(splitDocument)),
          station_(context.station),
          config_(context.station.config()),
          clock_(context.station.clock()) {}

    RoadResult run();

private:
    const std::string& serial() const { return context_.esd.EsdNo; }
    std::string now(DateTimeFormat format) const { return formatDateTime(format, clock_.wallNow()); }

    // The journal's entry for this command, on this worker's ESD.
    TJournalEntry journalEntry() const {
        TJournalEntry entry;
        entry.command = command_.Path;
        entry.invoice = command_.InvoicePath;
        entry.answer = command_.AnswerPath;
        entry.esdNo = serial();
        return entry;
    }
    DocumentJournal journal() const { return DocumentJournal(MakeSettleContext(context_)); }
    TOwedRows owedRows() const { return {station_.data(), clock_, context_.stop}; }
    // A final answer without a signature, counted under its reason once in place.
    RoadResult answer(const std::vector<std::string>& lines, NotSignedReason reason);
    bool waitForFreeAnswer() { return WaitForFreeAnswer(command_.AnswerPath, clock_, context_.stop); }
    std::optional<TEsdLastWord> lastWord() const { return context_.device.lastWord(serial(), kEsdWordFresh); }
    std::string statusText() const { return context_.device.lastStatusText(serial()); }
    std::optional<RoadResult> checkReachable();
    // Another ESD may take the document when this one cannot sign it: several
    // are configured, not all in trouble, and the document names none.
    bool othersMayTakeIt() const;

    // The status that decides the signature, read under the conversation
    // unless the ESD's last word is fresh; the 24-hour Z issued first when due.
    std::optional<TEsdStatusReply> statusForSigning(std::optional<EsdConversation>& talk);
    // The same, read again until the day's counters read or EsdAnswerSeconds
    // pass; the conversation is held only when they read.
    std::optional<TEsdDayCounters> countersForSigning(std::optional<EsdConversation>& talk);
    // An ESD that answered no status in time: the document is answered
    // without asking it to sign, or left to another ESD.
    RoadResult withoutCounters();
    RoadResult proceedWithoutEsd();
    void waitForInvoice();
    RoadResult unsignedDocument(const std::string& message, const std::string& reason,
                                const std::vector<std::string>& lines, NotSignedReason counted);
    RoadResult sign(const WorkingFiles& files);
    static RoadResult settled(Settlement settlement);

    const TRoadContext& context_;
    const TCommandRec& command_;
    // Set for a document handed over already split, through the station's API.
    const std::optional<TApiCommandFields> splitDocument_;
    Station& station_;
    const TConfigRec config_;
    Clock& clock_;
};

// A final answer, journaled as a signed document's is: staged, then the
// command finished and the answer put in place, so that a stop at any moment
// neither loses the answer nor gives it twice.
RoadResult Road::answer(const std::vector<std::string>& lines, NotSignedReason reason) {
    const Settlement settlement = journal().answer(journalEntry(), lines);
    if (settlement == Settlement::Done) {
        station_.metrics().documentNotSigned(serial(), reason);
    }
    return settled(settlement);
}

RoadResult Road::settled(Settlement settlement) {
    switch (settlement) {
        case Settlement::Done:
        case Settlement::Answered:
            return RoadResult::Finished;
        case Settlement::Held:
            return RoadResult::Held;
        case Settlement::NotSigned:
        case Settlement::Stopped:
            break;
    }
    return RoadResult::Undecided;
}

// The ESD reachable, asked only when it has not spoken lately; a result when
// the road ends here. Questions come after the conversation is over.
std::optional<RoadResult> Road::checkReachable() {
    station_.post(event::EsdActivity{serial()});
    if (lastWord()) {
        return std::nullopt;
    }
    bool reachable = false;
    {
        const EsdConversation talk = context_.device.talk(context_.esd);
        reachable = context_.device.probe(talk);
    }
    if (reachable) {
        return std::nullopt;
    }
    EsdState& state = station_.state();
    if (state.EsdCount() == 1 || !command_.esdNo.empty()) {
        // Signing without the ESD needs a person's yes and an invoice to
        // keep; an API client gets the unreachable answer instead.
        if (config_.flgManageDocs && !splitDocument_) {
            return proceedWithoutEsd();
        }
        return answer({"2", kUnreachableStatus}, NotSignedReason::Unreachable);
    }
    if (state.NoEsdReachable()) {
        return answer({"2", kUnreachableStatus}, NotSignedReason::Unreachable);
    }
    return RoadResult::OtherEsd;
}

bool Road::othersMayTakeIt() const {
    const EsdState& state = station_.state();
    return command_.esdNo.empty() && state.EsdCount() > 1 && !state.AllEsdsInTrouble();
}

std::optional<TEsdStatusReply> Road::statusForSigning(std::optional<EsdConversation>& talk) {
    talk.emplace(context_.device.talk(context_.esd));
    auto word = lastWord();
    std::optional<TEsdStatusReply> status = word ? std::optional(word->status) : context_.device.status(*talk);
    if (status && (status->sta2() & k24HoursOut) != 0) {
        // The Z takes the ESD's connection on the closing thread, and the
        // notice may wait for a person: the conversation ends first.
        talk.reset();
        station_.view().showInfo(Text("s24HoursPrintZFirst"), config_.appearpopupmenu);
        if (!config_.appearpopupmenu || config_.prnZ24h) {
            context_.issueZ(serial(), context_.stop);
        }
        talk.emplace(context_.device.talk(context_.esd));
        status = context_.device.status(*talk);
    }
    if (status && status->sta2() != 0) {
        station_.post(event::ExtraStatus{serial(), "0" + status->hex()});
    }
    return status;
}

RoadResult Road::proceedWithoutEsd() {
    // An invoice that is a link, a FIFO, a folder or too large is answered as
    // the signing road answers it, before a person is asked about a document
    // that would never be read: the copy below refuses it, and the command
    // would come back with the question at every turn.
    if (const auto problem = InvoiceProblem(command_.InvoicePath)) {
        return unsignedDocument(*problem, Text("sInvalidTxtDocFile"), {"1", statusText()},
                                NotSignedReason::UnusableInvoice);
    }
    if (!station_.view().askYesNo(Question::ProceedWithoutEsd, Text("sDisconnectSignCfm"), Text("sConfirm"))) {
        return RoadResult::Undecided;
    }
    if (!std::filesystem::exists(command_.InvoicePath)) {
        // Nothing to keep a copy of: the sale cannot go on without its invoice,
        // so the command is left as if the question had been cancelled.
        LogLine(TextWith("sFileNotExist", command_.InvoicePath));
        return RoadResult::Undecided;
    }
    const std::string copy =
        CopyToUnsignedAs(config_.UnsignedFile, command_.InvoicePath, "INVOICE." + now(DateTimeFormat::Seconds12) + ".txt");
    if (copy.empty()) {
        return RoadResult::Undecided;
    }
    if (!RecordUnsigned(owedRows(), command_.InvoicePath, "", copy, Text("sEsdDisconnect"))) {
        return RoadResult::Undecided;
    }
    return answer({"0", kWithoutEsdStatus, TextWith("sDisconnectSign", serial()), "0000", "00000000",
                   now(DateTimeFormat::Minutes10), serial(), "0000"},
                  NotSignedReason::WithoutEsd);
}

void Road::waitForInvoice() {
    const auto start = clock_.now();
    std::error_code error;  // a link is there, whether or not it leads anywhere
    while (!std::filesystem::exists(std::filesystem::symlink_status(command_.InvoicePath, error))) {
        if (clock_.now() - start > kInvoiceWait) {
            LogLine(std::to_string(::gettid()) + ", Waited 10 seconds, not found invoice file:" + command_.InvoicePath);
            return;
        }
        if (!SleepUnlessStopped(clock_, kInvoiceStep, context_.stop)) {
            return;
        }
    }
    const auto waited = std::chrono::duration_cast<milliseconds>(clock_.now() - start).count();
    if (waited >= 1) {
        LogLine("Wait invoice file: " + std::to_string(waited) + " ms, " + std::to_string(::gettid()));
    }
}

RoadResult Road::unsignedDocument(const std::string& message, const std::string& reason,
                                  const std::vector<std::string>& lines, NotSignedReason counted) {
    const std::string copy = CopyToUnsigned(config_.UnsignedFile, command_.InvoicePath);
    if (!RecordUnsigned(owedRows(), command_.InvoicePath, message, copy, reason)) {
        return RoadResult::Undecided;
    }
    LogLine(message);
    return answer(lines, counted);
}

std::optional<TEsdDayCounters> Road::countersForSigning(std::optional<EsdConversation>& talk) {
    const auto start = clock_.now();
    const std::chrono::seconds bound(config_.esdAnswerSeconds);
    for (;;) {
        const auto status = statusForSigning(talk);
        if (status && status->counters) {
            return status->counters;
        }
        talk.reset();
        if (clock_.now() - start >= bound || !SleepUnlessStopped(clock_, kStatusRetryPause, context_.stop)) {
            return std::nullopt;
        }
    }
}

RoadResult Road::withoutCounters() {
    if (context_.stop.stop_requested()) {
        return RoadResult::Undecided;
    }
    // Nothing was asked of the ESD that could sign: waiting longer protects
    // no signature, and the business program needs its answer.
    const std::string message = "ESD " + serial() + " gave no status within " +
                                std::to_string(config_.esdAnswerSeconds) + " s; " + command_.InvoicePath +
                                " is not signed";
    if (othersMayTakeIt()) {
        LogLine(message + " here; another ESD takes it");
        return RoadResult::OtherEsd;
    }
    if (!station_.state().IsEsdReachable(serial())) {
        return unsignedDocument(message, message, {"2", kUnreachableStatus}, NotSignedReason::NoStatus);
    }
    return unsignedDocument(message, message, {"1", TEsdStatusReply{}.text()}, NotSignedReason::NoStatus);
}

RoadResult Road::sign(const WorkingFiles& files) {
    std::optional<EsdConversation> talk;
    // The journal needs only a count the ESD had reached before it signs this
    // document: the status read, or the ESD's last signature, gives it.
    const auto counters = countersForSigning(talk);
    if (!counters) {
        return withoutCounters();
    }
    TJournalEntry entry = journalEntry();
    entry.zNo = counters->zNo;
    entry.dailyCount = counters->signatures;
    std::string eData = readFileBytes(files.e).value_or(std::string());
    eData = eData.substr(0, eData.find_first_of("\r\n"));
    entry.eData = eData;
    entry.body = readFileBytes(files.a).value_or(std::string());
    DocumentJournal journal = this->journal();
    entry.id = journal.beginSigning(entry);

    const TSignReply reply = context_.device.sign(*talk, files.a, files.e, context_.stop);
    talk.reset();
    if (reply.result == 1) {
        journal.notSigned(entry);
        return RoadResult::Busy;
    }
    if (reply.result == 0) {
        context_.filer.Submit(
            journal.signatureReceived(std::move(entry), reply.text.substr(0, reply.text.find_last_not_of(" \t\r\n") + 1)));
        return RoadResult::Filing;
    }
    // The call failed, but the ESD may have signed before the reply was lost:
    // its counters say whether it did.
    const Settlement settlement = journal.settle(entry);
    if (settlement != Settlement::NotSigned) {
        return settled(settlement);
    }
    if (const auto word = lastWord(); word && (word->status.sta2() & k24HoursOut) != 0) {
        // Its 24 hours ran out since it last spoke: the next pass closes the day first.
        return RoadResult::Undecided;
    }
    const std::string message = TextWith("sErrGetSignFail", command_.InvoicePath);
    if (!othersMayTakeIt()) {
        return unsignedDocument(message, message, {"1", statusText()}, NotSignedReason::SignFailed);
    }
    LogLine(message);
    return RoadResult::OtherEsd;
}

RoadResult Road::run() {
    station_.metrics().commandTaken(command_.Path);
    // A document an earlier pass (or run) left half done is settled first.
    if (const auto entry = context_.journal.Find(command_.Path)) {
        if (entry->state == JournalState::Signing && !context_.device.connectionFree(entry->esdNo)) {
            // Its ESD is busy (or silent under a conversation that waits for
            // it): this worker goes on with other work and tries it later.
            return RoadResult::Held;
        }
        // Answered: that one was answered before; the files of its name now
        // are a new command.
        const Settlement settlement = journal().settle(*entry);
        if (settlement != Settlement::NotSigned && settlement != Settlement::Answered) {
            return settled(settlement);
        }
    }
    if (!waitForFreeAnswer()) {
        return RoadResult::Undecided;
    }
    const bool testMode = station_.testMode();
    if (!testMode) {
        if (const auto ended = checkReachable()) {
            return *ended;
        }
    }
    waitForInvoice();
    if (const auto problem = InvoiceProblem(command_.InvoicePath)) {
        return unsignedDocument(*problem, Text("sInvalidTxtDocFile"), {"1", statusText()},
                                NotSignedReason::UnusableInvoice);
    }
    TTextRule rule;
    if (!splitDocument_ && !context_.rules.FindTextRule(command_.InvoicePath, rule)) {
        return unsignedDocument(Text("sInvalidTxtDocFile"), Text("sInvalidTxtDocFile"), {"1", statusText()},
                                NotSignedReason::NoTextRule);
    }
    const std::string temp = station_.home() + "Temp/";
    const WorkingFiles files(temp, serial());
    const auto exceptions = station_.custTinExceptions();
    const TSplitEnvironment environment{temp, exceptions, station_.view()};
    const TSplitResult split =
        splitDocument_ ? SplitApiDocument(command_.InvoicePath, splitDocument_->eData, files.a, files.e, environment)
                       : SplitTextDocument(command_.InvoicePath, files.a, files.e, rule, environment);
    if (!split.ok) {
        return unsignedDocument(Text("sErrGeteFile"), Text("sErrGeteFile"), {"1", split.code},
                                NotSignedReason::BadEData);
    }
    if (testMode) {
        const auto lines =
            FileTestModeDocument(config_, serial(), split.record, files.a, now(DateTimeFormat::Minutes10));
        if (!lines) {
            return RoadResult::Undecided;
        }
        const std::string copy = CopyToUnsigned(config_.UnsignedFile, command_.InvoicePath);
        if (!RecordUnsigned(owedRows(), command_.InvoicePath, (*lines)[2], copy, (*lines)[2])) {
            return RoadResult::Undecided;
        }
        return answer(*lines, NotSignedReason::TestMode);
    }
    return sign(files);
}

}  // namespace

TSettleContext MakeSettleContext(const TRoadContext& context) {
    CommandQueue& queue = context.queue;
    return TSettleContext{context.journal,
                          context.station.config(),
                          context.station.state(),
                          context.device,
                          context.station.data(),
                          context.station.clock(),
                          context.stop,
                          [&queue](const TJournalEntry& entry) { queue.FinishCommand(entry.command, entry.invoice); },
                          context.station.home(),
                          context.station.metrics()};
}

RoadResult ProcessInvoice(const TRoadContext& context, const TCommandRec& command,
                          std::optional<TApiCommandFields> splitDocument) {
    return Road(context, command, std::move(splitDocument)).run();
}

}  // namespace seal::station
