/*
 * Turns a timer phase into a desktop notification and a chime, and reports what the installed
 * notification service allows. A phase is first mapped to fixed text; a phase without text ends
 * the work there, with no sound either. Otherwise permission is requested, the text is delivered
 * and the chime is played, either in sequence on the caller's thread or as two separate jobs. The
 * status path only reads the service's settings and reduces them to flags and a name for JSON.
 */
#include "os/notify.h"

#include "framework/diagnostics.h"
#include "framework/serial_worker.h"

#include "os/sound.h"

#include <cstdio>

namespace tindrel::os {

namespace {

    constexpr char const* NO_SERVICE = "no notification service is installed";

    // Stops at the first failure, so nothing is delivered unless permission was granted in this
    // same call.
    Result<void> deliver_announcement(PhaseAnnouncement const& announcement)
    {
        auto permitted = ensure_notification_permission();
        if (!permitted)
            return permitted;
        // The permission check hands back no service, so it is fetched again here and needs its
        // own null check.
        auto service = installed_notification_service();
        if (!service)
            return Err(std::string("Failed to show timer notification: ") + NO_SERVICE);
        // DbusNotificationService only tests that the sound name is not empty, and then asks the
        // server to stay silent; the audible chime comes from play_sound.
        auto delivered = service->deliver(NotificationRequest {
            .title = std::string(announcement.title),
            .body = std::string(announcement.body),
            .sound_name = std::string(TIMER_NOTIFICATION_SOUND),
        });
        if (!delivered)
            return Err("Failed to show timer notification: " + delivered.error());
        return {};
    }

    // The error is printed here, once per start, because run_in sees only that there is no worker
    // and runs the job inline.
    Result<std::unique_ptr<framework::SerialWorker>> start_background_worker(std::string const& name)
    {
        auto started = framework::SerialWorker::start(name);
        if (!started)
            print_error_line(started.error());
        return started;
    }

    // Without a thread of its own the job runs here.
    void run_in(Result<std::unique_ptr<framework::SerialWorker>> const& worker, framework::SerialWorker::Job job)
    {
        if (worker)
            (*worker)->run(std::move(job));
        else
            job();
    }

} // namespace

Json to_json(NotificationStatus const& status)
{
    Json json = Json::object();
    json["enabled"] = status.enabled;
    json["authorizationStatus"] = status.authorization_status;
    json["alertEnabled"] = status.alert_enabled;
    json["soundEnabled"] = status.sound_enabled;
    return json;
}

std::optional<PhaseAnnouncement> phase_announcement(timer::TimerPhase phase)
{
    switch (phase) {
    case timer::TimerPhase::Idle:
        return std::nullopt;
    case timer::TimerPhase::Focus:
        return PhaseAnnouncement { "Break complete", "Time to start the next focus session." };
    case timer::TimerPhase::ShortBreak:
        return PhaseAnnouncement { "Focus complete", "Take a short break." };
    case timer::TimerPhase::LongBreak:
        return PhaseAnnouncement { "Long break unlocked", "You finished a full focus cycle. Take a longer break." };
    }
    // Reached only by a value outside the enumerators, which is treated like idle.
    return std::nullopt;
}

std::string_view authorization_status_name(AuthorizationStatus status)
{
    switch (status) {
    case AuthorizationStatus::NotDetermined:
        return "NotDetermined";
    case AuthorizationStatus::Denied:
        return "Denied";
    case AuthorizationStatus::Authorized:
        return "Authorized";
    case AuthorizationStatus::Provisional:
        return "Provisional";
    case AuthorizationStatus::Ephemeral:
        return "Ephemeral";
    case AuthorizationStatus::Unknown:
        break;
    }
    return "Unknown";
}

NotificationStatus status_from_settings(NotificationSettings const& settings)
{
    // Provisional and ephemeral grants count as enabled. The flags are independent: Denied with
    // alert Enabled gives enabled false but alert_enabled true.
    bool const enabled = settings.authorization == AuthorizationStatus::Authorized
        || settings.authorization == AuthorizationStatus::Provisional
        || settings.authorization == AuthorizationStatus::Ephemeral;
    return NotificationStatus {
        .enabled = enabled,
        .authorization_status = std::string(authorization_status_name(settings.authorization)),
        .alert_enabled = settings.alert == NotificationSetting::Enabled,
        .sound_enabled = settings.sound == NotificationSetting::Enabled,
    };
}

Result<void> ensure_notification_permission()
{
    auto service = installed_notification_service();
    if (!service)
        return Err(std::string("Failed to request notification permission: ") + NO_SERVICE);
    auto granted = service->request_authorization(NotificationOptions { .alert = true, .sound = true });
    // Two levels of answer: a failed request carries the service's error, while a request that
    // worked may still hold false, which is the denial below.
    if (!granted)
        return Err("Failed to request notification permission: " + granted.error());
    print_error_line(std::string("notification permission granted: ") + (*granted ? "true" : "false"));
    if (!*granted)
        return Err("Notification permission was denied");
    return {};
}

Result<void> notify_phase_change(AppHandle&, timer::TimerSnapshot const& snapshot)
{
    auto announcement = phase_announcement(snapshot.phase);
    if (!announcement)
        return {};
    auto shown = deliver_announcement(*announcement);
    // The sound plays whether or not the notification could be shown.
    auto played = play_sound(installed_timer_sound());
    // Printed only after play_sound has returned, so the result of the sound is not affected.
    if (!shown)
        print_error_line_quoting("timer system notification failed: {}", { shown.error() });
    return played;
}

Result<void> notify_phase_change_in_background(AppHandle&, timer::TimerSnapshot const& snapshot)
{
    auto announcement = phase_announcement(snapshot.phase);
    if (!announcement)
        return {};
    // Each on a thread of its own: the chime never waits for a notification server that is slow to answer.
    static auto const notifications = start_background_worker("tindrel-notify");
    // Function statics are initialised once, at the first phase that has text, and a failed start
    // is kept too: later jobs of that kind then run on the caller's thread.
    static auto const chimes = start_background_worker("tindrel-chime");
    // The announcement is captured by value because the job may outlive this call; its views point
    // at string literals, so the copy stays valid.
    run_in(notifications, [announcement = *announcement] {
        if (auto shown = deliver_announcement(announcement); !shown)
            print_error_line_quoting("timer system notification failed: {}", { shown.error() });
    });
    run_in(chimes, [] {
        if (auto played = play_sound(installed_timer_sound()); !played)
            print_error_line_quoting("timer notification failed: {}", { played.error() });
    });
    // Success means only that the jobs were handed over or run; their failures never reach the
    // caller.
    return {};
}

// Reads without requesting permission. With the D-Bus service, a missing server yields a Denied
// status rather than an error.
Result<NotificationStatus> notification_status()
{
    auto service = installed_notification_service();
    if (!service)
        return Err(std::string("Failed to read notification settings: ") + NO_SERVICE);
    auto settings = service->settings();
    if (!settings)
        return Err("Failed to read notification settings: " + settings.error());
    return status_from_settings(*settings);
}

Result<NotificationStatus> notification_get_status() { return notification_status(); }

} // namespace tindrel::os
