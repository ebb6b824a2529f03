#pragma once

#include "framework/native_desktop.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>

namespace tindrel::framework {

class X11PressWatcher;

// The mouse-down monitors of the desktop (left, right and other buttons). Local monitors see presses on the
// program's own windows before the windows get them; global monitors see presses anywhere else on the display,
// read from the X server only while at least one global monitor exists (elsewhere they never fire). Main thread
// only; handlers run on the main thread and may add or remove monitors.
class QtMouseMonitors final : public QObject {
public:
    QtMouseMonitors();
    ~QtMouseMonitors() override;

    MouseMonitorId add_global(std::function<void()> handler);
    MouseMonitorId add_local(std::function<void()> handler);
    MouseMonitorId add_local_with_window(std::function<void(NativeWindowNumber)> handler);
    // Unknown ids are ignored.
    void remove(MouseMonitorId id);

    // Whether presses outside the program are being read from the display server right now.
    bool watches_outside() const { return m_outside != nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void press_outside();
    void press_inside(NativeWindowNumber window);
    void update_sources();

    MouseMonitorId m_next_id { 0 };
    std::map<MouseMonitorId, std::function<void()>> m_global;
    std::map<MouseMonitorId, std::function<void(NativeWindowNumber)>> m_local;
    bool m_filtering { false };
    std::unique_ptr<X11PressWatcher> m_outside;
};

} // namespace tindrel::framework
