/*
 * Checks how the program that shows a desktop's notification settings is chosen, found and
 * started. The choice walks the colon-separated desktop names and asks a predicate which programs
 * are installed, so its tests need no files. The search and the start run against real shell
 * scripts in a scratch directory. They change the working directory and the environment, which
 * belong to the whole process, so they must not run beside other tests in the same process.
 */
#include "os/notification_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <unistd.h>

namespace tindrel::os {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::string error_of(Result<std::vector<std::string>> const& result)
{
    // A success becomes text too, so a comparison with an expected error fails readably instead of
    // reading an error that isn't there.
    return result ? std::string("success") : result.error();
}

struct DesktopCase {
    std::string_view desktop;
    std::set<std::string> installed;
    // The program first, then its arguments.
    std::vector<std::string> expected;
};

TEST(NotificationSettings, each_desktop_gets_its_own_program_with_fixed_arguments)
{
    // The order of the names decides, then what is installed. For Budgie:GNOME with both programs
    // present, Budgie's own is taken; with only gnome-control-center present, the choice moves on
    // to GNOME.
    DesktopCase const cases[] = {
        { "GNOME", { "gnome-control-center" }, { "gnome-control-center", "notifications" } },
        { "ubuntu:GNOME", { "gnome-control-center" }, { "gnome-control-center", "notifications" } },
        { "Budgie:GNOME", { "budgie-control-center", "gnome-control-center" },
            { "budgie-control-center", "notifications" } },
        { "Budgie:GNOME", { "gnome-control-center" }, { "gnome-control-center", "notifications" } },
        // GNOME never starts Budgie's settings, even where they are installed.
        { "GNOME", { "budgie-control-center", "gnome-control-center" }, { "gnome-control-center", "notifications" } },
        { "KDE", { "systemsettings" }, { "systemsettings", "kcm_notifications" } },
        // Plasma 5 names its program after the version.
        { "KDE", { "systemsettings5" }, { "systemsettings5", "kcm_notifications" } },
        { "XFCE", { "xfce4-notifyd-config" }, { "xfce4-notifyd-config" } },
        { "xfce", { "xfce4-notifyd-config" }, { "xfce4-notifyd-config" } },
        { "X-Cinnamon", { "cinnamon-settings" }, { "cinnamon-settings", "notifications" } },
        { "MATE", { "mate-notification-properties" }, { "mate-notification-properties" } },
        { "LXQt", { "lxqt-config-notificationd" }, { "lxqt-config-notificationd" } },
        // An unknown first name hands over to the next one.
        { "Hyprland:XFCE", { "xfce4-notifyd-config" }, { "xfce4-notifyd-config" } },
    };
    for (auto const& c : cases) {
        auto command = notification_settings_command(
            c.desktop, [&](std::string const& program) { return c.installed.contains(program); });
        ASSERT_TRUE(command) << c.desktop << ": " << command.error();
        EXPECT_EQ(*command, c.expected) << c.desktop;
    }
}

TEST(NotificationSettings, errors_name_the_desktop_or_the_missing_program_and_its_service)
{
    auto none = [](std::string const&) { return false; };
    EXPECT_EQ(error_of(notification_settings_command("XFCE", none)),
        "Cannot open the notification settings of Xfce: xfce4-notifyd-config is not installed; it comes with the "
        "Xfce notification service (xfce4-notifyd)");
    // Both candidates are named, since either one would do.
    EXPECT_EQ(error_of(notification_settings_command("KDE", none)),
        "Cannot open the notification settings of KDE Plasma: systemsettings or systemsettings5 is not "
        "installed; it comes with Plasma's System Settings (systemsettings)");
    // The unknown name ubuntu is passed over, so the message speaks of GNOME.
    EXPECT_EQ(error_of(notification_settings_command("ubuntu:GNOME", none)),
        "Cannot open the notification settings of GNOME: gnome-control-center is not installed; it comes with "
        "GNOME Settings (gnome-control-center)");
    EXPECT_EQ(error_of(notification_settings_command("Hyprland", none)),
        "Cannot open the notification settings: no notification settings are known for the desktop Hyprland");
    EXPECT_EQ(error_of(notification_settings_command("", none)),
        "Cannot open the notification settings: the desktop is unknown (XDG_CURRENT_DESKTOP is not set)");
}

struct Scratch {
    // The process id keeps test processes that run side by side apart. Two of these objects in one
    // process would share the directory, and the first to be destroyed would remove it for both.
    std::filesystem::path dir
        = std::filesystem::temp_directory_path() / ("tindrel-notification-settings-" + std::to_string(::getpid()));
    Scratch() { std::filesystem::create_directories(dir); }
    ~Scratch() { std::filesystem::remove_all(dir); }

    void program(std::string const& name, std::string const& body, bool executable = true)
    {
        auto path = dir / name;
        // The temporary stream is closed at the end of this statement, so the script is complete
        // and no longer open for writing when it is started; Linux refuses to execute a file that
        // is open for writing.
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(path,
            executable ? std::filesystem::perms::owner_all
                       : std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
};

TEST(NotificationSettings, programs_are_found_only_executable_and_only_in_absolute_directories)
{
    Scratch scratch;
    scratch.program("xfce4-notifyd-config", "exit 0");
    scratch.program("not-executable", "exit 0", false);
    std::string const dir = scratch.dir.string();
    EXPECT_EQ(find_program("xfce4-notifyd-config", "/nonexistent:" + dir), dir + "/xfce4-notifyd-config");
    // An empty string means not found.
    EXPECT_EQ(find_program("not-executable", dir), "");
    EXPECT_EQ(find_program("missing", dir), "");
    // Relative entries (and the empty one, the working directory) are never searched.
    std::filesystem::path const previous = std::filesystem::current_path();
    // From inside the scratch directory, the empty entry and the dot would both lead to the
    // program if they were searched. The check below does not abort the test, so the old directory
    // is restored even when it fails.
    std::filesystem::current_path(scratch.dir);
    EXPECT_EQ(find_program("xfce4-notifyd-config", ":.:relative"), "");
    std::filesystem::current_path(previous);
}

// Sets environment variables for one test and puts them back.
struct Environment {
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    void set(char const* name, std::string const& value)
    {
        // The old value is copied before setenv, which may invalidate the pointer. An unset
        // variable is kept as nullopt, distinct from one set to an empty text.
        char const* old = std::getenv(name);
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value.c_str(), 1);
    }
    ~Environment()
    {
        for (auto const& [name, value] : saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
};

TEST(NotificationSettings, opening_starts_the_program_without_a_shell_and_reports_what_is_missing)
{
    Scratch scratch;
    auto const record = scratch.dir / "arguments";
    // Written aside and renamed into place, so that the file shows only once it is whole.
    std::string const target = record.string();
    // Writes each argument on a line of its own. PATH will hold only the scratch directory, so mv
    // is called by its full path.
    scratch.program("gnome-control-center",
        "printf '%s\\n' \"$@\" > '" + target + ".part' && /bin/mv '" + target + ".part' '" + target + "'");
    Environment environment;
    environment.set("PATH", scratch.dir.string());
    environment.set("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    ASSERT_TRUE(open_notification_settings());
    // The script may still be running when the call returns, so its file is awaited for up to 500
    // times 10 ms, about 5 seconds.
    for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(record);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line))
        lines.push_back(line);
    EXPECT_THAT(lines, ElementsAre("notifications"));

    environment.set("XDG_CURRENT_DESKTOP", "XFCE");
    // The scratch directory holds no script for Xfce, so the lookup fails and nothing is started.
    auto missing = open_notification_settings();
    ASSERT_FALSE(missing);
    EXPECT_THAT(missing.error(), HasSubstr("xfce4-notifyd"));
}

} // namespace
} // namespace tindrel::os
