#include "app/setup.h"

#include "data/commands.h"
#include "data/pending_journal.h"
#include "framework/diagnostics.h"
#include "framework/text.h"
#include "framework/utf8.h"
#include "os/accent.h"
#include "os/notify.h"
#include "timer/worker.h"
#include "window/desktop_lawn/desktop_lawn.h"
#include "window/desktop_pet/desktop_pet.h"
#include "window/notch/display_mode.h"
#include "window/settings/settings_save.h"
#include "window/settings/settings_store.h"

#include <cstdio>

namespace tindrel::app {

namespace {

void spawn_system_timer_worker(AppHandlePtr app)
{
    auto services = timer::system_timer_worker_clocks();
    services.record_focus_session = [](AppHandle& a, data::NewFocusSession const& s) -> Result<void> {
        auto recorded = data::record_focus_session(a, s);
        if (!recorded)
            return Err(recorded.error());
        return {};
    };
    services.record_journaled_focus_session = [](AppHandle& a, data::NewFocusSession const& s) -> Result<void> {
        auto recorded = data::record_focus_session_once(a, s);
        if (!recorded)
            return Err(recorded.error());
        return {};
    };
    // Without a data directory the database cannot be opened either; the queue then stays in memory.
    if (auto journal = data::pending_journal_path(*app))
        services.pending_journal = std::move(*journal);
    services.load_notification_switches = window::settings::load_notification_switches;
    services.notify_phase_change = os::notify_phase_change_in_background;
    timer::spawn_timer_worker(std::move(app), std::move(services));
}

void spawn_desktop_pet_and_lawn_workers(AppHandlePtr app)
{
    window::desktop_pet::spawn_native_desktop_pet_worker(app);
    window::desktop_pet::spawn_native_desktop_pet_follow_worker(app);
    window::desktop_lawn::spawn_native_desktop_lawn_worker(app);
    window::desktop_lawn::spawn_native_desktop_lawn_hover_worker(std::move(app));
}

} // namespace

SetupServices system_setup_services()
{
    SetupServices services;
    services.ensure_notification_permission = [] { return os::ensure_notification_permission(); };
    services.run_in_background = [](std::function<void()> job) { spawn_detached_thread(std::move(job)); };
    services.load_settings = [](AppHandle& app) { return window::settings::load_app_settings(app); };
    services.tray = window::tray::system_tray_services();
    services.spawn_appearance_watcher = os::spawn_appearance_watcher;
    services.spawn_timer_worker = spawn_system_timer_worker;
    services.start_menu_bar_pet_animation = [](AppHandlePtr app, window::pet::SettingsReader reader) {
        window::pet::start_menu_bar_pet_animation(app, std::move(reader));
    };
    services.spawn_desktop_pet_and_lawn_workers = spawn_desktop_pet_and_lawn_workers;
    return services;
}

Result<void> setup_app(AppHandle& app) { return setup_app(app, system_setup_services()); }

Result<void> setup_app(AppHandle& app, SetupServices const& services)
{
    // Makes launch at login available to the settings page; the entry itself is written only when the
    // user switches it on.
    if (auto registered = app.register_launch_at_login(); !registered)
        return Err(registered.error());

    (void)app.set_accessory_policy(); // an undelivered activation request is dropped without a message

    // Only printed, so nothing of the start waits for the answer. Whatever owns the notification service's name on
    // the bus writes the error's text.
    services.run_in_background([ensure = services.ensure_notification_permission] {
        if (auto permitted = ensure(); !permitted)
            print_error_line_quoting("notification permission setup failed: {}", { permitted.error() });
    });

    // A save killed earlier leaves its temporary file; nothing else would ever remove it. A path
    // that cannot be found here fails the load below with its text.
    if (auto settings_path = window::settings::settings_file_path(app))
        window::settings::remove_stale_settings_temporaries(*settings_path);

    // Without readable settings nothing is applied: the timer's start values are the defaults, and
    // every pet surface stays hidden, which is what the menu-bar mode shows.
    window::settings::AppSettings settings;
    if (auto loaded = services.load_settings(app); loaded) {
        settings = *loaded;
        if (auto applied
            = timer::apply_timer_config_and_emit(app, app.timer_state(), window::settings::timer_config_of(settings));
            !applied)
            return Err(applied.error());
        if (auto shown = window::notch::apply_display_mode(app, settings.display_mode, settings); !shown)
            return Err(shown.error());
    } else {
        // The save that replaces a file that does not load first keeps it aside and says so itself.
        // The reason quotes the file, which may hold anything: one printable line of it.
        print_error_line_quoting("failed to load saved settings: {}", { loaded.error() });
    }

    if (auto tray = window::tray::setup_tray(app, services.tray); !tray)
        return tray;

    if (auto pet = window::pet::setup_menu_bar_pet(app, settings.pet_species); !pet)
        return pet;

    // Before any worker starts, so the follow worker sees the saved setting on its first pass.
    window::desktop_pet::set_native_desktop_pet_follow(app, settings.pet_follow_mouse);

    // The workers and the tray pet's animation, in this order, each with its own copy of the handle.
    AppHandlePtr const shared = app.shared_from_this();
    services.spawn_appearance_watcher(shared);
    services.spawn_timer_worker(shared);
    services.start_menu_bar_pet_animation(shared, services.load_settings);
    services.spawn_desktop_pet_and_lawn_workers(shared);

    return {};
}

std::string setup_failure_message(std::string_view step_error)
{
    return format_text("Failed to setup app: error encountered during setup hook: {}", step_error);
}

std::string startup_window_failure_message(std::string_view framework_error)
{
    return format_text("Failed to setup app: {}", framework_error);
}

} // namespace tindrel::app
