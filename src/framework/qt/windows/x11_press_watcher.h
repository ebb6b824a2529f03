#pragma once

#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;
class QTimer;
struct _XDisplay;

namespace tindrel::framework {

// Watches the X server for mouse-button presses (left, right and other buttons; not the wheel) that go to windows
// other than the program's own. It reads XInput 2 raw button events on a connection of its own, so Qt's event
// handling never sees them; without XInput 2 it polls the pointer's buttons every 30 ms. Main thread only.
class X11PressWatcher final {
public:
    // Nothing when the application does not run on X11 or the display cannot be opened.
    static std::unique_ptr<X11PressWatcher> start(std::function<void()> on_outside_press);
    ~X11PressWatcher();

    X11PressWatcher(X11PressWatcher const&) = delete;
    X11PressWatcher& operator=(X11PressWatcher const&) = delete;

    bool uses_raw_events() const { return m_xi_opcode >= 0; }

private:
    X11PressWatcher(_XDisplay* display, std::function<void()> on_outside_press);

    bool select_raw_button_events();
    void read_events();
    void poll_buttons();
    // The top-level window under the pointer (0 over the desktop) and the buttons held, from the X server.
    struct PointerState {
        unsigned long child { 0 };
        unsigned buttons { 0 };
    };
    std::optional<PointerState> query_pointer();
    bool pointer_on_own_window();
    bool is_own_window(unsigned long child) const;
    void report(int presses);

    _XDisplay* m_display;
    std::function<void()> m_on_outside_press;
    int m_xi_opcode { -1 };
    unsigned m_last_buttons { 0 };
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<QTimer> m_poll;
};

} // namespace tindrel::framework
