#pragma once

// The station engine: one per home. It loads the configuration and the ESD
// list, registers the ESDs with the device library, receives every message of
// the station's threads and of the library on one receiver thread and runs
// their handlers, drives the activity timer, keeps the log page, and ends in
// order. Front ends (the windows, the headless program) give it a
// StationView and call it; it never calls a window itself.
//
// The invoice road and the Z filing sit above the engine; they plug in as a
// StationRoad (start and stop their threads, the status check of an idle
// ESD, the previous-Z notice, the text rules read again).

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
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
#include "sealdesk/device/deviceops.h"
#include "sealdesk/core/dm.h"
#include "sealdesk/device/esddevice.h"
#include "sealdesk/device/esdstate.h"
#include "sealdesk/core/logpage.h"
#include "sealdesk/core/stationevents.h"
#include "sealdesk/core/stationmetrics.h"
#include "sealdesk/core/stationview.h"

namespace seal::station {

// What became of a person's release of a held document.
enum class ReleaseOutcome {
    Released,           // answered "1", its invoice under Unsigned, the release in the log records
    NeedsConfirmation,  // it may already hold a signature: released only when the person confirms that risk
    NotHeld,            // no held document has that ID (settled meanwhile, or never held)
    Busy,               // a worker is settling it right now: try again
    SignedByEsd,        // the ESD signed it: its filing is tried again, it is never answered unsigned
};

// The commands the road has: waiting or being worked on, and parked because
// their journal entries are held.
struct RoadQueueDepth {
    std::size_t queued = 0;
    std::size_t held = 0;
};

// What the road above the engine does when the engine asks. Every call
// returns soon: long work runs on the road's own threads.
class StationRoad {
public:
    virtual ~StationRoad() = default;
    virtual void start() = 0;
    // Asks the road's threads to end and waits for them.
    virtual void stop() = 0;
    // The status check of an ESD that has been idle.
    virtual void checkStatus(const TCommInfoRec& esd) = 0;
    // The previous-Z notice: the lost Z reports 1..count of the ESD got back, then sent.
    virtual void recoverLostZ(const std::string& serial, int count) = 0;
    // The rules dialog's Apply and Save: the text-rule cache read again from the database.
    virtual void reloadTextRules() = 0;
    // Before a Z closes the ESD's day, with its connection held: the
    // documents the journal has open on that ESD are settled, so that none
    // is left to be decided against a day that has closed.
    virtual void settleBeforeZ(const EsdConversation& talk) = 0;
    // A held document (by its journal ID) tried again now; false when none is held by that ID.
    virtual bool retryHeld(std::int64_t id) = 0;
    // A held document given up by a person: user is the operating-system
    // user, or "window".
    virtual ReleaseOutcome releaseHeld(std::int64_t id, const std::string& user, bool confirmed) = 0;
    // What keeps the road from working as it should while it runs on (a
    // folder that takes no answers, documents held), in words.
    virtual std::vector<std::string> notices() const { return {}; }
    // Read by a scrape of the station's metrics; a road without a queue has nothing in it.
    virtual RoadQueueDepth queueDepth() const { return {}; }
};

// Makes the station's device layer over its ESD state and clock; the library's by default.
using DeviceMaker = std::function<std::unique_ptr<EsdDevice>(EsdState&, Clock&)>;

struct StationOptions {
    std::string home;            // ends with "/"
    StationView* view = nullptr;  // outlives the station
    Clock* clock = &systemClock();
    std::chrono::milliseconds activityPeriod{8000};
    DeviceMaker makeDevice = {};  // empty: the device library
};

class Station {
public:
    // Throws ConfigurationFault (startcheck.h) when the database or the
    // journal is there but cannot be one.
    explicit Station(StationOptions options);
    // Shuts down when still running.
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // Seeds the home, opens the database, loads the configuration and the
    // ESD list, registers them with the library, starts the receiver, the
    // library's message pipe, the activity timer and the document threads.
    // Throws ConfigurationFault (startcheck.h) when the Request or Answer
    // folder cannot be used, std::system_error when a thread cannot be made,
    // std::runtime_error when the home or the database cannot be used; what
    // started is stopped first.
    void start();
    // The end of the station: "Application end." logged, the document threads
    // and the timer stopped, pending messages handled, the log page saved,
    // the library's connections freed. endSession: the system is ending the
    // program (a signal); the two end-session lines are logged first.
    void shutdown(bool endSession = false);

    // What the settings page's Save does once the settings and EsdSet rows are
    // stored: the road's threads stopped, lists emptied, configuration and ESD
    // list reloaded, the library re-registered, the road started again, LogRec
    // "ESD Setting save". One reload at a time: a second waits for the first.
    void reload();
    // The text-document rules were changed: the document road reads them again.
    void reloadTextRules();
    // The PDF rules read again from DocType and DocTypeItem (at start and on
    // the rules page's Apply); pdfRules() is a copy of what was read last.
    void reloadPdfRules();
    std::vector<TPdfRule> pdfRules() const;

    // Hands the event to the receiver thread.
    void post(StationEvent event);
    // Waits until every event posted so far has been handled.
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

    // The road the station starts, stops and asks; null takes it away.
    void attachRoad(StationRoad* road);
    // Every Z the station issues calls this first, holding the ESD's
    // connection (StationRoad::settleBeforeZ); nothing without a road.
    void settleBeforeZ(const EsdConversation& talk);
    // A person's retry and release of a held document (StationRoad);
    // false and NotHeld without a road.
    bool retryHeld(std::int64_t id);
    ReleaseOutcome releaseHeld(std::int64_t id, const std::string& user, bool confirmed);
    // The road's queue (StationRoad::queueDepth); nothing without a road.
    RoadQueueDepth queueDepth() const;

    // A copy of the configuration record (with its ESD list).
    TConfigRec config() const;
    // The total Z count the ESD Status window last read (the report range's default end).
    void rememberTotalZReports(const std::string& count);
    // [General] THDCOUNT: document workers per TCP ESD.
    int threadCount() const;
    // What the running station says of itself where it works on in a lesser
    // way (a setting it could not take as written, the road's notices), in
    // words; empty when all is well. The `status` command and the API show it.
    std::vector<std::string> notices() const;
    // The document types exempt from the customer-TIN check.
    std::vector<std::string> custTinExceptions() const;
    const std::string& home() const { return home_; }
    EsdState& state() { return state_; }
    // What the road and the closing count, for monitoring.
    StationMetrics& metrics() { return metrics_; }
    TDataMod& data() { return *data_; }
    LogPage& logPage() { return logPage_; }
    StationView& view() { return *view_; }
    // The clock every wait of the station and its threads takes.
    Clock& clock() { return clock_; }
    // The context of the device operations, with the current settings.
    DeviceContext deviceContext();
    // Every conversation with an ESD goes through it.
    EsdDevice& device() { return *device_; }

private:
    // The receiver's handlers, one per event.
    void handle(const StationEvent& event);
    void on(const event::ShowStation&);
    void on(const event::HideToTray&);
    void on(const event::LogLine& line);
    void on(const event::LogRecord& record);
    void on(const event::Balloon& balloon);
    void on(const event::ExtraStatus& status);
    void on(const event::PreviousZ& notice);
    void on(const event::ConnectionStatus& status);
    void on(const event::CheckActivity& check);
    void on(const event::EsdActivity& activity);
    void on(const event::Unsigned& document);
    void on(const event::Warn48h& warning);
    void on(const event::CopyRequest& copy);
    void loadConfiguration();
    void registerEsds();
    void ensureFolders() const;
    void loadLanguageTexts();
    // start() after the receiver: what shutdown() undoes.
    void startParts();
    void startLibraryPipe();
    void stopLibraryPipe();
    void runActivityTimer(const std::stop_token& stop);
    void showConnectionStatus();

    const std::string home_;
    StationView* view_;
    Clock& clock_;
    const std::chrono::milliseconds activityPeriod_;

    EsdState state_;
    StationMetrics metrics_;
    std::unique_ptr<EsdDevice> device_;
    LogPage logPage_;
    std::unique_ptr<TDataMod> data_;
    std::shared_ptr<HandlerQueue<StationEvent>> receiver_;
    // The numbered messages of the library and the shared helpers, as events.
    std::shared_ptr<MessageSink> messageDoor_;

    mutable std::recursive_mutex configMutex_;  // the configuration and the ESD list
    TConfigRec config_;
    int threadCount_ = 1;
    std::string threadCountNotice_;  // empty unless THDCOUNT was outside its range
    std::vector<std::string> custTinExceptions_;
    EsdList esds_;  // the list the device operations read
    std::mutex reloadMutex_;  // one reload at a time
    mutable std::mutex pdfRulesMutex_;
    std::vector<TPdfRule> pdfRules_;

    std::atomic<bool> testMode_{false};
    std::atomic<bool> activityEnabled_{true};
    std::atomic<bool> guard48h_{true};
    std::map<std::string, std::string> extraStatus_;  // receiver thread only

    StationRoad* road_ = nullptr;
    std::mutex timerMutex_;
    std::condition_variable_any timerWake_;
    std::jthread activityTimer_;
    int libraryPipe_[2] = {-1, -1};
    std::jthread pipeReader_;
    bool running_ = false;
};

}  // namespace seal::station
