#include "framework/qt/windows/x11_window_state.h"

#include "framework/qt/support/own_xvfb.h"
#include "framework/qt/support/qt_test_app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

namespace tindrel::framework {
namespace {

using namespace std::chrono_literals;

xcb_atom_t atom(xcb_connection_t* connection, char const* name)
{
    auto* reply
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    xcb_atom_t const found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

// Waits until the server has handled every request sent on `connection`: the two connections of a test reach the
// server independently, so a flush alone does not order one's requests before the other's.
void sync(xcb_connection_t* connection)
{
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

void set_cardinals(xcb_connection_t* connection, xcb_window_t window, char const* name, xcb_atom_t type,
    std::vector<uint32_t> const& values)
{
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(connection, name), type, 32,
        uint32_t(values.size()), values.data());
    sync(connection);
}

// A virtual display of its own, a client with one window that was never mapped, and a second connection that
// plays the window manager: it says which requests it answers, and answers them or not.
struct FrameExtentsOnXvfb : ::testing::Test {
    QCoreApplication& application = testing::ensure_core_application();
    QProcess xvfb;
    xcb_connection_t* client { nullptr };
    xcb_connection_t* manager { nullptr };
    xcb_window_t root { 0 };
    xcb_window_t window { 0 };

    void SetUp() override
    {
        if (!testing::xvfb_installed())
            GTEST_SKIP() << "Xvfb is not installed";
        std::string const display = testing::start_own_xvfb(xvfb);
        ASSERT_FALSE(display.empty()) << "no display could be started";
        client = xcb_connect(display.c_str(), nullptr);
        manager = xcb_connect(display.c_str(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(client));
        ASSERT_FALSE(xcb_connection_has_error(manager));
        root = xcb_setup_roots_iterator(xcb_get_setup(client)).data->root;
        window = xcb_generate_id(client);
        xcb_create_window(client, XCB_COPY_FROM_PARENT, window, root, 0, 0, 100, 80, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            XCB_COPY_FROM_PARENT, 0, nullptr);
        sync(client);
    }

    void TearDown() override
    {
        if (client)
            xcb_disconnect(client);
        if (manager)
            xcb_disconnect(manager);
        testing::stop_owned(xvfb);
    }

    // The manager's check window names itself, and the root lists what it supports.
    void announce_manager(std::vector<char const*> const& supported)
    {
        xcb_window_t const check = xcb_generate_id(manager);
        xcb_create_window(manager, XCB_COPY_FROM_PARENT, check, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
            XCB_COPY_FROM_PARENT, 0, nullptr);
        set_cardinals(manager, check, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, { check });
        set_cardinals(manager, root, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, { check });
        std::vector<uint32_t> atoms;
        for (char const* name : supported)
            atoms.push_back(atom(manager, name));
        set_cardinals(manager, root, "_NET_SUPPORTED", XCB_ATOM_ATOM, atoms);
    }

    // Answers the first frame request sent to the root with the given extents, from a thread of its own.
    std::thread answer_frame_requests(std::vector<uint32_t> extents)
    {
        uint32_t const mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        auto* failed
            = xcb_request_check(manager, xcb_change_window_attributes_checked(manager, root, XCB_CW_EVENT_MASK, &mask));
        EXPECT_EQ(failed, nullptr);
        std::free(failed);
        xcb_atom_t const request = atom(manager, "_NET_REQUEST_FRAME_EXTENTS");
        // Gives up after a while, so that a request that never comes fails the test instead of hanging it; a while
        // longer than the tests wait for the answer, which a busy machine can hold up for seconds.
        return std::thread([this, request, extents] {
            auto const deadline = std::chrono::steady_clock::now() + 60s;
            while (std::chrono::steady_clock::now() < deadline && !xcb_connection_has_error(manager)) {
                xcb_generic_event_t* event = xcb_poll_for_event(manager);
                if (!event) {
                    std::this_thread::sleep_for(5ms);
                    continue;
                }
                bool const asked = (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE
                    && reinterpret_cast<xcb_client_message_event_t*>(event)->type == request;
                xcb_window_t const of = reinterpret_cast<xcb_client_message_event_t*>(event)->window;
                std::free(event);
                if (asked) {
                    set_cardinals(manager, of, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, extents);
                    return;
                }
            }
        });
    }
};

TEST_F(FrameExtentsOnXvfb, a_manager_that_answers_tells_the_frame_before_the_first_map)
{
    announce_manager({ "_NET_SUPPORTED", "_NET_REQUEST_FRAME_EXTENTS", "_NET_FRAME_EXTENTS" });
    auto manager_thread = answer_frame_requests({ 2, 3, 37, 4 });
    auto const extents = x11_frame_extents(client, window, 30s);
    manager_thread.join();
    ASSERT_TRUE(extents);
    EXPECT_EQ(*extents, (FrameExtents { .left = 2, .right = 3, .top = 37, .bottom = 4 }));
}

TEST_F(FrameExtentsOnXvfb, without_an_answer_there_is_no_frame_to_count)
{
    // No manager at all; a manager that does not list the request; one that lists it but never answers.
    EXPECT_FALSE(x11_frame_extents(client, window, 100ms));
    announce_manager({ "_NET_SUPPORTED", "_NET_FRAME_EXTENTS" });
    EXPECT_FALSE(x11_frame_extents(client, window, 100ms));
    announce_manager({ "_NET_SUPPORTED", "_NET_REQUEST_FRAME_EXTENTS" });
    EXPECT_FALSE(x11_frame_extents(client, window, 100ms));
}

TEST_F(FrameExtentsOnXvfb, a_frame_already_told_is_read_and_a_broken_one_is_none)
{
    set_cardinals(manager, window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, { 1, 1, 30, 1 });
    EXPECT_EQ(x11_frame_extents(client, window, 100ms), (FrameExtents { 1, 1, 30, 1 }));
    set_cardinals(manager, window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, { 1, 1, 30 });
    EXPECT_FALSE(x11_frame_extents(client, window, 100ms));
    set_cardinals(manager, window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, { 1, 1, 0xFFFFFFF0u, 1 });
    EXPECT_FALSE(x11_frame_extents(client, window, 100ms));
}

TEST_F(FrameExtentsOnXvfb, a_frame_left_on_a_hidden_window_is_asked_for_again)
{
    // What a manager may leave on a window it has unmanaged: no frame at all.
    set_cardinals(manager, window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, { 0, 0, 0, 0 });
    announce_manager({ "_NET_SUPPORTED", "_NET_REQUEST_FRAME_EXTENTS", "_NET_FRAME_EXTENTS" });
    EXPECT_EQ(x11_frame_extents(client, window, 100ms, WrittenFrame::Trusted), (FrameExtents { 0, 0, 0, 0 }));
    auto manager_thread = answer_frame_requests({ 1, 1, 20, 1 });
    auto const asked = x11_frame_extents(client, window, 30s, WrittenFrame::AskAgain);
    manager_thread.join();
    EXPECT_EQ(asked, (FrameExtents { 1, 1, 20, 1 }));
    // A manager that does not answer leaves nothing to count, not the stale frame.
    EXPECT_FALSE(x11_frame_extents(client, window, 100ms, WrittenFrame::AskAgain));
}

TEST_F(FrameExtentsOnXvfb, the_drawn_frame_is_that_of_a_mapped_window_with_its_corner)
{
    set_cardinals(manager, window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, { 1, 2, 24, 3 });
    EXPECT_FALSE(x11_drawn_frame(client, window)) << "an unmapped window has only a forecast";
    uint32_t const corner[] = { 40, 50 };
    xcb_configure_window(client, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, corner);
    xcb_map_window(client, window);
    sync(client);
    EXPECT_EQ(x11_drawn_frame(client, window), (DrawnFrame { { 1, 2, 24, 3 }, 40, 50 }));
    xcb_delete_property(manager, window, atom(manager, "_NET_FRAME_EXTENTS"));
    sync(manager);
    EXPECT_FALSE(x11_drawn_frame(client, window)) << "a manager that does not write its frame tells nothing";
}

} // namespace
} // namespace tindrel::framework
