/*
 * Carries out timer operations on the shared TimerState and broadcasts the outcome as
 * `timer:tick`. Requested changes reach mutate_and_emit as a small transition;
 * advance_state_and_emit is the worker's step, which turns the time since the stored clock into
 * whole seconds for the engine. Both lock the engine before the clock, emit before either lock is
 * released, and copy the engine's running flag into the state for a waiting worker.
 */
#include "timer/commands.h"

namespace tindrel::timer {

namespace {

constexpr char const* ENGINE_UNAVAILABLE = "Timer state is unavailable";
constexpr char const* CLOCK_UNAVAILABLE = "Timer clock is unavailable";

std::string emit_failure(std::string const& error) { return "Failed to emit timer event: " + error; }

} // namespace

// An error does not undo the transition: once the engine has changed, a poisoned clock or a failed
// broadcast is reported while the new state stays.
Result<TimerSnapshot> mutate_and_emit(AppHandle& app, TimerState& state, EngineTransition const& transition)
{
    auto engine = state.engine.lock();
    if (engine.poisoned())
        return Err(ENGINE_UNAVAILABLE);
    transition(*engine);
    TimerSnapshot const snapshot = engine->snapshot();
    // Noted under the engine lock, so a slower thread cannot overwrite the flag with an older
    // value.
    state.note_running(engine->is_running);

    // Counting starts afresh from this change: time spent paused, and time since the last tick not
    // yet counted, is dropped.
    auto clock = state.clock.lock();
    if (clock.poisoned())
        return Err(CLOCK_UNAVAILABLE);
    *clock = state.now();

    // Broadcast under both locks so no worker tick can come between this change and its event.
    auto emitted = app.emit_all(TIMER_TICK_EVENT, to_json(snapshot));
    if (!emitted)
        return Err(emit_failure(emitted.error()));
    return snapshot;
}

Result<TimerSnapshot> timer_get_state(TimerState& state)
{
    auto engine = state.engine.lock();
    if (engine.poisoned())
        return Err(ENGINE_UNAVAILABLE);
    return engine->snapshot();
}

Result<TimerSnapshot> timer_start(AppHandle& app, TimerState& state)
{
    return mutate_and_emit(app, state, [](TimerEngine& engine) { engine.start(); });
}

Result<TimerSnapshot> timer_pause(AppHandle& app, TimerState& state)
{
    return mutate_and_emit(app, state, [](TimerEngine& engine) { engine.pause(); });
}

Result<TimerSnapshot> timer_resume(AppHandle& app, TimerState& state)
{
    return mutate_and_emit(app, state, [](TimerEngine& engine) { engine.resume(); });
}

Result<TimerSnapshot> timer_reset(AppHandle& app, TimerState& state)
{
    return mutate_and_emit(app, state, [](TimerEngine& engine) { engine.reset(); });
}

Result<TimerSnapshot> timer_skip(AppHandle& app, TimerState& state)
{
    return mutate_and_emit(app, state, [](TimerEngine& engine) { engine.skip(); });
}

Result<TimerSnapshot> apply_timer_config_and_emit(AppHandle& app, TimerState& state, TimerConfig config)
{
    return mutate_and_emit(app, state, [config](TimerEngine& engine) {
        engine.apply_config(
            config.focus_seconds, config.short_break_seconds, config.long_break_seconds, config.long_break_interval);
    });
}

Result<TimerSnapshot> apply_managed_timer_quick_action(AppHandle& app, TimerQuickAction action)
{
    return mutate_and_emit(app, app.timer_state(),
        [action](TimerEngine& engine) { engine.apply_quick_action(static_cast<uint8_t>(action)); });
}

Result<TimerSnapshot> current_managed_timer_snapshot(AppHandle& app) { return timer_get_state(app.timer_state()); }

Result<std::optional<TimerSnapshot>> advance_state_and_emit(TimerState& state,
    std::optional<TimerSnapshot>& previous, std::optional<std::string>& emit_error, AppHandle& app)
{
    auto engine = state.engine.lock();
    if (engine.poisoned())
        return Err(ENGINE_UNAVAILABLE);
    auto clock = state.clock.lock();
    if (clock.poisoned())
        return Err(CLOCK_UNAVAILABLE);

    MonotonicInstant const now = state.now();
    // Stays 0 when the clock is not behind `now`; a negative difference would turn into a huge
    // unsigned count.
    uint64_t elapsed = 0;
    // The cast truncates: 2.7 s gives 2 and moves the clock 2 s, so 0.4 s later the difference is
    // 1.1 s and gives 1.
    if (now > *clock)
        elapsed = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now - *clock).count());

    // While the timer stands still the clock follows the present, so the standstill is not counted
    // later.
    if (!engine->is_running) {
        *clock = now;
        return std::optional<TimerSnapshot> {};
    }

    // Only whole seconds move the clock; the fraction beyond them counts toward the next pass.
    if (elapsed > 0)
        *clock += std::chrono::seconds(elapsed);
    previous = engine->snapshot();
    TimerSnapshot const after = engine->tick_elapsed(elapsed);
    state.note_running(engine->is_running);

    // A second counted down matters to a hidden page only once it shows; any other change reaches every
    // page at once.
    TimerSnapshot counted_down = *previous;
    // Equal to `after` only if nothing but the remaining time moved: 10 to 9 seconds matches, a
    // phase end does not, since it clears is_running.
    counted_down.remaining_seconds = after.remaining_seconds;
    auto emitted = counted_down == after ? app.emit_all_latest(TIMER_TICK_EVENT, to_json(after))
                                         : app.emit_all(TIMER_TICK_EVENT, to_json(after));
    // A failed broadcast does not fail the step: the engine has already advanced, so the caller
    // still gets the snapshot. A success clears an earlier error.
    emit_error = emitted ? std::nullopt : std::optional<std::string>(emit_failure(emitted.error()));
    return std::optional<TimerSnapshot>(after);
}

} // namespace tindrel::timer
