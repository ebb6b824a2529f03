// The start-up workers share the timer, the settings file and the pet statics with the main thread.
// This runs their passes on real threads while the main thread changes the timer, the display mode and the
// settings, steps the tray pet and runs the posted steps, so that a thread-sanitizer build sees every shared
// path at once.
#include "support/desktop_pet_fixture.h"
#include "timer/commands.h"
#include "timer/worker.h"
#include "window/notch/display_mode.h"
#include "window/pet/pet.h"
#include "window/settings/settings_save.h"
#include "window/settings/settings_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace tindrel::app {
namespace {

using namespace std::chrono_literals;

class WorkersConcurrency : public testing::DesktopPetTest {
public:
    void SetUp() override
    {
        reset();
        // Every read of the monotonic clock moves it 7 s on, so the one-minute phases end while the
        // workers run, whichever thread reads it.
        app = testing::FakeApp::create(
            [this] { return timer::MonotonicInstant {} + std::chrono::milliseconds(m_clock_ms.fetch_add(7'000)); });
        window::desktop_pet::quick_action_dismissal_starter() = [](AppHandlePtr, uint64_t) {};
    }

    std::atomic<int64_t> m_clock_ms { 0 };
};

TEST_F(WorkersConcurrency, workers_and_main_thread_share_timer_settings_and_pets_without_races)
{
    window::settings::AppSettings one_minute;
    one_minute.focus_minutes = 1;
    one_minute.short_break_minutes = 1;
    one_minute.long_break_minutes = 1;
    ASSERT_TRUE(window::settings::settings_save(*app, app->timer_state(), one_minute));

    std::mutex stored_mutex;
    std::vector<data::NewFocusSession> stored;
    timer::TimerWorkerServices services;
    services.sleep = [](std::chrono::nanoseconds) {};
    services.wall_now = [] { return std::chrono::system_clock::now(); };
    services.record_focus_session = [&](AppHandle&, data::NewFocusSession const& session) -> Result<void> {
        std::lock_guard lock(stored_mutex);
        stored.push_back(session);
        return {};
    };
    services.load_notification_switches = window::settings::load_notification_switches;
    services.notify_phase_change = [](AppHandle&, timer::TimerSnapshot const&) -> Result<void> { return {}; };

    ASSERT_TRUE(timer::timer_start(*app, app->timer_state()));

    window::desktop_pet::PetWorkerClock const pet_clock { window::pet::wall_clock_ms, [](std::chrono::nanoseconds) {} };
    AppHandlePtr const shared = app;
    constexpr int PASSES = 150;
    std::atomic<int> running { 3 };
    std::vector<std::thread> workers;
    workers.emplace_back([&] {
        for (int i = 0; i < PASSES; ++i)
            timer::run_timer_worker_pass(*shared, services);
        --running;
    });
    workers.emplace_back([&] {
        for (int i = 0; i < PASSES; ++i) {
            window::desktop_pet::native_desktop_pet_worker_pass(*shared, pet_clock);
            window::desktop_pet::native_desktop_pet_follow_poll(*shared);
        }
        --running;
    });
    workers.emplace_back([&] {
        for (int i = 0; i < PASSES; ++i) {
            window::desktop_lawn::native_desktop_lawn_worker_pass(*shared, pet_clock);
            window::desktop_lawn::native_desktop_lawn_hover_poll(*shared);
        }
        --running;
    });
    window::pet::SettingsReader const read_settings
        = [](AppHandle& a) { return window::settings::load_app_settings(a); };

    window::settings::DisplayMode const modes[] = { window::settings::DisplayMode::Desktop,
        window::settings::DisplayMode::Lawn, window::settings::DisplayMode::MenuBar };
    for (int round = 0; running.load() > 0; ++round) {
        // Started again only once a phase has run out: every change restarts the second being counted.
        if (auto now = timer::timer_get_state(app->timer_state()); now && !now->is_running)
            (void)timer::timer_start(*app, app->timer_state());
        (void)window::notch::apply_display_mode(*app, modes[round % 3]);
        window::desktop_pet::set_native_desktop_pet_follow(*app, round % 2 == 0);
        if (round % 5 == 0) {
            window::settings::AppSettings changed = one_minute;
            changed.display_mode = modes[(round / 5) % 3];
            changed.pet_speed = static_cast<uint32_t>(round % 100);
            (void)window::settings::settings_save(*app, app->timer_state(), changed);
        }
        (void)window::pet::menu_bar_pet_pass(*app, read_settings, window::pet::wall_clock_ms());
        app->run_posted();
    }
    for (auto& worker : workers)
        worker.join();
    app->run_posted();

    // The timer ran through whole phases and every finished focus phase was handed to the store once.
    EXPECT_FALSE(app->events_named(timer::TIMER_PHASE_CHANGED_EVENT).empty());
    std::lock_guard lock(stored_mutex);
    EXPECT_FALSE(stored.empty());
}

} // namespace
} // namespace tindrel::app
