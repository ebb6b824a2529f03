#pragma once

#include "framework/window.h"

#include <span>
#include <string_view>

namespace tindrel::context {

// One window of the application: how it looks and whether it exists from start-up on.
struct WindowTableEntry {
    WindowConfig config;
    bool create_at_start { false };
    // The web view's background is fully transparent (only the pet window asks for it).
    bool transparent_background { false };
};

// The six windows in their fixed order: popover, pet, notch, settings, activity, update.
std::span<WindowTableEntry const> window_table();

// Nothing for a label outside the table.
WindowTableEntry const* find_window_entry(std::string_view label);

} // namespace tindrel::context
