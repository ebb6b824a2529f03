/*
 * Switches a fake app between display modes and checks which surface ends up on screen: the notch
 * window, the native pet panel, the lawn panel or none. The fixture supplies three windows and one
 * monitor; a test then changes screens, monitors or failure switches, applies a mode, and reads
 * window flags, panel frames, recorded events and stored settings. The notch window needs both the
 * Notch mode and a report that its page is ready, and these may come in either order, so both
 * orders are tried. Visibility is also kept in globals, which must agree with the panels.
 */
#include "window/notch/display_mode.h"

#include "os/notch.h"
#include "support/desktop_pet_fixture.h"
#include "window/settings/settings_store.h"

#include <gtest/gtest.h>

namespace tindrel::window::notch {
namespace {

using testing::DesktopPetTest;
using testing::FakeDesktop;
using testing::FakePanel;
using testing::FakeWindow;

// Rectangles count y upwards from the bottom left: the visible frame ends at 950 of 982, which
// leaves the 32 points given as the top inset. The auxiliary areas lie beside the notch, with a
// gap of 852 - 660 = 192 points between them.
Screen notched_screen()
{
    Screen screen = FakeDesktop::screen({ 0, 0, 1512, 982 }, { 0, 0, 1512, 950 });
    screen.safe_area_insets.top = 32;
    screen.auxiliary_top_left_area = { 0, 950, 660, 32 };
    screen.auxiliary_top_right_area = { 852, 950, 660, 32 };
    return screen;
}

// Sizes are in pixels, before division by the scale. The work area is taken to reach the bottom
// edge, and x, y and work_x keep their defaults, so a case with an offset must set them
// afterwards.
Monitor monitor(double width, double height, double work_y, double work_width, double scale)
{
    Monitor m;
    m.width = width;
    m.height = height;
    m.work_y = work_y;
    m.work_width = work_width;
    m.work_height = height - work_y;
    m.scale_factor = scale;
    return m;
}

// The pet is 120 points wide, so its left edge is 132 from the right of the work area. In the
// first case x = 3024 / 2 - 132 = 1380; y counts upwards, so its top is 1964 / 2 - 74 / 2 - 96 =
// 849.
TEST(DesktopPetStart, sits_12_points_from_the_right_and_96_under_the_top_of_the_work_area)
{
    struct Case {
        Monitor primary;
        Point top_left;
    };
    // Starting at 100 with a width of 1340, the work area still ends at 1440, so x stays 1308.
    // Code that ignored work_x would give 1208.
    Monitor offset = monitor(1440, 900, 0, 1340, 1);
    offset.work_x = 100;
    // The primary display right of a second one at the desktop's origin: AppKit counts from the primary's corner.
    Monitor right_of_other = monitor(1920, 1080, 0, 1920, 1);
    // Both origins move together, so their difference is 0 and x is 1920 - 132 = 1788 rather than
    // 3708.
    right_of_other.x = right_of_other.work_x = 1920;
    Monitor below_other = monitor(2880, 1800, 0, 2880, 2);
    below_other.y = 2160;
    // Only the 48 pixels between the two origins count, which are 24 points at scale 2.
    below_other.work_y = 2160 + 48;
    Case const cases[] = {
        { monitor(3024, 1964, 74, 3024, 2), { 1380, 849 } },
        { monitor(1440, 900, 27, 1440, 1), { 1308, 777 } },
        { monitor(1440, 900, 0, 100, 1), { 0, 804 } }, // narrower than 132: the left edge
        { monitor(1440, 900, 0, 1440, 0.5), { 1308, 804 } }, // scales under 1 count as 1
        { offset, { 1308, 804 } },
        { right_of_other, { 1788, 984 } },
        { below_other, { 1308, 900 - 24 - 96 } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(desktop_pet_start_position(c.primary), c.top_left) << c.primary.width;
}

class DisplayMode_ : public DesktopPetTest {
protected:
    void SetUp() override
    {
        DesktopPetTest::SetUp();
        notch = app->add_window("notch");
        pet = app->add_window("pet");
        settings = app->add_window("settings");
        app->monitors = { monitor(1440, 900, 0, 1440, 1) };
    }

    // Runs the posted work too, so checks after it see the settled state. A failed ASSERT leaves
    // only this helper, not the calling test.
    void apply(settings::DisplayMode mode)
    {
        auto applied = apply_display_mode(*app, mode);
        ASSERT_TRUE(applied) << applied.error();
        app->run_posted();
    }

    // A surface that was not created counts as not on screen. The cast is unchecked and relies on
    // the fixture's panels being FakePanel objects.
    bool pet_on_screen()
    {
        auto* surface = desktop_pet::native_desktop_surface();
        return surface && static_cast<FakePanel&>(*surface->panel).visible;
    }

    bool lawn_on_screen()
    {
        auto* surface = desktop_lawn::native_desktop_lawn_surface();
        return surface && static_cast<FakePanel&>(*surface->panel).visible;
    }

    // Writes the settings file directly, without the app, so a settings:changed event counted
    // later comes from the mode switch.
    void store_mode(settings::DisplayMode mode)
    {
        settings::AppSettings stored;
        stored.display_mode = mode;
        ASSERT_TRUE(settings::write_json_atomically(*settings::settings_file_path(*app), to_json(stored)));
    }

    std::shared_ptr<FakeWindow> notch;
    std::shared_ptr<FakeWindow> pet;
    // The field shares its name with the namespace. Lookup before :: ignores variables, so
    // settings::DisplayMode still works inside the class.
    std::shared_ptr<FakeWindow> settings;
};

// Covers 4 x 4 x 2 = 32 combinations, including a switch from a mode to itself.
TEST_F(DisplayMode_, every_transition_shows_exactly_the_new_mode)
{
    settings::DisplayMode const modes[] = { settings::DisplayMode::MenuBar, settings::DisplayMode::Desktop,
        settings::DisplayMode::Lawn, settings::DisplayMode::Notch };
    for (settings::DisplayMode from : modes) {
        for (settings::DisplayMode to : modes) {
            for (bool has_notch : { true, false }) {
                reset();
                app->desktop.screen_list
                    = { has_notch ? notched_screen() : FakeDesktop::screen({ 0, 0, 1440, 900 }, { 0, 0, 1440, 875 }) };
                (void)notch_window_ready(*app);
                // Made visible by hand so that the check at the end proves the switch hid it. The
                // notch page has already reported ready, so Notch mode can show its window without
                // a further step.
                pet->visible = true;
                apply(from);
                apply(to);
                std::string const what = std::string(settings::json_name(from)) + " -> "
                    + std::string(settings::json_name(to)) + (has_notch ? " with a notch" : " without a notch");

                EXPECT_EQ(desktop_pet::NATIVE_DESKTOP_PET_VISIBLE.load(), to == settings::DisplayMode::Desktop) << what;
                EXPECT_EQ(pet_on_screen(), to == settings::DisplayMode::Desktop) << what;
                EXPECT_EQ(desktop_lawn::NATIVE_DESKTOP_LAWN_VISIBLE.load(), to == settings::DisplayMode::Lawn) << what;
                EXPECT_EQ(lawn_on_screen(), to == settings::DisplayMode::Lawn) << what;
                // On a screen without a notch, Notch mode falls back to the menu bar, so the
                // window stays hidden and is not wanted either.
                bool const notch_shown = to == settings::DisplayMode::Notch && has_notch;
                EXPECT_EQ(notch->visible, notch_shown) << what;
                EXPECT_EQ(NOTCH_WINDOW_WANTS_VISIBILITY, notch_shown) << what;
                EXPECT_FALSE(pet->visible) << what;
            }
        }
    }
}

TEST_F(DisplayMode_, desktop_places_the_pet_by_the_work_area_of_the_primary_monitor)
{
    app->monitors = { monitor(3024, 1964, 74, 3024, 2) };
    app->desktop.screen_list = { FakeDesktop::screen({ 0, 0, 1512, 982 }, { 0, 0, 1512, 945 }) };
    apply(settings::DisplayMode::Desktop);
    EXPECT_EQ(desktop_pet::NATIVE_DESKTOP_PET_X.load(), 1380);
    EXPECT_EQ(desktop_pet::NATIVE_DESKTOP_PET_Y.load(), 849);
    // The stored position is the top left corner, while the frame starts at the bottom left: 849 -
    // 120 = 729.
    EXPECT_EQ(
        static_cast<FakePanel&>(*desktop_pet::native_desktop_surface()->panel).m_frame, (Rect { 1380, 729, 120, 120 }));
}

// Having no primary monitor is no error: the earlier position stays, and the frame's y becomes 300
// - 120 = 180.
TEST_F(DisplayMode_, desktop_without_a_primary_monitor_shows_the_pet_where_it_stood)
{
    app->monitors.clear();
    ASSERT_TRUE(desktop_pet::set_native_desktop_pet_position(*app, 200, 300));
    apply(settings::DisplayMode::Desktop);
    EXPECT_EQ(
        static_cast<FakePanel&>(*desktop_pet::native_desktop_surface()->panel).m_frame, (Rect { 200, 180, 120, 120 }));
}

// Unlike an empty monitor list, a query that fails ends the switch, and the pet is not shown at an
// unresolved place.
TEST_F(DisplayMode_, desktop_answers_a_failed_monitor_query_after_hiding_the_lawn)
{
    app->fail_monitor_queries = true;
    auto applied = apply_display_mode(*app, settings::DisplayMode::Desktop);
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error(), "Failed to resolve primary monitor: monitor query failed");
    EXPECT_FALSE(desktop_pet::NATIVE_DESKTOP_PET_VISIBLE.load());
}

// A failed hide stops the switch before the new surface appears, so two modes are not on screen
// together.
TEST_F(DisplayMode_, a_window_that_cannot_be_hidden_ends_the_switch_with_its_text)
{
    notch->fail_operations = true;
    auto applied = apply_display_mode(*app, settings::DisplayMode::Lawn);
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error(), "Failed to hide notch window: window hide failed");
    EXPECT_FALSE(desktop_lawn::NATIVE_DESKTOP_LAWN_VISIBLE.load());

    app->windows.erase("notch");
    app->windows.erase("pet");
    apply(settings::DisplayMode::Lawn); // missing windows are no error
    EXPECT_TRUE(lawn_on_screen());
}

// The fallback is stored, not just applied: the file changes from Notch to MenuBar and one
// settings:changed event reports it. The reason goes to the settings window alone.
TEST_F(DisplayMode_, notch_without_a_notch_falls_back_to_the_menu_bar_and_tells_the_settings_window)
{
    store_mode(settings::DisplayMode::Notch);
    notch->visible = true;
    apply(settings::DisplayMode::Notch);
    EXPECT_FALSE(notch->visible);
    EXPECT_EQ(settings::load_app_settings(*app)->display_mode, settings::DisplayMode::MenuBar);
    auto changed = app->events_named("settings:changed");
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].payload["displayMode"], "menuBar");
    auto unavailable = app->events_named("notch:unavailable");
    ASSERT_EQ(unavailable.size(), 1u);
    EXPECT_EQ(unavailable[0].target, "settings");
    EXPECT_EQ(unavailable[0].payload.dump(), R"({"fallbackReason":"safe-area-top-not-detected"})");
}

TEST_F(DisplayMode_, a_failed_notch_unavailable_event_is_answered_after_the_fallback_was_stored)
{
    store_mode(settings::DisplayMode::Notch);
    // Failure is switched on while settings:changed is being recorded, so that event gets through
    // and the next one, notch:unavailable, fails. The stored fallback is not rolled back.
    app->on_event = [&](testing::RecordedEvent const& event) {
        if (event.name == "settings:changed")
            app->fail_emit = true;
    };
    auto applied = apply_display_mode(*app, settings::DisplayMode::Notch);
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error(), "Failed to emit notch unavailable event: event channel closed");
    app->fail_emit = false;
    EXPECT_EQ(settings::load_app_settings(*app)->display_mode, settings::DisplayMode::MenuBar);
}

// Size, position and level are set while the window is still hidden; showing it waits for the
// page. It then appears without taking the focus.
TEST_F(DisplayMode_, notch_before_the_page_is_ready_places_the_window_and_shows_it_once_ready)
{
    app->desktop.screen_list = { notched_screen() };
    apply(settings::DisplayMode::Notch);
    auto const geometry = os::current_notch_geometry(app->desktop);
    EXPECT_EQ(notch->config.inner_size, (Size { geometry.window_frame.width, geometry.window_frame.height }));
    EXPECT_EQ(notch->position, (Point { geometry.window_frame.x, geometry.window_frame.y }));
    EXPECT_TRUE(notch->always_on_top);
    EXPECT_FALSE(notch->visible);
    // Only a loaded page can report that it is ready.
    EXPECT_TRUE(notch->page_loaded);

    ASSERT_TRUE(notch_window_ready(*app));
    EXPECT_TRUE(notch->visible);
    EXPECT_FALSE(notch->focused);
}

// A readiness report is remembered: given during Lawn mode, it lets the later switch show the
// window at once. After leaving Notch mode, a repeated report must not bring the window back.
TEST_F(DisplayMode_, readiness_during_another_mode_shows_nothing_until_notch_mode)
{
    app->desktop.screen_list = { notched_screen() };
    apply(settings::DisplayMode::Lawn);
    EXPECT_FALSE(notch->page_loaded);
    ASSERT_TRUE(notch_window_ready(*app));
    EXPECT_FALSE(notch->visible);
    apply(settings::DisplayMode::Notch);
    EXPECT_TRUE(notch->visible);

    apply(settings::DisplayMode::MenuBar);
    EXPECT_FALSE(notch->visible);
    ASSERT_TRUE(notch_window_ready(*app));
    EXPECT_FALSE(notch->visible);
}

TEST_F(DisplayMode_, notch_mode_without_a_notch_window_succeeds_showing_nothing)
{
    app->desktop.screen_list = { notched_screen() };
    app->windows.erase("notch");
    apply(settings::DisplayMode::Notch);
    EXPECT_FALSE(NOTCH_WINDOW_WANTS_VISIBILITY);
}

TEST_F(DisplayMode_, notch_window_failures_answer_their_texts)
{
    app->desktop.screen_list = { notched_screen() };
    notch->fail_operations = true;
    auto applied = apply_display_mode(*app, settings::DisplayMode::Notch);
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error(), "Failed to size notch window: window size failed");

    // The page has not reported ready, so this switch succeeds without showing the window. The
    // show is first tried in notch_window_ready, which is where its failure comes out.
    notch->fail_operations = false;
    ASSERT_TRUE(apply_display_mode(*app, settings::DisplayMode::Notch));
    notch->fail_operations = true;
    auto ready = notch_window_ready(*app);
    ASSERT_FALSE(ready);
    EXPECT_EQ(ready.error(), "Failed to show notch window: window show failed");
}

} // namespace
} // namespace tindrel::window::notch
