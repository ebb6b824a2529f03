#include "framework/qt/windows/x11_stacking.h"

#include "framework/qt/support/own_xvfb.h"
#include "framework/qt/support/qt_test_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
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

    xcb_atom_t atom(char const* name)
    {
        auto* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        xcb_atom_t const found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }

    void set_atoms(xcb_window_t id, char const* property, std::vector<char const*> const& names)
    {
        std::vector<xcb_atom_t> values;
        for (char const* name : names)
            values.push_back(atom(name));
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom(property), XCB_ATOM_ATOM, 32,
            uint32_t(values.size()), values.data());
    }

    // A window as a window manager holds it: the client with WM_STATE and its EWMH type and state, inside a frame
    // that is a child of the root window (`depth` levels down: KWin puts a wrapper between them), beside the
    // frame's own decoration window. Mapped on top of all others; answers the frame, or the client when
    // `depth` is 0 (docks, which managers leave unframed).
    xcb_window_t managed(std::vector<char const*> const& types, std::vector<char const*> const& states, int depth = 1)
    {
        xcb_window_t parent = root;
        xcb_window_t top = 0;
        for (int level = 0; level <= depth; ++level) {
            xcb_window_t const id = xcb_generate_id(connection);
            xcb_create_window(connection, XCB_COPY_FROM_PARENT, id, parent, 0, 0, 50, 50, 0,
                XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
            if (level == 0) {
                top = id;
                if (depth > 0) {
                    xcb_window_t const title_bar = xcb_generate_id(connection);
                    xcb_create_window(connection, XCB_COPY_FROM_PARENT, title_bar, id, 0, 0, 50, 10, 0,
                        XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
                    xcb_map_window(connection, title_bar);
                }
            }
            if (level == depth) {
                uint32_t const normal_state[] = { 1, 0 };
                xcb_atom_t const wm_state = atom("WM_STATE");
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, wm_state, wm_state, 32, 2, normal_state);
                if (!types.empty())
                    set_atoms(id, "_NET_WM_WINDOW_TYPE", types);
                if (!states.empty())
                    set_atoms(id, "_NET_WM_STATE", states);
            }
            if (level > 0)
                xcb_map_window(connection, id);
            parent = id;
        }
        xcb_map_window(connection, top);
        return top;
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

// The desktop's own popups, panels and windows kept on top stand above the panels; a normal window goes below them.
TEST_F(StackingOnXvfb, puts_the_panels_below_the_layers_above_the_normal_one)
{
    struct Case {
        char const* what;
        std::vector<char const*> types;
        std::vector<char const*> states;
        int depth;
        bool above_the_panels;
    };
    std::vector<Case> const cases {
        { "Xfce's clock calendar: a utility window kept above", { "_NET_WM_WINDOW_TYPE_UTILITY" },
            { "_NET_WM_STATE_ABOVE" }, 1, true },
        { "Plasma's applet popup, in a frame and a wrapper",
            { "_KDE_NET_WM_WINDOW_TYPE_APPLET_POPUP", "_NET_WM_WINDOW_TYPE_NORMAL" }, { "_NET_WM_STATE_ABOVE" }, 2,
            true },
        { "Plasma's applet popup without the ABOVE state", { "_KDE_NET_WM_WINDOW_TYPE_APPLET_POPUP" }, {}, 2, true },
        { "Plasma's on-screen display", { "_KDE_NET_WM_WINDOW_TYPE_ON_SCREEN_DISPLAY" }, {}, 1, true },
        { "a notification", { "_NET_WM_WINDOW_TYPE_NOTIFICATION" }, {}, 1, true },
        { "a panel, unframed", { "_NET_WM_WINDOW_TYPE_DOCK" }, {}, 0, true },
        { "the program's popover: frameless and kept on top",
            { "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_NET_WM_WINDOW_TYPE_NORMAL" },
            { "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STAYS_ON_TOP", "_NET_WM_STATE_SKIP_TASKBAR" }, 1, true },
        { "the popover where no window manager runs", { "_NET_WM_WINDOW_TYPE_NORMAL" }, { "_NET_WM_STATE_ABOVE" }, 0,
            true },
        { "a normal window", { "_NET_WM_WINDOW_TYPE_NORMAL" }, {}, 1, false },
        { "a utility window not kept above", { "_NET_WM_WINDOW_TYPE_UTILITY" }, {}, 1, false },
        { "a frameless normal window", { "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_NET_WM_WINDOW_TYPE_NORMAL" },
            { "_NET_WM_STATE_SKIP_TASKBAR" }, 1, false },
        { "a window with no type", {}, {}, 1, false },
        { "a dialog, in a frame and a wrapper", { "_NET_WM_WINDOW_TYPE_DIALOG" }, {}, 2, false },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        xcb_window_t const editor = managed({ "_NET_WM_WINDOW_TYPE_NORMAL" }, {});
        xcb_window_t const pet = window(true);
        xcb_window_t const bubble = window(true);
        x11_keep_above_ordinary_windows(connection, { pet, bubble });
        ASSERT_EQ(order_of({ editor, pet, bubble }), (std::vector { editor, pet, bubble }));

        // It maps over the panels, as a window manager maps a new window.
        xcb_window_t const other = managed(c.types, c.states, c.depth);
        bool const restacked = x11_keep_above_ordinary_windows(connection, { pet, bubble });
        if (c.above_the_panels) {
            EXPECT_FALSE(restacked);
            EXPECT_EQ(order_of({ editor, pet, bubble, other }), (std::vector { editor, pet, bubble, other }));
        } else {
            EXPECT_TRUE(restacked);
            EXPECT_EQ(order_of({ editor, pet, bubble, other }), (std::vector { editor, other, pet, bubble }));
        }

        // Panels that show again start on top of everything: they go back below it, right above the topmost
        // normal window.
        raise(pet);
        raise(bubble);
        x11_keep_above_ordinary_windows(connection, { pet, bubble });
        EXPECT_EQ(order_of({ editor, pet, bubble, other }),
            c.above_the_panels ? (std::vector { editor, pet, bubble, other })
                               : (std::vector { editor, other, pet, bubble }));

        // A normal window raised above all stays below what the layers above hold.
        raise(editor);
        EXPECT_TRUE(x11_keep_above_ordinary_windows(connection, { pet, bubble }));
        EXPECT_EQ(order_of({ editor, pet, bubble }), (std::vector { editor, pet, bubble }));
        EXPECT_FALSE(x11_keep_above_ordinary_windows(connection, { pet, bubble })) << "already in place";

        for (xcb_window_t id : { editor, pet, bubble, other })
            xcb_destroy_window(connection, id);
    }
}

} // namespace
} // namespace tindrel::framework
