#pragma once

#include <QImage>
#include <QObject>

#include <memory>

class QSocketNotifier;
struct _XDisplay;

namespace tindrel::framework {

// Whether a compositing manager blends the program's translucent windows with what lies below them. Without one,
// an X server shows a window's pixels as they are and ignores their alpha: a half-transparent shadow comes out as a
// solid dark bar. On X11 this follows the owner of the _NET_WM_CM_S<screen> selection as it comes and goes; off X11
// it is always on. Main thread only.
class Compositing final : public QObject {
    Q_OBJECT
public:
    // The one state of the program, watching the X server from its first use on.
    static Compositing& current();
    ~Compositing() override;

    bool active() const { return m_active; }
    // What the watch calls when the selection's owner changes; tests call it to stand in for a compositor.
    void set_active(bool active);

signals:
    void changed(bool active);

private:
    Compositing();
    void watch_x11();
    void read_x11_events();
    bool x11_selection_owned() const;

    bool m_active { true };
    _XDisplay* m_display { nullptr };
    unsigned long m_selection { 0 };
    int m_xfixes_event_base { 0 };
    std::unique_ptr<QSocketNotifier> m_notifier;
};

// How opaque the body of an image is: the most opaque level that at least half of its drawn (not fully
// transparent) pixels reach. A faint shadow or soft edge around a body does not lower it, and a few opaque marks
// over a faded body (a countdown over a pet at a low opacity) do not raise it. 0 for an image that draws nothing.
int body_opacity(QImage const& image);

// How a translucent image is shown where nothing blends it: a pixel at least half as opaque as the image's body is
// drawn solid in its own colour, every other pixel is left out (shadows, soft edges). An image faded as a whole (a
// low pet opacity) thus still shows, and so does anything drawn more opaque over it.
QImage solid_without_compositor(QImage const& image);

} // namespace tindrel::framework
