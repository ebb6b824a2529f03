#pragma once

// The desktop's own notification settings: which program shows them on which desktop, and starting it.
// Linux has no per-application pane, so the settings page opens the desktop's notification panel instead.

#include "framework/result.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tindrel::os {

// One desktop of the table: the names it gives in XDG_CURRENT_DESKTOP, the programs that open its notification
// settings (tried in order, each a fixed argument list), and the notification service they belong to.
struct NotificationSettingsEntry {
    std::vector<std::string_view> desktops;
    std::string_view desktop_name;
    std::vector<std::vector<std::string_view>> commands;
    std::string_view service;
};

std::vector<NotificationSettingsEntry> const& notification_settings_table();

// The argument list for the desktop `current_desktop` (XDG_CURRENT_DESKTOP: names joined by ':', the first known
// one wins, case is ignored) whose program `installed` finds. The error names what is missing: the desktop, or
// the program and the service it comes with.
Result<std::vector<std::string>> notification_settings_command(
    std::string_view current_desktop, std::function<bool(std::string const&)> const& installed);

// The full path of `program` in the ':'-separated directory list `path`, or empty when none holds it executable.
std::string find_program(std::string const& program, std::string_view path);

// Starts the notification settings of the running desktop (XDG_CURRENT_DESKTOP, programs found on PATH) without a
// shell, and does not wait for it.
Result<void> open_notification_settings();

} // namespace tindrel::os
