#include "app/setup.h"

#include "framework/text.h"
#include "timer/commands.h"
#include "window/desktop_lawn.h"
#include "window/desktop_pet.h"
#include "window/display_mode.h"
#include "window/hide_on_close.h"
#include "window/settings_save.h"
#include "window/settings_store.h"

#include <cstdio>

namespace tindrel::app {

void spawn_worker_threads(AppHandlePtr app)
{
    // FIXME: the appearance watcher, the timer worker and the menu-bar pet worker start first, in that order.
    window::spawn_native_desktop_pet_worker(app);
    window::spawn_native_desktop_pet_follow_worker(app);
    window::spawn_native_desktop_lawn_worker(app);
    window::spawn_native_desktop_lawn_hover_worker(std::move(app));
}

Result<void> setup_app(AppHandle& app, WorkerStarter const& start_workers)
{
    // Makes launch at login available to the settings page; the entry itself is written only when the
    // user switches it on.
    if (auto registered = app.register_launch_at_login(); !registered)
        return Err(registered.error());

    (void)app.set_accessory_policy(); // an undelivered activation request is dropped without a message

    // FIXME: ask for notification permission and print "notification permission setup failed: {}" on error.

    // Unreadable settings leave the start values, which equal the defaults, and every pet surface hidden.
    window::AppSettings settings;
    if (auto loaded = window::load_app_settings(app)) {
        settings = *loaded;
        auto configured = timer::apply_timer_config_and_emit(app, app.timer_state(), window::timer_config_of(settings));
        if (!configured)
            return Err(std::move(configured.error()));
        if (auto shown = window::apply_display_mode(app, settings.display_mode, settings); !shown)
            return Err(std::move(shown.error()));
    } else {
        std::fprintf(stderr, "failed to load saved settings: %s\n", loaded.error().c_str());
        std::fflush(stderr);
    }

    // FIXME: set up the tray (menu and handlers); until then the two windows are made to hide on close here,
    // which setup_tray does itself once it exists.
    window::register_hide_on_close(app, "settings");
    window::register_hide_on_close(app, "activity");

    // FIXME: give the tray its first pet image and the product name as its title.

    // Before any worker starts, so the follow worker sees the saved setting on its first pass.
    window::set_native_desktop_pet_follow(app, settings.pet_follow_mouse);

    start_workers(app.shared_from_this());
    return {};
}

std::string setup_failure_message(std::string_view step_error)
{
    return format_text("Failed to setup app: error encountered during setup hook: {}", step_error);
}

std::string startup_window_failure_message(std::string_view framework_error)
{
    return format_text("Failed to setup app: {}", framework_error);
}

} // namespace tindrel::app
