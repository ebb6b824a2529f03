#pragma once

#include "framework/result.h"

#include <date/date.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tindrel::data {

// An RFC 3339 time as written: the wall-clock fields in its own offset, and that offset.
// The date and hour are the text's own, never converted to another zone.
struct OffsetDateTime {
    date::year_month_day date;
    uint8_t hour { 0 };
    uint8_t minute { 0 };
    uint8_t second { 0 }; // 60 for a leap second
    uint32_t nanosecond { 0 };
    std::chrono::minutes offset { 0 };
};

// RFC 3339 date and time with offset ("Z" or "+hh:mm"/"-hh:mm"; "T", "t" or a space between date and time;
// any number of fraction digits, the first nine kept). Errors are the parser's own texts.
Result<OffsetDateTime> parse_rfc3339(std::string_view text);

// RFC 3339 with a numeric offset, never "Z": the fraction only when not zero, in 3, 6 or 9 digits.
std::string format_rfc3339(date::sys_time<std::chrono::nanoseconds> instant, std::chrono::minutes offset);

// The same, with the offset the machine's local zone has at that instant.
std::string format_local_rfc3339(std::chrono::system_clock::time_point instant);

// A calendar date written "%Y-%m-%d": four-digit year, two-digit month and day. The fixed widths keep
// the text order of stored dates equal to calendar order, which the summaries rely on.
Result<date::sys_days> parse_calendar_date(std::string_view text);
std::string format_calendar_date(date::sys_days day);

// One day forward or back; nothing beyond the calendar's range.
std::optional<date::sys_days> next_day(date::sys_days day);
std::optional<date::sys_days> previous_day(date::sys_days day);

} // namespace tindrel::data
