#include "framework/qt/windows/x11_press_watcher.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

// Xlib's macros (None, Bool, Status, ...) collide with Qt and our own names: keep them last and in this file only.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <chrono>

namespace tindrel::framework {

namespace {

    constexpr auto POLL_INTERVAL = std::chrono::milliseconds(30);
    constexpr unsigned PRESS_BUTTON_MASK = Button1Mask | Button2Mask | Button3Mask;

    // Buttons 4 to 7 are the scroll wheel's steps, not presses.
    bool is_wheel(int button) { return button >= 4 && button <= 7; }

    // The child of the root window that holds `window`: the window itself, or the frame a window manager put around it.
    ::Window top_level_of(Display* display, ::Window window)
    {
        for (int depth = 0; depth < 32 && window != 0; ++depth) {
            ::Window root = 0;
            ::Window parent = 0;
            ::Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display, window, &root, &parent, &children, &count))
                return 0;
            if (children)
                XFree(children);
            if (parent == root || parent == 0)
                return window;
            window = parent;
        }
        return 0;
    }

} // namespace

std::unique_ptr<X11PressWatcher> X11PressWatcher::start(std::function<void()> on_outside_press)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11)
        return nullptr;
    // A connection of our own: the events selected here never reach Qt's event loop.
    Display* qt_display = x11->display();
    Display* display = XOpenDisplay(qt_display ? DisplayString(qt_display) : nullptr);
    if (!display)
        return nullptr;
    return std::unique_ptr<X11PressWatcher>(new X11PressWatcher(display, std::move(on_outside_press)));
}

X11PressWatcher::X11PressWatcher(_XDisplay* display, std::function<void()> on_outside_press)
    : m_display(display)
    , m_on_outside_press(std::move(on_outside_press))
{
    if (select_raw_button_events()) {
        m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(m_display), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { read_events(); });
        read_events();
        return;
    }
    Window root = 0;
    Window child = 0;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, &root_x, &root_y, &x, &y, &m_last_buttons);
    m_poll = std::make_unique<QTimer>();
    m_poll->setInterval(POLL_INTERVAL);
    QObject::connect(m_poll.get(), &QTimer::timeout, [this] { poll_buttons(); });
    m_poll->start();
}

X11PressWatcher::~X11PressWatcher()
{
    m_notifier.reset();
    m_poll.reset();
    XCloseDisplay(m_display);
}

bool X11PressWatcher::select_raw_button_events()
{
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(m_display, "XInputExtension", &opcode, &event, &error))
        return false;
    // Raw events reach every client that selects them on the root window from XInput 2.1 on.
    int major = 2, minor = 2;
    if (XIQueryVersion(m_display, &major, &minor) != Success || (major == 2 && minor < 1))
        return false;
    unsigned char mask_bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(mask_bits, XI_RawButtonPress);
    XIEventMask mask { XIAllMasterDevices, int(sizeof mask_bits), mask_bits };
    if (XISelectEvents(m_display, DefaultRootWindow(m_display), &mask, 1) != Success)
        return false;
    XFlush(m_display);
    m_xi_opcode = opcode;
    return true;
}

void X11PressWatcher::read_events()
{
    int presses = 0;
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        XGenericEventCookie& cookie = event.xcookie;
        if (cookie.type != GenericEvent || cookie.extension != m_xi_opcode || !XGetEventData(m_display, &cookie))
            continue;
        if (cookie.evtype == XI_RawButtonPress) {
            auto const* raw = static_cast<XIRawEvent const*>(cookie.data);
            // The press went wherever the pointer is; presses on our own windows are the local monitors' part.
            if (!is_wheel(raw->detail) && !pointer_on_own_window())
                ++presses;
        }
        XFreeEventData(m_display, &cookie);
    }
    report(presses);
}

std::optional<X11PressWatcher::PointerState> X11PressWatcher::query_pointer()
{
    Window root = 0;
    Window child = 0;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned buttons = 0;
    if (!XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, &root_x, &root_y, &x, &y, &buttons))
        return std::nullopt;
    return PointerState { child, buttons };
}

void X11PressWatcher::poll_buttons()
{
    auto const pointer = query_pointer();
    if (!pointer)
        return;
    bool const pressed = (pointer->buttons & PRESS_BUTTON_MASK & ~m_last_buttons) != 0;
    m_last_buttons = pointer->buttons;
    report(pressed && !is_own_window(pointer->child) ? 1 : 0);
}

bool X11PressWatcher::pointer_on_own_window()
{
    auto const pointer = query_pointer();
    return pointer && is_own_window(pointer->child);
}

bool X11PressWatcher::is_own_window(unsigned long child) const
{
    if (child == 0)
        return false; // the desktop itself
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->handle() && top_level_of(m_display, ::Window(window->winId())) == child)
            return true;
    }
    return false;
}

void X11PressWatcher::report(int presses)
{
    // The handler may stop the watcher's owner from watching; it never destroys the watcher within this call.
    auto const handler = m_on_outside_press;
    for (int i = 0; i < presses && handler; ++i)
        handler();
}

} // namespace tindrel::framework
