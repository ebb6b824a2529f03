#pragma once

#include "framework/result.h"

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tindrel::framework {

// A semantic version (MAJOR.MINOR.PATCH, optional pre-release and build metadata). Order follows the
// semantic versioning rules: a pre-release sorts before its release and build metadata is ignored.
class SemVer final {
public:
    static Result<SemVer> parse(std::string_view text);

    uint64_t major() const { return m_major; }
    uint64_t minor() const { return m_minor; }
    uint64_t patch() const { return m_patch; }
    std::string const& text() const { return m_text; }

    std::strong_ordering operator<=>(SemVer const& other) const;
    bool operator==(SemVer const& other) const { return (*this <=> other) == 0; }

private:
    SemVer() = default;

    uint64_t m_major { 0 };
    uint64_t m_minor { 0 };
    uint64_t m_patch { 0 };
    std::vector<std::string> m_pre_release;
    std::string m_text;
};

} // namespace tindrel::framework
