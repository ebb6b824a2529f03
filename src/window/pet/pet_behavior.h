#pragma once

#include "timer/engine.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>

namespace tindrel::window::pet {

// The animation a pet shows; the numbers index the atlas's behaviour names.
enum class PetBehavior : uint8_t { Idle = 0, Walk = 1, Sleep = 2, Eat = 3, Happy = 4 };

// How long a click keeps every pet happy and a completed focus phase keeps every pet eating.
inline constexpr uint64_t PET_REACTION_MS = 1'400;
// An idle timer with nobody clicking for longer than this puts the pets to sleep.
inline constexpr uint64_t PET_SLEEP_AFTER_MS = 90'000;
inline constexpr uint32_t NO_COMPLETED_FOCUS_SESSIONS_SEEN = std::numeric_limits<uint32_t>::max();

// Shared by all pets, so a click or a completed phase shows on every pet at once. Each load and
// store is relaxed and on its own; nothing else is kept in step with them.
inline std::atomic<uint64_t> HAPPY_UNTIL_MS { 0 };
inline std::atomic<uint64_t> EAT_UNTIL_MS { 0 };
inline std::atomic<uint64_t> LAST_MENU_BAR_INTERACTION_MS { 0 }; // 0: never
inline std::atomic<uint32_t> LAST_COMPLETED_FOCUS_SESSIONS { NO_COMPLETED_FOCUS_SESSIONS_SEEN };

// Wall-clock milliseconds since the Unix epoch, rounded down; a clock before the epoch reads 0.
uint64_t unix_millis(std::chrono::system_clock::time_point time);
uint64_t wall_clock_ms();
using WallClockMs = std::function<uint64_t()>;

uint64_t saturating_add_ms(uint64_t now_ms, uint64_t by);

// The one rule that picks the animation of every pet. Reads all four statics and may raise the
// completed-count watermark and start an eat window.
PetBehavior select_pet_behavior(uint64_t now_ms, std::optional<timer::TimerSnapshot> const& snapshot);

// A click on the tray icon or on the desktop pet: every pet is happy for a moment and wakes up.
void record_pet_click(uint64_t now_ms);
// Start-up counts as an interaction, so an untouched idle timer sleeps about 90 s later.
void record_pet_startup(uint64_t now_ms);

// The frame counter of a pet at now with frame duration d: now / d, rounded down, saturating.
// Passed unreduced to the rasteriser, which takes it modulo the animation's frame count.
uint64_t pet_frame_counter(uint64_t now_ms, std::chrono::nanoseconds frame_duration);

} // namespace tindrel::window::pet
