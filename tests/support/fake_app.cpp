/*
 * Backs the application handle with memory and a temporary folder, so that a test drives it step
 * by step. The emit calls all go through record_event into one ordered list, while posted and
 * delayed tasks wait in two separate queues until the test runs them. Setting a failure flag makes
 * the matching calls return an error before they record or change anything. Windows are looked up
 * by label, and monitors come from a plain list the test fills.
 */
#include "support/fake_app.h"

#include <atomic>
#include <unistd.h>

namespace tindrel::testing {

namespace {

// The process id separates test programs running at once and the counter separates calls within
// one: process 42 gets folders ending in 42-0, then 42-1.
std::filesystem::path fresh_temporary_root()
{
    static std::atomic<int> counter { 0 };
    auto path = std::filesystem::temp_directory_path()
        / ("tindrel-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Process ids are reused, so a folder left by an earlier run may still hold files.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

} // namespace

FakeApp::FakeApp(timer::MonotonicNow now)
    : root(fresh_temporary_root())
    , m_timer_state(std::move(now))
{
}

FakeApp::~FakeApp()
{
    // With an error_code the removal reports failure instead of throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

Result<void> FakeApp::record_event(std::string target, std::string_view event, Json const& payload, bool latest_only)
{
    if (fail_emit)
        return Err("event channel closed");
    std::lock_guard lock(m_thread_mutex);
    events.push_back({ std::move(target), std::string(event), payload, latest_only });
    // The hook runs with the mutex held, so other threads that emit or post wait until it returns.
    if (on_event)
        on_event(events.back());
    return {};
}

Result<void> FakeApp::emit_all(std::string_view event, Json const& payload)
{
    return record_event({}, event, payload, false);
}

Result<void> FakeApp::emit_all_latest(std::string_view event, Json const& payload)
{
    return record_event({}, event, payload, true);
}

Result<void> FakeApp::emit_to(std::string_view label, std::string_view event, Json const& payload)
{
    return record_event(std::string(label), event, payload, false);
}

Result<void> FakeApp::post(std::function<void()> task)
{
    if (fail_post)
        return Err("event loop is gone");
    std::lock_guard lock(m_thread_mutex);
    posted.push_back(std::move(task));
    return {};
}

Result<void> FakeApp::post_after(std::chrono::nanoseconds delay, std::function<void()> task)
{
    if (fail_post)
        return Err("event loop is gone");
    std::lock_guard lock(m_thread_mutex);
    // The delay is only stored. Tasks keep their posting order, so one posted with 5 s runs before
    // a later one with 1 s.
    delayed.push_back({ delay, std::move(task) });
    return {};
}

std::optional<std::chrono::nanoseconds> FakeApp::run_next_delayed()
{
    DelayedTask next;
    {
        std::lock_guard lock(m_thread_mutex);
        if (delayed.empty())
            return std::nullopt;
        next = std::move(delayed.front());
        delayed.pop_front();
    }
    // The task is already off the queue and the lock released, so it may post again and workers
    // aren't blocked while it runs.
    next.task();
    return next.delay;
}

size_t FakeApp::run_posted()
{
    size_t ran = 0;
    // The lock is taken afresh for each task, which lets a running task add to the queue. A task
    // that always posts itself again would keep this loop from ending.
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(m_thread_mutex);
            if (posted.empty())
                break;
            task = std::move(posted.front());
            posted.pop_front();
        }
        task();
        ++ran;
    }
    return ran;
}

Result<std::filesystem::path> FakeApp::app_data_dir() { return root / "data" / "com.tindrel.desktop"; }

Result<std::filesystem::path> FakeApp::app_config_dir() { return root / "config" / "com.tindrel.desktop"; }

std::shared_ptr<Window> FakeApp::window(std::string_view label) { return fake_window(label); }

std::shared_ptr<FakeWindow> FakeApp::fake_window(std::string_view label)
{
    auto found = windows.find(label);
    return found == windows.end() ? nullptr : found->second;
}

std::shared_ptr<FakeWindow> FakeApp::add_window(std::string label)
{
    WindowConfig config;
    config.label = label;
    auto window = std::make_shared<FakeWindow>(config);
    windows[label] = window;
    return window;
}

Result<std::shared_ptr<Window>> FakeApp::create_window(WindowConfig const& config)
{
    if (fail_create_window)
        return Err("window could not be created");
    auto window = std::make_shared<FakeWindow>(config);
    // A repeated label replaces the map entry; whoever still holds the earlier window keeps that
    // one alive.
    windows[config.label] = window;
    return window;
}

std::shared_ptr<Tray> FakeApp::tray(std::string_view id)
{
    if (!has_tray || id != "tindrel-tray")
        return nullptr;
    return fake_tray;
}

Result<std::optional<Monitor>> FakeApp::monitor_from_point(double x, double y)
{
    if (fail_monitor_queries)
        return Err("monitor query failed");
    for (auto const& monitor : monitors) {
        // The right and bottom edges are excluded: with two 1440-wide monitors side by side from
        // 0, x = 1440 belongs to the second alone.
        if (x >= monitor.x && x < monitor.x + monitor.width && y >= monitor.y && y < monitor.y + monitor.height)
            return std::optional<Monitor>(monitor);
    }
    // A point on no monitor is a success with an empty value, distinct from a failed query.
    return std::optional<Monitor> {};
}

Result<std::optional<Monitor>> FakeApp::primary_monitor()
{
    if (fail_monitor_queries)
        return Err("monitor query failed");
    if (monitors.empty())
        return std::optional<Monitor> {};
    return std::optional<Monitor>(monitors.front());
}

Result<void> FakeApp::register_launch_at_login()
{
    if (fail_launch_at_login)
        return Err("autostart entry could not be written");
    ++launch_at_login_registrations;
    return {};
}

Result<void> FakeApp::set_accessory_policy()
{
    ++accessory_policy_requests;
    return {};
}

std::vector<RecordedEvent> FakeApp::events_named(std::string_view name) const
{
    std::vector<RecordedEvent> found;
    for (auto const& event : events) {
        if (event.name == name)
            found.push_back(event);
    }
    return found;
}

} // namespace tindrel::testing
