/*
 * Reads the frame a window manager puts around a window, and sets whether the window is kept out
 * of the taskbar and pager. Frame queries go through read_frame_extents, which rests on
 * property_items; x11_frame_extents can also ask the manager for an estimate and wait for it,
 * while x11_drawn_frame reports only what a viewable window has now. The QWindow overloads just
 * find the connection and the window id, then hand over to the overloads that take them. Replies
 * are waited for on the calling thread.
 */
#include "framework/qt/windows/x11_window_state.h"

#include "framework/qt/windows/x11_connection.h"

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ranges>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

namespace tindrel::framework {

namespace {

// The 32-bit items of a property, or nothing when it is absent or of another type.
std::vector<uint32_t> property_items(
    xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    std::vector<uint32_t> items;
    // Reads from the start, at most 1024 units of four bytes; items past that are not returned.
    auto cookie = xcb_get_property(connection, 0, window, property, type, 0, 1024);
    if (auto* reply = xcb_get_property_reply(connection, cookie, nullptr)) {
        // On a type mismatch the server still replies, naming the actual type but sending no
        // value, so a reply alone does not prove that the data is there.
        if (reply->format == 32 && reply->type == type) {
            auto const* data = static_cast<uint32_t const*>(xcb_get_property_value(reply));
            // The length is in bytes: 16 bytes give 4 items.
            items.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
    }
    return items;
}

// Takes the first four items, which EWMH orders left, right, top, bottom; fewer than four count as
// no answer. A width of 4096 passes and 4097 does not. The test runs on unsigned values, so a -1
// stored in the property (4294967295) is turned down before the conversion to int.
std::optional<FrameExtents> read_frame_extents(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t atom)
{
    auto const items = property_items(connection, window, atom, XCB_ATOM_CARDINAL);
    if (items.size() < 4)
        return std::nullopt;
    // Widths beyond any screen are a broken property, not a frame.
    if (std::ranges::any_of(items | std::views::take(4), [](uint32_t width) { return width > 4096; }))
        return std::nullopt;
    return FrameExtents { int(items[0]), int(items[1]), int(items[2]), int(items[3]) };
}

// A window manager runs (_NET_SUPPORTING_WM_CHECK names a live window) and lists `feature` as supported.
bool manager_supports(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t feature)
{
    xcb_atom_t const check = x11_atom(connection, "_NET_SUPPORTING_WM_CHECK");
    auto const checks = property_items(connection, root, check, XCB_ATOM_WINDOW);
    // The root property can outlive the manager that set it. The window it names must therefore
    // carry the same property; a destroyed window gives an error, which property_items turns into
    // an empty list.
    if (checks.empty() || property_items(connection, checks[0], check, XCB_ATOM_WINDOW).empty())
        return false;
    auto const supported = property_items(connection, root, x11_atom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    return std::ranges::find(supported, feature) != supported.end();
}

} // namespace

std::optional<FrameExtents> x11_frame_extents(QWindow* window, std::chrono::milliseconds wait, WrittenFrame written)
{
    xcb_connection_t* connection = window ? x11_connection() : nullptr;
    if (!connection)
        return std::nullopt;
    return x11_frame_extents(connection, static_cast<xcb_window_t>(window->winId()), wait, written);
}

// First settles what to do with a value already on the window: return it when it is trusted, else
// delete it. Then asks the manager for an estimate and polls the property until it appears or the
// wait runs out. The calling thread is blocked meanwhile, for about `wait` at most beyond the
// round trips themselves.
std::optional<FrameExtents> x11_frame_extents(
    xcb_connection_t* connection, uint32_t window, std::chrono::milliseconds wait, WrittenFrame written)
{
    auto const id = static_cast<xcb_window_t>(window);
    xcb_atom_t const extents = x11_atom(connection, "_NET_FRAME_EXTENTS");
    if (extents == XCB_ATOM_NONE)
        return std::nullopt;
    if (written == WrittenFrame::Trusted) {
        if (auto known = read_frame_extents(connection, id, extents))
            return known;
    } else {
        // Gone first, so that only the manager's new answer is read back below.
        xcb_delete_property(connection, id, extents);
    }

    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_atom_t const request = x11_atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    // A manager that does not answer would only cost the wait.
    if (request == XCB_ATOM_NONE || !manager_supports(connection, screen->root, request))
        return std::nullopt;
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = request;
    // Window managers select these event masks on the root window, so the message reaches them
    // there although it names the client window.
    xcb_send_event(connection, 0, screen->root,
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<char const*>(&message));
    xcb_flush(connection);

    // Qt's own event reader owns the connection's events, so the answer is read back until it is there.
    auto const deadline = std::chrono::steady_clock::now() + wait;
    // The property is read before the first sleep, so a quick answer costs no pause. With a wait
    // of zero the loop body does not run and the result is empty, even though the request was
    // sent.
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto answered = read_frame_extents(connection, id, extents))
            return answered;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}

std::optional<DrawnFrame> x11_drawn_frame(QWindow* window)
{
    xcb_connection_t* connection = window ? x11_connection() : nullptr;
    if (!connection)
        return std::nullopt;
    return x11_drawn_frame(connection, static_cast<xcb_window_t>(window->winId()));
}

std::optional<DrawnFrame> x11_drawn_frame(xcb_connection_t* connection, uint32_t window)
{
    auto const id = static_cast<xcb_window_t>(window);
    // A window the manager has not mapped yet may carry only the frame it was told before the map.
    auto* attributes = xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr);
    // Viewable means that the window and all its ancestors are mapped, so a window inside an
    // unmapped frame does not count. A window that is gone gives no reply and ends here too.
    bool const viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (!viewable)
        return std::nullopt;
    xcb_atom_t const atom = x11_atom(connection, "_NET_FRAME_EXTENTS");
    if (atom == XCB_ATOM_NONE)
        return std::nullopt;
    auto const extents = read_frame_extents(connection, id, atom);
    if (!extents)
        return std::nullopt;
    xcb_window_t const root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // Translates the window's own origin into root coordinates. The position in its geometry would
    // not do, since under a reparenting manager that is relative to the frame. The result is the
    // corner of the client area, not of the frame around it.
    auto* corner
        = xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, id, root, 0, 0), nullptr);
    if (!corner)
        return std::nullopt;
    DrawnFrame const drawn { *extents, corner->dst_x, corner->dst_y };
    std::free(corner);
    return drawn;
}

// Takes one of two ways, depending on whether the window is shown: it edits the state property
// directly, or it asks the manager to change it. Both leave the window's other states alone.
void x11_set_skip_taskbar(QWindow* window, bool skip)
{
    xcb_connection_t* connection = window ? x11_connection() : nullptr;
    if (!connection)
        return;
    auto const id = static_cast<xcb_window_t>(window->winId());
    xcb_atom_t const state = x11_atom(connection, "_NET_WM_STATE");
    xcb_atom_t const skips[2]
        = { x11_atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"), x11_atom(connection, "_NET_WM_STATE_SKIP_PAGER") };
    if (state == XCB_ATOM_NONE || skips[0] == XCB_ATOM_NONE)
        return;

    if (!window->isVisible()) {
        // An unmapped window carries its wishes in the property; the window manager reads them on mapping.
        std::vector<xcb_atom_t> atoms = property_items(connection, id, state, XCB_ATOM_ATOM);
        // Adds only what is missing and removes only what is there. With ABOVE and SKIP_TASKBAR
        // set, skip appends just SKIP_PAGER, while no skip removes SKIP_TASKBAR and keeps ABOVE.
        for (xcb_atom_t atom : skips) {
            auto found = std::ranges::find(atoms, atom);
            if (skip && found == atoms.end())
                atoms.push_back(atom);
            if (!skip && found != atoms.end())
                atoms.erase(found);
        }
        // Replaces the whole list, which is why the current atoms were read first.
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
            static_cast<uint32_t>(atoms.size()), atoms.data());
    } else {
        // A mapped window asks the window manager through the root window.
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = state;
        message.data.data32[0] = skip ? 1 : 0; // _NET_WM_STATE_ADD or _REMOVE
        // One _NET_WM_STATE message can change two states, so both go in a single request.
        message.data.data32[1] = skips[0];
        message.data.data32[2] = skips[1];
        message.data.data32[3] = 1; // a normal application
        xcb_send_event(connection, 0, screen->root,
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<char const*>(&message));
    }
    // xcb only queues requests; without the flush, either change could sit in the buffer until
    // something else sends it.
    xcb_flush(connection);
}

} // namespace tindrel::framework
