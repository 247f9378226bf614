/*
 * Keeps the station's per-serial ESD state in four vectors behind one mutex_: status text with its
 * last activity time, reachability, exception bytes with the blocked and paper flags derived from
 * them, and a busy flag. Each vector is searched linearly by exact serial. The setters and
 * CheckActivity create a serial's entry on first use, so a serial may sit in one list and not in
 * another. Queries return copies or fleet-wide aggregates computed under the same lock. Reset
 * seeds reachability from an ESD list and empties the other three, while Clear empties all four.
 */
#include "sealdesk/device/esdstate.h"

#include <algorithm>
#include <mutex>


namespace seal::station {
namespace {

// Status bits that stop signing: Sta1 0x08 and 0x04; Sta2 0x80 (fiscal memory
// full), 0x08 (fatal error), 0x04 (CMOS reset) and 0x01 (24 hours expired).
constexpr std::uint8_t kBlockingSta1 = 0x08 | 0x04;
constexpr std::uint8_t kBlockingSta2 = 0x80 | 0x08 | 0x04 | 0x01;
// Paper out does not block on its own; it only sets the paper flag.
constexpr std::uint8_t kPaperOutSta2 = 0x02;

// The entry of a serial in one of the lists, or none; exact comparison.
template <typename List>
auto findEntry(List& list, const std::string& EsdNo) {
    return std::find_if(list.begin(), list.end(), [&](const auto& rec) { return rec.EsdNo == EsdNo; });
}

// The entry of a serial, made (by value-initialising the rest) when new.
template <typename Rec>
Rec& entryFor(std::vector<Rec>& list, const std::string& EsdNo) {
    // Appends when the serial is missing. The returned reference stays valid only until the next
    // append to the same vector, which the caller's held mutex_ keeps from happening meanwhile.
    const auto found = findEntry(list, EsdNo);
    if (found != list.end()) {
        return *found;
    }
    Rec& rec = list.emplace_back();
    rec.EsdNo = EsdNo;
    return rec;
}

}  // namespace

// For example, Sta2 0x02 alone is not blocked, Sta2 0x03 is blocked through 0x01, and Sta1 0x04 is
// blocked whatever Sta2 holds.
bool IsBlockedStatus(std::uint8_t sta1, std::uint8_t sta2) {
    return (sta1 & kBlockingSta1) != 0 || (sta2 & kBlockingSta2) != 0;
}

bool IsPaperOutStatus(std::uint8_t sta2) {
    return (sta2 & kPaperOutSta2) != 0;
}

EsdState::EsdState(Clock& clock) : clock_(clock) {}

// Setting the text also counts as activity.
void EsdState::SetEsdStatusText(const std::string& EsdNo, const std::string& Text) {
    const std::lock_guard lock(mutex_);
    TEsdStaRec& rec = entryFor(status_, EsdNo);
    rec.Text = Text;
    rec.lastActivity = clock_.now();
}

void EsdState::StampEsdActivity(const std::string& EsdNo) {
    const std::lock_guard lock(mutex_);
    entryFor(status_, EsdNo).lastActivity = clock_.now();
}

ActivityCheck EsdState::CheckActivity(const std::string& EsdNo) {
    const std::lock_guard lock(mutex_);
    const auto found = findEntry(status_, EsdNo);
    if (found == status_.end()) {
        status_.push_back({EsdNo, std::string(), clock_.now()});
        return ActivityCheck::FirstSeen;
    }
    // Whole seconds, as the activity timer counts them: 1.9 s idle is still 1.
    const auto idle = std::chrono::duration_cast<std::chrono::seconds>(clock_.now() - found->lastActivity);
    // Idle therefore needs at least two full seconds since the stamp, and this check never
    // refreshes the stamp.
    return idle > std::chrono::seconds(1) ? ActivityCheck::Idle : ActivityCheck::Recent;
}

std::vector<std::string> EsdState::StatusTexts() const {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> texts;
    texts.reserve(status_.size());
    for (const TEsdStaRec& rec : status_) {
        texts.push_back(rec.Text);
    }
    return texts;
}

void EsdState::SetEsdReachable(const std::string& EsdNo, bool Flag) {
    const std::lock_guard lock(mutex_);
    entryFor(reachable_, EsdNo).reachable = Flag;
}

bool EsdState::IsEsdReachable(const std::string& EsdNo) const {
    const std::lock_guard lock(mutex_);
    const auto found = findEntry(reachable_, EsdNo);
    return found != reachable_.end() && found->reachable;
}

// This is also true when the list is empty.
bool EsdState::NoEsdReachable() const {
    const std::lock_guard lock(mutex_);
    return std::none_of(reachable_.begin(), reachable_.end(), [](const TEsdReachRec& rec) { return rec.reachable; });
}

// Counts the reachability entries, which include any serial that SetEsdReachable or
// MarkUnreachable added after Reset, not only the serials Reset listed.
int EsdState::EsdCount() const {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(reachable_.size());
}

// Byte3 is stored but takes no part in the blocked or paper flags.
void EsdState::SetEsdException(const std::string& EsdNo, std::uint8_t Byte1, std::uint8_t Byte2, std::uint8_t Byte3) {
    const std::lock_guard lock(mutex_);
    TEsdExceptRec& rec = entryFor(exceptions_, EsdNo);
    rec.Sta1 = Byte1;
    rec.Sta2 = Byte2;
    rec.Sta3 = Byte3;
    rec.blocked = IsBlockedStatus(Byte1, Byte2);
    rec.paper = IsPaperOutStatus(Byte2);
}

void EsdState::MarkUnreachable(const std::string& EsdNo) {
    const std::lock_guard lock(mutex_);
    entryFor(reachable_, EsdNo).reachable = false;
    TEsdExceptRec& rec = entryFor(exceptions_, EsdNo);
    rec.Sta1 = 0;
    // The size is taken after this serial's own entry may have been added. With more than one ESD
    // listed, Sta2 gets 8, one of the blocking bits, so the entry reads blocked. A sole ESD gets 0
    // and stays unblocked.
    rec.Sta2 = reachable_.size() <= 1 ? 0 : 8;
    rec.Sta3 = 0;
    rec.blocked = IsBlockedStatus(rec.Sta1, rec.Sta2);
    rec.paper = false;
}

std::optional<TEsdExceptRec> EsdState::GetEsdException(const std::string& EsdNo) const {
    const std::lock_guard lock(mutex_);
    const auto found = findEntry(exceptions_, EsdNo);
    if (found == exceptions_.end()) {
        return std::nullopt;
    }
    return *found;
}

// This is true when there are no exception entries.
bool EsdState::AllEsdsInTrouble() const {
    const std::lock_guard lock(mutex_);
    return std::all_of(exceptions_.begin(), exceptions_.end(), [](const TEsdExceptRec& rec) { return rec.inTrouble(); });
}

// With no exception entries, both "all" flags are true and both "any" flags are false.
TFleetSummary EsdState::FleetSummary() const {
    const std::lock_guard lock(mutex_);
    const auto any = [this](auto predicate) { return std::any_of(exceptions_.begin(), exceptions_.end(), predicate); };
    const auto all = [this](auto predicate) { return std::all_of(exceptions_.begin(), exceptions_.end(), predicate); };
    return {
        .anyBlocked = any([](const TEsdExceptRec& rec) { return rec.blocked; }),
        .anyOutOfPaper = any([](const TEsdExceptRec& rec) { return rec.paper; }),
        .allInTrouble = all([](const TEsdExceptRec& rec) { return rec.inTrouble(); }),
        .allOutOfPaper = all([](const TEsdExceptRec& rec) { return rec.paper; }),
    };
}

void EsdState::SetEsdBusy(const std::string& EsdNo, bool Flag) {
    const std::lock_guard lock(mutex_);
    entryFor(busy_, EsdNo).busy = Flag;
}

// The test and the set happen under one lock, so when two callers race for a free ESD only one
// gets true. SetEsdBusy with false clears the flag again.
bool EsdState::TryTakeEsdBusy(const std::string& EsdNo) {
    const std::lock_guard lock(mutex_);
    TEsdBusyRec& rec = entryFor(busy_, EsdNo);
    if (rec.busy) {
        return false;
    }
    rec.busy = true;
    return true;
}

bool EsdState::IsEsdBusy(const std::string& EsdNo) const {
    const std::lock_guard lock(mutex_);
    const auto found = findEntry(busy_, EsdNo);
    return found != busy_.end() && found->busy;
}

FleetState EsdState::Fleet() const {
    const std::lock_guard lock(mutex_);
    // No reachability entries at all also gives NoneReachable. Otherwise, for example, two
    // reachable ESDs plus one exception entry in trouble give SomeInTrouble.
    if (std::none_of(reachable_.begin(), reachable_.end(), [](const TEsdReachRec& rec) { return rec.reachable; })) {
        return FleetState::NoneReachable;
    }
    const bool anyUnreachable =
        std::any_of(reachable_.begin(), reachable_.end(), [](const TEsdReachRec& rec) { return !rec.reachable; });
    const bool anyInTrouble =
        std::any_of(exceptions_.begin(), exceptions_.end(), [](const TEsdExceptRec& rec) { return rec.inTrouble(); });
    return anyUnreachable || anyInTrouble ? FleetState::SomeInTrouble : FleetState::AllWell;
}

void EsdState::Clear() {
    const std::lock_guard lock(mutex_);
    status_.clear();
    reachable_.clear();
    exceptions_.clear();
    busy_.clear();
}

// Every listed ESD starts out reachable until a probe says otherwise. Exception, busy and status
// entries come back only as their setters recreate them.
void EsdState::Reset(const EsdList& esds) {
    const std::lock_guard lock(mutex_);
    status_.clear();
    exceptions_.clear();
    busy_.clear();
    reachable_.clear();
    for (const TCommInfoRec& esd : esds) {
        reachable_.push_back({esd.EsdNo, true});
    }
}

}  // namespace seal::station
