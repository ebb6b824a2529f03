#include "framework/qt/windows/qt_mouse_monitors.h"

#include "framework/qt/windows/x11_press_watcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QWindow>

#include <vector>

namespace tindrel::framework {

namespace {

    // Runs each handler that is still installed when its turn comes, so a handler that removes another one stops it.
    template <typename Handler, typename... Args>
    void run_installed(std::map<MouseMonitorId, Handler> const& handlers, Args... args)
    {
        std::vector<MouseMonitorId> ids;
        for (auto const& [id, handler] : handlers)
            ids.push_back(id);
        for (MouseMonitorId id : ids) {
            auto it = handlers.find(id);
            if (it == handlers.end())
                continue;
            auto handler = it->second;
            handler(args...);
        }
    }

} // namespace

QtMouseMonitors::QtMouseMonitors() = default;

QtMouseMonitors::~QtMouseMonitors()
{
    if (m_filtering && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

MouseMonitorId QtMouseMonitors::add_global(std::function<void()> handler)
{
    m_global[++m_next_id] = std::move(handler);
    update_sources();
    return m_next_id;
}

MouseMonitorId QtMouseMonitors::add_local(std::function<void()> handler)
{
    return add_local_with_window([handler = std::move(handler)](NativeWindowNumber) { handler(); });
}

MouseMonitorId QtMouseMonitors::add_local_with_window(std::function<void(NativeWindowNumber)> handler)
{
    m_local[++m_next_id] = std::move(handler);
    update_sources();
    return m_next_id;
}

void QtMouseMonitors::remove(MouseMonitorId id)
{
    m_global.erase(id);
    m_local.erase(id);
    update_sources();
}

void QtMouseMonitors::update_sources()
{
    if (!m_local.empty() && !m_filtering && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        m_filtering = true;
    } else if (m_local.empty() && m_filtering) {
        QCoreApplication::instance()->removeEventFilter(this);
        m_filtering = false;
    }

    if (!m_global.empty() && !m_outside) {
        m_outside = X11PressWatcher::start([this] { press_outside(); });
    } else if (m_global.empty() && m_outside) {
        // Stopped from the event loop: the last global handler may be removed from inside the watcher's report.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_global.empty())
                    m_outside.reset();
            },
            Qt::QueuedConnection);
    }
}

bool QtMouseMonitors::eventFilter(QObject* watched, QEvent* event)
{
    // A press reaches the window first and then the widget under it: the window's copy is the one to count.
    if (event->type() == QEvent::MouseButtonPress && watched->isWindowType())
        press_inside(static_cast<NativeWindowNumber>(static_cast<QWindow*>(watched)->winId()));
    return false; // the press always goes on to its window
}

void QtMouseMonitors::press_outside() { run_installed(m_global); }

void QtMouseMonitors::press_inside(NativeWindowNumber window) { run_installed(m_local, window); }

} // namespace tindrel::framework
