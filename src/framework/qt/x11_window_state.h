#pragma once

class QWindow;

namespace tindrel::framework {

// Keeps the window out of taskbars and pagers (EWMH _NET_WM_STATE_SKIP_TASKBAR and _SKIP_PAGER).
// Does nothing off X11.
void x11_set_skip_taskbar(QWindow* window, bool skip);

} // namespace tindrel::framework
