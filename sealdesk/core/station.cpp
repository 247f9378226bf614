/*
 * Runs one station from its home. The constructor checks the data files and picks the device
 * layer; start() seeds the home, makes the receiver queue and the message door, then startParts()
 * opens the database, loads rules, configuration, folders and texts, and starts the library pipe,
 * the activity timer and the road. The door, the pipe reader, the timer and post() all feed the
 * one receiver queue, whose thread hands each event to the on() overload for its type. The
 * configuration, thread count, notices and ESD list are shared under configMutex_, and the PDF
 * rules under pdfRulesMutex_. shutdown() stops the timer, then the road, frees the library's
 * connections, closes the pipe, drains the receiver and only then drops it and saves the log page.
 */
#include "sealdesk/core/station.h"

#include <fcntl.h>
#include <unistd.h>

#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/hexdigit.h"
#include "common/locale.h"
#include "common/pubfunc.h"
#include "common/signaturerec.h"
#include "platform/datetime.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "sealapi/sealapi.h"
#include "sealdesk/device/esdregistration.h"
#include "sealdesk/device/libraryesd.h"
#include "sealdesk/core/startcheck.h"
#include "sealdesk/core/stationhome.h"
#include "sealdesk/core/stationmessages.h"

namespace seal::station {
namespace {

// The receiver's door for numbered messages.
class EventDoor final : public MessageSink {
public:
    explicit EventDoor(std::function<void(StationEvent)> post) : post_(std::move(post)) {}
    void post(MessageId msg, std::string_view text) override {
        // A message EventFromMessage maps to no event is dropped without a word.
        if (auto event = EventFromMessage(msg, std::string(text))) {
            post_(std::move(*event));
        }
    }

private:
    std::function<void(StationEvent)> post_;
};

}  // namespace

Station::Station(StationOptions options)
    : home_(options.home),
      view_(options.view),
      clock_(*options.clock),
      activityPeriod_(options.activityPeriod),
      state_(*options.clock),
      metrics_(*options.clock),
      logPage_(options.home) {
    // The view is checked only after every member is built, so a null view still builds and
    // destroys them.
    if (view_ == nullptr) {
        throw std::invalid_argument("a station needs a view");
    }
    // Before a road opens the journal beside the station.
    CheckDataFiles(home_);
    // A given DeviceMaker replaces the library device. The default's lambda reads reachProbe
    // through config() each time it is called, so a reload's new value reaches it; before
    // loadConfiguration it sees a default record.
    if (options.makeDevice) {
        device_ = options.makeDevice(state_, clock_);
    } else {
        device_ = std::make_unique<LibraryEsd>(
            state_, clock_, [this] { return config().reachProbe; }, home_ + "Temp/");
    }
}

Station::~Station() {
    // A station never started, or already shut down, is destroyed without a second shutdown.
    if (running_) {
        shutdown();
    }
}

void Station::start() {
    SeedHome(home_, InstalledDataFolder());
    // The receiver and the message target exist before startParts(), so what is posted during
    // start has a queue to go to.
    receiver_ = std::make_shared<HandlerQueue<StationEvent>>([this](const StationEvent& event) { handle(event); });
    // The door keeps the queue alive for a thread that took it as the message
    // target just before the station ended.
    messageDoor_ = std::make_shared<EventDoor>(
        [receiver = receiver_](StationEvent event) { receiver->post(std::move(event)); });
    SetMessageTarget(messageDoor_);
    // Set before startParts() so that the shutdown() in the catch below does its work instead of
    // returning at once.
    running_ = true;
    try {
        startParts();
    } catch (...) {
        // A start refused (a thread the system would not give, a folder the
        // station cannot use): what did start is stopped and joined before
        // anything it uses is freed (the pipe's reader waits for its pipe to
        // close, the road's workers for their stop).
        shutdown();
        throw;
    }
}

void Station::startParts() {
    SetDecimalSeperator(".");
    // reloadPdfRules() and loadConfiguration() both read the database, so it is opened first.
    data_ = std::make_unique<TDataMod>(home_, clock_);
    reloadPdfRules();
    loadConfiguration();
    ensureFolders();
    // After ensureFolders(), so a Request or Answer folder it could create is checked as it now
    // stands; a ConfigurationFault here reaches start()'s catch.
    CheckCommandFolders(config());
    loadLanguageTexts();
    LogLine(Text("sAppStarting"));
    // One ESD gives "1 ESD"; none gives "0 ESDs configured; add one with: ..."; three give "3
    // ESDs".
    const std::size_t esdCount = config().esdList.size();
    LogLine("Station home " + home_ + ": " + std::to_string(esdCount) + (esdCount == 1 ? " ESD" : " ESDs") +
            (esdCount == 0 ? " configured; add one with: sealdesk esd add SERIAL --tcp HOST:PORT --key -" : ""));
    startLibraryPipe();
    SetResStr("sNoDataSignCfm", Text("sNoDataSignCfm").c_str());
    SetResStr("sInfoCap", Text("sInfoCap").c_str());
    // The jthread hands its own stop token to the timer loop, which shutdown() uses to end it.
    activityTimer_ = std::jthread([this](const std::stop_token& stop) { runActivityTimer(stop); });
    if (road_ != nullptr) {
        road_->start();
    }
}

void Station::shutdown(bool endSession) {
    // running_ is cleared before any step, so a second call, from the destructor after a signal's
    // shutdown for example, returns at once.
    if (!running_) {
        return;
    }
    running_ = false;
    if (endSession) {
        LogLine("Receive Windows Shutdown Message.");
        LogLine("Application terminate.");
    }
    // The timer first: no tick asks a stopping road for a status check.
    activityTimer_.request_stop();
    // Wakes the timer's wait now rather than at the end of its period.
    timerWake_.notify_all();
    if (activityTimer_.joinable()) {
        activityTimer_.join();
    }
    if (road_ != nullptr) {
        road_->stop();
    }
    LogLine(Text("sAppEnd"));
    // The library posts into the pipe until its connections are freed; its
    // last lines still reach the page before the page is saved.
    FreeCommObj();
    stopLibraryPipe();
    // Events the pipe reader posted before it ended are handled while the receiver still exists.
    receiver_->drain();
    SetMessageTarget(nullptr);
    messageDoor_.reset();
    // From here post() and drain() do nothing until start() makes a new receiver.
    receiver_.reset();
    logPage_.save();
}

void Station::reload() {
    const std::lock_guard lock(reloadMutex_);
    // The old threads end before the lists they read are emptied, and before
    // the new ones start.
    if (road_ != nullptr) {
        road_->stop();
    }
    // Emptied between the stop and loadConfiguration(), whose registerEsds() fills the state again
    // from the new list.
    state_.Clear();
    loadConfiguration();
    ensureFolders();
    if (road_ != nullptr) {
        road_->start();
    }
    // The save goes both to the database's log records and to the log page.
    data_->AppendLogRecord(Text("sESDSettingSaveStr"));
    LogLine(Text("sESDSettingSaveStr"));
}

void Station::settleBeforeZ(const EsdConversation& talk) {
    if (road_ != nullptr) {
        road_->settleBeforeZ(talk);
    }
}

bool Station::retryHeld(std::int64_t id) { return road_ != nullptr && road_->retryHeld(id); }

ReleaseOutcome Station::releaseHeld(std::int64_t id, const std::string& user, bool confirmed) {
    return road_ != nullptr ? road_->releaseHeld(id, user, confirmed) : ReleaseOutcome::NotHeld;
}

void Station::reloadTextRules() {
    if (road_ != nullptr) {
        road_->reloadTextRules();
    }
}

void Station::reloadPdfRules() {
    // The database is read outside the lock, so pdfRules() callers wait only for the swap.
    auto rules = data_->LoadPdfRules();
    const std::lock_guard lock(pdfRulesMutex_);
    pdfRules_ = std::move(rules);
}

std::vector<TPdfRule> Station::pdfRules() const {
    const std::lock_guard lock(pdfRulesMutex_);
    // A copy, so the caller reads it without the lock.
    return pdfRules_;
}

void Station::loadConfiguration() {
    TStartupConfig loaded = LoadConfigFile(home_);
    std::string threadCountNotice;
    // They differ when LoadConfigFile took a THDCOUNT other than the one written; the notice names
    // the written value, the allowed range and the count used. A reload with a valid value leaves
    // the notice empty, clearing an earlier one from notices().
    if (loaded.threadCountWritten != loaded.threadCount) {
        threadCountNotice = "[General] THDCOUNT=" + std::to_string(loaded.threadCountWritten) + " is outside " +
                            std::to_string(kFewestWorkersPerEsd) + ".." + std::to_string(kMostWorkersPerEsd) + ": " +
                            std::to_string(loaded.threadCount) + " document workers per TCP ESD";
        LogLine(threadCountNotice);
    }
    // Read outside configMutex_; the database list replaces whatever esdList the file gave.
    EsdList esds = data_->ListEsd();
    {
        std::lock_guard lock(configMutex_);
        threadCount_ = loaded.threadCount;
        threadCountNotice_ = std::move(threadCountNotice);
        custTinExceptions_ = loaded.custTinExceptions;
        config_ = std::move(loaded.config);
        config_.esdList = esds;
        // Carried from testMode_, so a reload keeps TEST mode as it was.
        config_.TestMode = testMode_ ? 1 : 0;
        // A second copy, the one deviceContext() and activityTick() read.
        esds_ = esds;
    }
    // The device gets its own copy after the lock is released.
    device_->setEsds(std::move(esds));
    registerEsds();
    SetUncheckCustomerTIN(config().CheckCustTINExcept.c_str());
    SetDecimalSeperator(".");
    Language().setWriteMode(loaded.flagSetLang);
    Language().selectLanguage(home_, config().Language);
}

void Station::registerEsds() {
    // A copy, so the registration loop does not hold configMutex_.
    const TConfigRec current = config();
    for (const auto& esd : current.esdList) {
        RegisterEsdWithLibrary(esd, current.flgPopDlg, current.flgSyncDT);
        LogLine("ESD " + esd.EsdNo + " on " +
                (esd.isUsb() ? "USB " + esd.usbDevName : esd.IpAddr + ":" + std::to_string(esd.IpPort)));
    }
    // The state is reset to the new list before CreateCommObj().
    state_.Reset(current.esdList);
    CreateCommObj();
}

void Station::ensureFolders() const {
    const TConfigRec current = config();
    for (const auto* folder : {&current.ForSignFile, &current.SignedFile, &current.UnsignedFile, &current.abcFile,
                               &current.BackupFile, &current.OriginalPdfFile, &current.NonFisFile,
                               &current.RequestFile, &current.AnswerFile}) {
        // Empty settings are skipped; a folder that cannot be made is only logged, and start goes
        // on.
        if (!folder->empty() && !ForceFolder(*folder)) {
            LogLine("Cannot create folder " + *folder);
        }
    }
    for (const auto& esd : current.esdList) {
        // A folder per ESD under abcFile only for serials usable as one path part; a failure here
        // is not logged.
        if (!esd.EsdNo.empty() && isSafePathComponent(esd.EsdNo)) {
            ForceFolder(current.abcFile + esd.EsdNo + "/");
        }
    }
}

void Station::loadLanguageTexts() { Language().loadStationTexts(); }

void Station::switchLanguage(int language) {
    // Stored and written only on a change, but the language is selected and its texts loaded every
    // time.
    if (language != config().Language) {
        {
            std::lock_guard lock(configMutex_);
            config_.Language = language;
        }
        WriteLanguage(home_, language);
    }
    Language().selectLanguage(home_, language);
    loadLanguageTexts();
}

bool Station::setTestMode(bool on, std::string_view code) {
    if (on) {
        // A wrong code returns before the flag, the log record or the configuration changes.
        if (code != config().TestModeCode) {
            return false;
        }
        testMode_ = true;
        data_->AppendLogRecord(Text("sEnterTestModeStr"));
    } else {
        // Off always succeeds and writes its log record even when the mode was already off.
        testMode_ = false;
        data_->AppendLogRecord(Text("sExitTestModeStr"));
    }
    std::lock_guard lock(configMutex_);
    // Keeps config().TestMode in step with testMode_.
    config_.TestMode = on ? 1 : 0;
    return true;
}

TConfigRec Station::config() const {
    std::lock_guard lock(configMutex_);
    return config_;
}

void Station::rememberTotalZReports(const std::string& count) {
    std::lock_guard lock(configMutex_);
    config_.TotalZReports = count;
}

int Station::threadCount() const {
    std::lock_guard lock(configMutex_);
    return threadCount_;
}

std::vector<std::string> Station::notices() const {
    std::vector<std::string> notices;
    {
        std::lock_guard lock(configMutex_);
        if (!threadCountNotice_.empty()) {
            notices.push_back(threadCountNotice_);
        }
    }
    if (road_ != nullptr) {
        for (auto& notice : road_->notices()) {
            notices.push_back(std::move(notice));
        }
    }
    return notices;
}

std::vector<std::string> Station::custTinExceptions() const {
    std::lock_guard lock(configMutex_);
    return custTinExceptions_;
}

DeviceContext Station::deviceContext() {
    std::lock_guard lock(configMutex_);
    // Built under configMutex_, so the ESD list, reachProbe and TEST mode come from one
    // configuration.
    return DeviceContext{state_, esds_, clock_, testMode_.load(), config_.reachProbe, home_ + "Temp/"};
}

// A plain pointer: the station does not own or free the road.
void Station::attachRoad(StationRoad* road) { road_ = road; }

RoadQueueDepth Station::queueDepth() const { return road_ != nullptr ? road_->queueDepth() : RoadQueueDepth{}; }

void Station::post(StationEvent event) {
    // Before start() or after shutdown() the event is dropped.
    if (receiver_) {
        receiver_->post(std::move(event));
    }
}

void Station::drain() {
    if (receiver_) {
        receiver_->drain();
    }
}

// ---- the library's messages -------------------------------------------------

void Station::startLibraryPipe() {
    // On failure libraryPipe_ stays -1, so stopLibraryPipe() returns at once and the station runs
    // without the library's messages.
    if (::pipe2(libraryPipe_, O_CLOEXEC) != 0) {
        LogLine("Cannot open the device library's message pipe");
        return;
    }
    // The library is given the write end; the reader thread owns the read end.
    GetRecv(libraryPipe_[1]);
    const int readEnd = libraryPipe_[0];
    pipeReader_ = std::jthread([this, readEnd] {
        // The loop ends when readPipeMessage returns nothing, which the close in stopLibraryPipe()
        // brings about.
        while (auto message = readPipeMessage(readEnd)) {
            if (auto event = EventFromMessage(message->msg, message->text)) {
                post(std::move(*event));
            }
        }
    });
}

void Station::stopLibraryPipe() {
    if (libraryPipe_[1] < 0) {
        return;
    }
    // The library is detached from the write end before it is closed.
    GetRecv(0);
    ::close(libraryPipe_[1]);  // the reader sees the end of the pipe and stops
    if (pipeReader_.joinable()) {
        pipeReader_.join();
    }
    ::close(libraryPipe_[0]);
    libraryPipe_[0] = libraryPipe_[1] = -1;
}

// ---- activity timer -----------------------------------------------------------

void Station::enableActivityTimer(bool on) { activityEnabled_ = on; }

void Station::activityTick() {
    // Serials are copied under the lock and posted outside it, so the lock is never held while
    // posting.
    std::vector<std::string> serials;
    {
        std::lock_guard lock(configMutex_);
        for (const auto& esd : esds_) {
            serials.push_back(esd.EsdNo);
        }
    }
    for (const auto& serial : serials) {
        post(event::CheckActivity{serial});
    }
}

void Station::runActivityTimer(const std::stop_token& stop) {
    std::unique_lock lock(timerMutex_);
    // wait_for returns true only when the stop was asked for.
    while (!timerWake_.wait_for(lock, stop, activityPeriod_, [&stop] { return stop.stop_requested(); })) {
        // When disabled the timer keeps waking and only skips the tick.
        if (activityEnabled_) {
            activityTick();
        }
    }
}

// ---- event handlers -----------------------------------------------------------

void Station::handle(const StationEvent& event) {
    try {
        // std::visit picks the on() overload matching the event's alternative.
        std::visit([this](const auto& each) { on(each); }, event);
    } catch (const std::exception& error) {
        // A handler's failure must not stop the receiver.
        logPage_.add(std::string("An event failed: ") + error.what());
    }
}

void Station::on(const event::ShowStation&) { view_->bringToFront(); }

void Station::on(const event::HideToTray&) { view_->hideToTray(); }

void Station::on(const event::LogLine& line) {
    logPage_.add(line.text);
    view_->showLogLine(line.text);
}

void Station::on(const event::LogRecord& record) { data_->AppendLogRecord(record.text); }

// The balloon shows at most the first 255 characters.
void Station::on(const event::Balloon& balloon) { view_->showBalloon(balloon.text.substr(0, 255)); }

void Station::on(const event::PreviousZ& notice) {
    view_->showReports();
    if (road_ != nullptr) {
        road_->recoverLostZ(notice.serial, notice.count);
    }
}

void Station::on(const event::ConnectionStatus& status) {
    state_.SetEsdStatusText(status.serial, status.text);
    showConnectionStatus();
}

void Station::on(const event::CheckActivity& check) {
    // The check runs with a fresh device context; an ESD found idle goes to the road's status
    // check, and with no road nothing is done.
    CheckEsdActivity(deviceContext(), check.serial, [this](const TCommInfoRec& esd) {
        if (road_ != nullptr) {
            road_->checkStatus(esd);
        }
    });
}

void Station::on(const event::EsdActivity& activity) { state_.StampEsdActivity(activity.serial); }

void Station::on(const event::Unsigned& document) { data_->AppendUnsigned(document.reason, document.path); }

void Station::on(const event::CopyRequest& copy) { copyFile(copy.from, copy.to, true); }

void Station::showConnectionStatus() {
    std::string line;
    for (const auto& text : state_.StatusTexts()) {
        line += "  " + text;
    }
    // Texts "A" and "B" show as the quoted line "  A  B", each text led by two spaces.
    view_->showConnectionStatus("\"" + line + "\"");
}

void Station::on(const event::ExtraStatus& status) {
    // Codes shorter than seven characters are ignored; longer ones are cut to seven.
    if (status.code.size() < 7) {
        return;
    }
    const std::string& serial = status.serial;
    const std::string code = status.code.substr(0, 7);
    // The first code of a serial is stored and judged; the same code again returns, and a changed
    // one replaces the stored code and is judged, so a window appears only for a new or changed
    // code.
    auto [entry, added] = extraStatus_.try_emplace(serial, code);
    if (!added) {
        if (entry->second == code) {
            return;
        }
        entry->second = code;
    }
    // Characters 4-5 of the code ("0" or "1", then the six status digits) are
    // the second status byte: the conditions worth a window.
    const int high = HexDigitValue(code[3]);
    const int low = HexDigitValue(code[4]);
    // HexDigitValue is negative for a character that is no hex digit. For "1000100" high is 0 and
    // low is 1, so the window shows; "1120000" gives 0 and 0 and is only stored.
    if (high < 0 || low < 0 || (high == 0 && low == 0)) {
        return;
    }
    view_->showExtraStatus(serial, code, config().appearpopupmenu);
}

void Station::on(const event::Warn48h& warning) {
    if (warning.when.size() < 12) {
        return;
    }
    const std::string& serial = warning.serial;
    const std::string when = warning.when.substr(0, 12);
    // All zeros means no deadline. The exchange lets one warning run at a time: while the flag is
    // false, later warnings return unshown.
    if (when == "000000000000" || !guard48h_.exchange(false)) {
        return;
    }
    try {
        // ddmmyyyyhhnn shown as dd/mm/yyyy hh:nn
        const std::string shown = when.substr(0, 2) + "/" + when.substr(2, 2) + "/" + when.substr(4, 4) + " " +
                                  when.substr(8, 2) + ":" + when.substr(10, 2);
        std::string question = Text("sSet48hZWarnStr");
        // Only the first "%s" of the text takes the time.
        if (const auto at = question.find("%s"); at != std::string::npos) {
            question.replace(at, 2, shown);
        }
        // With appearpopupmenu the time is only shown, and Set48hZWarn is not called; otherwise a
        // yes answer calls it for the serial.
        if (config().appearpopupmenu) {
            view_->showInfo(question, true);
        } else if (view_->askYesNo(Question::Confirm48h, question, Text("sConfirm"))) {
            Set48hZWarn(serial.c_str(), 1);
        }
    } catch (const std::exception&) {
        // The warning is advice: a failure here must not stop the receiver.
    }
    // Set again even after a caught failure, so later warnings can show.
    guard48h_ = true;
}

}  // namespace seal::station
