#pragma once

#include <filesystem>

namespace tindrel::framework {

// Whether an update may replace the program file at `program` (an absolute, canonical path) for the user who
// runs it. A program under /usr (a package's, or a system install under /usr/local) belongs to the package
// manager or the administrator, so it never replaces itself, not even when run as root. Elsewhere its folder
// must be writable, as the new file is written beside it and renamed over it.
bool program_can_replace_itself(std::filesystem::path const& program);

} // namespace tindrel::framework
