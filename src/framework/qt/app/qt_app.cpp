#include "framework/qt/app/qt_app.h"

#include "context/identity.h"
#include "framework/diagnostics.h"
#include "framework/paths.h"
#include "framework/qt/session/updater_setup.h"
#include "framework/qt/web/scheme_handler.h"
#include "framework/qt/windows/qt_monitor.h"

#include <QApplication>
#include <QImage>
#include <QMetaObject>
#include <QScreen>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <algorithm>

namespace tindrel::framework {

namespace {

// One profile for every window. The pages' local storage (when the last automatic update check ran) lives on
// disk in the program's data folder, so that it holds across restarts; the pages come from the program itself,
// so the HTTP cache stays in memory and no cookies are kept. Without a data folder the pages keep nothing.
QWebEngineProfile* make_page_profile(Result<std::filesystem::path> const& data_dir)
{
    if (!data_dir) {
        print_error_line_quoting("the pages keep no values across restarts: {}", { data_dir.error() });
        return new QWebEngineProfile(qApp);
    }
    // A named profile writes its first files under the application's name before it learns its folder; named
    // by the identifier for that moment, it writes them into the program's data folder as well.
    QString const name = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(
        QString::fromUtf8(context::IDENTIFIER.data(), qsizetype(context::IDENTIFIER.size())));
    auto* profile = new QWebEngineProfile(QStringLiteral("pages"), qApp);
    QCoreApplication::setApplicationName(name);
    profile->setPersistentStoragePath(QString::fromStdString((*data_dir / "QtWebEngine" / "pages").string()));
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    return profile;
}

QIcon icon_of(RgbaFrame const& frame)
{
    QImage const image(
        frame.rgba.data(), int(frame.width), int(frame.height), int(frame.width * 4), QImage::Format_RGBA8888);
    return QIcon(QPixmap::fromImage(image.copy()));
}

} // namespace

std::shared_ptr<QtApp> QtApp::create(context::AppContext context, ProgramParts parts)
{
    return std::shared_ptr<QtApp>(new QtApp(std::move(context), std::move(parts)));
}

QtApp::QtApp(context::AppContext context, ProgramParts parts)
    : m_context(std::move(context))
    , m_timer_state(std::move(parts.timer_state))
    , m_update_state(std::move(parts.update_request_state))
    , m_requests(*this, std::move(parts.commands),
          [this]() -> Autostart const* { return m_autostart ? &*m_autostart : nullptr; })
    , m_main_thread(std::this_thread::get_id())
{
    // The tray icon is built with the application, before the web engine starts, so that it docks
    // without waiting for it; a desktop without a tray is a normal outcome.
    if (QtTray::desktop_has_tray())
        m_tray = QtTray::create(m_context.tray);
    m_launch_feedback = std::make_unique<LaunchFeedback>([this] { return window_show_pending(); });
    if (m_tray)
        m_tray->on_launch_token([this](QString const& token, std::function<void()> const& action) {
            m_launch_feedback->run(token.toStdString(), action);
        });
    m_profile = make_page_profile(app_data_dir());
    m_profile->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    m_scheme = new SchemeHandler(m_context.assets, qApp);
    m_profile->installUrlSchemeHandler(APP_SCHEME, m_scheme);
    QApplication::setWindowIcon(icon_of(m_context.default_window_icon));
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [this] {
        m_loop_alive = false;
        // The process ends right after the loop (run() exits without unwinding), so nothing queued runs: the tray
        // host's calls are answered now and every launch the desktop started for the program ends now, or the
        // host waits for its answers and the busy cursor spins until the desktop gives up.
        if (m_tray)
            m_tray->close_before_exit();
        m_launch_feedback->end_all();
    });
    // The update page's check, download-and-install and restart.
    m_updater = make_program_updater(m_context.updater, *this);
    m_requests.set_updater(m_updater.get());
    m_requests.set_restart([this] { return restart_program(*this, m_updater->settings().program_path); });
}

QtApp::~QtApp() { m_loop_alive = false; }

bool QtApp::window_show_pending()
{
    std::lock_guard lock(m_windows_mutex);
    return std::ranges::any_of(m_windows, [](auto const& entry) {
        auto const& window = entry.second;
        auto const visible = window->is_visible();
        return visible && *visible && window->view() && !window->view()->isVisible();
    });
}

bool QtApp::is_main_thread() const { return std::this_thread::get_id() == m_main_thread; }

Result<void> QtApp::post(std::function<void()> task)
{
    if (!m_loop_alive || !qApp)
        return Err("the event loop is gone");
    bool const queued = QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection);
    if (!queued)
        return Err("the event loop did not take the task");
    return {};
}

Result<void> QtApp::post_after(std::chrono::nanoseconds delay, std::function<void()> task)
{
    // Rounded up, so a task never runs before its time; precise, so frames keep their pace.
    auto const wait = std::chrono::ceil<std::chrono::milliseconds>(std::max(delay, std::chrono::nanoseconds::zero()));
    auto start = [wait, task = std::move(task)]() mutable {
        QTimer::singleShot(wait, Qt::PreciseTimer, qApp, std::move(task));
    };
    if (!is_main_thread())
        return post(std::move(start));
    if (!m_loop_alive || !qApp)
        return Err("the event loop is gone");
    start();
    return {};
}

Result<void> QtApp::queue_event(
    std::optional<std::string> target, std::string_view event, Json const& payload, bool latest_only)
{
    if (!m_loop_alive)
        return Err("the event loop is gone");
    PendingEvent pending { std::move(target), QString::fromUtf8(event.data(), qsizetype(event.size())),
        QString::fromStdString(payload.dump()), latest_only };
    bool schedule = false;
    {
        std::lock_guard lock(m_events_mutex);
        m_events.push_back(std::move(pending));
        schedule = !m_delivery_scheduled && !is_main_thread();
        m_delivery_scheduled = m_delivery_scheduled || schedule;
    }
    // On the main thread the queue is emptied at once, after whatever other threads queued before.
    if (is_main_thread()) {
        deliver_events();
        return {};
    }
    if (schedule) {
        auto posted = post([this] { deliver_events(); });
        if (!posted) {
            std::lock_guard lock(m_events_mutex);
            m_delivery_scheduled = false;
            return posted;
        }
    }
    return {};
}

void QtApp::deliver_events()
{
    std::deque<PendingEvent> batch;
    {
        std::lock_guard lock(m_events_mutex);
        batch.swap(m_events);
        m_delivery_scheduled = false;
    }
    std::vector<std::shared_ptr<QtWindow>> windows;
    {
        std::lock_guard lock(m_windows_mutex);
        for (auto& [label, window] : m_windows)
            windows.push_back(window);
    }
    for (PendingEvent const& event : batch) {
        for (auto& window : windows) {
            if (event.target && *event.target != window->label())
                continue;
            if (event.target)
                window->deliver_addressed(event.name, event.payload);
            else if (event.latest_only)
                window->deliver_latest(event.name, event.payload);
            else
                window->deliver(event.name, event.payload);
        }
    }
}

Result<void> QtApp::emit_all(std::string_view event, Json const& payload) { return queue_event({}, event, payload); }

Result<void> QtApp::emit_all_latest(std::string_view event, Json const& payload)
{
    return queue_event({}, event, payload, true);
}

Result<void> QtApp::emit_to(std::string_view label, std::string_view event, Json const& payload)
{
    return queue_event(std::string(label), event, payload);
}

Result<std::filesystem::path> QtApp::app_data_dir()
{
    auto base = user_data_home();
    if (!base)
        return Err(base.error());
    return *base / context::IDENTIFIER;
}

Result<std::filesystem::path> QtApp::app_config_dir()
{
    auto base = user_config_home();
    if (!base)
        return Err(base.error());
    return *base / context::IDENTIFIER;
}

std::shared_ptr<Window> QtApp::window(std::string_view label)
{
    std::lock_guard lock(m_windows_mutex);
    auto found = m_windows.find(label);
    return found == m_windows.end() ? nullptr : found->second;
}

Result<std::shared_ptr<QtWindow>> QtApp::make_window(WindowConfig const& config, bool transparent_background)
{
    if (!is_main_thread())
        return Err("windows are created on the main thread only");
    {
        std::lock_guard lock(m_windows_mutex);
        if (m_windows.contains(config.label))
            return Err("a window with the label `" + config.label + "` already exists");
    }
    WebWindowServices services;
    services.profile = m_profile;
    services.handle_request = [this, label = config.label](std::string_view op, std::string_view args,
                                  PageBridge::Answer answer) { m_requests.handle(label, op, args, std::move(answer)); };
    services.focus_changed = [this](std::string const& label, bool focused) {
        (void)emit_to(label, FOCUS_CHANGED_EVENT, Json { { "label", label }, { "focused", focused } });
    };
    auto window = QtWindow::create(config, transparent_background, services);
    if (!window)
        return Err(window.error());
    // With remote debugging on, every page loads at once, so that every page can be inspected.
    if (qEnvironmentVariableIsSet("QTWEBENGINE_REMOTE_DEBUGGING"))
        (void)(*window)->load_page();
    std::lock_guard lock(m_windows_mutex);
    m_windows.emplace(config.label, *window);
    return *window;
}

Result<std::shared_ptr<Window>> QtApp::create_window(WindowConfig const& config)
{
    auto const* entry = context::find_window_entry(config.label);
    auto window = make_window(config, entry && entry->transparent_background);
    if (!window)
        return Err(window.error());
    return std::shared_ptr<Window>(*window);
}

Result<void> QtApp::create_start_windows()
{
    for (auto const& entry : m_context.windows) {
        if (!entry.create_at_start)
            continue;
        auto window = make_window(entry.config, entry.transparent_background);
        if (!window)
            return Err(window.error());
    }
    return {};
}

std::shared_ptr<Tray> QtApp::tray(std::string_view id)
{
    if (!m_tray || id != m_context.tray.id)
        return nullptr;
    return m_tray;
}

Result<std::optional<Monitor>> QtApp::monitor_from_point(double physical_x, double physical_y)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        Monitor const monitor = monitor_of(*screen);
        if (physical_x >= monitor.x && physical_x < monitor.x + monitor.width && physical_y >= monitor.y
            && physical_y < monitor.y + monitor.height)
            return std::optional<Monitor>(monitor);
    }
    return std::optional<Monitor> {};
}

Result<std::optional<Monitor>> QtApp::primary_monitor()
{
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return std::optional<Monitor> {};
    return std::optional<Monitor>(monitor_of(*primary));
}

Result<void> QtApp::register_launch_at_login()
{
    auto service = Autostart::for_current_user();
    if (!service)
        return Err(service.error());
    m_autostart = std::move(*service);
    return {};
}

Result<void> QtApp::set_accessory_policy()
{
    // No Dock on Linux, so nothing to leave. Each window's own configuration keeps the popover, pet and notch
    // windows out of the taskbar and the window cycle; the settings, activity and update windows are in both while
    // shown, or a user could not find them again behind other windows.
    return {};
}

void QtApp::exit(int status)
{
    if (is_main_thread()) {
        QCoreApplication::exit(status);
        return;
    }
    (void)post([status] { QCoreApplication::exit(status); });
}

} // namespace tindrel::framework
