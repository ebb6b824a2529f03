#pragma once

#include "framework/geometry.h"
#include "framework/json.h"
#include "framework/native_desktop.h"

#include <optional>
#include <string>
#include <string_view>

namespace tindrel::os {

inline constexpr double NOTCH_WINDOW_DEFAULT_WIDTH = 240;
inline constexpr double NOTCH_WINDOW_BASE_HEIGHT = 64;
inline constexpr double NOTCH_MENU_BAR_MAX_OVERLAP = 1;

inline constexpr std::string_view NOTCH_SCREEN_UNAVAILABLE = "screen-unavailable";
inline constexpr std::string_view NOTCH_SAFE_AREA_TOP_NOT_DETECTED = "safe-area-top-not-detected";

// The main screen's notch and where the notch window goes, in AppKit points.
struct NotchGeometry {
    bool has_notch { false };
    Rect screen_frame;
    Rect visible_frame;
    EdgeInsets safe_area_insets;
    // x, y: logical position for the window; width, height: its logical size.
    Rect window_frame;
    std::optional<std::string> fallback_reason;

    bool operator==(NotchGeometry const&) const = default;
};

// The answer when no screen can be asked: no notch, 240 x 64 frames at the origin.
NotchGeometry screen_unavailable_notch_geometry();

// The measurement of one screen.
NotchGeometry notch_geometry_of(Screen const& screen);

// Measures the main screen. Off the main thread or without a main screen it answers the
// screen-unavailable result; it never fails.
NotchGeometry current_notch_geometry(NativeDesktop& desktop);

Json to_json(NotchGeometry const& geometry);

} // namespace tindrel::os
