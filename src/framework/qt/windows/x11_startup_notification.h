#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

class QWindow;

namespace tindrel::framework {

// The desktop's launch feedback (the busy cursor of a launch sequence) over X11 startup notification: the sequence
// ends with a `remove` message naming its id, and a window that carries the id in _NET_STARTUP_ID before it maps is
// the one the launch showed.

// One client message's worth of a startup-notification message.
using StartupMessageChunk = std::array<char, 20>;

// The chunks that carry `message` and its terminating NUL; the last is padded with NULs.
std::vector<StartupMessageChunk> startup_message_chunks(std::string_view message);
// "remove: ID=<id>", the id quoted where it holds a space, a quote or a backslash.
std::string startup_remove_message(std::string_view id);

// Broadcasts the message to the root window (_NET_STARTUP_INFO_BEGIN, then _NET_STARTUP_INFO). Does nothing off
// X11.
void x11_send_startup_message(std::string_view message);
// Sets _NET_STARTUP_ID on the window; done before it maps, it tells the window manager which launch it ends. Does
// nothing off X11.
void x11_set_startup_id(QWindow* window, std::string_view id);
// Removes _NET_STARTUP_ID from the window, once its launch is over and before it maps again. Does nothing off X11.
void x11_remove_startup_id(QWindow* window);

} // namespace tindrel::framework
