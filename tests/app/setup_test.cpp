#include "app/setup.h"
#include "support/fake_app.h"

#include <gtest/gtest.h>

namespace tindrel::app {
namespace {

using testing::FakeApp;

TEST(Setup, registers_launch_at_login_switches_to_accessory_and_makes_windows_hide_on_close)
{
    auto app = FakeApp::create();
    auto settings = app->add_window("settings");
    auto activity = app->add_window("activity");
    settings->visible = true;
    activity->visible = true;

    ASSERT_TRUE(setup_app(*app));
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
    auto result = setup_app(*app);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "autostart entry could not be written");
    EXPECT_EQ(app->accessory_policy_requests, 0);
    EXPECT_EQ(setup_failure_message(result.error()),
        "Failed to setup app: error encountered during setup hook: autostart entry could not be written");
}

TEST(Setup, fatal_message_for_a_start_up_window)
{
    EXPECT_EQ(startup_window_failure_message("no display"), "Failed to setup app: no display");
}

} // namespace
} // namespace tindrel::app
