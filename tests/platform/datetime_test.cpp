/*
 * Tests the date and time shapes formatDateTime writes and parseDateTime reads, all against one
 * sample local time. It checks the exact texts, the round trip from text and back, the texts
 * parsing must refuse, and the round trip from local time and back.
 */
#include "platform/datetime.h"

#include <gtest/gtest.h>

namespace seal {
namespace {

// Fields in order are year, month, day, hour, minute, second and milliseconds. For example, 32 ms
// is written "032" in LogStamp and TimeMillis, and EsdClock writes the same time from second down
// to year.
const LocalDateTime kSample{2024, 3, 9, 7, 5, 4, 32};

TEST(DateTimeTest, FormatsEveryShape) {
    struct Case {
        DateTimeFormat format;
        const char* text;
    } cases[] = {
        {DateTimeFormat::LogStamp, "2024-03-09 07:05:04:032"},
        {DateTimeFormat::TimeMillis, "070504032"},
        {DateTimeFormat::Seconds12, "240309070504"},
        {DateTimeFormat::Minutes10, "2403090705"},
        {DateTimeFormat::Date8, "20240309"},
        {DateTimeFormat::EsdClock, "040507090324"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatDateTime(c.format, kSample), c.text);
    }
}

TEST(DateTimeTest, ParsesWhatItFormats) {
    for (auto format : {DateTimeFormat::LogStamp, DateTimeFormat::Seconds12, DateTimeFormat::Minutes10,
                        DateTimeFormat::Date8, DateTimeFormat::EsdClock}) {
        const auto text = formatDateTime(format, kSample);
        const auto parsed = parseDateTime(format, text);
        ASSERT_TRUE(parsed) << text;
        // The reformatted text is compared rather than the parsed value, because shapes such as
        // Date8 drop the time of day.
        EXPECT_EQ(formatDateTime(format, *parsed), text);
    }
}

TEST(DateTimeTest, RefusesMalformedOrImpossibleTexts) {
    struct Case {
        DateTimeFormat format;
        const char* text;
    } cases[] = {
        {DateTimeFormat::Minutes10, "240309070"},     // short
        {DateTimeFormat::Minutes10, "24030907051"},   // long
        {DateTimeFormat::Minutes10, "2403x90705"},    // not a digit
        {DateTimeFormat::Minutes10, "2413090705"},    // month 13
        {DateTimeFormat::Minutes10, "2302290705"},    // 29 February of a common year
        {DateTimeFormat::Date8, "20240000"},          // month and day 0
        {DateTimeFormat::EsdClock, "600507090324"},   // second 60
        {DateTimeFormat::LogStamp, "2024-03-09 07:05:04.032"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(parseDateTime(c.format, c.text)) << c.text;
    }
    // 2024 is a leap year, so the 29 February refused for 2023 above is accepted here.
    EXPECT_TRUE(parseDateTime(DateTimeFormat::Date8, "20240229"));
}

TEST(DateTimeTest, LocalRoundTripKeepsMilliseconds) {
    const auto when = fromLocal(kSample);
    // Equality of the whole value shows the 32 ms survive the conversion.
    EXPECT_EQ(toLocal(when), kSample);
}

}  // namespace
}  // namespace seal
