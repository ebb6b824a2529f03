#include "framework/updater/program_install.h"

#include "framework/text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tindrel::framework {

namespace {

std::string system_error() { return std::strerror(errno); }

// Closes and removes the partial file unless it was renamed into place.
class PartialFile final {
public:
    PartialFile(int fd, std::string path)
        : m_fd(fd)
        , m_path(std::move(path))
    {
    }
    PartialFile(PartialFile const&) = delete;
    PartialFile& operator=(PartialFile const&) = delete;
    ~PartialFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_kept)
            ::unlink(m_path.c_str());
    }
    int fd() const { return m_fd; }
    std::string const& path() const { return m_path; }
    bool close()
    {
        int const fd = std::exchange(m_fd, -1);
        return ::close(fd) == 0;
    }
    void keep() { m_kept = true; }

private:
    int m_fd;
    std::string m_path;
    bool m_kept { false };
};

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

} // namespace

Result<void> install_program_file(std::filesystem::path const& target, std::span<uint8_t const> contents)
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

    std::filesystem::path const folder = target.parent_path().empty() ? "." : target.parent_path();
    std::string pattern = (folder / ("." + target.filename().string() + ".update-XXXXXX")).string();
    int const fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return failed("cannot write the new program beside");
    PartialFile partial(fd, pattern);

    if (!write_all(partial.fd(), contents))
        return failed("cannot write the new program beside");
    if (::fchmod(partial.fd(), current.st_mode & 07777) != 0)
        return failed("cannot give the new program the mode of");
    if (::fsync(partial.fd()) != 0 || !partial.close())
        return failed("cannot flush the new program beside");
    if (::rename(partial.path().c_str(), target.c_str()) != 0)
        return failed("cannot move the new program over");
    partial.keep();

    // The rename itself reaches the disk with the folder; a failure here changes nothing already done.
    if (int const dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return {};
}

} // namespace tindrel::framework
