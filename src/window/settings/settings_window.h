#pragma once

#include "framework/app_handle.h"
#include "framework/result.h"

namespace tindrel::window::settings {

// Hides the popover, then shows the settings window centred on the pointer's screen and focuses it.
Result<void> settings_open(AppHandle& app);

} // namespace tindrel::window::settings
