/*
 * Hands out Qt's X11 connection and looks up atoms on a given one, which must not be null: the
 * lookup does not check.
 */
#include "framework/qt/windows/x11_connection.h"

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace tindrel::framework {

xcb_connection_t* x11_connection()
{
    if (!qApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

uint32_t x11_atom(xcb_connection_t* connection, char const* name)
{
    // With 0 for only_if_exists, the server creates an atom it lacks.
    auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    // Copied out first: the reply is ours to free.
    xcb_atom_t const atom = reply->atom;
    std::free(reply);
    return atom;
}

} // namespace tindrel::framework
