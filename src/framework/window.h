#pragma once

#include "framework/geometry.h"
#include "framework/result.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tindrel {

enum class WindowEventKind {
    CloseRequested,
    Focused,
    Unfocused,
    // Escape was pressed in a window whose config has `reports_escape`; its page does not see that key.
    EscapePressed,
};

struct WindowEvent {
    WindowEventKind kind;
    // Only meaningful for CloseRequested: a handler sets it to keep the window open.
    bool close_prevented { false };
};

// What a window built at run time (or from the window table) looks like.
struct WindowConfig {
    std::string label;
    std::string title;
    std::string url; // relative to the application's own scheme, e.g. "index.html?window=popover"
    Size inner_size;
    bool visible { false };
    bool resizable { false };
    bool decorations { true };
    bool transparent { false };
    bool always_on_top { false };
    bool skip_taskbar { false };
    bool focus { true };
    // The page has work to do while the window is hidden, so it loads with the window. Every other page loads
    // when its window first shows or is first sent an event of its own: a loaded page costs its process CPU on
    // every wake-up even while hidden.
    bool works_hidden { false };
    // Escape pressed in the window is reported as a window event instead of going to the page.
    bool reports_escape { false };
};

// A web-view window by label. Every operation runs on the main thread.
class Window {
public:
    virtual ~Window() = default;

    virtual std::string const& label() const = 0;
    virtual Result<void> show() = 0;
    virtual Result<void> hide() = 0;
    virtual Result<void> set_focus() = 0;
    virtual Result<bool> is_visible() = 0;
    // Logical points in the framework's top-down desktop coordinates.
    virtual Result<void> set_position(Point logical_top_left) = 0;
    virtual Result<void> set_size(Size logical) = 0;
    virtual Result<void> set_always_on_top(bool on_top) = 0;
    virtual Result<void> set_title(std::string const& title) = 0;
    virtual void on_window_event(std::function<void(WindowEvent&)> handler) = 0;
    // A standalone window is an ordinary one: title bar, taskbar entry, not kept on top. Switching back
    // restores the look it was built with.
    virtual Result<void> set_standalone(bool standalone) = 0;
    virtual bool is_standalone() const = 0;
    // Loads the page now when it has not loaded yet, for a page that must run before its window shows.
    virtual Result<void> load_page() = 0;

    // The native window's frame in AppKit coordinates, when the window has one.
    virtual std::optional<Rect> native_frame() = 0;
    virtual void set_native_top_left(Point appkit_top_left) = 0;
    // Keeps the native frame (decorations included) within `max` points, as a window server keeps a window on its
    // screen: a window larger than that is shrunk, one shrunk before gets back as much of its own size as fits.
    // Answers the frame after, when the window has one.
    virtual std::optional<Rect> fit_native_frame(Size max) = 0;

    // The number the desktop's local mouse-down monitors report for a press on this window; nothing where the
    // window has no native window.
    virtual std::optional<uint64_t> native_window_number() { return std::nullopt; }
};

} // namespace tindrel
