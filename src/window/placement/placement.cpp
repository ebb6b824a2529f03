/*
 * Centres a window on the screen that holds the pointer, then shows and focuses it from a task
 * posted to the application.
 */
#include "window/placement/placement.h"

#include "framework/text.h"

#include <algorithm>
#include <ranges>

namespace tindrel::window::placement {

Point centred_top_left(Rect visible_frame, Rect window_frame)
{
    // A 400 x 300 window in a 1440 x 900 frame at the origin gets x = 520 and top = 600; y grows
    // upwards, so top is measured down from the frame's upper edge.
    double const x = visible_frame.x + std::max(visible_frame.width - window_frame.width, 0.0) / 2;
    double const top
        = visible_frame.y + visible_frame.height - std::max(visible_frame.height - window_frame.height, 0.0) / 2;
    return { x, top };
}

std::optional<Point> position_window_on_cursor_screen(NativeDesktop& desktop, Window& window)
{
    if (!desktop.is_main_thread())
        return std::nullopt;
    Point const pointer = desktop.mouse_location();
    auto screens = desktop.screens();
    // Searches the full frames, so a pointer outside the visible part still finds its screen.
    auto screen = std::ranges::find_if(screens, [&](Screen const& s) { return s.frame.contains(pointer); });
    if (screen == screens.end())
        return std::nullopt;
    // Fitting comes before centring, which needs the final size.
    auto frame = window.fit_native_frame({ screen->visible_frame.width, screen->visible_frame.height });
    if (!frame)
        return std::nullopt;
    Point const top_left = centred_top_left(screen->visible_frame, *frame);
    window.set_native_top_left(top_left);
    return top_left;
}

Result<void> show_window_on_cursor_screen(AppHandle& app, std::shared_ptr<Window> window, std::string_view label)
{
    NativeDesktop& desktop = app.native_desktop();
    // Runs after the command has answered; nothing of it is reported.
    auto posted = app.post([&desktop, window = std::move(window)] {
        // The answer is ignored: a window that could not be placed is still shown.
        position_window_on_cursor_screen(desktop, *window);
        if (window->show())
            (void)window->set_focus();
    });
    if (!posted)
        return Err(format_text("Failed to schedule {} window presentation: {}", label, posted.error()));
    return {};
}

} // namespace tindrel::window::placement
