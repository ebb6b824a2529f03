#include "framework/qt/windows/launch_feedback.h"

#include "framework/qt/windows/web_window.h"
#include "framework/qt/windows/x11_startup_notification.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <utility>

namespace tindrel::framework {

namespace {

LaunchFeedback::Display x11_display()
{
    return { [](QWindow* window, std::string const& token) { x11_set_startup_id(window, token); },
        [](std::string const& token) { x11_send_startup_message(startup_remove_message(token)); },
        [](QWindow* window) { x11_remove_startup_id(window); } };
}

} // namespace

LaunchFeedback::LaunchFeedback(std::function<bool()> window_show_pending)
    : LaunchFeedback(std::move(window_show_pending), x11_display())
{
}

LaunchFeedback::LaunchFeedback(std::function<bool()> window_show_pending, Display display)
    : m_window_show_pending(std::move(window_show_pending))
    , m_display(std::move(display))
{
    m_wait.setSingleShot(true);
    m_wait.setInterval(SHOW_WAIT_MS);
    connect(&m_wait, &QTimer::timeout, this, &LaunchFeedback::end);
}

LaunchFeedback::~LaunchFeedback() { end_all(); }

void LaunchFeedback::run(std::string const& token, std::function<void()> const& action)
{
    end();
    m_token = token;
    unsigned const launch = ++m_launch;
    if (!m_token.empty())
        qApp->installEventFilter(this);
    if (action)
        action();
    if (m_token.empty())
        return; // a window showed and took the launch
    // Queued behind whatever the action posted: tasks run in the order they were posted.
    QMetaObject::invokeMethod(
        this, [this, launch] { settle(launch); }, Qt::QueuedConnection);
}

void LaunchFeedback::settle(unsigned launch)
{
    if (launch != m_launch || m_token.empty())
        return;
    if (m_window_show_pending && m_window_show_pending()) {
        m_wait.start();
        return;
    }
    end();
}

void LaunchFeedback::end()
{
    m_wait.stop();
    if (m_token.empty())
        return;
    std::string const token = std::exchange(m_token, {});
    // At exit the application may be gone already, and the display with it.
    if (!QCoreApplication::instance())
        return;
    qApp->removeEventFilter(this);
    m_display.end_launch(token);
}

void LaunchFeedback::end_all()
{
    // In the order they began: those whose window showed came before the one still waiting.
    auto const shown = std::exchange(m_shown, {});
    if (QCoreApplication::instance())
        for (std::string const& token : shown)
            m_display.end_launch(token);
    end();
}

void LaunchFeedback::finish_shown(std::string const& token)
{
    auto const found = std::ranges::find(m_shown, token);
    if (found == m_shown.end())
        return; // ended already, all at once
    m_shown.erase(found);
    m_display.end_launch(token);
}

void LaunchFeedback::unmark(QObject* view)
{
    auto const found
        = std::ranges::find_if(m_marked, [view](QPointer<QObject> const& marked) { return marked == view; });
    if (found == m_marked.end())
        return;
    m_marked.erase(found);
    view->removeEventFilter(this);
    auto* widget = qobject_cast<WebView*>(view);
    if (widget && widget->windowHandle() && m_display.unmark_window)
        m_display.unmark_window(widget->windowHandle());
}

bool LaunchFeedback::eventFilter(QObject* watched, QEvent* event)
{
    // The window manager reads the id when the window maps: a window that hid keeps it no longer, or its next show
    // would claim a launch that is over (and that launch's time, which can keep the window from the focus).
    if (event->type() == QEvent::Hide) {
        unmark(watched);
        return false;
    }
    // A widget's show event comes before its native window maps, so the token is on the window when the window
    // manager first sees it.
    if (event->type() != QEvent::Show || m_token.empty())
        return false;
    auto* view = qobject_cast<WebView*>(watched);
    if (!view || !view->isWindow() || !view->windowHandle())
        return false;
    m_wait.stop();
    qApp->removeEventFilter(this);
    std::string token = std::exchange(m_token, {});
    m_display.mark_window(view->windowHandle(), token);
    // A view that goes while marked takes its window with it: its entry turns null and is dropped.
    std::erase_if(m_marked, [](QPointer<QObject> const& marked) { return marked.isNull(); });
    if (std::ranges::none_of(m_marked, [view](QPointer<QObject> const& marked) { return marked == view; })) {
        m_marked.emplace_back(view);
        view->installEventFilter(this);
    }
    m_shown.push_back(token);
    // Queued: the window maps once its show event is handled, and the launch ends after that.
    QMetaObject::invokeMethod(
        this, [this, token = std::move(token)] { finish_shown(token); }, Qt::QueuedConnection);
    return false;
}

} // namespace tindrel::framework
