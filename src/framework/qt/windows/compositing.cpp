/*
 * Tracks whether the X screen's compositing selection has an owner, and makes translucent images
 * solid for when it has none. The first call to current() starts the watch, so the application
 * object must exist by then; otherwise, as off X11, the watch never starts and the state keeps its
 * initial value, on. From then on a socket notifier drains the private connection, asks for the
 * owner again and emits changed() if the answer differs. The image functions share none of this
 * state.
 */
#include "framework/qt/windows/compositing.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

// Xlib's macros (None, Bool, Status, ...) collide with Qt and our own names: keep them last and in this file only.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace tindrel::framework {

Compositing& Compositing::current()
{
    // Never deleted, so no destructor touches the connection at static teardown, when the
    // application object may be gone.
    static Compositing* state = [] {
        auto* made = new Compositing();
        made->watch_x11();
        return made;
    }();
    return *state;
}

Compositing::Compositing() = default;

Compositing::~Compositing()
{
    // The notifier watches the connection's socket, so it goes before XCloseDisplay closes that
    // descriptor.
    m_notifier.reset();
    if (m_display)
        XCloseDisplay(m_display);
}

void Compositing::set_active(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    emit changed(active);
}

void Compositing::watch_x11()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display())
        return;
    // A connection of our own: the selection events chosen here never reach Qt's event loop.
    Display* display = XOpenDisplay(DisplayString(x11->display()));
    if (!display)
        return;
    m_display = display;
    std::string const name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    m_selection = XInternAtom(display, name.c_str(), False);
    int error_base = 0;
    if (XFixesQueryExtension(display, &m_xfixes_event_base, &error_base)) {
        // Selected before the owner is read below, so a change between the two still arrives as an
        // event.
        XFixesSelectSelectionInput(display, DefaultRootWindow(display), m_selection,
            XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
                | XFixesSelectionClientCloseNotifyMask);
        m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { read_x11_events(); });
    }
    // Without XFixes the state found at start stays.
    m_active = x11_selection_owned();
    XFlush(display);
}

bool Compositing::x11_selection_owned() const { return XGetSelectionOwner(m_display, m_selection) != 0; }

void Compositing::read_x11_events()
{
    bool selection_news = false;
    // Xlib can read several events off the socket at once; one left in its queue would not wake
    // the notifier again.
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type == m_xfixes_event_base + XFixesSelectionNotify)
            selection_news = true;
    }
    if (selection_news)
        set_active(x11_selection_owned());
}

int body_opacity(QImage const& image)
{
    QImage const argb = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_ARGB32_Premultiplied
        ? image
        : image.convertToFormat(QImage::Format_ARGB32);
    std::array<int64_t, 256> pixels_at {};
    int64_t drawn = 0;
    for (int y = 0; y < argb.height(); ++y) {
        auto const* row = reinterpret_cast<QRgb const*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            int const alpha = qAlpha(row[x]);
            ++pixels_at[size_t(alpha)];
            drawn += alpha > 0 ? 1 : 0;
        }
    }
    // The most opaque level that at least half of the drawn pixels reach, counted down from the most opaque.
    int64_t reached = 0;
    // With 30 drawn pixels at 255 and 70 at 102, level 255 reaches 30 (60 < 100) and level 102
    // reaches 100, so 102 is returned.
    for (int alpha = 255; alpha > 0; --alpha) {
        reached += pixels_at[size_t(alpha)];
        if (2 * reached >= drawn)
            return alpha;
    }
    return 0;
}

QImage solid_without_compositor(QImage const& image)
{
    // Not premultiplied, so raising alpha to 255 below keeps the pixel's own colour instead of one
    // darkened by its old alpha.
    QImage solid = image.convertToFormat(QImage::Format_ARGB32);
    // Half the body's level, rounded up: a body of 101 gives 51, so alpha 51 turns solid and 50 is
    // dropped.
    int const threshold = std::max(1, (body_opacity(solid) + 1) / 2);
    for (int y = 0; y < solid.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(solid.scanLine(y));
        for (int x = 0; x < solid.width(); ++x)
            row[x] = qAlpha(row[x]) >= threshold ? (row[x] | 0xff000000u) : 0u;
    }
    return solid;
}

} // namespace tindrel::framework
