#pragma once

#include "framework/app_handle.h"
#include "framework/native_desktop.h"
#include "window/desktop_pet/desktop_pet_image.h"
#include "window/pet/pet.h"
#include "window/settings/app_settings.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tindrel::window::desktop_pet {

// The quick-action bubble over the desktop pet: one button with the timer action that fits the moment. It
// closes after 3 seconds, at any press outside it, when its button is pressed, and whenever the pet is
// pressed, moved or hidden or following is switched on. Everything here runs on the main thread except the
// dismissal thread, which only sleeps and posts.

inline constexpr std::chrono::seconds QUICK_ACTION_BUBBLE_LIFETIME { 3 };
inline constexpr int QUICK_ACTION_BUBBLE_LEVEL = 101; // above the pet's 25
inline constexpr std::string_view QUICK_ACTION_TITLE_PREFIX = "\u2003\u2003\u2003"; // three EM SPACEs
inline constexpr double QUICK_ACTION_TITLE_BASELINE_OFFSET = 6;
inline constexpr double QUICK_ACTION_TITLE_FONT_SIZE = 13;
inline constexpr NativeColor QUICK_ACTION_TITLE_COLOR { 0.176, 0.11, 0.09, 1 };

// The label of a status in English or Simplified Chinese.
std::string_view quick_action_label(QuickActionStatus status, bool chinese);

// The generation and status of the current showing, read by the button's action.
struct QuickActionTargetState {
    uint64_t generation { 0 };
    QuickActionStatus status { QuickActionStatus::StartFocus };
};

struct NativeDesktopQuickActionBubble {
    std::unique_ptr<NativePanel> panel;
    NativeButton button;
    QuickActionTargetState target;
    NativeDesktop* desktop { nullptr }; // where the monitors are installed; lives as long as the program
    std::optional<MouseMonitorId> global_monitor;
    std::optional<MouseMonitorId> local_monitor;
};

// The main thread's bubble, or nullptr before the first showing.
NativeDesktopQuickActionBubble* native_desktop_quick_action_bubble();

// A click on the pet: nothing while following or hidden, nor without a readable timer; otherwise a new
// generation, the bubble at once, and a dismissal 3 seconds later.
void request_native_desktop_pet_quick_action(AppHandle& app);
void show_native_desktop_pet_quick_action_bubble(AppHandle& app, QuickActionStatus status,
    settings::AppLanguage language, settings::PixelTheme theme, uint64_t generation);
std::optional<NativeDesktopQuickActionBubble> create_native_desktop_pet_quick_action_bubble(
    NativeDesktop& desktop, RgbaFrame const& normal_picture);
void set_quick_action_button_title(NativeButton& button, std::string_view label);
void install_quick_action_mouse_monitors(NativeDesktopQuickActionBubble& bubble, uint64_t generation);
void remove_quick_action_mouse_monitors(NativeDesktopQuickActionBubble& bubble);
// Closes the showing of that generation if it is still current, advancing the generation.
void dismiss_native_desktop_pet_quick_action_if_current(uint64_t generation);
// Closes whatever bubble is open, no generation test.
void hide_native_desktop_pet_quick_action_bubble();
// The button: applies the showing's action, redraws the pet, closes the showing if still current.
void perform_quick_action(QuickActionTargetState target);

// The dismissal of one showing: sleeps 3 seconds, then posts the dismissal step; a failed post is dropped.
void run_quick_action_dismissal(AppHandle& app, uint64_t generation, pet::Sleeper const& sleep);
// Starts the detached dismissal thread ("failed to spawn thread" if it cannot start).
void start_quick_action_dismissal_thread(AppHandlePtr app, uint64_t generation);
// What a request uses to start the dismissal; tests swap it for one they drive by hand.
using QuickActionDismissalStarter = std::function<void(AppHandlePtr, uint64_t)>;
QuickActionDismissalStarter& quick_action_dismissal_starter();

// Drops the bubble without touching its desktop: for tests.
void reset_native_desktop_pet_quick_action_bubble();

} // namespace tindrel::window::desktop_pet
