#pragma once

#include <QObject>

#include <cstdint>
#include <memory>
#include <vector>

class QSocketNotifier;
struct _XDisplay;
struct xcb_connection_t;

namespace tindrel::framework {

// Puts the given top-level windows of the program (override-redirect, bottom to top) right above the topmost
// ordinary window: a mapped child of the root window that is not override-redirect (a managed window's frame, or
// any window where no manager runs). Override-redirect windows above that one (other programs' menus,
// drop-downs and tooltips, the program's own menus) stay above them. Windows that are already there, in that
// order, are left alone. Answers whether anything was restacked; false off X11.
bool x11_keep_above_ordinary_windows(std::vector<uint32_t> const& bottom_to_top);
// The same for windows of the given connection.
bool x11_keep_above_ordinary_windows(xcb_connection_t* connection, std::vector<uint32_t> const& bottom_to_top);

// Tells when an ordinary window is mapped or restacked (a window manager raising a window the user clicked, a new
// window), so that the program's panels can be put back above it. On a connection of its own; does nothing off
// X11. Main thread only.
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
