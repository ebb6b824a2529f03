#pragma once

#include "framework/app_handle.h"
#include "framework/result.h"

#include <functional>
#include <string>
#include <string_view>

namespace tindrel::app {

// Starts the worker threads, each with its own copy of the handle; the last step of setup.
void spawn_worker_threads(AppHandlePtr app);
using WorkerStarter = std::function<void(AppHandlePtr)>;

// The setup routine: runs once on the main thread after the start-up windows exist. An error is fatal.
// Tests hand in their own worker starter.
Result<void> setup_app(AppHandle& app, WorkerStarter const& start_workers = spawn_worker_threads);

// The fatal message for a setup step's error.
std::string setup_failure_message(std::string_view step_error);

// The fatal message when a start-up window of the table cannot be created.
std::string startup_window_failure_message(std::string_view framework_error);

} // namespace tindrel::app
