// Runs on the offscreen platform with two screens side by side: the primary at (1920, 0), right of a second
// screen at the desktop's origin (two_screens.json; the offscreen platform takes the first name in order as primary).
#include "framework/qt/windows/qt_monitor.h"
#include "framework/qt/windows/qt_native_panel.h"
#include "window/notch/display_mode.h"

#include "framework/qt/support/qt_test_app.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

namespace tindrel::framework {
namespace {

TEST(TwoScreens, the_desktop_pet_starts_on_the_primary_screen_right_of_the_other_one)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM",
            "offscreen:configfile=" TINDREL_SOURCE_DIR "/tests/framework/qt/windows/screens/two_screens.json");
    testing::qt_test_application();
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    QScreen* primary = QGuiApplication::primaryScreen();
    ASSERT_EQ(primary->geometry(), QRect(1920, 0, 1920, 1080));

    Point const start = window::notch::desktop_pet_start_position(monitor_of(*primary));
    PanelConfig config;
    config.content_rect = { 0, 0, 120, 120 };
    QtNativePanel panel(config);
    panel.set_frame_top_left(start);

    // 12 points from the primary's right edge (3840 - 132) and 96 below its top, inside the 3840-wide desktop.
    EXPECT_EQ(panel.widget()->geometry(), QRect(3708, 96, 120, 120));
}

} // namespace
} // namespace tindrel::framework
