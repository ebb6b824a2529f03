#pragma once

#include "framework/app_handle.h"
#include "framework/result.h"
#include "timer/commands.h"
#include "window/pet/pet.h"
#include "window/settings/app_settings.h"
#include "window/tray/tray.h"

#include <functional>
#include <string>
#include <string_view>

namespace tindrel::app {

// What the setup routine calls beyond the application handle: the system's notification permission,
// the settings file, the tray's clocks, the worker threads and the tray pet's animation. Tests hand in fakes.
struct SetupServices {
    std::function<Result<void>()> ensure_notification_permission;
    // Runs a job on a thread of its own. The permission request goes there: a notification server that the bus
    // has to start may answer only after the bus's time-out, and the timer, the tray and the pages never wait
    // for it.
    std::function<void(std::function<void()>)> run_in_background;
    window::pet::SettingsReader load_settings;
    window::tray::TrayServices tray;
    std::function<void(AppHandlePtr)> spawn_appearance_watcher;
    std::function<void(AppHandlePtr)> spawn_timer_worker;
    std::function<void(AppHandlePtr, window::pet::SettingsReader)> start_menu_bar_pet_animation;
    // The desktop pet's animation and follow workers, then the lawn's animation and hover workers.
    std::function<void(AppHandlePtr)> spawn_desktop_pet_and_lawn_workers;
};

// The real services: the installed notification service, settings.json, detached worker threads.
SetupServices system_setup_services();

// The setup routine: runs once on the main thread after the start-up windows exist. An error is fatal.
Result<void> setup_app(AppHandle& app);
Result<void> setup_app(AppHandle& app, SetupServices const& services);

// The fatal message for a setup step's error.
std::string setup_failure_message(std::string_view step_error);

// The fatal message when a start-up window of the table cannot be created.
std::string startup_window_failure_message(std::string_view framework_error);

} // namespace tindrel::app
