/*
 * Writes a row a document owes to the station's database, retrying while the database refuses it.
 * One try comes at once; the rest follow a pause each until kOwedRowPatience has passed since the
 * first try. A false result and an exception count alike. The log speaks only at the first failure
 * and at the final success or give-up.
 */
#include "sealdesk/road/owedrows.h"

#include <exception>

#include "common/pubfunc.h"

namespace seal::station {
namespace {

// With 60 s of patience this allows at most about 240 tries after the first, fewer when the writes
// themselves are slow.
constexpr std::chrono::milliseconds kRetryPause{250};

// An exception becomes false, and its message goes into error, which only the first log line
// reads.
bool tryWrite(TDataMod& data, const std::function<bool(TDataMod&)>& write, std::string& error) {
    try {
        return write(data);
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
}

}  // namespace

bool WriteOwedRow(const TOwedRows& rows, const std::string& what, const std::function<bool(TDataMod&)>& write) {
    Clock& clock = rows.clock;
    const auto start = clock.now();
    std::string error;
    if (tryWrite(rows.data, write, error)) {
        return true;
    }
    LogLine("The station's database did not take " + what + (error.empty() ? "" : " (" + error + ")") +
            "; it is tried again");
    // The patience counts from the first try, so time spent in slow writes uses it up as well.
    while (clock.now() - start < kOwedRowPatience) {
        // A stop asked during the pause ends the wait at once with false, without the final log
        // line.
        if (!SleepUnlessStopped(clock, kRetryPause, rows.stop)) {
            return false;
        }
        if (tryWrite(rows.data, write, error)) {
            const auto waited = std::chrono::duration_cast<std::chrono::seconds>(clock.now() - start).count();
            LogLine(what + " written after waiting " + std::to_string(waited) + " s for the station's database");
            return true;
        }
    }
    LogLine("The station's database still does not take " + what + "; the document is held");
    return false;
}

}  // namespace seal::station
