/*
 * Checks how QtMouseMonitors reports mouse presses to callbacks registered as local, local with
 * window, or global. The fixture shows two panels, and each test registers monitors, clicks on a
 * panel through its window and counts the calls. Registration returns an id, which remove() takes
 * to silence that monitor, even while a press is being handed out.
 */
#include "framework/qt/windows/qt_mouse_monitors.h"

#include "framework/qt/windows/qt_native_panel.h"
#include "framework/qt/support/qt_test_app.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tindrel::framework {
namespace {

    class QtMouseMonitorsTest : public ::testing::Test {
    protected:
        QtMouseMonitorsTest()
        {
            testing::qt_test_application();
            PanelConfig pet;
            pet.content_rect = { 100, 300, 120, 120 };
            m_pet = std::make_unique<QtNativePanel>(pet);
            PanelConfig bubble;
            // The bubble starts at y 420, where the pet ends (300 + 120), so the two panels touch
            // without overlapping.
            bubble.content_rect = { 100, 420, 190, 64 };
            bubble.level = 101;
            m_bubble = std::make_unique<QtNativePanel>(bubble);
            m_pet->order_front();
            m_bubble->order_front();
        }

        static void press(QtNativePanel& panel, Qt::MouseButton button = Qt::LeftButton)
        {
            // The click goes to the QWindow, not to the widget, so it enters Qt as input from the
            // window system would.
            QTest::mouseClick(panel.widget()->windowHandle(), button, {}, QPoint(10, 10));
        }

        QtMouseMonitors monitors;
        std::unique_ptr<QtNativePanel> m_pet;
        std::unique_ptr<QtNativePanel> m_bubble;
    };

    TEST_F(QtMouseMonitorsTest, local_monitors_see_every_button_press_with_the_window_pressed)
    {
        std::vector<NativeWindowNumber> windows;
        int plain = 0;
        monitors.add_local_with_window([&](NativeWindowNumber window) { windows.push_back(window); });
        monitors.add_local([&] { ++plain; });

        press(*m_pet);
        press(*m_bubble, Qt::RightButton);
        press(*m_pet, Qt::MiddleButton);
        EXPECT_EQ(windows, (std::vector { m_pet->window_number(), m_bubble->window_number(), m_pet->window_number() }));
        EXPECT_EQ(plain, 3) << "one call per press, though the press also reaches the widget";
    }

    TEST_F(QtMouseMonitorsTest, the_press_still_reaches_the_panel)
    {
        int seen = 0;
        // A click delivers a press and a release; the comparison adds 1 for the press and 0 for
        // the release.
        m_pet->on_mouse([&](NativeMouseEvent const& event) { seen += event.kind == NativeMouseEventKind::Down; });
        int monitored = 0;
        monitors.add_local([&] { ++monitored; });
        press(*m_pet);
        EXPECT_EQ(seen, 1);
        EXPECT_EQ(monitored, 1);
    }

    TEST_F(QtMouseMonitorsTest, removed_monitors_stay_silent_even_within_the_same_press)
    {
        int first = 0;
        int second = 0;
        // Declared ahead of the first monitor because its callback captures this by reference; the
        // real id is filled in before any press.
        MouseMonitorId second_id = 0;
        MouseMonitorId const first_id = monitors.add_local([&] {
            ++first;
            monitors.remove(second_id); // the bubble's close removes both of its monitors from inside one of them
        });
        second_id = monitors.add_local([&] { ++second; });
        EXPECT_NE(first_id, second_id);

        press(*m_pet);
        EXPECT_EQ(first, 1);
        // Zero here also means the monitors ran in the order they were added: had the second run
        // first, it would have counted the press before its removal.
        EXPECT_EQ(second, 0);

        monitors.remove(first_id);
        // Removing an id that is already gone, or an arbitrary number, must do nothing.
        monitors.remove(first_id);
        monitors.remove(12345);
        press(*m_pet);
        EXPECT_EQ(first, 1);
    }

    TEST_F(QtMouseMonitorsTest, global_monitors_read_nothing_without_an_x_server)
    {
        int outside = 0;
        MouseMonitorId const id = monitors.add_global([&] { ++outside; });
        EXPECT_FALSE(monitors.watches_outside()) << "the offscreen platform has no display server to read";
        press(*m_pet);
        EXPECT_EQ(outside, 0) << "a press on the program's own panel is never a press outside it";
        monitors.remove(id);
    }

} // namespace
} // namespace tindrel::framework
