#pragma once

// What becomes of a stored file this program cannot read: it moves aside, so that the next write cannot overwrite
// what the user kept in it. Uses the file system and standard error only.

#include "framework/result.h"

#include <filesystem>
#include <string_view>

namespace tindrel::framework {

// Moves `path` to `<path>.broken-<seconds since 1970>` beside it, never over an earlier one (a counter follows the
// time when that name is taken); answers the new name.
Result<std::filesystem::path> set_aside_unreadable_file(std::filesystem::path const& path);

// Sets `path` aside as above and says so on standard error: "<what> <path> is unreadable (<reason>); it is kept as
// <new name>", the names and the reason made printable and the line cut as a whole (see printable_quoting_line).
// When it cannot be moved, nothing is printed and the error says why.
Result<std::filesystem::path> keep_unreadable_file_aside(
    std::string_view what, std::filesystem::path const& path, std::string_view reason);

} // namespace tindrel::framework
