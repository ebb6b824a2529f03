#pragma once

#include "framework/json.h"
#include "framework/result.h"
#include "framework/utf8.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tindrel::window::settings {

// Deeper documents are refused when parsed, so that copying and writing a stored document back
// (both recursive) cannot exhaust the stack on a hostile file.
inline constexpr size_t SETTINGS_MAX_NESTING = 128;

// One JSON value from the text of a settings file; the error gives line and column.
Result<Json> parse_settings_text(std::string_view text);

// Brings a stored document up to date in place: an unknown or older species becomes "tomato",
// and a boolean `notificationsEnabled` fills in the two newer notification keys where they are
// absent. Answers whether anything changed. Anything but an object is left alone.
bool migrate_settings_document(Json& document);

// Pretty JSON with two spaces, keys in ascending byte order at every level, no final line feed.
// Fails when a string is not valid UTF-8.
Result<std::string> sorted_pretty_json(Json const& document);

} // namespace tindrel::window::settings
