#pragma once

#include "data/new_focus_session.h"
#include "framework/app_handle.h"
#include "framework/guarded.h"
#include "framework/result.h"
#include "timer/clock.h"
#include "timer/engine.h"

#include <atomic>
#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace tindrel::timer {

inline constexpr std::string_view TIMER_TICK_EVENT = "timer:tick";

// The one shared timer of the process: engine, tick clock and the queue of unsaved sessions.
// Whoever needs engine and clock locks the engine first; `pending` is only ever locked alone.
class TimerState final {
public:
    explicit TimerState(MonotonicNow now = system_monotonic_now())
        : clock(now())
        , m_now(std::move(now))
    {
    }

    MonotonicInstant now() const { return m_now(); }

    // Whether the engine runs, copied out of it after every change so the worker can sleep on it while the
    // timer stands still instead of waking every second for nothing.
    void note_running(bool running)
    {
        m_running.store(running, std::memory_order_release);
        if (running)
            m_running.notify_all();
    }
    bool is_running() const { return m_running.load(std::memory_order_acquire); }
    void wait_until_running() const { m_running.wait(false, std::memory_order_acquire); }

    Guarded<TimerEngine> engine;
    Guarded<MonotonicInstant> clock;
    Guarded<std::deque<data::NewFocusSession>> pending;

private:
    MonotonicNow m_now;
    std::atomic<bool> m_running { false };
};

struct TimerConfig {
    uint32_t focus_seconds { 1500 };
    uint32_t short_break_seconds { 300 };
    uint32_t long_break_seconds { 900 };
    uint32_t long_break_interval { 4 };
};

// The quick-action bubble's action: 0 focus, 1 break, 2 pause; any other value acts as 1.
enum class TimerQuickAction : uint8_t {
    Focus = 0,
    Break = 1,
    Pause = 2,
};

using EngineTransition = std::function<void(TimerEngine&)>;

// Lock, change the engine, reset the tick clock, broadcast `timer:tick` while still locked.
Result<TimerSnapshot> mutate_and_emit(AppHandle& app, TimerState& state, EngineTransition const& transition);

Result<TimerSnapshot> timer_get_state(TimerState& state);
Result<TimerSnapshot> timer_start(AppHandle& app, TimerState& state);
Result<TimerSnapshot> timer_pause(AppHandle& app, TimerState& state);
Result<TimerSnapshot> timer_resume(AppHandle& app, TimerState& state);
Result<TimerSnapshot> timer_reset(AppHandle& app, TimerState& state);
Result<TimerSnapshot> timer_skip(AppHandle& app, TimerState& state);

Result<TimerSnapshot> apply_timer_config_and_emit(AppHandle& app, TimerState& state, TimerConfig config);
Result<TimerSnapshot> apply_managed_timer_quick_action(AppHandle& app, TimerQuickAction action);
Result<TimerSnapshot> current_managed_timer_snapshot(AppHandle& app);

// One worker step: advance a running timer by the whole seconds elapsed and broadcast it.
// Answers nothing when the timer is not running. `previous` receives the snapshot from before
// the advance; `emit_error` is overwritten on every running pass.
Result<std::optional<TimerSnapshot>> advance_state_and_emit(TimerState& state,
    std::optional<TimerSnapshot>& previous, std::optional<std::string>& emit_error, AppHandle& app);

} // namespace tindrel::timer
