/*
 * Keeps the unsaved focus sessions in one JSON file. Reading checks the file's type and size,
 * parses it and validates each entry, and gives either the whole list or an error, never part of
 * it. Writing goes to a temporary file that is synced and then renamed over the journal, so a
 * reader finds the old list or the new one. An empty list is stored as no file, and a missing file
 * reads as an empty list.
 */
#include "data/pending_journal.h"

#include "data/time_text.h"
#include "framework/file_writes.h"
#include "framework/json.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace tindrel::data {

namespace fs = std::filesystem;

namespace {

// A journal holds a handful of sessions; anything far larger is not one, and is not read into memory.
constexpr std::uintmax_t MAX_JOURNAL_BYTES = 4 * 1024 * 1024;

std::string system_error_text(int code) { return std::system_category().message(code); }

Result<NewFocusSession> session_from(Json const& entry)
{
    if (!entry.is_object())
        return Err("not an object");
    auto const started = entry.find("startedAt");
    auto const ended = entry.find("endedAt");
    auto const duration = entry.find("durationSeconds");
    if (started == entry.end() || !started->is_string())
        return Err("no startedAt text");
    if (ended == entry.end() || !ended->is_string())
        return Err("no endedAt text");
    // The type is tested before the value is read, which rules out negative numbers and fractions.
    // The limit is checked in 64 bits before the cast below, where 4294967296 would otherwise wrap
    // to 0.
    if (duration == entry.end() || !duration->is_number_unsigned() || duration->get<uint64_t>() == 0
        || duration->get<uint64_t>() > std::numeric_limits<uint32_t>::max())
        return Err("no durationSeconds from 1 to 4294967295");
    // The database refuses a start it cannot read; such an entry would be retried forever.
    if (auto parsed = parse_rfc3339(started->get<std::string>()); !parsed)
        return Err("startedAt is not an RFC 3339 time: " + parsed.error());
    return NewFocusSession { started->get<std::string>(), ended->get<std::string>(),
        static_cast<uint32_t>(duration->get<uint64_t>()) };
}

} // namespace

Result<fs::path> pending_journal_path(AppHandle& app)
{
    auto data_dir = app.app_data_dir();
    if (!data_dir)
        return Err("Failed to resolve app data directory: " + data_dir.error());
    // Only builds the path; the folder may not exist until write_pending_journal creates it.
    return *data_dir / PENDING_JOURNAL_FILE_NAME;
}

Result<std::deque<NewFocusSession>> read_pending_journal(fs::path const& path)
{
    std::error_code error;
    auto const status = fs::status(path, error);
    // A missing file is the normal empty journal. Other errors, such as a folder that may not be
    // searched, are returned so that they are not mistaken for an empty list.
    if (error && error != std::errc::no_such_file_or_directory)
        return Err(error.message());
    if (!fs::exists(status))
        return std::deque<NewFocusSession> {};
    // Must come before the open: opening a named pipe for reading would wait for a writer.
    if (!fs::is_regular_file(status))
        return Err("not a regular file");
    auto const size = fs::file_size(path, error);
    if (error)
        return Err(error.message());
    // The limit is 4194304 bytes, and a file of exactly that size is still read.
    if (size > MAX_JOURNAL_BYTES)
        return Err("larger than a journal can be (" + std::to_string(size) + " bytes)");

    std::ifstream file(path, std::ios::binary);
    if (!file)
        return Err(system_error_text(errno));
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad())
        return Err(system_error_text(errno));

    // The last argument turns off exceptions, so broken text comes back as a discarded value that
    // is tested next.
    Json const json = Json::parse(text.str(), nullptr, false);
    if (json.is_discarded())
        return Err("not JSON");
    if (!json.is_array())
        return Err("not a list of sessions");
    std::deque<NewFocusSession> sessions;
    for (size_t index = 0; index < json.size(); ++index) {
        auto session = session_from(json[index]);
        // One bad entry fails the whole read, and the sessions gathered so far are dropped.
        // Positions are reported from 1, so index 1 appears as "entry 2".
        if (!session)
            return Err("entry " + std::to_string(index + 1) + ": " + session.error());
        sessions.push_back(std::move(*session));
    }
    return sessions;
}

Result<void> write_pending_journal(fs::path const& path, std::deque<NewFocusSession> const& sessions)
{
    if (sessions.empty()) {
        // A file that is already gone counts as success, so writing an empty list twice is
        // harmless.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return Err("Failed to remove " + path.string() + ": " + system_error_text(errno));
        return {};
    }

    Json json = Json::array();
    for (auto const& session : sessions)
        json.push_back(Json { { "startedAt", session.started_at }, { "endedAt", session.ended_at },
            { "durationSeconds", session.duration_seconds } });
    std::string const body = json.dump(2) + "\n";

    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error)
        return Err("Failed to create data directory " + path.parent_path().string() + ": " + error.message());

    // The temporary shares the journal's folder and so normally its file system, which rename
    // needs to replace the file in one step. Mode 0600 lets only the owner read and write it.
    auto created = framework::create_temporary_beside(path, 0600);
    if (!created)
        return Err("Failed to create " + created.error());
    int const fd = created->fd;
    fs::path const& temporary = created->path;
    // Shared exit for the steps below, which must run while the descriptor is still open. It saves
    // errno first, because close and unlink may overwrite the code of the step that failed, and it
    // removes the temporary while the old journal stays in place.
    auto fail = [&](std::string const& step) -> Result<void> {
        int const code = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return Err("Failed to " + step + " " + temporary.string() + ": " + system_error_text(code));
    };
    if (!framework::write_all(fd, body))
        return fail("write");
    // The contents must reach the disk before the rename; otherwise a power cut could leave the
    // journal's name on a file that is empty or incomplete.
    if (::fsync(fd) != 0)
        return fail("sync");
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        return fail("rename");
    ::close(fd);
    // The rename reaches the disk with the folder; the list is in place whether or not this succeeds.
    if (int const dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return {};
}

void remove_stale_pending_journal_temporaries(fs::path const& path) { framework::remove_stale_temporaries(path); }

} // namespace tindrel::data
