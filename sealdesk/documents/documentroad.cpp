/*
 * Runs a station's document workers and routes each command file they take. Start settles the
 * journal, loads the text rules, spawns the workers for each configured ESD, starts the filer and
 * creates the scanner that feeds queue_. Each worker checks mustWait for its ESD, takes a command
 * from the shared queue and checks the gate again. dispatch then either posts an X, Z or test
 * command to the station or hands a sign-invoice command to ProcessInvoice. The RoadResult decides
 * whether the command is finished, left to the filer, or requeued.
 */
#include "sealdesk/documents/documentroad.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <set>

#include "common/blanks.h"
#include "common/locale.h"
#include "common/pubfunc.h"
#include "sealdesk/core/esdregistration.h"
#include "sealdesk/core/stationmessages.h"
#include "sealdesk/documents/commandfile.h"
#include "sealdesk/documents/journalsettle.h"
#include "sealdesk/documents/lostz.h"
#include "sealdesk/documents/statuscheck.h"
#include "sealdesk/documents/unsignedcopy.h"
#include "sealdesk/documents/zfiling.h"

namespace seal::station {
namespace {

using std::chrono::milliseconds;

// A worker that yields, or whose command went back to the queue, sleeps this long before looking
// again.
constexpr milliseconds kYieldPause{1000};
// How long WaitNextCommand waits for a command before the worker rechecks its gate and its stop
// token.
constexpr milliseconds kTakeWait{1000};
// Documents filed at once: enough for the disk to take several documents'
// writes together while the workers sign the next ones.
constexpr int kFilingThreads = 4;

// Waits in short slices; false when a stop was asked for.
bool pause(milliseconds duration, const std::stop_token& stop) {
    constexpr milliseconds kSlice{50};
    // The stop token is checked before each slice, so a stop is noticed within 50 ms; for example,
    // 1000 ms runs twenty 50 ms sleeps.
    for (; duration.count() > 0 && !stop.stop_requested(); duration -= kSlice) {
        systemClock().sleepFor(std::min(duration, kSlice));
    }
    return !stop.stop_requested();
}

}  // namespace

// The filer gets two callbacks: one builds a settle context for a given stop token, and the other
// puts an entry's command back on queue_.
DocumentRoad::DocumentRoad(Station& station)
    : station_(station),
      journal_(station.home()),
      filer_([this](const std::stop_token& stop) { return settleContext(stop); },
             [this](const TJournalEntry& entry) { queue_.RequeueCommand(entry.command); }),
      testXZ_(station) {}

DocumentRoad::~DocumentRoad() { Stop(); }

// Every hook captures this, so none may be called once the DocumentRoad is destroyed.
DocumentHooks DocumentRoad::Hooks() {
    DocumentHooks hooks;
    hooks.startDocumentThreads = [this] { Start(); };
    hooks.stopDocumentThreads = [this] { Stop(); };
    hooks.startStatusCheck = [this](const TCommInfoRec& esd) { startStatusCheck(esd); };
    hooks.startTestXZ = [this](const std::string& command, int mode) {
        // A mode outside the TestXZKind range from Test to Z starts no thread.
        if (mode >= static_cast<int>(TestXZKind::Test) && mode <= static_cast<int>(TestXZKind::Z)) {
            testXZ_.StartTestXZThreads(command, static_cast<TestXZKind>(mode));
        }
    };
    hooks.issueZReport = [this](const std::string& serial) { IssueAndFileZReport(station_, serial); };
    hooks.recoverLostZ = [this](const std::string& serial, int count) { RecoverLostZ(station_, serial, count); };
    hooks.reloadTextRules = [this] { rules_.Reload(station_.data()); };
    return hooks;
}

TSettleContext DocumentRoad::settleContext(const std::stop_token& stop) {
    // The finish callback reports the entry's command and invoice to queue_ as finished once the
    // entry is settled.
    return TSettleContext{journal_, station_.config(), station_.state(), station_.clock(), stop,
                          [this](const TJournalEntry& entry) { queue_.FinishCommand(entry.command, entry.invoice); }};
}

void DocumentRoad::settleJournal() {
    // A default stop_token can never be stopped, so Start waits here until every unfinished entry
    // is settled.
    const TSettleContext settle = settleContext({});
    for (const auto& entry : journal_.Unfinished()) {
        SettleJournalEntry(settle, entry);
    }
}

void DocumentRoad::Start() {
    settleJournal();
    rules_.Reload(station_.data());
    const TConfigRec config = station_.config();
    std::lock_guard lock(threadsMutex_);
    std::set<std::string> usbDevices;
    for (const auto& esd : config.esdList) {
        // For example, three TCP ESDs with THDCOUNT 2 give six workers. Two USB ESDs on one device
        // name give a single worker, bound to the first of them, because insert finds the name
        // already present for the second, which gets count 0.
        int count = station_.threadCount();
        if (esd.isUsb()) {
            // One worker per USB device, whatever the number of ESDs on it.
            count = usbDevices.insert(esd.usbDevName).second ? 1 : 0;
        }
        for (int i = 0; i < count; ++i) {
            // Each worker captures its own copy of esd, taken from this configuration snapshot.
            workers_.emplace_back([this, esd](const std::stop_token& stop) { runWorker(esd, stop); });
        }
    }
    filer_.Start(kFilingThreads);
    // The scanner is created last, from the same config snapshot the workers were built from.
    scanner_ = std::make_unique<TProcCmdFileThd>(queue_, CommandFoldersFrom(config));
}

void DocumentRoad::Stop() {
    std::lock_guard lock(threadsMutex_);
    if (scanner_) {
        // Stop is requested from the scanner and from every worker before any join, so they all
        // wind down together rather than one after another.
        scanner_->RequestStop();
    }
    for (auto& worker : workers_) {
        worker.request_stop();
    }
    workers_.clear();  // joins each
    filer_.Stop();
    scanner_.reset();
    std::lock_guard checks(checksMutex_);
    statusChecks_.clear();
    testXZ_.Stop();
}

void DocumentRoad::startStatusCheck(const TCommInfoRec& esd) {
    std::lock_guard lock(checksMutex_);
    // Checks of earlier idle spells have ended long since; joining them is instant.
    if (statusChecks_.size() >= 16) {
        statusChecks_.clear();
    }
    statusChecks_.emplace_back([this, esd] { CheckEsdStatus(station_, esd); });
}

bool DocumentRoad::mustWait(const TCommInfoRec& esd) {
    // In test mode the road never checks the ESD, so the gate is open for every worker.
    if (station_.testMode()) {
        return false;
    }
    EsdState& state = station_.state();
    if (!state.IsEsdReachable(esd.EsdNo)) {
        if (esd.isUsb()) {
            const TConfigRec config = station_.config();
            // While it stays unreachable, a USB ESD is registered with the library on each gate
            // check, using the current popup and date-sync settings.
            RegisterEsdWithLibrary(esd, config.flgPopDlg, config.flgSyncDT);
        }
        // With no ESD reachable at all the worker goes on, so that the
        // command gets its answer "2".
        return !state.NoEsdReachable();
    }
    // With one ESD, or with all of them in trouble, yield is false and the worker goes on. With
    // two ESDs and one of them fine, the other waits when it has no exception entry yet, is
    // blocked, or is out of paper without flgSDManager. An out-of-paper ESD that has flgSDManager
    // set still works.
    const bool yield = state.EsdCount() > 1 && !state.AllEsdsInTrouble();
    const auto exception = state.GetEsdException(esd.EsdNo);
    return yield && (!exception || exception->blocked || (exception->paper && !esd.flgSDManager));
}

void DocumentRoad::runWorker(const TCommInfoRec& esd, const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        if (mustWait(esd)) {
            pause(kYieldPause, stop);
            continue;
        }
        const auto command = queue_.WaitNextCommand(kTakeWait, stop);
        if (!command) {
            continue;
        }
        // The ESDs' state may have changed while the worker waited for work.
        if (mustWait(esd)) {
            queue_.RequeueCommand(command->Path);
            pause(kYieldPause, stop);
            continue;
        }
        // The timer is turned back on even when dispatch throws, because the exception is caught
        // above that line.
        station_.enableActivityTimer(false);
        RoadResult result = RoadResult::Finished;
        try {
            result = dispatch(esd, *command, stop);
        } catch (const std::exception& error) {
            // An exception leaves result at Finished, so the command is finished once failed has
            // copied its files to the unsigned folder.
            failed(esd, *command, error.what());
        }
        station_.enableActivityTimer(true);
        if (result == RoadResult::Finished) {
            // Filing hands the command to the filer, which settles it through the callbacks given
            // in the constructor. Busy, OtherEsd and Undecided put it back on the queue.
            queue_.FinishCommandInProgress(command->Path, command->InvoicePath);
        } else if (result != RoadResult::Filing) {
            queue_.RequeueCommand(command->Path);
            // The next worker (or this one, a second later) tries again.
            pause(kYieldPause, stop);
        }
    }
}

RoadResult DocumentRoad::dispatch(const TCommInfoRec& esd, const TCommandRec& command, const std::stop_token& stop) {
    // A command file that cannot be read is reported finished rather than requeued.
    const auto line = ReadCommandLine(command.Path);
    if (!line) {
        LogLine(TextWith("sFileNotExist", command.Path));
        return RoadResult::Finished;
    }
    const std::string verb(TrimBlanks(*line));
    if (verb == "?") {
        // X, Z and test commands are only posted to the station here: the worker falls through to
        // Finished at once and does not wait for them.
        station_.post(kMsgTestCommand, command.Path);
    } else if (verb == "X") {
        station_.post(kMsgXCommand, command.Path);
    } else if (verb == "Z") {
        station_.post(kMsgZCommand, command.Path);
    } else if (verb == kCommandSignInvoice) {
        // An empty invoice path, or the literal text NULL, ends the command without signing and
        // without an answer.
        if (command.InvoicePath.empty() || command.InvoicePath == "NULL") {
            LogLine(TextWith("sErrInvoiceFile", command.InvoicePath));
            return RoadResult::Finished;
        }
        return ProcessInvoice(TRoadContext{station_, queue_, rules_, journal_, filer_, esd, stop}, command);
    }
    // Any other command is no command: its files go without an answer.
    return RoadResult::Finished;
}

void DocumentRoad::failed(const TCommInfoRec& esd, const TCommandRec& command, const std::string& message) {
    LogLine(esd.EsdNo + ":" + message);
    const std::string unsignedFolder = station_.config().UnsignedFile;
    // Both the command and the invoice are copied to the unsigned folder, but only the invoice
    // copy's path is recorded with the message.
    CopyToUnsigned(unsignedFolder, command.Path);
    const std::string invoiceCopy = CopyToUnsigned(unsignedFolder, command.InvoicePath);
    RecordUnsigned(command.InvoicePath, message, invoiceCopy, message);
    PostText(esd.EsdNo + ":" + message, kMsgBalloon);
}

}  // namespace seal::station
