#pragma once

// The display modes (menu bar, desktop pet, lawn, notch) and the notch window's readiness.
// Shows and hides the desktop pet and lawn, and measures the notch with the os layer's geometry.

#include "framework/app_handle.h"
#include "framework/geometry.h"
#include "framework/monitor.h"
#include "framework/result.h"
#include "window/settings/app_settings.h"

#include <optional>
#include <string>
#include <string_view>

namespace tindrel::window::notch {

// The display modes: what shows besides the menu-bar pet (nothing, the desktop pet, the lawn or the notch
// window), and the notch window's readiness. Main thread only.

inline constexpr std::string_view NOTCH_UNAVAILABLE_EVENT = "notch:unavailable";
inline constexpr std::string_view NOTCH_WINDOW_LABEL = "notch";
inline constexpr std::string_view PET_WINDOW_LABEL = "pet";
inline constexpr std::string_view SETTINGS_WINDOW_LABEL = "settings";

// The desktop pet starts 132 points left of the work area's right edge (its 120 points and a 12-point margin)
// and 96 points below its top.
inline constexpr double DESKTOP_PET_START_RIGHT_OFFSET = 132;
inline constexpr double DESKTOP_PET_START_TOP_OFFSET = 96;

// The notch page has drawn its first frame; never cleared.
inline bool NOTCH_WINDOW_READY = false;
// Notch mode is applied and a notch was found.
inline bool NOTCH_WINDOW_WANTS_VISIBILITY = false;

// The payload of `notch:unavailable`: {"fallbackReason": text or null}.
Json notch_unavailable_payload(std::optional<std::string> const& fallback_reason);

// The desktop pet's first top-left corner on the primary monitor, in AppKit points.
Point desktop_pet_start_position(Monitor const& primary);

// Hides the window with that label; a missing window is no error.
Result<void> hide_window(AppHandle& app, std::string_view label);

// Shows the notch window, without focus, once the page is ready and notch mode wants it.
Result<void> show_notch_window_if_ready(AppHandle& app);

// The command `notch_window_ready`.
Result<void> notch_window_ready(AppHandle& app);

// Switches the mode; the first failing step ends it with its text and what was done stays done. A pet or lawn
// shown is drawn with `settings` when given: a save applies its record before the file holds it.
Result<void> apply_display_mode(
    AppHandle& app, settings::DisplayMode mode, std::optional<settings::AppSettings> const& settings = std::nullopt);

// Both flags false again: for tests.
void reset_display_mode_state();

} // namespace tindrel::window::notch
