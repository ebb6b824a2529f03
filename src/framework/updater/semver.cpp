/*
 * Turns version text into numbers plus a list of pre-release identifiers, and orders two such
 * versions. Parsing peels the text from the right: build metadata, then pre-release, then the
 * three numbers. The comparison relies on what parsing has refused, above all leading zeros and
 * empty identifiers.
 */
#include "framework/updater/semver.h"

#include "framework/text.h"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace tindrel::framework {

namespace {

bool is_digits(std::string_view s)
{
    return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s)
{
    return !s.empty() && std::ranges::all_of(s, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

// A numeric part without leading zeros that fits 64 bits.
bool parse_number(std::string_view s, uint64_t& out)
{
    // The digit test also refuses an empty part and a sign; "0" passes but "01" does not.
    if (!is_digits(s) || (s.size() > 1 && s.front() == '0'))
        return false;
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), out);
    // A value over 64 bits, such as 18446744073709551616, comes back as an error here.
    return error == std::errc {} && end == s.data() + s.size();
}

std::vector<std::string_view> split(std::string_view s, char separator)
{
    std::vector<std::string_view> parts;
    for (;;) {
        auto at = s.find(separator);
        // Empty parts are kept, so "a..b" gives "a", "" and "b", and an empty text gives one empty
        // part; the callers' checks then refuse them.
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        s.remove_prefix(at + 1);
    }
}

// Numeric identifiers are compared as text, so they may exceed 64 bits: "9" sorts before "10" by
// length, and equal lengths compare digit by digit.
std::strong_ordering compare_identifier(std::string const& a, std::string const& b)
{
    bool const a_numeric = is_digits(a);
    bool const b_numeric = is_digits(b);
    if (a_numeric && b_numeric) {
        // Numeric identifiers have no leading zeros, so length orders them first.
        if (a.size() != b.size())
            return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    // A numeric identifier sorts before one with letters or hyphens.
    if (a_numeric != b_numeric)
        return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

} // namespace

Result<SemVer> SemVer::parse(std::string_view text)
{
    auto invalid = [&] { return Err(format_text("`{}` is not a valid semver version", text)); };
    std::string_view rest = text;
    // Cut off first, because build metadata may itself contain a hyphen: "1.0.0+a-b" has no
    // pre-release.
    if (auto plus = rest.find('+'); plus != std::string_view::npos) {
        for (auto part : split(rest.substr(plus + 1), '.'))
            if (!is_identifier(part))
                return invalid();
        rest = rest.substr(0, plus);
    }
    SemVer version;
    // Only the first hyphen separates; "1.0.0-rc-1" has the single identifier "rc-1".
    if (auto dash = rest.find('-'); dash != std::string_view::npos) {
        for (auto part : split(rest.substr(dash + 1), '.')) {
            if (!is_identifier(part) || (is_digits(part) && part.size() > 1 && part.front() == '0'))
                return invalid();
            version.m_pre_release.emplace_back(part);
        }
        rest = rest.substr(0, dash);
    }
    auto core = split(rest, '.');
    if (core.size() != 3 || !parse_number(core[0], version.m_major) || !parse_number(core[1], version.m_minor)
        || !parse_number(core[2], version.m_patch))
        return invalid();
    version.m_text = text;
    return version;
}

std::strong_ordering SemVer::operator<=>(SemVer const& other) const
{
    if (auto c = std::tie(m_major, m_minor, m_patch) <=> std::tie(other.m_major, other.m_minor, other.m_patch); c != 0)
        return c;
    // A release sorts after any of its pre-releases.
    if (m_pre_release.empty() != other.m_pre_release.empty())
        return m_pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    size_t const shared = std::min(m_pre_release.size(), other.m_pre_release.size());
    for (size_t i = 0; i < shared; ++i)
        if (auto c = compare_identifier(m_pre_release[i], other.m_pre_release[i]); c != 0)
            return c;
    // With all shared identifiers equal, the shorter list sorts first: "alpha" before "alpha.1".
    return m_pre_release.size() <=> other.m_pre_release.size();
}

} // namespace tindrel::framework
