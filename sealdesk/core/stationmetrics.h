#pragma once

// What the station counts of its own work for monitoring: the documents
// signed, refused and left unsigned per ESD and reason, how long the road
// takes from a worker taking a command to its answer in place, when each ESD
// last closed its day and last had an S file accepted, and the uploads that
// failed. The road and the closing report here where things happen; a scrape
// takes a copy. The object's own lock guards only its counters, and nothing
// slow ever runs under it.
//
// Everything lives in memory: a restarted station starts from zero, as a
// Prometheus counter may.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/clock.h"

namespace seal::station {

// Why a document was answered without an ESD's signature. The first three are
// the document's own fault (it is refused: answer "1" because of what it
// holds); the others are the ESD's or the station's (it is left unsigned).
enum class NotSignedReason {
    UnusableInvoice,  // a link, FIFO, folder or oversized file in the invoice's place
    NoTextRule,       // no text-document rule matches the invoice
    BadEData,         // the document could not be split, or its E data fails the check
    Unreachable,      // answered "2": the ESD did not answer its reachability check
    NoStatus,         // the ESD gave no status within EsdAnswerSeconds
    SignFailed,       // the signing call failed and the ESD's counters show no signature
    WithoutEsd,       // a person let it go on without its ESD
    TestMode,         // answered by TEST mode, never given to an ESD
    Released,         // held, then given up by a person
    Failed,           // the road failed inside (an exception): copied to Unsigned, no answer
};
inline constexpr std::size_t kNotSignedReasons = 10;
static_assert(static_cast<std::size_t>(NotSignedReason::Failed) + 1 == kNotSignedReasons);

// True for the reasons that are the document's own fault.
bool IsRefusal(NotSignedReason reason);

// Why an S file's upload (one day of the walk) did not reach the tax server.
enum class UploadFailure {
    NotConfigured,  // no AES key, no GSISUrl, or last Z sent unknown and not given
    DayMissing,     // the day's S file could not be found nor rebuilt from the ESD
    NoReply,        // the request failed: no connection, a time-out, an HTTP error, no encryption
    Rejected,       // the server answered something other than OK
    KeyRefused,     // the server could not decrypt the file with the ESD's key
    Failed,         // the walk failed inside (an exception)
    ByLibrary,      // the device library's own upload of a Z it issued and filed (its log says why)
};
inline constexpr std::size_t kUploadFailures = 7;
static_assert(static_cast<std::size_t>(UploadFailure::ByLibrary) + 1 == kUploadFailures);

// The road's latency in seconds: the bucket bounds fit an ESD, which signs in
// tenths of a second and may keep a document waiting for tens of seconds.
inline constexpr std::array<double, 10> kLatencyBounds = {0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 20, 30};

struct LatencyHistogram {
    // Observations per bucket, not cumulative: [i] those above bound i-1 up
    // to bound i; the last those above every bound.
    std::array<std::uint64_t, kLatencyBounds.size() + 1> buckets{};
    std::uint64_t count = 0;
    double sumSeconds = 0;
};

struct EsdMetrics {
    std::uint64_t signedDocuments = 0;
    std::array<std::uint64_t, kNotSignedReasons> notSigned{};  // by NotSignedReason
    std::array<std::uint64_t, kUploadFailures> uploadFailures{};  // by UploadFailure
    std::optional<std::chrono::system_clock::time_point> lastZ;
    std::optional<std::chrono::system_clock::time_point> lastUpload;
};

struct MetricsSnapshot {
    std::map<std::string, EsdMetrics> esds;  // by serial: those something happened to
    LatencyHistogram latency;
};

class StationMetrics {
public:
    // The clock measures the road's latency (monotonic) and stamps the Z and
    // upload times (wall).
    explicit StationMetrics(Clock& clock);

    void documentSigned(const std::string& esd);
    void documentNotSigned(const std::string& esd, NotSignedReason reason);

    // The road's latency runs from the first time a worker takes the command
    // (a command taken again after a requeue or a hold keeps its first time,
    // as its business program waits all along) to its answer in place.
    void commandTaken(const std::string& command);
    void commandAnswered(const std::string& command);
    // A command that ended without an answer: its time is forgotten.
    void commandDropped(const std::string& command);

    // The ESD closed its day and the station files its Z.
    void zFiled(const std::string& esd);
    // The tax server holds the day's S file (accepted now, or held already).
    void uploadAccepted(const std::string& esd);
    void uploadFailed(const std::string& esd, UploadFailure failure);

    MetricsSnapshot snapshot() const;

private:
    Clock& clock_;
    mutable std::mutex mutex_;
    MetricsSnapshot counts_;
    std::map<std::string, std::chrono::steady_clock::time_point> taken_;  // commands not answered yet
};

}  // namespace seal::station
