/*
 * Converts versions between text and three numbers; parsing accepts exactly major.minor.patch with
 * nothing before or after.
 */
#include "context/identity.h"

#include "framework/text.h"

#include <charconv>

namespace tindrel::context {

std::string Version::to_string() const { return format_text("{}.{}.{}", major, minor, patch); }

Result<Version> parse_version(std::string_view text)
{
    auto const invalid = [&] { return Err(format_text("invalid version `{}`", text)); };
    Version version;
    // Filled in this order: "0.3.3" gives 0, 3 and 3, "0.3" fails where the second dot should be,
    // and "0.03.3" fails on the leading zero.
    uint64_t* parts[] = { &version.major, &version.minor, &version.patch };
    char const* cursor = text.data();
    char const* const end = text.data() + text.size();
    for (size_t i = 0; i < 3; ++i) {
        if (i > 0) {
            if (cursor == end || *cursor != '.')
                return invalid();
            ++cursor;
        }
        // Semantic versions forbid leading zeros in a number other than 0 itself.
        if (cursor != end && *cursor == '0' && cursor + 1 != end && cursor[1] >= '0' && cursor[1] <= '9')
            return invalid();
        // For an unsigned type from_chars takes no sign or leading space, and it reports a number
        // too large for 64 bits as an error.
        auto [next, error] = std::from_chars(cursor, end, *parts[i]);
        if (error != std::errc {} || next == cursor)
            return invalid();
        cursor = next;
    }
    if (cursor != end)
        return invalid();
    return version;
}

} // namespace tindrel::context
