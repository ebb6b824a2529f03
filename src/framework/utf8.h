#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tindrel {

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool is_valid_utf8(std::string_view text);

// Text another program chose, made safe to print as part of one terminal line: each byte that is not strict UTF-8
// and each control character (C0, DEL, C1: line breaks, escape sequences, bells) becomes '?', and a text whose
// result would pass `max_bytes` is cut at a character's edge, "..." marking the cut.
std::string printable_line(std::string_view text, size_t max_bytes);

// How much of a reason that quotes a stored file (its path and the value that failed) one diagnostic line prints:
// the file is the user's, and may hold escape sequences or megabytes in one value.
inline constexpr size_t MAX_QUOTED_REASON_BYTES = 400;

} // namespace tindrel
