#include "timer/worker.h"

#include "data/pending_journal.h"
#include "framework/diagnostics.h"
#include "framework/text.h"
#include "framework/unreadable_file.h"
#include "framework/utf8.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace tindrel::timer {

namespace {

    bool is_break(TimerPhase phase) { return phase == TimerPhase::ShortBreak || phase == TimerPhase::LongBreak; }

    data::NewFocusSession finished_focus_session(TimerSnapshot const& focus, WallInstant now)
    {
        // The start is derived from the phase's own length, not from when it really began: pauses
        // and sleep inside the phase do not move it.
        WallInstant const started = now - std::chrono::seconds(focus.total_seconds);
        return data::NewFocusSession {
            .started_at = data::format_local_rfc3339(started),
            .ended_at = data::format_local_rfc3339(now),
            .duration_seconds = focus.total_seconds,
        };
    }

    // Called with the queue's lock held, so the file follows the queue's order of changes.
    void journal_pending_sessions(TimerWorkerServices const& services, std::deque<data::NewFocusSession> const& queue)
    {
        if (!services.pending_journal)
            return;
        if (auto written = data::write_pending_journal(*services.pending_journal, queue); !written)
            print_error_line_quoting("unsaved focus sessions are kept in memory only: {}", { written.error() });
    }

    void store_finished_focus_session(
        AppHandle& app, TimerState& state, TimerWorkerServices const& services, TimerSnapshot const& focus)
    {
        data::NewFocusSession session = finished_focus_session(focus, services.wall_now());
        auto stored = services.record_focus_session(app, session);
        if (stored)
            return;
        print_error_line_quoting("focus session recording failed; queued for retry: {}", { stored.error() });
        auto pending = state.pending.lock();
        // With the queue unusable there is nowhere to keep the session; it is dropped.
        if (pending.poisoned())
            return;
        pending->push_back(std::move(session));
        journal_pending_sessions(services, *pending);
    }

    bool should_notify(AppHandle& app, TimerWorkerServices const& services, TimerPhase next)
    {
        auto settings = services.load_notification_switches(app);
        if (!settings) {
            // The reason quotes the settings file, which may hold anything: one printable line of it.
            print_error_line_quoting("failed to load notification settings: {}", { settings.error() });
            return true;
        }
        if (is_break(next))
            return settings->focus_notifications_enabled;
        if (next == TimerPhase::Focus)
            return settings->break_notifications_enabled;
        return false;
    }

    bool has_pending_sessions(TimerState& state)
    {
        auto pending = state.pending.lock();
        return pending.poisoned() || !pending->empty();
    }

} // namespace

TimerWorkerServices system_timer_worker_clocks()
{
    TimerWorkerServices services;
    services.sleep = [](std::chrono::nanoseconds duration) { std::this_thread::sleep_for(duration); };
    services.wall_now = [] { return std::chrono::system_clock::now(); };
    return services;
}

void retry_pending_focus_sessions(AppHandle& app, TimerState& state, TimerWorkerServices const& services)
{
    // The lock stays held through the stores so the queue keeps its order.
    auto pending = state.pending.lock();
    if (pending.poisoned()) {
        print_error_line("pending focus session queue is unavailable");
        return;
    }
    std::deque<data::NewFocusSession> queued = std::move(*pending);
    pending->clear();
    // A queued session may be stored already: a run that stored it could have ended before it rewrote the journal,
    // or a store may have failed after its write. The store that looks first keeps it to one row.
    auto const& store = services.record_journaled_focus_session ? services.record_journaled_focus_session
                                                                : services.record_focus_session;
    std::deque<data::NewFocusSession> kept;
    for (auto& session : queued) {
        auto stored = store(app, session);
        if (stored)
            continue;
        print_error_line_quoting("pending focus session retry failed: {}", { stored.error() });
        kept.push_back(std::move(session));
    }
    bool const stored_some = kept.size() != queued.size();
    *pending = std::move(kept);
    if (stored_some)
        journal_pending_sessions(services, *pending);
}

bool replay_pending_journal(AppHandle& app, TimerState& state, TimerWorkerServices const& services)
{
    if (!services.pending_journal)
        return true;
    auto const& path = *services.pending_journal;
    data::remove_stale_pending_journal_temporaries(path);
    auto journal = data::read_pending_journal(path);
    if (!journal) {
        auto aside = framework::keep_unreadable_file_aside("pending focus session journal", path, journal.error());
        if (!aside) {
            print_error_line_quoting("pending focus session journal {} is unreadable ({}) and could not be moved "
                                     "aside ({}): it stays as it is, and unsaved sessions are kept in memory only",
                { path.string(), journal.error(), aside.error() });
            return false;
        }
        return true;
    }
    if (journal->empty())
        return true;

    std::deque<data::NewFocusSession> kept;
    for (auto& session : *journal) {
        auto stored = services.record_journaled_focus_session(app, session);
        if (stored)
            continue;
        print_error_line_quoting("pending focus session retry failed: {}", { stored.error() });
        kept.push_back(std::move(session));
    }
    auto pending = state.pending.lock();
    if (pending.poisoned()) {
        // The journal still lists every session; a later run replays them.
        print_error_line("pending focus session queue is unavailable");
        return false;
    }
    // The journal's sessions ended before anything this run queued.
    pending->insert(pending->begin(), kept.begin(), kept.end());
    if (kept.size() != journal->size())
        journal_pending_sessions(services, *pending);
    return true;
}

void run_timer_worker_pass(AppHandle& app, TimerWorkerServices const& services)
{
    services.sleep(std::chrono::seconds(1));
    TimerState& state = app.timer_state();
    retry_pending_focus_sessions(app, state, services);

    std::optional<TimerSnapshot> previous;
    std::optional<std::string> emit_error;
    auto advanced = advance_state_and_emit(state, previous, emit_error, app);
    if (emit_error)
        print_error_line_quoting("timer tick event failed: {}", { *emit_error });
    // A poisoned engine or clock ends the pass quietly; the next pass tries again.
    if (!advanced || !*advanced || !previous)
        return;
    TimerSnapshot const& after = **advanced;
    if (previous->phase == after.phase)
        return;

    if (previous->phase == TimerPhase::Focus && is_break(after.phase))
        store_finished_focus_session(app, state, services, *previous);

    if (should_notify(app, services, after.phase)) {
        auto notified = services.notify_phase_change(app, after);
        if (!notified)
            print_error_line_quoting("timer notification failed: {}", { notified.error() });
    }

    // Listeners only refresh on this event; a lost one is not worth a message.
    (void)app.emit_all(TIMER_PHASE_CHANGED_EVENT, to_json(after));
}

void run_timer_worker(AppHandle& app, TimerWorkerServices const& given)
{
    TimerState& state = app.timer_state();
    TimerWorkerServices services = given;
    if (!replay_pending_journal(app, state, services))
        services.pending_journal.reset();
    for (;;) {
        // A start between the test and the wait is not missed: the wait returns when the flag is set already.
        if (!state.is_running() && !has_pending_sessions(state))
            state.wait_until_running();
        try {
            run_timer_worker_pass(app, services);
        } catch (std::exception const& error) {
            // A failing callee must not stop the timer for the rest of the process.
            print_error_line_quoting("timer worker pass failed: {}", { error.what() });
        }
    }
}

void spawn_timer_worker(AppHandlePtr app, TimerWorkerServices services)
{
    spawn_detached_thread([app = std::move(app), services = std::move(services)] { run_timer_worker(*app, services); });
}

} // namespace tindrel::timer
