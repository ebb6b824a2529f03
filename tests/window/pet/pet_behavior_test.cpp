/*
 * Checks how select_pet_behavior chooses a behaviour from a time, an optional timer snapshot and
 * four globals: two deadlines, the last interaction and the highest completed count seen. A happy
 * window wins over an eating window, and both win over the timer phase. Calls can change the
 * globals, so the order of calls within a test matters. Times are passed in, which lets the tests
 * hit each edge to the millisecond; the last tests cover the clock conversions.
 */
#include "window/pet/pet_behavior.h"

#include <gtest/gtest.h>

#include <limits>

namespace tindrel::window::pet {
namespace {

using timer::TimerPhase;
using timer::TimerSnapshot;
using namespace std::chrono_literals;

// A base in Unix milliseconds, far enough from 0 that T - 500'000 does not wrap.
constexpr uint64_t T = 1'700'000'000'000;

TimerSnapshot snapshot(TimerPhase phase, bool running, bool paused, uint32_t completed = 0)
{
    return { phase, 600, 1500, completed, running, paused };
}

struct PetBehaviorRule : ::testing::Test {
    // The globals outlive a test. The count gets its own marker instead of 0, because 0 is a real
    // count that a later 1 would exceed.
    void SetUp() override
    {
        HAPPY_UNTIL_MS = 0;
        EAT_UNTIL_MS = 0;
        LAST_MENU_BAR_INTERACTION_MS = 0;
        LAST_COMPLETED_FOCUS_SESSIONS = NO_COMPLETED_FOCUS_SESSIONS_SEEN;
    }
};

// Walking needs a running focus phase, while breaks are happy whether running or not. The count
// stays 0 throughout, so no case starts eating.
TEST_F(PetBehaviorRule, follows_the_timer_phase)
{
    struct Case {
        TimerSnapshot snapshot;
        PetBehavior expected;
    } const cases[] = {
        { snapshot(TimerPhase::Idle, false, false), PetBehavior::Idle },
        { snapshot(TimerPhase::Focus, true, false), PetBehavior::Walk },
        { snapshot(TimerPhase::Focus, false, true), PetBehavior::Idle },
        { snapshot(TimerPhase::Focus, false, false), PetBehavior::Idle }, // prepared, not started
        { snapshot(TimerPhase::ShortBreak, true, false), PetBehavior::Happy },
        { snapshot(TimerPhase::ShortBreak, false, true), PetBehavior::Happy },
        { snapshot(TimerPhase::LongBreak, false, false), PetBehavior::Happy },
    };
    for (auto const& c : cases)
        EXPECT_EQ(select_pet_behavior(T, c.snapshot), c.expected) << int(c.snapshot.phase);
}

// The first count, 3, is only recorded, so sessions finished earlier cause no eating. The rise to
// 4 at T + 10 opens a window up to, but not including, T + 1'410.
TEST_F(PetBehaviorRule, first_count_sets_the_watermark_and_a_rise_makes_every_pet_eat_for_1400_ms)
{
    auto const focus = [](uint32_t completed) { return snapshot(TimerPhase::Focus, true, false, completed); };
    EXPECT_EQ(select_pet_behavior(T, focus(3)), PetBehavior::Walk);
    EXPECT_EQ(LAST_COMPLETED_FOCUS_SESSIONS.load(), 3u);

    EXPECT_EQ(select_pet_behavior(T + 10, focus(4)), PetBehavior::Eat);
    EXPECT_EQ(LAST_COMPLETED_FOCUS_SESSIONS.load(), 4u);
    EXPECT_EQ(EAT_UNTIL_MS.load(), T + 10 + 1'400);
    // Every pet, also those that read no snapshot, eats until the window ends.
    EXPECT_EQ(select_pet_behavior(T + 1'409, std::nullopt), PetBehavior::Eat);
    EXPECT_EQ(select_pet_behavior(T + 1'409, focus(4)), PetBehavior::Eat);
    EXPECT_EQ(select_pet_behavior(T + 1'410, focus(4)), PetBehavior::Walk);
}

// The highest count does not drop when the timer's count starts again: 0 to 4 pass quietly and 5
// triggers eating.
TEST_F(PetBehaviorRule, after_a_count_reset_only_a_count_above_the_highest_seen_makes_pets_eat)
{
    LAST_COMPLETED_FOCUS_SESSIONS = 4;
    for (uint32_t completed = 0; completed <= 4; ++completed) {
        EXPECT_EQ(select_pet_behavior(T, snapshot(TimerPhase::Idle, false, false, completed)), PetBehavior::Idle);
        EXPECT_EQ(LAST_COMPLETED_FOCUS_SESSIONS.load(), 4u);
    }
    EXPECT_EQ(select_pet_behavior(T, snapshot(TimerPhase::Idle, false, false, 5)), PetBehavior::Eat);
}

TEST_F(PetBehaviorRule, a_click_makes_pets_happy_for_1400_ms_even_while_eating)
{
    // Eating outlasts the happy window, so at T + 1'400 the pet goes back to eating, not walking.
    EAT_UNTIL_MS = T + 5'000;
    record_pet_click(T);
    EXPECT_EQ(LAST_MENU_BAR_INTERACTION_MS.load(), T);
    auto const running = snapshot(TimerPhase::Focus, true, false);
    EXPECT_EQ(select_pet_behavior(T, running), PetBehavior::Happy);
    EXPECT_EQ(select_pet_behavior(T + 1'399, running), PetBehavior::Happy);
    EXPECT_EQ(select_pet_behavior(T + 1'400, running), PetBehavior::Eat);
    EAT_UNTIL_MS = 0;
    EXPECT_EQ(select_pet_behavior(T + 1'400, running), PetBehavior::Walk);
}

// A last interaction of 0 means none was recorded. The limit is strict: 90'000 ms is still idle,
// 90'001 sleeps. A time before the interaction must not wrap to a huge unsigned age, which would
// put the pet to sleep.
TEST_F(PetBehaviorRule, an_idle_timer_sleeps_only_after_more_than_90_s_without_interaction)
{
    auto const idle = snapshot(TimerPhase::Idle, false, false);
    EXPECT_EQ(select_pet_behavior(T + 10'000'000, idle), PetBehavior::Idle) << "never interacted: never sleeps";

    record_pet_startup(T);
    EXPECT_EQ(select_pet_behavior(T + 90'000, idle), PetBehavior::Idle);
    EXPECT_EQ(select_pet_behavior(T + 90'001, idle), PetBehavior::Sleep);
    EXPECT_EQ(select_pet_behavior(T - 500'000, idle), PetBehavior::Idle) << "a clock read earlier counts as 0";
    EXPECT_EQ(select_pet_behavior(T + 200'000, snapshot(TimerPhase::Focus, false, true)), PetBehavior::Idle)
        << "a paused focus phase never sleeps";
}

TEST_F(PetBehaviorRule, without_a_snapshot_the_count_is_not_looked_at_and_the_idle_rule_applies)
{
    record_pet_startup(T);
    EXPECT_EQ(select_pet_behavior(T + 1'000, std::nullopt), PetBehavior::Idle);
    EXPECT_EQ(select_pet_behavior(T + 90'001, std::nullopt), PetBehavior::Sleep);
    EXPECT_EQ(LAST_COMPLETED_FOCUS_SESSIONS.load(), NO_COMPLETED_FOCUS_SESSIONS_SEEN);
}

// Plain addition would wrap top - 10 + 1'400 round to 1'389, a deadline long past, and the click
// would have no effect.
TEST_F(PetBehaviorRule, windows_saturate_at_the_end_of_time)
{
    uint64_t const top = std::numeric_limits<uint64_t>::max();
    record_pet_click(top - 10);
    EXPECT_EQ(HAPPY_UNTIL_MS.load(), top);
    EXPECT_EQ(select_pet_behavior(top - 1, std::nullopt), PetBehavior::Happy);
}

TEST(PetClock, wall_clock_milliseconds_round_down_and_stop_at_the_epoch)
{
    using std::chrono::system_clock;
    // 1'999'999 us is 1'999.999 ms and loses its fraction; a time before the epoch gives 0 instead
    // of a wrapped unsigned value.
    EXPECT_EQ(unix_millis(system_clock::time_point(1'999'999us)), 1'999u);
    EXPECT_EQ(unix_millis(system_clock::time_point(-5s)), 0u);
}

TEST(PetClock, frame_counter_divides_now_by_the_frame_duration)
{
    EXPECT_EQ(pet_frame_counter(1'000, 195'500'000ns), 5u); // 5.11 frames
    EXPECT_EQ(pet_frame_counter(1'955, 195'500'000ns), 10u);
    EXPECT_EQ(pet_frame_counter(T, 529ms), static_cast<uint64_t>(T / 529.0));
    EXPECT_EQ(pet_frame_counter(0, 529ms), 0u);
    EXPECT_EQ(pet_frame_counter(1, 0ns), std::numeric_limits<uint64_t>::max()) << "saturates";
}

} // namespace
} // namespace tindrel::window::pet
