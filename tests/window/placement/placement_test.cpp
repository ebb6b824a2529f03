/*
 * Checks where the settings and activity windows open and in what order things happen. Opening a
 * window hides the popover at once and posts the rest; run_posted then moves, shows and focuses
 * the window. The fake windows record their operations by name, so the tests can compare the order
 * as well as the outcome. Heights grow upwards: a rectangle's x and y are its bottom left corner,
 * while a window is placed by its top left corner.
 */
#include "support/fake_app.h"
#include "window/activity/activity.h"
#include "window/placement/placement.h"
#include "window/settings/settings_window.h"
#include "window/tray/hide_on_close.h"

#include <gtest/gtest.h>

namespace tindrel::window::placement {
namespace {

using testing::FakeApp;
using testing::FakeDesktop;
using testing::FakeWindow;

TEST(Placement, centring_arithmetic)
{
    struct Case {
        Rect visible;
        Rect window;
        Point expected;
    };
    // In the first case x is (1440 - 440) / 2 = 500 and the top is 875 - (875 - 660) / 2 = 767.5.
    // In the last, the frame's origin is added: -1920 + 740 = -1180, and -300 + 1055 - 197.5 =
    // 557.5.
    Case const cases[] = {
        // fits: centred both ways
        { { 0, 0, 1440, 875 }, { 0, 0, 440, 660 }, { 500, 767.5 } },
        // taller than the visible frame: top edge on the frame's top, centred across
        { { 0, 0, 1440, 700 }, { 0, 0, 680, 850 }, { 380, 700 } },
        // wider than the visible frame: left edge on the frame's left
        { { 100, 50, 600, 800 }, { 0, 0, 680, 300 }, { 100, 600 } },
        // a second screen left of and below the primary one
        { { -1920, -300, 1920, 1055 }, { 0, 0, 440, 660 }, { -1180, 557.5 } },
    };
    for (Case const& c : cases)
        EXPECT_EQ(centred_top_left(c.visible, c.window), c.expected);
}

struct PresentFixture : ::testing::Test {
    std::shared_ptr<FakeApp> app = FakeApp::create();
    // Refers into app, so app must be declared first: members are initialised in the order of
    // their declaration.
    FakeDesktop& desktop = app->desktop;
    std::shared_ptr<FakeWindow> popover = app->add_window("popover");
    std::shared_ptr<FakeWindow> settings = app->add_window("settings");
    std::shared_ptr<FakeWindow> activity = app->add_window("activity");

    void SetUp() override
    {
        // Each screen has its full frame first and then the visible part, here 25 points lower at
        // the top. The second screen starts at x 1440, just where the first ends.
        desktop.screen_list = {
            FakeDesktop::screen({ 0, 0, 1440, 900 }, { 0, 0, 1440, 875 }),
            FakeDesktop::screen({ 1440, 0, 1920, 1080 }, { 1440, 0, 1920, 1055 }),
        };
        // Both windows start at 10, 10, a place no centring here produces, so a window that was
        // not moved is easy to tell.
        settings->native = Rect { 10, 10, 440, 660 };
        activity->native = Rect { 10, 10, 680, 850 };
        popover->visible = true;
    }
};

TEST_F(PresentFixture, settings_open_hides_the_popover_then_centres_shows_and_focuses_on_the_pointers_screen)
{
    desktop.pointer = { 2000, 500 };
    ASSERT_TRUE(settings::settings_open(*app));
    // The popover is already gone before the posted step runs.
    EXPECT_FALSE(popover->visible);
    EXPECT_TRUE(settings->calls.empty()) << "nothing happens before the answer";

    app->run_posted();
    // The move comes before the show, so the window does not appear at its old place first. There
    // is no "fit" because 440 x 660 fits the screen.
    EXPECT_EQ(settings->calls, (std::vector<std::string> { "native_top_left", "show", "focus" }));
    // The side gap is (1920 - 440) / 2 = 740 and the gap above is (1055 - 660) / 2 = 197.5. The
    // height is taken off because y is the bottom edge.
    EXPECT_EQ(settings->native, (Rect { 1440 + 740, 1055 - 660 - 197.5, 440, 660 }));
    EXPECT_TRUE(settings->visible);
    EXPECT_TRUE(settings->focused);
}

TEST_F(PresentFixture, a_window_taller_than_the_visible_frame_hangs_from_its_top)
{
    desktop.screen_list = { FakeDesktop::screen({ 0, 0, 1440, 730 }, { 0, 0, 1440, 700 }) };
    desktop.pointer = { 5, 5 };
    ASSERT_TRUE(activity::activity_open(*app));
    app->run_posted();
    ASSERT_TRUE(activity->native);
    EXPECT_EQ(activity->native->x, 380);
    EXPECT_EQ(activity->native->y + activity->native->height, 700);
}

TEST_F(PresentFixture, a_window_larger_than_the_visible_frame_shrinks_to_it_and_gets_its_size_back_where_it_fits)
{
    // A 1366 x 768 screen under a 24-point panel, then the larger second screen.
    desktop.screen_list = {
        FakeDesktop::screen({ 0, 0, 1366, 768 }, { 0, 0, 1366, 744 }),
        FakeDesktop::screen({ 1366, 0, 1920, 1080 }, { 1366, 0, 1920, 1055 }),
    };
    desktop.pointer = { 600, 300 };
    ASSERT_TRUE(activity::activity_open(*app));
    app->run_posted();
    // The size has to be settled before the position, which is worked out from it.
    EXPECT_EQ(activity->calls, (std::vector<std::string> { "fit", "native_top_left", "show", "focus" }));
    // Across, (1366 - 680) / 2 = 343. The height is cut from 850 to 744, which leaves y at 0.
    EXPECT_EQ(activity->native, (Rect { 343, 0, 680, 744 })) << "the whole window on the visible frame";

    desktop.pointer = { 2000, 300 };
    ASSERT_TRUE(activity::activity_open(*app));
    app->run_posted();
    // The height is 850 again although the window was 744 high just before, so the wanted size
    // must outlive the shrinking. The bottom edge is (1055 - 850) / 2 = 102.5.
    EXPECT_EQ(activity->native, (Rect { 1366 + 620, 102.5, 680, 850 }));
}

TEST_F(PresentFixture, without_a_screen_under_the_pointer_the_window_shows_where_it_was)
{
    desktop.pointer = { -50, -50 };
    ASSERT_TRUE(settings::settings_open(*app));
    app->run_posted();
    EXPECT_EQ(settings->calls, (std::vector<std::string> { "show", "focus" }));
    EXPECT_EQ(settings->native, (Rect { 10, 10, 440, 660 }));
}

TEST_F(PresentFixture, the_screens_right_and_top_edges_belong_to_the_next_screen)
{
    // x 1440 is the first screen's right edge and the second one's left edge; the second must win.
    // The result is a top left corner, so no height is subtracted.
    desktop.pointer = { 1440, 10 };
    EXPECT_EQ(position_window_on_cursor_screen(desktop, *settings), (Point { 1440 + 740, 1055 - 197.5 }));
}

TEST_F(PresentFixture, off_the_main_thread_or_without_a_native_window_nothing_moves)
{
    desktop.main_thread = false;
    EXPECT_EQ(position_window_on_cursor_screen(desktop, *settings), std::nullopt);
    // Restored so that the second check can fail only for want of a native window.
    desktop.main_thread = true;
    settings->native.reset();
    EXPECT_EQ(position_window_on_cursor_screen(desktop, *settings), std::nullopt);
    EXPECT_TRUE(settings->calls.empty());
}

TEST_F(PresentFixture, a_failed_show_skips_focusing)
{
    settings->fail_operations = true;
    // The opening itself succeeds, since the show fails later, in the posted step. The fake
    // records the failed call too.
    ASSERT_TRUE(settings::settings_open(*app));
    app->run_posted();
    EXPECT_EQ(settings->calls, (std::vector<std::string> { "native_top_left", "show" }));
}

TEST_F(PresentFixture, a_popover_that_fails_to_hide_does_not_stop_the_opening)
{
    popover->fail_operations = true;
    ASSERT_TRUE(activity::activity_open(*app));
    app->run_posted();
    EXPECT_TRUE(activity->visible);
}

TEST_F(PresentFixture, failing_to_post_reports_the_schedule_error)
{
    app->fail_post = true;
    auto opened = settings::settings_open(*app);
    ASSERT_FALSE(opened);
    // The text names the window and ends with the reason given by the post.
    EXPECT_EQ(opened.error(), "Failed to schedule settings window presentation: event loop is gone");
    EXPECT_EQ(
        activity::activity_open(*app).error(), "Failed to schedule activity window presentation: event loop is gone");
}

TEST_F(PresentFixture, missing_windows_give_the_fixed_texts_after_hiding_the_popover)
{
    // Only the app's entry goes; the fixture still holds the window. The popover is hidden before
    // the lookup fails, so it stays hidden.
    app->windows.erase("settings");
    auto opened = settings::settings_open(*app);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "Settings window is unavailable");
    EXPECT_FALSE(popover->visible);
}

TEST_F(PresentFixture, activity_hide_hides_only_the_activity_window)
{
    activity->visible = true;
    ASSERT_TRUE(activity::activity_hide(*app));
    EXPECT_FALSE(activity->visible);
    EXPECT_TRUE(popover->visible);
    ASSERT_TRUE(activity::activity_hide(*app)) << "hiding a hidden window succeeds";

    activity->fail_operations = true;
    EXPECT_EQ(activity::activity_hide(*app).error(), "Failed to hide activity window: window hide failed");
}

TEST_F(PresentFixture, a_close_request_hides_instead_and_other_events_do_nothing)
{
    tray::register_hide_on_close(*app, "settings");
    // Registering for an unknown name must pass without effect.
    tray::register_hide_on_close(*app, "no-such-window");
    settings->visible = true;
    // send tells whether the close was prevented, so it is false for an event that is not a close
    // request.
    EXPECT_FALSE(settings->send(WindowEventKind::Focused));
    EXPECT_TRUE(settings->visible);
    EXPECT_TRUE(settings->send(WindowEventKind::CloseRequested));
    EXPECT_FALSE(settings->visible);

    settings->fail_operations = true;
    EXPECT_TRUE(settings->send(WindowEventKind::CloseRequested)) << "the close stays prevented when hiding fails";
}

} // namespace
} // namespace tindrel::window::placement
