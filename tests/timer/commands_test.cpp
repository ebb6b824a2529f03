/*
 * Tests the timer commands and the advance step against a fake app and a clock moved by hand. Each
 * test works on the TimerState the fake app owns, then compares the answer with the recorded
 * events and with the engine and clock behind their locks. Failures are brought about in two ways:
 * the app refuses to emit, or a lock is poisoned. Together the tests fix the order of a change,
 * which is engine first, then clock, then broadcast.
 */
#include "timer/commands.h"

#include "support/fake_app.h"
#include "support/manual_clock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace tindrel::timer {
namespace {

using namespace std::chrono_literals;
using testing::FakeApp;
using testing::ManualClock;

constexpr char const* START_JSON
    = R"({"phase":"idle","remainingSeconds":1500,"totalSeconds":1500,"completedFocusSessions":0,"isRunning":false,"isPaused":false})";

struct TimerCommands : ::testing::Test {
    // The app's time source shares this clock's instant, so an advance made later is seen by the
    // app too; clock comes before app because create() needs it.
    ManualClock clock;
    std::shared_ptr<FakeApp> app = FakeApp::create(clock.source());
    TimerState& state = app->timer_state();

    // Empties both slots first, so what a test finds there afterwards was put there by this call
    // and not by an earlier one.
    Result<std::optional<TimerSnapshot>> advance()
    {
        previous.reset();
        emit_error.reset();
        return advance_state_and_emit(state, previous, emit_error, *app);
    }

    std::optional<TimerSnapshot> previous;
    std::optional<std::string> emit_error;
};

// Throws while the guard is alive, so the lock is let go during unwinding; from then on the
// commands report that state as unavailable.
template <typename T>
void poison(Guarded<T>& guarded)
{
    try {
        auto guard = guarded.lock();
        throw std::runtime_error("holder failed");
    } catch (std::runtime_error const&) {
    }
}

TEST_F(TimerCommands, get_state_answers_start_value_and_broadcasts_nothing)
{
    auto snapshot = timer_get_state(state);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(to_json(*snapshot).dump(), START_JSON);
    EXPECT_TRUE(app->events.empty());
}

TEST_F(TimerCommands, every_change_broadcasts_its_snapshot_as_tick)
{
    using Command = Result<TimerSnapshot> (*)(AppHandle&, TimerState&);
    // The order walks through a session: start runs a focus, pause and resume act on it, skip
    // moves to the break and reset goes back to idle.
    for (Command command : { timer_start, timer_pause, timer_resume, timer_skip, timer_reset }) {
        app->events.clear();
        auto snapshot = command(*app, state);
        ASSERT_TRUE(snapshot);
        ASSERT_EQ(app->events.size(), 1u);
        EXPECT_EQ(app->events[0].name, "timer:tick");
        EXPECT_TRUE(app->events[0].target.empty());
        EXPECT_EQ(app->events[0].payload, to_json(*snapshot));
        EXPECT_FALSE(app->events[0].latest_only) << "a command's change reaches hidden pages at once";
    }
}

TEST_F(TimerCommands, pause_on_stopped_timer_still_broadcasts)
{
    auto snapshot = timer_pause(*app, state);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(to_json(*snapshot).dump(), START_JSON);
    EXPECT_EQ(app->events_named("timer:tick").size(), 1u);
}

TEST_F(TimerCommands, failed_broadcast_reports_error_but_keeps_change)
{
    app->fail_emit = true;
    // The engine has already changed when the broadcast fails, so the error does not mean that
    // nothing happened.
    auto started = timer_start(*app, state);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "Failed to emit timer event: event channel closed");
    auto now = timer_get_state(state);
    EXPECT_EQ(now->phase, TimerPhase::Focus);
    EXPECT_TRUE(now->is_running);
}

TEST_F(TimerCommands, poisoned_engine_refuses_every_operation)
{
    poison(state.engine);
    EXPECT_EQ(timer_get_state(state).error(), "Timer state is unavailable");
    EXPECT_EQ(timer_start(*app, state).error(), "Timer state is unavailable");
    EXPECT_EQ(current_managed_timer_snapshot(*app).error(), "Timer state is unavailable");
    EXPECT_EQ(advance().error(), "Timer state is unavailable");
    EXPECT_TRUE(app->events.empty());
}

TEST_F(TimerCommands, poisoned_clock_keeps_engine_change_without_event)
{
    poison(state.clock);
    // The engine is altered before the clock is reached: the error comes back, no event goes out,
    // and the timer runs all the same.
    auto started = timer_start(*app, state);
    EXPECT_EQ(started.error(), "Timer clock is unavailable");
    EXPECT_TRUE(app->events.empty());
    EXPECT_TRUE(timer_get_state(state)->is_running);
    EXPECT_EQ(advance().error(), "Timer clock is unavailable");
    EXPECT_FALSE(previous);
    // The engine lock was released after the clock failure.
    EXPECT_TRUE(timer_get_state(state));
}

TEST_F(TimerCommands, config_applies_to_idle_but_not_running_phase)
{
    auto idle = apply_timer_config_and_emit(*app, state, { 1800, 300, 900, 4 });
    EXPECT_EQ(idle->remaining_seconds, 1800u);
    EXPECT_EQ(idle->total_seconds, 1800u);

    // Puts the idle length back to 1500 before the start; the running phase must then keep 1500
    // and its 100 seconds left when 1800 is set.
    apply_timer_config_and_emit(*app, state, { 1500, 300, 900, 4 });
    timer_start(*app, state);
    state.engine.lock()->remaining_seconds = 100;
    auto running = apply_timer_config_and_emit(*app, state, { 1800, 300, 900, 4 });
    EXPECT_EQ(running->remaining_seconds, 100u);
    EXPECT_EQ(running->total_seconds, 1500u);
}

TEST_F(TimerCommands, quick_action_goes_through_managed_state)
{
    auto snapshot = apply_managed_timer_quick_action(*app, TimerQuickAction::Break);
    EXPECT_EQ(snapshot->phase, TimerPhase::ShortBreak);
    EXPECT_TRUE(snapshot->is_running);
    EXPECT_EQ(current_managed_timer_snapshot(*app), snapshot);
    EXPECT_EQ(app->events_named("timer:tick").size(), 1u);
}

TEST_F(TimerCommands, advance_keeps_the_fraction_on_the_clock)
{
    timer_start(*app, state);
    state.engine.lock()->remaining_seconds = 10;
    app->events.clear();

    // Two whole seconds are taken, 10 to 8, and the stored clock moves by just those two, which
    // leaves it 700 ms behind.
    clock.advance(2700ms);
    auto after = advance();
    ASSERT_TRUE(after);
    ASSERT_TRUE(*after);
    EXPECT_EQ((*after)->remaining_seconds, 8u);
    ASSERT_TRUE(previous);
    EXPECT_EQ(previous->remaining_seconds, 10u);
    EXPECT_FALSE(emit_error);
    EXPECT_EQ(*state.clock.lock(), clock.now() - 700ms);

    // The 0.7 s left over and 0.3 s more make one whole second.
    clock.advance(300ms);
    EXPECT_EQ((*advance())->remaining_seconds, 7u);
    EXPECT_EQ(app->events_named("timer:tick").size(), 2u);
}

TEST_F(TimerCommands, advance_under_a_second_still_broadcasts_unchanged_snapshot)
{
    auto started = timer_start(*app, state);
    app->events.clear();
    clock.advance(400ms);
    // 400 ms hold no whole second, yet a running timer still sends its unchanged snapshot.
    auto after = advance();
    EXPECT_EQ(**after, *started);
    ASSERT_EQ(app->events.size(), 1u);
    EXPECT_EQ(app->events[0].payload, to_json(*started));
}

TEST_F(TimerCommands, advance_sends_a_countdown_as_latest_only_and_a_phase_change_to_every_page)
{
    struct Case {
        uint32_t remaining;
        std::chrono::milliseconds elapsed;
        bool latest_only;
    } const cases[] = {
        { 10, 1s, true }, // one second counted down
        { 10, 400ms, true }, // nothing changed
        { 1, 1s, false }, // the focus phase ends
        { 2, 4s, false }, // ends late
    };
    for (auto const& c : cases) {
        // Reset and start give each case a fresh focus and restart the second being counted, so
        // the 400 ms of the second case do not leak into the third.
        timer_reset(*app, state);
        timer_start(*app, state);
        state.engine.lock()->remaining_seconds = c.remaining;
        app->events.clear();
        clock.advance(c.elapsed);
        ASSERT_TRUE(advance());
        ASSERT_EQ(app->events.size(), 1u);
        EXPECT_EQ(app->events[0].name, "timer:tick");
        EXPECT_EQ(app->events[0].latest_only, c.latest_only)
            << c.remaining << " s left, " << c.elapsed.count() << " ms";
    }
}

TEST_F(TimerCommands, advance_on_paused_timer_answers_nothing_and_moves_clock)
{
    timer_start(*app, state);
    timer_pause(*app, state);
    app->events.clear();
    // A marker value: the advance() helper would empty it, so the function is called directly to
    // show that it leaves the slot alone.
    previous = TimerSnapshot {};
    clock.advance(5s);
    auto after = advance_state_and_emit(state, previous, emit_error, *app);
    ASSERT_TRUE(after);
    EXPECT_FALSE(*after);
    EXPECT_EQ(previous, TimerSnapshot {}); // untouched
    EXPECT_TRUE(app->events.empty());
    // The clock took in the five seconds of the pause, so they are not charged to the timer after
    // a resume.
    EXPECT_EQ(*state.clock.lock(), clock.now());
}

TEST_F(TimerCommands, late_advance_ends_phase_and_discards_extra_seconds)
{
    timer_start(*app, state);
    state.engine.lock()->remaining_seconds = 2;
    // Two seconds end the focus and the other two are dropped: the break shows 300, not 298.
    clock.advance(4s);
    auto after = advance();
    EXPECT_EQ((*after)->phase, TimerPhase::ShortBreak);
    EXPECT_EQ((*after)->remaining_seconds, 300u);
    EXPECT_EQ(previous->phase, TimerPhase::Focus);
}

TEST_F(TimerCommands, failed_advance_broadcast_goes_to_the_error_slot)
{
    timer_start(*app, state);
    app->fail_emit = true;
    clock.advance(1s);
    auto after = advance();
    // The advance itself counts as a success, 1500 to 1499; only the slot tells of the failed
    // event.
    ASSERT_TRUE(after);
    EXPECT_EQ((*after)->remaining_seconds, 1499u);
    EXPECT_EQ(emit_error, "Failed to emit timer event: event channel closed");
    app->fail_emit = false;
    clock.advance(1s);
    advance();
    EXPECT_FALSE(emit_error);
}

TEST_F(TimerCommands, change_resets_clock_dropping_the_partial_second)
{
    timer_start(*app, state);
    clock.advance(900ms);
    timer_resume(*app, state); // alters nothing but restarts the second being counted
    // Without the restart the two stretches would add up to 1.8 s and take one second off.
    clock.advance(900ms);
    EXPECT_EQ((*advance())->remaining_seconds, 1500u);
}

TEST_F(TimerCommands, tick_is_broadcast_while_both_locks_are_held)
{
    bool engine_was_locked = false;
    bool clock_was_locked = false;
    app->on_event = [&](testing::RecordedEvent const&) {
        // A worker trying the locks at emit time must find them taken.
        std::thread probe([&] {
            engine_was_locked = !state.engine.try_lock().has_value();
            clock_was_locked = !state.clock.try_lock().has_value();
        });
        // Joined inside the handler, so the probe has looked before the broadcast returns and the
        // locks can be let go.
        probe.join();
    };
    timer_start(*app, state);
    EXPECT_TRUE(engine_was_locked);
    EXPECT_TRUE(clock_was_locked);
}

} // namespace
} // namespace tindrel::timer
