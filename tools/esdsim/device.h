#pragma once

// The simulated device behind the wire: its command set, its fiscal state and
// the rules that make it refuse. It knows nothing of sockets; the server hands
// it one command (or one document body) at a time with the connection's session.

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "tools/esdsim/fiscalstate.h"
#include "tools/esdsim/wire.h"

namespace seal::esdsim {

// Command codes of the catalogue.
enum Command : std::uint32_t {
    kSign = 1,
    kStatus = 4,
    kZReport = 5,
    kReports = 6,
    kEndSign = 7,
    kInformation = 10,
    kWriteHeader = 11,
    kXReport = 21,
    kWriteOptions = 22,
    kLostBFile = 23,
    kReportSignatures = 24,
    kClock = 25,
    kRefeed = 26,
    kReprintZ = 27,
    kReportLines = 28,
    kFinancialReport = 29,
    kWarning48h = 31,
};

// The reply that follows a raw document body has no command code of its own;
// fault switches name it with this one.
inline constexpr std::uint32_t kDocumentBody = 0x100;

// The four-digit numbers that open error and busy replies.
enum class ErrorNumber : int {
    Busy = 1,
    Injected = 2,          // a refusal switched on from outside
    WrongSerial = 3,
    BadData = 4,
    UnknownCommand = 5,
    BadFrame = 6,
    FatalError = 10,
    PaperOut = 11,
    Expired24h = 12,
    Warning48h = 13,
    DailyLimit = 14,
    MemoryFull = 15,
    HeaderLimit = 16,
    BadEData = 20,
    DocumentSize = 21,
    NoSignaturePending = 22,
    NotFound = 23,
    ClockBackwards = 24,
    NoReportReading = 25,
    MemoryWrite = 30,
};

Reply errorReply(ErrorNumber number, std::string_view text);

// The limits the device keeps (the station shows the same maxima).
inline constexpr int kMaxDailySignatures = 5000;
inline constexpr int kMaxZReports = 1830;
inline constexpr int kMaxHeaderChanges = 20;
inline constexpr std::uint32_t kMaxDocumentSize = 1 << 20;
// A signing exchange left half done (no body after command 1, no command 7
// after the signature) stops holding the device this long after the device's
// last reply to it, so one stalled station cannot keep every other one busy.
inline constexpr std::chrono::milliseconds kExchangeTimeout{5000};

// One connection's part in the conversation: a signing exchange and a
// fiscal-report reading run across several frames of one connection.
class Session {
public:
    // Bytes of raw document body the connection must read next; 0 when the
    // next bytes are a frame.
    std::uint32_t expectedBody() const { return stage_ == Stage::AwaitingBody ? bodySize_ : 0; }

private:
    friend class Device;
    enum class Stage { Idle, AwaitingBody, AwaitingAck };
    Stage stage_ = Stage::Idle;
    std::uint32_t bodySize_ = 0;
    std::vector<std::string> eFields_;
    bool reportOpen_ = false;
    int reportFirst_ = 0;
    int reportLast_ = 0;
    std::vector<std::string> reportLines_;
    std::size_t nextLine_ = 0;
    std::optional<int> zInReply_;
    std::chrono::steady_clock::time_point exchangeDeadline_{};  // device clock; meaningful outside Idle
};

struct DeviceSnapshot {
    std::string serial;
    int dailySignatures = 0;
    long long totalSignatures = 0;
    int closedDays = 0;
    int openDay = 1;
    StatusBytes status;
    std::string clock;  // "ssnnhhddmmyy"
    std::uint8_t options = 0;  // the option byte last written
};

class Device {
public:
    struct Settings {
        std::string serial;
        std::string version = "01.00";
        Clock* clock = nullptr;             // systemClock() when null
        std::filesystem::path stateFile;    // empty: the memory lives only in the process
        std::function<void(std::string_view)> log;  // printouts and notable events
    };

    explicit Device(Settings settings);

    // Reads the state file, or starts a fresh fiscal memory (and writes it) when
    // there is none. Throws std::runtime_error when the file does not read or
    // belongs to another serial number.
    void load();

    Reply handle(std::uint32_t command, std::string_view data, Session& session);
    Reply handleBody(std::string_view body, Session& session);
    // The reply of the last call reached the wire.
    void replySent(Session& session);
    // The connection ended: an open signing exchange ends with it.
    void closeSession(Session& session);
    // Ends the session's signing exchange when it outlived kExchangeTimeout,
    // so that its next bytes are read as a command frame again.
    void expireExchange(Session& session);

    // Conditions switched from outside.
    void setPaperOut(bool on);
    void setExpired24h(bool on);
    void setFatalError(bool on);
    void setWarning48h(bool on);
    void setPreviousZ(bool on);

    DeviceSnapshot snapshot() const;
    std::vector<std::string> printouts() const;
    // Every document the device has signed, closed days first, in signing order.
    std::vector<SignedEntry> signedDocuments() const;

private:
    using TimePoint = std::chrono::system_clock::time_point;

    void finishLoad();
    void applyWarning48h(bool on);
    TimePoint now() const;
    long long nowEpoch() const;
    StatusBytes status() const;
    bool expired24h() const;
    bool previousZFlag() const;
    void raiseDueWarnings();
    bool commit(const FiscalState& next);
    void print(std::string text);
    void log(std::string_view text) const;
    void endExpiredExchange(Session& session);
    void startExchangeClock(Session& session) const;
    // The session inside a signing exchange that still holds the device.
    const Session* activeSigner() const;
    bool signingByOther(const Session& session) const;
    std::optional<Reply> blockedForPrinting() const;
    Reply done(std::string text = {}) const;
    Reply busy() const;

    Reply sign(std::string_view data, Session& session);
    Reply endSign(Session& session);
    Reply statusText(std::string_view data) const;
    Reply zReport(std::string_view data, Session& session);
    Reply reports(std::string_view data, Session& session);
    Reply lostZReport(std::string_view zText, Session& session);
    Reply information() const;
    Reply writeHeader(std::string_view data, Session& session);
    Reply xReport(std::string_view data);
    Reply writeOptions(std::string_view data, Session& session);
    Reply lostBFile(std::string_view data) const;
    Reply reportSignatures(std::string_view data) const;
    Reply clock(std::string_view data, Session& session);
    Reply refeed(Session& session);
    Reply reprintZ(std::string_view data);
    Reply reportLines(std::string_view data, Session& session);
    Reply financialReport(std::string_view data);
    Reply warning48h(std::string_view data, Session& session);

    std::string signatureLine(const SignedDocument& doc) const;
    std::string signatureText(const SignedDocument& doc) const;
    std::string zRecord(const ZReport& z) const;
    std::vector<const ZReport*> zByNumbers(int first, int last) const;
    std::vector<const ZReport*> zByDates(const std::string& fromYymmdd, const std::string& toYymmdd) const;
    std::vector<std::string> fiscalReportLines(int first, int last) const;

    Settings settings_;
    Clock& clock_;
    mutable std::mutex mutex_;
    FiscalState state_;
    const Session* signer_ = nullptr;  // the connection inside a signing exchange
    bool paperOut_ = false;
    bool forcedExpired24h_ = false;
    bool fatalError_ = false;
    bool forcedPreviousZ_ = false;
    bool loaded_ = false;
    std::optional<bool> warningAtLoad_;  // switched before the memory was loaded
    std::deque<std::string> printouts_;
};

}  // namespace seal::esdsim
