#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tindrel {

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool is_valid_utf8(std::string_view text);

// Text another program chose, made safe to print as part of one terminal line: each byte that is not strict UTF-8,
// each control character (C0, DEL, C1: line breaks, escape sequences, bells) and each character that reorders or
// breaks the line around it (bidirectional embeddings, overrides, isolates and marks, the line and paragraph
// separators) becomes '?', and a text whose result would pass `max_bytes` is cut at a character's edge, "..."
// marking the cut.
std::string printable_line(std::string_view text, size_t max_bytes);

// How long one diagnostic line that quotes text from elsewhere may grow: a peer on the bus, a stored file's content
// or a file's name may hold escape sequences or megabytes.
inline constexpr size_t MAX_PRINTED_LINE_BYTES = 400;

// A whole diagnostic line that quotes texts from elsewhere: `pattern`'s own words byte for byte, each "{}" filled
// with the next of `quoted` made printable as printable_line does, and the line cut once to `max_bytes`. Only the
// quoted texts give way: the longest are cut first, to equal shares of the room the own words leave.
std::string printable_quoting_line(std::string_view pattern, std::initializer_list<std::string_view> quoted,
    size_t max_bytes = MAX_PRINTED_LINE_BYTES);

} // namespace tindrel
