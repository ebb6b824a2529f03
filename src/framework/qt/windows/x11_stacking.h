#pragma once

#include <QObject>

#include <cstdint>
#include <memory>
#include <vector>

class QSocketNotifier;
struct _XDisplay;
struct xcb_connection_t;

namespace tindrel::framework {

// Puts the given top-level windows of the program (override-redirect, bottom to top) right above the topmost window
// of the normal layer, as window managers layer managed windows (EWMH): a mapped child of the root window that is
// not override-redirect and whose client (the window inside a manager's frame that has WM_STATE, else the child
// itself) neither has the ABOVE state nor is a dock, a panel's or applet's popup, a notification, a splash screen or
// the like; ordinary windows, dialogs and the desktop are in it. Windows of the layers above stand over the given
// ones, and so do override-redirect windows above that one (other programs' menus, drop-downs and tooltips, the
// program's own menus). Windows that are already there, in that order, are left alone. Answers whether anything
// was restacked; false off X11.
bool x11_keep_above_ordinary_windows(std::vector<uint32_t> const& bottom_to_top);
// The same for windows of the given connection.
bool x11_keep_above_ordinary_windows(xcb_connection_t* connection, std::vector<uint32_t> const& bottom_to_top);

// Tells when a window that is not override-redirect is mapped or restacked (a window manager raising a window the
// user clicked, a new window), so that the program's panels can be put back above it when it is a normal one. On a
// connection of its own; does nothing off X11. Main thread only.
class X11StackingWatch final : public QObject {
    Q_OBJECT
public:
    static X11StackingWatch& current();
    ~X11StackingWatch() override;

signals:
    void ordinary_window_moved();

private:
    X11StackingWatch();
    void watch();
    void read_events();

    _XDisplay* m_display { nullptr };
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace tindrel::framework
