#pragma once

#include "framework/app_handle.h"
#include "framework/json.h"
#include "framework/result.h"
#include "os/notification_service.h"
#include "timer/engine.h"

#include <optional>
#include <string>
#include <string_view>

namespace tindrel::os {

inline constexpr std::string_view TIMER_NOTIFICATION_SOUND = "Glass";

// The report for the settings page; JSON keys in field order.
struct NotificationStatus {
    bool enabled { false };
    std::string authorization_status;
    bool alert_enabled { false };
    bool sound_enabled { false };

    bool operator==(NotificationStatus const&) const = default;
};

Json to_json(NotificationStatus const& status);

struct PhaseAnnouncement {
    std::string_view title;
    std::string_view body;
};

// The title and body announcing the phase that begins; nothing for idle.
std::optional<PhaseAnnouncement> phase_announcement(timer::TimerPhase phase);

std::string_view authorization_status_name(AuthorizationStatus status);
NotificationStatus status_from_settings(NotificationSettings const& settings);

// Asks the installed notification service for alerts and sounds.
Result<void> ensure_notification_permission();

// Shows the notification for the phase that begins, then plays the timer sound and waits for it.
// Only the sound decides the answer; a notification failure is printed.
Result<void> notify_phase_change(AppHandle& app, timer::TimerSnapshot const& snapshot);

// What `notify_phase_change` does, off the calling thread: the notification on a thread of the notifications', the
// chime on one of the chimes', each in the order asked, each printing its own failure there ("timer system
// notification failed: <text>", "timer notification failed: <text>"). Answers at once, so a notification server
// that is slow to answer holds up neither the caller (the timer's worker, whose ticks go on) nor the chime.
Result<void> notify_phase_change_in_background(AppHandle& app, timer::TimerSnapshot const& snapshot);

Result<NotificationStatus> notification_status();

// The command: no arguments, the status as its result.
Result<NotificationStatus> notification_get_status();

} // namespace tindrel::os
