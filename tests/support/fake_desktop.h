#pragma once

#include "framework/native_desktop.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tindrel::testing {

// A panel that records what was done to it.
class FakePanel final : public NativePanel {
public:
    explicit FakePanel(PanelConfig config, NativeWindowNumber number = 1)
        : config(config)
        , m_frame(config.content_rect)
        , ignores_mouse(config.ignores_mouse_events)
        , level(config.level)
        , number(number)
    {
    }

    void set_image(RgbaFrame const& frame, ImageScaling how) override
    {
        image = frame;
        scaling = how;
        button.reset();
        button_handler = nullptr;
        ++image_updates;
    }
    void set_content_frame(Rect frame_in_panel) override { content_frame = frame_in_panel; }
    void set_button(NativeButton const& shown, std::function<void()> on_press) override
    {
        button = shown;
        button_handler = std::move(on_press);
        ++button_updates;
    }
    Rect frame() const override { return m_frame; }
    void set_frame(Rect frame) override { m_frame = frame; }
    void set_frame_top_left(Point top_left) override
    {
        m_frame.x = top_left.x;
        m_frame.y = top_left.y - m_frame.height;
        top_left_moves.push_back(top_left);
    }
    void order_front() override { visible = true; }
    void order_out() override { visible = false; }
    bool is_visible() const override { return visible; }
    void set_alpha(double value) override { alpha = value; }
    void set_ignores_mouse_events(bool ignores) override { ignores_mouse = ignores; }
    void set_level(int value) override { level = value; }
    void on_mouse(std::function<void(NativeMouseEvent const&)> handler) override { mouse_handler = std::move(handler); }
    NativeWindowNumber window_number() const override { return number; }

    // Delivers a mouse event as the windowing system would.
    void send_mouse(NativeMouseEvent const& event)
    {
        if (mouse_handler && !ignores_mouse)
            mouse_handler(event);
    }
    // The same with the location in the panel worked out from the panel's current frame.
    void send_mouse_at(NativeMouseEventKind kind, Point global)
    {
        send_mouse({ kind, global, { global.x - m_frame.x, global.y - m_frame.y } });
    }
    // A left click released on the button, as the windowing system would deliver it.
    void press_button()
    {
        if (button_handler && !ignores_mouse && visible)
            button_handler();
    }

    PanelConfig config;
    Rect m_frame;
    RgbaFrame image;
    ImageScaling scaling { ImageScaling::None };
    int image_updates { 0 };
    std::optional<Rect> content_frame;
    std::optional<NativeButton> button;
    std::function<void()> button_handler;
    int button_updates { 0 };
    std::vector<Point> top_left_moves;
    bool visible { false };
    double alpha { 1.0 };
    bool ignores_mouse { false };
    int level { 0 };
    std::function<void(NativeMouseEvent const&)> mouse_handler;
    NativeWindowNumber number;
};

// The AppKit stand-in for tests: screens, pointer and languages are plain fields.
class FakeDesktop final : public NativeDesktop {
public:
    bool is_main_thread() const override { return main_thread; }
    std::vector<Screen> screens() override { return screen_list; }
    std::optional<Screen> main_screen() override
    {
        if (screen_list.empty())
            return std::nullopt;
        return screen_list.front();
    }
    Point mouse_location() override { return pointer; }

    std::unique_ptr<NativePanel> create_panel(PanelConfig const& config) override
    {
        auto panel = std::make_unique<FakePanel>(config, ++m_next_window);
        panels.push_back(panel.get());
        return panel;
    }

    MouseMonitorId add_global_mouse_down_monitor(std::function<void()> handler) override
    {
        global_monitors[++m_next_monitor] = std::move(handler);
        return m_next_monitor;
    }
    MouseMonitorId add_local_mouse_down_monitor(std::function<void()> handler) override
    {
        local_monitors[++m_next_monitor] = std::move(handler);
        return m_next_monitor;
    }
    MouseMonitorId add_local_mouse_down_monitor_with_window(std::function<void(NativeWindowNumber)> handler) override
    {
        local_window_monitors[++m_next_monitor] = std::move(handler);
        return m_next_monitor;
    }
    void remove_monitor(MouseMonitorId id) override
    {
        global_monitors.erase(id);
        local_monitors.erase(id);
        local_window_monitors.erase(id);
    }

    std::vector<std::string> preferred_languages() override { return languages; }

    // A press outside every panel of the program, or inside one of its windows.
    void press_outside()
    {
        auto monitors = global_monitors;
        for (auto& [id, handler] : monitors)
            handler();
    }
    // `window` is the window number of the program's window pressed (a panel's, or any other non-zero number).
    void press_inside(NativeWindowNumber window = WEB_VIEW_WINDOW)
    {
        auto monitors = local_monitors;
        for (auto& [id, handler] : monitors)
            handler();
        auto window_monitors = local_window_monitors;
        for (auto& [id, handler] : window_monitors)
            handler(window);
    }

    static Screen screen(Rect frame, Rect visible)
    {
        Screen s;
        s.frame = frame;
        s.visible_frame = visible;
        return s;
    }

    bool main_thread { true };
    std::vector<Screen> screen_list { screen({ 0, 0, 1440, 900 }, { 0, 0, 1440, 875 }) };
    Point pointer { 720, 450 };
    std::vector<std::string> languages { "en-US" };
    std::vector<FakePanel*> panels; // owned by the code under test
    std::map<MouseMonitorId, std::function<void()>> global_monitors;
    std::map<MouseMonitorId, std::function<void()>> local_monitors;
    std::map<MouseMonitorId, std::function<void(NativeWindowNumber)>> local_window_monitors;

    // The window number press_inside() uses for a window that is not a panel.
    static constexpr NativeWindowNumber WEB_VIEW_WINDOW { 1'000'000 };

private:
    MouseMonitorId m_next_monitor { 0 };
    NativeWindowNumber m_next_window { 0 };
};

} // namespace tindrel::testing
