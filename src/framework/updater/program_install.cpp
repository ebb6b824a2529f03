#include "framework/updater/program_install.h"

#include "framework/file_writes.h"
#include "framework/text.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tindrel::framework {

namespace {

std::string system_error() { return std::strerror(errno); }

constexpr std::string_view UPDATE_INFIX = ".update-";
constexpr size_t RANDOM_PART = 6; // as mkostemp's XXXXXX, which earlier versions used

std::filesystem::path folder_of(std::filesystem::path const& target)
{
    return target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
}

std::string update_file_prefix(std::filesystem::path const& target)
{
    return format_text(".{}{}", target.filename().string(), UPDATE_INFIX);
}

bool lock_exclusive(int fd, int extra_flags)
{
    for (;;) {
        if (::flock(fd, LOCK_EX | extra_flags) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

} // namespace

Result<std::unique_ptr<ProgramUpdateFile>> ProgramUpdateFile::create(std::filesystem::path const& target)
{
    auto failed = [&](std::string_view what) {
        return Err(format_text("Failed to install the update: {} {}: {}", what, target.string(), system_error()));
    };
    struct stat current { };
    if (::stat(target.c_str(), &current) != 0)
        return failed("cannot read the program file");
    if (!S_ISREG(current.st_mode)) {
        errno = EINVAL;
        return failed("the program is not a regular file:");
    }
    auto const next_name = [&]() -> Result<std::filesystem::path> {
        auto random = random_name_part(RANDOM_PART);
        if (!random)
            return Err(random.error());
        return folder_of(target) / (update_file_prefix(target) + *random);
    };
    for (;;) {
        auto created = create_new_file(next_name, 0600);
        if (!created)
            return failed("cannot write the new program beside");
        std::unique_ptr<ProgramUpdateFile> file(new ProgramUpdateFile(created->fd, target, created->path));
        if (!lock_exclusive(created->fd, 0))
            return failed("cannot write the new program beside");
        // A start that cleaned up between the creation and the lock took the file for an abandoned one and
        // removed it: this one is then nameless, and a new one is made.
        struct stat made { };
        if (::fstat(created->fd, &made) != 0)
            return failed("cannot write the new program beside");
        if (made.st_nlink > 0)
            return file;
        file->m_installed = true; // nothing left to remove
    }
}

ProgramUpdateFile::ProgramUpdateFile(int fd, std::filesystem::path target, std::filesystem::path path)
    : m_fd(fd)
    , m_target(std::move(target))
    , m_path(std::move(path))
{
}

ProgramUpdateFile::~ProgramUpdateFile()
{
    // Removed while still locked, so no start takes it for an abandoned one and removes another file by its name.
    if (!m_installed)
        ::unlink(m_path.c_str());
    if (m_fd >= 0)
        ::close(m_fd);
}

Result<void> ProgramUpdateFile::failed(std::string_view what) const
{
    return Err(format_text("Failed to install the update: {} {}: {}", what, m_target.string(), system_error()));
}

Result<void> ProgramUpdateFile::append(std::span<uint8_t const> bytes)
{
    if (m_fd < 0 || m_installed) {
        errno = EBADF;
        return failed("cannot write the new program beside");
    }
    if (!write_all(m_fd, bytes))
        return failed("cannot write the new program beside");
    m_size += bytes.size();
    return {};
}

Result<void> ProgramUpdateFile::with_contents(std::function<Result<void>(std::span<uint8_t const>)> const& use) const
{
    if (m_size == 0)
        return use({});
    void* const mapped = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, m_fd, 0);
    if (mapped == MAP_FAILED)
        return failed("cannot read the new program beside");
    auto used = use({ static_cast<uint8_t const*>(mapped), size_t(m_size) });
    ::munmap(mapped, m_size);
    return used;
}

Result<void> ProgramUpdateFile::install()
{
    struct stat current { };
    if (::stat(m_target.c_str(), &current) != 0)
        return failed("cannot read the program file");
    if (::fchmod(m_fd, current.st_mode & 07777) != 0)
        return failed("cannot give the new program the mode of");
    if (::fsync(m_fd) != 0)
        return failed("cannot flush the new program beside");
    if (::rename(m_path.c_str(), m_target.c_str()) != 0)
        return failed("cannot move the new program over");
    m_installed = true;
    // The lock goes with the descriptor once the name is the program's. Flushed already, so a failing close
    // changes nothing on the disk.
    (void)::close(std::exchange(m_fd, -1));

    // The rename itself reaches the disk with the folder; a failure here changes nothing already done.
    if (int const dir = ::open(folder_of(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return {};
}

Result<void> install_program_file(std::filesystem::path const& target, std::span<uint8_t const> contents)
{
    auto file = ProgramUpdateFile::create(target);
    if (!file)
        return Err(file.error());
    if (auto written = (*file)->append(contents); !written)
        return written;
    return (*file)->install();
}

size_t remove_abandoned_update_files(std::filesystem::path const& target)
{
    std::string const prefix = update_file_prefix(target);
    std::filesystem::path const folder = folder_of(target);
    int const dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0)
        return 0; // nothing to look at: the folder cannot be read
    DIR* const dir = ::fdopendir(dir_fd);
    if (!dir) {
        ::close(dir_fd);
        return 0;
    }
    size_t removed = 0;
    while (dirent const* entry = ::readdir(dir)) {
        std::string_view const name = entry->d_name;
        if (!name.starts_with(prefix) || name.size() != prefix.size() + RANDOM_PART)
            continue;
        // Not followed: a link of that name is none of ours, and its target is left alone.
        int const fd = ::openat(dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat found { };
        // A writer holds its file's lock from creating it until it is renamed or removed.
        if (::fstat(fd, &found) == 0 && S_ISREG(found.st_mode) && found.st_uid == ::geteuid()
            && lock_exclusive(fd, LOCK_NB)) {
            if (::unlinkat(dir_fd, entry->d_name, 0) == 0)
                ++removed;
        }
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

} // namespace tindrel::framework
