/*
 * Simulates a fiscal signature device behind a numbered command protocol. handle and handleBody
 * lock the mutex, end timed-out signing exchanges and dispatch. Each changing command copies
 * state_ into a FiscalState, alters the copy and passes it to commit, which writes the state file
 * when one is set before replacing state_, so a failed write leaves the device unchanged. Signing
 * is a per-Session exchange of sign, handleBody and endSign, with signer_ marking the session that
 * holds the device; replySent must follow each reply sent. The set methods force error conditions
 * from outside the protocol.
 */
#include "tools/esdsim/device.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "platform/datetime.h"
#include "platform/files.h"

namespace seal::esdsim {
namespace {

// The station sends 22 E fields; handleBody appends the signature as a 23rd. print keeps only the
// newest kPrintoutsKept printouts.
constexpr std::size_t kEFieldsSent = 22;
constexpr std::size_t kPrintoutsKept = 100;
// The 24-hour expiry uses one day; the 48-hour warning uses two.
constexpr long long kDaySeconds = 24 * 3600;

// E record fields the device fills in.
constexpr std::size_t kEEsdNo = 2;
// Zero-based indices into the split E fields, which handleBody overwrites with the device's own
// values.
constexpr std::size_t kEDateTime = 4;
constexpr std::size_t kEDailyNo = 5;
constexpr std::size_t kETotalNo = 6;
constexpr std::size_t kEZNo = 7;
constexpr std::size_t kEFirstAmount = 11;  // amtA .. amtE, vatA .. vatD, recordGt
// Five nets, four VAT amounts and the gross total occupy zero-based fields 11 to 20, which error
// texts number 12 to 21.
constexpr std::size_t kEAmounts = 10;

// A number as a fixed count of decimal digits with leading zeros.
std::string digits(long long value, int width) {
    char text[32];
    // The width pads but never truncates: digits(12345, 4) gives "12345", and digits(-5, 3) gives
    // "-05".
    std::snprintf(text, sizeof text, "%0*lld", width, value);
    return text;
}

std::string sha1Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A SHA-1 digest is 20 bytes, so the result is always 40 uppercase hex characters, the width
    // sign() reserves in its probe.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha1(), nullptr) != 1 || length != 20) {
        throw std::runtime_error("SHA-1 failed");
    }
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", digest[i]);
        hex += pair;
    }
    return hex;
}

// At least one part always comes back: "" gives one empty part, "a;;b" gives three, and a trailing
// separator gives a trailing empty part.
std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// Reverses split for the same separator, so split then join returns the original text.
std::string join(const std::vector<std::string>& parts, char separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            text += separator;
        }
        text += parts[i];
    }
    return text;
}

// A decimal amount with a point as whole cents, rounded half to even; nothing
// when the text is not such a number or too large for the day's sums.
std::optional<long long> parseCents(std::string_view text) {
    // Worked cases: "1.5" gives 150, ".5" gives 50, "7." gives 700, "12.345" gives 1234 (exact
    // half, even stays), "12.355" gives 1236 (odd rounds up), "0.0051" gives 1 (above half). "."
    // and "-" fail, and eleven whole digits keep the value below 10^13 cents.
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    if ((whole.empty() && fraction.empty()) || whole.size() > 11) {
        return std::nullopt;
    }
    if ((!whole.empty() && !allDigits(whole)) || (!fraction.empty() && !allDigits(fraction))) {
        return std::nullopt;
    }
    long long cents = 0;
    for (const char c : whole) {
        cents = cents * 10 + (c - '0');
    }
    for (std::size_t i = 0; i < 2; ++i) {
        cents = cents * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    }
    if (fraction.size() > 2) {
        const std::string_view rest = fraction.substr(2);
        // Only the first dropped digit and whether any nonzero digit follows it decide the
        // rounding.
        const bool aboveHalf = rest[0] > '5' || (rest[0] == '5' && rest.find_first_not_of('0', 1) != std::string_view::npos);
        const bool exactHalf = rest[0] == '5' && rest.find_first_not_of('0', 1) == std::string_view::npos;
        if (aboveHalf || (exactHalf && cents % 2 == 1)) {
            ++cents;
        }
    }
    return negative ? -cents : cents;
}

std::string formatCents(long long cents) {
    const bool negative = cents < 0;
    // The magnitude is negated in unsigned arithmetic, so even the most negative long long does
    // not overflow: -5 gives "-0.05", and 123456 gives "1234.56".
    const unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(cents)
                                                  : static_cast<unsigned long long>(cents);
    char text[40];
    std::snprintf(text, sizeof text, "%s%llu.%02llu", negative ? "-" : "", magnitude / 100, magnitude % 100);
    return text;
}

// "DDMMYY" as "yymmdd" for comparisons with Z dates; nothing when it is no date.
std::optional<std::string> ddmmyyToYymmdd(std::string_view text) {
    if (text.size() != 6 || !allDigits(text)) {
        return std::nullopt;
    }
    // Digits are reordered by position ("311224" becomes "241231"), then validated by parsing them
    // with a zero time appended.
    const std::string yymmdd = std::string(text.substr(4, 2)) + std::string(text.substr(2, 2)) +
                               std::string(text.substr(0, 2));
    if (!parseDateTime(DateTimeFormat::Minutes10, yymmdd + "0000")) {
        return std::nullopt;
    }
    return yymmdd;
}

std::optional<int> fourDigits(std::string_view data, std::size_t pos) {
    // Anything other than exactly four decimal digits at pos gives nothing; "0012" gives 12.
    const std::string text = readTextField(data, pos, 4);
    if (text.size() != 4 || !allDigits(text)) {
        return std::nullopt;
    }
    return std::stoi(text);
}

long long epochOf(std::chrono::system_clock::time_point when) {
    // Whole seconds since the clock's epoch, truncated.
    return std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
}

// The 48-hour warning's date-time as the station reads it: "ddmmyyyyhhnn".
std::string warningStamp(std::chrono::system_clock::time_point when) {
    // Takes the fiscal time passed in, which includes the device's clock offset.
    const LocalDateTime local = toLocal(when);
    char text[32];
    std::snprintf(text, sizeof text, "%02d%02d%04d%02d%02d", local.day, local.month, local.year, local.hour,
                  local.minute);
    return text;
}

}  // namespace

Reply errorReply(ErrorNumber number, std::string_view text) {
    // Every error number goes out under the generic Error code; busy() is the only caller here
    // that uses the Busy code.
    return errorReply(ReplyCode::Error, static_cast<int>(number), text);
}

// The clock serves two roles: wallNow plus the stored offset gives fiscal time, and now times the
// signing exchanges.
Device::Device(Settings settings)
    : settings_(std::move(settings)), clock_(settings_.clock != nullptr ? *settings_.clock : systemClock()) {}

void Device::load() {
    // An existing state file wins and its serial replaces the configured one, unless a different
    // serial was configured, which throws. An empty configured serial accepts any file.
    std::lock_guard lock(mutex_);
    if (!settings_.stateFile.empty()) {
        if (const auto text = readFileBytes(settings_.stateFile)) {
            FiscalState loaded = parseState(*text);
            if (!settings_.serial.empty() && loaded.serial != settings_.serial) {
                throw std::runtime_error("state file " + settings_.stateFile.string() + " belongs to serial " +
                                         loaded.serial);
            }
            state_ = std::move(loaded);
            settings_.serial = state_.serial;
            finishLoad();
            return;
        }
        // A file that exists but cannot be read throws instead of being replaced by a fresh state.
        if (std::filesystem::exists(settings_.stateFile)) {
            throw std::runtime_error("cannot read state file " + settings_.stateFile.string());
        }
    }
    // The serial stands inside blank-, ';'- and '/'-separated replies.
    const bool serialFits = settings_.serial.size() == 11 &&
                            std::all_of(settings_.serial.begin(), settings_.serial.end(), [](char c) {
                                // c > ' ' rejects blanks and control characters, and c < 0x7F
                                // rejects DEL; bytes from 0x80 up fail one test or the other
                                // whether char is signed or not.
                                return c > ' ' && c < 0x7F && c != ';' && c != '/';
                            });
    if (!serialFits) {
        throw std::runtime_error("a new device needs a serial number of 11 printable characters without ';' or '/'");
    }
    // The fresh state is committed at once so the next start finds it; with no state file set,
    // commit always succeeds and each start begins fresh.
    state_ = freshState(settings_.serial, nowEpoch());
    if (!commit(state_)) {
        throw std::runtime_error("cannot write state file " + settings_.stateFile.string());
    }
    finishLoad();
}

void Device::finishLoad() {
    // A 48-hour warning set before load is applied only now, because applying it earlier would
    // build on and commit over a state not yet loaded.
    loaded_ = true;
    if (warningAtLoad_) {
        applyWarning48h(*warningAtLoad_);
        warningAtLoad_.reset();
    }
}

Device::TimePoint Device::now() const {
    // The offset lives in the fiscal state, so a time set by the clock command survives restarts.
    return clock_.wallNow() + std::chrono::seconds(state_.clockOffsetSeconds);
}

long long Device::nowEpoch() const {
    return epochOf(now());
}

bool Device::expired24h() const {
    // The open day's first signature starts a 24-hour window: first at epoch t, expired from t +
    // 86400 until zReport resets firstSignatureEpoch to 0.
    return forcedExpired24h_ ||
           (state_.firstSignatureEpoch != 0 && nowEpoch() - state_.firstSignatureEpoch >= kDaySeconds);
}

bool Device::previousZFlag() const {
    // True while the newest Z record has not yet been marked delivered by replySent.
    return forcedPreviousZ_ || (!state_.zReports.empty() && !state_.zReports.back().delivered);
}

StatusBytes Device::status() const {
    StatusBytes bytes;
    if (state_.refeedSession) bytes.sta1 |= 0x04;
    // Only a signer whose deadline has not passed counts, so a stale exchange stops showing in the
    // bits before endExpiredExchange clears it.
    const Session* signer = activeSigner();
    if (signer != nullptr && signer->stage_ == Session::Stage::AwaitingBody) bytes.sta1 |= 0x08;
    if (!state_.openDay.empty()) bytes.sta1 |= 0x20;
    if (signer != nullptr && signer->stage_ == Session::Stage::AwaitingAck) bytes.sta1 |= 0x40;

    if (expired24h()) bytes.sta2 |= 0x01;
    if (paperOut_) bytes.sta2 |= 0x02;
    if (fatalError_) bytes.sta2 |= 0x08;
    if (static_cast<int>(state_.openDay.size()) >= kMaxDailySignatures) bytes.sta2 |= 0x20;
    const int closed = static_cast<int>(state_.zReports.size());
    // sta2 0x40 comes up 50 closed days before the limit; at the limit 0x80 is set, and sign and
    // zReport refuse with MemoryFull.
    if (closed >= kMaxZReports - 50) bytes.sta2 |= 0x40;
    if (closed >= kMaxZReports) bytes.sta2 |= 0x80;

    const bool headerEmpty = std::all_of(state_.header.begin(), state_.header.end(),
                                         [](const HeaderLine& line) { return line.text.empty(); });
    // A header written with six blank lines also counts as empty.
    if (headerEmpty) bytes.sta3 |= 0x40;
    return bytes;
}

// The 48-hour warning comes up by itself when the device clock has run 48 hours
// past the last Z report; it then waits for the clock to be confirmed.
void Device::raiseDueWarnings() {
    // The warning is raised once and then stays until cleared. The reference is the last Z or the
    // last confirmation, so with a Z at epoch E the first command at or after E + 172800 raises
    // it. A failed commit leaves state_ unchanged, so the next command tries again.
    if (!state_.warning48Raised.empty() || nowEpoch() - state_.warning48Reference < 2 * kDaySeconds) {
        return;
    }
    FiscalState next = state_;
    next.warning48Raised = warningStamp(now());
    commit(next);
    log("48-hour warning raised at " + next.warning48Raised);
}

bool Device::commit(const FiscalState& next) {
    // The file is written before state_ is replaced, so memory and disk never disagree after a
    // failed write; passing state_ itself just rewrites the file.
    if (!settings_.stateFile.empty() && !writeFileReplacing(settings_.stateFile, serializeState(next))) {
        log("cannot write the state file " + settings_.stateFile.string());
        return false;
    }
    if (&next != &state_) {
        state_ = next;
    }
    return true;
}

void Device::print(std::string text) {
    log("printed: " + text);
    printouts_.push_back(std::move(text));
    // Only the newest kPrintoutsKept texts stay; the oldest are dropped first.
    while (printouts_.size() > kPrintoutsKept) {
        printouts_.pop_front();
    }
}

void Device::log(std::string_view text) const {
    if (settings_.log) {
        settings_.log(text);
    }
}

const Session* Device::activeSigner() const {
    // signer_ can still point at a session whose deadline has passed, and such a session no longer
    // holds the device. Deadlines use clock_.now(), so setting the fiscal clock does not move
    // them.
    return signer_ != nullptr && clock_.now() < signer_->exchangeDeadline_ ? signer_ : nullptr;
}

bool Device::signingByOther(const Session& session) const {
    const Session* signer = activeSigner();
    return signer != nullptr && signer != &session;
}

void Device::startExchangeClock(Session& session) const {
    // replySent restarts this deadline after each reply of the exchange.
    session.exchangeDeadline_ = clock_.now() + kExchangeTimeout;
}

void Device::expireExchange(Session& session) {
    // This entry point takes the lock; endExpiredExchange expects the mutex already held.
    std::lock_guard lock(mutex_);
    endExpiredExchange(session);
}

void Device::endExpiredExchange(Session& session) {
    // Nothing happens while the session is idle or its deadline lies ahead. Otherwise the pending
    // E fields are dropped, but a document already committed while awaiting acknowledgement stays
    // in the open day.
    if (session.stage_ == Session::Stage::Idle || clock_.now() < session.exchangeDeadline_) {
        return;
    }
    log(session.stage_ == Session::Stage::AwaitingBody ? "signing exchange ended: no document body in time"
                                                        : "signing exchange ended: no acknowledgement in time");
    session.stage_ = Session::Stage::Idle;
    session.eFields_.clear();
    if (signer_ == &session) signer_ = nullptr;
}

std::optional<Reply> Device::blockedForPrinting() const {
    // A fatal error is reported before paper-out when both are present.
    if (fatalError_) return errorReply(ErrorNumber::FatalError, "fatal error present");
    if (paperOut_) return errorReply(ErrorNumber::PaperOut, "printer out of paper");
    return std::nullopt;
}

Reply Device::done(std::string text) const {
    // Every success reply carries the status trailer after its text.
    return Reply{ReplyCode::Done, std::move(text) + status().trailer()};
}

Reply Device::busy() const {
    return errorReply(ReplyCode::Busy, static_cast<int>(ErrorNumber::Busy), "ESD busy");
}

Reply Device::handle(std::uint32_t command, std::string_view data, Session& session) {
    std::lock_guard lock(mutex_);
    // zInReply_ is cleared first so that replySent marks only a Z sent in this reply. The stale
    // exchange ends before the busy checks, and due warnings are raised before dispatch, so a sign
    // in this same command already sees them.
    session.zInReply_.reset();
    endExpiredExchange(session);
    // A signature not acknowledged stays signed; any other command ends the exchange.
    if (session.stage_ == Session::Stage::AwaitingAck && command != kEndSign) {
        session.stage_ = Session::Stage::Idle;
        if (signer_ == &session) signer_ = nullptr;
    }
    raiseDueWarnings();
    switch (command) {
    case kSign: return sign(data, session);
    case kStatus: return statusText(data);
    case kZReport: return zReport(data, session);
    case kReports: return reports(data, session);
    case kEndSign: return endSign(session);
    case kInformation: return information();
    case kWriteHeader: return writeHeader(data, session);
    case kXReport: return xReport(data);
    case kWriteOptions: return writeOptions(data, session);
    case kLostBFile: return lostBFile(data);
    case kReportSignatures: return reportSignatures(data);
    case kClock: return clock(data, session);
    case kRefeed: return refeed(session);
    case kReprintZ: return reprintZ(data);
    case kReportLines: return reportLines(data, session);
    case kFinancialReport: return financialReport(data);
    case kWarning48h: return warning48h(data, session);
    default: return errorReply(ErrorNumber::UnknownCommand, "unknown command " + std::to_string(command));
    }
}

// Command 1: size of the document (4), serial (text 11), mode byte, E data.
Reply Device::sign(std::string_view data, Session& session) {
    // 16 bytes cover the 4-byte size, the 11-character serial and the mode byte. Empty E data
    // passes this test but fails the field count.
    if (data.size() < 16) return errorReply(ErrorNumber::BadData, "signing request too short");
    // The busy check comes before the serial check, so another station gets Busy even with a wrong
    // serial.
    if (signingByOther(session)) return busy();
    if (readTextField(data, 4, 11) != state_.serial) return errorReply(ErrorNumber::WrongSerial, "wrong serial number");
    if (data[15] != '0' && data[15] != '1') return errorReply(ErrorNumber::BadData, "bad signing mode");
    if (fatalError_) return errorReply(ErrorNumber::FatalError, "fatal error present");
    if (static_cast<int>(state_.zReports.size()) >= kMaxZReports) {
        return errorReply(ErrorNumber::MemoryFull, "fiscal memory full");
    }
    if (expired24h()) return errorReply(ErrorNumber::Expired24h, "24 hours since the first signature, issue the Z report");
    if (!state_.warning48Raised.empty()) {
        return errorReply(ErrorNumber::Warning48h, "48 hours since the last Z, confirm the clock");
    }
    if (static_cast<int>(state_.openDay.size()) >= kMaxDailySignatures) {
        return errorReply(ErrorNumber::DailyLimit, "daily signature limit reached");
    }
    const std::uint32_t size = readBigEndian(data, 0, 4);
    // The 4-byte big-endian size must be between 1 and kMaxDocumentSize; handleBody receives the
    // body later.
    if (size == 0 || size > kMaxDocumentSize) return errorReply(ErrorNumber::DocumentSize, "bad document size");

    std::string_view eData = data.substr(16);
    // Trailing CR and LF are stripped first, so a line ending is not taken for a control
    // character.
    while (!eData.empty() && (eData.back() == '\r' || eData.back() == '\n')) {
        eData.remove_suffix(1);
    }
    for (const char c : eData) {
        const auto byte = static_cast<unsigned char>(c);
        // '/' is refused because signatureText uses it to separate the signature line from the E
        // line.
        if (byte < 0x20 || byte == 0x7F || c == '/') {
            return errorReply(ErrorNumber::BadEData, "E data holds a control character or '/'");
        }
    }
    std::vector<std::string> fields = split(eData, ';');
    // 22 fields means exactly 21 semicolons.
    if (fields.size() != kEFieldsSent) {
        return errorReply(ErrorNumber::BadEData, "E data has " + std::to_string(fields.size()) + " fields, not 22");
    }
    for (std::size_t i = 0; i < kEAmounts; ++i) {
        // Amounts are checked now, so the value_or(0) in zReport never meets a bad one from a
        // signed document.
        if (!parseCents(fields[kEFirstAmount + i])) {
            return errorReply(ErrorNumber::BadEData, "E field " + std::to_string(kEFirstAmount + i + 1) +
                                                         " is not an amount");
        }
    }
    // The signature text must fit every buffer the library fetches it into.
    SignedDocument probe{static_cast<int>(state_.openDay.size()) + 1, state_.totalSignatures + 1,
                         "0000000000", std::string(40, '0'), {}};
    // The probe uses the final values or placeholders of the same width (a ten-character date-time
    // and 40 signature characters), so its length matches what handleBody will return.
    std::vector<std::string> probeFields = fields;
    probeFields[kEEsdNo] = state_.serial;
    probeFields[kEDateTime] = probe.dateTime;
    probeFields[kEDailyNo] = std::to_string(probe.daily);
    probeFields[kETotalNo] = std::to_string(probe.total);
    probeFields[kEZNo] = digits(state_.openDayNumber(), 4);
    probeFields.push_back(probe.signature);
    probe.eLine = join(probeFields, ';');
    if (signatureText(probe).size() > kFetchTextLimit) {
        return errorReply(ErrorNumber::BadEData, "E data too long");
    }

    // The session now waits for the body, and signer_ makes other sessions get Busy until the
    // deadline.
    session.stage_ = Session::Stage::AwaitingBody;
    session.bodySize_ = size;
    session.eFields_ = std::move(fields);
    startExchangeClock(session);
    signer_ = &session;
    return Reply{ReplyCode::Continue, status().trailer()};
}

Reply Device::handleBody(std::string_view body, Session& session) {
    std::lock_guard lock(mutex_);
    session.zInReply_.reset();
    endExpiredExchange(session);
    // The E fields are moved out below, so a second body in a row gets "no document expected".
    if (session.stage_ != Session::Stage::AwaitingBody) {
        return errorReply(ErrorNumber::BadData, "no document expected");
    }
    // The session is made idle and the device released before signing, so a failed commit leaves
    // both free.
    session.stage_ = Session::Stage::Idle;
    signer_ = nullptr;

    FiscalState next = state_;
    SignedDocument doc;
    doc.daily = static_cast<int>(next.openDay.size()) + 1;
    doc.total = next.totalSignatures + 1;
    // The date-time is fiscal time, including the clock offset.
    doc.dateTime = formatDateTime(DateTimeFormat::Minutes10, now());
    std::vector<std::string> fields = std::move(session.eFields_);
    fields[kEEsdNo] = next.serial;
    fields[kEDateTime] = doc.dateTime;
    fields[kEDailyNo] = std::to_string(doc.daily);
    fields[kETotalNo] = std::to_string(doc.total);
    fields[kEZNo] = digits(next.openDayNumber(), 4);
    // Each signature chains onto the one before it.
    doc.signature = sha1Hex(next.lastSignature + '\n' + signatureLine(doc) + '\n' + join(fields, ';') + '\n' +
                            std::string(body));
    fields.push_back(doc.signature);
    doc.eLine = join(fields, ';');

    next.totalSignatures = doc.total;
    next.lastSignature = doc.signature;
    // Only the day's first signature starts the 24-hour window.
    if (next.firstSignatureEpoch == 0) {
        next.firstSignatureEpoch = nowEpoch();
    }
    next.openDay.push_back(doc);
    if (!commit(next)) {
        return errorReply(ErrorNumber::MemoryWrite, "fiscal memory write failed");
    }
    // A failed commit returned above with nothing from next kept. From here a command other than
    // endSign ends the exchange, but the document stays signed.
    session.stage_ = Session::Stage::AwaitingAck;
    startExchangeClock(session);
    signer_ = &session;
    return Reply{ReplyCode::Signature, signatureText(doc)};
}

Reply Device::endSign(Session& session) {
    // Only the session awaiting acknowledgement can end it; there is no busy check.
    if (session.stage_ != Session::Stage::AwaitingAck) {
        return errorReply(ErrorNumber::NoSignaturePending, "no signature to acknowledge");
    }
    session.stage_ = Session::Stage::Idle;
    if (signer_ == &session) signer_ = nullptr;
    return done();
}

// Status text: a 23-character prefix, "/" and the three status bytes.
//   1-6    signatures of the open day, six digits
//   7-10   number of the open fiscal day
//   11     '1' when the last Z record never reached a client
//   12-23  the 48-hour warning's date-time "ddmmyyyyhhnn", or twelve zeros
Reply Device::statusText(std::string_view data) const {
    if (readTextField(data, 0, 11) != state_.serial) return errorReply(ErrorNumber::WrongSerial, "wrong serial number");
    // Three documents on day 12 with the last Z delivered and no warning give "000003", "0012",
    // "0" and twelve zeros: 23 characters.
    std::string prefix = digits(static_cast<long long>(state_.openDay.size()), 6);
    prefix += digits(state_.openDayNumber(), 4);
    prefix += previousZFlag() ? '1' : '0';
    prefix += state_.warning48Raised.empty() ? std::string(12, '0') : state_.warning48Raised;
    return done(prefix);
}

// Command 5: '0' asks for the number of signatures since the last Z; '1'
// closes the day and answers with the Z record.
Reply Device::zReport(std::string_view data, Session& session) {
    if (data.size() < 2) return errorReply(ErrorNumber::BadData, "Z request too short");
    if (readTextField(data, 1, 11) != state_.serial) return errorReply(ErrorNumber::WrongSerial, "wrong serial number");
    // The count query needs no busy or printer checks; only '1' closes the day.
    if (data[0] == '0') {
        return done(digits(static_cast<long long>(state_.openDay.size()), 4));
    }
    if (data[0] != '1') return errorReply(ErrorNumber::BadData, "bad Z function");
    if (signingByOther(session)) return busy();
    if (auto blocked = blockedForPrinting()) return *blocked;
    if (static_cast<int>(state_.zReports.size()) >= kMaxZReports) {
        return errorReply(ErrorNumber::MemoryFull, "fiscal memory full");
    }

    FiscalState next = state_;
    ZReport z;
    // lostZReport, replySent and zByNumbers all find Z n at index n - 1.
    z.number = next.openDayNumber();
    z.epoch = nowEpoch();
    z.dateTime = formatDateTime(DateTimeFormat::Minutes10, now());
    z.signatures = static_cast<int>(next.openDay.size());

    // C line: Z number, date-time, documents, first and last total number, the
    // day's nets A-E, VAT A-D and gross total, separated by single blanks.
    std::array<long long, kEAmounts> sums{};
    // Each stored E line is split again at the same positions, since the signature was appended
    // after them. amtA "1.00" and "2.005" sum to 100 + 200 = 300, printed "3.00".
    for (const SignedDocument& doc : next.openDay) {
        const std::vector<std::string> fields = split(doc.eLine, ';');
        for (std::size_t i = 0; i < kEAmounts; ++i) {
            sums[i] += parseCents(fields[kEFirstAmount + i]).value_or(0);
        }
    }
    // A day with no documents still closes, with first and last total numbers 0.
    const long long firstTotal = next.openDay.empty() ? 0 : next.openDay.front().total;
    const long long lastTotal = next.openDay.empty() ? 0 : next.openDay.back().total;
    z.cLine = digits(z.number, 4) + ' ' + z.dateTime + ' ' + digits(z.signatures, 4) + ' ' +
              digits(firstTotal, 9) + ' ' + digits(lastTotal, 9);
    for (const long long sum : sums) {
        z.cLine += ' ' + formatCents(sum);
    }
    // D line: the day's own signature, over the C line and every document signature.
    std::string signed_ = next.serial + ';' + z.dateTime + ';' + digits(z.number, 4) + ';' + z.cLine;
    // Document signatures follow in signing order, so a change to any stored one changes the D
    // line.
    for (const SignedDocument& doc : next.openDay) {
        signed_ += '\n' + doc.signature;
    }
    z.dLine = sha1Hex(signed_);
    // The documents are moved into shared storage; the clear below leaves openDay empty, because a
    // moved-from vector's contents are unspecified.
    z.documents = std::make_shared<const std::vector<SignedDocument>>(std::move(next.openDay));

    next.openDay.clear();
    // Closing resets the 24-hour window, the refeed flag and the 48-hour period, which restarts
    // from this Z's time.
    next.firstSignatureEpoch = 0;
    next.refeedSession = false;
    next.warning48Reference = z.epoch;
    next.warning48Raised.clear();
    next.zReports.push_back(std::move(z));
    if (!commit(next)) {
        return errorReply(ErrorNumber::MemoryWrite, "fiscal memory write failed");
    }
    // The forced expiry ends only once the Z is committed.
    forcedExpired24h_ = false;
    const ZReport& closed = state_.zReports.back();
    // The Z counts as undelivered until replySent sees this reply go out, and previousZFlag
    // reports it meanwhile.
    session.zInReply_ = closed.number;
    print("Z REPORT " + digits(closed.number, 4) + " " + closed.cLine);
    return done(zRecord(closed));
}

std::string Device::zRecord(const ZReport& z) const {
    // The C line's blanks stay inside its field; only ';' separates the record's five parts.
    return state_.serial + ';' + z.dateTime + ';' + digits(z.number, 4) + ';' + z.cLine + ';' + z.dLine;
}

void Device::replySent(Session& session) {
    std::lock_guard lock(mutex_);
    // The station's next step of a signing exchange is timed from the reply it answers.
    if (session.stage_ != Session::Stage::Idle) {
        startExchangeClock(session);
    }
    if (!session.zInReply_) {
        return;
    }
    // A stored number of 0 would wrap to a huge index and fail the range test below. A failed
    // commit keeps the Z undelivered.
    const auto index = static_cast<std::size_t>(*session.zInReply_ - 1);
    session.zInReply_.reset();
    if (index < state_.zReports.size() && !state_.zReports[index].delivered) {
        FiscalState next = state_;
        next.zReports[index].delivered = true;
        commit(next);
    }
}

void Device::closeSession(Session& session) {
    std::lock_guard lock(mutex_);
    // Only the exchange and the report reading are dropped; anything already committed stays.
    session.stage_ = Session::Stage::Idle;
    session.reportOpen_ = false;
    if (signer_ == &session) {
        signer_ = nullptr;
    }
}

// Command 6: '2' + Z number (lost Z record); "11"/"10" print the fiscal-memory
// report by dates / numbers; "01"/"00" open its reading by dates / numbers.
Reply Device::reports(std::string_view data, Session& session) {
    if (data.empty()) return errorReply(ErrorNumber::BadData, "report function missing");
    // '2' is tested before the two-character check, so "2" followed by four digits is the lost-Z
    // form.
    if (data[0] == '2') return lostZReport(data.substr(1), session);
    if (data.size() < 2) return errorReply(ErrorNumber::BadData, "report function missing");
    const std::string_view function = data.substr(0, 2);
    const bool byDate = function[1] == '1';
    if ((function[0] != '0' && function[0] != '1') || (function[1] != '0' && function[1] != '1')) {
        return errorReply(ErrorNumber::BadData, "unknown report function");
    }

    int first = 0;
    int last = 0;
    std::vector<const ZReport*> days;
    if (byDate) {
        const auto from = ddmmyyToYymmdd(readTextField(data, 2, 6));
        const auto to = ddmmyyToYymmdd(readTextField(data, 8, 6));
        if (!from || !to) return errorReply(ErrorNumber::BadData, "bad date");
        days = zByDates(*from, *to);
        // An empty date range answers first 1 and last 0.
        first = days.empty() ? 1 : days.front()->number;
        last = days.empty() ? 0 : days.back()->number;
    } else {
        const auto from = fourDigits(data, 2);
        const auto to = fourDigits(data, 6);
        if (!from || !to) return errorReply(ErrorNumber::BadData, "bad Z number");
        // The number range is clamped to the closed days: "0000" to "9999" with five closed days
        // reads "00010005".
        first = std::max(*from, 1);
        last = std::min(*to, static_cast<int>(state_.zReports.size()));
        days = zByNumbers(first, last);
    }

    // Printing changes no state and needs no busy check.
    if (function[0] == '1') {  // print
        if (auto blocked = blockedForPrinting()) return *blocked;
        if (days.empty()) return errorReply(ErrorNumber::NotFound, "no Z report in range");
        print("FISCAL REPORT " + digits(days.front()->number, 4) + "-" + digits(days.back()->number, 4));
        return done();
    }
    // A reading answers the clamped range as eight digits, the first and last numbers that
    // reportLines then asks for.
    return done(digits(first, 4) + digits(last, 4));
}

Reply Device::lostZReport(std::string_view zText, Session& session) {
    // A resent Z is also recorded in zInReply_, so delivering it once clears the previous-Z flag;
    // the day's signature count is appended.
    const auto number = fourDigits(zText, 0);
    if (!number) return errorReply(ErrorNumber::BadData, "bad Z number");
    if (*number < 1 || *number > static_cast<int>(state_.zReports.size())) {
        return errorReply(ErrorNumber::NotFound, "Z report " + digits(*number, 4) + " not in fiscal memory");
    }
    const ZReport& z = state_.zReports[static_cast<std::size_t>(*number - 1)];
    session.zInReply_ = z.number;
    return done(zRecord(z) + ';' + digits(z.signatures, 4));
}

// Information reply (offsets in the frame):
//   10 serial (text 11)      21 date, BCD yy mm dd     24 time, BCD hh mm ss
//   27 daily signatures (4)  32 total signatures (8)   41 Z reports (4)
//   46 last signature (20 bytes)                       66 version (text 5)
//   71 six header lines, each attribute byte + text 32 269 header changes (3)
//   272 "/" and the status digits. No tail lines.
Reply Device::information() const {
    std::string data;
    // Each zero byte appended after a count pads the frame to the next offset of the layout; the
    // total is taken modulo 10^8 to keep eight digits.
    data += textField(state_.serial, 11);
    const LocalDateTime local = toLocal(now());
    data += static_cast<char>(bcdByte(local.year % 100));
    data += static_cast<char>(bcdByte(local.month));
    data += static_cast<char>(bcdByte(local.day));
    data += static_cast<char>(bcdByte(local.hour));
    data += static_cast<char>(bcdByte(local.minute));
    data += static_cast<char>(bcdByte(local.second));
    data += digits(static_cast<long long>(state_.openDay.size()), 4);
    data += '\0';
    data += digits(state_.totalSignatures % 100000000, 8);
    data += '\0';
    data += digits(static_cast<long long>(state_.zReports.size()), 4);
    data += '\0';
    std::string last(20, '\0');
    // Each hex pair becomes one raw byte ("A1" becomes 0xA1); a shorter signature text leaves
    // trailing zero bytes.
    for (std::size_t i = 0; i < 20 && 2 * i + 1 < state_.lastSignature.size(); ++i) {
        last[i] = static_cast<char>(std::stoi(state_.lastSignature.substr(2 * i, 2), nullptr, 16));
    }
    data += last;
    data += textField(settings_.version, 5);
    for (const HeaderLine& line : state_.header) {
        data += static_cast<char>(line.attribute);
        data += textField(line.text, 32);
    }
    data += digits(state_.headerChanges, 3);
    // The fields must total 262 bytes after the 10-byte frame head so the offsets above hold;
    // changing a field width requires changing this assertion too.
    static_assert(11 + 6 + 4 + 1 + 8 + 1 + 4 + 1 + 20 + 5 + 6 * 33 + 3 == 272 - 10, "information layout");
    data += status().trailer();
    return Reply{ReplyCode::Done, data};
}

// Command 11: six groups of an attribute byte and the line as text 32.
Reply Device::writeHeader(std::string_view data, Session& session) {
    // Each group is 33 bytes: an attribute byte and 32 text bytes.
    if (data.size() < 6 * 33) return errorReply(ErrorNumber::BadData, "header data too short");
    if (signingByOther(session)) return busy();
    if (fatalError_) return errorReply(ErrorNumber::FatalError, "fatal error present");
    if (state_.headerChanges >= kMaxHeaderChanges) return errorReply(ErrorNumber::HeaderLimit, "header change limit reached");
    FiscalState next = state_;
    for (std::size_t i = 0; i < 6; ++i) {
        const auto attribute = static_cast<std::uint8_t>(data[i * 33]);
        // The high nibble may be 0 to 2 and the low nibble 0 or 1: 0x21 passes, 0x30 and 0x02
        // fail. A bad line anywhere discards all six, and only successful writes count toward the
        // limit.
        if ((attribute >> 4) > 2 || (attribute & 0x0F) > 1) {
            return errorReply(ErrorNumber::BadData, "bad header attribute");
        }
        next.header[i] = {attribute, readTextField(data, i * 33 + 1, 32)};
    }
    ++next.headerChanges;
    if (!commit(next)) return errorReply(ErrorNumber::MemoryWrite, "fiscal memory write failed");
    return done();
}

// Command 21: first and last daily number as four digits; "FFFF" = no upper limit.
Reply Device::xReport(std::string_view data) {
    const auto from = fourDigits(data, 0);
    const std::string toText = readTextField(data, 4, 4);
    const bool open = toText == "FFFF";
    if (!from || *from < 1 || (!open && (toText.size() != 4 || !allDigits(toText)))) {
        return errorReply(ErrorNumber::BadData, "bad X report range");
    }
    // "FFFF" stands for kMaxDailySignatures. The count is clipped to the open documents, so 3 to
    // FFFF with five documents counts 3, and "0000" is refused as a start.
    const int to = open ? kMaxDailySignatures : std::stoi(toText);
    if (to < *from) return errorReply(ErrorNumber::BadData, "bad X report range");
    if (auto blocked = blockedForPrinting()) return *blocked;
    const int count = std::max(0, std::min(to, static_cast<int>(state_.openDay.size())) - *from + 1);
    print("X REPORT " + digits(*from, 4) + "-" + toText + " documents " + std::to_string(count));
    return done();
}

Reply Device::writeOptions(std::string_view data, Session& session) {
    if (data.empty()) return errorReply(ErrorNumber::BadData, "option byte missing");
    if (signingByOther(session)) return busy();
    if (fatalError_) return errorReply(ErrorNumber::FatalError, "fatal error present");
    FiscalState next = state_;
    // The first byte is stored as it is, with no check of its bits.
    next.options = static_cast<std::uint8_t>(data[0]);
    if (!commit(next)) return errorReply(ErrorNumber::MemoryWrite, "fiscal memory write failed");
    return done();
}

// Command 23: the signature text of document n of the open day.
Reply Device::lostBFile(std::string_view data) const {
    if (data.size() < 2) return errorReply(ErrorNumber::BadData, "document number missing");
    // A 2-byte big-endian, one-based number: bytes 0x00 0x03 ask for the third document of the
    // open day.
    const auto number = static_cast<std::size_t>(readBigEndian(data, 0, 2));
    if (number < 1 || number > state_.openDay.size()) {
        return errorReply(ErrorNumber::NotFound, "document " + std::to_string(number) + " not in the open day");
    }
    return Reply{ReplyCode::Done, signatureText(state_.openDay[number - 1])};
}

// Command 24: the signature lines of a group of closed days, joined by "/":
// D line, Z number, date-time, serial.
Reply Device::reportSignatures(std::string_view data) const {
    const auto first = fourDigits(data, 0);
    const auto last = fourDigits(data, 4);
    if (!first || !last) return errorReply(ErrorNumber::BadData, "bad Z number");
    std::string pieces;
    // zByNumbers clamps the range, so an empty range answers Done with no text. The length is
    // tested after each append, so a group beyond kFetchTextLimit fails as a whole.
    for (const ZReport* z : zByNumbers(*first, *last)) {
        if (!pieces.empty()) pieces += '/';
        pieces += z->dLine + ' ' + digits(z->number, 4) + ' ' + z->dateTime + ' ' + state_.serial;
        if (pieces.size() > kFetchTextLimit) {
            return errorReply(ErrorNumber::BadData, "group too large");
        }
    }
    return done(pieces);
}

// Command 25: '0' reads the clock "ssnnhhddmmyy"; '1' + text 12 sets it.
Reply Device::clock(std::string_view data, Session& session) {
    if (data.empty()) return errorReply(ErrorNumber::BadData, "clock function missing");
    if (data[0] == '0') return done(formatDateTime(DateTimeFormat::EsdClock, now()));
    if (data[0] != '1') return errorReply(ErrorNumber::BadData, "bad clock function");
    if (signingByOther(session)) return busy();
    if (fatalError_) return errorReply(ErrorNumber::FatalError, "fatal error present");
    const auto local = parseDateTime(DateTimeFormat::EsdClock, readTextField(data, 1, 12));
    if (!local) return errorReply(ErrorNumber::BadData, "bad date-time");
    const TimePoint wanted = fromLocal(*local);
    // The fiscal memory's record times must never run backwards.
    std::string lastRecord = state_.zReports.empty() ? std::string() : state_.zReports.back().dateTime;
    if (!state_.openDay.empty()) lastRecord = std::max(lastRecord, state_.openDay.back().dateTime);
    if (formatDateTime(DateTimeFormat::Minutes10, wanted) < lastRecord) {
        return errorReply(ErrorNumber::ClockBackwards, "date-time before the last fiscal record");
    }
    FiscalState next = state_;
    // The offset is measured from the wall clock, so a new setting replaces the old offset rather
    // than adding to it: an hour ahead of the wall clock stores 3600.
    next.clockOffsetSeconds = epochOf(wanted) - epochOf(clock_.wallNow());
    if (!commit(next)) return errorReply(ErrorNumber::MemoryWrite, "fiscal memory write failed");
    return done();
}

Reply Device::refeed(Session& session) {
    if (signingByOther(session)) return busy();
    if (fatalError_) return errorReply(ErrorNumber::FatalError, "fatal error present");
    FiscalState next = state_;
    // The flag stays set, showing as sta1 0x04, until the next Z clears it.
    next.refeedSession = true;
    if (!commit(next)) return errorReply(ErrorNumber::MemoryWrite, "fiscal memory write failed");
    return done();
}

// Command 27: '1' + two dates "DDMMYY", or '0' + two Z numbers.
Reply Device::reprintZ(std::string_view data) {
    if (data.empty()) return errorReply(ErrorNumber::BadData, "reprint function missing");
    std::vector<const ZReport*> days;
    // The function byte is checked before the printer state, so a bad request gets BadData even
    // while printing is blocked.
    if (data[0] == '1') {
        const auto from = ddmmyyToYymmdd(readTextField(data, 1, 6));
        const auto to = ddmmyyToYymmdd(readTextField(data, 7, 6));
        if (!from || !to) return errorReply(ErrorNumber::BadData, "bad date");
        days = zByDates(*from, *to);
    } else if (data[0] == '0') {
        const auto from = fourDigits(data, 1);
        const auto to = fourDigits(data, 5);
        if (!from || !to) return errorReply(ErrorNumber::BadData, "bad Z number");
        days = zByNumbers(*from, *to);
    } else {
        return errorReply(ErrorNumber::BadData, "bad reprint function");
    }
    if (auto blocked = blockedForPrinting()) return *blocked;
    if (days.empty()) return errorReply(ErrorNumber::NotFound, "no Z report in range");
    for (const ZReport* z : days) {
        print("Z REPORT COPY " + digits(z->number, 4) + " " + z->cLine);
    }
    return done();
}

// Command 28: text 9 "%d%0.4d%0.4d" (continuation, first, last). Each reply
// carries one line of the fiscal-memory report; a reply without a line ends it.
Reply Device::reportLines(std::string_view data, Session& session) {
    const std::string flag = readTextField(data, 0, 1);
    const auto first = fourDigits(data, 1);
    const auto last = fourDigits(data, 5);
    if ((flag != "0" && flag != "1") || !first || !last) return errorReply(ErrorNumber::BadData, "bad report request");
    // '0' computes all lines at once, and later '1' requests with the same range continue. The
    // lines are a snapshot, so a Z closed meanwhile does not appear. Two days give six lines; the
    // seventh request and any after it answer Done with no text.
    if (flag == "0") {
        session.reportOpen_ = true;
        session.reportFirst_ = *first;
        session.reportLast_ = *last;
        session.reportLines_ = fiscalReportLines(*first, *last);
        session.nextLine_ = 0;
    } else if (!session.reportOpen_ || session.reportFirst_ != *first || session.reportLast_ != *last) {
        return errorReply(ErrorNumber::NoReportReading, "no report reading in progress");
    }
    if (session.nextLine_ >= session.reportLines_.size()) {
        return done();
    }
    return done(session.reportLines_[session.nextLine_++]);
}

std::vector<std::string> Device::fiscalReportLines(int first, int last) const {
    const std::vector<const ZReport*> days = zByNumbers(first, last);
    // An empty range gives no lines, so the first reply already ends the reading.
    if (days.empty()) {
        return {};
    }
    std::vector<std::string> lines;
    lines.push_back("FISCAL MEMORY REPORT " + state_.serial);
    lines.push_back("Z " + digits(days.front()->number, 4) + " TO " + digits(days.back()->number, 4));
    int documents = 0;
    for (const ZReport* z : days) {
        const std::vector<std::string> tokens = split(z->cLine, ' ');
        lines.push_back("Z " + digits(z->number, 4) + " " + z->dateTime + " DOCS " +
                        digits(z->signatures, 4) + " TOTAL " + tokens.back());
        documents += z->signatures;
    }
    lines.push_back("DOCUMENTS " + std::to_string(documents));
    lines.push_back("END OF REPORT");
    return lines;
}

// Command 29: BCD 6, BCD 6, 2-byte, 2-byte, 4-byte numbers, then nine 8-byte
// amounts in cents (two's complement).
Reply Device::financialReport(std::string_view data) {
    // 92 bytes are the 20 header bytes plus nine 8-byte amounts.
    if (data.size() < 92) return errorReply(ErrorNumber::BadData, "financial report data too short");
    if (auto blocked = blockedForPrinting()) return *blocked;
    // BCD bytes printed as hex show their digits directly: 0x24 0x12 prints "2412".
    auto hex = [&](std::size_t pos, std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned char>(data[pos + i]));
            text += pair;
        }
        return text;
    };
    std::string text = "FINANCIAL REPORT " + hex(0, 6) + " " + hex(6, 6) + " " + std::to_string(readBigEndian(data, 12, 2)) +
                       " " + std::to_string(readBigEndian(data, 14, 2)) + " " + std::to_string(readBigEndian(data, 16, 4));
    for (std::size_t i = 0; i < 9; ++i) {
        std::uint64_t raw = 0;
        for (std::size_t b = 0; b < 8; ++b) {
            // Amounts are big-endian; the cast reads the bits as two's complement, so eight 0xFF
            // bytes give -1, printed "-0.01".
            raw = raw << 8 | static_cast<unsigned char>(data[20 + i * 8 + b]);
        }
        text += ' ' + formatCents(static_cast<long long>(raw));
    }
    print(std::move(text));
    return done();
}

// Command 31: '1' confirms the clock after the 48-hour warning and clears it.
Reply Device::warning48h(std::string_view data, Session& session) {
    if (data.empty() || (data[0] != '0' && data[0] != '1')) return errorReply(ErrorNumber::BadData, "bad switch byte");
    if (signingByOther(session)) return busy();
    if (fatalError_) return errorReply(ErrorNumber::FatalError, "fatal error present");
    // '0' changes nothing but still passes the busy and fatal checks.
    if (data[0] == '0') return done();
    FiscalState next = state_;
    next.warning48Raised.clear();
    // Confirming restarts the 48-hour period from now, so the next warning comes 48 hours later
    // unless a Z comes first.
    next.warning48Reference = nowEpoch();
    if (!commit(next)) return errorReply(ErrorNumber::MemoryWrite, "fiscal memory write failed");
    return done();
}

std::string Device::signatureLine(const SignedDocument& doc) const {
    // Daily number 3 and total 120 give "<signature> 0003 000000120 <date-time> <serial>".
    return doc.signature + ' ' + digits(doc.daily, 4) + ' ' + digits(doc.total, 9) + ' ' +
           doc.dateTime + ' ' + state_.serial;
}

std::string Device::signatureText(const SignedDocument& doc) const {
    // The status trailer is computed when the text is built, so a resent document shows the
    // current status.
    return signatureLine(doc) + '/' + doc.eLine + status().trailer();
}

std::vector<const ZReport*> Device::zByNumbers(int first, int last) const {
    std::vector<const ZReport*> days;
    // first is clamped up to 1 and last down to the closed count; first above last gives an empty
    // list.
    for (int n = std::max(first, 1); n <= last && n <= static_cast<int>(state_.zReports.size()); ++n) {
        days.push_back(&state_.zReports[static_cast<std::size_t>(n - 1)]);
    }
    return days;
}

std::vector<const ZReport*> Device::zByDates(const std::string& fromYymmdd, const std::string& toYymmdd) const {
    std::vector<const ZReport*> days;
    for (const ZReport& z : state_.zReports) {
        const std::string date = z.dateTime.substr(0, 6);
        // Both ends are inclusive, compared on the "yymmdd" prefix of each Z date-time; from after
        // to gives an empty list.
        if (date >= fromYymmdd && date <= toYymmdd) {
            days.push_back(&z);
        }
    }
    return days;
}

void Device::setPaperOut(bool on) {
    // The setters take the same mutex as handle, so a change never lands in the middle of a
    // command.
    std::lock_guard lock(mutex_);
    paperOut_ = on;
}

void Device::setExpired24h(bool on) {
    std::lock_guard lock(mutex_);
    forcedExpired24h_ = on;
}

void Device::setFatalError(bool on) {
    std::lock_guard lock(mutex_);
    fatalError_ = on;
}

void Device::setPreviousZ(bool on) {
    std::lock_guard lock(mutex_);
    forcedPreviousZ_ = on;
}

void Device::setWarning48h(bool on) {
    std::lock_guard lock(mutex_);
    // Before load, the setting is only remembered; finishLoad applies it.
    if (!loaded_) {
        warningAtLoad_ = on;
        return;
    }
    applyWarning48h(on);
}

void Device::applyWarning48h(bool on) {
    FiscalState next = state_;
    if (on) {
        next.warning48Raised = warningStamp(now());
    } else {
        // Turning the warning off also restarts the 48-hour period; otherwise raiseDueWarnings
        // would raise it again on the next command. A failed commit is ignored here.
        next.warning48Raised.clear();
        next.warning48Reference = nowEpoch();
    }
    commit(next);
}

DeviceSnapshot Device::snapshot() const {
    // Taken under the mutex, so all fields describe one state.
    std::lock_guard lock(mutex_);
    DeviceSnapshot snap;
    snap.serial = state_.serial;
    snap.dailySignatures = static_cast<int>(state_.openDay.size());
    snap.totalSignatures = state_.totalSignatures;
    snap.closedDays = static_cast<int>(state_.zReports.size());
    snap.openDay = state_.openDayNumber();
    snap.status = status();
    snap.clock = formatDateTime(DateTimeFormat::EsdClock, now());
    snap.options = state_.options;
    return snap;
}

std::vector<std::string> Device::printouts() const {
    std::lock_guard lock(mutex_);
    // A copy, so later prints do not change what the caller holds.
    return {printouts_.begin(), printouts_.end()};
}

std::vector<SignedEntry> Device::signedDocuments() const {
    std::lock_guard lock(mutex_);
    return esdsim::signedDocuments(state_);
}

}  // namespace seal::esdsim
