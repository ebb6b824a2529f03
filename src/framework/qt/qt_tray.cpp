/*
 * Shows the tray icon and turns what Qt reports about it into tray and menu events. Clicks arrive
 * on one of two paths: mouse events of the icon's own window, caught by an application-wide event
 * filter, or the icon's activated signal. The first mouse event seen on the icon window switches
 * the signal path off for good, so a click is not delivered twice. Both paths build their event
 * with event_at and pass it to the handler through deliver.
 */
#include "framework/qt/qt_tray.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace tindrel::framework {

namespace {

// Device pixels per logical pixel at that position; a position on no screen takes the primary
// screen's ratio, and 1.0 remains when there is no screen.
double scale_at(QPointF global_logical)
{
    QScreen* screen = QGuiApplication::screenAt(global_logical.toPoint());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

// Other buttons, such as back and forward, give nothing, and the event filter then delivers no
// click.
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

QIcon icon_of(RgbaFrame const& frame)
{
    // This image only borrows the frame's bytes, in rows of width * 4 without padding; copy()
    // below gives the pixels memory of their own, so the icon does not depend on the frame's
    // lifetime.
    QImage const image(
        frame.rgba.data(), int(frame.width), int(frame.height), int(frame.width * 4), QImage::Format_RGBA8888);
    return QIcon(QPixmap::fromImage(image.copy()));
}

bool complete(RgbaFrame const& frame)
{
    // A 22 x 22 frame needs exactly 1936 bytes. Zero sizes are refused separately, since an empty
    // buffer would match them. icon_of relies on this check, as it reads the buffer by width and
    // height alone.
    return frame.width > 0 && frame.height > 0 && frame.rgba.size() == size_t(frame.width) * frame.height * 4;
}

} // namespace

bool QtTray::desktop_has_tray()
{
    return QSystemTrayIcon::isSystemTrayAvailable() || QGuiApplication::platformName() == QLatin1String("xcb");
}

std::shared_ptr<QtTray> QtTray::create(context::TrayDeclaration const& declaration)
{
    return std::shared_ptr<QtTray>(new QtTray(declaration));
}

QtTray::QtTray(context::TrayDeclaration const& declaration)
    : m_icon(new QSystemTrayIcon())
    , m_default_tooltip(QString::fromUtf8(declaration.tooltip.data(), qsizetype(declaration.tooltip.size())))
{
    m_icon->setToolTip(m_default_tooltip);
    if (complete(declaration.icon)) {
        m_icon->setIcon(icon_of(declaration.icon));
        m_shown_icon = declaration.icon;
    }
    connect(m_icon, &QSystemTrayIcon::activated, this, &QtTray::activated);
    // Installed on the application, so the icon's window need not exist yet; that is why
    // eventFilter has to pick out the window by name.
    qApp->installEventFilter(this);
    m_icon->show();
}

QtTray::~QtTray()
{
    // The application object may be gone before the tray is.
    if (qApp)
        qApp->removeEventFilter(this);
    delete m_icon;
}

Result<void> QtTray::set_icon(RgbaFrame const& icon)
{
    if (!complete(icon))
        return Err("the tray icon is not a complete RGBA image");
    // Most frames of a still pet repeat the last one; the tray is only redrawn for a change.
    if (icon == m_shown_icon)
        return {};
    m_icon->setIcon(icon_of(icon));
    m_shown_icon = icon;
    return {};
}

Result<void> QtTray::set_title(std::optional<std::string> const& title)
{
    m_title = title;
    // A missing and an empty title both fall back to the declared tooltip, while m_title keeps
    // what was given.
    QString const tooltip = title && !title->empty() ? QString::fromStdString(*title) : m_default_tooltip;
    if (m_icon->toolTip() != tooltip)
        m_icon->setToolTip(tooltip);
    return {};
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
        // The id is copied because the items belong to the caller. The handler is looked up when
        // the action fires, so one set after the menu still gets its events.
        connect(action, &QAction::triggered, this, [this, id = item.id] {
            if (m_menu_handler)
                m_menu_handler(id);
        });
    }
    // The icon must point to the new menu before the assignment below destroys the old one.
    m_icon->setContextMenu(menu.get());
    m_menu = std::move(menu);
    return {};
}

void QtTray::on_menu_event(std::function<void(std::string const&)> handler) { m_menu_handler = std::move(handler); }

void QtTray::on_tray_event(std::function<void(TrayEvent const&)> handler) { m_tray_handler = std::move(handler); }

// Pointer and icon rectangle are multiplied by the same factor, that of the pointer's screen: at
// scale 2 a pointer at (100, 10) becomes (200, 20) and an icon 22 wide becomes 44.
TrayEvent QtTray::event_at(QPointF global_logical) const
{
    double const scale = scale_at(global_logical);
    QRectF const icon = QRectF(m_icon->geometry());
    TrayEvent event;
    event.x = global_logical.x() * scale;
    event.y = global_logical.y() * scale;
    event.icon_x = icon.x() * scale;
    event.icon_y = icon.y() * scale;
    event.icon_width = icon.width() * scale;
    event.icon_height = icon.height() * scale;
    return event;
}

void QtTray::deliver(TrayEvent const& event)
{
    if (m_tray_handler)
        m_tray_handler(event);
}

void QtTray::open_menu_at_pointer()
{
    if (m_menu)
        m_menu->popup(QCursor::pos());
}

bool QtTray::eventFilter(QObject* watched, QEvent* event)
{
    auto const type = event->type();
    // The filter sees the whole application's events, so the cheap type test comes first.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return false;
    if (!is_xembed_icon(watched))
        return false;
    // Set before the button is examined, and before Qt's window handles the event, so activated()
    // already finds it when the same press raises the signal.
    m_saw_xembed_events = true;
    auto const* mouse = static_cast<QMouseEvent*>(event);
    auto const button = button_of(mouse->button());
    if (!button)
        return false;
    TrayEvent click = event_at(mouse->globalPosition());
    click.kind = TrayEventKind::Click;
    click.button = *button;
    // Qt sends the second press of a double click as MouseButtonDblClick, so that counts as Down
    // too, and the DoubleClick event follows it.
    click.button_state = type == QEvent::MouseButtonRelease ? MouseButtonState::Up : MouseButtonState::Down;
    deliver(click);
    if (type == QEvent::MouseButtonDblClick) {
        click.kind = TrayEventKind::DoubleClick;
        deliver(click);
    }
    // Qt opens the menu on a right press by itself.
    if (type == QEvent::MouseButtonRelease && *button == MouseButton::Middle)
        open_menu_at_pointer();
    // The event is only observed; consuming it would keep Qt from opening the menu.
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
    // Neither reason names a button, so nothing is delivered for them.
    case QSystemTrayIcon::Unknown:
        break;
    }
    if (!button)
        return;
    // A host reports a whole click: it is delivered as the press and the release it was made of.
    TrayEvent click = event_at(QCursor::pos());
    click.button = *button;
    click.button_state = MouseButtonState::Down;
    deliver(click);
    click.button_state = MouseButtonState::Up;
    deliver(click);
    if (*button == MouseButton::Middle)
        open_menu_at_pointer();
}

} // namespace tindrel::framework
