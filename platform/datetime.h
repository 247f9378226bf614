#pragma once

// The date-time texts of the system, always in local time:
//   "yyyy-mm-dd hh:mm:ss:zzz"  log lines
//   "hhmmsszzz"                temporary and log file names
//   "yymmddhhmmss"             upload records
//   "yymmddhhmm"               signatures and record names
//   "yyyymmdd"                 report ranges and log folders
//   "ssnnhhddmmyy"             the ESD's clock (seconds, minutes, hours, day, month, year)

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace seal {

enum class DateTimeFormat {
    LogStamp,      // yyyy-mm-dd hh:mm:ss:zzz
    TimeMillis,    // hhmmsszzz
    Seconds12,     // yymmddhhmmss
    Minutes10,     // yymmddhhmm
    Date8,         // yyyymmdd
    EsdClock,      // ssnnhhddmmyy
};

// A local calendar time with milliseconds; the currency of the formats above.
struct LocalDateTime {
    int year = 0;  // four digits
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;

    bool operator==(const LocalDateTime&) const = default;
};

// A calendar day that exists (Gregorian, year 1 on) and a time of day.
bool isValidDate(int year, int month, int day);
bool isValidTime(int hour, int minute, int second);

LocalDateTime toLocal(std::chrono::system_clock::time_point when);
std::chrono::system_clock::time_point fromLocal(const LocalDateTime& local);

std::string formatDateTime(DateTimeFormat format, const LocalDateTime& when);
std::string formatDateTime(DateTimeFormat format, std::chrono::system_clock::time_point when);

// Reads a text of exactly the format's shape; nothing when it has another
// length, a non-digit, or a date or time that does not exist. Two-digit years
// are 2000-2099. Formats without a date part give 2000-01-01.
std::optional<LocalDateTime> parseDateTime(DateTimeFormat format, std::string_view text);

}  // namespace seal
