/*
 * Answers questions about screens, pointer, main thread and languages from Qt, and hands out
 * panels and mouse monitors. Screen and pointer positions pass through a converter made from the
 * primary screen at that moment, so they come out in AppKit coordinates and nothing is cached
 * between calls. The three kinds of monitor are kept by one member, which is why a single
 * remove_monitor serves them all.
 */
#include "framework/qt/windows/qt_desktop.h"

#include "framework/qt/windows/appkit_coordinates.h"
#include "framework/qt/windows/qt_native_panel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QThread>

namespace tindrel::framework {

namespace {

Screen screen_of(QScreen const& screen, AppKitCoordinates const& coordinates)
{
    Screen converted;
    converted.frame = coordinates.to_appkit(QRectF(screen.geometry()));
    // On a 1080-high primary screen with a 30-pixel bar at the top, Qt's y 30, height 1050 becomes
    // y 0, height 1050.
    converted.visible_frame = coordinates.to_appkit(QRectF(screen.availableGeometry()));
    // Linux screens have no camera housing: no safe-area insets and no auxiliary top areas.
    return converted;
}

} // namespace

bool QtDesktop::is_main_thread() const
{
    // Without an application object no thread counts as the main one.
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

std::vector<Screen> QtDesktop::screens()
{
    std::vector<Screen> list;
    auto const coordinates = AppKitCoordinates::current();
    // Qt lists the primary screen first, as AppKit does.
    for (QScreen* screen : QGuiApplication::screens())
        list.push_back(screen_of(*screen, coordinates));
    return list;
}

std::optional<Screen> QtDesktop::main_screen()
{
    // The screen under the pointer comes first; screenAt gives null where no screen lies, and the
    // primary one stands in.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return screen_of(*screen, AppKitCoordinates::current());
}

Point QtDesktop::mouse_location()
{
    // On a 1080-high primary screen at the origin, Qt's (100, 200) becomes (100, 880).
    return AppKitCoordinates::current().to_appkit(QPointF(QCursor::pos()));
}

std::unique_ptr<NativePanel> QtDesktop::create_panel(PanelConfig const& config)
{
    return create_qt_native_panel(config);
}

MouseMonitorId QtDesktop::add_global_mouse_down_monitor(std::function<void()> handler)
{
    return m_monitors.add_global(std::move(handler));
}

MouseMonitorId QtDesktop::add_local_mouse_down_monitor(std::function<void()> handler)
{
    return m_monitors.add_local(std::move(handler));
}

MouseMonitorId QtDesktop::add_local_mouse_down_monitor_with_window(std::function<void(NativeWindowNumber)> handler)
{
    return m_monitors.add_local_with_window(std::move(handler));
}

void QtDesktop::remove_monitor(MouseMonitorId id) { m_monitors.remove(id); }

std::vector<std::string> QtDesktop::preferred_languages()
{
    std::vector<std::string> languages;
    for (QString const& language : QLocale::system().uiLanguages())
        languages.push_back(language.toStdString());
    return languages;
}

} // namespace tindrel::framework
