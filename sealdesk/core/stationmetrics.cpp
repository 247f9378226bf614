/*
 * Keeps the station's monitoring counters in memory behind one mutex. Each recording call reads
 * the clock before locking and then does a single map update. An ESD's entry is created the first
 * time any call names its serial. Latency pairs commandTaken with commandAnswered or
 * commandDropped by the command text, and snapshot hands out a copy of everything counted.
 */
#include "sealdesk/core/stationmetrics.h"

#include <algorithm>

namespace seal::station {

// Only the first three reasons are refusals; every other reason breaks out and gives false.
bool IsRefusal(NotSignedReason reason) {
    switch (reason) {
        case NotSignedReason::UnusableInvoice:
        case NotSignedReason::NoTextRule:
        case NotSignedReason::BadEData:
            return true;
        case NotSignedReason::Unreachable:
        case NotSignedReason::NoStatus:
        case NotSignedReason::SignFailed:
        case NotSignedReason::WithoutEsd:
        case NotSignedReason::TestMode:
        case NotSignedReason::Released:
        case NotSignedReason::Failed:
            break;
    }
    return false;
}

StationMetrics::StationMetrics(Clock& clock) : clock_(clock) {}

void StationMetrics::documentSigned(const std::string& esd) {
    const std::lock_guard lock(mutex_);
    ++counts_.esds[esd].signedDocuments;
}

void StationMetrics::documentNotSigned(const std::string& esd, NotSignedReason reason) {
    const std::lock_guard lock(mutex_);
    ++counts_.esds[esd].notSigned[static_cast<std::size_t>(reason)];
}

void StationMetrics::commandTaken(const std::string& command) {
    const auto now = clock_.now();
    const std::lock_guard lock(mutex_);
    // emplace leaves an existing entry alone, so a command taken again keeps its first time.
    taken_.emplace(command, now);
}

void StationMetrics::commandAnswered(const std::string& command) {
    const auto now = clock_.now();
    const std::lock_guard lock(mutex_);
    const auto taken = taken_.find(command);
    if (taken == taken_.end()) {
        return;  // taken before this run, or by no worker (a person's release of an earlier run's entry)
    }
    const double seconds = std::chrono::duration<double>(now - taken->second).count();
    // The entry goes before it is counted, so a second answer for the same command finds nothing
    // and counts nothing.
    taken_.erase(taken);
    LatencyHistogram& latency = counts_.latency;
    // lower_bound picks the first bound not below the value, so a value equal to a bound counts in
    // that bound's bucket. For example, 0.1 s lands in bucket 1, 0.3 s in bucket 3 (bound 0.5),
    // and 45 s in bucket 10, past every bound.
    const auto bucket = std::lower_bound(kLatencyBounds.begin(), kLatencyBounds.end(), seconds) - kLatencyBounds.begin();
    ++latency.buckets[static_cast<std::size_t>(bucket)];
    ++latency.count;
    latency.sumSeconds += seconds;
}

void StationMetrics::commandDropped(const std::string& command) {
    const std::lock_guard lock(mutex_);
    // A command never taken, or already answered, is erased as nothing.
    taken_.erase(command);
}

void StationMetrics::zFiled(const std::string& esd) {
    // Z and upload times are instants to report, so they come from the wall clock; latency uses
    // the monotonic one.
    const auto now = clock_.wallNow();
    const std::lock_guard lock(mutex_);
    counts_.esds[esd].lastZ = now;
}

void StationMetrics::uploadAccepted(const std::string& esd) {
    const auto now = clock_.wallNow();
    const std::lock_guard lock(mutex_);
    counts_.esds[esd].lastUpload = now;
}

void StationMetrics::uploadFailed(const std::string& esd, UploadFailure failure) {
    const std::lock_guard lock(mutex_);
    ++counts_.esds[esd].uploadFailures[static_cast<std::size_t>(failure)];
}

MetricsSnapshot StationMetrics::snapshot() const {
    const std::lock_guard lock(mutex_);
    return counts_;
}

}  // namespace seal::station
