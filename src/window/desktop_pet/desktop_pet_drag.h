#pragma once

#include "framework/geometry.h"
#include "framework/native_desktop.h"
#include "window/pet/pet_behavior.h"

#include <cstdint>

namespace tindrel::window::desktop_pet {

// Pressing, dragging and clicking the desktop pet. The panel reports its own presses; a press that moves the
// pointer more than 5 points from where it grabbed the pet drags the panel, a shorter one is a click.

// A press may wander this far (squared, points) from where it began and still be a click.
inline constexpr double PET_CLICK_SLOP_SQUARED = 25;

// What the pet remembers of the current press; zero until the first press.
struct PetDragState {
    Point down_in_window; // from the panel's bottom-left corner
    Point down_on_screen;
    double panel_left { 0 };
    double panel_top { 0 };
    bool dragged { false };
};

// Main thread only; `panel` is the pet's own panel.
void native_desktop_pet_mouse_down(NativePanel& panel, PetDragState& state, NativeMouseEvent const& event);
void native_desktop_pet_mouse_dragged(NativePanel& panel, PetDragState& state, NativeMouseEvent const& event);
// A click makes every pet happy and asks for the quick-action bubble.
void native_desktop_pet_mouse_up(
    PetDragState& state, NativeMouseEvent const& event, uint64_t now_ms = pet::wall_clock_ms());

// Routes one mouse event of the pet panel to the three handlers above.
void handle_native_desktop_pet_mouse(NativePanel& panel, PetDragState& state, NativeMouseEvent const& event);

} // namespace tindrel::window::desktop_pet
