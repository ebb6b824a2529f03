#include "framework/unreadable_file.h"

#include "framework/diagnostics.h"
#include "framework/text.h"
#include "framework/utf8.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <system_error>

namespace tindrel::framework {

namespace fs = std::filesystem;

Result<fs::path> set_aside_unreadable_file(fs::path const& path)
{
    auto const stamp
        = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path aside = path;
        aside += attempt ? format_text(".broken-{}-{}", stamp, attempt) : format_text(".broken-{}", stamp);
        // Never over an earlier file set aside: each one holds what the user had then.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno == EINVAL || errno == ENOSYS) { // a file system without no-replace renames
            std::error_code taken;
            if (fs::exists(aside, taken) || taken)
                continue;
            if (::rename(path.c_str(), aside.c_str()) == 0)
                return aside;
        }
        if (errno != EEXIST)
            return Err(std::system_category().message(errno));
    }
    return Err("no free name beside it");
}

Result<fs::path> keep_unreadable_file_aside(std::string_view what, fs::path const& path, std::string_view reason)
{
    auto aside = set_aside_unreadable_file(path);
    // Both names hold whatever the link or the folder's names hold, and the reason quotes the file.
    if (aside)
        print_error_line_quoting(
            std::string(what) + " {} is unreadable ({}); it is kept as {}", { path.string(), reason, aside->string() });
    return aside;
}

} // namespace tindrel::framework
