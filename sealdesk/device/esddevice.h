#pragma once

// The station's one way to talk to an ESD. A conversation holds the lock of
// the ESD's connection (ConnectionLocks) for as long as it lives, and every
// device call takes one, so two calls on one connection never overlap and
// calls on two connections never wait for each other. The status reply is
// read once into TEsdStatusReply; what the ESD last said (its status bytes
// and its day's counters, from a status reply or a signature) is kept per ESD
// with the time it was said, so that the road asks again only when it must.
//
// LibraryEsd is the implementation over the device library; the road's tests
// give the station a fake.

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "common/esdinfo.h"
#include "common/esdstatusreply.h"
#include "platform/clock.h"
#include "sealdesk/device/connectionlocks.h"
#include "sealdesk/device/esdentry.h"
#include "sealdesk/device/esdstate.h"

namespace seal::station {

// A held connection to one ESD: the proof, for every call of EsdDevice, that
// the caller holds the lock. Ask no question of a person while one lives.
class EsdConversation {
public:
    const TCommInfoRec& esd() const { return esd_; }
    const std::string& serial() const { return esd_.EsdNo; }

private:
    friend class EsdDevice;
    EsdConversation(TCommInfoRec esd, std::unique_lock<std::mutex> lock)
        : esd_(std::move(esd)), lock_(std::move(lock)) {}

    TCommInfoRec esd_;
    std::unique_lock<std::mutex> lock_;
};

// A signature asked for: 0 signed (text is the ESD's signature text), 1 the
// ESD stayed busy through every attempt (or a stop was asked), anything else
// refused or failed (text is what the ESD said, if anything).
struct TSignReply {
    int result = -1;
    std::string text;
};

// What the station last heard from an ESD, and when.
struct TEsdLastWord {
    TEsdStatusReply status;
    std::chrono::steady_clock::time_point at;
};

class EsdDevice {
public:
    explicit EsdDevice(EsdState& state, Clock& clock) : state_(state), clock_(clock) {}
    virtual ~EsdDevice() = default;
    EsdDevice(const EsdDevice&) = delete;
    EsdDevice& operator=(const EsdDevice&) = delete;

    // Waits for the ESD's connection and holds it.
    EsdConversation talk(const TCommInfoRec& esd);
    // The same for a serial of the station's list; none for a serial it does not know.
    std::optional<EsdConversation> talk(const std::string& serial);
    // True when no conversation holds the ESD's connection at this moment (or
    // the serial is not the station's): a talk now would not wait for another.
    bool connectionFree(const std::string& serial);
    // The station's ESD list changed (start and reload).
    void setEsds(EsdList esds);

    // Whether the ESD answers; recorded in the state table, and an ESD that
    // does not is marked unreachable.
    bool probe(const EsdConversation& talk);
    // The ESD's status; its bytes recorded in the state table (an unreadable
    // reply as blocked). None when the ESD did not answer.
    std::optional<TEsdStatusReply> status(const EsdConversation& talk);
    // The same in a conversation of its own, for a serial of the station's list.
    std::optional<TEsdStatusReply> statusOf(const std::string& serial);
    // The document signed, asked again while the ESD is busy (five attempts,
    // three seconds apart, ending early on a stop).
    TSignReply sign(const EsdConversation& talk, const std::string& aFile, const std::string& eFile,
                    const std::stop_token& stop);
    // The signature text of the day's document with this number, as the ESD keeps it.
    std::optional<std::string> signedDocument(const EsdConversation& talk, int dailyNumber);
    // The ESD's identity and counters; false when it cannot be read.
    bool information(const EsdConversation& talk, TEsdInformation& info);
    // The X report of the open day printed; 0 done, else the library's code.
    int printXReport(const EsdConversation& talk);
    // The Z report issued into file; 0 done, else the library's code.
    int printZReport(const EsdConversation& talk, const std::string& file);
    // The Z record of a closed day; none when the ESD does not give it.
    std::optional<std::string> lostZReport(const EsdConversation& talk, int zNo);
    // Re-feed mode on; 0 done.
    int setRefeed(const EsdConversation& talk);

    // What the ESD last said, when it said it no longer ago than maxAge.
    std::optional<TEsdLastWord> lastWord(const std::string& serial, std::chrono::milliseconds maxAge) const;
    // The status text answers carry: what the ESD said within the last day,
    // else "000 000 000".
    std::string lastStatusText(const std::string& serial) const;
    // Forgets it: the next document reads the ESD afresh.
    void forget(const std::string& serial);

protected:
    // The device calls themselves; the conversation's lock is held.
    virtual bool doProbe(const TCommInfoRec& esd) = 0;
    // The GetESDStatus text; none when the ESD did not answer.
    virtual std::optional<std::string> doStatus(const TCommInfoRec& esd) = 0;
    // One GetSign.
    virtual TSignReply doSign(const TCommInfoRec& esd, const std::string& aFile, const std::string& eFile) = 0;
    virtual std::optional<std::string> doSignedDocument(const TCommInfoRec& esd, int dailyNumber) = 0;
    virtual bool doInformation(const TCommInfoRec& esd, TEsdInformation& info) = 0;
    virtual int doPrintXReport(const TCommInfoRec& esd) = 0;
    virtual int doPrintZReport(const TCommInfoRec& esd, const std::string& file) = 0;
    virtual std::optional<std::string> doLostZReport(const TCommInfoRec& esd, int zNo) = 0;
    virtual int doSetRefeed(const TCommInfoRec& esd) = 0;

    EsdState& state() { return state_; }

private:
    void heard(const std::string& serial, const TEsdStatusReply& status);
    std::optional<TCommInfoRec> esdOf(const std::string& serial) const;

    EsdState& state_;
    Clock& clock_;
    ConnectionLocks locks_;
    mutable std::mutex mutex_;  // the ESD list and the last words; never held across a device call
    EsdList esds_;
    std::map<std::string, TEsdLastWord> lastWords_;
};

// A device library call the interface does not wrap (the reports' printing,
// the service windows'), made while the ESD's connection is held.
template <typename Call>
auto CallHoldingConnection(EsdDevice& device, const TCommInfoRec& esd, Call&& call) {
    const EsdConversation talk = device.talk(esd);
    return call();
}

// Busy replies are asked again this many times, this far apart.
inline constexpr int kSignAttempts = 5;
inline constexpr std::chrono::milliseconds kSignBusyPause{3000};

}  // namespace seal::station
