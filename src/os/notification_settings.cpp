/*
 * Opens the notification settings of the running desktop by starting that desktop's own settings
 * program. The names in XDG_CURRENT_DESKTOP are matched against a table, the first installed
 * command of the matching entry is chosen, and its program is started by full path without waiting
 * for it to end. Failures come back as texts that tell an unknown desktop from a known one whose
 * program is not installed.
 */
#include "os/notification_settings.h"

#include "framework/program_start.h"
#include "framework/text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ranges>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tindrel::os {

namespace {

// Compares without regard to case, so "gnome" matches "GNOME". The casts matter because
// std::tolower is undefined for negative char values other than EOF.
bool same_name(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The parts are views into `text`, which must outlive them. An empty text gives no parts, while
// "a::b" gives an empty one in the middle.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (auto part : std::views::split(text, separator))
        parts.emplace_back(part.begin(), part.end());
    return parts;
}

// Starts the settings program with only standard input, output and error shared; a detached thread reaps it
// when it ends, so a closed settings window leaves no zombie behind.
Result<void> start_detached(std::vector<std::string> const& command)
{
    // The first element is the program and the rest are its arguments, so `command` must not be
    // empty.
    auto started = framework::start_program_detached(command.front(), { command.begin() + 1, command.end() });
    if (!started)
        return Err("Failed to open the notification settings: " + started.error());
    // waitpid blocks until the program ends, hence a thread of its own; a signal that interrupts
    // the wait makes it start again. The exit status is dropped, so a program that fails after
    // starting is not reported.
    std::thread([child = *started] {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    }).detach();
    return {};
}

} // namespace

// Within an entry, the commands stand in order of preference and each starts with its program's
// name. The order of the entries does not decide between desktops: the names in
// XDG_CURRENT_DESKTOP do.
std::vector<NotificationSettingsEntry> const& notification_settings_table()
{
    static std::vector<NotificationSettingsEntry> const TABLE = {
        { { "GNOME" }, "GNOME", { { "gnome-control-center", "notifications" } },
            "GNOME Settings (gnome-control-center)" },
        // Budgie names itself first ("Budgie:GNOME"); older versions use GNOME's settings.
        { { "Budgie" }, "Budgie",
            { { "budgie-control-center", "notifications" }, { "gnome-control-center", "notifications" } },
            "Budgie Control Center (budgie-control-center)" },
        { { "KDE" }, "KDE Plasma",
            { { "systemsettings", "kcm_notifications" }, { "systemsettings5", "kcm_notifications" } },
            "Plasma's System Settings (systemsettings)" },
        { { "XFCE" }, "Xfce", { { "xfce4-notifyd-config" } }, "the Xfce notification service (xfce4-notifyd)" },
        { { "X-Cinnamon", "Cinnamon" }, "Cinnamon", { { "cinnamon-settings", "notifications" } },
            "Cinnamon's settings (cinnamon-settings)" },
        { { "MATE" }, "MATE", { { "mate-notification-properties" } },
            "the MATE notification service (mate-notification-daemon)" },
        { { "LXQt" }, "LXQt", { { "lxqt-config-notificationd" } },
            "the LXQt notification service (lxqt-notificationd)" },
    };
    return TABLE;
}

Result<std::vector<std::string>> notification_settings_command(
    std::string_view current_desktop, std::function<bool(std::string const&)> const& installed)
{
    // Names are tried in the order the desktop lists them, and unknown ones are passed over:
    // "ubuntu:GNOME" skips "ubuntu" and takes the GNOME entry.
    for (std::string_view name : split(current_desktop, ':')) {
        auto const& table = notification_settings_table();
        auto entry = std::ranges::find_if(table, [&](NotificationSettingsEntry const& candidate) {
            return std::ranges::any_of(candidate.desktops, [&](std::string_view d) { return same_name(d, name); });
        });
        if (entry == table.end())
            continue;
        for (auto const& command : entry->commands) {
            if (installed(std::string(command.front())))
                return std::vector<std::string>(command.begin(), command.end());
        }
        // The first known name settles the answer, so missing programs end the search here rather
        // than at a later name. For Budgie the text reads "budgie-control-center or
        // gnome-control-center".
        std::string programs;
        for (auto const& command : entry->commands)
            programs += (programs.empty() ? "" : " or ") + std::string(command.front());
        return Err(format_text("Cannot open the notification settings of {}: {} is not installed; it comes with {}",
            entry->desktop_name, programs, entry->service));
    }
    if (current_desktop.empty())
        return Err(std::string("Cannot open the notification settings: the desktop is unknown (XDG_CURRENT_DESKTOP is "
                               "not set)"));
    return Err(format_text("Cannot open the notification settings: no notification settings are known for the "
                           "desktop {}",
        current_desktop));
}

// Gives the first match in `path` order, or an empty string when there is none. Relative
// directories are passed over like empty ones, so a result is always an absolute path.
std::string find_program(std::string const& program, std::string_view path)
{
    for (std::string_view directory : split(path, ':')) {
        // An empty entry would mean the working directory: never looked in.
        if (directory.empty() || directory.front() != '/')
            continue;
        std::string candidate = std::string(directory) + "/" + program;
        // Execute permission is asked for, so a file that merely exists under that name does not
        // end the search.
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

Result<void> open_notification_settings()
{
    char const* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    char const* path_variable = std::getenv("PATH");
    // The default list stands in only for an unset PATH; a PATH that is set but empty finds no
    // program.
    std::string const path = path_variable ? path_variable : "/usr/local/bin:/usr/bin:/bin";
    // The check and the later lookup use the same `path`, so the program reported as installed is
    // searched for in the same directories.
    auto command = notification_settings_command(
        desktop ? desktop : "", [&](std::string const& program) { return !find_program(program, path).empty(); });
    if (!command)
        return Err(command.error());
    (*command)[0] = find_program((*command)[0], path);
    // The first element is by now the full path from find_program, no longer the bare name from
    // the table.
    return start_detached(*command);
}

} // namespace tindrel::os
