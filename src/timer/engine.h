/*
 * Declares the timer's state machine and the snapshot by which its state leaves the lock. Methods
 * change the engine in place, and callers then take a snapshot, a plain copy that can be compared
 * or sent on as JSON.
 */
#pragma once

#include "framework/json.h"

#include <cstdint>
#include <string_view>

namespace tindrel::timer {

enum class TimerPhase : uint8_t {
    Idle = 0,
    Focus = 1,
    ShortBreak = 2,
    LongBreak = 3,
};

std::string_view phase_name(TimerPhase phase);

struct TimerSnapshot {
    TimerPhase phase { TimerPhase::Idle };
    uint32_t remaining_seconds { 0 };
    uint32_t total_seconds { 0 };
    uint32_t completed_focus_sessions { 0 };
    bool is_running { false };
    bool is_paused { false };

    // The worker's step relies on this to tell a mere countdown from other changes, so a new field
    // takes part in that choice too.
    bool operator==(TimerSnapshot const&) const = default;
};

Json to_json(TimerSnapshot const& snapshot);

// The focus-and-break state machine. No clock, no lock, no I/O: callers hold the lock and
// hand it whole elapsed seconds.
class TimerEngine final {
public:
    TimerEngine() = default;

    void start();
    void pause();
    void resume();
    void reset();
    void skip();
    void apply_quick_action(uint8_t code);
    void apply_config(uint32_t focus, uint32_t short_break, uint32_t long_break, uint32_t interval);
    TimerSnapshot tick_elapsed(uint64_t elapsed);
    TimerSnapshot snapshot() const;

    uint32_t focus_seconds { 1500 };
    uint32_t short_break_seconds { 300 };
    uint32_t long_break_seconds { 900 };
    uint32_t long_break_interval { 4 };
    // The idle state shows a full focus phase, so this and total_seconds must start equal to
    // focus_seconds.
    uint32_t remaining_seconds { 1500 };
    uint32_t total_seconds { 1500 };
    // Counts focus phases that ran out; only reset clears it.
    uint32_t completed_focus_sessions { 0 };
    TimerPhase phase { TimerPhase::Idle };
    bool is_running { false };
    bool is_paused { false };

private:
    uint32_t length_of(TimerPhase phase) const;
    void set_up(TimerPhase next);
};

} // namespace tindrel::timer
