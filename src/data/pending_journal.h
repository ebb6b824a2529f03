#pragma once

#include "data/new_focus_session.h"
#include "framework/app_handle.h"
#include "framework/result.h"

#include <deque>
#include <filesystem>
#include <string_view>

namespace tindrel::data {

// Finished focus phases that the database refused wait here, beside it, until they are stored: the timer's
// queue of unsaved sessions lives in memory, and without this file quitting before the database is repaired
// would lose them.
inline constexpr std::string_view PENDING_JOURNAL_FILE_NAME = "tindrel.pending-sessions.json";

// The journal beside the database file; resolving it touches no file.
Result<std::filesystem::path> pending_journal_path(AppHandle& app);

// The sessions in the journal, oldest first; none when there is no journal. A file that is not a journal
// answers an error text and stays as it is (framework/unreadable_file.h moves it aside).
Result<std::deque<NewFocusSession>> read_pending_journal(std::filesystem::path const& path);

// Replaces the journal with `sessions` through a synced temporary file renamed over it, so the file always
// holds either the old list or the new one; an empty list removes it.
Result<void> write_pending_journal(std::filesystem::path const& path, std::deque<NewFocusSession> const& sessions);

// Removes the temporary files of writes whose process ended before the rename (framework/file_writes.h names them).
void remove_stale_pending_journal_temporaries(std::filesystem::path const& path);

} // namespace tindrel::data
