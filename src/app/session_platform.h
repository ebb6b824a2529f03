#pragma once

// Which Qt platform the program asks for on the user's desktop session.

#include <optional>
#include <string>
#include <string_view>

namespace tindrel::app {

// The session as the environment tells it; an unset variable is nothing, an empty one counts as unset.
struct SessionEnvironment {
    std::optional<std::string_view> qt_qpa_platform;
    std::optional<std::string_view> wayland_display;
    std::optional<std::string_view> x_display;
};

struct PlatformChoice {
    // The platform to ask Qt for; nothing leaves Qt's own choice.
    std::optional<std::string> platform;
    // A line for standard error when the session cannot give what the program needs.
    std::optional<std::string> warning;
};

// The popover, the panels and the pets place themselves and watch the mouse through X11, which a Wayland
// session does not allow a client; so on Wayland the program runs on XWayland (Qt's xcb platform) where the
// session offers it. A platform the user named stays.
PlatformChoice choose_platform(SessionEnvironment const& session);

} // namespace tindrel::app
