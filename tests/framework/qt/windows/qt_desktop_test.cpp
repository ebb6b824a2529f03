/*
 * Exercises QtDesktop and the page bootstrap script against a real QApplication. The tests call
 * application() first, then compare what the desktop reports with Qt's own values turned into
 * AppKit coordinates, where y grows upwards from the bottom of the primary display.
 */
#include "framework/qt/web/page_bridge.h"
#include "framework/qt/windows/qt_desktop.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <gtest/gtest.h>

namespace tindrel::framework {
namespace {

QApplication& application()
{
    // QApplication keeps references to argc and argv, so they are static and stay valid as long as
    // it does.
    static int argc = 1;
    static char name[] = "tindrel_qt_tests";
    static char* argv[] = { name, nullptr };
    // Never destroyed: tearing Qt down among the static destructors crashes.
    static auto* app = new QApplication(argc, argv);
    return *app;
}

TEST(QtDesktop, screens_speak_appkit_coordinates)
{
    application();
    QtDesktop desktop;
    EXPECT_TRUE(desktop.is_main_thread());
    auto screens = desktop.screens();
    ASSERT_FALSE(screens.empty());
    QRect const primary = QGuiApplication::primaryScreen()->geometry();
    // The primary display's frame starts at the AppKit origin.
    EXPECT_EQ(screens[0].frame, (Rect { 0, 0, double(primary.width()), double(primary.height()) }));
    EXPECT_EQ(screens[0].safe_area_insets, EdgeInsets {});

    QCursor::setPos(primary.x() + 100, primary.y() + 50);
    QCoreApplication::processEvents();
    // Qt counts 50 down from the top, AppKit counts up from the bottom: on a screen 800 high this
    // is y 750.
    EXPECT_EQ(desktop.mouse_location(), (Point { 100, double(primary.height()) - 50 }));
    ASSERT_TRUE(desktop.main_screen());
    EXPECT_EQ(desktop.main_screen()->frame, screens[0].frame);
    EXPECT_FALSE(desktop.preferred_languages().empty());
}

TEST(QtDesktop, the_stand_in_panel_keeps_its_frame_and_visibility)
{
    application();
    QtDesktop desktop;
    auto panel = desktop.create_panel(PanelConfig { Rect { 10, 20, 30, 40 } });
    ASSERT_TRUE(panel);
    panel->set_frame_top_left({ 100, 500 });
    // The corner's y is the top edge, so the bottom is 500 - 40 = 460; the size stays as
    // configured.
    EXPECT_EQ(panel->frame(), (Rect { 100, 460, 30, 40 }));
    EXPECT_FALSE(panel->is_visible());
    panel->order_front();
    EXPECT_TRUE(panel->is_visible());
}

TEST(PageBridge, the_bootstrap_script_carries_the_channel_client_and_the_quoted_label)
{
    application();
    auto script = page_bootstrap_script("set\"tings</script>");
    ASSERT_TRUE(script) << script.error();
    EXPECT_TRUE(script->contains("QWebChannel"));
    // The inner quote gains a backslash, while the closing script tag goes through unchanged.
    EXPECT_TRUE(script->contains("var label = \"set\\\"tings</script>\";")) << script->toStdString();
    EXPECT_TRUE(script->contains("__TINDREL_IPC__"));
}

} // namespace
} // namespace tindrel::framework
