#pragma once

// Placement of the normal windows: centred in the visible frame of the screen under the pointer.
// Uses the application handle and NativeDesktop only.

#include "framework/app_handle.h"
#include "framework/geometry.h"
#include "framework/native_desktop.h"
#include "framework/result.h"
#include "framework/window.h"

#include <memory>
#include <optional>
#include <string_view>

namespace tindrel::window::placement {

// The top-left corner (AppKit coordinates) that centres `window_frame` in `visible_frame`; a window
// larger than the frame keeps its left or top edge on the frame's edge.
Point centred_top_left(Rect visible_frame, Rect window_frame);

// Moves the window to the centre of the visible frame of the screen under the pointer, shrunk to fit that frame
// where it is larger, and answers its new top-left corner; nothing off the main thread, without a screen under the
// pointer or a native window.
std::optional<Point> position_window_on_cursor_screen(NativeDesktop& desktop, Window& window);

// Schedules placing, showing and focusing the window on the main thread and answers at once.
Result<void> show_window_on_cursor_screen(AppHandle& app, std::shared_ptr<Window> window, std::string_view label);

} // namespace tindrel::window::placement
