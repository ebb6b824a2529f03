#include "window/settings/settings_save.h"

#include "os/notch.h"
#include "window/desktop_lawn/desktop_lawn.h"
#include "window/desktop_pet/desktop_pet.h"
#include "window/notch/display_mode.h"
#include "window/settings/settings_store.h"
#include "window/tray/tray.h"

namespace tindrel::window::settings {

timer::TimerConfig timer_config_of(AppSettings const& settings)
{
    return { settings.focus_minutes * 60, settings.short_break_minutes * 60, settings.long_break_minutes * 60,
        settings.long_break_interval };
}

Result<AppSettings> settings_save(AppHandle& app, timer::TimerState& state, AppSettings settings)
{
    if (settings.display_mode == DisplayMode::Notch && !os::current_notch_geometry(app.native_desktop()).has_notch)
        settings.display_mode = DisplayMode::MenuBar;
    settings = clamp_app_settings(settings);

    auto path = settings_file_path(app);
    if (!path)
        return Err(std::move(path.error()));

    std::optional<AppSettings> previous;
    Json merged;
    {
        auto guard = lock_settings_io();
        if (!guard)
            return Err(std::move(guard.error()));
        if (auto read = read_settings_unlocked(*path))
            previous = *read; // an unreadable file has no previous record; its text is dropped
        auto merging = merge_settings_with_existing(*path, settings);
        if (!merging)
            return Err(std::move(merging.error()));
        merged = std::move(*merging);
    }

    // From here on a failure puts the running program back before its text is answered.
    auto restore_and_fail = [&](std::string text) -> Result<AppSettings> {
        restore_runtime_settings(app, state, previous);
        return Err(std::move(text));
    };

    if (auto applied = timer::apply_timer_config_and_emit(app, state, timer_config_of(settings)); !applied)
        return restore_and_fail(std::move(applied.error()));
    desktop_lawn::store_native_desktop_lawn_settings(settings);
    if (!previous || previous->display_mode != settings.display_mode) {
        // The file still holds the previous record, so the shown pet or lawn takes this one directly.
        if (auto shown = notch::apply_display_mode(app, settings.display_mode, settings); !shown)
            return restore_and_fail(std::move(shown.error()));
    }
    desktop_pet::set_native_desktop_pet_follow(app, settings.pet_follow_mouse);
    if (!previous || previous->language != settings.language)
        tray::apply_tray_menu_language(app, settings.language);

    // The restore may take the lock itself, so it runs only once the lock is released.
    Result<void> written = [&]() -> Result<void> {
        auto guard = lock_settings_io();
        if (!guard)
            return Err(std::move(guard.error()));
        return replace_settings_unlocked(*path, merged);
    }();
    if (!written)
        return restore_and_fail(std::move(written.error()));

    if (auto sent = app.emit_all(SETTINGS_CHANGED_EVENT, to_json(settings)); !sent)
        return Err("Failed to emit settings event: " + sent.error());
    return settings;
}

void restore_runtime_settings(AppHandle& app, timer::TimerState& state, std::optional<AppSettings> const& previous)
{
    AppSettings const settings = previous.value_or(AppSettings {});
    desktop_lawn::store_native_desktop_lawn_settings(settings);
    desktop_pet::set_native_desktop_pet_follow(app, settings.pet_follow_mouse);
    tray::apply_tray_menu_language(app, settings.language);
    (void)timer::apply_timer_config_and_emit(app, state, timer_config_of(settings)); // never fails a restore
    (void)notch::apply_display_mode(app, settings.display_mode, settings); // the same
}

} // namespace tindrel::window::settings
