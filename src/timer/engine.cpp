/*
 * Moves the timer between idle, focus and breaks, and turns its state into snapshots and JSON.
 * Phase changes go through set_up, which loads the full length of the new phase; the calling
 * method then decides whether it runs. The methods never leave is_running and is_paused both true.
 * Both are false when idle and also after a phase has run out, when the next phase is loaded and
 * waits for start.
 */
#include "timer/engine.h"

namespace tindrel::timer {

std::string_view phase_name(TimerPhase phase)
{
    switch (phase) {
    case TimerPhase::Idle:
        return "idle";
    case TimerPhase::Focus:
        return "focus";
    case TimerPhase::ShortBreak:
        return "shortBreak";
    case TimerPhase::LongBreak:
        return "longBreak";
    }
    // Reached only by a value outside the enumerators.
    return "idle";
}

Json to_json(TimerSnapshot const& snapshot)
{
    Json json = Json::object();
    json["phase"] = phase_name(snapshot.phase);
    json["remainingSeconds"] = snapshot.remaining_seconds;
    json["totalSeconds"] = snapshot.total_seconds;
    json["completedFocusSessions"] = snapshot.completed_focus_sessions;
    json["isRunning"] = snapshot.is_running;
    json["isPaused"] = snapshot.is_paused;
    return json;
}

uint32_t TimerEngine::length_of(TimerPhase of_phase) const
{
    switch (of_phase) {
    case TimerPhase::ShortBreak:
        return short_break_seconds;
    case TimerPhase::LongBreak:
        return long_break_seconds;
    // Idle shows the length of the focus phase that start would begin.
    case TimerPhase::Idle:
    case TimerPhase::Focus:
        break;
    }
    return focus_seconds;
}

// Leaves the running and paused flags alone; callers set them.
void TimerEngine::set_up(TimerPhase next)
{
    phase = next;
    remaining_seconds = length_of(next);
    total_seconds = remaining_seconds;
}

void TimerEngine::start()
{
    // Any other phase goes on with the seconds it has left, so this also continues a paused one.
    if (phase == TimerPhase::Idle)
        set_up(TimerPhase::Focus);
    is_running = true;
    is_paused = false;
}

void TimerEngine::pause()
{
    if (!is_running)
        return;
    is_running = false;
    is_paused = true;
}

void TimerEngine::resume()
{
    // A phase that is loaded but not yet started is not paused, so only start, skip or a quick
    // action gets past it.
    if (!is_paused)
        return;
    is_running = true;
    is_paused = false;
}

void TimerEngine::reset()
{
    set_up(TimerPhase::Idle);
    completed_focus_sessions = 0;
    is_running = false;
    is_paused = false;
}

void TimerEngine::skip()
{
    // Read before set_up overwrites the phase. Skipping from idle starts a focus phase at once;
    // skipping any other phase leaves the next one stopped.
    bool const was_idle = phase == TimerPhase::Idle;
    // A skipped focus phase is not counted, and its break is always the short one.
    set_up(phase == TimerPhase::Focus ? TimerPhase::ShortBreak : TimerPhase::Focus);
    is_running = was_idle;
    is_paused = false;
}

void TimerEngine::apply_quick_action(uint8_t code)
{
    if (code == 2) {
        pause();
        return;
    }
    if (code == 0) {
        // A focus phase already under way keeps its remaining time, as a break does below.
        if (phase != TimerPhase::Focus)
            set_up(TimerPhase::Focus);
    } else if (phase == TimerPhase::Idle || phase == TimerPhase::Focus) {
        // An abandoned focus phase is not a completion.
        set_up(TimerPhase::ShortBreak);
    }
    is_running = true;
    is_paused = false;
}

void TimerEngine::apply_config(uint32_t focus, uint32_t short_break, uint32_t long_break, uint32_t interval)
{
    focus_seconds = focus;
    short_break_seconds = short_break;
    long_break_seconds = long_break;
    long_break_interval = interval;
    // A running or paused phase keeps its own length; new lengths apply from the next phase.
    if (!is_running && !is_paused) {
        // This includes a phase loaded by tick_elapsed or skip but not yet started.
        remaining_seconds = length_of(phase);
        total_seconds = remaining_seconds;
    }
}

TimerSnapshot TimerEngine::tick_elapsed(uint64_t elapsed)
{
    if (!is_running || elapsed == 0)
        return snapshot();
    // Compared in 64 bits, so the narrowing cast below cannot lose anything.
    if (elapsed < uint64_t { remaining_seconds }) {
        remaining_seconds -= static_cast<uint32_t>(elapsed);
        return snapshot();
    }
    // The phase ran out; seconds beyond it never count toward the next phase.
    TimerPhase next = TimerPhase::Focus;
    if (phase == TimerPhase::Focus) {
        completed_focus_sessions += 1; // wraps at 32 bits
        // Tested after counting: with an interval of 4, the 4th and 8th sessions earn the long
        // break. An interval of 0 means no long breaks and must be ruled out before the modulo.
        bool const long_break = long_break_interval != 0 && completed_focus_sessions % long_break_interval == 0;
        next = long_break ? TimerPhase::LongBreak : TimerPhase::ShortBreak;
    }
    set_up(next);
    is_running = false;
    is_paused = false;
    return snapshot();
}

TimerSnapshot TimerEngine::snapshot() const
{
    return TimerSnapshot {
        .phase = phase,
        .remaining_seconds = remaining_seconds,
        .total_seconds = total_seconds,
        .completed_focus_sessions = completed_focus_sessions,
        .is_running = is_running,
        .is_paused = is_paused,
    };
}

} // namespace tindrel::timer
