#pragma once

#include "framework/json.h"
#include "framework/monitor.h"
#include "framework/result.h"
#include "framework/tray.h"
#include "framework/window.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace tindrel {

namespace timer {
class TimerState;
}
namespace window::update {
class UpdateRequestState;
}
class NativeDesktop;

// The application handle: every framework service the program's own code uses.
// QtApp implements it on Qt; FakeApp in tests/support records what happens.
class AppHandle : public std::enable_shared_from_this<AppHandle> {
public:
    virtual ~AppHandle() = default;

    // Events to every window and listener, or to the window with one label.
    virtual Result<void> emit_all(std::string_view event, Json const& payload) = 0;
    virtual Result<void> emit_to(std::string_view label, std::string_view event, Json const& payload) = 0;
    // Like emit_all, for an event whose newest payload says all the earlier ones did: a hidden window gets only
    // the newest, just before its next other event or when it is shown.
    virtual Result<void> emit_all_latest(std::string_view event, Json const& payload) = 0;

    // Runs the task on the main thread, after the tasks posted before it. Fails once the loop is gone.
    virtual Result<void> post(std::function<void()> task) = 0;
    // Runs the task on the main thread once the delay has passed. Fails once the loop is gone.
    virtual Result<void> post_after(std::chrono::nanoseconds delay, std::function<void()> task) = 0;
    virtual bool is_main_thread() const = 0;

    // Managed state, present for the whole life of the program.
    virtual timer::TimerState& timer_state() = 0;
    virtual window::update::UpdateRequestState& update_request_state() = 0;

    // Path service for the identifier com.tindrel.desktop.
    virtual Result<std::filesystem::path> app_data_dir() = 0;
    virtual Result<std::filesystem::path> app_config_dir() = 0;

    // Windows by label; nullptr when no such window exists.
    virtual std::shared_ptr<Window> window(std::string_view label) = 0;
    virtual Result<std::shared_ptr<Window>> create_window(WindowConfig const& config) = 0;

    // The tray icon by id; nullptr when the desktop has no tray or the id is unknown.
    virtual std::shared_ptr<Tray> tray(std::string_view id) = 0;

    // Monitors in physical pixels; nothing when no monitor matches.
    virtual Result<std::optional<Monitor>> monitor_from_point(double physical_x, double physical_y) = 0;
    virtual Result<std::optional<Monitor>> primary_monitor() = 0;

    // Launch at login (XDG autostart) and the accessory policy (no taskbar entries).
    virtual Result<void> register_launch_at_login() = 0;
    virtual Result<void> set_accessory_policy() = 0;

    // The AppKit stand-in: screens, pointer, native panels, mouse monitors, languages.
    virtual NativeDesktop& native_desktop() = 0;

    virtual void exit(int status) = 0;
};

using AppHandlePtr = std::shared_ptr<AppHandle>;

} // namespace tindrel
