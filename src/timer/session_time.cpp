#include "timer/session_time.h"

#include <date/date.h>

#include <cstdio>
#include <ctime>

namespace tindrel::timer {

namespace {

    using std::chrono::nanoseconds;
    using std::chrono::seconds;

    // The zone's offset at the instant, in whole minutes. An offset with leftover seconds (old local
    // mean times) cannot be written in RFC 3339; it is rounded to the nearest minute.
    long offset_minutes_at(date::sys_seconds instant)
    {
        // Follow the current TZ, which the C library otherwise reads only once.
        ::tzset();
        std::time_t const time = instant.time_since_epoch().count();
        std::tm local {};
        if (::localtime_r(&time, &local) == nullptr)
            return 0;
        long const offset = local.tm_gmtoff;
        return offset >= 0 ? (offset + 30) / 60 : -((-offset + 30) / 60);
    }

    std::string fraction_of(nanoseconds within_second)
    {
        long long const nanos = within_second.count();
        char digits[32];
        if (nanos == 0)
            return {};
        if (nanos % 1'000'000 == 0)
            std::snprintf(digits, sizeof digits, ".%03lld", nanos / 1'000'000);
        else if (nanos % 1'000 == 0)
            std::snprintf(digits, sizeof digits, ".%06lld", nanos / 1'000);
        else
            std::snprintf(digits, sizeof digits, ".%09lld", nanos);
        return digits;
    }

} // namespace

std::string format_local_rfc3339(WallInstant instant)
{
    auto const exact = std::chrono::time_point_cast<nanoseconds>(instant);
    auto const whole = date::floor<seconds>(exact);
    long const offset = offset_minutes_at(whole);

    auto const local = date::local_seconds { whole.time_since_epoch() + std::chrono::minutes(offset) };
    std::string text = date::format("%FT%T", local);
    text += fraction_of(exact - whole);

    char zone[32];
    long const magnitude = offset < 0 ? -offset : offset;
    std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    text += zone;
    return text;
}

} // namespace tindrel::timer
