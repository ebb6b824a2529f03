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
};

// A borderless, transparent, non-activating panel that shows one image. Main thread only.
class NativePanel {
public:
    virtual ~NativePanel() = default;

    virtual void set_image(RgbaFrame const& image, ImageScaling scaling) = 0;
    virtual Rect frame() const = 0;
    virtual void set_frame(Rect frame) = 0;
    virtual void set_frame_top_left(Point top_left) = 0;
    virtual void order_front() = 0; // without activating the application
    virtual void order_out() = 0;
    virtual bool is_visible() const = 0;
    virtual void set_alpha(double alpha) = 0;
    virtual void set_ignores_mouse_events(bool ignores) = 0;
    virtual void set_level(int level) = 0;
    // Presses, drags and releases on the panel; not delivered while the panel ignores mouse events.
    virtual void on_mouse(std::function<void(NativeMouseEvent const&)> handler) = 0;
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

    // Mouse-down anywhere outside the program, and inside the program's own windows.
    virtual MouseMonitorId add_global_mouse_down_monitor(std::function<void()> handler) = 0;
    virtual MouseMonitorId add_local_mouse_down_monitor(std::function<void()> handler) = 0;
    virtual void remove_monitor(MouseMonitorId id) = 0;

    // The user's preferred languages, most preferred first (BCP 47 tags such as "zh-Hans-CN").
    virtual std::vector<std::string> preferred_languages() = 0;
};

} // namespace tindrel
