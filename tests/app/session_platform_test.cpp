/*
 * Runs choose_platform over a table of made-up sessions and checks both parts of its answer: the
 * platform it picks, if any, and whether it warns.
 */
#include "app/session_platform.h"

#include <gtest/gtest.h>

namespace tindrel::app {
namespace {

TEST(SessionPlatform, wayland_sessions_run_on_xwayland_and_a_named_platform_stays)
{
    struct Case {
        char const* what;
        // In order: the platform the user named, WAYLAND_DISPLAY and DISPLAY. nullopt is a
        // variable that is not set; the cases expect an empty display variable to count the same.
        SessionEnvironment session;
        // nullopt where no platform is picked, as for an X11 session.
        std::optional<std::string> platform;
        bool warns;
    };
    Case const cases[] = {
        { "X11 session", { std::nullopt, std::nullopt, ":0" }, std::nullopt, false },
        { "Wayland with XWayland", { std::nullopt, "wayland-0", ":1" }, "xcb", false },
        { "Wayland without XWayland", { std::nullopt, "wayland-0", std::nullopt }, std::nullopt, true },
        { "Wayland, DISPLAY empty", { std::nullopt, "wayland-0", "" }, std::nullopt, true },
        { "WAYLAND_DISPLAY empty", { std::nullopt, "", ":0" }, std::nullopt, false },
        { "platform named by the user", { "wayland", "wayland-0", ":1" }, std::nullopt, false },
        { "offscreen named by the user", { "offscreen", std::nullopt, std::nullopt }, std::nullopt, false },
    };
    for (Case const& c : cases) {
        PlatformChoice const choice = choose_platform(c.session);
        EXPECT_EQ(choice.platform, c.platform) << c.what;
        EXPECT_EQ(choice.warning.has_value(), c.warns) << c.what;
    }
}

} // namespace
} // namespace tindrel::app
