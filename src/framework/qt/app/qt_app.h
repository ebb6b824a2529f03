#pragma once

// The application handle on Qt: builds the tray, the windows and the web profile, and routes events and requests.
// Uses every other Qt folder; the program hands it the state it manages and the commands its pages call.

#include "context/app_context.h"
#include "framework/app_handle.h"
#include "framework/autostart.h"
#include "framework/page_requests.h"
#include "framework/qt/tray/qt_tray.h"
#include "framework/qt/windows/launch_feedback.h"
#include "framework/qt/windows/qt_desktop.h"
#include "framework/qt/windows/web_window.h"
#include "framework/updater/updater.h"

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class QWebEngineProfile;

namespace tindrel::framework {

class SchemeHandler;

// What the program hands the framework at start: the state it keeps for the whole run, which the program's own
// layers define and the handle only passes around, and the commands its pages call by name.
struct ProgramParts {
    std::shared_ptr<timer::TimerState> timer_state;
    std::shared_ptr<window::update::UpdateRequestState> update_request_state;
    std::shared_ptr<PageCommands const> commands;
};

// The application handle on Qt. Create it on the main thread once the QApplication exists.
class QtApp final : public AppHandle {
public:
    static std::shared_ptr<QtApp> create(context::AppContext context, ProgramParts parts);
    ~QtApp() override;

    Result<void> emit_all(std::string_view event, Json const& payload) override;
    Result<void> emit_to(std::string_view label, std::string_view event, Json const& payload) override;
    Result<void> emit_all_latest(std::string_view event, Json const& payload) override;
    Result<void> post(std::function<void()> task) override;
    Result<void> post_after(std::chrono::nanoseconds delay, std::function<void()> task) override;
    bool is_main_thread() const override;
    timer::TimerState& timer_state() override { return *m_timer_state; }
    window::update::UpdateRequestState& update_request_state() override { return *m_update_state; }
    Result<std::filesystem::path> app_data_dir() override;
    Result<std::filesystem::path> app_config_dir() override;
    std::shared_ptr<Window> window(std::string_view label) override;
    Result<std::shared_ptr<Window>> create_window(WindowConfig const& config) override;
    std::shared_ptr<Tray> tray(std::string_view id) override;
    Result<std::optional<Monitor>> monitor_from_point(double physical_x, double physical_y) override;
    Result<std::optional<Monitor>> primary_monitor() override;
    Result<void> register_launch_at_login() override;
    Result<void> set_accessory_policy() override;
    NativeDesktop& native_desktop() override { return m_desktop; }
    void exit(int status) override;

    context::AppContext const& context() const { return m_context; }

    // Creates the windows of the table marked for creation at start, all hidden.
    Result<void> create_start_windows();

private:
    struct PendingEvent {
        std::optional<std::string> target; // nothing for every window
        QString name;
        QString payload;
        bool latest_only { false };
    };

    QtApp(context::AppContext context, ProgramParts parts);
    Result<std::shared_ptr<QtWindow>> make_window(WindowConfig const& config, bool transparent_background);
    Result<void> queue_event(
        std::optional<std::string> target, std::string_view event, Json const& payload, bool latest_only = false);
    void deliver_events();
    // Whether a window was asked to show and still waits for its page.
    bool window_show_pending();

    context::AppContext m_context;
    std::shared_ptr<timer::TimerState> m_timer_state;
    std::shared_ptr<window::update::UpdateRequestState> m_update_state;
    QtDesktop m_desktop;
    std::shared_ptr<QtTray> m_tray; // nothing when the desktop has no tray
    std::unique_ptr<LaunchFeedback> m_launch_feedback;
    QWebEngineProfile* m_profile { nullptr };
    SchemeHandler* m_scheme { nullptr };
    PageRequests m_requests;
    std::unique_ptr<Updater> m_updater;
    std::optional<Autostart> m_autostart; // main thread only
    std::thread::id m_main_thread;
    std::atomic<bool> m_loop_alive { true };

    std::mutex m_windows_mutex;
    std::map<std::string, std::shared_ptr<QtWindow>, std::less<>> m_windows;

    // Events from every thread wait here and reach the pages in the order they were emitted.
    std::mutex m_events_mutex;
    std::deque<PendingEvent> m_events;
    bool m_delivery_scheduled { false };
};

} // namespace tindrel::framework
