#pragma once

#include "framework/rgba_frame.h"
#include "timer/commands.h"
#include "timer/engine.h"
#include "window/pet/pet_behavior.h"
#include "window/settings/app_settings.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace tindrel::window::desktop_pet {

// Pure images of the desktop pet and its quick-action bubble: numbers in, bitmaps out.

inline constexpr uint32_t DESKTOP_PET_SIZE = 120;
inline constexpr uint32_t QUICK_ACTION_BUBBLE_WIDTH = 190;
inline constexpr uint32_t QUICK_ACTION_BUBBLE_HEIGHT = 64;

// The 120 x 120 desktop pet: the 96 x 96 pet on the bottom edge, centred, at the opacity (percent,
// above 100 counts as 100), with the optional countdown above it in the theme's accent.
RgbaFrame render_desktop_pet_frame(settings::PetSpecies species, pet::PetBehavior behavior, uint64_t counter,
    std::optional<std::string_view> text, settings::PixelTheme theme, uint32_t opacity);

// What the quick-action bubble offers to change.
enum class QuickActionStatus : uint8_t {
    StartFocus = 0,
    ResumeFocus = 1,
    PauseFocus = 2,
    StartBreak = 3,
    ResumeBreak = 4,
    PauseBreak = 5,
};

QuickActionStatus quick_action_status_for(timer::TimerSnapshot const& snapshot);
timer::TimerQuickAction timer_quick_action_for(QuickActionStatus status);

// The bubble's left x and top y (screen points, y upwards) and its tail's x from the left edge.
struct QuickActionBubblePlacement {
    double x { 0 };
    double top { 0 };
    double tail_x { 0 };

    bool operator==(QuickActionBubblePlacement const&) const = default;
};

// Centred over the pet panel, 4 points above it, kept inside the visible frame, the tail at the pet.
QuickActionBubblePlacement desktop_pet_quick_action_bubble_placement(
    double min_x, double min_y, double max_x, double max_y, double pet_left, double pet_top);

// The 190 x 64 bubble with its tag, icon and tail; pressed swaps in the darker colours.
RgbaFrame render_desktop_pet_quick_action_status_tag(
    settings::PixelTheme theme, QuickActionStatus status, bool pressed, double tail_x);

} // namespace tindrel::window::desktop_pet
