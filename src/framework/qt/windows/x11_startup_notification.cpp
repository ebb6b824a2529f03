/*
 * Splits a startup-notification message into fixed-size chunks and broadcasts them as X11 client
 * messages, and writes or deletes the launch id on a window. The text helpers make no X calls: the
 * text built by startup_remove_message can go to x11_send_startup_message, which does the chunking
 * itself. The functions that talk to the server share the connection from x11_connection() and
 * return silently without it or the atoms they need.
 */
#include "framework/qt/windows/x11_startup_notification.h"

#include "framework/qt/windows/x11_connection.h"

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace tindrel::framework {

std::vector<StartupMessageChunk> startup_message_chunks(std::string_view message)
{
    std::string whole(message);
    // The NUL marks the end for the receiver, so it must travel too: 20 characters make 21 bytes
    // and a second chunk, and an empty message still makes one.
    whole.push_back('\0');
    std::vector<StartupMessageChunk> chunks;
    for (size_t at = 0; at < whole.size(); at += StartupMessageChunk {}.size()) {
        StartupMessageChunk chunk {};
        size_t const length = std::min(chunk.size(), whole.size() - at);
        std::copy_n(whole.data() + at, length, chunk.begin());
        chunks.push_back(chunk);
    }
    return chunks;
}

std::string startup_remove_message(std::string_view id)
{
    bool const quoted = id.find_first_of(" \"\\") != std::string_view::npos;
    std::string message = "remove: ID=";
    if (!quoted)
        return message.append(id);
    message.push_back('"');
    for (char c : id) {
        // Inside quotes, a backslash keeps these two from ending or altering the id: a"b c becomes
        // "a\"b c".
        if (c == '"' || c == '\\')
            message.push_back('\\');
        message.push_back(c);
    }
    message.push_back('"');
    return message;
}

void x11_send_startup_message(std::string_view message)
{
    xcb_connection_t* connection = x11_connection();
    if (!connection)
        return;
    xcb_atom_t const begin = x11_atom(connection, "_NET_STARTUP_INFO_BEGIN");
    xcb_atom_t const more = x11_atom(connection, "_NET_STARTUP_INFO");
    if (begin == XCB_ATOM_NONE || more == XCB_ATOM_NONE)
        return;
    xcb_window_t const root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    bool first = true;
    for (StartupMessageChunk const& chunk : startup_message_chunks(message)) {
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = root;
        // Only the first chunk has the BEGIN type, which lets listeners tell a new message from a
        // continuation.
        event.type = first ? begin : more;
        std::copy(chunk.begin(), chunk.end(), event.data.data8);
        // The listeners (the window manager) watch the root's property changes.
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<char const*>(&event));
        first = false;
    }
    xcb_flush(connection);
}

void x11_set_startup_id(QWindow* window, std::string_view id)
{
    // A null window gives a null connection, so one check covers both.
    xcb_connection_t* connection = window ? x11_connection() : nullptr;
    if (!connection)
        return;
    xcb_atom_t const property = x11_atom(connection, "_NET_STARTUP_ID");
    xcb_atom_t const utf8 = x11_atom(connection, "UTF8_STRING");
    if (property == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE)
        return;
    // The length is counted in bytes, without a terminating NUL.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()), property, utf8,
        8, static_cast<uint32_t>(id.size()), id.data());
    xcb_flush(connection);
}

void x11_remove_startup_id(QWindow* window)
{
    xcb_connection_t* connection = window ? x11_connection() : nullptr;
    if (!connection)
        return;
    xcb_atom_t const property = x11_atom(connection, "_NET_STARTUP_ID");
    if (property == XCB_ATOM_NONE)
        return;
    // Deleting a property that is not there is no error in X11, so no check is needed first.
    xcb_delete_property(connection, static_cast<xcb_window_t>(window->winId()), property);
    xcb_flush(connection);
}

} // namespace tindrel::framework
