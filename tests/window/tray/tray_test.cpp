/*
 * Drives the tray code against a fake application, desktop and tray with a hand-moved clock.
 * Clicks pass the button filter and the debounce, turn the pets happy and then open, keep or hide
 * the popover; the time of the last accepted click and the record of the last showing carry state
 * from one click to the next. Other tests cover the ways the popover closes, by focus loss, Escape
 * or a press elsewhere, and the arithmetic that places it. The rest calls setup_tray first and
 * then fires the handlers it installed, including on a desktop with no tray.
 */
#include "window/tray/tray.h"

#include "support/fake_app.h"
#include "support/manual_clock.h"
#include "timer/commands.h"

#include <gtest/gtest.h>

#include <functional>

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

// The one kind of event handle_tray_click acts on. The default point lies within the icon's
// square, 1 pixel left of its centre at x 1011.
TrayEvent left_release(double x = 1010, double y = 11)
{
    return tray_event(TrayEventKind::Click, MouseButton::Left, MouseButtonState::Up, x, y);
}

// Members are initialised in the order of declaration: the clock comes first because the
// application and the services take their time source from it. The services hold pointers to the
// two records in this fixture, so a test can read, reset or poison what the handlers use.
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
    // An accepted click puts one happy frame on the tray icon, so this count tells accepted clicks
    // from dropped ones even when the popover does not change.
    size_t happy_frames() const { return app->fake_tray->icons.size(); }
};

TEST_F(TrayFixture, only_a_left_button_release_goes_on)
{
    // Every entry differs from a left release in exactly one field, so a failure points to the
    // check that let it through.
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
    // If the button's press stored a time, the release that follows within 150 ms would be dropped
    // and an ordinary click would do nothing.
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
    // Centred on the click the left edge would be 1300 - 160 = 1140, which ends at 1460, past the
    // work area's 1440. It moves left to 1440 - 320 = 1120. The top is the work area's, at 30.
    EXPECT_EQ(window->position, (Point { 1120, 30 }));
    EXPECT_TRUE(window->visible);
    EXPECT_TRUE(window->focused);
    EXPECT_EQ(happy_frames(), 1u);
    EXPECT_EQ(window->handlers.size(), 1u) << "the focus-loss handler";
    ASSERT_TRUE(*last_popover_show.lock());
    // The record keeps where the opening click was, because the next click is compared with that
    // place as well as with the time.
    EXPECT_EQ((*last_popover_show.lock())->click_x, 1300);
}

TEST_F(TrayFixture, a_native_window_is_placed_under_the_pointer_instead_of_the_fallback)
{
    auto window = app->add_window(std::string(POPOVER_LABEL));
    // A native frame is what makes placement under the pointer possible; without it the click
    // takes the fallback.
    window->native = Rect { 0, 0, 320, 365 };
    app->desktop.pointer = { 700, 890 };
    click();
    EXPECT_EQ(window->calls, (std::vector<std::string> { "native_top_left", "always_on_top", "show", "focus" }));
    // The pointer's x 700 decides, not the click's 1010: 700 - 160 = 540. Native coordinates have
    // y growing upward, so the frame's y is its bottom edge and its top meets the visible frame's
    // top at 875.
    EXPECT_EQ(window->native, (Rect { 540, 875 - 365, 320, 365 }));
}

TEST_F(TrayFixture, debounce_drops_clicks_within_150_ms_of_the_last_accepted_one)
{
    click(); // 0 ms: opens
    clock.advance(100ms);
    click(); // dropped: no happy pet
    EXPECT_EQ(happy_frames(), 1u);
    clock.advance(60ms);
    // The dropped click at 100 ms must not renew the stored time: measured from it, this click
    // would come after 60 ms and be dropped too.
    click(); // 160 ms after the first accepted click
    EXPECT_EQ(happy_frames(), 2u);
    EXPECT_TRUE(popover()->visible) << "same place within 2 s: stays open";
    clock.advance(150ms);
    // The limit itself is accepted: a click is dropped for a gap below 150 ms, not for one equal
    // to it.
    click(); // exactly 150 ms after the last accepted click
    EXPECT_EQ(happy_frames(), 3u);
}

TEST_F(TrayFixture, a_dropped_click_does_not_toggle_the_popover)
{
    click();
    // Hidden directly, so the popover would come back if the click at 149 ms got past the
    // debounce.
    popover()->visible = false;
    clock.advance(149ms);
    click();
    EXPECT_FALSE(popover()->visible);
}

TEST_F(TrayFixture, poisoned_debounce_lets_every_click_through_and_stores_nothing)
{
    last_click_at.poison();
    click();
    // No time passes between the two clicks. With a readable record the second would be dropped;
    // with a poisoned one the debounce gives way rather than block the tray.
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
    // The click must come before 2 s and lie within 128 pixels on each axis separately. The offset
    // 128, -128 is about 181 pixels away in a straight line and still counts as near, while 129 on
    // one axis alone does not.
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
        // Every case needs a fresh start. The application and services are made after the clock is
        // reset so that they follow it, and the records are emptied so that the previous case's
        // click neither debounces nor counts as the opening one.
        app = FakeApp::create(clock.source());
        services = make_services();
        *last_click_at.lock() = std::nullopt;
        *last_popover_show.lock() = std::nullopt;

        click(left_release(600, 300));
        ASSERT_TRUE(popover()->visible);
        clock.advance(c.after);
        // The shortest wait is 1500 ms, so the debounce plays no part and only the time and
        // distance rule decides.
        click(left_release(600 + c.dx, 300 + c.dy));
        EXPECT_EQ(popover()->visible, c.stays_open);
        EXPECT_EQ(happy_frames(), 2u) << "the pets are happy whether it opens or closes";
    }
}

TEST_F(TrayFixture, a_hidden_popover_opens_again_and_a_failed_visibility_query_counts_as_hidden)
{
    click();
    // Setting the flag bypasses hide(), so the click must ask the window for its state and cannot
    // rely on having hidden it itself.
    popover()->visible = false;
    clock.advance(3s);
    click();
    EXPECT_TRUE(popover()->visible);

    popover()->fail_queries = true;
    // Past the debounce, so the click goes on to the visibility query that now fails.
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
    // At 200 ms and on the same spot this click would leave the popover open. With no readable
    // record of the showing there is nothing to compare with, and the click toggles.
    click();
    EXPECT_FALSE(popover()->visible);
}

TEST_F(TrayFixture, a_failed_build_ends_the_click_after_the_pets_turned_happy)
{
    app->fail_create_window = true;
    click();
    EXPECT_EQ(happy_frames(), 1u);
    EXPECT_EQ(popover(), nullptr);
    // The showing is recorded only once there is a popover, so the next click is not compared with
    // an opening that failed.
    EXPECT_FALSE(*last_popover_show.lock());

    app->fail_create_window = false;
    // The failed click was still an accepted one, so the retry has to wait out the debounce.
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
    // The grace is 250 ms with the end excluded: a focus loss at 249 ms is ignored and one at 250
    // ms hides.
    for (Case const c : { Case { 200ms, true }, Case { 249ms, true }, Case { 250ms, false }, Case { 300ms, false } }) {
        SCOPED_TRACE(c.after.count());
        // The wait clears the debounce of the previous round, which reused the same application
        // and records.
        clock.advance(10s);
        click();
        ASSERT_TRUE(popover()->visible);
        clock.advance(c.after);
        // Gaining the focus must leave the popover alone at any age, so it is sent before the loss
        // that is under test.
        popover()->send(WindowEventKind::Focused);
        EXPECT_TRUE(popover()->visible);
        popover()->send(WindowEventKind::Unfocused);
        EXPECT_EQ(popover()->visible, c.visible);
        // The first two rounds end with the popover open. Left so, the next round's click, 10 s
        // later, would close it and the assertion after that click would fail.
        popover()->visible = false;
    }
}

TEST_F(TrayFixture, escape_hides_the_popover_but_not_the_timer_window_of_a_desktop_without_a_tray)
{
    click();
    auto window = popover();
    ASSERT_TRUE(window && window->visible);
    EXPECT_TRUE(window->config.reports_escape);
    // The clock has not moved since the click, so a focus loss at this moment would still be
    // ignored.
    window->send(WindowEventKind::EscapePressed);
    EXPECT_FALSE(window->visible) << "at once, grace or not";
    EXPECT_TRUE(app->desktop.global_monitors.empty()) << "the press watch ends with it";

    // The same window turned into an ordinary one: Escape must not take away the only view of the
    // timer where no tray could bring it back.
    window->standalone = true;
    window->visible = true;
    window->send(WindowEventKind::EscapePressed);
    EXPECT_TRUE(window->visible);
}

// The popover shown by a click, with the native window number the desktop reports for presses on it.
struct PressFixture : TrayFixture {
    static constexpr NativeWindowNumber POPOVER_NUMBER = 77;
    static constexpr NativeWindowNumber PET_NUMBER = 78;
    std::shared_ptr<FakeWindow> window;

    void SetUp() override
    {
        window = app->add_window(std::string(POPOVER_LABEL));
        window->number = POPOVER_NUMBER;
        // The window exists before the click, so it is not built by it. The handler that a newly
        // built popover gets is installed here by hand.
        register_hide_popover_on_focus_loss(*window, services);
        click();
        ASSERT_TRUE(window->visible);
    }
    // The watch is made of two monitors, one for presses outside the program's windows and one for
    // presses inside them. A sum of 2 means the watch is on, 0 that it has ended.
    size_t monitors() const { return app->desktop.global_monitors.size() + app->desktop.local_window_monitors.size(); }
};

TEST_F(PressFixture, a_press_anywhere_but_on_the_popover_hides_it_and_ends_the_watch)
{
    EXPECT_EQ(monitors(), 2u);
    // The press carries a window number, and a number equal to the popover's own is what spares
    // it. The pet's number, 78, does not.
    app->desktop.press_inside(POPOVER_NUMBER);
    EXPECT_TRUE(window->visible) << "a press on the popover is its own";

    struct Case {
        char const* where;
        std::function<void(FakeDesktop&)> press;
    };
    Case const cases[] = {
        { "the desktop or another program", [](FakeDesktop& d) { d.press_outside(); } },
        { "the desktop pet", [](FakeDesktop& d) { d.press_inside(PET_NUMBER); } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.where);
        // The first case hid the popover. The 3 s keep the new click clear of both the debounce
        // and the press that did the hiding, so it opens the popover again and starts a new watch.
        if (!window->visible) {
            clock.advance(3s);
            click();
        }
        ASSERT_TRUE(window->visible);
        c.press(app->desktop);
        EXPECT_FALSE(window->visible);
        EXPECT_EQ(monitors(), 0u);
    }
}

TEST_F(PressFixture, the_press_of_a_click_on_the_icon_counts_as_the_click_on_the_open_popover)
{
    // Soon and near: the press on the icon hid it, the click that press began shows it again.
    clock.advance(1s);
    app->desktop.press_outside();
    EXPECT_FALSE(window->visible);
    clock.advance(100ms);
    // 1.1 s and 5 pixels from the opening click, inside the limits of 2 s and 128 pixels, so the
    // click has the same result as on a popover that had stayed open.
    click(left_release(1015, 11));
    EXPECT_TRUE(window->visible);
    EXPECT_EQ(monitors(), 2u) << "watched again";

    // Late: the press hid it and the click leaves it hidden instead of opening it again.
    clock.advance(3s);
    app->desktop.press_outside();
    clock.advance(100ms);
    // 3.1 s after the last showing. The click counts as one on an open popover, for which 2 s is
    // too late, so the outcome is hidden. Without the link to the press it would find the popover
    // hidden and reopen it.
    click();
    EXPECT_FALSE(window->visible);

    // A press that hid it long before a click is not that click's press: the click opens it.
    clock.advance(3s);
    click();
    ASSERT_TRUE(window->visible);
    app->desktop.press_outside();
    // One millisecond beyond the time in which a press and a click are taken as one. Using the
    // constant keeps this case right if its value changes.
    clock.advance(POPOVER_PRESS_CLICK_WINDOW + 1ms);
    click();
    EXPECT_TRUE(window->visible);
}

TEST_F(PressFixture, a_popover_hidden_otherwise_ends_the_watch_at_the_next_press)
{
    clock.advance(1s);
    (void)window->hide(); // as opening the settings does
    app->desktop.press_outside();
    // Hiding the window by other means leaves the monitors in place; the next press finds nothing
    // to hide and removes them.
    EXPECT_EQ(monitors(), 0u);
    clock.advance(100ms);
    click();
    EXPECT_TRUE(window->visible) << "a press that hid nothing makes no click count as on an open popover";
}

TEST_F(TrayFixture, poisoned_show_record_lets_every_focus_loss_hide)
{
    click();
    last_popover_show.poison();
    // Asked at the very moment of the showing, when a readable record would have the focus loss
    // ignored.
    EXPECT_FALSE(should_ignore_recent_popover_focus_loss(last_popover_show, clock.now()));
    popover()->send(WindowEventKind::Unfocused);
    EXPECT_FALSE(popover()->visible);
}

TEST(PopoverFallback, positions)
{
    // The numbers are the monitor's origin and size, the work area's origin and size, and the
    // scale. Monitors and events are in physical pixels, while the expected points are logical:
    // the work area's top at 50 with scale 2 becomes 25.
    Monitor const retina { 0, 0, 2880, 1800, 0, 50, 2880, 1750, 2 };
    Monitor const second { 2880, 0, 1920, 1080, 2880, 0, 1920, 1040, 1 };
    Monitor const narrow { 0, 0, 400, 800, 0, 40, 400, 760, 2 };
    // A scale that does not divide evenly brings in rounding: the work area's top is 30 / 1.33,
    // about 22.6, which becomes 23.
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
    // At scale 2 a click at 2000 is logical 1000, and less half the width 320 gives 840. On the
    // second monitor 3000 - 160 = 2840 lies left of the work area and becomes 2880. When the click
    // is on no monitor, the icon's centre replaces it: 3400 + 11 - 160 = 3251. Without monitors
    // the top is the icon's bottom edge, 22.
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
    // The click does lie on the monitor, whose scale and work area would give 505 - 160 = 345 and
    // 25. With the query failing the result is the one for no monitor: 1010 - 160 = 850, under the
    // icon at 22.
    app->fail_monitor_queries = true;
    EXPECT_EQ(popover_fallback_position(*app, left_release(1010, 11)), (Point { 850, 22 }));
}

TEST(PopoverFallback, primary_monitor_when_neither_click_nor_icon_is_on_one)
{
    auto app = FakeApp::create();
    // The click at -50 and the icon's centre at -89 are both off this monitor, so it is used as
    // the primary one.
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
        // An empty value means that the call must answer false and leave the placement to the
        // fallback.
        std::optional<Point> top_left;
    };
    // Centring on 1430 gives 1270, which is cut to 1440 - 320 = 1120; centring on 3 gives -157,
    // which is raised to 0. A visible frame too narrow for the popover keeps the left edge, at 40.
    // The screen covers x from 0 up to but not including 1440, so a pointer at 1440 is on none.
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
            // With y growing upward the frame's origin is its bottom left corner, so the top is y
            // plus height.
            EXPECT_EQ((Point { window.native->x, window.native->y + window.native->height }), *c.top_left);
        }
    }
}

TEST(PanelEdge, the_side_of_the_work_area_the_point_lies_beyond_else_the_nearest_screen_edge)
{
    Rect const screen { 0, 0, 1440, 900 };
    struct Case {
        char const* what;
        Rect work;
        Point point;
        PanelEdge edge;
    };
    // Here y grows downward. The point 10, 10 is beyond both the left and the top side, and the
    // top wins. Where work area and screen are equal, distance decides: 700, 890 is 10 from the
    // bottom, and 1435, 450 is 5 from the right. At the centre top and bottom tie at 450, and the
    // top wins again.
    Case const cases[] = {
        { "top panel", { 0, 24, 1440, 876 }, { 1400, 12 }, PanelEdge::Top },
        { "bottom panel", { 0, 0, 1440, 876 }, { 1400, 888 }, PanelEdge::Bottom },
        { "left panel", { 30, 0, 1410, 900 }, { 15, 700 }, PanelEdge::Left },
        { "right panel", { 0, 0, 1410, 900 }, { 1425, 700 }, PanelEdge::Right },
        { "top-left corner of top and left panels: the top one", { 30, 24, 1410, 876 }, { 10, 10 }, PanelEdge::Top },
        { "a panel that reserves nothing, near the bottom", screen, { 700, 890 }, PanelEdge::Bottom },
        { "a panel that reserves nothing, near the right", screen, { 1435, 450 }, PanelEdge::Right },
        { "the very centre: the top", screen, { 720, 450 }, PanelEdge::Top },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(panel_edge(screen, c.work, c.point), c.edge);
    }
}

TEST(PopoverFallback, hangs_from_the_panel_edge_that_holds_the_icon)
{
    struct Case {
        char const* what;
        Monitor monitor;
        TrayEvent click;
        Point expected;
    };
    auto event = [](double x, double y, double ix, double iy, double iw, double ih) {
        return TrayEvent { TrayEventKind::Click, MouseButton::Left, MouseButtonState::Up, x, y, ix, iy, iw, ih };
    };
    // Beside a vertical panel the popover is centred on the click's height: 500 - 182.5 = 317.5,
    // rounded to 318. At 890 that would be 707.5, so it is held at 900 - 365 = 535, and at 100 it
    // would be negative and becomes 0. A bottom panel gives 876 - 365 = 511, whether or not the
    // event carries an icon.
    Case const cases[] = {
        { "bottom panel: above it, centred on the click", { 0, 0, 1440, 900, 0, 0, 1440, 876, 1 },
            event(700, 890, 690, 878, 22, 22), { 540, 511 } },
        { "bottom panel at the right end", { 0, 0, 1440, 900, 0, 0, 1440, 876, 1 }, event(1430, 890, 1418, 878, 22, 22),
            { 1120, 511 } },
        { "bottom panel at scale 2", { 0, 0, 2880, 1800, 0, 0, 2880, 1752, 2 }, event(1400, 1780, 1380, 1756, 44, 44),
            { 540, 876 - 365 } },
        { "left panel: beside it, level with the click", { 0, 0, 1440, 900, 30, 0, 1410, 900, 1 },
            event(15, 500, 4, 489, 22, 22), { 30, 318 } },
        { "left panel near the bottom: kept on the work area", { 0, 0, 1440, 900, 30, 0, 1410, 900, 1 },
            event(15, 890, 4, 879, 22, 22), { 30, 535 } },
        { "right panel", { 0, 0, 1440, 900, 0, 0, 1410, 900, 1 }, event(1425, 100, 1414, 89, 22, 22), { 1090, 0 } },
        { "a point only (no icon) below the work area", { 0, 0, 1440, 900, 0, 0, 1440, 876, 1 },
            event(700, 890, 0, 0, 0, 0), { 540, 511 } },
        { "top panel as before", { 0, 0, 1440, 900, 0, 24, 1440, 876, 1 }, event(700, 12, 690, 1, 22, 22),
            { 540, 24 } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        auto app = FakeApp::create();
        app->monitors = { c.monitor };
        EXPECT_EQ(popover_fallback_position(*app, c.click), c.expected);
    }
}

TEST(PopoverNativePlacement, hangs_from_the_panel_edge_under_the_pointer)
{
    // Unlike the fallback, the native placement does not round, so a half pixel stays: level with
    // a pointer at 400 the top is 582.5. Near the top 890 + 182.5 is cut to 900. Near the bottom 5
    // + 182.5 would push the lower edge below 0, so the top rises to 365.
    struct Case {
        char const* what;
        Rect visible;
        Point pointer;
        Point top_left;
    };
    // AppKit coordinates: y up, the screen 1440 x 900.
    Case const cases[] = {
        { "bottom panel: the popover's bottom on the visible frame's", { 0, 24, 1440, 876 }, { 700, 12 },
            { 540, 24 + 365 } },
        { "left panel: level with the pointer", { 30, 0, 1410, 900 }, { 15, 400 }, { 30, 400 + 182.5 } },
        { "left panel near the top: kept inside", { 30, 0, 1410, 900 }, { 15, 890 }, { 30, 900 } },
        { "right panel near the bottom", { 0, 0, 1410, 900 }, { 1425, 5 }, { 1090, 365 } },
        { "top panel as before", { 0, 0, 1440, 876 }, { 700, 888 }, { 540, 876 } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDesktop desktop;
        desktop.screen_list = { FakeDesktop::screen({ 0, 0, 1440, 900 }, c.visible) };
        desktop.pointer = c.pointer;
        FakeWindow window(popover_window_config());
        window.native = Rect { 0, 0, 320, 365 };
        ASSERT_TRUE(place_popover_under_pointer(desktop, window));
        EXPECT_EQ((Point { window.native->x, window.native->y + window.native->height }), c.top_left);
    }
}

TEST(PopoverNativePlacement, the_pointers_screen_among_several)
{
    FakeDesktop desktop;
    desktop.screen_list = {
        FakeDesktop::screen({ 0, 0, 1440, 900 }, { 0, 0, 1440, 875 }),
        FakeDesktop::screen({ 1440, 0, 1920, 1080 }, { 1440, 0, 1920, 1055 }),
    };
    // Only the second screen holds this point. Its own visible frame sets the limits: 3000 - 160 =
    // 2840 fits before 3360 - 320 = 3040, and the top is 1055 rather than the first screen's 875.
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
    // The window now has a native frame, so the thread is the only reason left to refuse.
    desktop.main_thread = false;
    EXPECT_FALSE(place_popover_under_pointer(desktop, window));
    // A refusal must come before any call on the window, so that the caller can still use the
    // fallback on an untouched one.
    EXPECT_TRUE(window.calls.empty());
}

// Both windows exist before a test calls setup_tray, which attaches the hide-on-close handlers to
// them. The base fixture is built first, so the application is there to add them to.
struct TraySetupFixture : TrayFixture {
    std::shared_ptr<FakeWindow> settings = app->add_window("settings");
    std::shared_ptr<FakeWindow> activity = app->add_window("activity");
};

TEST_F(TraySetupFixture, sets_the_menu_and_both_handlers_and_makes_the_windows_hide_on_close)
{
    ASSERT_TRUE(setup_tray(*app, services));
    std::vector<std::pair<std::string, std::string>> menu;
    // Separators are written as a marker in place of their id, so that one comparison covers the
    // items, their order and the groups between them.
    for (MenuItem const& item : app->fake_tray->menu)
        menu.emplace_back(item.separator ? "---" : item.id, item.text);
    EXPECT_EQ(menu,
        (std::vector<std::pair<std::string, std::string>> { { "popover-open", "Open Timer" }, { "---", "" },
            { "timer-start", "Start" }, { "timer-pause", "Pause" }, { "timer-reset", "Reset" },
            { "timer-skip", "Skip" }, { "---", "" }, { "activity-open", "Activity" }, { "settings-open", "Settings" },
            { "app-quit", "Quit" } }));
    ASSERT_TRUE(app->fake_tray->menu_handler);
    ASSERT_TRUE(app->fake_tray->tray_handler);

    app->fake_tray->tray_handler(left_release());
    EXPECT_TRUE(popover()->visible) << "the click handler is the real one";

    // Made visible first, as otherwise the check that closing hides it would pass without any
    // effect.
    settings->visible = true;
    EXPECT_TRUE(settings->send(WindowEventKind::CloseRequested));
    EXPECT_FALSE(settings->visible);
    EXPECT_TRUE(activity->send(WindowEventKind::CloseRequested));
}

TEST_F(TraySetupFixture, without_a_tray_succeeds_and_installs_no_menu)
{
    // Here the application has no tray object at all; the tests with TrayHost::None have one that
    // no host displays yet.
    app->has_tray = false;
    ASSERT_TRUE(setup_tray(*app, services));
    EXPECT_TRUE(app->fake_tray->menu.empty());
    EXPECT_FALSE(app->fake_tray->menu_handler);
    settings->visible = true;
    EXPECT_TRUE(settings->send(WindowEventKind::CloseRequested)) << "the windows still hide on close";
}

TEST_F(TraySetupFixture, without_any_tray_the_popover_is_a_window_until_a_tray_appears)
{
    app->monitors = { Monitor { 0, 0, 1440, 900, 0, 0, 1440, 900, 1 } };
    // The tray can be set up but nothing shows it, so the popover must be reachable without an
    // icon until a host appears.
    app->fake_tray->current_host = TrayHost::None;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(setup_tray(*app, services));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string(NO_TRAY_MESSAGE) + "\n");
    ASSERT_FALSE(app->fake_tray->menu.empty()) << "the menu waits for the tray";

    auto window = popover();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->standalone);
    EXPECT_TRUE(window->visible);
    // (1440 - 320) / 2 = 560 and (900 - 365) / 2 = 267.5, rounded to 268.
    EXPECT_EQ(window->position, (Point { 560, 268 })) << "centred on the work area";

    // An ordinary window: another window's focus, the settings and the activity leave it open.
    clock.advance(1s);
    // One second is well past the 250 ms grace, so the window stays open because it is standalone
    // and not because the loss came early.
    window->send(WindowEventKind::Unfocused);
    app->fake_tray->menu_handler("settings-open");
    app->fake_tray->menu_handler("activity-open");
    // The menu items post the opening of their windows, so the queue has to run before the result
    // is judged.
    app->run_posted();
    EXPECT_TRUE(window->visible);

    // A tray appears: the window becomes the popover again, hidden until a click.
    app->fake_tray->change_host(TrayHost::StatusNotifier);
    EXPECT_FALSE(window->standalone);
    EXPECT_FALSE(window->visible);
    EXPECT_FALSE(app->exit_status);
    app->fake_tray->tray_handler(left_release());
    EXPECT_TRUE(window->visible);
    // Clearing standalone also changes what a close request means: with a tray present it must not
    // end the program.
    EXPECT_FALSE(window->send(WindowEventKind::CloseRequested));
    EXPECT_FALSE(app->exit_status) << "closing the popover is no quit";
}

TEST_F(TraySetupFixture, closing_the_timer_window_without_a_tray_ends_the_program)
{
    app->fake_tray->current_host = TrayHost::None;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(setup_tray(*app, services));
    (void)::testing::internal::GetCapturedStderr();
    // While the window is standalone it is the program's only way in, so closing it requests an
    // exit with status 0.
    popover()->send(WindowEventKind::CloseRequested);
    EXPECT_EQ(app->exit_status, 0);
}

TEST_F(TraySetupFixture, a_failed_menu_is_answered_and_no_handler_is_installed)
{
    app->fake_tray->fail = true;
    auto result = setup_tray(*app, services);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "tray menu failed");
    // The menu is set before the click handler, so a failure there stops the setup with the error
    // and leaves no tray that answers clicks.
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
    // The steps share one timer, so their order matters: the second start follows a pause and must
    // stay in focus, the skip leaves that focus for a short break that does not run yet, and the
    // reset returns to idle.
    Step const steps[] = {
        { "timer-start", "focus", true, false },
        { "timer-pause", "focus", false, true },
        { "timer-start", "focus", true, false }, // resumes the paused phase
        { "timer-skip", "shortBreak", false, false },
        { "timer-reset", "idle", false, false },
    };
    for (Step const& step : steps) {
        SCOPED_TRACE(step.id);
        // Emptied before every step, so that the count of 1 below belongs to this item alone.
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
    // The popover hides within the menu call, but the settings window appears only when the posted
    // work runs.
    app->run_posted();
    EXPECT_TRUE(settings->visible);

    menu("activity-open");
    app->run_posted();
    EXPECT_TRUE(activity->visible);

    // An unknown id is ignored, and ids are compared with their case, so the second one does not
    // start the timer.
    menu("no-such-item");
    menu("Timer-Start");
    EXPECT_TRUE(app->events_named(timer::TIMER_TICK_EVENT).empty());
    EXPECT_FALSE(app->exit_status);

    menu("app-quit");
    EXPECT_EQ(app->exit_status, 0);
}

TEST_F(TraySetupFixture, the_open_item_speaks_the_settings_language_and_follows_a_change)
{
    struct Case {
        settings::AppLanguage language;
        std::vector<std::string> preferred;
        std::string_view text;
    };
    // A language chosen in the settings wins over the system's. With System only the first
    // preferred language counts: en-GB before zh-CN stays English. A tag with script and region
    // such as zh-Hant-TW is Chinese as well, and an empty list falls back to English.
    Case const cases[] = {
        { settings::AppLanguage::Zh, { "en-US" }, POPOVER_OPEN_TEXT_CHINESE },
        { settings::AppLanguage::En, { "zh-CN" }, POPOVER_OPEN_TEXT },
        { settings::AppLanguage::System, { "zh-Hant-TW", "en" }, POPOVER_OPEN_TEXT_CHINESE },
        { settings::AppLanguage::System, { "en-GB", "zh-CN" }, POPOVER_OPEN_TEXT },
        { settings::AppLanguage::System, {}, POPOVER_OPEN_TEXT },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.preferred.empty() ? "no preferred language" : c.preferred.front());
        app->desktop.languages = c.preferred;
        // The language is captured by value because the reader is kept in the services and
        // outlives this round of the loop.
        services.read_settings = [language = c.language](AppHandle&) -> Result<settings::AppSettings> {
            settings::AppSettings read;
            read.language = language;
            return read;
        };
        ASSERT_TRUE(setup_tray(*app, services));
        ASSERT_FALSE(app->fake_tray->menu.empty());
        EXPECT_EQ(app->fake_tray->menu.front().id, POPOVER_OPEN_ID);
        EXPECT_EQ(app->fake_tray->menu.front().text, c.text);
        // Index 2 is Start: the open item and a separator come before it.
        EXPECT_EQ(app->fake_tray->menu[2].text, "Start") << "the other items stay in English";
    }

    app->desktop.languages = { "en-US" };
    // Changes the text of the menu already installed, with no second setup_tray. System is worked
    // out again from the desktop's languages, here English.
    apply_tray_menu_language(*app, settings::AppLanguage::Zh);
    EXPECT_EQ(app->fake_tray->menu.front().text, POPOVER_OPEN_TEXT_CHINESE);
    apply_tray_menu_language(*app, settings::AppLanguage::System);
    EXPECT_EQ(app->fake_tray->menu.front().text, POPOVER_OPEN_TEXT);

    // A failing reader must not fail the setup; the language is then chosen as for System.
    services.read_settings = [](AppHandle&) -> Result<settings::AppSettings> { return Err("unreadable"); };
    app->desktop.languages = { "zh-CN" };
    ASSERT_TRUE(setup_tray(*app, services)) << "unreadable settings follow the system";
    EXPECT_EQ(app->fake_tray->menu.front().text, POPOVER_OPEN_TEXT_CHINESE);
}

// A 1366 x 768 display with the shell's 32-pixel bar at the top, as GNOME has it.
struct OpenItemFixture : TraySetupFixture {
    void SetUp() override
    {
        app->monitors = { Monitor { 0, 0, 1366, 768, 0, 32, 1366, 736, 1 } };
        // The same display in the desktop's coordinates, where y grows upward: the bar at the top
        // leaves the visible frame at y 0 with height 736, while the monitor's work area starts at
        // y 32.
        app->desktop.screen_list = { Screen { { 0, 0, 1366, 768 }, { 0, 0, 1366, 736 } } };
        ASSERT_TRUE(setup_tray(*app, services));
    }
    std::shared_ptr<FakeWindow> native_popover()
    {
        auto window = app->add_window(std::string(POPOVER_LABEL));
        // With a native frame, placement under the pointer would be possible, so the tests show
        // that it is passed over and not merely unavailable.
        window->native = Rect { 0, 0, 320, 365 };
        return window;
    }
};

TEST_F(OpenItemFixture, the_open_item_shows_the_popover_where_the_host_last_clicked_else_at_the_panels_corner)
{
    auto window = native_popover();
    app->desktop.pointer = { 523, 736 }; // a stale pointer in mid-screen
    app->fake_tray->menu_handler(std::string(POPOVER_OPEN_ID));
    EXPECT_TRUE(window->visible);
    EXPECT_TRUE(window->focused);
    // No host position is known yet. The call for a fallback position was used, and the pointer at
    // 523 left no trace in the result.
    EXPECT_EQ(window->position, (Point { 1366 - 320, 32 })) << "the top bar's right end";

    (void)window->hide();
    clock.advance(1s);
    TrayEvent host_click;
    host_click.x = 900;
    host_click.y = 16;
    host_click.position_from_host = true;
    // From here the tray can tell where its host last reported a click, and that takes precedence
    // over the panel's corner.
    app->fake_tray->position = host_click;
    app->fake_tray->menu_handler(std::string(POPOVER_OPEN_ID));
    EXPECT_TRUE(window->visible);
    EXPECT_EQ(window->position, (Point { 900 - 160, 32 })) << "under the icon, as for a click there";
}

TEST_F(OpenItemFixture, a_host_position_places_the_popover_and_the_stale_pointer_is_not_read)
{
    auto window = native_popover();
    app->desktop.pointer = { 0, 400 }; // bottom-left: where XWayland last saw the pointer
    TrayEvent event = left_release(1255, 16);
    // Without a size there is no icon centre to fall back on, so the placement has to work from
    // the point alone: 1255 - 160 = 1095 is cut to 1366 - 320 = 1046.
    event.icon_width = event.icon_height = 0; // a host gives the point alone
    event.position_from_host = true;
    click(event);
    EXPECT_TRUE(window->visible);
    EXPECT_EQ(window->position, (Point { 1366 - 320, 32 }));
    EXPECT_EQ(std::ranges::count(window->calls, "native_top_left"), 0);
}

TEST(PopoverTrayCorner, the_end_of_the_panel_that_leaves_the_most_room)
{
    struct Case {
        char const* panel;
        Monitor monitor;
        Point expected;
    };
    // For a panel at the top or bottom the corner is its right end, for one at a side its lower
    // end: 900 - 365 = 535. No panel counts as one at the top. At scale 2 the values are halved,
    // 2880 / 2 - 320 = 1120 and 60 / 2 = 30. In a work area 300 wide the left edge would be -20
    // and is held at 0.
    Case const cases[] = {
        { "top", { 0, 0, 1440, 900, 0, 30, 1440, 870, 1 }, { 1120, 30 } },
        { "bottom", { 0, 0, 1440, 900, 0, 0, 1440, 860, 1 }, { 1120, 860 - 365 } },
        { "left", { 0, 0, 1440, 900, 48, 0, 1392, 900, 1 }, { 48, 900 - 365 } },
        { "right", { 0, 0, 1440, 900, 0, 0, 1392, 900, 1 }, { 1392 - 320, 900 - 365 } },
        { "none", { 0, 0, 1440, 900, 0, 0, 1440, 900, 1 }, { 1120, 0 } },
        { "top at scale 2", { 0, 0, 2880, 1800, 0, 60, 2880, 1740, 2 }, { 1120, 30 } },
        { "a work area narrower than the popover", { 0, 0, 300, 300, 0, 20, 300, 280, 1 }, { 0, 20 } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.panel);
        auto app = FakeApp::create();
        app->monitors = { c.monitor };
        EXPECT_EQ(popover_tray_corner_position(*app), c.expected);
    }
    auto app = FakeApp::create();
    EXPECT_EQ(popover_tray_corner_position(*app), (Point { 0, 0 })) << "no monitor at all";
}

TEST_F(TraySetupFixture, menu_errors_are_dropped)
{
    ASSERT_TRUE(setup_tray(*app, services));
    app->timer_state().engine.poison();
    // The poisoned engine makes the start fail, and the removed window leaves the settings item
    // nothing to open. Neither failure may send a tick or end the program.
    app->windows.erase("settings");
    app->fake_tray->menu_handler("timer-start");
    app->fake_tray->menu_handler("settings-open");
    EXPECT_TRUE(app->events.empty());
    EXPECT_FALSE(app->exit_status);
}

} // namespace
} // namespace tindrel::window::tray
