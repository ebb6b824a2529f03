#include "framework/qt/tray/qt_tray.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tindrel::framework {

namespace {

constexpr int XEMBED_POLL_MS = 1000;
// A watcher that goes away and comes back within this time (a panel restarting) keeps the item.
constexpr int WATCHER_RETURN_GRACE_MS = 3000;
constexpr int DEFAULT_SLOT_SIZE = 22;

double scale_at(QPointF global_logical)
{
    QScreen* screen = QGuiApplication::screenAt(global_logical.toPoint());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

std::optional<MouseButton> button_of(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return MouseButton::Left;
    case Qt::RightButton:
        return MouseButton::Right;
    case Qt::MiddleButton:
        return MouseButton::Middle;
    default:
        return std::nullopt;
    }
}

bool is_xembed_icon(QObject* watched)
{
    return watched->isWidgetType() && watched->objectName() == QLatin1String(QtTray::XEMBED_ICON_OBJECT_NAME);
}

QPixmap pixmap_of(RgbaFrame const& frame, double device_pixel_ratio = 1.0)
{
    QImage const image(
        frame.rgba.data(), int(frame.width), int(frame.height), int(frame.width * 4), QImage::Format_RGBA8888);
    QPixmap pixmap = QPixmap::fromImage(image.copy());
    pixmap.setDevicePixelRatio(device_pixel_ratio);
    return pixmap;
}

// One tray frame as an icon. A QIcon made from a pixmap paints through Qt's pixmap cache under a key of the
// pixmap's own, and the cache keeps every such key for good: with a new pixmap for each frame the XEmbed icon
// grew the heap without end. This engine draws its one pixmap straight into the slot and caches nothing.
class FrameIconEngine final : public QIconEngine {
public:
    explicit FrameIconEngine(QPixmap pixmap)
        : m_pixmap(std::move(pixmap))
    {
    }

    // As a pixmap icon sizes itself: the pixmap's size, made smaller to fit the slot when it is larger.
    QSize actualSize(QSize const& size, QIcon::Mode, QIcon::State) override
    {
        QSize actual = m_pixmap.size();
        if (actual.width() > size.width() || actual.height() > size.height())
            actual.scale(size, Qt::KeepAspectRatio);
        return actual;
    }

    void paint(QPainter* painter, QRect const& rect, QIcon::Mode, QIcon::State) override
    {
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawPixmap(rect, m_pixmap);
        painter->restore();
    }

    QPixmap pixmap(QSize const& size, QIcon::Mode mode, QIcon::State state) override
    {
        QSize const actual = actualSize(size, mode, state);
        return actual == m_pixmap.size() ? m_pixmap
                                         : m_pixmap.scaled(actual, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return { m_pixmap.size() }; }
    QString key() const override { return QStringLiteral("tindrel-frame"); }
    QIconEngine* clone() const override { return new FrameIconEngine(m_pixmap); }
    bool isNull() override { return m_pixmap.isNull(); }

private:
    QPixmap m_pixmap;
};

QIcon icon_of(QPixmap pixmap) { return QIcon(new FrameIconEngine(std::move(pixmap))); }

bool complete(RgbaFrame const& frame)
{
    return frame.width > 0 && frame.height > 0 && frame.rgba.size() == size_t(frame.width) * frame.height * 4;
}

// The item protocol's pixels: ARGB32 in network byte order.
SniPixmap sni_pixmap_of(RgbaFrame const& frame)
{
    SniPixmap pixmap { int(frame.width), int(frame.height), QByteArray(qsizetype(frame.rgba.size()), '\0') };
    char* out = pixmap.argb.data();
    for (size_t i = 0; i + 3 < frame.rgba.size(); i += 4) {
        out[i] = char(frame.rgba[i + 3]);
        out[i + 1] = char(frame.rgba[i]);
        out[i + 2] = char(frame.rgba[i + 1]);
        out[i + 3] = char(frame.rgba[i + 2]);
    }
    return pixmap;
}

// Where a click reported in physical pixels lies in Qt's logical coordinates.
QPoint logical_of(TrayEvent const& event)
{
    double const scale = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1.0;
    return QPoint(int(event.x / scale), int(event.y / scale));
}

QString text_of(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

} // namespace

bool QtTray::desktop_has_tray()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return true;
    auto bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface()
        && bus.interface()->isServiceRegistered(QString::fromLatin1(StatusNotifierItem::WATCHER_SERVICE)).value();
}

bool QtTray::hosts_draw_labels()
{
    // The hosts of GNOME's AppIndicator extension, Unity and Budgie draw the label; Plasma's, LXQt's and
    // Xfce's systray show the icon alone.
    QString const desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    for (char const* name : { "GNOME", "Unity", "Budgie" })
        if (desktop.contains(QLatin1String(name), Qt::CaseInsensitive))
            return true;
    return false;
}

bool QtTray::hosts_cache_icon_names() { return hosts_draw_labels(); }

bool QtTray::hosts_report_screen_points()
{
    return !qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(QLatin1String("MATE"), Qt::CaseInsensitive);
}

std::shared_ptr<QtTray> QtTray::create(context::TrayDeclaration const& declaration, QDBusConnection bus)
{
    return std::shared_ptr<QtTray>(new QtTray(declaration, std::move(bus)));
}

QtTray::QtTray(context::TrayDeclaration const& declaration, QDBusConnection bus)
    : m_bus(std::move(bus))
    , m_default_tooltip(text_of(declaration.tooltip))
    , m_declared_icon(declaration.icon)
{
    m_xembed_poll.setInterval(XEMBED_POLL_MS);
    connect(&m_xembed_poll, &QTimer::timeout, this, &QtTray::poll_xembed_tray);
    m_watcher_grace.setSingleShot(true);
    m_watcher_grace.setInterval(WATCHER_RETURN_GRACE_MS);
    connect(&m_watcher_grace, &QTimer::timeout, this, &QtTray::use_xembed);
    if (m_bus.isConnected()) {
        m_watcher_watch = new QDBusServiceWatcher(QString::fromLatin1(StatusNotifierItem::WATCHER_SERVICE), m_bus,
            QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
        connect(m_watcher_watch, &QDBusServiceWatcher::serviceRegistered, this, [this] {
            m_watcher_grace.stop();
            // A new watcher's host may show the item elsewhere: the last position is not known any more.
            m_host_position.reset();
            if (m_item)
                m_item->register_with_watcher();
            else
                use_status_notifier_item();
        });
        connect(m_watcher_watch, &QDBusServiceWatcher::serviceUnregistered, this, &QtTray::watcher_gone);
    }
    qApp->installEventFilter(this);
    if (watcher_running())
        use_status_notifier_item();
    else
        use_xembed();
}

QtTray::~QtTray()
{
    if (qApp)
        qApp->removeEventFilter(this);
    delete m_icon;
}

bool QtTray::watcher_running() const
{
    if (!m_bus.isConnected() || !m_bus.interface())
        return false;
    auto const registered
        = m_bus.interface()->isServiceRegistered(QString::fromLatin1(StatusNotifierItem::WATCHER_SERVICE));
    return registered.isValid() && registered.value();
}

void QtTray::use_status_notifier_item()
{
    StatusNotifierItem::Handlers handlers;
    handlers.activate = [this](int x, int y) { deliver_click(MouseButton::Left, event_at_physical(x, y)); };
    handlers.secondary_activate = [this](int x, int y) {
        TrayEvent const event = event_at_physical(x, y);
        deliver_click(MouseButton::Middle, event);
        open_menu_at(logical_of(event));
    };
    handlers.context_menu = [this](int x, int y) {
        TrayEvent const event = event_at_physical(x, y);
        deliver_click(MouseButton::Right, event);
        open_menu_at(logical_of(event));
    };
    handlers.menu_item = [this](std::string const& id) {
        if (m_menu_handler)
            m_menu_handler(id);
    };
    handlers.launch = [this](QString const& token, std::function<void()> const& action) {
        if (m_launch_runner)
            m_launch_runner(token, action);
        else if (action)
            action();
    };
    auto item
        = std::make_unique<StatusNotifierItem>(m_bus, QStringLiteral("tindrel"), m_default_tooltip, std::move(handlers),
            hosts_draw_labels() ? StatusNotifierItem::Label::Exported : StatusNotifierItem::Label::Omitted);
    if (auto exported = item->export_on_bus(); !exported) {
        if (!m_icon)
            use_xembed();
        return;
    }
    m_xembed_poll.stop();
    delete m_icon;
    m_icon = nullptr;
    m_saw_xembed_events = false;
    m_xembed_slot = {};
    m_host_position.reset();
    if (!m_icon_files && hosts_cache_icon_names())
        m_icon_files = TrayIconFiles::create();
    if (m_icon_files)
        item->set_icon_theme_path(m_icon_files->theme_path());
    m_item = std::move(item);
    m_item->set_menu(m_menu_items);
    m_shown_icon = {};
    if (m_look)
        show_look();
    else
        show_icon_frame(m_declared_icon);
    m_item->register_with_watcher();
    set_host(TrayHost::StatusNotifier);
}

void QtTray::use_xembed()
{
    m_item.reset();
    m_host_position.reset();
    if (!m_icon) {
        m_icon = new QSystemTrayIcon();
        connect(m_icon, &QSystemTrayIcon::activated, this, &QtTray::activated);
        m_icon->setContextMenu(m_menu.get());
        m_icon->setToolTip(m_default_tooltip);
        m_shown_icon = {};
        if (m_look)
            show_look();
        else
            show_icon_frame(complete(m_wide_icon) ? m_wide_icon : m_declared_icon);
        m_icon->show();
    }
    poll_xembed_tray();
    if (m_host != TrayHost::Xembed)
        m_xembed_poll.start();
}

void QtTray::watcher_gone()
{
    if (!m_item)
        return;
    // The host that handed over a waiting token went with its watcher: no action follows it now.
    m_item->end_waiting_launch();
    m_watcher_grace.start();
}

void QtTray::poll_xembed_tray()
{
    if (!m_icon)
        return;
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        set_host(TrayHost::None);
        return;
    }
    m_xembed_poll.stop();
    set_host(TrayHost::Xembed);
}

void QtTray::set_host(TrayHost host)
{
    if (host == m_host)
        return;
    m_host = host;
    if (m_host_handler)
        m_host_handler(host);
}

void QtTray::on_host_changed(std::function<void(TrayHost)> handler) { m_host_handler = std::move(handler); }

void QtTray::on_launch_token(std::function<void(QString const&, std::function<void()> const&)> runner)
{
    m_launch_runner = std::move(runner);
}

void QtTray::close_before_exit()
{
    if (m_item)
        m_item->close();
}

Result<void> QtTray::set_icon(RgbaFrame const& icon)
{
    if (!complete(icon))
        return Err("the tray icon is not a complete RGBA image");
    m_wide_icon = icon;
    // With a square look the wide icon is not shown: square slots would shrink it to a strip.
    if (!m_look || !m_look->square_icon)
        show_icon_frame(icon);
    return {};
}

void QtTray::show_icon_frame(RgbaFrame const& frame)
{
    if (!complete(frame))
        return;
    // Most frames of a still pet repeat the last one; the tray is only redrawn for a change.
    if (frame == m_shown_icon)
        return;
    m_shown_icon = frame;
    if (m_icon)
        m_icon->setIcon(icon_of(pixmap_of(frame)));
    if (m_item)
        m_item->set_icon({ sni_pixmap_of(frame) });
}

Result<void> QtTray::set_title(std::optional<std::string> const& title)
{
    m_title = title;
    // The look's tooltip, once there is one, says more than the title.
    if (m_look || !m_icon)
        return {};
    QString const tooltip = title && !title->empty() ? QString::fromStdString(*title) : m_default_tooltip;
    if (m_icon->toolTip() != tooltip)
        m_icon->setToolTip(tooltip);
    return {};
}

void QtTray::set_look(TrayLook look)
{
    m_look = std::move(look);
    show_look();
}

void QtTray::show_look()
{
    if (!m_look)
        return;
    QString const tooltip = text_of(m_look->tooltip);
    if (m_item) {
        // The label goes last: a host that follows it has seen every other change of this frame.
        if (m_look->square_icon) {
            bool const with_time = !hosts_draw_labels();
            SniPixmaps pixmaps;
            for (int size : ITEM_ICON_SIZES)
                pixmaps.push_back(sni_pixmap_of(m_look->square_icon(uint32_t(size), with_time)));
            QString const name = m_icon_files ? m_icon_files->name_for(pixmaps) : QString();
            m_item->set_icon(std::move(pixmaps), name);
        }
        m_item->set_tooltip(tooltip);
        m_item->set_label(m_look->label ? text_of(*m_look->label) : QString());
        return;
    }
    if (!m_icon)
        return;
    if (m_icon->toolTip() != tooltip)
        m_icon->setToolTip(tooltip);
    if (!m_look->square_icon)
        return;
    // Drawn at the slot's size in device pixels, so nothing is scaled on the way to the screen.
    double const scale = xembed_slot_scale();
    int const side
        = m_xembed_slot.isEmpty() ? DEFAULT_SLOT_SIZE : std::min(m_xembed_slot.width(), m_xembed_slot.height());
    auto const device = uint32_t(std::lround(side * scale));
    RgbaFrame const frame = m_look->square_icon(device, true);
    if (frame == m_shown_icon)
        return;
    m_shown_icon = frame;
    m_icon->setIcon(icon_of(pixmap_of(frame, scale)));
}

double QtTray::xembed_slot_scale() const
{
    // With one ratio on every screen, where the slot lies does not matter and the X server is not asked.
    auto const screens = QGuiApplication::screens();
    if (!screens.isEmpty() && std::all_of(screens.begin(), screens.end(), [&](QScreen* s) {
            return s->devicePixelRatio() == screens.first()->devicePixelRatio();
        }))
        return screens.first()->devicePixelRatio();
    QRect const slot = m_icon->geometry();
    return slot.isEmpty() ? scale_at(QCursor::pos()) : scale_at(QPointF(slot.center()));
}

Result<void> QtTray::set_menu(std::vector<MenuItem> const& items)
{
    auto menu = std::make_unique<QMenu>();
    for (MenuItem const& item : items) {
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromStdString(item.text));
        connect(action, &QAction::triggered, this, [this, id = item.id] {
            if (m_menu_handler)
                m_menu_handler(id);
        });
    }
    if (m_icon)
        m_icon->setContextMenu(menu.get());
    m_menu = std::move(menu);
    m_menu_items = items;
    if (m_item)
        m_item->set_menu(items);
    return {};
}

void QtTray::on_menu_event(std::function<void(std::string const&)> handler) { m_menu_handler = std::move(handler); }

void QtTray::on_tray_event(std::function<void(TrayEvent const&)> handler) { m_tray_handler = std::move(handler); }

TrayEvent QtTray::event_at(QPointF global_logical) const
{
    double const scale = scale_at(global_logical);
    QRectF const icon = m_icon ? QRectF(m_icon->geometry()) : QRectF();
    TrayEvent event;
    event.x = global_logical.x() * scale;
    event.y = global_logical.y() * scale;
    event.icon_x = icon.x() * scale;
    event.icon_y = icon.y() * scale;
    event.icon_width = icon.width() * scale;
    event.icon_height = icon.height() * scale;
    return event;
}

TrayEvent QtTray::event_at_physical(int x, int y)
{
    // A host that knows no position reports 0, 0: the pointer is where the click was.
    if ((x == 0 && y == 0) || !hosts_report_screen_points())
        return event_at(QCursor::pos());
    TrayEvent event;
    event.x = x;
    event.y = y;
    event.position_from_host = true;
    m_host_position = event;
    return event;
}

std::optional<TrayEvent> QtTray::icon_position() const
{
    if (m_item)
        return m_host_position;
    if (!m_icon || m_host != TrayHost::Xembed)
        return std::nullopt;
    QRect const slot = m_icon->geometry();
    if (slot.isEmpty())
        return std::nullopt;
    TrayEvent event = event_at(QPointF(slot.center()));
    event.position_from_host = true;
    return event;
}

void QtTray::deliver(TrayEvent const& event)
{
    if (m_tray_handler)
        m_tray_handler(event);
}

void QtTray::deliver_click(MouseButton button, TrayEvent event)
{
    // A host reports a whole click: it is delivered as the press and the release it was made of.
    event.kind = TrayEventKind::Click;
    event.button = button;
    event.button_state = MouseButtonState::Down;
    deliver(event);
    event.button_state = MouseButtonState::Up;
    deliver(event);
}

void QtTray::open_menu_at(QPoint logical)
{
    if (m_menu)
        m_menu->popup(logical);
}

bool QtTray::eventFilter(QObject* watched, QEvent* event)
{
    auto const type = event->type();
    if (type == QEvent::Resize && is_xembed_icon(watched)) {
        m_xembed_slot = static_cast<QResizeEvent*>(event)->size();
        show_look(); // the square icon is drawn again for the slot's new size
        return false;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return false;
    if (!is_xembed_icon(watched))
        return false;
    m_saw_xembed_events = true;
    auto const* mouse = static_cast<QMouseEvent*>(event);
    auto const button = button_of(mouse->button());
    if (!button)
        return false;
    TrayEvent click = event_at(mouse->globalPosition());
    click.kind = TrayEventKind::Click;
    click.button = *button;
    click.button_state = type == QEvent::MouseButtonRelease ? MouseButtonState::Up : MouseButtonState::Down;
    deliver(click);
    if (type == QEvent::MouseButtonDblClick) {
        click.kind = TrayEventKind::DoubleClick;
        deliver(click);
    }
    // Qt opens the menu on a right press by itself.
    if (type == QEvent::MouseButtonRelease && *button == MouseButton::Middle)
        open_menu_at(QCursor::pos());
    return false;
}

void QtTray::activated(QSystemTrayIcon::ActivationReason reason)
{
    // On XEmbed the icon window's own presses and releases were delivered already.
    if (m_saw_xembed_events)
        return;
    std::optional<MouseButton> button;
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        button = MouseButton::Left;
        break;
    case QSystemTrayIcon::Context:
        button = MouseButton::Right;
        break;
    case QSystemTrayIcon::MiddleClick:
        button = MouseButton::Middle;
        break;
    case QSystemTrayIcon::DoubleClick:
    case QSystemTrayIcon::Unknown:
        break;
    }
    if (!button)
        return;
    deliver_click(*button, event_at(QCursor::pos()));
    if (*button == MouseButton::Middle)
        open_menu_at(QCursor::pos());
}

} // namespace tindrel::framework
