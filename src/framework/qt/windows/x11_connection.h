#pragma once

#include <cstdint>

struct xcb_connection_t;

namespace tindrel::framework {

// Qt's own X11 connection, or nothing off X11 (Wayland, offscreen).
xcb_connection_t* x11_connection();

// The atom of `name` on the connection's server; XCB_ATOM_NONE (0) when the server gives none.
uint32_t x11_atom(xcb_connection_t* connection, char const* name);

} // namespace tindrel::framework
