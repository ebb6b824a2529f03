#pragma once

// The activity window: shown on the screen under the pointer, hidden on request.
// Uses only the application handle and the placement module.

#include "framework/app_handle.h"
#include "framework/result.h"

namespace tindrel::window::activity {

// Hides the popover, then shows the activity window centred on the pointer's screen and focuses it.
Result<void> activity_open(AppHandle& app);

// Hides the activity window; the popover is left alone.
Result<void> activity_hide(AppHandle& app);

} // namespace tindrel::window::activity
