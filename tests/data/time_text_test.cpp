/*
 * Checks RFC 3339 timestamps and calendar dates in both directions, mostly from tables of texts.
 * Accepted and rejected timestamps form two parameterized suites, so each text is reported as a
 * test of its own. Formatted timestamps are fed back to `parse_rfc3339`, which ties the writer to
 * the reader. The daylight saving test sets its time zone through `ScopedTimeZone`, while the
 * other formatting cases pass their offset explicitly.
 */
#include "data/time_text.h"
#include "support/scoped_time_zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tindrel::data {
namespace {

    using namespace std::chrono;
    using namespace date::literals;

    // Offsets are minutes east of UTC, so `-05:00` is -300 and `+14:00` is 840.
    struct ParsedCase {
        char const* text;
        date::year_month_day date;
        int hour;
        int second;
        uint32_t nanosecond;
        int offset_minutes;
    };

    // GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
    // type. Without it, a failing case would be shown as the raw bytes of the struct.
    void PrintTo(ParsedCase const& c, std::ostream* os) { *os << '"' << c.text << '"'; }

    class Rfc3339Accepts : public ::testing::TestWithParam<ParsedCase> { };

    TEST_P(Rfc3339Accepts, keeps_fields_in_the_texts_own_offset)
    {
        auto const& c = GetParam();
        auto parsed = parse_rfc3339(c.text);
        ASSERT_TRUE(parsed) << parsed.error();
        // The fields stay as written and are not converted to UTC: `2024-03-10T23:30:00-05:00`
        // keeps 10 March and hour 23, although in UTC it is already 04:30 on the 11th.
        EXPECT_EQ(parsed->date, c.date);
        EXPECT_EQ(parsed->hour, c.hour);
        EXPECT_EQ(parsed->second, c.second);
        EXPECT_EQ(parsed->nanosecond, c.nanosecond);
        EXPECT_EQ(parsed->offset, minutes(c.offset_minutes));
    }

    // A fraction is scaled to nine digits, so `.5` becomes 500000000, and digits after the ninth
    // are dropped. A lowercase `t` or `z` and a space as separator are accepted. A leap second
    // stays 60 instead of rolling over into the next minute. The offset `-23:59` is 23 times 60
    // plus 59 minutes, negated to -1439.
    INSTANTIATE_TEST_SUITE_P(Texts, Rfc3339Accepts,
        ::testing::Values(ParsedCase { "2024-05-01T09:30:00.123456+02:00", 2024_y / 5 / 1, 9, 0, 123456000, 120 },
            ParsedCase { "2024-03-10T23:30:00-05:00", 2024_y / 3 / 10, 23, 0, 0, -300 },
            ParsedCase { "2024-02-29T00:00:07Z", 2024_y / 2 / 29, 0, 7, 0, 0 },
            ParsedCase { "2024-02-29t00:00:07z", 2024_y / 2 / 29, 0, 7, 0, 0 },
            ParsedCase { "2024-02-29 12:00:00+00:00", 2024_y / 2 / 29, 12, 0, 0, 0 },
            ParsedCase { "2016-12-31T23:59:60Z", 2016_y / 12 / 31, 23, 60, 0, 0 },
            ParsedCase { "2024-01-01T00:00:00.1234567891234-23:59", 2024_y / 1 / 1, 0, 0, 123456789, -1439 },
            ParsedCase { "0000-01-01T00:00:00.5+14:00", 0_y / 1 / 1, 0, 0, 500000000, 840 }));

    struct RejectedCase {
        char const* text;
        char const* error;
    };

    void PrintTo(RejectedCase const& c, std::ostream* os) { *os << '"' << c.text << '"'; }

    class Rfc3339Rejects : public ::testing::TestWithParam<RejectedCase> { };

    TEST_P(Rfc3339Rejects, with_the_parsers_reason)
    {
        auto parsed = parse_rfc3339(GetParam().text);
        ASSERT_FALSE(parsed) << GetParam().text;
        EXPECT_EQ(parsed.error(), GetParam().error);
    }

    // The reason depends on where reading stops. Text that ends while more is required is
    // premature, a wrong character in a fixed position is invalid, and anything after a complete
    // timestamp is trailing. Well-formed numbers can still be out of range: second 61 is refused
    // although 60 is accepted, and offsets stop at 23:59.
    INSTANTIATE_TEST_SUITE_P(Texts, Rfc3339Rejects,
        ::testing::Values(RejectedCase { "", "premature end of input" },
            RejectedCase { "2024-05-01", "premature end of input" },
            RejectedCase { "2024-05-01T09:30:00", "premature end of input" },
            RejectedCase { "2024-05-01T09:30:00.", "premature end of input" },
            RejectedCase { "not a time", "input contains invalid characters" },
            RejectedCase { "2024-5-01T09:30:00Z", "input contains invalid characters" },
            RejectedCase { "2024-05-01T09:30:00+0200", "input contains invalid characters" },
            RejectedCase { "2024-05-01T09:30:00.+02:00", "input contains invalid characters" },
            RejectedCase { "2024-05-01T09:30+02:00", "input contains invalid characters" },
            RejectedCase { "2024-05-01T09:30:00Z ", "trailing input" },
            RejectedCase { "2024-05-01T09:30:00+02:00:00", "trailing input" },
            RejectedCase { "2024-13-01T09:30:00Z", "input is out of range" },
            RejectedCase { "2023-02-29T09:30:00Z", "input is out of range" },
            RejectedCase { "2024-04-31T09:30:00Z", "input is out of range" },
            RejectedCase { "2024-05-01T24:00:00Z", "input is out of range" },
            RejectedCase { "2024-05-01T09:60:00Z", "input is out of range" },
            RejectedCase { "2024-05-01T09:30:61Z", "input is out of range" },
            RejectedCase { "2024-05-01T09:30:00+24:00", "input is out of range" },
            RejectedCase { "2024-05-01T09:30:00+02:60", "input is out of range" }));

    // Adding nanoseconds to a day gives an instant with nanosecond precision, so the table can
    // state each time of day in UTC.
    date::sys_time<nanoseconds> utc(date::sys_days day, nanoseconds time_of_day) { return day + time_of_day; }

    TEST(Rfc3339Format, writes_local_fields_fraction_and_numeric_offset)
    {
        // The fraction takes the shortest of no, three, six or nine digits that loses nothing:
        // 500ms gives `.500`, 10us gives `.000010` and 1ns needs all nine. A zero offset is
        // written as `+00:00`, not `Z`. In the last case, midnight minus 570 minutes is 14:30 on
        // the previous day, and so in the previous year.
        struct Case {
            date::sys_time<nanoseconds> instant;
            int offset_minutes;
            char const* expected;
        } cases[] = {
            { utc(2024_y / 5 / 1, 7h + 30min + 123456us), 120, "2024-05-01T09:30:00.123456+02:00" },
            { utc(2024_y / 5 / 1, 7h + 30min), 120, "2024-05-01T09:30:00+02:00" },
            { utc(2024_y / 5 / 1, 7h + 30min + 500ms), 0, "2024-05-01T07:30:00.500+00:00" },
            { utc(2024_y / 5 / 1, 7h + 30min + 1ns), 0, "2024-05-01T07:30:00.000000001+00:00" },
            { utc(2024_y / 5 / 1, 7h + 30min + 10us), 0, "2024-05-01T07:30:00.000010+00:00" },
            // The local date is the offset's, not UTC's.
            { utc(2024_y / 3 / 11, 4h + 30min), -300, "2024-03-10T23:30:00-05:00" },
            { utc(2024_y / 3 / 10, 23h + 30min), 330, "2024-03-11T05:00:00+05:30" },
            { utc(2024_y / 1 / 1, 0h), -570, "2023-12-31T14:30:00-09:30" },
        };
        for (auto const& c : cases) {
            auto text = format_rfc3339(c.instant, minutes(c.offset_minutes));
            EXPECT_EQ(text, c.expected);
            // The text has to be readable by the parser and give back the same offset, including
            // negative ones and those with half hours.
            auto parsed = parse_rfc3339(text);
            ASSERT_TRUE(parsed) << text;
            EXPECT_EQ(parsed->offset, minutes(c.offset_minutes));
        }
    }

    TEST(Rfc3339Format, local_offset_follows_daylight_saving_at_each_instant)
    {
        testing::ScopedTimeZone zone("America/New_York");
        // New York moves its clocks forward at 07:00 UTC on this day. The two instants are 750 ms
        // apart, yet the local time jumps from 01:59:59.250 to 03:00 and the offset from -5 to -4
        // hours, so the offset must be looked up for the instant being written.
        auto before = system_clock::time_point(utc(2024_y / 3 / 10, 6h + 59min + 59s + 250ms).time_since_epoch());
        auto after = system_clock::time_point(utc(2024_y / 3 / 10, 7h).time_since_epoch());
        EXPECT_EQ(format_local_rfc3339(before), "2024-03-10T01:59:59.250-05:00");
        EXPECT_EQ(format_local_rfc3339(after), "2024-03-10T03:00:00-04:00");
    }

    TEST(CalendarDate, parses_only_the_fixed_width_form)
    {
        EXPECT_EQ(parse_calendar_date("2024-02-29"), date::sys_days(2024_y / 2 / 29));
        EXPECT_EQ(parse_calendar_date("0000-01-01"), date::sys_days(0_y / 1 / 1));
        // Year, month and day need four, two and two digits with hyphens between them, and leading
        // spaces are not skipped. A full timestamp starts with a valid date, so it is refused only
        // for what follows.
        struct Case {
            char const* text;
            char const* error;
        } rejected[] = {
            { "", "premature end of input" },
            { "2024-02", "premature end of input" },
            { "2023-02-29", "input is out of range" },
            { "2024-00-10", "input is out of range" },
            { "2024-2-29", "input contains invalid characters" },
            { "24-02-29", "input contains invalid characters" },
            { "2024/02/29", "input contains invalid characters" },
            { " 2024-02-29", "input contains invalid characters" },
            { "2024-02-29T00:00:00Z", "trailing input" },
        };
        for (auto const& c : rejected) {
            auto parsed = parse_calendar_date(c.text);
            ASSERT_FALSE(parsed) << c.text;
            EXPECT_EQ(parsed.error(), c.error) << c.text;
        }
    }

    TEST(CalendarDate, writes_and_steps_days_across_month_year_and_calendar_ends)
    {
        EXPECT_EQ(format_calendar_date(2024_y / 3 / 5), "2024-03-05");
        EXPECT_EQ(format_calendar_date(7_y / 1 / 1), "0007-01-01");
        EXPECT_EQ(format_calendar_date(9999_y / 12 / 31), "9999-12-31");
        // The sign comes in front of the four padded digits and does not take the place of one.
        EXPECT_EQ(format_calendar_date(date::year { -1 } / 12 / 31), "-0001-12-31");
        EXPECT_EQ(next_day(2023_y / 12 / 31), date::sys_days(2024_y / 1 / 1));
        EXPECT_EQ(next_day(2024_y / 2 / 28), date::sys_days(2024_y / 2 / 29));
        EXPECT_EQ(previous_day(2024_y / 1 / 1), date::sys_days(2023_y / 12 / 31));
        EXPECT_EQ(previous_day(2023_y / 3 / 1), date::sys_days(2023_y / 2 / 28));
        // Beyond the range of `date::year` there is no day to answer, so stepping past either end
        // gives an empty result instead of wrapping round to the other.
        EXPECT_EQ(next_day(date::year::max() / 12 / 31), std::nullopt);
        EXPECT_EQ(previous_day(date::year::min() / 1 / 1), std::nullopt);
    }

} // namespace
} // namespace tindrel::data
