#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

class QWindow;
struct xcb_connection_t;

namespace tindrel::framework {

// Keeps the window out of taskbars and pagers (EWMH _NET_WM_STATE_SKIP_TASKBAR and _SKIP_PAGER).
// Does nothing off X11.
void x11_set_skip_taskbar(QWindow* window, bool skip);

// The widths of the window manager's frame around a window, in physical pixels.
struct FrameExtents {
    int left { 0 };
    int right { 0 };
    int top { 0 };
    int bottom { 0 };

    bool operator==(FrameExtents const&) const = default;
};

// The frame the window manager gives (or will give) the window (EWMH _NET_FRAME_EXTENTS). A window that was never
// mapped has none yet: the manager is asked for it (_NET_REQUEST_FRAME_EXTENTS) and the answer awaited up to
// `wait`, when the manager says it answers such requests. Nothing where the manager does not answer, without a
// window manager, or off X11.
std::optional<FrameExtents> x11_frame_extents(QWindow* window, std::chrono::milliseconds wait);
// The same for a window of the given connection.
std::optional<FrameExtents> x11_frame_extents(
    xcb_connection_t* connection, uint32_t window, std::chrono::milliseconds wait);

} // namespace tindrel::framework
