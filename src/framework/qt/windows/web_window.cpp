#include "framework/qt/windows/web_window.h"

#include "framework/qt/web/scheme_handler.h"
#include "framework/qt/windows/appkit_coordinates.h"
#include "framework/qt/windows/x11_window_state.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWindow>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tindrel::framework {

AppPage::AppPage(QWebEngineProfile* profile, QUrl home, QObject* parent)
    : QWebEnginePage(profile, parent)
    , m_home(std::move(home))
{
    // The web engine commits about:blank without asking acceptNavigationRequest, so the page would
    // stay blank until the program restarts. Queued: the engine is still inside its navigation here.
    connect(this, &QWebEnginePage::urlChanged, this, [this](QUrl const& url) {
        if (url.isEmpty() || is_app_url(url))
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!is_app_url(this->url()))
                    load(m_home);
            },
            Qt::QueuedConnection);
    });
}

bool AppPage::acceptNavigationRequest(QUrl const& url, NavigationType, bool) { return is_app_url(url); }

void WebView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && on_activation)
        on_activation(isActiveWindow());
    QWebEngineView::changeEvent(event);
}

void WebView::watch_exposure()
{
    if (QWindow* window = windowHandle())
        window->installEventFilter(this); // once: a filter installed again only moves to the front
}

bool WebView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed() && on_exposed)
        on_exposed();
    return QWebEngineView::eventFilter(watched, event);
}

void WebView::closeEvent(QCloseEvent* event)
{
    if (on_close_request && on_close_request()) {
        event->ignore();
        return;
    }
    QWebEngineView::closeEvent(event);
}

Result<std::shared_ptr<QtWindow>> QtWindow::create(
    WindowConfig const& config, bool transparent_background, WebWindowServices const& services)
{
    auto script_source = page_bootstrap_script(QString::fromStdString(config.label));
    if (!script_source)
        return Err(script_source.error());

    auto window = std::shared_ptr<QtWindow>(new QtWindow(config));
    window->m_self = window;
    window->m_services = services;
    window->m_bootstrap_script = *script_source;
    window->m_home = QUrl(QStringLiteral("%1://%2/").arg(APP_SCHEME, APP_HOST) + QString::fromStdString(config.url));
    window->m_transparent_page = config.transparent || transparent_background;
    auto* view = new WebView();
    window->m_view = view;

    Qt::WindowFlags flags = Qt::Window;
    if (!config.decorations)
        flags |= Qt::FramelessWindowHint;
    if (config.always_on_top)
        flags |= Qt::WindowStaysOnTopHint;
    view->setWindowFlags(flags);
    view->setWindowTitle(QString::fromStdString(config.title));
    view->setContextMenuPolicy(Qt::NoContextMenu);
    QSize const size(qRound(config.inner_size.width), qRound(config.inner_size.height));
    if (config.resizable)
        view->resize(size);
    else
        view->setFixedSize(size);
    if (config.transparent)
        view->setAttribute(Qt::WA_TranslucentBackground);
    if (!config.focus)
        view->setAttribute(Qt::WA_ShowWithoutActivating);

    std::weak_ptr<QtWindow> weak = window;
    view->on_activation = [weak, focus_changed = services.focus_changed](bool active) {
        auto self = weak.lock();
        if (!self)
            return;
        WindowEvent event { active ? WindowEventKind::Focused : WindowEventKind::Unfocused };
        self->dispatch(event);
        if (focus_changed)
            focus_changed(self->label(), active);
    };
    if (config.reports_escape) {
        // A window shortcut: it fires wherever the focus is inside the window, the web view's content included.
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), view);
        escape->setContext(Qt::WindowShortcut);
        QObject::connect(escape, &QShortcut::activated, view, [weak] {
            if (auto self = weak.lock()) {
                WindowEvent event { WindowEventKind::EscapePressed };
                self->dispatch(event);
            }
        });
    }
    view->on_exposed = [weak] {
        if (auto self = weak.lock())
            self->exposed();
    };
    view->on_close_request = [weak] {
        auto self = weak.lock();
        if (!self)
            return false;
        WindowEvent event { WindowEventKind::CloseRequested };
        self->dispatch(event);
        return event.close_prevented;
    };

    window->m_skip_taskbar = config.skip_taskbar;
    if (config.works_hidden)
        (void)window->load_page();
    if (config.visible)
        (void)window->show();
    return window;
}

Result<void> QtWindow::load_page()
{
    if (auto ok = alive(); !ok)
        return ok;
    if (m_page)
        return {};
    auto* page = new AppPage(m_services.profile, m_home, m_view);
    m_page = page;
    if (m_transparent_page)
        page->setBackgroundColor(Qt::transparent);

    std::weak_ptr<QtWindow> weak = m_self;
    auto* bridge = new PageBridge(
        [weak, handle = m_services.handle_request](
            std::string_view operation, std::string_view args, PageBridge::Answer answer) {
            if (auto self = weak.lock())
                self->page_asked();
            handle(operation, args, std::move(answer));
        },
        page);
    m_bridge = bridge;
    auto* channel = new QWebChannel(page);
    channel->registerObject(QStringLiteral("tindrel"), bridge);
    page->setWebChannel(channel, QWebEngineScript::MainWorld);

    QWebEngineScript bootstrap;
    bootstrap.setName(QStringLiteral("tindrel-ipc"));
    bootstrap.setInjectionPoint(QWebEngineScript::DocumentCreation);
    bootstrap.setWorldId(QWebEngineScript::MainWorld);
    bootstrap.setRunsOnSubFrames(false);
    bootstrap.setSourceCode(m_bootstrap_script);
    page->scripts().insert(bootstrap);
    m_view->setPage(page);
    // A page counts as visible until its view is first shown; a hidden window's page must not keep
    // painting at full rate.
    if (!m_view->isVisible())
        page->setVisible(false);
    QObject::connect(page, &QWebEnginePage::loadFinished, m_view, [weak](bool) {
        if (auto self = weak.lock()) {
            self->m_page_loaded = true;
            self->finish_pending_show();
        }
    });
    page->load(m_home);
    return {};
}

void QtWindow::page_asked()
{
    if (m_page_has_asked)
        return;
    m_page_has_asked = true;
    auto const held = std::exchange(m_addressed_until_asked, {});
    for (auto const& [name, payload] : held)
        deliver(name, payload);
}

Result<void> QtWindow::alive() const
{
    if (!m_view)
        return Err("the window `" + m_config.label + "` is gone");
    return {};
}

void QtWindow::dispatch(WindowEvent& event)
{
    // A handler may add handlers; only those present now see this event.
    auto handlers = m_handlers;
    for (auto& handler : handlers)
        handler(event);
}

Result<void> QtWindow::show()
{
    if (auto ok = alive(); !ok)
        return ok;
    if (m_show_pending)
        return {};
    if (!m_page_loaded && !m_view->isVisible()) {
        m_show_pending = true;
        if (auto loading = load_page(); !loading)
            return loading;
        std::weak_ptr<QtWindow> weak = m_self;
        QTimer::singleShot(FIRST_SHOW_WAIT_MS, m_view, [weak] {
            if (auto self = weak.lock())
                self->finish_pending_show();
        });
        return {};
    }
    show_now();
    return {};
}

void QtWindow::finish_pending_show()
{
    if (!m_show_pending || !m_view)
        return;
    m_show_pending = false;
    show_now();
    if (std::exchange(m_focus_pending, false))
        (void)set_focus();
}

void QtWindow::show_now()
{
    if (m_skip_taskbar && !m_view->isVisible()) {
        m_view->winId(); // the native window must exist before its state is set
        x11_set_skip_taskbar(m_view->windowHandle(), true);
    }
    bool const mapping = !m_view->isVisible();
    if (mapping)
        ++m_show_count;
    m_view->show();
    m_view->watch_exposure();
    if (m_skip_taskbar)
        x11_set_skip_taskbar(m_view->windowHandle(), true);
    // The frame told before the map is a forecast (or a guess): the fit is checked against the frame the window
    // really gets, at every show.
    if (mapping && m_fit_room && !frameless())
        fit_once_framed(FRAMED_WAIT_MS / FRAMED_POLL_MS, m_show_count);
    send_held_events();
}

// On a loaded desktop a page's first frame after a show can miss the screen: drawn while the window manager has not
// yet mapped the window, or while the view's scene still waits to be drawn, it is never presented, and a still page
// draws no other until the pointer moves over it. So once the shown window is exposed, the view's scene is drawn again
// and the page is made to draw a new frame, now and twice more a moment later.
void QtWindow::exposed()
{
    if (m_presented_show == m_show_count)
        return;
    m_presented_show = m_show_count;
    present_again(m_show_count, 0);
}

void QtWindow::present_again(unsigned show_count, size_t retry)
{
    if (!m_view || !m_view->isVisible() || show_count != m_show_count)
        return;
    // The web view draws through a QQuickWidget; its update slot draws the scene again, taking the page's newest
    // frame.
    QWidget* scene = m_view->focusProxy();
    if (scene && scene->inherits("QQuickWidget"))
        QMetaObject::invokeMethod(scene, "triggerUpdate", Qt::QueuedConnection);
    // A one-pixel mark, all but transparent, put in the page's corner and taken away two frames later: the page draws
    // new frames. Run apart from the page's own scripts, on the root element, outside what the page renders.
    if (m_page)
        m_page->runJavaScript(QStringLiteral(R"((() => {
  const mark = document.createElement("div");
  mark.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;background:#000;opacity:0.01;pointer-events:none";
  document.documentElement.appendChild(mark);
  const remove = () => mark.remove();
  requestAnimationFrame(() => requestAnimationFrame(remove));
  setTimeout(remove, 200);
})())"),
            QWebEngineScript::ApplicationWorld);
    if (retry >= std::size(PRESENT_AGAIN_MS))
        return;
    std::weak_ptr<QtWindow> weak = m_self;
    QTimer::singleShot(PRESENT_AGAIN_MS[retry], m_view, [weak, show_count, retry] {
        if (auto self = weak.lock())
            self->present_again(show_count, retry + 1);
    });
}

Result<void> QtWindow::hide()
{
    if (auto ok = alive(); !ok)
        return ok;
    m_show_pending = false;
    m_focus_pending = false;
    ++m_show_count;
    m_view->hide();
    return {};
}

Result<void> QtWindow::set_focus()
{
    if (auto ok = alive(); !ok)
        return ok;
    if (m_show_pending) {
        m_focus_pending = true;
        return {};
    }
    m_view->raise();
    m_view->activateWindow();
    m_view->setFocus(Qt::ActiveWindowFocusReason);
    return {};
}

Result<bool> QtWindow::is_visible()
{
    if (auto ok = alive(); !ok)
        return Err(ok.error());
    return m_show_pending || m_view->isVisible();
}

Result<void> QtWindow::set_position(Point logical_top_left)
{
    if (auto ok = alive(); !ok)
        return ok;
    move_frame_to(QPoint(qRound(logical_top_left.x), qRound(logical_top_left.y)));
    return {};
}

bool QtWindow::frameless() const { return !m_standalone && !m_config.decorations; }

void QtWindow::move_frame_to(QPoint top_left)
{
    // Qt counts a hidden window's frame as it was when the window last showed: a popover that showed as a
    // decorated window while there was no tray would land that title bar's height too low. A window without a
    // frame is placed by its own corner instead.
    if (frameless()) {
        m_view->setGeometry(QRect(top_left, m_view->size()));
        return;
    }
    // Before the first map the frame's corner is placed through the window's own: a frame-inclusive move would be
    // shifted by the frame twice once the window manager has told its extents.
    if (!m_view->isVisible() && !m_fit_frame.isNull()) {
        m_view->setGeometry(QRect(top_left + QPoint(m_fit_frame.left(), m_fit_frame.top()), m_view->size()));
        return;
    }
    m_view->move(top_left);
}

Result<void> QtWindow::set_size(Size logical)
{
    if (auto ok = alive(); !ok)
        return ok;
    QSize const size(qRound(logical.width), qRound(logical.height));
    if (m_config.resizable)
        m_view->resize(size);
    else
        m_view->setFixedSize(size);
    m_config.inner_size = logical;
    return {};
}

Result<void> QtWindow::set_always_on_top(bool on_top)
{
    if (auto ok = alive(); !ok)
        return ok;
    bool const was_visible = m_view->isVisible();
    m_view->setWindowFlag(Qt::WindowStaysOnTopHint, on_top);
    // Changing a flag re-creates the native window hidden.
    if (was_visible)
        (void)show();
    return {};
}

Result<void> QtWindow::set_title(std::string const& title)
{
    if (auto ok = alive(); !ok)
        return ok;
    m_view->setWindowTitle(QString::fromStdString(title));
    m_config.title = title;
    return {};
}

Result<void> QtWindow::set_standalone(bool standalone)
{
    if (auto ok = alive(); !ok)
        return ok;
    if (standalone == m_standalone)
        return {};
    if (standalone)
        m_skip_taskbar_when_not_standalone = m_skip_taskbar;
    m_standalone = standalone;
    bool const was_visible = m_view->isVisible();
    Qt::WindowFlags flags = Qt::Window;
    if (!standalone && !m_config.decorations)
        flags |= Qt::FramelessWindowHint;
    if (!standalone && m_config.always_on_top)
        flags |= Qt::WindowStaysOnTopHint;
    // Changing the flags re-creates the native window hidden.
    m_view->setWindowFlags(flags);
    // The re-created native window takes its taskbar state when it is shown.
    m_skip_taskbar = standalone ? false : m_skip_taskbar_when_not_standalone;
    if (was_visible)
        (void)show();
    return {};
}

void QtWindow::on_window_event(std::function<void(WindowEvent&)> handler) { m_handlers.push_back(std::move(handler)); }

std::optional<Rect> QtWindow::native_frame()
{
    if (!m_view)
        return std::nullopt;
    return AppKitCoordinates::current().to_appkit(QRectF(frameless() ? m_view->geometry() : m_view->frameGeometry()));
}

std::optional<uint64_t> QtWindow::native_window_number()
{
    if (!m_view || !m_view->windowHandle())
        return std::nullopt;
    return uint64_t(m_view->windowHandle()->winId());
}

void QtWindow::set_native_top_left(Point appkit_top_left)
{
    if (!m_view)
        return;
    QPointF const top_left = AppKitCoordinates::current().to_qt(appkit_top_left);
    move_frame_to(QPoint(qRound(top_left.x()), qRound(top_left.y())));
}

QSize fit_inner_size(Size own, Size room, QMargins frame)
{
    auto const fitted = [](double inner, double space, int decoration) {
        return std::max(1, std::min(qRound(inner), int(std::floor(space)) - decoration));
    };
    return QSize(fitted(own.width, room.width, frame.left() + frame.right()),
        fitted(own.height, room.height, frame.top() + frame.bottom()));
}

namespace {

// The frame last seen around a mapped, decorated window of the program: what a window manager that does not
// answer frame requests will most likely draw around the next one. Main thread only.
std::optional<QMargins> LAST_SEEN_FRAME;

} // namespace

// The decorations around the window in logical pixels. A mapped window's are known. Before a map the window
// manager is asked, also for a window that was shown before (what it wrote then is stale once the window is
// hidden), else the frame seen last around another window stands in; the fit is checked once the window is framed.
QMargins QtWindow::frame_margins()
{
    if (m_view->windowFlags().testFlag(Qt::FramelessWindowHint))
        return {};
    if (m_view->isVisible() && m_view->windowHandle()) {
        QMargins const frame = m_view->windowHandle()->frameMargins();
        if (!frame.isNull())
            LAST_SEEN_FRAME = frame;
        return frame;
    }
    m_view->winId(); // the native window, with its decoration hints, must exist before the manager is asked
    if (auto extents = x11_frame_extents(
            m_view->windowHandle(), std::chrono::milliseconds(FRAME_EXTENTS_WAIT_MS), WrittenFrame::AskAgain)) {
        double const ratio = m_view->devicePixelRatioF();
        return QMargins(qCeil(extents->left / ratio), qCeil(extents->top / ratio), qCeil(extents->right / ratio),
            qCeil(extents->bottom / ratio));
    }
    return LAST_SEEN_FRAME.value_or(QMargins());
}

std::optional<Rect> QtWindow::fit_native_frame(Size max)
{
    if (!m_view)
        return std::nullopt;
    m_fit_room = max;
    // The window's own size is what the program last set (m_config); fitting never changes it.
    QMargins const frame = frame_margins();
    m_fit_frame = frame;
    QSize const size = fit_inner_size(m_config.inner_size, max, frame);
    if (size != m_view->size()) {
        if (m_config.resizable)
            m_view->resize(size);
        else
            m_view->setFixedSize(size);
    }
    if (m_view->isVisible())
        return native_frame();
    // The frame an unmapped window will get counts for its placement.
    return AppKitCoordinates::current().to_appkit(QRectF(m_view->geometry().marginsAdded(frame)));
}

// Looks at the shown window until the window manager has mapped and framed it, then fits it to that frame. Off X11
// Qt's own account of the frame is all there is; a manager that never writes its frame is taken at Qt's word too.
void QtWindow::fit_once_framed(int polls_left, unsigned show_count)
{
    if (!m_view || !m_view->isVisible() || show_count != m_show_count)
        return;
    auto* handle = m_view->windowHandle();
    if (!handle)
        return;
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (auto drawn = x11_drawn_frame(handle)) {
            double const ratio = m_view->devicePixelRatioF();
            auto const logical = [ratio](int pixels) { return qCeil(pixels / ratio); };
            fit_to_drawn_frame(QMargins(logical(drawn->extents.left), logical(drawn->extents.top),
                                   logical(drawn->extents.right), logical(drawn->extents.bottom)),
                QPoint(qRound(drawn->x / ratio), qRound(drawn->y / ratio)));
            return;
        }
        if (polls_left > 0) {
            std::weak_ptr<QtWindow> weak = m_self;
            QTimer::singleShot(FRAMED_POLL_MS, m_view, [weak, polls_left, show_count] {
                if (auto self = weak.lock())
                    self->fit_once_framed(polls_left - 1, show_count);
            });
            return;
        }
    }
    fit_to_drawn_frame(handle->frameMargins(), m_view->geometry().topLeft());
}

void QtWindow::fit_to_drawn_frame(QMargins frame, QPoint inner_top_left)
{
    if (!m_fit_room)
        return;
    if (!frame.isNull())
        LAST_SEEN_FRAME = frame;
    m_fit_frame = frame;
    QSize const size = fit_inner_size(m_config.inner_size, *m_fit_room, frame);
    // The whole frame on the screen's free area: moved back onto it by what hangs over.
    QRect outer(inner_top_left - QPoint(frame.left(), frame.top()), size.grownBy(frame));
    if (QScreen* screen = m_view->screen()) {
        QRect const free = screen->availableGeometry();
        outer.moveLeft(std::max(free.left(), std::min(outer.left(), free.right() + 1 - outer.width())));
        outer.moveTop(std::max(free.top(), std::min(outer.top(), free.bottom() + 1 - outer.height())));
    }
    QRect const inner(outer.topLeft() + QPoint(frame.left(), frame.top()), size);
    if (inner == QRect(inner_top_left, m_view->size()))
        return;
    if (size != m_view->size()) {
        if (m_config.resizable)
            m_view->resize(size);
        else
            m_view->setFixedSize(size);
    }
    // The window's own corner, not the frame's: Qt's account of a frame may lag behind the server's.
    m_view->setGeometry(inner);
}

void QtWindow::deliver(QString const& name, QString const& payload_json)
{
    send_held_events();
    if (m_bridge)
        m_bridge->deliver(name, payload_json);
}

void QtWindow::deliver_latest(QString const& name, QString const& payload_json)
{
    if (!m_bridge)
        return;
    if (m_view && m_view->isVisible())
        return deliver(name, payload_json);
    std::erase_if(m_held_events, [&](auto const& held) { return held.first == name; });
    m_held_events.emplace_back(name, payload_json);
}

void QtWindow::deliver_addressed(QString const& name, QString const& payload_json)
{
    if (m_page_has_asked)
        return deliver(name, payload_json);
    m_addressed_until_asked.emplace_back(name, payload_json);
    (void)load_page();
}

void QtWindow::send_held_events()
{
    auto const held = std::exchange(m_held_events, {});
    if (!m_bridge)
        return;
    for (auto const& [name, payload] : held)
        m_bridge->deliver(name, payload);
}

} // namespace tindrel::framework
