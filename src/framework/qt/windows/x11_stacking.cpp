#include "framework/qt/windows/x11_stacking.h"

#include "framework/qt/windows/x11_connection.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <ranges>
#include <xcb/xcb.h>

// Xlib's macros (None, Bool, Status, ...) collide with Qt and our own names: keep them last and in this file only.
#include <X11/Xlib.h>

namespace tindrel::framework {

bool x11_keep_above_ordinary_windows(std::vector<uint32_t> const& bottom_to_top)
{
    xcb_connection_t* connection = x11_connection();
    return connection && x11_keep_above_ordinary_windows(connection, bottom_to_top);
}

bool x11_keep_above_ordinary_windows(xcb_connection_t* connection, std::vector<uint32_t> const& bottom_to_top)
{
    if (bottom_to_top.empty())
        return false;
    xcb_window_t const root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_generic_error_t* error = nullptr;
    auto* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), &error);
    std::free(error);
    if (!tree)
        return false;
    // Children of the root window, bottom to top.
    std::vector<xcb_window_t> const children(
        xcb_query_tree_children(tree), xcb_query_tree_children(tree) + xcb_query_tree_children_length(tree));
    std::free(tree);

    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    cookies.reserve(children.size());
    for (xcb_window_t child : children)
        cookies.push_back(xcb_get_window_attributes(connection, child));
    std::ptrdiff_t topmost_ordinary = -1;
    for (size_t i = 0; i < children.size(); ++i) {
        error = nullptr;
        auto* attributes = xcb_get_window_attributes_reply(connection, cookies[i], &error);
        std::free(error);
        // A window gone meanwhile is no longer in the way.
        if (!attributes)
            continue;
        bool const ordinary = attributes->map_state != XCB_MAP_STATE_UNMAPPED && !attributes->override_redirect
            && std::ranges::find(bottom_to_top, children[i]) == bottom_to_top.end();
        std::free(attributes);
        if (ordinary)
            topmost_ordinary = std::ptrdiff_t(i);
    }

    // Ours in order, each above the last and all above the topmost ordinary window: nothing to do.
    std::vector<uint32_t> ours;
    std::ptrdiff_t last = topmost_ordinary;
    bool in_place = true;
    for (uint32_t window : bottom_to_top) {
        auto const found = std::ranges::find(children, window);
        if (found == children.end())
            continue;
        ours.push_back(window);
        std::ptrdiff_t const at = found - children.begin();
        in_place = in_place && at > last;
        last = std::max(last, at);
    }
    if (in_place)
        return false;

    std::optional<xcb_window_t> sibling;
    if (topmost_ordinary >= 0)
        sibling = children[size_t(topmost_ordinary)];
    for (uint32_t window : ours) {
        // Right above the window below, which leaves every window above that one where it was; with nothing
        // below, at the bottom.
        uint32_t const above[] = { sibling.value_or(0), XCB_STACK_MODE_ABOVE };
        uint32_t const bottom[] = { XCB_STACK_MODE_BELOW };
        auto const cookie = sibling
            ? xcb_configure_window_checked(
                connection, window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, above)
            : xcb_configure_window_checked(connection, window, XCB_CONFIG_WINDOW_STACK_MODE, bottom);
        // A sibling destroyed meanwhile makes this request fail; the watch restacks again when the next one moves.
        std::free(xcb_request_check(connection, cookie));
        sibling = window;
    }
    return true;
}

X11StackingWatch& X11StackingWatch::current()
{
    static X11StackingWatch* watch = [] {
        auto* made = new X11StackingWatch();
        made->watch();
        return made;
    }();
    return *watch;
}

X11StackingWatch::X11StackingWatch() = default;

X11StackingWatch::~X11StackingWatch()
{
    m_notifier.reset();
    if (m_display)
        XCloseDisplay(m_display);
}

void X11StackingWatch::watch()
{
    if (!x11_connection())
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display())
        return;
    // A connection of its own: the root window's structure events chosen here never reach Qt's event loop.
    Display* display = XOpenDisplay(DisplayString(x11->display()));
    if (!display)
        return;
    m_display = display;
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XFlush(display);
    m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { read_events(); });
}

void X11StackingWatch::read_events()
{
    bool moved = false;
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        // Override-redirect windows (menus, tooltips, the program's own panels) are meant to stand above.
        switch (event.type) {
        case MapNotify:
            moved = moved || !event.xmap.override_redirect;
            break;
        case ConfigureNotify:
            moved = moved || !event.xconfigure.override_redirect;
            break;
        case CirculateNotify:
            moved = true;
            break;
        default:
            break;
        }
    }
    if (moved)
        emit ordinary_window_moved();
}

} // namespace tindrel::framework
