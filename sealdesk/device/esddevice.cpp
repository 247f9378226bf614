/*
 * Gives EsdDevice its non-virtual half. Each device call runs inside an EsdConversation, whose
 * held connection lock proves exclusive use, passes the entry to a do* override, and then updates
 * the shared EsdState and a per-serial cache of last words. mutex_ guards only the ESD list and
 * that cache, and it is taken for short copies, never while waiting for a connection. The cache is
 * filled by a readable status and by a parsed signature. It is emptied per serial by failures, Z
 * reports and re-feed, and emptied wholly when the list is replaced.
 */
#include "sealdesk/device/esddevice.h"

#include <algorithm>

#include "common/signaturerec.h"

namespace seal::station {
namespace {

// The six status digits a signature text ends with, after its last "/".
std::string_view trailingStatus(std::string_view text) {
    // For example, "…/ 123456\r\n" yields "123456". Text without a slash, or with only blanks
    // after the slash, yields an empty view.
    const auto slash = text.rfind('/');
    std::string_view digits = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
    const auto first = digits.find_first_not_of(" \t\r\n");
    return first == std::string_view::npos ? std::string_view() : digits.substr(first, 6);
}

}  // namespace

EsdConversation EsdDevice::talk(const TCommInfoRec& esd) { return EsdConversation(esd, locks_.hold(esd)); }

std::optional<TCommInfoRec> EsdDevice::esdOf(const std::string& serial) const {
    const std::lock_guard lock(mutex_);
    const auto found =
        std::find_if(esds_.begin(), esds_.end(), [&](const TCommInfoRec& row) { return row.EsdNo == serial; });
    return found != esds_.end() ? std::optional(*found) : std::nullopt;
}

// esdOf copies the entry and releases mutex_ before talk waits on the connection lock.
std::optional<EsdConversation> EsdDevice::talk(const std::string& serial) {
    const auto esd = esdOf(serial);
    if (!esd) {
        return std::nullopt;
    }
    return talk(*esd);
}

bool EsdDevice::connectionFree(const std::string& serial) {
    const auto esd = esdOf(serial);
    // The trial lock is a temporary that is released at once, so the answer holds only for this
    // moment. An unknown serial counts as free.
    return !esd || locks_.tryHold(*esd).owns_lock();
}

void EsdDevice::setEsds(EsdList esds) {
    const std::lock_guard lock(mutex_);
    esds_ = std::move(esds);
    lastWords_.clear();
}

// Only failure touches the cache: an unreachable ESD is marked so in the state, its exception
// bytes are rewritten, and its last word is dropped.
bool EsdDevice::probe(const EsdConversation& talk) {
    const bool reachable = doProbe(talk.esd());
    if (reachable) {
        state_.SetEsdReachable(talk.serial(), true);
    } else {
        state_.MarkUnreachable(talk.serial());
        forget(talk.serial());
    }
    return reachable;
}

std::optional<TEsdStatusReply> EsdDevice::status(const EsdConversation& talk) {
    const auto reply = doStatus(talk.esd());
    // The exception bytes are recorded before the reply is checked, so a failed read also rewrites
    // them from the empty text.
    const TEsdStatusReply status = ParseEsdStatusReply(reply.value_or(std::string()));
    const auto bytes = status.routingBytes;
    state_.SetEsdException(talk.serial(), bytes[0], bytes[1], bytes[2]);
    if (!reply) {
        forget(talk.serial());
        return std::nullopt;
    }
    heard(talk.serial(), status);
    return status;
}

std::optional<TEsdStatusReply> EsdDevice::statusOf(const std::string& serial) {
    const auto held = talk(serial);
    return held ? status(*held) : std::nullopt;
}

TSignReply EsdDevice::sign(const EsdConversation& talk, const std::string& aFile, const std::string& eFile,
                           const std::stop_token& stop) {
    // Starting at 1 forces a first attempt, and the loop repeats only while the ESD answers busy,
    // with up to four pauses of 3000 ms. A stop during a pause keeps the last attempt's result of
    // 1.
    TSignReply reply{1, {}};
    for (int attempt = 0; attempt < kSignAttempts && reply.result == 1; ++attempt) {
        if (attempt > 0 && !SleepUnlessStopped(clock_, kSignBusyPause, stop)) {
            break;
        }
        reply = doSign(talk.esd(), aFile, eFile);
    }
    // A result of 0 whose text does not parse is returned as it stands, but the cache is dropped
    // as it is for any failure.
    const auto signature = reply.result == 0 ? ParseSignature(reply.text, '.') : std::nullopt;
    if (!signature) {
        forget(talk.serial());
        return reply;
    }
    // The signature carries the ESD's status and where its day stands: the
    // next document needs no status read of its own.
    TEsdStatusReply status = ParseEsdStatusReply(trailingStatus(reply.text));
    // The counters come from the signature's Z number and daily number, not from the status
    // digits.
    status.counters = TEsdDayCounters{std::stoi(signature->zNo), std::stoi(signature->dailyNo)};
    const auto bytes = status.routingBytes;
    state_.SetEsdException(talk.serial(), bytes[0], bytes[1], bytes[2]);
    state_.SetEsdReachable(talk.serial(), true);
    heard(talk.serial(), status);
    return reply;
}

std::optional<std::string> EsdDevice::signedDocument(const EsdConversation& talk, int dailyNumber) {
    return doSignedDocument(talk.esd(), dailyNumber);
}

bool EsdDevice::information(const EsdConversation& talk, TEsdInformation& info) {
    return doInformation(talk.esd(), info);
}

int EsdDevice::printXReport(const EsdConversation& talk) { return doPrintXReport(talk.esd()); }

int EsdDevice::printZReport(const EsdConversation& talk, const std::string& file) {
    // A new day, or a Z refused for a reason the status tells: read it afresh.
    forget(talk.serial());
    return doPrintZReport(talk.esd(), file);
}

std::optional<std::string> EsdDevice::lostZReport(const EsdConversation& talk, int zNo) {
    return doLostZReport(talk.esd(), zNo);
}

int EsdDevice::setRefeed(const EsdConversation& talk) {
    // The last word is forgotten before the call, whatever the call returns.
    forget(talk.serial());
    return doSetRefeed(talk.esd());
}

std::string EsdDevice::lastStatusText(const std::string& serial) const {
    const auto word = lastWord(serial, std::chrono::hours(24));
    return word ? word->status.text() : TEsdStatusReply{}.text();
}

std::optional<TEsdLastWord> EsdDevice::lastWord(const std::string& serial, std::chrono::milliseconds maxAge) const {
    const std::lock_guard lock(mutex_);
    const auto found = lastWords_.find(serial);
    // Age is measured on clock_, and a word exactly maxAge old is still returned.
    if (found == lastWords_.end() || clock_.now() - found->second.at > maxAge) {
        return std::nullopt;
    }
    return found->second;
}

void EsdDevice::forget(const std::string& serial) {
    const std::lock_guard lock(mutex_);
    lastWords_.erase(serial);
}

void EsdDevice::heard(const std::string& serial, const TEsdStatusReply& status) {
    const std::lock_guard lock(mutex_);
    lastWords_[serial] = TEsdLastWord{status, clock_.now()};
}

}  // namespace seal::station
