#include "app/setup.h"

#include "window/hide_on_close.h"

#include "framework/text.h"

namespace tindrel::app {

Result<void> setup_app(AppHandle& app)
{
    // Makes launch at login available to the settings page; the entry itself is written only when the
    // user switches it on.
    if (auto registered = app.register_launch_at_login(); !registered)
        return Err(registered.error());

    (void)app.set_accessory_policy(); // an undelivered activation request is dropped without a message

    // FIXME: ask for notification permission and print "notification permission setup failed: {}" on error.

    // FIXME: load the saved settings; on success apply the timer durations and the display mode (errors
    // end start-up), on failure print "failed to load saved settings: {}" and go on with the defaults.

    // FIXME: set up the tray (menu and handlers); until then the two windows are made to hide on close here,
    // which setup_tray does itself once it exists.
    window::register_hide_on_close(app, "settings");
    window::register_hide_on_close(app, "activity");

    // FIXME: give the tray its first pet image and the product name as its title.

    // FIXME: copy the pet-follow flag (and hide a quick-action bubble when following is on).

    // FIXME: start the seven workers in order: appearance watcher, timer worker, menu-bar pet,
    // desktop pet, desktop pet follow, lawn, lawn hover.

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
