#include "framework/qt/windows/x11_stacking.h"

#include "framework/qt/support/own_xvfb.h"
#include "framework/qt/support/qt_test_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>
#include <xcb/xcb.h>

namespace tindrel::framework {
namespace {

// A virtual display of its own with top-level windows made and mapped on it, and the stacking order read back.
struct StackingOnXvfb : ::testing::Test {
    QCoreApplication& application = testing::ensure_core_application();
    QProcess xvfb;
    xcb_connection_t* connection { nullptr };
    xcb_window_t root { 0 };

    void SetUp() override
    {
        if (!testing::xvfb_installed())
            GTEST_SKIP() << "Xvfb is not installed";
        std::string const display = testing::start_own_xvfb(xvfb);
        ASSERT_FALSE(display.empty()) << "no display could be started";
        connection = xcb_connect(display.c_str(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(connection));
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    }

    void TearDown() override
    {
        if (connection)
            xcb_disconnect(connection);
        testing::stop_owned(xvfb);
    }

    // A new window, on top of all others; menus, tooltips and the program's panels are override-redirect.
    xcb_window_t window(bool override_redirect, bool mapped = true)
    {
        xcb_window_t const id = xcb_generate_id(connection);
        uint32_t const redirect = override_redirect ? 1 : 0;
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, id, root, 0, 0, 50, 50, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &redirect);
        if (mapped)
            xcb_map_window(connection, id);
        return id;
    }

    void raise(xcb_window_t id)
    {
        uint32_t const top = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection, id, XCB_CONFIG_WINDOW_STACK_MODE, &top);
    }

    // The root's children, bottom to top, of those named.
    std::vector<xcb_window_t> order_of(std::vector<xcb_window_t> const& named)
    {
        std::vector<xcb_window_t> order;
        auto* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
        if (!tree)
            return order;
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_window_t const child = xcb_query_tree_children(tree)[i];
            if (std::find(named.begin(), named.end(), child) != named.end())
                order.push_back(child);
        }
        std::free(tree);
        return order;
    }
};

TEST_F(StackingOnXvfb, puts_the_panels_right_above_the_topmost_ordinary_window_and_below_menus)
{
    xcb_window_t const pet = window(true);
    xcb_window_t const bubble = window(true);
    xcb_window_t const desktop = window(false);
    xcb_window_t const menu = window(true);
    xcb_window_t const editor = window(false);
    xcb_window_t const tooltip = window(true);
    xcb_window_t const hidden = window(false, false);
    std::vector<xcb_window_t> const all { pet, bubble, desktop, menu, editor, tooltip, hidden };

    EXPECT_TRUE(x11_keep_above_ordinary_windows(connection, { pet, bubble }));
    EXPECT_EQ(order_of(all), (std::vector { desktop, menu, editor, pet, bubble, tooltip, hidden }))
        << "right above the editor, below the tooltip that stood above it; an unmapped window counts for nothing";
    EXPECT_FALSE(x11_keep_above_ordinary_windows(connection, { pet, bubble })) << "already in place";

    // A window manager raises the window the user clicks, above everything.
    raise(desktop);
    EXPECT_TRUE(x11_keep_above_ordinary_windows(connection, { pet, bubble }));
    EXPECT_EQ(order_of(all), (std::vector { menu, editor, tooltip, hidden, desktop, pet, bubble }));

    // A menu that opens later stands above the panels, and stays there.
    xcb_window_t const late_menu = window(true);
    EXPECT_FALSE(x11_keep_above_ordinary_windows(connection, { pet, bubble }));
    EXPECT_EQ(order_of({ pet, bubble, late_menu }), (std::vector { pet, bubble, late_menu }));

    // The panels' own order changes: the bubble goes below the pet, both still above the desktop.
    EXPECT_TRUE(x11_keep_above_ordinary_windows(connection, { bubble, pet }));
    EXPECT_EQ(order_of({ desktop, pet, bubble, late_menu }), (std::vector { desktop, bubble, pet, late_menu }));
}

} // namespace
} // namespace tindrel::framework
