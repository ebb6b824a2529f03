#include "framework/qt/windows/x11_stacking.h"

#include "framework/qt/windows/x11_connection.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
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

namespace {

// Window types of the layers above the normal one (EWMH, and KDE Plasma's own), and the states that put any
// window there. A type that is in neither list (KDE's "override", which only asks for no decorations) says
// nothing; a window with no known type is a normal one, as EWMH reads it.
constexpr char const* ABOVE_STATES[] = { "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STAYS_ON_TOP" };
constexpr char const* ABOVE_TYPES[] = { "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_NOTIFICATION",
    "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_TOOLTIP",
    "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_DND", "_NET_WM_WINDOW_TYPE_SPLASH",
    "_KDE_NET_WM_WINDOW_TYPE_APPLET_POPUP", "_KDE_NET_WM_WINDOW_TYPE_ON_SCREEN_DISPLAY",
    "_KDE_NET_WM_WINDOW_TYPE_CRITICAL_NOTIFICATION", "_KDE_NET_WM_WINDOW_TYPE_TOPMENU" };
constexpr char const* NORMAL_TYPES[]
    = { "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_UTILITY",
          "_NET_WM_WINDOW_TYPE_TOOLBAR", "_NET_WM_WINDOW_TYPE_MENU", "_NET_WM_WINDOW_TYPE_DESKTOP" };

// Under a reparenting window manager the client sits inside the frame, a level or two down.
constexpr int MAX_FRAME_DEPTH = 3;
// Root children are classified from the top down in groups of this many, until the topmost normal one.
constexpr size_t CLASSIFY_BATCH = 8;

struct Atoms {
    xcb_atom_t wm_state { XCB_ATOM_NONE };
    xcb_atom_t window_type { XCB_ATOM_NONE };
    xcb_atom_t state { XCB_ATOM_NONE };
    std::vector<xcb_atom_t> above_states;
    std::vector<xcb_atom_t> above_types;
    std::vector<xcb_atom_t> normal_types;
};

// All in one round trip. Interned even where no window has them yet, so that no request names atom 0.
Atoms intern_atoms(xcb_connection_t* connection)
{
    std::vector<char const*> names { "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE" };
    names.insert(names.end(), std::begin(ABOVE_STATES), std::end(ABOVE_STATES));
    names.insert(names.end(), std::begin(ABOVE_TYPES), std::end(ABOVE_TYPES));
    names.insert(names.end(), std::begin(NORMAL_TYPES), std::end(NORMAL_TYPES));
    std::vector<xcb_intern_atom_cookie_t> cookies;
    cookies.reserve(names.size());
    for (char const* name : names)
        cookies.push_back(xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name));
    std::vector<xcb_atom_t> atoms;
    atoms.reserve(names.size());
    for (auto cookie : cookies) {
        auto* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
        atoms.push_back(reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE));
        std::free(reply);
    }
    Atoms result { atoms[0], atoms[1], atoms[2], {}, {}, {} };
    auto next = atoms.begin() + 3;
    auto const take = [&](std::vector<xcb_atom_t>& into, size_t count) {
        into.assign(next, next + std::ptrdiff_t(count));
        next += std::ptrdiff_t(count);
    };
    take(result.above_states, std::size(ABOVE_STATES));
    take(result.above_types, std::size(ABOVE_TYPES));
    take(result.normal_types, std::size(NORMAL_TYPES));
    return result;
}

template <typename Reply> using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply> Owned<Reply> owned(Reply* reply) { return Owned<Reply>(reply, &std::free); }

Owned<xcb_get_property_reply_t> property_reply(xcb_connection_t* connection, xcb_get_property_cookie_t cookie)
{
    xcb_generic_error_t* error = nullptr;
    auto* reply = xcb_get_property_reply(connection, cookie, &error);
    std::free(error);
    return owned(reply);
}

// The atoms of a property of format 32; none for a window gone meanwhile or a property of another kind.
std::vector<xcb_atom_t> atoms_of(xcb_get_property_reply_t const* reply)
{
    if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32)
        return {};
    auto const* values = static_cast<xcb_atom_t const*>(xcb_get_property_value(reply));
    return { values, values + xcb_get_property_value_length(reply) / 4 };
}

// The window that carries a root child's properties: the child itself when it has WM_STATE, else the first
// window inside it that has (the client in a window manager's frame), else the child itself (no manager runs,
// or the window manager's own window). Each level of all the children is read in one round trip.
std::vector<xcb_window_t> clients_of(
    xcb_connection_t* connection, Atoms const& atoms, std::vector<xcb_window_t> const& tops)
{
    std::vector<xcb_window_t> clients = tops;
    std::vector<bool> found(tops.size(), false);
    // (index of the root child, window inside it) still to look at
    std::vector<std::pair<size_t, xcb_window_t>> level;
    for (size_t i = 0; i < tops.size(); ++i)
        level.emplace_back(i, tops[i]);
    for (int depth = 0; !level.empty(); ++depth) {
        std::vector<xcb_get_property_cookie_t> cookies;
        cookies.reserve(level.size());
        for (auto const& [top, window] : level)
            cookies.push_back(xcb_get_property(connection, 0, window, atoms.wm_state, XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
        for (size_t i = 0; i < level.size(); ++i) {
            auto const reply = property_reply(connection, cookies[i]);
            size_t const top = level[i].first;
            if (reply && reply->type != XCB_ATOM_NONE && !found[top]) {
                found[top] = true;
                clients[top] = level[i].second;
            }
        }
        if (depth == MAX_FRAME_DEPTH)
            break;
        std::erase_if(level, [&](auto const& entry) { return found[entry.first]; });
        std::vector<xcb_query_tree_cookie_t> trees;
        trees.reserve(level.size());
        for (auto const& [top, window] : level)
            trees.push_back(xcb_query_tree(connection, window));
        std::vector<std::pair<size_t, xcb_window_t>> below;
        for (size_t i = 0; i < level.size(); ++i) {
            xcb_generic_error_t* error = nullptr;
            auto const tree = owned(xcb_query_tree_reply(connection, trees[i], &error));
            std::free(error);
            if (!tree)
                continue;
            xcb_window_t const* children = xcb_query_tree_children(tree.get());
            for (int c = 0; c < xcb_query_tree_children_length(tree.get()); ++c)
                below.emplace_back(level[i].first, children[c]);
        }
        level = std::move(below);
    }
    return clients;
}

bool contains(std::vector<xcb_atom_t> const& atoms, xcb_atom_t atom)
{
    return std::ranges::find(atoms, atom) != atoms.end();
}

// For each mapped managed root child: whether it stands in a layer above the normal one (the ABOVE state,
// docks, panels' popups, notifications, ...), read from its client.
std::vector<bool> above_normal_layer(
    xcb_connection_t* connection, Atoms const& atoms, std::vector<xcb_window_t> const& tops)
{
    std::vector<xcb_window_t> const clients = clients_of(connection, atoms, tops);
    std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> cookies;
    cookies.reserve(clients.size());
    for (xcb_window_t client : clients) {
        cookies.emplace_back(xcb_get_property(connection, 0, client, atoms.window_type, XCB_ATOM_ATOM, 0, 32),
            xcb_get_property(connection, 0, client, atoms.state, XCB_ATOM_ATOM, 0, 64));
    }
    std::vector<bool> above;
    above.reserve(clients.size());
    for (auto const& [type_cookie, state_cookie] : cookies) {
        std::vector<xcb_atom_t> const types = atoms_of(property_reply(connection, type_cookie).get());
        std::vector<xcb_atom_t> const states = atoms_of(property_reply(connection, state_cookie).get());
        bool up = std::ranges::any_of(states, [&](xcb_atom_t s) { return contains(atoms.above_states, s); });
        // The first type the window names that is known decides, as EWMH lists them by preference.
        auto const known = std::ranges::find_if(
            types, [&](xcb_atom_t t) { return contains(atoms.above_types, t) || contains(atoms.normal_types, t); });
        up = up || (known != types.end() && contains(atoms.above_types, *known));
        above.push_back(up);
    }
    return above;
}

} // namespace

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
    // Mapped windows of other programs that are not override-redirect (managed windows, or every window where no
    // manager runs), top to bottom, by their place among the children.
    std::vector<size_t> managed;
    for (size_t i = 0; i < children.size(); ++i) {
        error = nullptr;
        auto* attributes = xcb_get_window_attributes_reply(connection, cookies[i], &error);
        std::free(error);
        // A window gone meanwhile is no longer in the way.
        if (!attributes)
            continue;
        if (attributes->map_state != XCB_MAP_STATE_UNMAPPED && !attributes->override_redirect
            && std::ranges::find(bottom_to_top, children[i]) == bottom_to_top.end())
            managed.push_back(i);
        std::free(attributes);
    }
    std::ranges::reverse(managed);

    // The topmost window of the normal layer, and the lowest of the layers above it that stands over that one.
    // Most of the time the topmost normal window is near the top: the children are read from there in groups.
    std::ptrdiff_t topmost_normal = -1;
    auto lowest_above = std::ptrdiff_t(children.size());
    if (!managed.empty()) {
        Atoms const atoms = intern_atoms(connection);
        for (size_t start = 0; start < managed.size() && topmost_normal < 0; start += CLASSIFY_BATCH) {
            size_t const end = std::min(managed.size(), start + CLASSIFY_BATCH);
            std::vector<xcb_window_t> tops;
            for (size_t k = start; k < end; ++k)
                tops.push_back(children[managed[k]]);
            std::vector<bool> const above = above_normal_layer(connection, atoms, tops);
            for (size_t k = start; k < end; ++k) {
                auto const at = std::ptrdiff_t(managed[k]);
                if (!above[k - start]) {
                    topmost_normal = at;
                    break;
                }
                lowest_above = at;
            }
        }
    }

    // Ours in order, each above the last, all above the topmost normal window and below what stands over it:
    // nothing to do. Override-redirect windows between them are left where they are.
    std::vector<uint32_t> ours;
    std::ptrdiff_t last = topmost_normal;
    bool in_place = true;
    for (uint32_t window : bottom_to_top) {
        auto const found = std::ranges::find(children, window);
        if (found == children.end())
            continue;
        ours.push_back(window);
        std::ptrdiff_t const at = found - children.begin();
        in_place = in_place && at > last && at < lowest_above;
        last = std::max(last, at);
    }
    if (in_place)
        return false;

    std::optional<xcb_window_t> sibling;
    if (topmost_normal >= 0)
        sibling = children[size_t(topmost_normal)];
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
        // Override-redirect windows (menus, tooltips, the program's own panels) are meant to stand above; whether a
        // managed one is a normal window or one of the layers above is read when the panels are checked.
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
