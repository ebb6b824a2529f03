#pragma once

#include "framework/app_handle.h"
#include "framework/result.h"

#include <string>
#include <string_view>

namespace tindrel::app {

// The setup routine: runs once on the main thread after the start-up windows exist. An error is fatal.
Result<void> setup_app(AppHandle& app);

// The fatal message for a setup step's error.
std::string setup_failure_message(std::string_view step_error);

// The fatal message when a start-up window of the table cannot be created.
std::string startup_window_failure_message(std::string_view framework_error);

} // namespace tindrel::app
