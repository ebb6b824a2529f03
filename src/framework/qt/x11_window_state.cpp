#include "framework/qt/x11_window_state.h"

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <xcb/xcb.h>

namespace tindrel::framework {

namespace {

xcb_atom_t intern(xcb_connection_t* connection, char const* name)
{
    auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    xcb_atom_t const atom = reply->atom;
    std::free(reply);
    return atom;
}

} // namespace

void x11_set_skip_taskbar(QWindow* window, bool skip)
{
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    auto const id = static_cast<xcb_window_t>(window->winId());
    xcb_atom_t const state = intern(connection, "_NET_WM_STATE");
    xcb_atom_t const skips[2] = { intern(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
        intern(connection, "_NET_WM_STATE_SKIP_PAGER") };
    if (state == XCB_ATOM_NONE || skips[0] == XCB_ATOM_NONE)
        return;

    if (!window->isVisible()) {
        // An unmapped window carries its wishes in the property; the window manager reads them on mapping.
        std::vector<xcb_atom_t> atoms;
        auto cookie = xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 64);
        if (auto* reply = xcb_get_property_reply(connection, cookie, nullptr)) {
            if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
                auto const* data = static_cast<xcb_atom_t const*>(xcb_get_property_value(reply));
                atoms.assign(data, data + xcb_get_property_value_length(reply) / 4);
            }
            std::free(reply);
        }
        for (xcb_atom_t atom : skips) {
            auto found = std::ranges::find(atoms, atom);
            if (skip && found == atoms.end())
                atoms.push_back(atom);
            if (!skip && found != atoms.end())
                atoms.erase(found);
        }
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
        message.data.data32[1] = skips[0];
        message.data.data32[2] = skips[1];
        message.data.data32[3] = 1; // a normal application
        xcb_send_event(connection, 0, screen->root,
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<char const*>(&message));
    }
    xcb_flush(connection);
}

} // namespace tindrel::framework
