/*
 * Checks how an instant is written as local RFC 3339 text: the wall time of the current zone, its
 * offset at that instant, and a fraction only as long as needed. Instants are built in UTC and
 * formatted under a zone set for the test, so the result does not depend on the machine's own
 * zone. The second test covers sessions that span a change of the clocks, where start and end need
 * different offsets.
 */
#include "data/time_text.h"

#include "support/scoped_time_zone.h"

#include <date/date.h>
#include <gtest/gtest.h>

namespace tindrel::data {
namespace {

    using namespace std::chrono;
    using namespace date::literals;
    using testing::ScopedTimeZone;

    // Adds a time of day to a UTC date. The cast is needed where the system clock ticks more
    // coarsely than nanoseconds; on such a clock the 7 ns case would be cut to zero and its
    // expected text would not match.
    std::chrono::system_clock::time_point utc(date::sys_days day, nanoseconds time_of_day)
    {
        return std::chrono::system_clock::time_point(duration_cast<system_clock::duration>(day.time_since_epoch() + time_of_day));
    }

    struct Case {
        char const* zone;
        std::chrono::system_clock::time_point instant;
        char const* expected;
    };

    TEST(SessionTime, writes_local_time_with_its_offset_and_the_shortest_exact_fraction)
    {
        Case const cases[] = {
            // Fractions: none when zero, else 3, 6 or 9 digits.
            { "Europe/Berlin", utc(2024_y / date::January / 15, 12h), "2024-01-15T13:00:00+01:00" },
            { "Europe/Berlin", utc(2024_y / date::January / 15, 12h + 500ms), "2024-01-15T13:00:00.500+01:00" },
            { "Europe/Berlin", utc(2024_y / date::May / 1, 7h + 30min + 123456us), "2024-05-01T09:30:00.123456+02:00" },
            { "Europe/Berlin", utc(2024_y / date::May / 1, 7h + 30min + 1us), "2024-05-01T09:30:00.000001+02:00" },
            { "Europe/Berlin", utc(2024_y / date::May / 1, 7h + 30min + 7ns), "2024-05-01T09:30:00.000000007+02:00" },
            { "Europe/Berlin", utc(2024_y / date::May / 1, 7h + 30min + 123456789ns),
                "2024-05-01T09:30:00.123456789+02:00" },
            // Offsets west of UTC, with minutes, and UTC itself (never "Z").
            { "America/New_York", utc(2024_y / date::January / 15, 14h + 30min), "2024-01-15T09:30:00-05:00" },
            { "America/St_Johns", utc(2024_y / date::January / 15, 12h), "2024-01-15T08:30:00-03:30" },
            { "Asia/Kolkata", utc(2024_y / date::January / 15, 12h), "2024-01-15T17:30:00+05:30" },
            { "UTC", utc(2024_y / date::January / 15, 12h), "2024-01-15T12:00:00+00:00" },
            // The local date differs from the UTC date.
            { "America/New_York", utc(2024_y / date::January / 1, 2h), "2023-12-31T21:00:00-05:00" },
            // Before the epoch the fraction still counts forward from the whole second below.
            { "UTC", utc(1970_y / date::January / 1, -500ms), "1969-12-31T23:59:59.500+00:00" },
        };
        for (auto const& test : cases) {
            // Declared inside the loop so that each case is formatted under its own zone.
            ScopedTimeZone zone(test.zone);
            EXPECT_EQ(format_local_rfc3339(test.instant), test.expected) << test.zone;
        }
    }

    TEST(SessionTime, start_and_end_carry_their_own_offset_across_daylight_saving_changes)
    {
        ScopedTimeZone zone("Europe/Berlin");
        // Spring forward on 31 March 2024 at 02:00 local time.
        std::chrono::system_clock::time_point const spring_end = utc(2024_y / date::March / 31, 1h + 10min);
        // The clocks change at 01:00 UTC, so 01:10 UTC is already summer time and reads 03:10.
        EXPECT_EQ(format_local_rfc3339(spring_end), "2024-03-31T03:10:00+02:00");
        // 1500 seconds earlier is 00:45 UTC, still winter time. The two wall times look 85 minutes
        // apart; only with their offsets do they give the true 25.
        EXPECT_EQ(format_local_rfc3339(spring_end - 1500s), "2024-03-31T01:45:00+01:00");
        // Fall back on 27 October 2024 at 03:00 local time: the hour 02:xx happens twice.
        std::chrono::system_clock::time_point const autumn_end = utc(2024_y / date::October / 27, 1h + 10min);
        EXPECT_EQ(format_local_rfc3339(autumn_end), "2024-10-27T02:10:00+01:00");
        // Here the start reads 02:45 and the end 02:10, so the wall times alone would put the end
        // first. The offsets restore the order: 00:45 UTC comes before 01:10 UTC.
        EXPECT_EQ(format_local_rfc3339(autumn_end - 1500s), "2024-10-27T02:45:00+02:00");
    }

} // namespace
} // namespace tindrel::data
