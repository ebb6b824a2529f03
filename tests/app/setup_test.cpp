#include "app/setup.h"
#include "support/desktop_pet_fixture.h"
#include "support/fake_app.h"
#include "window/settings_store.h"

#include <gtest/gtest.h>

namespace tindrel::app {
namespace {

using testing::FakeApp;

// Setup without worker threads: a test process must not keep pets animating behind other tests.
void no_workers(AppHandlePtr) { }

TEST(Setup, registers_launch_at_login_switches_to_accessory_and_makes_windows_hide_on_close)
{
    auto app = FakeApp::create();
    auto settings = app->add_window("settings");
    auto activity = app->add_window("activity");
    settings->visible = true;
    activity->visible = true;

    ASSERT_TRUE(setup_app(*app, no_workers));
    EXPECT_EQ(app->launch_at_login_registrations, 1);
    EXPECT_EQ(app->accessory_policy_requests, 1);
    EXPECT_TRUE(settings->send(WindowEventKind::CloseRequested));
    EXPECT_FALSE(settings->visible);
    EXPECT_TRUE(activity->send(WindowEventKind::CloseRequested));
    EXPECT_FALSE(activity->visible);
}

TEST(Setup, a_launch_at_login_failure_ends_setup_with_its_error)
{
    auto app = FakeApp::create();
    app->fail_launch_at_login = true;
    auto result = setup_app(*app, no_workers);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "autostart entry could not be written");
    EXPECT_EQ(app->accessory_policy_requests, 0);
    EXPECT_EQ(setup_failure_message(result.error()),
        "Failed to setup app: error encountered during setup hook: autostart entry could not be written");
}

using SetupWithSettings = testing::DesktopPetTest;

TEST_F(SetupWithSettings, applies_the_saved_lengths_mode_and_following_before_the_workers_start)
{
    window::AppSettings saved;
    saved.focus_minutes = 50;
    saved.display_mode = window::DisplayMode::Desktop;
    saved.pet_follow_mouse = true;
    ASSERT_TRUE(window::write_json_atomically(*window::settings_file_path(*app), window::to_json(saved)));
    app->monitors = { Monitor { 0, 0, 1440, 900, 0, 0, 1440, 900, 1 } };

    int started = 0;
    auto const workers = [&](AppHandlePtr handle) {
        EXPECT_EQ(handle, app);
        EXPECT_TRUE(window::NATIVE_DESKTOP_PET_FOLLOW_ENABLED.load());
        ++started;
    };
    ASSERT_TRUE(setup_app(*app, workers));
    EXPECT_EQ(started, 1);
    EXPECT_EQ(app->timer_state().engine.lock()->focus_seconds, 3000u);
    EXPECT_TRUE(window::NATIVE_DESKTOP_PET_VISIBLE.load());
    EXPECT_EQ(window::NATIVE_DESKTOP_PET_X.load(), 1308);
    // Following on raised the bubble generation once more than placing the pet did.
    EXPECT_EQ(window::NATIVE_DESKTOP_PET_QUICK_ACTION_GENERATION.load(), 2u);
    app->run_posted();
    EXPECT_TRUE(pet_panel().visible);
}

TEST_F(SetupWithSettings, unreadable_settings_are_reported_once_and_nothing_is_applied)
{
    auto path = *window::settings_file_path(*app);
    ASSERT_TRUE(window::write_json_atomically(path, Json::array({ "x" })));
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(setup_app(*app, no_workers));
    std::string const printed = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(printed.starts_with("failed to load saved settings: Failed to parse settings ")) << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);
    EXPECT_TRUE(app->events_named("timer:tick").empty());
    EXPECT_TRUE(app->posted.empty());
    EXPECT_FALSE(window::NATIVE_DESKTOP_PET_FOLLOW_ENABLED.load());
}

TEST_F(SetupWithSettings, a_failing_display_mode_ends_setup)
{
    window::AppSettings saved;
    saved.display_mode = window::DisplayMode::Desktop;
    ASSERT_TRUE(window::write_json_atomically(*window::settings_file_path(*app), window::to_json(saved)));
    app->fail_monitor_queries = true;
    auto result = setup_app(*app, no_workers);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Failed to resolve primary monitor: monitor query failed");
}

TEST(Setup, fatal_message_for_a_start_up_window)
{
    EXPECT_EQ(startup_window_failure_message("no display"), "Failed to setup app: no display");
}

} // namespace
} // namespace tindrel::app
