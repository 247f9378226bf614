#pragma once

// ESDs without sockets, for the tests of the device layer and of the road
// above it. FakeEsds is the ESDs themselves: what each one (by serial) is
// scripted to answer, the documents it signed, and a record of what it was
// asked and of how many calls ran on each connection at once. FakeEsdDevice
// is the station's device layer over them. The ESDs outlive any one device,
// as real ones outlive a station: a station stopped and started again on the
// same home meets the same memory of signed documents.

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "sealdesk/core/station.h"
#include "sealdesk/device/esddevice.h"

namespace seal::test {

// What one signature asked of a fake ESD comes to.
enum class FakeSign {
    Signed,     // signed: the signature text, result 0
    Busy,       // the ESD is busy: result 1, nothing signed
    Refused,    // the ESD refuses the document: result -2 with its text, nothing signed
    ReplyLost,  // signed and kept on the ESD, but the reply never arrives: result -1
    Garbled,    // nothing signed, and the reply (result 0) does not read as a signature
};

// What a fake ESD was asked, by kind.
struct FakeEsdCalls {
    int probes = 0;
    int statuses = 0;
    int signs = 0;  // every attempt, busy ones too
    int signedDocuments = 0;

    bool operator==(const FakeEsdCalls&) const = default;
};

class FakeEsds {
public:
    // Results of the GetSign-like call the fake gives.
    static constexpr int kRefusedResult = -2;
    static constexpr int kNoReplyResult = -1;

    // ---- the script; an ESD not mentioned yet is reachable, ready ("000000"),
    // in day 1 with nothing signed, and signs whatever it is given.
    void setReachable(const std::string& serial, bool reachable);
    // The six status digits the ESD reports, in status replies and at the end
    // of its signatures.
    void setStatusHex(const std::string& serial, const std::string& hex);
    // A status reply given word for word in place of the one made from the
    // ESD's state; none: made from the state again.
    void setStatusReply(const std::string& serial, std::optional<std::string> reply);
    // What every signature comes to from now on, after the queued ones.
    void setSigning(const std::string& serial, FakeSign outcome);
    // What the next signatures come to, one each, before the standing outcome.
    void queueSigning(const std::string& serial, const std::vector<FakeSign>& outcomes);
    // The ESD's day closed by someone else (a Z issued outside the station):
    // the next day opens with nothing signed.
    void closeDay(const std::string& serial);
    // Real time spent inside every device call (so that overlapping calls
    // overlap long enough to be seen), and on top of it in status and sign calls.
    void setCallDelay(std::chrono::milliseconds delay);
    void setStatusDelay(std::chrono::milliseconds delay);
    void setSignDelay(std::chrono::milliseconds delay);

    // ---- what the ESDs did and were asked
    FakeEsdCalls calls(const std::string& serial) const;
    // The calls in order: "probe", "status", "sign", "signed-document" (and
    // the rarer ones by name).
    std::vector<std::string> callLog(const std::string& serial) const;
    // Every device call on every ESD so far.
    int totalCalls() const;
    // The signature texts of the ESD's open day, in order.
    std::vector<std::string> signedTexts(const std::string& serial) const;
    // The open day as the ESD counts it.
    TEsdDayCounters counters(const std::string& serial) const;
    // How often each document (by the E data it was sent with) was signed, over every ESD.
    std::map<std::string, int> signedCounts() const;
    // The most device calls seen at once on one connection
    // (ConnectionLocks::ConnectionOf), and on all connections together.
    int maxConcurrent(const std::string& connection) const;
    int maxConcurrentOverall() const;
    // The device calls running now, on every connection.
    int callsInFlight() const;

    // ---- the device calls, as FakeEsdDevice makes them
    bool probe(const station::TCommInfoRec& esd);
    std::optional<std::string> status(const station::TCommInfoRec& esd);
    station::TSignReply sign(const station::TCommInfoRec& esd, const std::string& eFile, Clock& clock);
    std::optional<std::string> signedDocument(const station::TCommInfoRec& esd, int dailyNumber);
    // A call the fake does not carry out: recorded, then refused.
    void refused(const station::TCommInfoRec& esd, const std::string& what);

    // The status reply text of an ESD in that state: hex, signatures (6), day (4),
    // the unfetched-Z flag '0' and the 48-hour warning as twelve zeros.
    static std::string StatusReplyOf(const std::string& hex, const TEsdDayCounters& counters);

private:
    struct Esd {
        bool reachable = true;
        std::string statusHex = "000000";
        std::optional<std::string> statusReply;
        int zNo = 1;
        long long total = 0;
        std::vector<std::string> openDay;
        std::deque<FakeSign> queued;
        FakeSign standing = FakeSign::Signed;
        FakeEsdCalls calls;
        std::vector<std::string> log;
    };
    class InCall;

    Esd& esdLocked(const std::string& serial);
    // The signature text of the ESD's next document; none when the E data is not
    // the 22 fields a document brings.
    std::optional<std::string> signatureLocked(Esd& esd, const std::string& serial, const std::string& eData,
                                               Clock& clock);

    mutable std::mutex mutex_;  // never held while a call lingers
    std::map<std::string, Esd> esds_;
    std::map<std::string, int> signedCounts_;
    std::map<std::string, int> inFlight_;
    std::map<std::string, int> maxInFlight_;
    int inFlightOverall_ = 0;
    int maxInFlightOverall_ = 0;
    int totalCalls_ = 0;
    std::chrono::milliseconds callDelay_{0};
    std::chrono::milliseconds statusDelay_{0};
    std::chrono::milliseconds signDelay_{0};
};

// The station's device layer over fake ESDs.
class FakeEsdDevice final : public station::EsdDevice {
public:
    FakeEsdDevice(station::EsdState& state, Clock& clock, std::shared_ptr<FakeEsds> esds);

private:
    bool doProbe(const station::TCommInfoRec& esd) override;
    std::optional<std::string> doStatus(const station::TCommInfoRec& esd) override;
    station::TSignReply doSign(const station::TCommInfoRec& esd, const std::string& aFile,
                               const std::string& eFile) override;
    std::optional<std::string> doSignedDocument(const station::TCommInfoRec& esd, int dailyNumber) override;
    bool doInformation(const station::TCommInfoRec& esd, TEsdInformation& info) override;
    int doPrintXReport(const station::TCommInfoRec& esd) override;
    int doPrintZReport(const station::TCommInfoRec& esd, const std::string& file) override;
    std::optional<std::string> doLostZReport(const station::TCommInfoRec& esd, int zNo) override;
    int doSetRefeed(const station::TCommInfoRec& esd) override;

    Clock& clock_;
    std::shared_ptr<FakeEsds> esds_;
};

// StationOptions::makeDevice for a station over the fake ESDs.
station::DeviceMaker FakeDeviceMaker(std::shared_ptr<FakeEsds> esds);

}  // namespace seal::test
