/*
 * Turns RFC 3339 times and calendar dates from text into the date library's values and back.
 * Parsing runs through a Scanner that keeps a position and the first error, so a parse function
 * calls its steps in the order of the text and looks at the error once at the end. Times and plain
 * dates share scan_date for the date part. Writing a local time first finds the machine's offset,
 * then hands over to format_rfc3339. The day steps stop at the limits of the library's year type.
 */
#include "data/time_text.h"

#include <cstdio>
#include <ctime>

namespace tindrel::data {

namespace {

    constexpr std::string_view PREMATURE_END = "premature end of input";
    constexpr std::string_view INVALID_CHARACTERS = "input contains invalid characters";
    constexpr std::string_view TRAILING_INPUT = "trailing input";
    constexpr std::string_view OUT_OF_RANGE = "input is out of range";

    constexpr date::sys_days FIRST_DAY { date::year::min() / date::January / 1 };
    constexpr date::sys_days LAST_DAY { date::year::max() / date::December / 31 };

    bool is_digit(char c) { return c >= '0' && c <= '9'; }

    // Reads fixed-width text left to right; the first failure is kept and stops everything after it.
    class Scanner {
    public:
        explicit Scanner(std::string_view text)
            : m_text(text)
        {
        }

        // Takes exactly count digits, with no sign or space allowed, and answers 0 on failure.
        // That 0 looks like a real value, so the result means nothing until error() has been
        // checked.
        unsigned digits(size_t count)
        {
            unsigned value = 0;
            for (size_t i = 0; i < count; ++i) {
                if (!available())
                    return 0;
                char c = m_text[m_position];
                if (!is_digit(c))
                    return fail(INVALID_CHARACTERS), 0;
                value = value * 10 + static_cast<unsigned>(c - '0');
                ++m_position;
            }
            return value;
        }

        void literal(char expected) { one_of(std::string_view(&expected, 1)); }

        // Consumes one of the given characters and answers it; 0 on failure.
        char one_of(std::string_view allowed)
        {
            if (!available())
                return 0;
            char c = m_text[m_position];
            if (allowed.find(c) == std::string_view::npos)
                return fail(INVALID_CHARACTERS), 0;
            ++m_position;
            return c;
        }

        // One or more digits after the decimal point; digits beyond nanoseconds are read and dropped.
        uint32_t fraction_nanoseconds()
        {
            if (!available())
                return 0;
            if (!is_digit(m_text[m_position]))
                return fail(INVALID_CHARACTERS), 0;
            uint32_t nanos = 0;
            int kept = 0;
            while (m_position < m_text.size() && is_digit(m_text[m_position])) {
                // Nine digits reach at most 999,999,999, which fits 32 bits; later ones are cut
                // off, not rounded.
                if (kept < 9) {
                    nanos = nanos * 10 + static_cast<uint32_t>(m_text[m_position] - '0');
                    ++kept;
                }
                ++m_position;
            }
            // Scales a short fraction up to nanoseconds: ".5" gives 5 with one digit kept, and
            // eight more steps of ten make it 500,000,000.
            for (; kept < 9; ++kept)
                nanos *= 10;
            return nanos;
        }

        bool at(char c) const { return !m_error && m_position < m_text.size() && m_text[m_position] == c; }
        // Has no bounds check, so it may only follow an at() that answered true.
        void skip() { ++m_position; }

        void out_of_range_unless(bool in_range)
        {
            if (!in_range)
                fail(OUT_OF_RANGE);
        }

        void finish()
        {
            if (!m_error && m_position != m_text.size())
                fail(TRAILING_INPUT);
        }

        std::optional<std::string_view> error() const { return m_error; }

    private:
        // digits, one_of and fraction_nanoseconds ask this before touching the text, so after an
        // error they return without moving.
        bool available()
        {
            if (m_error)
                return false;
            if (m_position >= m_text.size()) {
                fail(PREMATURE_END);
                return false;
            }
            return true;
        }

        void fail(std::string_view error)
        {
            if (!m_error)
                m_error = error;
        }

        std::string_view m_text;
        size_t m_position { 0 };
        // Views one of the constants above, so the error stays valid after the scanner is gone.
        std::optional<std::string_view> m_error;
    };

    // "YYYY-MM-DD"; the calendar itself (month lengths, leap years) is the date library's.
    date::year_month_day scan_date(Scanner& scanner)
    {
        auto year = static_cast<int>(scanner.digits(4));
        scanner.literal('-');
        auto month = scanner.digits(2);
        scanner.literal('-');
        auto day = scanner.digits(2);
        // Building the value checks nothing: "2023-02-29" scans without error, and ok() then turns
        // it into an out-of-range error.
        date::year_month_day ymd { date::year { year }, date::month { month }, date::day { day } };
        if (!scanner.error())
            scanner.out_of_range_unless(ymd.ok());
        return ymd;
    }

    std::string two_digits(long value)
    {
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "%02ld", value);
        return buffer;
    }

} // namespace

Result<OffsetDateTime> parse_rfc3339(std::string_view text)
{
    Scanner scanner(text);
    OffsetDateTime parsed;
    parsed.date = scan_date(scanner);
    scanner.one_of("Tt ");
    parsed.hour = static_cast<uint8_t>(scanner.digits(2));
    scanner.literal(':');
    parsed.minute = static_cast<uint8_t>(scanner.digits(2));
    scanner.literal(':');
    parsed.second = static_cast<uint8_t>(scanner.digits(2));
    // Second 60 is let through in any minute, not just at the end of a day. Two-digit fields reach
    // at most 99, so the narrowing above loses nothing.
    if (!scanner.error())
        scanner.out_of_range_unless(parsed.hour <= 23 && parsed.minute <= 59 && parsed.second <= 60);
    if (scanner.at('.')) {
        scanner.skip();
        parsed.nanosecond = scanner.fraction_nanoseconds();
    }
    char zone = scanner.one_of("Zz+-");
    // "Z" leaves the offset at zero. For "-05:30" the sum is 5 * 60 + 30 = 330 minutes, negated
    // afterwards to -330.
    if (zone == '+' || zone == '-') {
        auto hours = scanner.digits(2);
        scanner.literal(':');
        auto minutes = scanner.digits(2);
        if (!scanner.error())
            scanner.out_of_range_unless(hours <= 23 && minutes <= 59);
        parsed.offset = std::chrono::minutes { static_cast<int>(hours * 60 + minutes) };
        if (zone == '-')
            parsed.offset = -parsed.offset;
    }
    scanner.finish();
    if (auto error = scanner.error())
        return Err(std::string(*error));
    return parsed;
}

std::string format_rfc3339(date::sys_time<std::chrono::nanoseconds> instant, std::chrono::minutes offset)
{
    using namespace std::chrono;
    auto local = date::local_time<nanoseconds> { instant.time_since_epoch() + offset };
    // Rounds down, not toward zero, so the fraction is never negative: a quarter second before
    // 1970 becomes second -1 with 750,000,000 nanoseconds.
    auto whole_seconds = date::floor<seconds>(local);
    auto fraction = (local - whole_seconds).count();

    std::string text = date::format("%Y-%m-%dT%H:%M:%S", whole_seconds);
    if (fraction != 0) {
        char buffer[32];
        // Picks the shortest of three widths that loses nothing: 500,000,000 gives ".500", 250,000
        // gives ".000250" and 1,500 needs all nine digits, ".000001500".
        if (fraction % 1'000'000 == 0)
            std::snprintf(buffer, sizeof buffer, ".%03lld", static_cast<long long>(fraction / 1'000'000));
        else if (fraction % 1'000 == 0)
            std::snprintf(buffer, sizeof buffer, ".%06lld", static_cast<long long>(fraction / 1'000));
        else
            std::snprintf(buffer, sizeof buffer, ".%09lld", static_cast<long long>(fraction));
        text += buffer;
    }
    // The sign is written apart from the digits: -330 gives magnitude 330, then 05 and 30, so
    // "-05:30". Dividing the negative number would put a minus in both parts.
    auto magnitude = offset < minutes::zero() ? -offset.count() : offset.count();
    text += offset < minutes::zero() ? '-' : '+';
    text += two_digits(magnitude / 60);
    text += ':';
    text += two_digits(magnitude % 60);
    return text;
}

std::string format_local_rfc3339(std::chrono::system_clock::time_point instant)
{
    using namespace std::chrono;
    auto nanos = date::sys_time<nanoseconds> { duration_cast<nanoseconds>(instant.time_since_epoch()) };
    std::time_t seconds = system_clock::to_time_t(date::floor<std::chrono::seconds>(instant));
    std::tm local {};
    long gmtoff = 0;
    // tm_gmtoff is in seconds east of UTC with daylight saving included; 19800 becomes 330
    // minutes. When the conversion fails the offset stays 0 and the time is written in UTC.
    if (::localtime_r(&seconds, &local))
        gmtoff = local.tm_gmtoff;
    // The text can only carry whole minutes; zones with second offsets (pre-1900 local mean time) lose them.
    return format_rfc3339(nanos, minutes { gmtoff / 60 });
}

Result<date::sys_days> parse_calendar_date(std::string_view text)
{
    Scanner scanner(text);
    auto ymd = scan_date(scanner);
    scanner.finish();
    if (auto error = scanner.error())
        return Err(std::string(*error));
    return date::sys_days { ymd };
}

// Written from the library's fields without a stream: the heatmap writes one date per day of its range.
std::string format_calendar_date(date::sys_days day)
{
    date::year_month_day ymd { day };
    int year = static_cast<int>(ymd.year());
    char buffer[32];
    // The sign is split off because %04d counts it in the width: year -5 would come out as "-005"
    // instead of "-0005".
    std::snprintf(buffer, sizeof buffer, "%s%04d-%02u-%02u", year < 0 ? "-" : "", year < 0 ? -year : year,
        static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return buffer;
}

std::optional<date::sys_days> next_day(date::sys_days day)
{
    if (day >= LAST_DAY)
        return std::nullopt;
    return day + date::days { 1 };
}

std::optional<date::sys_days> previous_day(date::sys_days day)
{
    if (day <= FIRST_DAY)
        return std::nullopt;
    return day - date::days { 1 };
}

} // namespace tindrel::data
