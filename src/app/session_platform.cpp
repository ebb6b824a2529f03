/*
 * Picks the Qt platform from three environment values, which the caller passes in.
 */
#include "app/session_platform.h"

namespace tindrel::app {

namespace {

bool is_set(std::optional<std::string_view> value) { return value && !value->empty(); }

} // namespace

PlatformChoice choose_platform(SessionEnvironment const& session)
{
    // A platform the user set wins even on Wayland, and without WAYLAND_DISPLAY there is nothing
    // to change.
    if (is_set(session.qt_qpa_platform) || !is_set(session.wayland_display))
        return {};
    // XWayland announces itself to the session's clients through DISPLAY.
    if (is_set(session.x_display))
        return { std::string("xcb"), std::nullopt };
    // No platform is named here, so Qt still chooses and the program starts.
    return { std::nullopt,
        std::string("this Wayland session offers no XWayland (DISPLAY is not set): the popover, the desktop pet "
                    "and the lawn cannot be placed on the screen") };
}

} // namespace tindrel::app
