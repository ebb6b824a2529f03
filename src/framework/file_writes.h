#pragma once

#include "framework/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace tindrel::framework {

// Writes every byte, going on after a signal interrupts the write; false with errno set when the file takes no
// more (a short write of 0 bytes counts as a failure, so a full disk never spins).
bool write_all(int fd, std::span<uint8_t const> bytes);
bool write_all(int fd, std::string_view text);

// `length` letters and digits from the system's random source.
Result<std::string> random_name_part(size_t length);

// A file that did not exist before its creator made it: its descriptor, open for reading and writing and closed
// on exec (the caller closes it), and its path.
struct NewFile {
    int fd { -1 };
    std::filesystem::path path;
};

// How many taken names a creation tries before it gives up.
inline constexpr int MAX_NEW_FILE_ATTEMPTS = 100;

// Creates a file at the first name from `next_name` where nothing stands, not even a link (none is followed, so
// a name planted by someone else never leads a write to another file), with `mode` less the umask. A taken name
// asks for the next one; nothing that stood there changes. An error starts with the path it concerns, and errno
// holds its reason too.
Result<NewFile> create_new_file(std::function<Result<std::filesystem::path>()> const& next_name, mode_t mode);

// Creates the file a write fills before renaming it over `target`, beside it (in the same folder, so the rename
// replaces the target at once): `<target>.<pid>.<16 random letters and digits>.tmp`. The random part makes the
// name one no one can plant in advance; the process id names the writer for remove_stale_temporaries.
Result<NewFile> create_temporary_beside(std::filesystem::path const& target, mode_t mode);

// Replaces `target` with `bytes`: written to a temporary beside it, flushed to disk and renamed over it, so a
// reader sees the old file or the whole new one. A failure removes the temporary and leaves `target` as it was;
// the error is `<path>: <reason>`.
Result<void> replace_file(std::filesystem::path const& target, std::span<uint8_t const> bytes, mode_t mode);
Result<void> replace_file(std::filesystem::path const& target, std::string_view text, mode_t mode);

// Removes the temporaries of `target` (named as above, or `<target>.<pid>.tmp` as earlier versions named them)
// whose writer has ended: a write that was killed before its rename leaves one behind. A writer that still runs
// may be in the middle of its write, so its file stays; so does anything that is not a regular file (a link is
// not followed). A file that cannot be removed stays too: it costs only space.
void remove_stale_temporaries(std::filesystem::path const& target);

} // namespace tindrel::framework
