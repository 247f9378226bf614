#pragma once

// What the station knows about each of its ESDs between device calls: the
// connection status text and time of last activity, whether it is reachable,
// the status bytes it last reported (with the blocked and paper flags the
// routing rules read) and whether a command thread has it busy.
//
// Document workers, status and command threads and the windows share one
// EsdState. Every operation takes the table's own lock around its own access
// only; no device call is ever made under it, so anyone may read it at once.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "sealdesk/device/esdentry.h"

namespace seal::station {

// Connection status of one ESD: its last status text and its last activity.
struct TEsdStaRec {
    std::string EsdNo;
    std::string Text;
    std::chrono::steady_clock::time_point lastActivity;
};

// Whether an ESD answered its last reachability check.
struct TEsdReachRec {
    std::string EsdNo;
    bool reachable = false;
};

// Whether an X or Z command thread has the ESD in hand.
struct TEsdBusyRec {
    std::string EsdNo;
    bool busy = false;
};

// The three status bytes an ESD last reported, and what routing reads from them.
struct TEsdExceptRec {
    std::string EsdNo;
    std::uint8_t Sta1 = 0;
    std::uint8_t Sta2 = 0;
    std::uint8_t Sta3 = 0;
    bool blocked = false;  // first byte 0x08 or 0x04, or second byte 0x80, 0x08, 0x04 or 0x01
    bool paper = false;    // second byte 0x02: the printer is out of paper

    bool inTrouble() const { return blocked || paper; }
};

// True when the status bytes stop the ESD from signing.
bool IsBlockedStatus(std::uint8_t sta1, std::uint8_t sta2);
// True when the status bytes say the printer is out of paper.
bool IsPaperOutStatus(std::uint8_t sta2);

// The fleet code's four facts over all exception entries. For no entries at
// all every ESD counts as in trouble and as out of paper.
struct TFleetSummary {
    bool anyBlocked = false;
    bool anyOutOfPaper = false;
    bool allInTrouble = false;
    bool allOutOfPaper = false;

    bool operator==(const TFleetSummary&) const = default;
};

// The fleet at a glance, for a tray icon or a status light.
enum class FleetState {
    AllWell,        // every ESD reachable, none in trouble
    SomeInTrouble,  // at least one reachable, but one is unreachable or in trouble
    NoneReachable,  // no ESD reachable (also when none is configured)
};

// What happened to a serial that the activity timer asked about.
enum class ActivityCheck {
    FirstSeen,  // no entry yet: one was made, stamped now
    Recent,     // used within the last whole second
    Idle,       // idle for more than one whole second
};

class EsdState {
public:
    // The clock stamps activity; its monotonic time is what "idle" is measured on.
    explicit EsdState(Clock& clock = systemClock());

    // Connection status list.
    // Stores the text and stamps the activity now, making the entry when new.
    void SetEsdStatusText(const std::string& EsdNo, const std::string& Text);
    // Stamps the activity now; a new entry gets an empty text.
    void StampEsdActivity(const std::string& EsdNo);
    // The activity timer's question for one serial; a first-seen serial is
    // entered with an empty text and stamped now.
    ActivityCheck CheckActivity(const std::string& EsdNo);
    // The status texts in list order, for the status bar line.
    std::vector<std::string> StatusTexts() const;

    // Reachability list.
    void SetEsdReachable(const std::string& EsdNo, bool Flag);
    // False when the serial has no entry.
    bool IsEsdReachable(const std::string& EsdNo) const;
    // True when no entry has the flag on, also for an empty list.
    bool NoEsdReachable() const;
    // The number of reachability entries: one per configured ESD.
    int EsdCount() const;

    // Exception list.
    // Stores the bytes and recomputes both flags.
    void SetEsdException(const std::string& EsdNo, std::uint8_t Byte1, std::uint8_t Byte2, std::uint8_t Byte3);
    // The ESD did not answer: unreachable, and with other ESDs configured its
    // exception entry blocks it, so that the workers leave it to the others.
    void MarkUnreachable(const std::string& EsdNo);
    std::optional<TEsdExceptRec> GetEsdException(const std::string& EsdNo) const;
    // True when every entry is in trouble; true for an empty list, so that no
    // worker yields its document to another ESD before any status is known.
    bool AllEsdsInTrouble() const;
    TFleetSummary FleetSummary() const;

    // Busy list.
    void SetEsdBusy(const std::string& EsdNo, bool Flag);
    // False when the serial has no entry.
    bool IsEsdBusy(const std::string& EsdNo) const;

    // Reachability and exception lists read together.
    FleetState Fleet() const;

    // Empties the connection status, reachability, exception and busy lists.
    void Clear();
    // Clear, then every ESD of the list reachable: the state after the
    // configuration is loaded or the ESD settings are saved.
    void Reset(const EsdList& esds);

    // Takes the busy flag when nobody holds it, in one step; false when taken.
    bool TryTakeEsdBusy(const std::string& EsdNo);

private:
    Clock& clock_;
    mutable std::mutex mutex_;
    std::vector<TEsdStaRec> status_;
    std::vector<TEsdReachRec> reachable_;
    std::vector<TEsdExceptRec> exceptions_;
    std::vector<TEsdBusyRec> busy_;
};

}  // namespace seal::station
