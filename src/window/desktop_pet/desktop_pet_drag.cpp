#include "window/desktop_pet/desktop_pet_drag.h"

#include "window/desktop_pet/desktop_pet.h"
#include "window/desktop_pet/quick_action_bubble.h"

namespace tindrel::window::desktop_pet {

namespace {

double squared_distance(Point a, Point b)
{
    double const dx = a.x - b.x;
    double const dy = a.y - b.y;
    return dx * dx + dy * dy;
}

} // namespace

void native_desktop_pet_mouse_down(NativePanel& panel, PetDragState& state, NativeMouseEvent const& event)
{
    NATIVE_DESKTOP_PET_INTERACTING.store(true, std::memory_order_release);
    // A bubble open now can no longer close itself later: this press has made it obsolete.
    NATIVE_DESKTOP_PET_QUICK_ACTION_GENERATION.fetch_add(1, std::memory_order_acq_rel);
    hide_native_desktop_pet_quick_action_bubble();

    state.down_in_window = event.location_in_window;
    state.down_on_screen = event.location;
    state.dragged = false;
    Rect const frame = panel.frame();
    state.panel_left = frame.x;
    state.panel_top = frame.y + frame.height;
}

void native_desktop_pet_mouse_dragged(NativePanel& panel, PetDragState& state, NativeMouseEvent const& event)
{
    // Measured against the grab point inside the panel, which moves with the pointer: the panel follows in
    // steps of just over 5 points, each landing where the whole movement since the press puts it.
    if (squared_distance(event.location_in_window, state.down_in_window) <= PET_CLICK_SLOP_SQUARED)
        return;
    state.dragged = true;
    double const left = state.panel_left + (event.location.x - state.down_on_screen.x);
    double const top = state.panel_top + (event.location.y - state.down_on_screen.y);
    panel.set_frame_top_left({ left, top });
    NATIVE_DESKTOP_PET_X.store(round_pet_coordinate(left), std::memory_order_relaxed);
    NATIVE_DESKTOP_PET_Y.store(round_pet_coordinate(top), std::memory_order_relaxed);
}

void native_desktop_pet_mouse_up(PetDragState& state, NativeMouseEvent const& event, uint64_t now_ms)
{
    if (state.dragged) {
        state.dragged = false;
        NATIVE_DESKTOP_PET_INTERACTING.store(false, std::memory_order_release);
        return;
    }
    state.dragged = false;
    if (squared_distance(event.location_in_window, state.down_in_window) > PET_CLICK_SLOP_SQUARED) {
        NATIVE_DESKTOP_PET_INTERACTING.store(false, std::memory_order_release);
        return;
    }

    // The same reaction as a tray click: every pet is happy for a moment and the sleep timer restarts.
    pet::record_pet_click(now_ms);
    NATIVE_DESKTOP_PET_INTERACTING.store(false, std::memory_order_release);
    if (auto app = native_desktop_pet_app())
        request_native_desktop_pet_quick_action(*app);
}

void handle_native_desktop_pet_mouse(NativePanel& panel, PetDragState& state, NativeMouseEvent const& event)
{
    switch (event.kind) {
    case NativeMouseEventKind::Down:
        native_desktop_pet_mouse_down(panel, state, event);
        break;
    case NativeMouseEventKind::Dragged:
        native_desktop_pet_mouse_dragged(panel, state, event);
        break;
    case NativeMouseEventKind::Up:
        native_desktop_pet_mouse_up(state, event);
        break;
    }
}

} // namespace tindrel::window::desktop_pet
