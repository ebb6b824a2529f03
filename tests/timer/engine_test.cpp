/*
 * Drives the timer engine directly, with no clock, locks or events, and compares whole snapshots.
 * The table part builds a fresh engine for each case, brings it into a starting state, applies one
 * transition and checks the result along with two rules every case must keep. The single tests
 * after it cover what takes several steps or extreme numbers: late and huge ticks, the long-break
 * interval, a wrapping count and the JSON form.
 */
#include "timer/engine.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace tindrel::timer {
namespace {

// given and transition run on the same engine, one after the other. The name becomes part of the
// test's name, so it must be unique in the table and made of letters, digits and underscores.
struct EngineCase {
    char const* name;
    std::function<void(TimerEngine&)> given;
    std::function<void(TimerEngine&)> transition;
    TimerSnapshot expected;
};

// The test log names each case instead of dumping its bytes.
void PrintTo(EngineCase const& c, std::ostream* os) { *os << c.name; }

TimerSnapshot snap(TimerPhase phase, uint32_t remaining, uint32_t total, uint32_t completed, bool running, bool paused)
{
    return { phase, remaining, total, completed, running, paused };
}

// Starts through the engine and then overwrites only what is left, so the total stays 1500;
// remaining must not be above that.
void running_focus_with(TimerEngine& engine, uint32_t remaining)
{
    engine.start();
    engine.remaining_seconds = remaining;
}

void paused_focus_with(TimerEngine& engine, uint32_t remaining)
{
    running_focus_with(engine, remaining);
    engine.pause();
}

// Ticking off the whole 1500 seconds is a real completion: it leaves a stopped short break of 300
// seconds and a count of 1, which the expected snapshots carry.
void waiting_short_break(TimerEngine& engine)
{
    engine.start();
    engine.tick_elapsed(1500);
}

// Sets the fields by hand, since a long break would otherwise take four completed focus phases.
// The count therefore stays 0.
void running_long_break_with(TimerEngine& engine, uint32_t remaining)
{
    engine.phase = TimerPhase::LongBreak;
    engine.total_seconds = 900;
    engine.remaining_seconds = remaining;
    engine.is_running = true;
}

using T = TimerPhase;

class EngineTransitions : public ::testing::TestWithParam<EngineCase> { };

TEST_P(EngineTransitions, moves_to_expected_state)
{
    TimerEngine engine;
    GetParam().given(engine);
    GetParam().transition(engine);
    EXPECT_EQ(engine.snapshot(), GetParam().expected);
    // Running and paused exclude each other, and no phase may have more time left than its length,
    // whatever the transition.
    EXPECT_FALSE(engine.is_running && engine.is_paused);
    EXPECT_LE(engine.remaining_seconds, engine.total_seconds);
}

auto const nothing = [](TimerEngine&) {};

// Of the action codes, 0 is focus, 1 is break, 2 is pause, and 7 shows an unlisted code acting as
// break. A quick focus or break runs at once, while a skip from a focus or a break leaves the next
// phase stopped.
INSTANTIATE_TEST_SUITE_P(Table, EngineTransitions,
    ::testing::Values(EngineCase { "start_from_idle_runs_full_focus", nothing, [](auto& e) { e.start(); },
                          snap(T::Focus, 1500, 1500, 0, true, false) },
        EngineCase { "start_on_paused_focus_continues", [](auto& e) { paused_focus_with(e, 600); },
            [](auto& e) { e.start(); }, snap(T::Focus, 600, 1500, 0, true, false) },
        EngineCase { "start_on_waiting_break_runs_it", waiting_short_break, [](auto& e) { e.start(); },
            snap(T::ShortBreak, 300, 300, 1, true, false) },
        EngineCase { "resume_on_waiting_break_changes_nothing", waiting_short_break, [](auto& e) { e.resume(); },
            snap(T::ShortBreak, 300, 300, 1, false, false) },
        EngineCase { "resume_on_paused_focus_runs", [](auto& e) { paused_focus_with(e, 42); },
            [](auto& e) { e.resume(); }, snap(T::Focus, 42, 1500, 0, true, false) },
        EngineCase { "pause_on_stopped_timer_changes_nothing", nothing, [](auto& e) { e.pause(); },
            snap(T::Idle, 1500, 1500, 0, false, false) },
        EngineCase { "pause_on_running_focus", [](auto& e) { running_focus_with(e, 10); }, [](auto& e) { e.pause(); },
            snap(T::Focus, 10, 1500, 0, false, true) },
        EngineCase { "reset_clears_count_and_phase",
            [](auto& e) {
                // The break is run so that reset has a phase, a count of 1 and a running flag to
                // clear.
                waiting_short_break(e);
                e.start();
            },
            [](auto& e) { e.reset(); }, snap(T::Idle, 1500, 1500, 0, false, false) },
        EngineCase { "skip_from_idle_runs_full_focus", nothing, [](auto& e) { e.skip(); },
            snap(T::Focus, 1500, 1500, 0, true, false) },
        EngineCase { "skip_from_running_focus_gives_stopped_short_break",
            [](auto& e) {
                // A fourth completed focus would earn a long break; a skipped one does not count,
                // so 3 stays 3 and a short break follows.
                e.completed_focus_sessions = 3;
                running_focus_with(e, 10);
            },
            [](auto& e) { e.skip(); }, snap(T::ShortBreak, 300, 300, 3, false, false) },
        EngineCase { "skip_from_long_break_gives_stopped_focus", [](auto& e) { running_long_break_with(e, 100); },
            [](auto& e) { e.skip(); }, snap(T::Focus, 1500, 1500, 0, false, false) },
        EngineCase { "skip_from_paused_focus_is_never_paused", [](auto& e) { paused_focus_with(e, 10); },
            [](auto& e) { e.skip(); }, snap(T::ShortBreak, 300, 300, 0, false, false) },
        EngineCase { "quick_break_keeps_running_long_break", [](auto& e) { running_long_break_with(e, 321); },
            [](auto& e) { e.apply_quick_action(1); }, snap(T::LongBreak, 321, 900, 0, true, false) },
        EngineCase { "quick_break_replaces_focus_with_full_short_break", [](auto& e) { running_focus_with(e, 700); },
            [](auto& e) { e.apply_quick_action(1); }, snap(T::ShortBreak, 300, 300, 0, true, false) },
        EngineCase { "quick_focus_resumes_paused_focus", [](auto& e) { paused_focus_with(e, 600); },
            [](auto& e) { e.apply_quick_action(0); }, snap(T::Focus, 600, 1500, 0, true, false) },
        EngineCase { "quick_focus_from_break_starts_full_focus", waiting_short_break,
            [](auto& e) { e.apply_quick_action(0); }, snap(T::Focus, 1500, 1500, 1, true, false) },
        EngineCase { "quick_pause_is_pause", [](auto& e) { running_focus_with(e, 5); },
            [](auto& e) { e.apply_quick_action(2); }, snap(T::Focus, 5, 1500, 0, false, true) },
        EngineCase { "quick_code_7_acts_as_break", nothing, [](auto& e) { e.apply_quick_action(7); },
            snap(T::ShortBreak, 300, 300, 0, true, false) },
        EngineCase { "config_on_running_focus_keeps_phase_length", [](auto& e) { running_focus_with(e, 100); },
            [](auto& e) { e.apply_config(1800, 600, 1200, 2); }, snap(T::Focus, 100, 1500, 0, true, false) },
        EngineCase { "config_on_waiting_break_takes_new_length", waiting_short_break,
            [](auto& e) { e.apply_config(1800, 420, 1200, 2); }, snap(T::ShortBreak, 420, 420, 1, false, false) },
        EngineCase { "config_on_idle_takes_new_focus", nothing, [](auto& e) { e.apply_config(1800, 300, 900, 4); },
            snap(T::Idle, 1800, 1800, 0, false, false) }),
    [](auto const& info) { return std::string(info.param.name); });

TEST(TimerEngine, tick_beyond_remaining_starts_next_phase_at_full_length)
{
    TimerEngine engine;
    running_focus_with(engine, 3);
    // The seven surplus seconds are dropped and not taken from the break.
    EXPECT_EQ(engine.tick_elapsed(10), snap(T::ShortBreak, 300, 300, 1, false, false));
}

TEST(TimerEngine, huge_elapsed_never_wraps)
{
    TimerEngine engine;
    running_focus_with(engine, 1500);
    // Cut to 32 bits this value is 4, which would leave the focus running with 1496 seconds; the
    // full 64 bits must be compared for it to end.
    uint64_t const huge = uint64_t { std::numeric_limits<uint32_t>::max() } + 5;
    EXPECT_EQ(engine.tick_elapsed(huge).phase, T::ShortBreak);

    TimerEngine other;
    running_focus_with(other, 1500);
    EXPECT_EQ(other.tick_elapsed(std::numeric_limits<uint64_t>::max()).phase, T::ShortBreak);
}

TEST(TimerEngine, tick_on_stopped_or_zero_changes_nothing)
{
    TimerEngine engine;
    EXPECT_EQ(engine.tick_elapsed(5000), snap(T::Idle, 1500, 1500, 0, false, false));
    // The stopped engine ignored 5000 seconds. The running one ignores 0 and then goes from 20 to
    // 1 after 19, still in the same phase.
    running_focus_with(engine, 20);
    EXPECT_EQ(engine.tick_elapsed(0), snap(T::Focus, 20, 1500, 0, true, false));
    EXPECT_EQ(engine.tick_elapsed(19), snap(T::Focus, 1, 1500, 0, true, false));
}

TEST(TimerEngine, long_break_follows_every_interval_th_completion)
{
    TimerEngine engine;
    std::vector<T> breaks;
    for (int i = 0; i < 8; ++i) {
        engine.start(); // focus
        breaks.push_back(engine.tick_elapsed(1500).phase);
        engine.start(); // the break
        // 2000 seconds outlast either kind of break, so one call ends it. The next focus then
        // waits for the start() of the following round.
        engine.tick_elapsed(2000);
    }
    std::vector<T> const expected { T::ShortBreak, T::ShortBreak, T::ShortBreak, T::LongBreak, T::ShortBreak,
        T::ShortBreak, T::ShortBreak, T::LongBreak };
    EXPECT_EQ(breaks, expected);
    EXPECT_EQ(engine.completed_focus_sessions, 8u);
}

TEST(TimerEngine, interval_zero_always_gives_short_break_and_count_wraps)
{
    TimerEngine engine;
    // Zero cannot serve as a divisor, so an interval of 0 must give a short break without a
    // remainder being taken. The count then steps from its maximum to 0, as unsigned numbers do.
    engine.apply_config(1500, 300, 900, 0);
    engine.completed_focus_sessions = std::numeric_limits<uint32_t>::max();
    engine.start();
    auto after = engine.tick_elapsed(1500);
    EXPECT_EQ(after.phase, T::ShortBreak);
    EXPECT_EQ(after.completed_focus_sessions, 0u);
}

TEST(TimerEngine, break_end_leads_to_waiting_focus_with_new_length)
{
    TimerEngine engine;
    waiting_short_break(engine);
    engine.start();
    // The running break keeps its 300 seconds; the new focus length of 1200 shows once the break
    // has ended.
    engine.apply_config(1200, 300, 900, 4);
    EXPECT_EQ(engine.tick_elapsed(300), snap(T::Focus, 1200, 1200, 1, false, false));
}

TEST(TimerSnapshot, json_has_exact_keys_in_order)
{
    EXPECT_EQ(to_json(TimerEngine {}.snapshot()).dump(),
        R"({"phase":"idle","remainingSeconds":1500,"totalSeconds":1500,"completedFocusSessions":0,"isRunning":false,"isPaused":false})");
    // Three different numbers, so two swapped fields would show.
    EXPECT_EQ(to_json(snap(T::LongBreak, 1, 2, 3, true, false)).dump(),
        R"({"phase":"longBreak","remainingSeconds":1,"totalSeconds":2,"completedFocusSessions":3,"isRunning":true,"isPaused":false})");
    EXPECT_EQ(phase_name(T::ShortBreak), "shortBreak");
    EXPECT_EQ(phase_name(T::Focus), "focus");
}

} // namespace
} // namespace tindrel::timer
