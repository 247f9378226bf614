/*
 * Simulates ESDs in memory, one record per serial in a map guarded by a single mutex. Every device
 * call first builds an InCall, which logs the call, counts it in flight on its connection and
 * overall, and sleeps any configured delay without the lock. Only then does the call take the lock
 * to act on the record. Signing reads the first line of the E file, takes the next queued outcome
 * or the standing one, and on success appends a made-up signature text to the open day.
 * FakeEsdDevice forwards each device operation to a shared FakeEsds, and the operations the fake
 * lacks are logged and then fail.
 */
#include "tests/sealdesk/fakeesddevice.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>

#include "platform/datetime.h"
#include "platform/files.h"
#include "sealdesk/device/connectionlocks.h"

namespace seal::test {
namespace {

// The fields of the E data a document brings, and those the ESD fills in.
constexpr std::size_t kSentFields = 22;
// Zero-based positions in the semicolon-split E data that signatureLocked overwrites with the
// ESD's own values.
constexpr std::size_t kFieldSerial = 2;
constexpr std::size_t kFieldDateTime = 4;
constexpr std::size_t kFieldDaily = 5;
constexpr std::size_t kFieldTotal = 6;
constexpr std::size_t kFieldZ = 7;

// Zero-padded to at least width digits, so digits(7, 4) is "0007". A longer value keeps all its
// digits.
std::string digits(long long value, int width) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*lld", width, value);
    return text;
}

// Splits on every ';' and keeps empty fields, so "a;;b" gives three fields and an empty line gives
// one empty field. The 22-field check counts these empty fields too.
std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const auto semicolon = line.find(';', start);
        fields.push_back(line.substr(start, semicolon == std::string::npos ? std::string::npos : semicolon - start));
        if (semicolon == std::string::npos) {
            return fields;
        }
        start = semicolon + 1;
    }
}

// The inverse of splitFields: fields joined with ';' and no trailing separator.
std::string joinFields(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        line += (i == 0 ? "" : ";") + fields[i];
    }
    return line;
}

// Forty hexadecimal digits that differ from document to document, as a
// signature does.
std::string signatureOf(const std::string& serial, long long total, const std::string& eLine) {
    // The hash covers serial, total and line, so any change to them gives another signature. It is
    // printed as at least 16 hex digits, followed by the total padded to 24 digits.
    const std::size_t hash = std::hash<std::string>{}(serial + "/" + std::to_string(total) + "/" + eLine);
    char text[48];
    std::snprintf(text, sizeof text, "%016zX%024lld", hash, total);
    return text;
}

}  // namespace

// One device call from entry to return: counted in flight on its connection
// and overall while it lingers for the delay.
class FakeEsds::InCall {
public:
    // Counting happens under the lock, but the sleep happens after the lock is released. That lets
    // calls from other threads enter and overlap, which is what the in-flight maxima record.
    InCall(FakeEsds& esds, const station::TCommInfoRec& esd, const std::string& what,
           std::chrono::milliseconds extraDelay)
        : esds_(esds), connection_(station::ConnectionLocks::ConnectionOf(esd)) {
        std::chrono::milliseconds delay{0};
        {
            const std::lock_guard lock(esds_.mutex_);
            Esd& record = esds_.esdLocked(esd.EsdNo);
            record.log.push_back(what);
            ++esds_.totalCalls_;
            // The in-flight count is keyed by the connection string from ConnectionOf, not by
            // serial.
            const int here = ++esds_.inFlight_[connection_];
            esds_.maxInFlight_[connection_] = std::max(esds_.maxInFlight_[connection_], here);
            esds_.maxInFlightOverall_ = std::max(esds_.maxInFlightOverall_, ++esds_.inFlightOverall_);
            // The delay is read under the lock: the common call delay plus the caller's extra
            // delay for status or sign.
            delay = esds_.callDelay_ + extraDelay;
        }
        if (delay.count() > 0) {
            std::this_thread::sleep_for(delay);
        }
    }
    // Only the current counts drop when the call returns; the maxima keep their peaks.
    ~InCall() {
        const std::lock_guard lock(esds_.mutex_);
        --esds_.inFlight_[connection_];
        --esds_.inFlightOverall_;
    }
    InCall(const InCall&) = delete;
    InCall& operator=(const InCall&) = delete;

private:
    FakeEsds& esds_;
    const std::string connection_;
};

// std::map::operator[] creates a default record for an unknown serial: reachable, "000000", day 1,
// nothing signed. The caller must hold mutex_.
FakeEsds::Esd& FakeEsds::esdLocked(const std::string& serial) { return esds_[serial]; }

void FakeEsds::setReachable(const std::string& serial, bool reachable) {
    const std::lock_guard lock(mutex_);
    esdLocked(serial).reachable = reachable;
}

void FakeEsds::setStatusHex(const std::string& serial, const std::string& hex) {
    const std::lock_guard lock(mutex_);
    esdLocked(serial).statusHex = hex;
}

void FakeEsds::setStatusReply(const std::string& serial, std::optional<std::string> reply) {
    const std::lock_guard lock(mutex_);
    esdLocked(serial).statusReply = std::move(reply);
}

void FakeEsds::setSigning(const std::string& serial, FakeSign outcome) {
    const std::lock_guard lock(mutex_);
    esdLocked(serial).standing = outcome;
}

// New outcomes go after any already queued.
void FakeEsds::queueSigning(const std::string& serial, const std::vector<FakeSign>& outcomes) {
    const std::lock_guard lock(mutex_);
    auto& queued = esdLocked(serial).queued;
    queued.insert(queued.end(), outcomes.begin(), outcomes.end());
}

void FakeEsds::setCallDelay(std::chrono::milliseconds delay) {
    const std::lock_guard lock(mutex_);
    callDelay_ = delay;
}

void FakeEsds::setStatusDelay(std::chrono::milliseconds delay) {
    const std::lock_guard lock(mutex_);
    statusDelay_ = delay;
}

void FakeEsds::setSignDelay(std::chrono::milliseconds delay) {
    const std::lock_guard lock(mutex_);
    signDelay_ = delay;
}

// Readers return copies and use find, so asking about an unknown serial creates no record.
FakeEsdCalls FakeEsds::calls(const std::string& serial) const {
    const std::lock_guard lock(mutex_);
    const auto found = esds_.find(serial);
    return found == esds_.end() ? FakeEsdCalls{} : found->second.calls;
}

std::vector<std::string> FakeEsds::callLog(const std::string& serial) const {
    const std::lock_guard lock(mutex_);
    const auto found = esds_.find(serial);
    return found == esds_.end() ? std::vector<std::string>{} : found->second.log;
}

int FakeEsds::totalCalls() const {
    const std::lock_guard lock(mutex_);
    return totalCalls_;
}

std::vector<std::string> FakeEsds::signedTexts(const std::string& serial) const {
    const std::lock_guard lock(mutex_);
    const auto found = esds_.find(serial);
    return found == esds_.end() ? std::vector<std::string>{} : found->second.openDay;
}

// total is not reset, so signatures after a closed day carry on the running total while daily
// numbers restart at 1.
void FakeEsds::closeDay(const std::string& serial) {
    const std::lock_guard lock(mutex_);
    Esd& esd = esdLocked(serial);
    ++esd.zNo;
    esd.openDay.clear();
}

// An unknown serial reads as a fresh record would: day 1 with nothing signed.
TEsdDayCounters FakeEsds::counters(const std::string& serial) const {
    const std::lock_guard lock(mutex_);
    const auto found = esds_.find(serial);
    if (found == esds_.end()) {
        return TEsdDayCounters{1, 0};
    }
    return TEsdDayCounters{found->second.zNo, static_cast<int>(found->second.openDay.size())};
}

std::map<std::string, int> FakeEsds::signedCounts() const {
    const std::lock_guard lock(mutex_);
    return signedCounts_;
}

int FakeEsds::maxConcurrent(const std::string& connection) const {
    const std::lock_guard lock(mutex_);
    const auto found = maxInFlight_.find(connection);
    return found == maxInFlight_.end() ? 0 : found->second;
}

int FakeEsds::maxConcurrentOverall() const {
    const std::lock_guard lock(mutex_);
    return maxInFlightOverall_;
}

int FakeEsds::callsInFlight() const {
    const std::lock_guard lock(mutex_);
    return inFlightOverall_;
}

// For example, hex "000000" with 3 signatures in day 2 gives "000000" + "000003" + "0002" + "0" +
// twelve zeros.
std::string FakeEsds::StatusReplyOf(const std::string& hex, const TEsdDayCounters& counters) {
    return hex + digits(counters.signatures, 6) + digits(counters.zNo, 4) + "0" + std::string(12, '0');
}

// The lock_guard is declared after the InCall, so it is released before ~InCall locks the same
// mutex again.
bool FakeEsds::probe(const station::TCommInfoRec& esd) {
    const InCall call(*this, esd, "probe", std::chrono::milliseconds{0});
    const std::lock_guard lock(mutex_);
    Esd& record = esdLocked(esd.EsdNo);
    ++record.calls.probes;
    return record.reachable;
}

// statusDelay_ is read in its own short lock because InCall takes mutex_ itself. An unreachable
// ESD gives no reply; otherwise a scripted reply wins over one built from the record.
std::optional<std::string> FakeEsds::status(const station::TCommInfoRec& esd) {
    std::chrono::milliseconds extra;
    {
        const std::lock_guard lock(mutex_);
        extra = statusDelay_;
    }
    const InCall call(*this, esd, "status", extra);
    const std::lock_guard lock(mutex_);
    Esd& record = esdLocked(esd.EsdNo);
    ++record.calls.statuses;
    if (!record.reachable) {
        return std::nullopt;
    }
    if (record.statusReply) {
        return record.statusReply;
    }
    return StatusReplyOf(record.statusHex, TEsdDayCounters{record.zNo, static_cast<int>(record.openDay.size())});
}

// Computes the next daily and total numbers but changes nothing; sign commits them. For example,
// with 2 signed today and 10 in all, the line starts "<sig> 0003 000000011". The signature is
// taken over the E line before it is appended as a 23rd field.
std::optional<std::string> FakeEsds::signatureLocked(Esd& esd, const std::string& serial, const std::string& eData,
                                                     Clock& clock) {
    std::vector<std::string> fields = splitFields(eData);
    if (fields.size() != kSentFields) {
        return std::nullopt;
    }
    const int daily = static_cast<int>(esd.openDay.size()) + 1;
    const long long total = esd.total + 1;
    const std::string dateTime = formatDateTime(DateTimeFormat::Minutes10, clock.wallNow());
    fields[kFieldSerial] = serial;
    fields[kFieldDateTime] = dateTime;
    fields[kFieldDaily] = std::to_string(daily);
    fields[kFieldTotal] = std::to_string(total);
    fields[kFieldZ] = digits(esd.zNo, 4);
    const std::string signature = signatureOf(serial, total, joinFields(fields));
    fields.push_back(signature);
    // "<signature> <daily> <total> <yymmddhhmm> <serial>/<E line>/<status>", as the ESD gives it.
    const std::string line =
        signature + " " + digits(daily, 4) + " " + digits(total, 9) + " " + dateTime + " " + serial;
    return line + "/" + joinFields(fields) + "/" + esd.statusHex;
}

// The E file is read before InCall and outside the lock. A missing file yields empty data, which
// is one field, so the document is refused unless the outcome is Busy or Garbled.
station::TSignReply FakeEsds::sign(const station::TCommInfoRec& esd, const std::string& eFile, Clock& clock) {
    std::chrono::milliseconds extra;
    {
        const std::lock_guard lock(mutex_);
        extra = signDelay_;
    }
    // The E data is read as the ESD would receive it: the file's first line.
    std::string eData = readFileBytes(eFile).value_or(std::string());
    // Cut at the first CR or LF; data without a line break is kept whole.
    eData = eData.substr(0, eData.find_first_of("\r\n"));

    const InCall call(*this, esd, "sign", extra);
    const std::lock_guard lock(mutex_);
    Esd& record = esdLocked(esd.EsdNo);
    ++record.calls.signs;
    if (!record.reachable) {
        // The queued outcome is not consumed here, so the next reachable attempt still gets it.
        return {kNoReplyResult, {}};
    }
    FakeSign outcome = record.standing;
    if (!record.queued.empty()) {
        outcome = record.queued.front();
        record.queued.pop_front();
    }
    if (outcome == FakeSign::Busy) {
        return {1, "ESD busy"};
    }
    if (outcome == FakeSign::Garbled) {
        return {0, "#?!garbled"};
    }
    const auto text = signatureLocked(record, esd.EsdNo, eData, clock);
    // signatureLocked also runs for Refused, but since it changes nothing, a refusal leaves the
    // day as it was.
    if (outcome == FakeSign::Refused || !text) {
        return {kRefusedResult, "document refused"};
    }
    // Committing the signature: it is kept in the open day, the total is raised, and the document
    // is counted by its E data across all ESDs.
    record.openDay.push_back(*text);
    ++record.total;
    ++signedCounts_[eData];
    // The signature is already kept, so a later signedDocument for its daily number still returns
    // it.
    if (outcome == FakeSign::ReplyLost) {
        return {kNoReplyResult, {}};
    }
    return {0, *text};
}

// dailyNumber is 1-based within the open day. After closeDay the day is empty, so every number
// gives none.
std::optional<std::string> FakeEsds::signedDocument(const station::TCommInfoRec& esd, int dailyNumber) {
    const InCall call(*this, esd, "signed-document", std::chrono::milliseconds{0});
    const std::lock_guard lock(mutex_);
    Esd& record = esdLocked(esd.EsdNo);
    ++record.calls.signedDocuments;
    if (!record.reachable || dailyNumber < 1 || dailyNumber > static_cast<int>(record.openDay.size())) {
        return std::nullopt;
    }
    return record.openDay[static_cast<std::size_t>(dailyNumber - 1)];
}

// Only the InCall runs: the call is logged under what, counted and delayed, but no FakeEsdCalls
// counter changes.
void FakeEsds::refused(const station::TCommInfoRec& esd, const std::string& what) {
    const InCall call(*this, esd, what, std::chrono::milliseconds{0});
}

// Devices share the FakeEsds through shared_ptr, so the scripted ESDs and their signed documents
// outlive any one device.
FakeEsdDevice::FakeEsdDevice(station::EsdState& state, Clock& clock, std::shared_ptr<FakeEsds> esds)
    : EsdDevice(state, clock), clock_(clock), esds_(std::move(esds)) {}

bool FakeEsdDevice::doProbe(const station::TCommInfoRec& esd) { return esds_->probe(esd); }

std::optional<std::string> FakeEsdDevice::doStatus(const station::TCommInfoRec& esd) { return esds_->status(esd); }

// The A file is ignored; only the E file reaches the fake, along with the device's clock for the
// signature time.
station::TSignReply FakeEsdDevice::doSign(const station::TCommInfoRec& esd, const std::string& /*aFile*/,
                                          const std::string& eFile) {
    return esds_->sign(esd, eFile, clock_);
}

std::optional<std::string> FakeEsdDevice::doSignedDocument(const station::TCommInfoRec& esd, int dailyNumber) {
    return esds_->signedDocument(esd, dailyNumber);
}

// Unsupported operations are logged through refused and then return their failure value.
bool FakeEsdDevice::doInformation(const station::TCommInfoRec& esd, TEsdInformation& /*info*/) {
    esds_->refused(esd, "information");
    return false;
}

int FakeEsdDevice::doPrintXReport(const station::TCommInfoRec& esd) {
    esds_->refused(esd, "x-report");
    return -1;
}

int FakeEsdDevice::doPrintZReport(const station::TCommInfoRec& esd, const std::string& /*file*/) {
    esds_->refused(esd, "z-report");
    return -1;
}

std::optional<std::string> FakeEsdDevice::doLostZReport(const station::TCommInfoRec& esd, int /*zNo*/) {
    esds_->refused(esd, "lost-z-report");
    return std::nullopt;
}

int FakeEsdDevice::doSetRefeed(const station::TCommInfoRec& esd) {
    esds_->refused(esd, "refeed");
    return -1;
}

// The lambda captures the shared_ptr by value, so every device made shares the same FakeEsds.
station::DeviceMaker FakeDeviceMaker(std::shared_ptr<FakeEsds> esds) {
    return [esds](station::EsdState& state, Clock& clock) -> std::unique_ptr<station::EsdDevice> {
        return std::make_unique<FakeEsdDevice>(state, clock, esds);
    };
}

}  // namespace seal::test
