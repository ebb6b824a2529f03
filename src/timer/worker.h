#pragma once

#include "data/new_focus_session.h"
#include "data/time_text.h"
#include "framework/app_handle.h"
#include "framework/result.h"
#include "timer/commands.h"
#include "timer/engine.h"
#include "timer/notification_switches.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

namespace tindrel::timer {

using WallInstant = std::chrono::system_clock::time_point;

inline constexpr std::string_view TIMER_PHASE_CHANGED_EVENT = "timer:phase-changed";

// What the worker calls out to. Start-up wires the session store, the settings store, the phase
// notification and the real clocks in; tests hand in fakes.
struct TimerWorkerServices {
    std::function<Result<void>(AppHandle&, data::NewFocusSession const&)> record_focus_session;
    std::function<Result<NotificationSwitches>(AppHandle&)> load_notification_switches;
    std::function<Result<void>(AppHandle&, TimerSnapshot const&)> notify_phase_change;
    std::function<void(std::chrono::nanoseconds)> sleep;
    std::function<WallInstant()> wall_now;
    // Where the queue of unsaved sessions is kept while it is not empty, so that it outlives the program;
    // without one the queue lives in memory only.
    std::optional<std::filesystem::path> pending_journal;
    // Stores a session read back from the journal or queued for a retry, unless it was stored already (before the
    // program ended, say). Without it the retries use `record_focus_session`.
    std::function<Result<void>(AppHandle&, data::NewFocusSession const&)> record_journaled_focus_session;
};

// The real sleep and wall clock; the three store and notification calls stay empty.
TimerWorkerServices system_timer_worker_clocks();

// Stores the sessions that an earlier run left in the journal; those that fail again join the queue. A journal
// that cannot be read is moved aside, with a message saying where. Answers false when it could not be moved,
// so that nothing writes over it.
bool replay_pending_journal(AppHandle& app, TimerState& state, TimerWorkerServices const& services);

// Stores the queued sessions again, oldest first, through the store that skips a session stored already; those that
// fail again stay queued in order.
void retry_pending_focus_sessions(AppHandle& app, TimerState& state, TimerWorkerServices const& services);

// One pass: sleep a second, retry the queue, advance the timer, and on a phase end store the
// finished focus phase, notify as the settings allow and broadcast `timer:phase-changed`.
void run_timer_worker_pass(AppHandle& app, TimerWorkerServices const& services);

// The journal replay, then the passes, forever. While the timer stands still and no session waits for a retry there is
// nothing to advance, so the loop sleeps until the timer runs; the tick clock is reset by every change anyway. A pass
// that throws a std::exception is reported and the next one runs.
[[noreturn]] void run_timer_worker(AppHandle& app, TimerWorkerServices const& services);

// Runs `run_timer_worker` on a detached thread that owns a copy of the handle.
void spawn_timer_worker(AppHandlePtr app, TimerWorkerServices services);

} // namespace tindrel::timer
