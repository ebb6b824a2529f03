#pragma once

#include "framework/app_handle.h"
#include "framework/guarded.h"
#include "framework/json.h"
#include "framework/result.h"
#include "timer/notification_switches.h"
#include "window/settings/app_settings.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace tindrel::window::settings {

inline constexpr std::string_view SETTINGS_CHANGED_EVENT = "settings:changed";
inline constexpr std::string_view SETTINGS_FILE_NAME = "settings.json";
// The older product's configuration directory, beside ours.
inline constexpr std::string_view LEGACY_CONFIG_DIR_NAME = "com.quillory.desktop";

// Larger files are refused by every read: the pet workers read the file on every frame.
inline constexpr size_t SETTINGS_MAX_FILE_BYTES = 1024 * 1024;

// What tells one version of settings.json from another: a rewrite through rename is a new inode, an
// edit in place changes the size or the times.
struct SettingsFileStamp {
    uint64_t device { 0 };
    uint64_t inode { 0 };
    int64_t size { 0 };
    int64_t modified_ns { 0 };
    int64_t changed_ns { 0 };
    bool operator==(SettingsFileStamp const&) const = default;
};

// The last record read from the file, with the stamp the file had just before the read and the count of
// this program's writes then (a write can reuse a freed inode within the file system's clock tick).
struct LastSettingsRead {
    std::filesystem::path path;
    SettingsFileStamp stamp;
    uint64_t writes { 0 };
    AppSettings settings;
};

// The settings I/O lock serialises every read, merge and write of settings.json across threads. It
// also keeps the last record read, which the pet workers reuse on every frame while the file's stamp
// stays the same.
struct SettingsFileAccess {
    std::optional<LastSettingsRead> last_read;
};
extern Guarded<SettingsFileAccess> SETTINGS_IO_LOCK;
using SettingsIoGuard = Guarded<SettingsFileAccess>::Guard;

// The settings file in the configuration directory. While it is absent and the older product
// left one beside us, that file is copied in first. Call before taking the lock.
Result<std::filesystem::path> settings_file_path(AppHandle& app);

// Fails with "Settings I/O lock is poisoned" once a holder has failed while holding it.
Result<SettingsIoGuard> lock_settings_io();

// The stored record, clamped; the defaults when no file exists. A stored document that needs
// migration is written back migrated. Caller holds the lock.
Result<AppSettings> read_settings_unlocked(std::filesystem::path const& path);

// The document to store: the file's object with the 16 written keys set, or those keys alone
// when the file holds no readable object. Caller holds the lock.
Result<Json> merge_settings_with_existing(std::filesystem::path const& path, AppSettings const& settings);

// Writes through a new temporary file beside the target (framework::create_temporary_beside), synced
// and renamed over it; the target changes only by that rename. A link is kept: its target, a regular
// file or none yet, is the one replaced. Caller holds the lock.
Result<void> write_json_atomically(std::filesystem::path const& path, Json const& value);

// Writes as write_json_atomically does, but a file there that does not load (a hand-edited one with a mistake) is
// first moved beside the file it links to or is, as `settings.json.broken-<time>`, with a line on standard error;
// when it cannot be moved, nothing is written and the error says so. Caller holds the lock.
Result<void> replace_settings_unlocked(std::filesystem::path const& path, Json const& document);

// Removes the temporary files that writes of ended processes left beside the settings file (or
// beside its link's target), as a process killed during a save does. Files of running processes
// stay. Called at start-up.
void remove_stale_settings_temporaries(std::filesystem::path const& path);

// Reads the settings. A stored notch mode becomes menuBar (stored, without an event) only when
// the main screen was measured and has no notch.
Result<AppSettings> load_app_settings(AppHandle& app);

// The settings' two notification switches, as the timer reads them at a phase end.
Result<timer::NotificationSwitches> load_notification_switches(AppHandle& app);

// Stores menuBar after notch mode fell back and broadcasts the record, all under the lock.
Result<void> persist_display_mode_fallback(AppHandle& app);

// The command `settings_get`.
Result<AppSettings> settings_get(AppHandle& app);

} // namespace tindrel::window::settings
