#include "framework/qt/windows/qt_native_panel.h"

#include "framework/qt/windows/appkit_coordinates.h"
#include "framework/qt/windows/compositing.h"
#include "framework/qt/windows/x11_stacking.h"

#include <QFont>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tindrel::framework {

namespace {

    // Far beyond any screen; keeps the row length and the allocation within what QImage takes.
    constexpr uint32_t MAX_IMAGE_SIDE = 1u << 15;

    // Every panel that was ordered front, bottom to top. Main thread only.
    std::vector<QtNativePanel*>& stacking_order()
    {
        static std::vector<QtNativePanel*> order;
        return order;
    }

    bool is_finite(Rect r)
    {
        return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
    }

    void draw_centred(QPainter& painter, QRectF area, QImage const& image)
    {
        if (image.isNull())
            return;
        // Whole points keep pixel art crisp when the area and the image differ by an odd size.
        QPointF top_left(area.x() + std::floor((area.width() - image.width()) / 2.0),
            area.y() + std::floor((area.height() - image.height()) / 2.0));
        painter.save();
        painter.setClipRect(area);
        painter.drawImage(top_left, image);
        painter.restore();
    }

    void warn_refused(RgbaFrame const& frame)
    {
        qWarning(
            "native panel: refused an image of %ux%u with %zu bytes", frame.width, frame.height, frame.rgba.size());
    }

    uint64_t restacks = 0;
    // The shown panels, bottom to top, as they were last put on screen. Main thread only.
    std::vector<QtNativePanel*> restacked_order;
    bool restack_pending = false;

    // Puts it where its level says: above the panels of lower levels and of its own level.
    void take_place(QtNativePanel* panel)
    {
        auto& order = stacking_order();
        std::erase(order, panel);
        auto above = std::find_if(
            order.begin(), order.end(), [&](QtNativePanel* other) { return other->level() > panel->level(); });
        order.insert(above, panel);
    }

    // The shown panels' X11 windows, bottom to top.
    std::vector<uint32_t> shown_windows()
    {
        std::vector<uint32_t> windows;
        for (QtNativePanel* panel : stacking_order()) {
            if (panel->is_visible())
                windows.push_back(uint32_t(panel->widget()->winId()));
        }
        return windows;
    }

    QImage image_or_empty(RgbaFrame const& frame)
    {
        auto image = image_from_frame(frame);
        if (!image) {
            warn_refused(frame);
            return {};
        }
        return *image;
    }

} // namespace

class PanelWidget final : public QWidget {
public:
    PanelWidget(QtNativePanel* owner, Qt::WindowFlags flags)
        : QWidget(nullptr, flags)
        , m_owner(owner)
    {
    }

    void detach() { m_owner = nullptr; }
    QtNativePanel* owner() const { return m_owner; }
    bool handling_event() const { return m_depth > 0; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_owner)
            return;
        QPainter painter(this);
        if (!m_owner->m_solid.isNull()) {
            painter.drawImage(0, 0, m_owner->m_solid);
            return;
        }
        m_owner->paint(painter);
    }
    void mousePressEvent(QMouseEvent* event) override { deliver(*event, NativeMouseEventKind::Down); }
    void mouseMoveEvent(QMouseEvent* event) override { deliver(*event, NativeMouseEventKind::Dragged); }
    void mouseReleaseEvent(QMouseEvent* event) override { deliver(*event, NativeMouseEventKind::Up); }
    // Widgets get the second press of a double click as this event only; to the panel it is one more press.
    void mouseDoubleClickEvent(QMouseEvent* event) override { deliver(*event, NativeMouseEventKind::Down); }

private:
    void deliver(QMouseEvent& event, NativeMouseEventKind kind)
    {
        if (!m_owner)
            return;
        ++m_depth;
        QPointer<PanelWidget> alive(this);
        m_owner->mouse(event, kind);
        if (alive)
            --m_depth;
    }

    QtNativePanel* m_owner;
    int m_depth { 0 };
};

std::optional<QImage> image_from_frame(RgbaFrame const& frame)
{
    uint64_t const expected = uint64_t { frame.width } * frame.height * 4;
    if (frame.rgba.size() != expected)
        return std::nullopt;
    if (expected == 0)
        return QImage();
    if (frame.width > MAX_IMAGE_SIDE || frame.height > MAX_IMAGE_SIDE)
        return std::nullopt;
    QImage const view(
        frame.rgba.data(), int(frame.width), int(frame.height), int(frame.width * 4), QImage::Format_RGBA8888);
    // Converting copies the bytes out of the frame; premultiplied is what the painter draws fastest.
    QImage image = view.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    return image;
}

QtNativePanel::QtNativePanel(PanelConfig const& config)
    : m_frame(config.content_rect)
    , m_level(config.level)
    , m_ignores_mouse(config.ignores_mouse_events)
{
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
        | Qt::NoDropShadowWindowHint;
    // Window managers move, decorate and focus what they manage; a panel must sit exactly where it is put. Out of
    // the manager's hands it needs no tool type either: on X11 Qt names a tool window's transient parent, and
    // without one of ours that is a window that is never shown, which the manager reports as invalid.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        flags = (flags & ~Qt::WindowType_Mask) | Qt::Window | Qt::BypassWindowManagerHint;
    if (m_ignores_mouse)
        flags |= Qt::WindowTransparentForInput;
    m_widget = new PanelWidget(this, flags);
    m_widget->setAttribute(Qt::WA_TranslucentBackground);
    m_widget->setAttribute(Qt::WA_ShowWithoutActivating);
    m_widget->setAttribute(Qt::WA_X11DoNotAcceptFocus);
    m_widget->setFocusPolicy(Qt::NoFocus);
    if (!is_finite(m_frame))
        m_frame = {};
    apply_geometry();
    m_widget->winId(); // the native window exists from now on, so its number and input flag can be read
    keep_above_ordinary_windows();

    // AppKit coordinates hang on the primary display: when it changes, the panel keeps its AppKit frame.
    auto const follow_primary = [widget = m_widget.data()] {
        if (QtNativePanel* owner = widget->owner())
            owner->apply_geometry();
    };
    auto const watch = [this, follow_primary](QScreen* primary) {
        QObject::disconnect(m_primary_watch);
        if (primary)
            m_primary_watch = QObject::connect(primary, &QScreen::geometryChanged, m_widget, follow_primary);
    };
    watch(QGuiApplication::primaryScreen());
    // A compositing manager that starts or stops changes how the panel must draw its translucent pixels.
    QObject::connect(&Compositing::current(), &Compositing::changed, m_widget, [widget = m_widget.data()] {
        if (QtNativePanel* owner = widget->owner())
            owner->changed();
    });
    QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, m_widget,
        [widget = m_widget.data(), watch, follow_primary](QScreen* primary) {
            if (!widget->owner())
                return;
            watch(primary);
            follow_primary();
        });
}

QtNativePanel::~QtNativePanel()
{
    std::erase(stacking_order(), this);
    std::erase(restacked_order, this);
    QObject::disconnect(m_primary_watch);
    if (!m_widget)
        return;
    m_widget->detach();
    m_widget->hide();
    // A handler may drop the panel while the widget is still inside its own event.
    if (m_widget->handling_event())
        m_widget->deleteLater();
    else
        delete m_widget.data();
}

QWidget* QtNativePanel::widget() const { return m_widget.data(); }

void QtNativePanel::set_image(RgbaFrame const& image, ImageScaling scaling)
{
    auto converted = image_from_frame(image);
    if (!converted) {
        warn_refused(image);
        return;
    }
    m_image = std::move(*converted);
    m_scaling = scaling;
    m_button.reset();
    changed();
}

void QtNativePanel::set_content_frame(Rect frame_in_panel)
{
    if (!is_finite(frame_in_panel))
        return;
    m_content_frame = frame_in_panel;
    changed();
}

void QtNativePanel::set_button(NativeButton const& button, std::function<void()> on_press)
{
    Button next;
    if (m_button) {
        next.held = m_button->held;
        next.pointer_on_it = m_button->pointer_on_it;
    }
    next.image = image_or_empty(button.image);
    next.pressed_image = image_or_empty(button.pressed_image);
    next.look = button;
    next.look.image = {};
    next.look.pressed_image = {};
    next.on_press = std::move(on_press);
    m_button = std::move(next);
    changed();
}

void QtNativePanel::set_frame(Rect frame)
{
    if (!is_finite(frame))
        return;
    m_frame = frame;
    apply_geometry();
}

void QtNativePanel::set_frame_top_left(Point top_left)
{
    if (!std::isfinite(top_left.x) || !std::isfinite(top_left.y))
        return;
    m_frame.x = top_left.x;
    m_frame.y = top_left.y - m_frame.height;
    apply_geometry();
}

void QtNativePanel::apply_geometry()
{
    // The exact frame stays with the panel (callers step it by fractions of a point); the window gets whole points.
    QRectF const qt = AppKitCoordinates::current().to_qt(m_frame);
    auto const whole = [](double value) { return int(std::clamp(std::round(value), -1e6, 1e6)); };
    QRect const geometry(whole(qt.x()), whole(qt.y()), std::max(1, whole(qt.width())), std::max(1, whole(qt.height())));
    if (m_widget->geometry() == geometry)
        return;
    bool const resized = m_widget->size() != geometry.size();
    m_widget->setGeometry(geometry);
    if (resized)
        changed();
}

void QtNativePanel::order_front()
{
    take_place(this);
    if (!m_widget->isVisible())
        m_widget->show();
    restack_soon();
}

uint64_t QtNativePanel::restack_count() { return restacks; }

void QtNativePanel::restack_soon()
{
    // Every frame orders its panels front again, the lawn and its pet one after the other: the panels are
    // restacked once the step is done, and only when the order on screen changes. Raising them on each frame would
    // cover the menus and tooltips that opened above them since.
    if (restack_pending)
        return;
    restack_pending = true;
    QTimer::singleShot(0, qGuiApp, [] {
        restack_pending = false;
        restack_if_changed();
    });
}

void QtNativePanel::restack_if_changed()
{
    std::vector<QtNativePanel*> shown;
    for (QtNativePanel* panel : stacking_order()) {
        if (panel->is_visible())
            shown.push_back(panel);
    }
    if (shown == restacked_order)
        return;
    restacked_order = shown;
    ++restacks;
    // The offscreen platform has no stacking and warns on every raise.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // Right above the normal layer: docks and their popups, notifications, windows kept on top, menus and
        // tooltips stand above the panels, as they do above floating windows on other systems.
        x11_keep_above_ordinary_windows(shown_windows());
        return;
    }
    // Raising every visible panel in order keeps higher levels on top.
    for (QtNativePanel* panel : shown)
        panel->m_widget->raise();
}

void QtNativePanel::keep_above_ordinary_windows()
{
    // A window manager stacks a window the user clicks, or a new one, above the panels; they go back above it
    // once the events of the moment are read, however many windows moved.
    static bool pending = false;
    static bool watching = false;
    if (watching || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    watching = true;
    QObject::connect(&X11StackingWatch::current(), &X11StackingWatch::ordinary_window_moved, qGuiApp, [] {
        if (pending)
            return;
        pending = true;
        QTimer::singleShot(0, qGuiApp, [] {
            pending = false;
            x11_keep_above_ordinary_windows(shown_windows());
        });
    });
}

void QtNativePanel::order_out()
{
    if (m_button) {
        m_button->held = false;
        m_button->pointer_on_it = false;
    }
    m_widget->hide();
    // Shown again, it is put in its place again.
    std::erase(restacked_order, this);
}

bool QtNativePanel::is_visible() const { return m_widget && m_widget->isVisible(); }

void QtNativePanel::set_alpha(double alpha)
{
    if (std::isnan(alpha))
        return;
    m_alpha = std::clamp(alpha, 0.0, 1.0);
    changed();
}

void QtNativePanel::set_ignores_mouse_events(bool ignores)
{
    if (ignores == m_ignores_mouse)
        return;
    m_ignores_mouse = ignores;
    if (m_button) {
        m_button->held = false;
        m_button->pointer_on_it = false;
    }
    // Changed on the native window, not the widget: changing a widget's flags would hide and recreate it.
    Qt::WindowFlags flags = m_widget->windowFlags();
    flags.setFlag(Qt::WindowTransparentForInput, ignores);
    m_widget->overrideWindowFlags(flags);
    if (QWindow* window = m_widget->windowHandle())
        window->setFlags(flags);
    changed();
}

void QtNativePanel::set_level(int level)
{
    if (level == m_level)
        return;
    m_level = level;
    auto& order = stacking_order();
    if (std::find(order.begin(), order.end(), this) == order.end())
        return;
    take_place(this);
    if (is_visible())
        restack_soon();
}

void QtNativePanel::on_mouse(std::function<void(NativeMouseEvent const&)> handler) { m_on_mouse = std::move(handler); }

NativeWindowNumber QtNativePanel::window_number() const { return static_cast<NativeWindowNumber>(m_widget->winId()); }

void QtNativePanel::changed()
{
    m_widget->update();
    // Like a non-opaque AppKit window, a panel takes clicks only where it draws something; the same shape keeps an
    // X server without a compositing manager from showing its transparent pixels black.
    QImage canvas(m_widget->size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        paint(painter);
    }
    // Nothing blends the translucent pixels without a compositor: they are drawn solid or left out, never dark.
    m_solid = Compositing::current().active() ? QImage() : solid_without_compositor(canvas);
    QRegion shape = painted_region(m_solid.isNull() ? canvas : m_solid);
    // An empty mask would mean no mask at all: one transparent point stands for nothing drawn.
    if (shape.isEmpty())
        shape = QRegion(0, 0, 1, 1);
    if (shape == m_shape)
        return;
    m_shape = shape;
    // The offscreen platform cannot shape windows and warns on every try.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        m_widget->setMask(m_shape);
}

QRegion painted_region(QImage const& image)
{
    QImage const argb = image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_ARGB32
        ? image
        : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Runs of painted pixels, row by row; a row with the same runs as the one above extends them downwards.
    std::vector<QRect> rects;
    size_t band = 0; // first rect of the previous row
    for (int y = 0; y < argb.height(); ++y) {
        auto const* row = reinterpret_cast<QRgb const*>(argb.constScanLine(y));
        std::vector<QRect> runs;
        for (int x = 0; x < argb.width();) {
            if (qAlpha(row[x]) == 0) {
                ++x;
                continue;
            }
            int const start = x;
            while (x < argb.width() && qAlpha(row[x]) != 0)
                ++x;
            runs.emplace_back(start, y, x - start, 1);
        }
        bool same = !runs.empty() && rects.size() - band == runs.size() && rects[band].bottom() == y - 1;
        for (size_t i = 0; same && i < runs.size(); ++i)
            same = rects[band + i].left() == runs[i].left() && rects[band + i].right() == runs[i].right();
        if (same) {
            for (size_t i = band; i < rects.size(); ++i)
                rects[i].setBottom(y);
        } else if (!runs.empty()) {
            band = rects.size();
            rects.insert(rects.end(), runs.begin(), runs.end());
        }
    }
    QRegion region;
    region.setRects(rects.data(), int(rects.size()));
    return region;
}

QRectF QtNativePanel::content_rect() const
{
    QRectF const bounds = m_widget->rect();
    if (!m_content_frame)
        return bounds;
    // The content frame counts from the panel's bottom-left corner, y up.
    Rect const c = *m_content_frame;
    return { c.x, bounds.height() - (c.y + c.height), c.width, c.height };
}

void QtNativePanel::paint(QPainter& painter)
{
    painter.setOpacity(m_alpha);
    QRectF const area = content_rect();
    if (!m_button) {
        if (m_scaling == ImageScaling::None)
            draw_centred(painter, area, m_image);
        else if (!m_image.isNull())
            painter.drawImage(area, m_image);
        return;
    }
    bool const pressed = m_button->held && m_button->pointer_on_it;
    draw_centred(painter, area, pressed ? m_button->pressed_image : m_button->image);
    NativeButton const& look = m_button->look;
    if (look.title.empty())
        return;
    QFont font = QGuiApplication::font();
    font.setBold(true);
    font.setPixelSize(std::max(1, int(std::lround(look.font_size))));
    painter.setFont(font);
    QColor colour;
    colour.setRgbF(float(std::clamp(look.title_color.red, 0.0, 1.0)),
        float(std::clamp(look.title_color.green, 0.0, 1.0)), float(std::clamp(look.title_color.blue, 0.0, 1.0)),
        float(std::clamp(look.title_color.alpha, 0.0, 1.0)));
    painter.setPen(colour);
    painter.drawText(area.translated(0, -look.title_baseline_offset), Qt::AlignCenter | Qt::TextSingleLine,
        QString::fromStdString(look.title));
}

void QtNativePanel::mouse(QMouseEvent& event, NativeMouseEventKind kind)
{
    if (m_ignores_mouse)
        return;
    if (kind == NativeMouseEventKind::Dragged ? !(event.buttons() & Qt::LeftButton) : event.button() != Qt::LeftButton)
        return;
    event.accept();

    Point const global = AppKitCoordinates::current().to_appkit(event.globalPosition());
    NativeMouseEvent const native { kind, global, { global.x - m_frame.x, global.y - m_frame.y } };

    std::function<void()> press_button;
    if (m_button) {
        bool const on_it = m_widget->rect().contains(event.position().toPoint());
        switch (kind) {
        case NativeMouseEventKind::Down:
            m_button->held = true;
            m_button->pointer_on_it = on_it;
            break;
        case NativeMouseEventKind::Dragged:
            m_button->pointer_on_it = on_it;
            break;
        case NativeMouseEventKind::Up:
            if (m_button->held && on_it)
                press_button = m_button->on_press;
            m_button->held = false;
            m_button->pointer_on_it = false;
            break;
        }
        changed();
    }

    // Handlers may move, hide or even drop this panel: they get copies and nothing here runs after them.
    auto const on_mouse = m_on_mouse;
    if (on_mouse)
        on_mouse(native);
    if (press_button)
        press_button();
}

std::unique_ptr<NativePanel> create_qt_native_panel(PanelConfig const& config)
{
    return std::make_unique<QtNativePanel>(config);
}

} // namespace tindrel::framework
