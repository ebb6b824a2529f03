#include "window/settings/settings_store.h"

#include "framework/file_writes.h"
#include "framework/unreadable_file.h"
#include "os/notch.h"
#include "window/settings/settings_document.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tindrel::window::settings {

Guarded<SettingsFileAccess> SETTINGS_IO_LOCK;

namespace {

namespace fs = std::filesystem;

std::string os_error_text(int code) { return std::system_category().message(code); }

// A path whose status cannot be read counts as absent.
bool exists_quietly(fs::path const& path)
{
    std::error_code ignored;
    return fs::exists(path, ignored);
}

// Every write of this program counts here.
std::atomic<uint64_t> SETTINGS_WRITES { 0 };

// The stamp of the file at `path`: all zeros when there is no file (no real file has device and inode 0), so a
// program that never saved its settings reads the defaults once; nothing when the path cannot be looked at.
std::optional<SettingsFileStamp> stamp_of(fs::path const& path)
{
    struct stat status { };
    if (::stat(path.c_str(), &status) != 0)
        return errno == ENOENT ? std::optional<SettingsFileStamp>(SettingsFileStamp {}) : std::nullopt;
    auto const ns = [](timespec const& time) { return int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec; };
    return SettingsFileStamp { uint64_t(status.st_dev), uint64_t(status.st_ino), int64_t(status.st_size),
        ns(status.st_mtim), ns(status.st_ctim) };
}

// Only a regular file of at most SETTINGS_MAX_FILE_BYTES is read; opening never waits on a FIFO.
Result<std::string> read_whole_file(fs::path const& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return Err(os_error_text(errno));
    auto fail = [&](std::string text) -> Result<std::string> {
        ::close(fd);
        return Err(std::move(text));
    };
    struct stat status { };
    if (::fstat(fd, &status) != 0)
        return fail(os_error_text(errno));
    if (!S_ISREG(status.st_mode))
        return fail("not a regular file");
    constexpr char const* too_large = "larger than 1 MiB";
    if (static_cast<uintmax_t>(status.st_size) > SETTINGS_MAX_FILE_BYTES)
        return fail(too_large);
    std::string text;
    char buffer[16384];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail(os_error_text(errno));
        if (got == 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
        // The file may grow while it is read.
        if (text.size() > SETTINGS_MAX_FILE_BYTES)
            return fail(too_large);
    }
    ::close(fd);
    if (!is_valid_utf8(text))
        return Err("stream did not contain valid UTF-8");
    return text;
}

std::unexpected<std::string> parse_failure(fs::path const& path, std::string const& reason)
{
    return Err("Failed to parse settings " + path.string() + ": " + reason);
}

// A settings file's record as a read takes it: migrated in memory, not yet clamped.
struct StoredRecord {
    Json document;
    bool migrated { false };
    AppSettings settings;
};

// Why an existing file gives no record.
struct UnloadableRecord {
    enum class Step { Read, Parse } step;
    std::string reason;
};

std::expected<StoredRecord, UnloadableRecord> load_record(fs::path const& path)
{
    auto text = read_whole_file(path);
    if (!text)
        return std::unexpected(UnloadableRecord { UnloadableRecord::Step::Read, std::move(text.error()) });
    auto document = parse_settings_text(*text);
    if (!document)
        return std::unexpected(UnloadableRecord { UnloadableRecord::Step::Parse, std::move(document.error()) });
    bool const migrated = migrate_settings_document(*document);
    auto settings = app_settings_from_json(*document);
    if (!settings)
        return std::unexpected(UnloadableRecord { UnloadableRecord::Step::Parse, std::move(settings.error()) });
    return StoredRecord { std::move(*document), migrated, *settings };
}

// A file that does not load holds what a user wrote by hand, with a mistake in it: before a write replaces it, it
// moves beside `target` (the file the write replaces), where it can be mended. A file that loads stays.
Result<void> keep_unloadable_file_aside(fs::path const& path, fs::path const& target)
{
    if (!exists_quietly(path))
        return {};
    auto record = load_record(path);
    if (record)
        return {};
    auto kept = framework::keep_unreadable_file_aside("settings file", target, record.error().reason);
    if (!kept)
        return Err("settings file " + target.string() + " is unreadable (" + record.error().reason
            + ") and could not be kept aside (" + kept.error() + "): it stays as it is, and nothing is saved");
    return {};
}

// Whether a write first keeps a file that does not load beside it.
enum class UnloadableFile { Replace, KeepAside };

Result<void> write_settings_file(fs::path const& path, Json const& value, UnloadableFile unloadable);

// The file a write replaces. A link (dotfile managers keep settings.json as one) is followed to
// its target, which must be a regular file or not exist yet: replacing a device or a folder
// elsewhere is not the store's to do.
Result<fs::path> write_target(fs::path const& path)
{
    constexpr int max_links = 40;
    fs::path target = path;
    for (int links = 0;; ++links) {
        std::error_code error;
        auto const status = fs::symlink_status(target, error);
        if (error || !fs::is_symlink(status))
            break;
        if (links == max_links)
            return Err(os_error_text(ELOOP));
        fs::path const next = fs::read_symlink(target, error);
        if (error)
            return Err(error.message());
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    std::error_code error;
    auto const status = fs::status(target, error);
    if (target != path && fs::exists(status) && !fs::is_regular_file(status))
        return Err(target.string() + " is not a regular file");
    return target;
}

// The merge and write that store a record, under a lock the caller holds.
Result<void> store_unlocked(fs::path const& path, AppSettings const& settings)
{
    auto merged = merge_settings_with_existing(path, settings);
    if (!merged)
        return Err(std::move(merged.error()));
    return replace_settings_unlocked(path, *merged);
}

} // namespace

Result<fs::path> settings_file_path(AppHandle& app)
{
    auto config_dir = app.app_config_dir();
    if (!config_dir)
        return Err("Failed to resolve app config directory: " + config_dir.error());
    fs::path target = *config_dir / SETTINGS_FILE_NAME;
    if (exists_quietly(target))
        return target;

    if (config_dir->has_parent_path()) {
        fs::path legacy = config_dir->parent_path() / LEGACY_CONFIG_DIR_NAME / SETTINGS_FILE_NAME;
        if (exists_quietly(legacy)) {
            std::error_code error;
            fs::path directory = target.parent_path();
            fs::create_directories(directory, error);
            if (error)
                return Err(
                    "Failed to create migrated settings directory " + directory.string() + ": " + error.message());
            // Never over a target that appeared meanwhile: that one is newer than the legacy file.
            fs::copy_file(legacy, target, fs::copy_options::none, error);
            if (error)
                return Err("Failed to migrate legacy settings " + legacy.string() + " to " + target.string() + ": "
                    + error.message());
        }
    }
    return target;
}

Result<SettingsIoGuard> lock_settings_io()
{
    auto guard = SETTINGS_IO_LOCK.lock();
    if (guard.poisoned())
        return Err("Settings I/O lock is poisoned");
    return guard;
}

Result<AppSettings> read_settings_unlocked(fs::path const& path)
{
    if (!exists_quietly(path))
        return AppSettings {};

    auto record = load_record(path);
    if (!record) {
        if (record.error().step == UnloadableRecord::Step::Read)
            return Err("Failed to read settings " + path.string() + ": " + record.error().reason);
        return parse_failure(path, record.error().reason);
    }

    if (record->migrated) {
        // The document as migrated, every other key untouched and nothing clamped.
        if (auto written = write_json_atomically(path, record->document); !written)
            return Err(std::move(written.error()));
    }
    return clamp_app_settings(record->settings);
}

Result<Json> merge_settings_with_existing(fs::path const& path, AppSettings const& settings)
{
    Json fresh;
    try {
        fresh = to_json(settings);
    } catch (std::exception const& error) {
        return Err(std::string("Failed to serialize settings: ") + error.what());
    }

    // An unreadable, unparsable or non-object file is replaced by the written keys alone.
    auto text = read_whole_file(path);
    if (!text)
        return fresh;
    auto stored = parse_settings_text(*text);
    if (!stored || !stored->is_object())
        return fresh;
    for (auto const& [key, value] : fresh.items())
        (*stored)[key] = value;
    return std::move(*stored);
}

Result<void> write_json_atomically(fs::path const& path, Json const& value)
{
    return write_settings_file(path, value, UnloadableFile::Replace);
}

Result<void> replace_settings_unlocked(fs::path const& path, Json const& document)
{
    return write_settings_file(path, document, UnloadableFile::KeepAside);
}

namespace {

Result<void> write_settings_file(fs::path const& path, Json const& value, UnloadableFile unloadable)
{
    if (path.has_parent_path()) {
        std::error_code error;
        fs::create_directories(path.parent_path(), error);
        if (error)
            return Err("Failed to create settings directory " + path.parent_path().string() + ": " + error.message());
    }

    auto target = write_target(path);
    if (!target)
        return Err("Failed to commit settings " + path.string() + ": " + target.error());
    // Beside the link's target, so the rename replaces that file; created new there, as that folder may be
    // shared with others.
    auto created = framework::create_temporary_beside(*target, 0666);
    if (!created)
        return Err("Failed to create temporary settings " + created.error());
    int const fd = created->fd;
    fs::path const& temporary = created->path;

    auto fail = [&](std::string text) -> Result<void> {
        ::close(fd);
        // Only the text of the failing step matters; a file that cannot be removed costs only space.
        ::unlink(temporary.c_str());
        return Err(std::move(text));
    };

    auto body = sorted_pretty_json(value);
    if (!body)
        return fail("Failed to serialize settings: " + body.error());
    if (!framework::write_all(fd, *body))
        return fail("Failed to serialize settings: " + os_error_text(errno));
    if (!framework::write_all(fd, "\n"))
        return fail("Failed to finalize settings: " + os_error_text(errno));
    if (::fsync(fd) != 0)
        return fail("Failed to sync settings: " + os_error_text(errno));
    // Only once the new file is whole: a write that fails before leaves the old file where it was.
    if (unloadable == UnloadableFile::KeepAside) {
        if (auto kept = keep_unloadable_file_aside(path, *target); !kept)
            return fail(std::move(kept.error()));
    }
    SETTINGS_WRITES.fetch_add(1, std::memory_order_acq_rel);
    if (::rename(temporary.c_str(), target->c_str()) != 0)
        return fail("Failed to commit settings " + path.string() + ": " + os_error_text(errno));
    ::close(fd);
    return {};
}

} // namespace

void remove_stale_settings_temporaries(fs::path const& path)
{
    auto target = write_target(path);
    if (!target)
        return; // a write would fail before making a temporary file, so none is left
    // A writer that still runs may be another instance in the middle of a save: its file stays.
    framework::remove_stale_temporaries(*target);
}

Result<AppSettings> load_app_settings(AppHandle& app)
{
    auto path = settings_file_path(app);
    if (!path)
        return Err(std::move(path.error()));

    AppSettings settings;
    {
        auto guard = lock_settings_io();
        if (!guard)
            return Err(std::move(guard.error()));
        // Stamped before reading: a change made during the read gives the next call a new stamp.
        auto const stamp = stamp_of(*path);
        uint64_t const writes = SETTINGS_WRITES.load(std::memory_order_acquire);
        auto& last_read = (**guard).last_read;
        if (stamp && last_read && last_read->path == *path && last_read->stamp == *stamp
            && last_read->writes == writes) {
            settings = last_read->settings;
        } else {
            auto read = read_settings_unlocked(*path);
            if (!read)
                return Err(std::move(read.error()));
            settings = *read;
            if (stamp)
                last_read = LastSettingsRead { *path, *stamp, writes, settings };
            else
                last_read.reset();
        }
    }

    if (settings.display_mode != DisplayMode::Notch)
        return settings;

    // Asked without the lock. Off the main thread the screen cannot be judged, so the stored
    // mode stays as it is.
    auto geometry = os::current_notch_geometry(app.native_desktop());
    if (geometry.has_notch || geometry.fallback_reason == os::NOTCH_SCREEN_UNAVAILABLE)
        return settings;

    settings.display_mode = DisplayMode::MenuBar;
    auto guard = lock_settings_io();
    if (!guard)
        return Err(std::move(guard.error()));
    if (auto stored = store_unlocked(*path, settings); !stored)
        return Err(std::move(stored.error()));
    return settings;
}

Result<timer::NotificationSwitches> load_notification_switches(AppHandle& app)
{
    auto settings = load_app_settings(app);
    if (!settings)
        return Err(std::move(settings.error()));
    return timer::NotificationSwitches { settings->focus_notifications_enabled, settings->break_notifications_enabled };
}

Result<void> persist_display_mode_fallback(AppHandle& app)
{
    auto path = settings_file_path(app);
    if (!path)
        return Err(std::move(path.error()));

    auto guard = lock_settings_io();
    if (!guard)
        return Err(std::move(guard.error()));

    auto settings = read_settings_unlocked(*path);
    if (!settings)
        return Err(std::move(settings.error()));
    if (settings->display_mode == DisplayMode::MenuBar)
        return {};

    settings->display_mode = DisplayMode::MenuBar;
    if (auto stored = store_unlocked(*path, *settings); !stored)
        return Err(std::move(stored.error()));
    if (auto sent = app.emit_all(SETTINGS_CHANGED_EVENT, to_json(*settings)); !sent)
        return Err("Failed to emit fallback settings event: " + sent.error());
    return {};
}

Result<AppSettings> settings_get(AppHandle& app) { return load_app_settings(app); }

} // namespace tindrel::window::settings
