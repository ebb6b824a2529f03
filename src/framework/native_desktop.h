#pragma once

#include "framework/geometry.h"
#include "framework/rgba_frame.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tindrel {

// A display in AppKit terms (points, origin bottom-left of the primary display, y up).
struct Screen {
    Rect frame;
    Rect visible_frame;
    EdgeInsets safe_area_insets;
    Rect auxiliary_top_left_area;
    Rect auxiliary_top_right_area;
};

enum class ImageScaling {
    None,        // pixels drawn 1:1
    AxesIndependently, // stretched to the panel
};

enum class NativeMouseEventKind { Down, Dragged, Up };

struct NativeMouseEvent {
    NativeMouseEventKind kind { NativeMouseEventKind::Down };
    Point location; // global AppKit coordinates
    Point location_in_window; // points from the panel's bottom-left corner, y up (AppKit's locationInWindow)
};

// Identifies one of the program's windows, as AppKit's windowNumber does; never 0.
using NativeWindowNumber = uint64_t;

struct NativeColor {
    double red { 0 };
    double green { 0 };
    double blue { 0 };
    double alpha { 1 };
    bool operator==(NativeColor const&) const = default;
};

// A borderless push button that fills a panel: the image drawn 1:1 and centred, the title centred over it.
struct NativeButton {
    RgbaFrame image;
    RgbaFrame pressed_image; // drawn instead while the button is held with the pointer on it
    std::string title; // UTF-8
    double font_size { 13 }; // points, bold system font
    NativeColor title_color;
    double title_baseline_offset { 0 }; // points the title is raised above its normal baseline
    bool operator==(NativeButton const&) const = default;
};

// A borderless, transparent, non-activating panel that shows one image. Like a non-opaque AppKit window, it takes
// mouse events only where it draws a pixel that is not fully transparent. Main thread only.
class NativePanel {
public:
    virtual ~NativePanel() = default;

    // Shows the image (and ends button mode). A frame whose byte count does not match its size is refused:
    // the panel keeps its previous image.
    virtual void set_image(RgbaFrame const& image, ImageScaling scaling) = 0;
    // Where the image is drawn inside the panel: points from the panel's bottom-left corner. Until it is set,
    // the image area is the whole panel and follows its size.
    virtual void set_content_frame(Rect frame_in_panel) = 0;
    // Makes the panel one push button; `on_press` runs on the main thread when a left press is released on it.
    virtual void set_button(NativeButton const& button, std::function<void()> on_press) = 0;
    virtual Rect frame() const = 0;
    virtual void set_frame(Rect frame) = 0;
    virtual void set_frame_top_left(Point top_left) = 0;
    virtual void order_front() = 0; // without activating the application
    virtual void order_out() = 0;
    virtual bool is_visible() const = 0;
    virtual void set_alpha(double alpha) = 0;
    virtual void set_ignores_mouse_events(bool ignores) = 0;
    virtual void set_level(int level) = 0;
    // Left-button presses, drags and releases on the panel; not delivered while the panel ignores mouse events.
    virtual void on_mouse(std::function<void(NativeMouseEvent const&)> handler) = 0;
    virtual NativeWindowNumber window_number() const = 0;
};

struct PanelConfig {
    Rect content_rect;
    int level { 25 };
    bool ignores_mouse_events { false };
    bool has_shadow { false };
};

using MouseMonitorId = uint64_t;

// The AppKit stand-in. Screens and panels are touched only on the main thread.
class NativeDesktop {
public:
    virtual ~NativeDesktop() = default;

    virtual bool is_main_thread() const = 0;

    // The system's screen list; the first is the primary display.
    virtual std::vector<Screen> screens() = 0;
    // The screen of the key window or the pointer; nothing without a display.
    virtual std::optional<Screen> main_screen() = 0;
    virtual Point mouse_location() = 0;

    virtual std::unique_ptr<NativePanel> create_panel(PanelConfig const& config) = 0;

    // Left, right or other mouse-down anywhere outside the program (global), and inside the program's own windows
    // before they receive it (local). Handlers run on the main thread.
    virtual MouseMonitorId add_global_mouse_down_monitor(std::function<void()> handler) = 0;
    virtual MouseMonitorId add_local_mouse_down_monitor(std::function<void()> handler) = 0;
    // A local monitor told which of the program's windows the press goes to (its window number).
    virtual MouseMonitorId add_local_mouse_down_monitor_with_window(std::function<void(NativeWindowNumber)> handler)
        = 0;
    virtual void remove_monitor(MouseMonitorId id) = 0;

    // The user's preferred languages, most preferred first (BCP 47 tags such as "zh-Hans-CN").
    virtual std::vector<std::string> preferred_languages() = 0;
};

} // namespace tindrel
