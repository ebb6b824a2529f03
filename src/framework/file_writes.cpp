#include "framework/file_writes.h"

#include "framework/text.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <string>
#include <unistd.h>

namespace tindrel::framework {

namespace fs = std::filesystem;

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

fs::path temporary_beside(fs::path const& target)
{
    fs::path temporary = target;
    temporary += format_text(".{}.tmp", ::getpid());
    return temporary;
}

void remove_stale_temporaries(fs::path const& target)
{
    std::string const prefix = target.filename().string() + ".";
    constexpr std::string_view suffix = ".tmp";
    std::error_code error;
    // Stepped by hand: a range-for would throw on a folder that fails halfway.
    for (fs::directory_iterator entry(target.parent_path(), error), end; !error && entry != end;
         entry.increment(error)) {
        std::string const name = entry->path().filename().string();
        if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() <= prefix.size() + suffix.size())
            continue;
        std::string_view const digits(name.data() + prefix.size(), name.size() - prefix.size() - suffix.size());
        pid_t writer = 0;
        auto [digits_end, parsed] = std::from_chars(digits.data(), digits.data() + digits.size(), writer);
        if (parsed != std::errc {} || digits_end != digits.data() + digits.size() || writer <= 0)
            continue;
        bool const writer_ended = writer != ::getpid() && ::kill(writer, 0) != 0 && errno == ESRCH;
        std::error_code kind_error;
        if (writer_ended && entry->is_regular_file(kind_error))
            ::unlink(entry->path().c_str());
    }
}

} // namespace tindrel::framework
