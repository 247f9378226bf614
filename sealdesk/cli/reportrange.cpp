/*
 * Turns a report subcommand's range options into a ReportRange and reads its ESD serial.
 * TakeReportRange starts from today's first minute to now. Each of --z and --date, and --no and
 * --today where the choices allow them, sets the kind, and more than one is refused. Helpers read
 * each value and throw UsageError for one that does not read.
 */
#include "sealdesk/cli/reportrange.h"

#include <chrono>

#include "common/erulefiles.h"

namespace seal::station::cli {
namespace {

int zNumber(const std::string& text) {
    const auto z = ReadInteger(text);
    // A negative number is refused as well as one that does not read.
    if (!z || *z < 0) {
        throw UsageError("'" + text + "' is not a Z number");
    }
    return *z;
}

long long signatureNumber(const std::string& text) {
    const auto number = ReadInteger(text);
    if (!number || *number < 0) {
        throw UsageError("'" + text + "' is not a signature number");
    }
    return *number;
}

// "yyyy-mm-dd" or "yyyy-mm-ddTHH:MM".
LocalDateTime reportDate(const std::string& text, bool end) {
    const auto fail = [&]() -> LocalDateTime {
        throw UsageError("'" + text + "' is not a date as yyyy-mm-dd or yyyy-mm-ddTHH:MM");
    };
    // The length is checked before text[4] and text[7] are read, so a short text is never indexed
    // past its end. Ten characters is a date alone; sixteen is a date with a time.
    if ((text.size() != 10 && text.size() != 16) || text[4] != '-' || text[7] != '-') {
        return fail();
    }
    // The dashes are dropped to form yyyymmdd, which the Date8 parse checks, so a day that does
    // not exist fails.
    const auto day = parseDateTime(DateTimeFormat::Date8, text.substr(0, 4) + text.substr(5, 2) + text.substr(8, 2));
    if (!day) {
        return fail();
    }
    LocalDateTime when = *day;
    if (text.size() == 10) {
        // A date alone starts at 00:00 when it is the start and ends at 23:59 when it is the end.
        when.hour = end ? 23 : 0;
        when.minute = end ? 59 : 0;
        return when;
    }
    if (text[10] != 'T' || text[13] != ':') {
        return fail();
    }
    const auto hour = ReadInteger(text.substr(11, 2));
    const auto minute = ReadInteger(text.substr(14, 2));
    // A '+' in the first place of the hour or minute is refused even when ReadInteger would read
    // it. The hour and minute must also form a valid time.
    if (!hour || !minute || text[11] == '+' || text[14] == '+' || !isValidTime(*hour, *minute, 0)) {
        return fail();
    }
    when.hour = *hour;
    when.minute = *minute;
    return when;
}

}  // namespace

ReportRange TakeReportRange(Args& args, RangeChoices choices) {
    ReportRange range;
    range.toDate = toLocal(std::chrono::system_clock::now());
    range.fromDate = range.toDate;
    range.fromDate.hour = range.fromDate.minute = range.fromDate.second = range.fromDate.millisecond = 0;

    // Each option found counts once. With two or more, the last one's kind would win, so the count
    // refuses them instead.
    int chosen = 0;
    if (const auto z = args.optionPair("--z")) {
        ++chosen;
        range.kind = ReportRange::Kind::Z;
        range.fromZ = zNumber(z->first);
        range.toZ = zNumber(z->second);
    }
    if (const auto dates = args.optionPair("--date")) {
        ++chosen;
        range.kind = ReportRange::Kind::Date;
        range.fromDate = reportDate(dates->first, false);
        range.toDate = reportDate(dates->second, true);
    }
    if (choices.numbers) {
        if (const auto numbers = args.optionPair("--no")) {
            ++chosen;
            range.kind = ReportRange::Kind::No;
            range.fromNo = signatureNumber(numbers->first);
            range.toNo = signatureNumber(numbers->second);
        }
    }
    if (choices.today && args.flag("--today")) {
        ++chosen;
        range.kind = ReportRange::Kind::Today;
    }
    if (chosen > 1) {
        throw UsageError("give one range at most");
    }
    return range;
}

std::string TakeReportSerial(Args& args) {
    std::string serial = args.take("SERIAL");
    if (!IsSafeRecordComponent(serial)) {
        throw UsageError("'" + serial + "' is not an ESD serial");
    }
    return serial;
}

}  // namespace seal::station::cli
