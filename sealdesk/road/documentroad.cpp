#include "sealdesk/road/documentroad.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>

#include "common/blanks.h"
#include "common/locale.h"
#include "common/pubfunc.h"
#include "sealdesk/closing/zfiling.h"
#include "sealdesk/device/connectionlocks.h"
#include "sealdesk/device/esdregistration.h"
#include "sealdesk/road/answerfolder.h"
#include "sealdesk/road/apidocuments.h"
#include "sealdesk/road/commandfile.h"
#include "sealdesk/road/documentjournal.h"
#include "sealdesk/road/statuscheck.h"
#include "sealdesk/road/unsignedcopy.h"

namespace seal::station {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kYieldPause{1000};
constexpr milliseconds kStopSlice{50};
constexpr milliseconds kTakeWait{1000};
constexpr milliseconds kZWaitStep{100};
// Documents filed at once: enough for the disk to take several documents'
// writes together while the workers sign the next ones.
constexpr int kFilingThreads = 4;

TCommandRec commandOf(const TJournalEntry& entry) { return {entry.command, entry.invoice, entry.answer, {}}; }

}  // namespace

DocumentRoad::DocumentRoad(Station& station)
    : station_(station),
      journal_(station.home()),
      filer_([this](const std::stop_token& stop) { return settleContext(stop); },
             [this](const TJournalEntry& entry, Settlement result) { afterSettling(entry, result); }),
      testXZ_(station, queue_) {
    station_.attachRoad(this);
}

DocumentRoad::~DocumentRoad() {
    station_.attachRoad(nullptr);
    stop();
}

TSettleContext DocumentRoad::settleContext(const std::stop_token& stop) {
    return TSettleContext{journal_,
                          station_.config(),
                          station_.state(),
                          station_.device(),
                          station_.data(),
                          station_.clock(),
                          stop,
                          [this](const TJournalEntry& entry) { queue_.FinishCommand(entry.command, entry.invoice); },
                          station_.home(),
                          station_.metrics()};
}

void DocumentRoad::holdCommand(const std::string& path, const TJournalEntry& entry) {
    queue_.HoldCommand(path, std::chrono::steady_clock::now() + HoldBackoff(entry.attempts),
                       HeldUntilItsEsdAnswers(entry) ? entry.esdNo : std::string());
}

void DocumentRoad::afterSettling(const TJournalEntry& entry, Settlement result) {
    switch (result) {
        case Settlement::Done:
            break;  // its command was finished with the answer
        case Settlement::Held:
            holdCommand(entry.command, journal_.Get(entry.id).value_or(entry));
            break;
        case Settlement::Answered:
            // A command file of that name now is the business program's next one.
            if (!std::filesystem::exists(entry.command)) {
                queue_.FinishCommandInProgress(entry.command, {});
                break;
            }
            [[fallthrough]];
        case Settlement::NotSigned:
        case Settlement::Stopped:
            queue_.RequeueCommand(entry.command);
            break;
    }
}

void DocumentRoad::recoverEntries(const std::vector<TJournalEntry>& left, const TCommInfoRec& worker, bool firstWorker,
                                  const std::stop_token& stop) {
    const EsdList esds = station_.config().esdList;
    const auto connection = ConnectionLocks::ConnectionOf(worker);
    for (const auto& entry : left) {
        if (stop.stop_requested()) {
            return;
        }
        // An entry its ESD may still be signing is its connection's; any
        // other (or one of an ESD no longer in the list) is the first
        // worker's. A command a worker already has is settled by that worker.
        const auto owner = std::find_if(esds.begin(), esds.end(),
                                        [&](const TCommInfoRec& esd) { return esd.EsdNo == entry.esdNo; });
        const bool mine = entry.state == JournalState::Signing && owner != esds.end()
                              ? ConnectionLocks::ConnectionOf(*owner) == connection
                              : firstWorker;
        if (mine && queue_.ClaimCommand(commandOf(entry))) {
            settleClaimed(entry, stop);
        }
    }
}

void DocumentRoad::settleClaimed(const TJournalEntry& claimed, const std::stop_token& stop) {
    // Read again now that the command is this thread's: another may have
    // settled the entry between the list and the claim, and its command
    // files are then the business program's next command.
    const auto entry = journal_.Get(claimed.id);
    if (!entry) {
        afterSettling(claimed, Settlement::Answered);
        return;
    }
    Settlement result = Settlement::Stopped;
    try {
        result = DocumentJournal(settleContext(stop)).settle(*entry);
    } catch (const std::exception& error) {
        LogLine("Settling " + entry->command + " failed: " + error.what());
    }
    afterSettling(*entry, result);
}

void DocumentRoad::start() {
    const std::lock_guard lock(runMutex_);
    stopThreads();
    testXZ_.Resume();
    rules_.Reload(station_.data());
    const TConfigRec config = station_.config();
    // What an earlier run left: the entries made from now on are the workers' own.
    auto left = std::make_shared<const std::vector<TJournalEntry>>(journal_.Unfinished());
    try {
        std::set<std::string> usbDevices;
        bool firstWorker = true;
        for (const auto& esd : config.esdList) {
            int count = station_.threadCount();
            if (esd.isUsb()) {
                // One worker per USB device, whatever the number of ESDs on it.
                count = usbDevices.insert(esd.usbDevName).second ? 1 : 0;
            }
            // What an earlier run left on the connection is settled by the first
            // of its workers before any of them signs; the others wait for it,
            // and the workers of other connections do not.
            auto recovery = std::make_shared<std::once_flag>();
            for (int i = 0; i < count; ++i) {
                workers_.emplace_back([this, esd, recovery, left, firstWorker](const std::stop_token& stop) {
                    std::call_once(*recovery, [&] { recoverEntries(*left, esd, firstWorker, stop); });
                    runWorker(esd, stop);
                });
                firstWorker = false;
            }
        }
        filer_.Start(kFilingThreads);
        closingStop_ = std::stop_source();
        closing_.start();
        scanner_ = std::make_unique<TProcCmdFileThd>(queue_, CommandFoldersFrom(config));
        // Always scanned: documents the API took before a restart are signed
        // and answered even when the API is off now.
        apiScanner_ = std::make_unique<TProcCmdFileThd>(queue_, EnsureApiFolders(station_.home()));
        const std::lock_guard checks(checksMutex_);
        checksOpen_ = true;
    } catch (...) {
        // The system refused a thread: the ones started end before the caller unwinds.
        stopThreads();
        throw;
    }
}

void DocumentRoad::stop() {
    const std::lock_guard lock(runMutex_);
    stopThreads();
}

void DocumentRoad::stopThreads() {
    for (auto* scanner : {scanner_.get(), apiScanner_.get()}) {
        if (scanner) {
            scanner->RequestStop();
        }
    }
    for (auto& worker : workers_) {
        worker.request_stop();
    }
    workers_.clear();  // joins each
    filer_.Stop();
    scanner_.reset();
    apiScanner_.reset();
    closingStop_.request_stop();
    closing_.stop();
    std::vector<StatusCheck> checks;
    {
        const std::lock_guard lock(checksMutex_);
        checksOpen_ = false;
        checks.swap(statusChecks_);
    }
    checks.clear();  // joins each, with the list's lock free for a tick that comes meanwhile
    testXZ_.Stop();
}

std::size_t DocumentRoad::WorkerCount() {
    const std::lock_guard lock(runMutex_);
    return workers_.size();
}

void DocumentRoad::checkStatus(const TCommInfoRec& esd) {
    const std::lock_guard lock(checksMutex_);
    if (!checksOpen_) {
        return;
    }
    // Ended checks are joined at once; one still running for this ESD (it
    // may wait for the ESD's connection) will tell what a new one would.
    std::erase_if(statusChecks_, [](const StatusCheck& check) { return check.ended->load(); });
    if (std::any_of(statusChecks_.begin(), statusChecks_.end(),
                    [&](const StatusCheck& check) { return check.serial == esd.EsdNo; })) {
        return;
    }
    auto ended = std::make_shared<std::atomic<bool>>(false);
    statusChecks_.push_back({esd.EsdNo, ended, std::jthread([this, esd, ended] {
                                 CheckEsdStatus(station_, esd);
                                 ended->store(true);
                             })});
}

void DocumentRoad::recoverLostZ(const std::string& serial, int count) {
    closing_.post([this, serial, count] {
        RecoverLostZ(station_, serial, count);
        return true;
    });
}

void DocumentRoad::reloadTextRules() { rules_.Reload(station_.data()); }

void DocumentRoad::settleBeforeZ(const EsdConversation& talk) { DocumentJournal(settleContext({})).decideBeforeZ(talk); }

bool DocumentRoad::retryHeld(std::int64_t id) {
    const auto entry = journal_.Get(id);
    if (!entry || entry->heldReason.empty()) {
        return false;
    }
    LogLine("Entry " + std::to_string(id) + " (" + entry->command + ") is tried again at a person's request");
    if (queue_.WakeCommand(entry->command)) {
        return true;
    }
    // Not parked in the queue (the scanner has not seen its command file, or
    // the file went): settled on the closing thread as a start settles it.
    // One a worker has now is being tried already.
    if (queue_.ClaimCommand(commandOf(*entry))) {
        closing_.post([this, entry = *entry] {
            settleClaimed(entry, closingStop_.get_token());
            return true;
        });
    }
    return true;
}

ReleaseOutcome DocumentRoad::releaseHeld(std::int64_t id, const std::string& user, bool confirmed) {
    const auto entry = journal_.Get(id);
    if (!entry || entry->heldReason.empty()) {
        return ReleaseOutcome::NotHeld;
    }
    if (!queue_.ClaimCommand(commandOf(*entry))) {
        return ReleaseOutcome::Busy;
    }
    // Read again now that the command is this thread's (a worker may have
    // settled it meanwhile).
    const auto current = journal_.Get(id);
    if (!current || current->heldReason.empty()) {
        afterSettling(*entry, current ? Settlement::Stopped : Settlement::Answered);
        return ReleaseOutcome::NotHeld;
    }
    ReleaseOutcome outcome = ReleaseOutcome::Busy;
    try {
        outcome = DocumentJournal(settleContext({}))
                      .release(*current, user, confirmed, {"1", station_.device().lastStatusText(current->esdNo)});
    } catch (const std::exception& error) {
        LogLine("Releasing entry " + std::to_string(id) + " failed: " + error.what());
    }
    if (outcome != ReleaseOutcome::Released) {
        holdCommand(current->command, *current);
    }
    return outcome;
}

bool DocumentRoad::issueZ(const std::string& serial, const std::stop_token& stop) {
    auto issued = closing_.post([this, serial] {
        station_.view().showReports();
        return testXZ_.IssueDailyZ(serial);
    });
    while (issued.wait_for(kZWaitStep) != std::future_status::ready) {
        if (stop.stop_requested()) {
            return false;
        }
    }
    try {
        return issued.get();
    } catch (const std::exception& error) {
        // Dropped when the road stopped, or failed inside.
        LogLine(serial + ": the Z report was not issued: " + error.what());
        return false;
    }
}

bool DocumentRoad::mustWait(const TCommInfoRec& esd) {
    if (station_.testMode()) {
        return false;
    }
    EsdState& state = station_.state();
    if (!state.IsEsdReachable(esd.EsdNo)) {
        if (esd.isUsb()) {
            const TConfigRec config = station_.config();
            RegisterEsdWithLibrary(esd, config.flgPopDlg, config.flgSyncDT);
        }
        // With no ESD reachable at all the worker goes on, so that the
        // command gets its answer "2".
        return !state.NoEsdReachable();
    }
    const bool yield = state.EsdCount() > 1 && !state.AllEsdsInTrouble();
    const auto exception = state.GetEsdException(esd.EsdNo);
    return yield && (!exception || exception->blocked || (exception->paper && !esd.flgSDManager));
}

void DocumentRoad::runWorker(const TCommInfoRec& esd, const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        // A worker whose ESD leaves the work to others still takes what is
        // pinned to its ESD: only it can answer that.
        const bool yielding = mustWait(esd);
        const auto command =
            queue_.WaitNextCommand(yielding ? kYieldPause : kTakeWait, stop, TCommandTaker{esd.EsdNo, yielding});
        if (!command) {
            continue;
        }
        // The ESDs' state may have changed while the worker waited for work.
        if (command->esdNo.empty() && mustWait(esd)) {
            queue_.RequeueCommand(command->Path);
            SleepUnlessStopped(systemClock(), kYieldPause, stop, kStopSlice);
            continue;
        }
        station_.enableActivityTimer(false);
        RoadResult result = RoadResult::Finished;
        try {
            result = dispatch(esd, *command, stop);
        } catch (const std::exception& error) {
            failed(esd, *command, error.what());
        }
        station_.enableActivityTimer(true);
        if ((result == RoadResult::Finished || result == RoadResult::Filing) &&
            station_.device().lastWord(esd.EsdNo, kEsdWordFresh)) {
            // The ESD answers again: what waited only for it is tried now.
            queue_.WakeHeldFor(esd.EsdNo);
        }
        if (result == RoadResult::Finished) {
            // Its answer, when it got one, is in place and timed already.
            station_.metrics().commandDropped(command->Path);
            queue_.FinishCommandInProgress(command->Path, command->InvoicePath);
        } else if (result == RoadResult::Held) {
            holdCommand(command->Path, journal_.Find(command->Path).value_or(TJournalEntry{}));
        } else if (result != RoadResult::Filing) {
            queue_.RequeueCommand(command->Path);
            // The next worker (or this one, a second later) tries again.
            SleepUnlessStopped(systemClock(), kYieldPause, stop, kStopSlice);
        }
    }
}

std::vector<std::string> DocumentRoad::notices() const {
    std::vector<std::string> notices = FailingAnswerFolders();
    if (const auto held = queue_.HeldPaths().size(); held > 0) {
        notices.push_back(std::to_string(held) + (held == 1 ? " document is" : " documents are") +
                          " held: see sealdesk queue");
    }
    return notices;
}

RoadQueueDepth DocumentRoad::queueDepth() const {
    return {queue_.PendingPaths().size() + queue_.InProgressPaths().size(), queue_.HeldPaths().size()};
}

TRoadContext DocumentRoad::roadContext(const TCommInfoRec& esd, const std::stop_token& stop) {
    return TRoadContext{station_,
                        station_.device(),
                        queue_,
                        rules_,
                        journal_,
                        filer_,
                        [this](const std::string& serial, const std::stop_token& waitStop) {
                            return issueZ(serial, waitStop);
                        },
                        esd,
                        stop};
}

RoadResult DocumentRoad::dispatch(const TCommInfoRec& esd, const TCommandRec& command, const std::stop_token& stop) {
    const auto line = ReadCommandLine(command.Path);
    if (!line) {
        LogLine(TextWith("sFileNotExist", command.Path));
        return RoadResult::Finished;
    }
    const std::string verb(TrimBlanks(*line));
    if (const auto kind = TestXZKindOf(verb)) {
        // The command file stays until every ESD's answer is in place: the
        // command threads finish it.
        testXZ_.StartTestXZThreads(command.Path, *kind);
        return RoadResult::Filing;
    }
    if (verb == kCommandSignInvoice) {
        if (command.InvoicePath.empty() || command.InvoicePath == "NULL") {
            LogLine(TextWith("sErrInvoiceFile", command.InvoicePath));
            return RoadResult::Finished;
        }
        return ProcessInvoice(roadContext(esd, stop), command);
    }
    if (verb == kCommandSignSplitDocument && IsApiCommandPath(station_.home(), command.Path)) {
        const auto fields = ReadApiCommand(command.Path);
        if (!fields) {
            LogLine(TextWith("sFileNotExist", command.Path));
            return RoadResult::Finished;
        }
        if (!fields->esdNo.empty() && fields->esdNo != esd.EsdNo) {
            // Taken up again after a restart, before its ESD was known.
            queue_.PinCommand(command.Path, fields->esdNo);
            return RoadResult::OtherEsd;
        }
        return ProcessInvoice(roadContext(esd, stop), command, *fields);
    }
    // Any other command is no command: its files go without an answer.
    return RoadResult::Finished;
}

void DocumentRoad::failed(const TCommInfoRec& esd, const TCommandRec& command, const std::string& message) {
    LogLine(esd.EsdNo + ":" + message);
    const std::string unsignedFolder = station_.config().UnsignedFile;
    CopyToUnsigned(unsignedFolder, command.Path);
    const std::string invoiceCopy = CopyToUnsigned(unsignedFolder, command.InvoicePath);
    RecordUnsigned({station_.data(), station_.clock(), {}}, command.InvoicePath, message, invoiceCopy, message);
    station_.metrics().documentNotSigned(esd.EsdNo, NotSignedReason::Failed);
    station_.post(event::Balloon{esd.EsdNo + ":" + message});
}

}  // namespace seal::station
