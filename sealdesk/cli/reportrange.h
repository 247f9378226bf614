#pragma once

// The span a report subcommand is asked for: everything, a Z range, a date
// range, a range of total signature numbers or the open day, read from its
// arguments. Dates are local "yyyy-mm-dd" or "yyyy-mm-ddTHH:MM"; a date alone
// is its first minute as the start and its last minute as the end.

#include <string>

#include "platform/datetime.h"
#include "sealdesk/cli/cliargs.h"

namespace seal::station::cli {

struct ReportRange {
    enum class Kind { All, Z, Date, No, Today };
    Kind kind = Kind::All;
    int fromZ = 1;
    int toZ = 1;
    LocalDateTime fromDate;  // without --date: today's first minute to now
    LocalDateTime toDate;
    long long fromNo = 1;
    long long toNo = 1;
};

// What a subcommand accepts besides --z and --date.
struct RangeChoices {
    bool numbers = false;  // --no FROM TO
    bool today = false;    // --today
};

// Takes at most one of the range options from args; UsageError for two of
// them, a value that does not read, or a date that does not exist.
ReportRange TakeReportRange(Args& args, RangeChoices choices);

// The next positional argument as an ESD serial that may name a record
// folder; UsageError otherwise.
std::string TakeReportSerial(Args& args);

}  // namespace seal::station::cli
