#include "window/activity/activity.h"

#include "window/placement/placement.h"

#include "framework/text.h"

namespace tindrel::window::activity {

namespace {

constexpr char const* UNAVAILABLE = "Activity window is unavailable";

} // namespace

Result<void> activity_open(AppHandle& app)
{
    // A standalone popover is the program's only window on a desktop without a tray: it stays.
    if (auto popover = app.window("popover"); popover && !popover->is_standalone())
        (void)popover->hide(); // a popover that fails to hide must not keep the activity closed
    auto activity = app.window("activity");
    if (!activity)
        return Err(UNAVAILABLE);
    return placement::show_window_on_cursor_screen(app, activity, "activity");
}

Result<void> activity_hide(AppHandle& app)
{
    auto activity = app.window("activity");
    if (!activity)
        return Err(UNAVAILABLE);
    if (auto hidden = activity->hide(); !hidden)
        return Err(format_text("Failed to hide activity window: {}", hidden.error()));
    return {};
}

} // namespace tindrel::window::activity
