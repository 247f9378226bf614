#pragma once

// The station engine: one per home. It loads the configuration and the ESD
// list, registers the ESDs with the device library, receives every message of
// the station's threads and of the library on one receiver thread and runs
// their handlers, drives the activity timer, keeps the log page, and ends in
// order. Front ends (the windows, the headless program) give it a
// StationView and call it; it never calls a window itself.
//
// The invoice road and the Z filing sit above the engine; they plug in
// through DocumentHooks (start and stop their threads, answer the Z request,
// the previous-Z notice and the "?", "X" and "Z" commands).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/messages.h"
#include "sealdesk/core/config.h"
#include "sealdesk/core/deviceops.h"
#include "sealdesk/core/dm.h"
#include "sealdesk/core/esdstate.h"
#include "sealdesk/core/logpage.h"
#include "sealdesk/core/stationview.h"

namespace seal::station {

// What the layers above the engine do when the engine asks.
struct DocumentHooks {
    std::function<void()> startDocumentThreads;
    // Asks the document threads to end and waits for them.
    std::function<void()> stopDocumentThreads;
    StatusCheckStarter startStatusCheck;
    // 0x1421: issue the Z report of the ESD; the sending worker waits for it.
    std::function<void(const std::string& serial)> issueZReport;
    // 0x1407: recover the lost Z reports 1..count of the ESD, then send.
    std::function<void(const std::string& serial, int count)> recoverLostZ;
    // 0x1422..0x1424: the "?", "X" or "Z" command (mode 0, 1, 2) for every ESD.
    std::function<void(const std::string& command, int mode)> startTestXZ;
    // The rules dialog's Apply and Save: the text-rule cache read again from the database.
    std::function<void()> reloadTextRules;
};

struct StationOptions {
    std::string home;            // ends with "/"
    StationView* view = nullptr;  // outlives the station
    Clock* clock = &systemClock();
    std::chrono::milliseconds activityPeriod{8000};
};

class Station {
public:
    explicit Station(StationOptions options);
    // Shuts down when still running.
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // Seeds the home, opens the database, loads the configuration and the
    // ESD list, registers them with the library, starts the receiver, the
    // library's message pipe, the activity timer and the document threads.
    // Throws std::runtime_error when the home or the database cannot be used.
    void start();
    // The end of the station: "Application end." logged, the document threads
    // and the timer stopped, pending messages handled, the log page saved,
    // the library's connections freed. endSession: the system is ending the
    // program (a signal); the two end-session lines are logged first.
    void shutdown(bool endSession = false);

    // What the settings page's Save does once the settings and EsdSet rows are
    // stored: lists emptied, configuration and ESD list reloaded, the library
    // re-registered, the document threads restarted, LogRec "ESD Setting save".
    void reload();
    // The text-document rules were changed: the document road reads them again.
    void reloadTextRules();
    // The PDF rules read again from DocType and DocTypeItem (at start and on
    // the rules page's Apply); pdfRules() is a copy of what was read last.
    void reloadPdfRules();
    std::vector<TPdfRule> pdfRules() const;

    void post(MessageId msg, std::string_view text);
    // Posts and waits until the message has been handled (0x1421).
    void send(MessageId msg, std::string_view text);
    // Waits until every message posted so far has been handled.
    void drain();

    // TEST mode on needs the access code of [Other] TestModeCode; a wrong code
    // changes nothing and writes nothing. Off needs none. True when the mode
    // is now as asked.
    bool setTestMode(bool on, std::string_view code = {});
    bool testMode() const { return testMode_.load(); }
    // 0 English, 1 Greek: stored and the language's texts loaded.
    void switchLanguage(int language);
    // Switched off by a worker around one document, by the lost-Z run.
    void enableActivityTimer(bool on);
    // One tick of the activity timer: 0x1412 for every ESD of the list.
    void activityTick();

    void setDocumentHooks(DocumentHooks hooks);

    // A copy of the configuration record (with its ESD list).
    TConfigRec config() const;
    // The total Z count the ESD Status window last read (the report range's default end).
    void rememberTotalZReports(const std::string& count);
    // [General] THDCOUNT: document workers per TCP ESD.
    int threadCount() const;
    // The document types exempt from the customer-TIN check.
    std::vector<std::string> custTinExceptions() const;
    const std::string& home() const { return home_; }
    EsdState& state() { return state_; }
    TDataMod& data() { return *data_; }
    LogPage& logPage() { return logPage_; }
    StationView& view() { return *view_; }
    // The clock every wait of the station and its threads takes.
    Clock& clock() { return clock_; }
    // The context of the device operations, with the current settings.
    DeviceContext deviceContext();

private:
    void handle(MessageId msg, const std::string& text);
    void loadConfiguration();
    void registerEsds();
    void ensureFolders() const;
    void loadLanguageTexts();
    void startLibraryPipe();
    void stopLibraryPipe();
    void runActivityTimer(const std::stop_token& stop);
    void showExtraStatus(const std::string& text);
    void warn48h(const std::string& text);
    void showConnectionStatus();

    const std::string home_;
    StationView* view_;
    Clock& clock_;
    const std::chrono::milliseconds activityPeriod_;

    EsdState state_;
    LogPage logPage_;
    std::unique_ptr<TDataMod> data_;
    std::shared_ptr<MessageQueue> receiver_;

    mutable std::recursive_mutex configMutex_;
    TConfigRec config_;
    int threadCount_ = 1;
    std::vector<std::string> custTinExceptions_;
    EsdList esds_;  // the list the device operations read; changed under the station lock
    mutable std::mutex pdfRulesMutex_;
    std::vector<TPdfRule> pdfRules_;

    std::atomic<bool> testMode_{false};
    std::atomic<bool> activityEnabled_{true};
    std::atomic<bool> guard48h_{true};
    std::map<std::string, std::string> extraStatus_;  // receiver thread only

    DocumentHooks hooks_;
    std::mutex timerMutex_;
    std::condition_variable_any timerWake_;
    std::jthread activityTimer_;
    int libraryPipe_[2] = {-1, -1};
    std::jthread pipeReader_;
    bool running_ = false;
};

}  // namespace seal::station
