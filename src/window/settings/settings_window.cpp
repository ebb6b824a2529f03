#include "window/settings/settings_window.h"

#include "window/placement/placement.h"

namespace tindrel::window::settings {

Result<void> settings_open(AppHandle& app)
{
    // A standalone popover is the program's only window on a desktop without a tray: it stays.
    if (auto popover = app.window("popover"); popover && !popover->is_standalone())
        (void)popover->hide(); // a popover that fails to hide must not keep the settings closed
    auto settings = app.window("settings");
    if (!settings)
        return Err("Settings window is unavailable");
    return placement::show_window_on_cursor_screen(app, settings, "settings");
}

} // namespace tindrel::window::settings
