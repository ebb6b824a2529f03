#pragma once

#include "framework/app_handle.h"
#include "support/fake_desktop.h"
#include "timer/commands.h"
#include "window/update/update_request_state.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tindrel::testing {

// One recorded event: `target` is empty for a broadcast to every window.
struct RecordedEvent {
    std::string target;
    std::string name;
    Json payload;
    bool latest_only { false };
};

class FakeWindow final : public Window {
public:
    explicit FakeWindow(WindowConfig config)
        : config(std::move(config))
        , visible(this->config.visible)
    {
    }

    std::string const& label() const override { return config.label; }
    Result<void> show() override
    {
        return record("show", [&] { visible = true; });
    }
    Result<void> hide() override
    {
        return record("hide", [&] { visible = false; });
    }
    Result<void> set_focus() override
    {
        return record("focus", [&] { focused = true; });
    }
    Result<bool> is_visible() override
    {
        if (fail_queries)
            return Err("window query failed");
        return visible;
    }
    Result<void> set_position(Point p) override
    {
        return record("position", [&] { position = p; });
    }
    Result<void> set_size(Size s) override
    {
        return record("size", [&] { config.inner_size = s; });
    }
    Result<void> set_always_on_top(bool on) override
    {
        return record("always_on_top", [&] { always_on_top = on; });
    }
    Result<void> set_title(std::string const& title) override
    {
        return record("title", [&] { config.title = title; });
    }
    void on_window_event(std::function<void(WindowEvent&)> handler) override { handlers.push_back(std::move(handler)); }
    Result<void> set_standalone(bool on) override
    {
        return record(on ? "standalone" : "popover_look", [&] { standalone = on; });
    }
    bool is_standalone() const override { return standalone; }
    Result<void> load_page() override
    {
        return record("load_page", [&] { page_loaded = true; });
    }

    std::optional<Rect> native_frame() override { return native; }
    std::optional<uint64_t> native_window_number() override { return number; }
    void set_native_top_left(Point top_left) override
    {
        calls.push_back("native_top_left");
        if (native) {
            native->x = top_left.x;
            native->y = top_left.y - native->height;
        }
    }

    // Records "fit" only when the frame changes size; the frame keeps its top-left corner.
    std::optional<Rect> fit_native_frame(Size max) override
    {
        if (!native)
            return std::nullopt;
        if (!own_native_size)
            own_native_size = Size { native->width, native->height };
        Size const fitted { std::min(own_native_size->width, max.width),
            std::min(own_native_size->height, max.height) };
        if (fitted.width != native->width || fitted.height != native->height) {
            calls.push_back("fit");
            double const top = native->y + native->height;
            *native = Rect { native->x, top - fitted.height, fitted.width, fitted.height };
        }
        return native;
    }

    // Delivers a window event to every handler; answers whether a close was prevented.
    bool send(WindowEventKind kind)
    {
        WindowEvent event { kind };
        for (auto& handler : handlers)
            handler(event);
        return event.close_prevented;
    }

    WindowConfig config;
    bool visible { false };
    bool focused { false };
    bool always_on_top { false };
    bool standalone { false };
    bool page_loaded { false };
    std::optional<Point> position;
    std::optional<Rect> native;
    std::optional<uint64_t> number; // the native window's number, where it has one
    std::optional<Size> own_native_size; // the native frame's size before any fit
    bool fail_operations { false };
    bool fail_queries { false };
    std::vector<std::string> calls;
    std::vector<std::function<void(WindowEvent&)>> handlers;

private:
    template <typename Fn> Result<void> record(char const* call, Fn&& apply)
    {
        calls.emplace_back(call);
        if (fail_operations)
            return Err(std::string("window ") + call + " failed");
        apply();
        return {};
    }
};

class FakeTray final : public Tray {
public:
    Result<void> set_icon(RgbaFrame const& frame) override
    {
        if (fail || fail_icon)
            return Err("tray icon failed");
        icons.push_back(frame);
        return {};
    }
    Result<void> set_title(std::optional<std::string> const& value) override
    {
        if (fail)
            return Err("tray title failed");
        titles.push_back(value);
        return {};
    }
    Result<void> set_menu(std::vector<MenuItem> const& items) override
    {
        if (fail)
            return Err("tray menu failed");
        menu = items;
        return {};
    }
    void on_menu_event(std::function<void(std::string const&)> handler) override { menu_handler = std::move(handler); }
    void on_tray_event(std::function<void(TrayEvent const&)> handler) override { tray_handler = std::move(handler); }
    void set_look(TrayLook look) override { looks.push_back(std::move(look)); }
    TrayHost host() const override { return current_host; }
    void on_host_changed(std::function<void(TrayHost)> handler) override { host_handler = std::move(handler); }
    std::optional<TrayEvent> icon_position() const override { return position; }

    // A tray appears or goes, as the desktop would report it.
    void change_host(TrayHost host)
    {
        current_host = host;
        if (host_handler)
            host_handler(host);
    }

    bool fail { false };
    bool fail_icon { false }; // only the icon fails
    std::optional<TrayEvent> position; // where the tray knows its icon to be
    std::vector<RgbaFrame> icons;
    std::vector<std::optional<std::string>> titles;
    std::vector<MenuItem> menu;
    std::function<void(std::string const&)> menu_handler;
    std::function<void(TrayEvent const&)> tray_handler;
    std::vector<TrayLook> looks;
    TrayHost current_host { TrayHost::Xembed };
    std::function<void(TrayHost)> host_handler;
};

// The application handle for tests: records events in order, queues posted tasks until
// run_posted(), and keeps its data and configuration directories in a temporary folder.
class FakeApp final : public AppHandle {
public:
    explicit FakeApp(timer::MonotonicNow now = timer::system_monotonic_now());
    ~FakeApp() override;

    static std::shared_ptr<FakeApp> create(timer::MonotonicNow now = timer::system_monotonic_now())
    {
        return std::make_shared<FakeApp>(std::move(now));
    }

    Result<void> emit_all(std::string_view event, Json const& payload) override;
    Result<void> emit_to(std::string_view label, std::string_view event, Json const& payload) override;
    Result<void> emit_all_latest(std::string_view event, Json const& payload) override;
    Result<void> post(std::function<void()> task) override;
    Result<void> post_after(std::chrono::nanoseconds delay, std::function<void()> task) override;
    bool is_main_thread() const override { return desktop.main_thread; }
    timer::TimerState& timer_state() override { return m_timer_state; }
    window::update::UpdateRequestState& update_request_state() override { return m_update_state; }
    Result<std::filesystem::path> app_data_dir() override;
    Result<std::filesystem::path> app_config_dir() override;
    std::shared_ptr<Window> window(std::string_view label) override;
    Result<std::shared_ptr<Window>> create_window(WindowConfig const& config) override;
    std::shared_ptr<Tray> tray(std::string_view id) override;
    Result<std::optional<Monitor>> monitor_from_point(double x, double y) override;
    Result<std::optional<Monitor>> primary_monitor() override;
    Result<void> register_launch_at_login() override;
    Result<void> set_accessory_policy() override;
    NativeDesktop& native_desktop() override { return desktop; }
    void exit(int status) override { exit_status = status; }

    // Runs queued tasks, including those they post, until none is left; answers how many ran.
    size_t run_posted();
    // Runs the oldest task posted with a delay, as if its time had come; answers that delay, or nothing
    // when no such task waits.
    std::optional<std::chrono::nanoseconds> run_next_delayed();

    std::vector<RecordedEvent> events_named(std::string_view name) const;
    std::shared_ptr<FakeWindow> add_window(std::string label);
    std::shared_ptr<FakeWindow> fake_window(std::string_view label);

    std::vector<RecordedEvent> events;
    std::deque<std::function<void()>> posted;
    struct DelayedTask {
        std::chrono::nanoseconds delay;
        std::function<void()> task;
    };
    std::deque<DelayedTask> delayed;
    bool fail_emit { false };
    bool fail_post { false };
    bool fail_create_window { false };
    bool fail_launch_at_login { false };
    bool fail_monitor_queries { false };
    std::optional<int> exit_status;
    int launch_at_login_registrations { 0 };
    int accessory_policy_requests { 0 };
    std::filesystem::path root;
    std::map<std::string, std::shared_ptr<FakeWindow>, std::less<>> windows;
    std::shared_ptr<FakeTray> fake_tray { std::make_shared<FakeTray>() };
    bool has_tray { true };
    std::vector<Monitor> monitors;
    FakeDesktop desktop;
    // Called with every event as it is recorded, for tests that look at state at emit time.
    std::function<void(RecordedEvent const&)> on_event;

private:
    Result<void> record_event(std::string target, std::string_view event, Json const& payload, bool latest_only);

    // Workers record events and post tasks while the test's thread runs them: both go through this.
    // Recursive, because an `on_event` hook may emit again.
    std::recursive_mutex m_thread_mutex;
    timer::TimerState m_timer_state;
    window::update::UpdateRequestState m_update_state;
};

} // namespace tindrel::testing
