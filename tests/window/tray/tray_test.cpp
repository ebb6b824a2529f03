#include "window/tray/tray.h"

#include "support/fake_app.h"
#include "support/manual_clock.h"
#include "timer/commands.h"

#include <gtest/gtest.h>

namespace tindrel::window::tray {
namespace {

using namespace std::chrono_literals;
using testing::FakeApp;
using testing::FakeDesktop;
using testing::FakeWindow;
using testing::ManualClock;

// A tray at the top of a 1440 x 900 display at scale 1: the icon's 22-pixel square at x 1000.
TrayEvent tray_event(TrayEventKind kind, MouseButton button, MouseButtonState state, double x = 1010, double y = 11)
{
    return TrayEvent { kind, button, state, x, y, 1000, 0, 22, 22 };
}

TrayEvent left_release(double x = 1010, double y = 11)
{
    return tray_event(TrayEventKind::Click, MouseButton::Left, MouseButtonState::Up, x, y);
}

struct TrayFixture : ::testing::Test {
    ManualClock clock;
    std::shared_ptr<FakeApp> app = FakeApp::create(clock.source());
    LastTrayClickAt last_click_at;
    LastPopoverShow last_popover_show;
    TrayServices services = make_services();

    TrayServices make_services()
    {
        TrayServices made;
        made.now = clock.source();
        made.wall_now_ms = [] { return uint64_t { 1'700'000'000'000 }; };
        made.read_settings = pet::builtin_settings_reader;
        made.last_click_at = &last_click_at;
        made.last_popover_show = &last_popover_show;
        return made;
    }

    void click(TrayEvent const& event = left_release()) { handle_tray_click(*app, event, services); }
    std::shared_ptr<FakeWindow> popover() { return app->fake_window(POPOVER_LABEL); }
    size_t happy_frames() const { return app->fake_tray->icons.size(); }
};

TEST_F(TrayFixture, only_a_left_button_release_goes_on)
{
    TrayEvent const ignored[] = {
        tray_event(TrayEventKind::Click, MouseButton::Left, MouseButtonState::Down),
        tray_event(TrayEventKind::Click, MouseButton::Right, MouseButtonState::Up),
        tray_event(TrayEventKind::Click, MouseButton::Middle, MouseButtonState::Up),
        tray_event(TrayEventKind::DoubleClick, MouseButton::Left, MouseButtonState::Up),
        tray_event(TrayEventKind::Enter, MouseButton::Left, MouseButtonState::Up),
        tray_event(TrayEventKind::Move, MouseButton::Left, MouseButtonState::Up),
        tray_event(TrayEventKind::Leave, MouseButton::Left, MouseButtonState::Up),
    };
    for (TrayEvent const& event : ignored)
        click(event);
    EXPECT_EQ(happy_frames(), 0u);
    EXPECT_EQ(popover(), nullptr);
    EXPECT_FALSE(*last_click_at.lock()) << "an ignored event stores no debounce time";
}

TEST_F(TrayFixture, first_click_builds_places_and_shows_the_popover_and_makes_the_pets_happy)
{
    app->monitors = { Monitor { 0, 0, 1440, 900, 0, 30, 1440, 870, 1 } };
    click(left_release(1300, 11));

    auto window = popover();
    ASSERT_NE(window, nullptr);
    WindowConfig const expected = popover_window_config();
    EXPECT_EQ(window->config.label, "popover");
    EXPECT_EQ(window->config.url, "index.html?window=popover");
    EXPECT_EQ(window->config.title, "Tindrel Timer");
    EXPECT_EQ(window->config.inner_size, (Size { 320, 365 }));
    EXPECT_FALSE(window->config.visible);
    EXPECT_FALSE(window->config.resizable);
    EXPECT_FALSE(window->config.decorations);
    EXPECT_TRUE(window->config.always_on_top);
    EXPECT_TRUE(window->config.skip_taskbar); // a part of the tray, not a window of its own

    // Without a native window the fallback places it: centred on the click, kept on the work area.
    EXPECT_EQ(window->calls, (std::vector<std::string> { "position", "always_on_top", "show", "focus" }));
    EXPECT_EQ(window->position, (Point { 1120, 30 }));
    EXPECT_TRUE(window->visible);
    EXPECT_TRUE(window->focused);
    EXPECT_EQ(happy_frames(), 1u);
    EXPECT_EQ(window->handlers.size(), 1u) << "the focus-loss handler";
    ASSERT_TRUE(*last_popover_show.lock());
    EXPECT_EQ((*last_popover_show.lock())->click_x, 1300);
}

TEST_F(TrayFixture, a_native_window_is_placed_under_the_pointer_instead_of_the_fallback)
{
    auto window = app->add_window(std::string(POPOVER_LABEL));
    window->native = Rect { 0, 0, 320, 365 };
    app->desktop.pointer = { 700, 890 };
    click();
    EXPECT_EQ(window->calls, (std::vector<std::string> { "native_top_left", "always_on_top", "show", "focus" }));
    EXPECT_EQ(window->native, (Rect { 540, 875 - 365, 320, 365 }));
}

TEST_F(TrayFixture, debounce_drops_clicks_within_150_ms_of_the_last_accepted_one)
{
    click(); // 0 ms: opens
    clock.advance(100ms);
    click(); // dropped: no happy pet
    EXPECT_EQ(happy_frames(), 1u);
    clock.advance(60ms);
    click(); // 160 ms after the first accepted click
    EXPECT_EQ(happy_frames(), 2u);
    EXPECT_TRUE(popover()->visible) << "same place within 2 s: stays open";
    clock.advance(150ms);
    click(); // exactly 150 ms after the last accepted click
    EXPECT_EQ(happy_frames(), 3u);
}

TEST_F(TrayFixture, a_dropped_click_does_not_toggle_the_popover)
{
    click();
    popover()->visible = false;
    clock.advance(149ms);
    click();
    EXPECT_FALSE(popover()->visible);
}

TEST_F(TrayFixture, poisoned_debounce_lets_every_click_through_and_stores_nothing)
{
    last_click_at.poison();
    click();
    click();
    EXPECT_EQ(happy_frames(), 2u);
}

TEST_F(TrayFixture, a_click_on_the_open_popover_stays_only_soon_and_near_the_opening_click)
{
    struct Case {
        std::chrono::milliseconds after;
        double dx;
        double dy;
        bool stays_open;
    };
    Case const cases[] = {
        { 1500ms, 20, 0, true },
        { 1999ms, 128, -128, true },
        { 2100ms, 0, 0, false },
        { 1500ms, 129, 0, false },
        { 1500ms, 0, -129, false },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.after.count() << " ms, " << c.dx << ", " << c.dy);
        ManualClock local;
        clock = local;
        app = FakeApp::create(clock.source());
        services = make_services();
        *last_click_at.lock() = std::nullopt;
        *last_popover_show.lock() = std::nullopt;

        click(left_release(600, 300));
        ASSERT_TRUE(popover()->visible);
        clock.advance(c.after);
        click(left_release(600 + c.dx, 300 + c.dy));
        EXPECT_EQ(popover()->visible, c.stays_open);
        EXPECT_EQ(happy_frames(), 2u) << "the pets are happy whether it opens or closes";
    }
}

TEST_F(TrayFixture, a_hidden_popover_opens_again_and_a_failed_visibility_query_counts_as_hidden)
{
    click();
    popover()->visible = false;
    clock.advance(3s);
    click();
    EXPECT_TRUE(popover()->visible);

    popover()->fail_queries = true;
    clock.advance(500ms);
    click();
    EXPECT_EQ(popover()->calls.back(), "focus") << "shown again, not hidden";
}

TEST_F(TrayFixture, poisoned_show_record_hides_the_open_popover_on_every_click)
{
    last_popover_show.poison();
    click();
    ASSERT_TRUE(popover()->visible);
    clock.advance(200ms);
    click();
    EXPECT_FALSE(popover()->visible);
}

TEST_F(TrayFixture, a_failed_build_ends_the_click_after_the_pets_turned_happy)
{
    app->fail_create_window = true;
    click();
    EXPECT_EQ(happy_frames(), 1u);
    EXPECT_EQ(popover(), nullptr);
    EXPECT_FALSE(*last_popover_show.lock());

    app->fail_create_window = false;
    clock.advance(1s);
    click();
    ASSERT_NE(popover(), nullptr);
    EXPECT_TRUE(popover()->visible);
}

TEST_F(TrayFixture, focus_loss_hides_the_popover_only_after_the_grace)
{
    struct Case {
        std::chrono::milliseconds after;
        bool visible;
    };
    for (Case const c : { Case { 200ms, true }, Case { 249ms, true }, Case { 250ms, false }, Case { 300ms, false } }) {
        SCOPED_TRACE(c.after.count());
        clock.advance(10s);
        click();
        ASSERT_TRUE(popover()->visible);
        clock.advance(c.after);
        popover()->send(WindowEventKind::Focused);
        EXPECT_TRUE(popover()->visible);
        popover()->send(WindowEventKind::Unfocused);
        EXPECT_EQ(popover()->visible, c.visible);
        popover()->visible = false;
    }
}

TEST_F(TrayFixture, poisoned_show_record_lets_every_focus_loss_hide)
{
    click();
    last_popover_show.poison();
    EXPECT_FALSE(should_ignore_recent_popover_focus_loss(last_popover_show, clock.now()));
    popover()->send(WindowEventKind::Unfocused);
    EXPECT_FALSE(popover()->visible);
}

TEST(PopoverFallback, positions)
{
    Monitor const retina { 0, 0, 2880, 1800, 0, 50, 2880, 1750, 2 };
    Monitor const second { 2880, 0, 1920, 1080, 2880, 0, 1920, 1040, 1 };
    Monitor const narrow { 0, 0, 400, 800, 0, 40, 400, 760, 2 };
    Monitor const odd_scale { 0, 0, 1920, 1080, 0, 30, 1920, 1050, 1.33 };
    struct Case {
        char const* what;
        std::vector<Monitor> monitors;
        TrayEvent click;
        Point expected;
    };
    auto event = [](double x, double y, double ix, double iy, double iw, double ih) {
        return TrayEvent { TrayEventKind::Click, MouseButton::Left, MouseButtonState::Up, x, y, ix, iy, iw, ih };
    };
    Case const cases[] = {
        { "scale 2: logical click centred, top of the work area", { retina }, event(2000, 20, 1990, 0, 44, 44),
            { 840, 25 } },
        { "near the right edge: right edges meet", { retina }, event(2870, 20, 2850, 0, 44, 44), { 1120, 25 } },
        { "work area narrower than the popover: its left edge", { narrow }, event(100, 20, 90, 0, 44, 44), { 0, 20 } },
        { "second monitor found by the click", { retina, second }, event(3000, 10, 2990, 0, 22, 22), { 2880, 0 } },
        { "click outside every monitor: the icon's centre finds it", { retina, second },
            event(-500, -500, 3400, 0, 22, 22), { 3251, 0 } },
        { "odd scale: the width in whole physical pixels", { odd_scale }, event(1330, 10, 1320, 0, 22, 22),
            { 840, 23 } },
        { "no monitor: under the icon at the click", {}, event(1010, 11, 1000, 0, 22, 22), { 850, 22 } },
        { "no monitor, click far from the icon: the icon's centre", {}, event(0, 500, 1000, 0, 22, 22), { 851, 22 } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        auto app = FakeApp::create();
        app->monitors = c.monitors;
        EXPECT_EQ(popover_fallback_position(*app, c.click), c.expected);
    }
}

TEST(PopoverFallback, failing_monitor_queries_count_as_no_monitor)
{
    auto app = FakeApp::create();
    app->monitors = { Monitor { 0, 0, 2880, 1800, 0, 50, 2880, 1750, 2 } };
    app->fail_monitor_queries = true;
    EXPECT_EQ(popover_fallback_position(*app, left_release(1010, 11)), (Point { 850, 22 }));
}

TEST(PopoverFallback, primary_monitor_when_neither_click_nor_icon_is_on_one)
{
    auto app = FakeApp::create();
    app->monitors = { Monitor { 0, 0, 1440, 900, 0, 25, 1440, 875, 1 } };
    TrayEvent const away { TrayEventKind::Click, MouseButton::Left, MouseButtonState::Up, -50, -50, -100, -100, 22,
        22 };
    // The click lies left of the work area: the popover keeps to its left edge.
    EXPECT_EQ(popover_fallback_position(*app, away), (Point { 0, 25 }));
}

TEST(PopoverNativePlacement, under_the_pointer_inside_the_visible_frame)
{
    struct Case {
        char const* what;
        Rect visible;
        Point pointer;
        std::optional<Point> top_left;
    };
    Case const cases[] = {
        { "centred on the pointer", { 0, 0, 1440, 875 }, { 700, 880 }, Point { 540, 875 } },
        { "near the right edge: right edges meet", { 0, 0, 1440, 875 }, { 1430, 880 }, Point { 1120, 875 } },
        { "near the left edge", { 0, 0, 1440, 875 }, { 3, 880 }, Point { 0, 875 } },
        { "visible frame narrower than the popover", { 40, 0, 200, 875 }, { 100, 880 }, Point { 40, 875 } },
        { "pointer on no screen", { 0, 0, 1440, 875 }, { 1440, 100 }, std::nullopt },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDesktop desktop;
        desktop.screen_list = { FakeDesktop::screen({ 0, 0, 1440, 900 }, c.visible) };
        desktop.pointer = c.pointer;
        FakeWindow window(popover_window_config());
        window.native = Rect { 0, 0, 320, 365 };
        bool const placed = place_popover_under_pointer(desktop, window);
        EXPECT_EQ(placed, c.top_left.has_value());
        if (c.top_left) {
            EXPECT_EQ((Point { window.native->x, window.native->y + window.native->height }), *c.top_left);
        }
    }
}

TEST(PopoverNativePlacement, the_pointers_screen_among_several)
{
    FakeDesktop desktop;
    desktop.screen_list = {
        FakeDesktop::screen({ 0, 0, 1440, 900 }, { 0, 0, 1440, 875 }),
        FakeDesktop::screen({ 1440, 0, 1920, 1080 }, { 1440, 0, 1920, 1055 }),
    };
    desktop.pointer = { 3000, 1070 };
    FakeWindow window(popover_window_config());
    window.native = Rect { 0, 0, 320, 365 };
    ASSERT_TRUE(place_popover_under_pointer(desktop, window));
    EXPECT_EQ(window.native, (Rect { 2840, 1055 - 365, 320, 365 }));
}

TEST(PopoverNativePlacement, skipped_off_the_main_thread_and_without_a_native_window)
{
    FakeDesktop desktop;
    desktop.pointer = { 700, 880 };
    FakeWindow window(popover_window_config());
    EXPECT_FALSE(place_popover_under_pointer(desktop, window)) << "no native window";
    window.native = Rect { 0, 0, 320, 365 };
    desktop.main_thread = false;
    EXPECT_FALSE(place_popover_under_pointer(desktop, window));
    EXPECT_TRUE(window.calls.empty());
}

struct TraySetupFixture : TrayFixture {
    std::shared_ptr<FakeWindow> settings = app->add_window("settings");
    std::shared_ptr<FakeWindow> activity = app->add_window("activity");
};

TEST_F(TraySetupFixture, sets_the_menu_and_both_handlers_and_makes_the_windows_hide_on_close)
{
    ASSERT_TRUE(setup_tray(*app, services));
    std::vector<std::pair<std::string, std::string>> menu;
    for (MenuItem const& item : app->fake_tray->menu)
        menu.emplace_back(item.separator ? "---" : item.id, item.text);
    EXPECT_EQ(menu,
        (std::vector<std::pair<std::string, std::string>> { { "timer-start", "Start" }, { "timer-pause", "Pause" },
            { "timer-reset", "Reset" }, { "timer-skip", "Skip" }, { "---", "" }, { "activity-open", "Activity" },
            { "settings-open", "Settings" }, { "app-quit", "Quit" } }));
    ASSERT_TRUE(app->fake_tray->menu_handler);
    ASSERT_TRUE(app->fake_tray->tray_handler);

    app->fake_tray->tray_handler(left_release());
    EXPECT_TRUE(popover()->visible) << "the click handler is the real one";

    settings->visible = true;
    EXPECT_TRUE(settings->send(WindowEventKind::CloseRequested));
    EXPECT_FALSE(settings->visible);
    EXPECT_TRUE(activity->send(WindowEventKind::CloseRequested));
}

TEST_F(TraySetupFixture, without_a_tray_succeeds_and_installs_no_menu)
{
    app->has_tray = false;
    ASSERT_TRUE(setup_tray(*app, services));
    EXPECT_TRUE(app->fake_tray->menu.empty());
    EXPECT_FALSE(app->fake_tray->menu_handler);
    settings->visible = true;
    EXPECT_TRUE(settings->send(WindowEventKind::CloseRequested)) << "the windows still hide on close";
}

TEST_F(TraySetupFixture, a_failed_menu_is_answered_and_no_handler_is_installed)
{
    app->fake_tray->fail = true;
    auto result = setup_tray(*app, services);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "tray menu failed");
    EXPECT_FALSE(app->fake_tray->tray_handler);
}

TEST_F(TraySetupFixture, the_timer_items_act_like_the_commands_and_broadcast_the_tick)
{
    ASSERT_TRUE(setup_tray(*app, services));
    auto& menu = app->fake_tray->menu_handler;
    struct Step {
        char const* id;
        char const* phase;
        bool running;
        bool paused;
    };
    Step const steps[] = {
        { "timer-start", "focus", true, false },
        { "timer-pause", "focus", false, true },
        { "timer-start", "focus", true, false }, // resumes the paused phase
        { "timer-skip", "shortBreak", false, false },
        { "timer-reset", "idle", false, false },
    };
    for (Step const& step : steps) {
        SCOPED_TRACE(step.id);
        app->events.clear();
        menu(step.id);
        auto ticks = app->events_named(timer::TIMER_TICK_EVENT);
        ASSERT_EQ(ticks.size(), 1u);
        EXPECT_EQ(ticks[0].target, "") << "broadcast to every window";
        EXPECT_EQ(ticks[0].payload["phase"], step.phase);
        EXPECT_EQ(ticks[0].payload["isRunning"], step.running);
        EXPECT_EQ(ticks[0].payload["isPaused"], step.paused);
    }
}

TEST_F(TraySetupFixture, window_items_open_their_windows_and_quit_exits_with_status_0)
{
    ASSERT_TRUE(setup_tray(*app, services));
    auto& menu = app->fake_tray->menu_handler;
    auto window = app->add_window(std::string(POPOVER_LABEL));
    window->visible = true;

    menu("settings-open");
    EXPECT_FALSE(window->visible) << "the popover hides";
    app->run_posted();
    EXPECT_TRUE(settings->visible);

    menu("activity-open");
    app->run_posted();
    EXPECT_TRUE(activity->visible);

    menu("no-such-item");
    menu("Timer-Start");
    EXPECT_TRUE(app->events_named(timer::TIMER_TICK_EVENT).empty());
    EXPECT_FALSE(app->exit_status);

    menu("app-quit");
    EXPECT_EQ(app->exit_status, 0);
}

TEST_F(TraySetupFixture, menu_errors_are_dropped)
{
    ASSERT_TRUE(setup_tray(*app, services));
    app->timer_state().engine.poison();
    app->windows.erase("settings");
    app->fake_tray->menu_handler("timer-start");
    app->fake_tray->menu_handler("settings-open");
    EXPECT_TRUE(app->events.empty());
    EXPECT_FALSE(app->exit_status);
}

} // namespace
} // namespace tindrel::window::tray
