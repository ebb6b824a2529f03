#pragma once

#include "framework/native_desktop.h"

#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QRegion>

#include <functional>
#include <memory>
#include <optional>

class QMouseEvent;
class QPainter;
class QWidget;

namespace tindrel::framework {

class PanelWidget;

// The RGBA bytes of a frame as an image (one pixel per point); nothing when the byte count does not match the size.
std::optional<QImage> image_from_frame(RgbaFrame const& frame);

// The pixels of an image that are not fully transparent.
QRegion painted_region(QImage const& image);

// A native panel on Qt: a frameless, translucent tool window that floats above ordinary windows, never takes the
// keyboard focus and is placed exactly (the X11 window manager is bypassed). Panels stack among themselves by level;
// menus and tooltips, of this program and of others, stand above them, and on X11 so do docks and panels, their
// popups, notifications and windows kept on top (the layers above the normal one). They are restacked when one
// shows or their order changes, and on X11 when a normal window comes above them, never on each frame.
// Mouse events reach a panel only where it draws a pixel that is not fully transparent.
// Main thread only.
class QtNativePanel final : public NativePanel {
public:
    explicit QtNativePanel(PanelConfig const& config);
    ~QtNativePanel() override;

    QtNativePanel(QtNativePanel const&) = delete;
    QtNativePanel& operator=(QtNativePanel const&) = delete;

    void set_image(RgbaFrame const& image, ImageScaling scaling) override;
    void set_content_frame(Rect frame_in_panel) override;
    void set_button(NativeButton const& button, std::function<void()> on_press) override;
    Rect frame() const override { return m_frame; }
    void set_frame(Rect frame) override;
    void set_frame_top_left(Point top_left) override;
    void order_front() override;
    void order_out() override;
    bool is_visible() const override;
    void set_alpha(double alpha) override;
    void set_ignores_mouse_events(bool ignores) override;
    void set_level(int level) override;
    void on_mouse(std::function<void(NativeMouseEvent const&)> handler) override;
    NativeWindowNumber window_number() const override;

    QWidget* widget() const;
    // How many times the panels were put back in their stacking order since the program started.
    static uint64_t restack_count();
    int level() const { return m_level; }
    double alpha() const { return m_alpha; }
    bool ignores_mouse_events() const { return m_ignores_mouse; }
    // Where the panel takes mouse events and shows pixels: everything it draws that is not fully transparent.
    QRegion shape() const { return m_shape; }

private:
    friend class PanelWidget;

    struct Button {
        QImage image;
        QImage pressed_image;
        NativeButton look;
        std::function<void()> on_press;
        bool held { false };
        bool pointer_on_it { false };
    };

    void apply_geometry();
    void changed();
    static void restack_soon();
    static void restack_if_changed();
    static void keep_above_ordinary_windows();
    QRectF content_rect() const;
    void paint(QPainter& painter);
    void mouse(QMouseEvent& event, NativeMouseEventKind kind);

    QPointer<PanelWidget> m_widget;
    Rect m_frame;
    int m_level;
    bool m_ignores_mouse;
    double m_alpha { 1.0 };
    QImage m_image;
    ImageScaling m_scaling { ImageScaling::None };
    std::optional<Rect> m_content_frame;
    std::optional<Button> m_button;
    QRegion m_shape;
    QImage m_solid; // what the panel shows while no compositing manager runs; null while one does
    QMetaObject::Connection m_primary_watch;
    std::function<void(NativeMouseEvent const&)> m_on_mouse;
};

// The entry point the desktop uses for NativeDesktop::create_panel.
std::unique_ptr<NativePanel> create_qt_native_panel(PanelConfig const& config);

} // namespace tindrel::framework
