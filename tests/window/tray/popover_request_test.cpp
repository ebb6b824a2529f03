/*
 * Asks for the popover through show_popover_on_request and checks where it lands, what it does
 * when already open, and how later events treat it. A fake application and a hand-moved clock
 * stand in for the desktop and for time. Requests and tray clicks share one TrayServices, so a
 * click that follows a request meets the state the request left behind.
 */
#include "window/tray/popover_request.h"

#include "support/fake_app.h"
#include "support/manual_clock.h"

#include <gtest/gtest.h>

namespace tindrel::window::tray {
namespace {

using namespace std::chrono_literals;
using testing::FakeApp;
using testing::ManualClock;

struct PopoverRequest : ::testing::Test {
    ManualClock clock;
    // The application and the services take their time from this one clock, so an advance moves
    // both together.
    std::shared_ptr<FakeApp> app = FakeApp::create(clock.source());
    LastTrayClickAt last_click_at;
    LastPopoverShow last_popover_show;
    TrayServices services;

    void SetUp() override
    {
        services.now = clock.source();
        services.wall_now_ms = [] { return uint64_t { 1'700'000'000'000 }; };
        services.read_settings = pet::builtin_settings_reader;
        services.last_click_at = &last_click_at;
        services.last_popover_show = &last_popover_show;
    }
    void request() { show_popover_on_request(*app, services); }
    void click(double x, double y)
    {
        handle_tray_click(*app,
            TrayEvent { TrayEventKind::Click, MouseButton::Left, MouseButtonState::Up, x, y, 1000, 0, 22, 22 },
            services);
    }
    std::shared_ptr<testing::FakeWindow> popover() { return app->fake_window(POPOVER_LABEL); }
};

TEST_F(PopoverRequest, builds_the_popover_and_shows_it_at_the_trays_corner_in_front_and_focused)
{
    // Under XWayland the pointer is known only over the program's own windows: it is not read.
    app->desktop.pointer = { 700, 890 };
    app->monitors = { Monitor { 0, 0, 1366, 768, 0, 32, 1366, 736, 1 } };
    request();
    auto window = popover();
    ASSERT_NE(window, nullptr);
    // The work area starts at y 32, and its right edge less the popover's width gives x 1366 - 320
    // = 1046.
    EXPECT_EQ(window->position, (Point { 1366 - 320, 32 })) << "the right end of the top panel";
    EXPECT_TRUE(window->visible);
    EXPECT_TRUE(window->focused);
    EXPECT_TRUE(window->always_on_top);
    EXPECT_EQ(window->handlers.size(), 1u) << "the focus-loss handler";

    // The grace after showing holds: the focus it loses at once as the other start ends does not hide it.
    clock.advance(100ms);
    window->send(WindowEventKind::Unfocused);
    EXPECT_TRUE(window->visible);
    // Now 400 ms have passed since the showing, beyond the 250 ms grace.
    clock.advance(300ms);
    window->send(WindowEventKind::Unfocused);
    EXPECT_FALSE(window->visible);
}

TEST_F(PopoverRequest, at_the_position_the_tray_host_last_gave)
{
    app->monitors = { Monitor { 0, 0, 1440, 900, 0, 0, 1440, 876, 1 } };
    TrayEvent last;
    last.x = 700;
    last.y = 890;
    last.position_from_host = true;
    app->fake_tray->position = last;
    request();
    // 700 - 320 / 2 = 540, and the work area's bottom at 876 less the height 365 gives 511.
    EXPECT_EQ(popover()->position, (Point { 540, 876 - 365 })) << "above the bottom panel, as a click there";
}

TEST_F(PopoverRequest, a_shown_popover_stays_and_takes_the_focus)
{
    click(1010, 11);
    auto window = popover();
    ASSERT_TRUE(window && window->visible);
    // Clearing the log leaves just the calls of the second request to compare.
    window->calls.clear();
    clock.advance(5s);
    request();
    EXPECT_TRUE(window->visible);
    EXPECT_EQ(window->calls, (std::vector<std::string> { "focus" }));
}

TEST_F(PopoverRequest, a_tray_click_soon_after_still_closes_it)
{
    request();
    clock.advance(500ms);
    // 500 ms is within the 2 s in which a second click near the opening click leaves the popover
    // open, so a showing by request must not count as such a click here.
    click(1010, 11);
    EXPECT_FALSE(popover()->visible);
}

TEST_F(PopoverRequest, the_timer_window_of_a_desktop_without_a_tray_only_comes_to_the_front)
{
    auto window = app->add_window(std::string(POPOVER_LABEL));
    // The flag has to be set before the request, which otherwise places the window and keeps it on
    // top.
    window->standalone = true;
    window->position = Point { 40, 50 };
    request();
    EXPECT_EQ(window->calls, (std::vector<std::string> { "show", "focus" })) << "not moved, not kept on top";
    EXPECT_EQ(window->position, (Point { 40, 50 }));
}

} // namespace
} // namespace tindrel::window::tray
