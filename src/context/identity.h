/*
 * Fixes the program's names and version text at compile time and defines the types that carry them
 * at run time.
 */
#pragma once

#include "framework/result.h"

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace tindrel::context {

inline constexpr std::string_view PRODUCT_NAME = "Tindrel";
// Must stay three numbers joined by dots, or build_context fails with the error from
// parse_version.
inline constexpr std::string_view VERSION_TEXT = "0.3.3";
// NOTIFICATION_SETTINGS_URL repeats this text as its bundleID, so the two must change together.
inline constexpr std::string_view IDENTIFIER = "com.tindrel.desktop";
inline constexpr std::string_view PACKAGE_NAME = "tindrel";
inline constexpr std::string_view PACKAGE_DESCRIPTION = "A menu bar pomodoro companion with a pixel pet.";

// A semantic version without pre-release or build parts, which is all the program ever carries.
struct Version {
    uint64_t major { 0 };
    uint64_t minor { 0 };
    uint64_t patch { 0 };

    // Compares the fields in declaration order, so 0.10.0 is greater than 0.3.3; reordering them
    // would change the result.
    auto operator<=>(Version const&) const = default;
    std::string to_string() const;
};

Result<Version> parse_version(std::string_view text);

struct Identity {
    std::string product_name;
    Version version;
    std::string identifier;
    std::string package_name;
    std::string package_description;
};

} // namespace tindrel::context
