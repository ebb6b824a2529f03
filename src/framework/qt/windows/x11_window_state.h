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

// What a frame already written on an unmapped window is worth. A window that was mapped before keeps what the
// window manager left there when it was hidden (some write no frame at all then), which says nothing about the
// frame of its next map.
enum class WrittenFrame { Trusted, AskAgain };

// The frame the window manager gives (or will give) the window (EWMH _NET_FRAME_EXTENTS). A window that was never
// mapped has none yet, and a written one is dropped when `written` says so: the manager is asked for it
// (_NET_REQUEST_FRAME_EXTENTS) and the answer awaited up to `wait`, when the manager says it answers such requests.
// Nothing where the manager does not answer, without a window manager, or off X11.
std::optional<FrameExtents> x11_frame_extents(
    QWindow* window, std::chrono::milliseconds wait, WrittenFrame written = WrittenFrame::Trusted);
// The same for a window of the given connection.
std::optional<FrameExtents> x11_frame_extents(xcb_connection_t* connection, uint32_t window,
    std::chrono::milliseconds wait, WrittenFrame written = WrittenFrame::Trusted);

// A mapped window as the X server has it: the frame the window manager drew around it and the window's own
// top-left corner on the root window, in physical pixels.
struct DrawnFrame {
    FrameExtents extents;
    int x { 0 };
    int y { 0 };

    bool operator==(DrawnFrame const&) const = default;
};

// The frame of a window the manager has mapped (viewable, with _NET_FRAME_EXTENTS written); nothing before that,
// without a window manager that tells, or off X11. Read from the server, not from what Qt last heard of.
std::optional<DrawnFrame> x11_drawn_frame(QWindow* window);
// The same for a window of the given connection.
std::optional<DrawnFrame> x11_drawn_frame(xcb_connection_t* connection, uint32_t window);

} // namespace tindrel::framework
