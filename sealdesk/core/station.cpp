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
#include "sealdesk/core/esdregistration.h"
#include "sealdesk/core/stationhome.h"
#include "sealdesk/core/stationmessages.h"

namespace seal::station {
namespace {

std::vector<std::string> splitTabs(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto tab = text.find('\t', start);
        parts.push_back(text.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) {
            return parts;
        }
        start = tab + 1;
    }
}

std::string serialOf(const std::string& text) { return text.substr(0, std::min(text.size(), kSerialLength)); }

}  // namespace

Station::Station(StationOptions options)
    : home_(options.home),
      view_(options.view),
      clock_(*options.clock),
      activityPeriod_(options.activityPeriod),
      state_(*options.clock),
      logPage_(options.home) {
    if (view_ == nullptr) {
        throw std::invalid_argument("a station needs a view");
    }
    setDocumentHooks({});
}

Station::~Station() {
    if (running_) {
        shutdown();
    }
}

void Station::start() {
    SeedHome(home_, InstalledDataFolder());
    receiver_ = std::make_shared<MessageQueue>([this](MessageId msg, const std::string& text) { handle(msg, text); });
    SetMessageTarget(receiver_);
    SetDecimalSeperator(".");
    data_ = std::make_unique<TDataMod>(home_, clock_);
    reloadPdfRules();
    loadConfiguration();
    ensureFolders();
    loadLanguageTexts();
    LogLine(Text("sAppStarting"));
    const std::size_t esdCount = config().esdList.size();
    LogLine("Station home " + home_ + ": " + std::to_string(esdCount) + (esdCount == 1 ? " ESD" : " ESDs") +
            (esdCount == 0 ? " configured; add one with: sealdesk esd add SERIAL --tcp HOST:PORT --key -" : ""));
    startLibraryPipe();
    SetResStr("sNoDataSignCfm", Text("sNoDataSignCfm").c_str());
    SetResStr("sInfoCap", Text("sInfoCap").c_str());
    activityTimer_ = std::jthread([this](const std::stop_token& stop) { runActivityTimer(stop); });
    running_ = true;
    if (hooks_.startDocumentThreads) {
        hooks_.startDocumentThreads();
    }
}

void Station::shutdown(bool endSession) {
    if (!running_) {
        return;
    }
    running_ = false;
    if (endSession) {
        LogLine("Receive Windows Shutdown Message.");
        LogLine("Application terminate.");
    }
    if (hooks_.stopDocumentThreads) {
        hooks_.stopDocumentThreads();
    }
    activityTimer_.request_stop();
    timerWake_.notify_all();
    if (activityTimer_.joinable()) {
        activityTimer_.join();
    }
    LogLine(Text("sAppEnd"));
    // The library posts into the pipe until its connections are freed; its
    // last lines still reach the page before the page is saved.
    FreeCommObj();
    stopLibraryPipe();
    receiver_->drain();
    SetMessageTarget(nullptr);
    receiver_.reset();
    logPage_.save();
}

void Station::reload() {
    state_.Clear();
    if (hooks_.stopDocumentThreads) {
        hooks_.stopDocumentThreads();
    }
    loadConfiguration();
    ensureFolders();
    if (hooks_.startDocumentThreads) {
        hooks_.startDocumentThreads();
    }
    data_->AppendLogRecord(Text("sESDSettingSaveStr"));
    LogLine(Text("sESDSettingSaveStr"));
}

void Station::reloadTextRules() {
    if (hooks_.reloadTextRules) {
        hooks_.reloadTextRules();
    }
}

void Station::reloadPdfRules() {
    auto rules = data_->LoadPdfRules();
    const std::lock_guard lock(pdfRulesMutex_);
    pdfRules_ = std::move(rules);
}

std::vector<TPdfRule> Station::pdfRules() const {
    const std::lock_guard lock(pdfRulesMutex_);
    return pdfRules_;
}

void Station::loadConfiguration() {
    TStartupConfig loaded = LoadConfigFile(home_);
    EsdList esds = data_->ListEsd();
    {
        std::lock_guard lock(configMutex_);
        threadCount_ = loaded.threadCount;
        custTinExceptions_ = loaded.custTinExceptions;
        config_ = std::move(loaded.config);
        config_.esdList = esds;
        config_.TestMode = testMode_ ? 1 : 0;
    }
    {
        std::lock_guard lock(StationLock());
        esds_ = std::move(esds);
    }
    registerEsds();
    SetUncheckCustomerTIN(config().CheckCustTINExcept.c_str());
    SetDecimalSeperator(".");
    Language().setWriteMode(loaded.flagSetLang);
    Language().selectLanguage(home_, config().Language);
}

void Station::registerEsds() {
    const TConfigRec current = config();
    for (const auto& esd : current.esdList) {
        RegisterEsdWithLibrary(esd, current.flgPopDlg, current.flgSyncDT);
        LogLine("ESD " + esd.EsdNo + " on " +
                (esd.isUsb() ? "USB " + esd.usbDevName : esd.IpAddr + ":" + std::to_string(esd.IpPort)));
    }
    state_.Reset(current.esdList);
    CreateCommObj();
}

void Station::ensureFolders() const {
    const TConfigRec current = config();
    for (const auto* folder : {&current.ForSignFile, &current.SignedFile, &current.UnsignedFile, &current.abcFile,
                               &current.BackupFile, &current.OriginalPdfFile, &current.NonFisFile,
                               &current.RequestFile, &current.AnswerFile}) {
        if (!folder->empty() && !ForceFolder(*folder)) {
            LogLine("Cannot create folder " + *folder);
        }
    }
    for (const auto& esd : current.esdList) {
        if (!esd.EsdNo.empty() && isSafePathComponent(esd.EsdNo)) {
            ForceFolder(current.abcFile + esd.EsdNo + "/");
        }
    }
}

void Station::loadLanguageTexts() { Language().loadStationTexts(); }

void Station::switchLanguage(int language) {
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
        if (code != config().TestModeCode) {
            return false;
        }
        testMode_ = true;
        data_->AppendLogRecord(Text("sEnterTestModeStr"));
    } else {
        testMode_ = false;
        data_->AppendLogRecord(Text("sExitTestModeStr"));
    }
    std::lock_guard lock(configMutex_);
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

std::vector<std::string> Station::custTinExceptions() const {
    std::lock_guard lock(configMutex_);
    return custTinExceptions_;
}

DeviceContext Station::deviceContext() {
    const TConfigRec current = config();
    return DeviceContext{state_, esds_, clock_, testMode_.load(), current.reachProbe, home_ + "Temp/"};
}

void Station::setDocumentHooks(DocumentHooks hooks) {
    hooks_ = std::move(hooks);
    if (!hooks_.startStatusCheck) {
        // Until the status threads are plugged in, the activity check still
        // keeps its list; it just starts nothing.
        hooks_.startStatusCheck = [](const TCommInfoRec&) {};
    }
}

void Station::post(MessageId msg, std::string_view text) {
    if (receiver_) {
        receiver_->post(msg, text);
    }
}

void Station::send(MessageId msg, std::string_view text) {
    if (receiver_) {
        receiver_->post(msg, text);
        receiver_->drain();
    }
}

void Station::drain() {
    if (receiver_) {
        receiver_->drain();
    }
}

// ---- the library's messages -------------------------------------------------

void Station::startLibraryPipe() {
    if (::pipe2(libraryPipe_, O_CLOEXEC) != 0) {
        LogLine("Cannot open the device library's message pipe");
        return;
    }
    GetRecv(libraryPipe_[1]);
    const int readEnd = libraryPipe_[0];
    pipeReader_ = std::jthread([this, readEnd] {
        while (auto message = readPipeMessage(readEnd)) {
            post(message->msg, message->text);
        }
    });
}

void Station::stopLibraryPipe() {
    if (libraryPipe_[1] < 0) {
        return;
    }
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
    std::vector<std::string> serials;
    {
        std::lock_guard lock(StationLock());
        for (const auto& esd : esds_) {
            serials.push_back(esd.EsdNo);
        }
    }
    for (const auto& serial : serials) {
        post(kMsgCheckActivity, serial);
    }
}

void Station::runActivityTimer(const std::stop_token& stop) {
    std::unique_lock lock(timerMutex_);
    // wait_for returns true only when the stop was asked for.
    while (!timerWake_.wait_for(lock, stop, activityPeriod_, [&stop] { return stop.stop_requested(); })) {
        if (activityEnabled_) {
            activityTick();
        }
    }
}

// ---- message handlers ---------------------------------------------------------

void Station::handle(MessageId msg, const std::string& text) {
    try {
        switch (msg) {
            case kMsgShowStation:
                view_->bringToFront();
                break;
            case kMsgLogLine:
                logPage_.add(text);
                view_->showLogLine(text);
                break;
            case kMsgExtraStatus:
                showExtraStatus(text);
                break;
            case kMsgBalloon:
                view_->showBalloon(text.substr(0, 255));
                break;
            case kMsgPreviousZ:
                view_->showReports();
                if (hooks_.recoverLostZ && text.size() >= kSerialLength + 4) {
                    hooks_.recoverLostZ(serialOf(text), std::stoi(text.substr(kSerialLength, 4)));
                }
                break;
            case kMsgSignRecord: {
                const auto parts = splitTabs(text);
                if (parts.size() >= 4) {
                    seal::TSignatureRec record;
                    record.date = parts[0];
                    record.time = parts[1];
                    record.signature = parts[2];
                    data_->AppendSignRecord(record, parts[3]);
                }
                break;
            }
            case kMsgConnectionStatus:
                state_.SetEsdStatusText(serialOf(text), text.size() > kSerialLength ? text.substr(kSerialLength) : "");
                showConnectionStatus();
                break;
            case kMsgCheckActivity:
                CheckEsdActivity(deviceContext(), text, hooks_.startStatusCheck);
                break;
            case kMsgEsdActivity:
                state_.StampEsdActivity(text);
                break;
            case kMsgHideToTray:
                view_->hideToTray();
                break;
            case kMsgLogRecord:
                data_->AppendLogRecord(text);
                break;
            case kMsgUnsigned: {
                const auto parts = splitTabs(text);
                if (parts.size() >= 2) {
                    data_->AppendUnsigned(parts[1], parts[0]);
                }
                break;
            }
            case kMsgWarn48h:
                warn48h(text);
                break;
            case kMsgCopyRequest:
                if (const auto bar = text.find('|'); bar != std::string::npos) {
                    copyFile(text.substr(0, bar), text.substr(bar + 1), true);
                }
                break;
            case kMsgZRequest:
                view_->showReports();
                if (hooks_.issueZReport) {
                    hooks_.issueZReport(serialOf(text));
                }
                break;
            case kMsgTestCommand:
            case kMsgXCommand:
            case kMsgZCommand:
                if (hooks_.startTestXZ) {
                    hooks_.startTestXZ(text, static_cast<int>(msg - kMsgTestCommand));
                }
                break;
            default:
                break;  // not a station message: left unanswered
        }
    } catch (const std::exception& error) {
        // A handler's failure must not stop the receiver.
        logPage_.add(std::string("Message ") + std::to_string(msg) + " failed: " + error.what());
    }
}

void Station::showConnectionStatus() {
    std::string line;
    for (const auto& text : state_.StatusTexts()) {
        line += "  " + text;
    }
    view_->showConnectionStatus("\"" + line + "\"");
}

void Station::showExtraStatus(const std::string& text) {
    if (text.size() < kSerialLength + 7) {
        return;
    }
    const std::string serial = serialOf(text);
    const std::string code = text.substr(kSerialLength, 7);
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
    if (high < 0 || low < 0 || (high == 0 && low == 0)) {
        return;
    }
    view_->showExtraStatus(serial, code, config().appearpopupmenu);
}

void Station::warn48h(const std::string& text) {
    if (text.size() < kSerialLength + 12) {
        return;
    }
    const std::string serial = serialOf(text);
    const std::string when = text.substr(kSerialLength, 12);
    if (when == "000000000000" || !guard48h_.exchange(false)) {
        return;
    }
    try {
        // ddmmyyyyhhnn shown as dd/mm/yyyy hh:nn
        const std::string shown = when.substr(0, 2) + "/" + when.substr(2, 2) + "/" + when.substr(4, 4) + " " +
                                  when.substr(8, 2) + ":" + when.substr(10, 2);
        std::string question = Text("sSet48hZWarnStr");
        if (const auto at = question.find("%s"); at != std::string::npos) {
            question.replace(at, 2, shown);
        }
        if (config().appearpopupmenu) {
            view_->showInfo(question, true);
        } else if (view_->askYesNo(Question::Confirm48h, question, Text("sConfirm"))) {
            Set48hZWarn(serial.c_str(), 1);
        }
    } catch (const std::exception&) {
        // The warning is advice: a failure here must not stop the receiver.
    }
    guard48h_ = true;
}

}  // namespace seal::station
