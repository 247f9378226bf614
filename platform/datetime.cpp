/*
 * Turns local date-times into the fixed-width texts of each DateTimeFormat and back. Both
 * directions walk the same static Layout for the format. formatDateTime zero-pads each field to
 * its width and copies literal separators. parseDateTime reads exactly that many digits per field,
 * matches each separator, then rejects leftovers and dates or times that do not exist. toLocal and
 * fromLocal convert between system_clock and local calendar time through localtime_r and mktime.
 */
#include "platform/datetime.h"

#include <array>
#include <cstdio>
#include <ctime>

namespace seal {
namespace {

// items has room for 13 entries, the length of the log stamp; only the first count are read, so
// shorter formats leave the rest unused.
struct Layout {
    // Each field: which part of the date-time, how many digits; 0 width marks
    // a literal separator character in `literal`.
    enum class Field { Year4, Year2, Month, Day, Hour, Minute, Second, Milli, Literal };
    struct Item {
        Field field;
        int width;
        char literal;
    };
    std::array<Item, 13> items;
    std::size_t count;
};

using F = Layout::Field;

const Layout& layoutOf(DateTimeFormat format) {
    static const Layout logStamp{{{{F::Year4, 4, 0}, {F::Literal, 1, '-'}, {F::Month, 2, 0}, {F::Literal, 1, '-'},
                                   {F::Day, 2, 0}, {F::Literal, 1, ' '}, {F::Hour, 2, 0}, {F::Literal, 1, ':'},
                                   {F::Minute, 2, 0}, {F::Literal, 1, ':'}, {F::Second, 2, 0}, {F::Literal, 1, ':'},
                                   {F::Milli, 3, 0}}},
                                 13};
    static const Layout timeMillis{{{{F::Hour, 2, 0}, {F::Minute, 2, 0}, {F::Second, 2, 0}, {F::Milli, 3, 0}}}, 4};
    static const Layout seconds12{
        {{{F::Year2, 2, 0}, {F::Month, 2, 0}, {F::Day, 2, 0}, {F::Hour, 2, 0}, {F::Minute, 2, 0}, {F::Second, 2, 0}}},
        6};
    static const Layout minutes10{
        {{{F::Year2, 2, 0}, {F::Month, 2, 0}, {F::Day, 2, 0}, {F::Hour, 2, 0}, {F::Minute, 2, 0}}}, 5};
    static const Layout date8{{{{F::Year4, 4, 0}, {F::Month, 2, 0}, {F::Day, 2, 0}}}, 3};
    static const Layout esdClock{
        {{{F::Second, 2, 0}, {F::Minute, 2, 0}, {F::Hour, 2, 0}, {F::Day, 2, 0}, {F::Month, 2, 0}, {F::Year2, 2, 0}}},
        6};
    switch (format) {
        case DateTimeFormat::LogStamp: return logStamp;
        case DateTimeFormat::TimeMillis: return timeMillis;
        case DateTimeFormat::Seconds12: return seconds12;
        case DateTimeFormat::Minutes10: return minutes10;
        case DateTimeFormat::Date8: return date8;
        case DateTimeFormat::EsdClock: return esdClock;
    }
    // Reached only for a value outside the enum; it gets the log stamp layout.
    return logStamp;
}

int* fieldOf(LocalDateTime& when, F field) {
    switch (field) {
        case F::Year4:
        // Both year widths point at the same four-digit year: formatting keeps its last two
        // digits, and parsing adds 2000.
        case F::Year2: return &when.year;
        case F::Month: return &when.month;
        case F::Day: return &when.day;
        case F::Hour: return &when.hour;
        case F::Minute: return &when.minute;
        case F::Second: return &when.second;
        case F::Milli: return &when.millisecond;
        case F::Literal: return nullptr;
    }
    return nullptr;
}

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
    static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : days[static_cast<std::size_t>(month - 1)];
}

}  // namespace

bool isValidDate(int year, int month, int day) {
    // The month is range-checked before daysInMonth runs, because that function indexes its table
    // with month - 1; the && order keeps a month of 0 or 13 from reading outside the table.
    return year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

bool isValidTime(int hour, int minute, int second) {
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

LocalDateTime toLocal(std::chrono::system_clock::time_point when) {
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    // Millisecond division truncates toward zero, so times before the epoch are shifted: -1500 ms
    // gives seconds -1 and rest -500, corrected to seconds -2 and rest 500.
    long long rest = millis % 1000;
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
    std::tm tm{};
    localtime_r(&seconds, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(rest)};
}

std::chrono::system_clock::time_point fromLocal(const LocalDateTime& local) {
    std::tm tm{};
    tm.tm_year = local.year - 1900;
    tm.tm_mon = local.month - 1;
    tm.tm_mday = local.day;
    tm.tm_hour = local.hour;
    tm.tm_min = local.minute;
    tm.tm_sec = local.second;
    // -1 lets mktime decide whether daylight saving time applies to that local time.
    tm.tm_isdst = -1;
    const std::time_t seconds = mktime(&tm);
    return std::chrono::system_clock::from_time_t(seconds) + std::chrono::milliseconds(local.millisecond);
}

std::string formatDateTime(DateTimeFormat format, const LocalDateTime& when) {
    const Layout& layout = layoutOf(format);
    LocalDateTime copy = when;
    std::string text;
    for (std::size_t i = 0; i < layout.count; ++i) {
        const auto& item = layout.items[i];
        if (item.field == F::Literal) {
            text.push_back(item.literal);
            continue;
        }
        int value = *fieldOf(copy, item.field);
        // The year 2024 is written as "24".
        if (item.field == F::Year2) {
            value %= 100;
        }
        std::array<char, 8> digits{};
        // The width comes from the layout, so "%0*d" pads 7 minutes to "07" and 5 milliseconds to
        // "005".
        std::snprintf(digits.data(), digits.size(), "%0*d", item.width, value);
        text.append(digits.data());
    }
    return text;
}

std::string formatDateTime(DateTimeFormat format, std::chrono::system_clock::time_point when) {
    return formatDateTime(format, toLocal(when));
}

std::optional<LocalDateTime> parseDateTime(DateTimeFormat format, std::string_view text) {
    const Layout& layout = layoutOf(format);
    // These defaults stay in place for fields the format lacks, so a time-only text still passes
    // the date check as 2000-01-01.
    LocalDateTime when{2000, 1, 1, 0, 0, 0, 0};
    std::size_t pos = 0;
    for (std::size_t i = 0; i < layout.count; ++i) {
        const auto& item = layout.items[i];
        const auto width = static_cast<std::size_t>(item.width);
        // Checked before any character is read, so a text that is too short fails here instead of
        // reading past its end.
        if (pos + width > text.size()) {
            return std::nullopt;
        }
        if (item.field == F::Literal) {
            if (text[pos] != item.literal) {
                return std::nullopt;
            }
            ++pos;
            continue;
        }
        int value = 0;
        for (std::size_t k = 0; k < width; ++k) {
            const char c = text[pos + k];
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
            value = value * 10 + (c - '0');
        }
        *fieldOf(when, item.field) = item.field == F::Year2 ? 2000 + value : value;
        pos += width;
    }
    // Trailing characters are refused, and so are impossible values: Seconds12 "240229120000" is
    // accepted (2024 is a leap year), but "230229120000" is not.
    if (pos != text.size() || !isValidDate(when.year, when.month, when.day) ||
        !isValidTime(when.hour, when.minute, when.second)) {
        return std::nullopt;
    }
    return when;
}

}  // namespace seal
