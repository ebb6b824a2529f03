/*
 * Reads the screens, the pointer and the system locale from Qt afresh on each call, and turns
 * positions on Qt's top-down desktop into bottom-up ones. The primary screen's frame is the
 * reference for that conversion, so screen frames and pointer positions can be compared with each
 * other. The only state kept between calls is the counter behind the monitor ids.
 */
#include "framework/qt/qt_desktop.h"

#include "framework/appkit_coordinates.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QThread>

namespace tindrel::framework {

namespace {

Rect rect_of(QRect const& r) { return { double(r.x()), double(r.y()), double(r.width()), double(r.height()) }; }

Rect primary_frame()
{
    // Null while Qt knows no screen; the conversions then work against an empty frame.
    QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? rect_of(primary->geometry()) : Rect {};
}

Screen screen_of(QScreen const& screen, Rect primary)
{
    Screen converted;
    converted.frame = appkit_from_top_down(rect_of(screen.geometry()), primary);
    converted.visible_frame = appkit_from_top_down(rect_of(screen.availableGeometry()), primary);
    // Linux screens have no camera housing: no safe-area insets and no auxiliary top areas.
    return converted;
}

// FIXME: stands in for a real panel until native panels are built; it only remembers its state.
class InertPanel final : public NativePanel {
public:
    explicit InertPanel(PanelConfig const& config)
        : m_frame(config.content_rect)
    {
    }
    void set_image(RgbaFrame const&, ImageScaling) override { }
    Rect frame() const override { return m_frame; }
    void set_frame(Rect frame) override { m_frame = frame; }
    void set_frame_top_left(Point top_left) override
    {
        // The stored origin is the bottom-left corner, so the height is subtracted: a top at 500
        // with height 200 stores y = 300. A later change of height through set_frame therefore
        // needs the top-left set again.
        m_frame.x = top_left.x;
        m_frame.y = top_left.y - m_frame.height;
    }
    void order_front() override { m_visible = true; }
    void order_out() override { m_visible = false; }
    bool is_visible() const override { return m_visible; }
    void set_alpha(double) override { }
    void set_ignores_mouse_events(bool) override { }
    void set_level(int) override { }
    void on_mouse(std::function<void(NativeMouseEvent const&)>) override { }

private:
    Rect m_frame;
    bool m_visible { false };
};

} // namespace

bool QtDesktop::is_main_thread() const
{
    // Before the application object exists this answers false on every thread.
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

std::vector<Screen> QtDesktop::screens()
{
    std::vector<Screen> list;
    // Read once, so that the whole list is converted against the same primary frame.
    Rect const primary = primary_frame();
    // Qt lists the primary screen first, as AppKit does.
    for (QScreen* screen : QGuiApplication::screens())
        list.push_back(screen_of(*screen, primary));
    return list;
}

std::optional<Screen> QtDesktop::main_screen()
{
    // No screen is found when the pointer lies outside all of them, as in a gap between displays
    // of unequal size.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return screen_of(*screen, primary_frame());
}

Point QtDesktop::mouse_location()
{
    QPoint const pointer = QCursor::pos();
    return appkit_from_top_down(Point { double(pointer.x()), double(pointer.y()) }, primary_frame());
}

std::unique_ptr<NativePanel> QtDesktop::create_panel(PanelConfig const& config)
{
    return std::make_unique<InertPanel>(config);
}

// Both kinds of monitor draw from one counter; the first id is 1, so 0 is not the first answer.
MouseMonitorId QtDesktop::add_global_mouse_down_monitor(std::function<void()>) { return ++m_next_monitor; }

MouseMonitorId QtDesktop::add_local_mouse_down_monitor(std::function<void()>) { return ++m_next_monitor; }

void QtDesktop::remove_monitor(MouseMonitorId) { }

std::vector<std::string> QtDesktop::preferred_languages()
{
    std::vector<std::string> languages;
    for (QString const& language : QLocale::system().uiLanguages())
        languages.push_back(language.toStdString());
    return languages;
}

} // namespace tindrel::framework
