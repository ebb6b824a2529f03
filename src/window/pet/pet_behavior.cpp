/*
 * Picks the one animation that all pets show, from shared atomic times and the timer snapshot, and
 * turns the clock into frame numbers. Clicks and start-up only store times; select_pet_behavior
 * reads them on its next call, so the stores need no call back to a pet. Its tests run in order of
 * priority: happy window, eat window, newly completed focus session, timer phase, and last the
 * idle rule that decides on sleep.
 */
#include "window/pet/pet_behavior.h"

#include <cmath>

namespace tindrel::window::pet {

namespace {

PetBehavior idle_rule(uint64_t now_ms)
{
    uint64_t const last = LAST_MENU_BAR_INTERACTION_MS.load(std::memory_order_relaxed);
    if (last == 0)
        return PetBehavior::Idle;
    // A clock set back behind the last interaction counts as no time passed; the unsigned
    // difference would otherwise wrap to a huge value and send the pets to sleep.
    uint64_t const since = now_ms > last ? now_ms - last : 0;
    return since > PET_SLEEP_AFTER_MS ? PetBehavior::Sleep : PetBehavior::Idle;
}

} // namespace

uint64_t unix_millis(std::chrono::system_clock::time_point time)
{
    auto const since_epoch = time.time_since_epoch();
    if (since_epoch.count() < 0)
        return 0;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

uint64_t wall_clock_ms() { return unix_millis(std::chrono::system_clock::now()); }

uint64_t saturating_add_ms(uint64_t now_ms, uint64_t by)
{
    // Comparing with limit - by keeps the test itself from overflowing.
    uint64_t const limit = std::numeric_limits<uint64_t>::max();
    return now_ms > limit - by ? limit : now_ms + by;
}

PetBehavior select_pet_behavior(uint64_t now_ms, std::optional<timer::TimerSnapshot> const& snapshot)
{
    // Both windows return before the completed count is looked at, so a session that ends while
    // the pets are happy makes them eat once that window is over.
    if (now_ms < HAPPY_UNTIL_MS.load(std::memory_order_relaxed))
        return PetBehavior::Happy;
    if (now_ms < EAT_UNTIL_MS.load(std::memory_order_relaxed))
        return PetBehavior::Eat;
    if (!snapshot)
        return idle_rule(now_ms);

    // The watermark only rises: after the timer's count is reset, the pets eat again only once the
    // count passes the highest one seen. The first count seen never makes them eat.
    uint32_t const completed = snapshot->completed_focus_sessions;
    uint32_t const seen = LAST_COMPLETED_FOCUS_SESSIONS.load(std::memory_order_relaxed);
    if (seen == NO_COMPLETED_FOCUS_SESSIONS_SEEN) {
        LAST_COMPLETED_FOCUS_SESSIONS.store(completed, std::memory_order_relaxed);
    } else if (completed > seen) {
        LAST_COMPLETED_FOCUS_SESSIONS.store(completed, std::memory_order_relaxed);
        EAT_UNTIL_MS.store(saturating_add_ms(now_ms, PET_REACTION_MS), std::memory_order_relaxed);
        return PetBehavior::Eat;
    }

    // Breaks are happy even when paused, while focus walks only when running and not paused.
    switch (snapshot->phase) {
    case timer::TimerPhase::ShortBreak:
    case timer::TimerPhase::LongBreak:
        return PetBehavior::Happy;
    case timer::TimerPhase::Focus:
        return snapshot->is_running && !snapshot->is_paused ? PetBehavior::Walk : PetBehavior::Idle;
    case timer::TimerPhase::Idle:
        break;
    }
    return idle_rule(now_ms);
}

void record_pet_click(uint64_t now_ms)
{
    HAPPY_UNTIL_MS.store(saturating_add_ms(now_ms, PET_REACTION_MS), std::memory_order_relaxed);
    LAST_MENU_BAR_INTERACTION_MS.store(now_ms, std::memory_order_relaxed);
}

void record_pet_startup(uint64_t now_ms) { LAST_MENU_BAR_INTERACTION_MS.store(now_ms, std::memory_order_relaxed); }

uint64_t pet_frame_counter(uint64_t now_ms, std::chrono::nanoseconds frame_duration)
{
    auto const whole = std::chrono::duration_cast<std::chrono::seconds>(frame_duration);
    // Whole seconds and the rest are added as doubles: 250 ms gives 0.25, so now = 1000 ms is
    // frame 4.
    double const seconds
        = static_cast<double>(whole.count()) + static_cast<double>((frame_duration - whole).count()) / 1'000'000'000.0;
    double const counter = std::floor(static_cast<double>(now_ms) / seconds / 1'000.0);
    // Saturating conversion: NaN and negatives give 0, anything past the top gives the top.
    if (!(counter > 0))
        return 0;
    if (counter >= 18446744073709551616.0)
        return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(counter);
}

} // namespace tindrel::window::pet
