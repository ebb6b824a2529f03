/*
 * Replaces a file in one step, so that its name leads to the old content or the new but not to a
 * half-written mix. The new bytes go to a temporary beside the target, are synced and then renamed
 * over it. Temporary names are random and created exclusively, with another name tried when one is
 * taken. They carry the writer's process id, by which remove_stale_temporaries finds what an ended
 * process left behind; it relies on the same suffix, alphabet and random length as the creating
 * side.
 */
#include "framework/file_writes.h"

#include "framework/text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tindrel::framework {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view NAME_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t TEMPORARY_RANDOM_PART = 16; // 95 bits
constexpr std::string_view TEMPORARY_SUFFIX = ".tmp";

bool is_name_letter(char c) { return NAME_ALPHABET.find(c) != std::string_view::npos; }

std::string system_error_text(int code) { return std::strerror(code); }

} // namespace

bool write_all(int fd, std::span<uint8_t const> bytes)
{
    while (!bytes.empty()) {
        ssize_t const written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes = bytes.subspan(size_t(written));
    }
    return true;
}

bool write_all(int fd, std::string_view text)
{
    return write_all(fd, std::span(reinterpret_cast<uint8_t const*>(text.data()), text.size()));
}

Result<std::string> random_name_part(size_t length)
{
    std::string part;
    part.reserve(length);
    uint8_t bytes[64];
    while (part.size() < length) {
        ssize_t const got = ::getrandom(bytes, sizeof bytes, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // A zero return sets no errno, so one is supplied for the message and the caller.
            if (got == 0)
                errno = EIO;
            int const code = errno;
            auto error = Err("no random bytes: " + system_error_text(code));
            // Building the message may have changed errno; it is put back so the caller can still
            // read the cause.
            errno = code;
            return error;
        }
        // 62 letters: a byte's low six bits, those above 61 dropped, pick one without bias.
        for (ssize_t i = 0; i < got && part.size() < length; ++i) {
            // Byte 200 gives index 8, the letter I; byte 127 gives 63 and is dropped.
            uint8_t const index = bytes[i] & 63;
            if (index < NAME_ALPHABET.size())
                part += NAME_ALPHABET[index];
        }
    }
    return part;
}

Result<NewFile> create_new_file(std::function<Result<fs::path>()> const& next_name, mode_t mode)
{
    fs::path path;
    for (int attempt = 0; attempt < MAX_NEW_FILE_ATTEMPTS; ++attempt) {
        auto name = next_name();
        if (!name)
            return Err(std::move(name.error()));
        path = std::move(*name);
        // O_EXCL fails on any entry of that name, a link included, whatever the link points to.
        int const fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0)
            return NewFile { fd, path };
        if (errno != EEXIST) {
            int const code = errno;
            auto error = Err(path.string() + ": " + system_error_text(code));
            errno = code;
            return error;
        }
    }
    errno = EEXIST;
    return Err(format_text("{}: {} names tried, each already taken", path.string(), MAX_NEW_FILE_ATTEMPTS));
}

Result<NewFile> create_temporary_beside(fs::path const& target, mode_t mode)
{
    // Target "a/b" and process 42 give "a/b.42.", then 16 random characters and ".tmp". Staying in
    // the target's folder keeps both on one file system, which rename requires.
    std::string const stem = target.string() + format_text(".{}.", ::getpid());
    return create_new_file(
        [&]() -> Result<fs::path> {
            auto random = random_name_part(TEMPORARY_RANDOM_PART);
            if (!random)
                return Err(stem + "*" + std::string(TEMPORARY_SUFFIX) + ": " + random.error());
            return fs::path(stem + *random + std::string(TEMPORARY_SUFFIX));
        },
        mode);
}

Result<void> replace_file(fs::path const& target, std::span<uint8_t const> bytes, mode_t mode)
{
    // The result is a new file: it has mode less the umask, not the old file's permissions, and a
    // link at target is replaced rather than followed.
    auto temporary = create_temporary_beside(target, mode);
    if (!temporary)
        return Err(std::move(temporary.error()));
    auto fail = [&](fs::path const& path) -> Result<void> {
        // Saved first, because close and unlink may overwrite it.
        int const code = errno;
        ::close(temporary->fd);
        ::unlink(temporary->path.c_str());
        return Err(path.string() + ": " + system_error_text(code));
    };
    // Synced before the rename: otherwise a power loss could leave the target's name on data that
    // had not reached the disk.
    if (!write_all(temporary->fd, bytes) || ::fsync(temporary->fd) != 0)
        return fail(temporary->path);
    if (::rename(temporary->path.c_str(), target.c_str()) != 0)
        return fail(target);
    ::close(temporary->fd);
    return {};
}

Result<void> replace_file(fs::path const& target, std::string_view text, mode_t mode)
{
    return replace_file(target, std::span(reinterpret_cast<uint8_t const*>(text.data()), text.size()), mode);
}

void remove_stale_temporaries(fs::path const& target)
{
    std::string const prefix = target.filename().string() + ".";
    std::error_code error;
    // Stepped by hand: a range-for would throw on a folder that fails halfway.
    for (fs::directory_iterator entry(target.parent_path(), error), end; !error && entry != end;
         entry.increment(error)) {
        std::string const name = entry->path().filename().string();
        // The length test keeps prefix and suffix from sharing a dot: for target "x", the name
        // "x.tmp" has 5 characters against 2 + 4, and the subtraction below would wrap around.
        if (!name.starts_with(prefix) || !name.ends_with(TEMPORARY_SUFFIX)
            || name.size() <= prefix.size() + TEMPORARY_SUFFIX.size())
            continue;
        // `<pid>` (as earlier versions named them) or `<pid>.<random part>`.
        std::string_view middle(name.data() + prefix.size(), name.size() - prefix.size() - TEMPORARY_SUFFIX.size());
        if (auto const dot = middle.find('.'); dot != std::string_view::npos) {
            std::string_view const random = middle.substr(dot + 1);
            if (random.size() != TEMPORARY_RANDOM_PART || !std::ranges::all_of(random, is_name_letter))
                continue;
            middle = middle.substr(0, dot);
        }
        pid_t writer = 0;
        // The whole middle must be a positive number. kill treats 0 and negative values as process
        // groups, so they must not get that far.
        auto [digits_end, parsed] = std::from_chars(middle.data(), middle.data() + middle.size(), writer);
        if (parsed != std::errc {} || digits_end != middle.data() + middle.size() || writer <= 0)
            continue;
        // Signal 0 sends nothing and just tests for the process. Another user's process fails with
        // EPERM, not ESRCH, and counts as running. This process's own files are kept, as another
        // thread may still be writing one.
        bool const writer_ended = writer != ::getpid() && ::kill(writer, 0) != 0 && errno == ESRCH;
        std::error_code kind_error;
        // The entry itself, not what a link of that name points to.
        if (writer_ended && entry->symlink_status(kind_error).type() == fs::file_type::regular)
            ::unlink(entry->path().c_str());
    }
}

} // namespace tindrel::framework
