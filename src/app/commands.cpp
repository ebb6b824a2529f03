/*
 * Maps each command name a page can call to a handler, and runs the one that is asked for. A
 * handler first reads its named inputs from the call's JSON, if it has any, then passes in.run a
 * lambda that calls the command, and returns the outcome as Result<Json>. dispatch_command finds
 * the handler and hands that outcome to the call's responder. command_worker and
 * command_joins_waiting_call only answer questions about a name; they start no thread and run no
 * command.
 */
#include "app/commands.h"

#include "app/command_inputs.h"
#include "data/commands.h"
#include "framework/text.h"
#include "os/accent.h"
#include "os/notch.h"
#include "os/notification_settings.h"
#include "os/notify.h"
#include "timer/commands.h"
#include "window/activity/activity.h"
#include "window/notch/display_mode.h"
#include "window/settings/settings_save.h"
#include "window/settings/settings_store.h"
#include "window/settings/settings_window.h"
#include "window/update/update_window.h"

#include <algorithm>
#include <array>

namespace tindrel::app {

namespace {

namespace update = window::update;

using In = CommandInputs;
using Handler = Result<Json> (*)(In&);

// The handler is a plain function pointer, so a table entry's lambda may capture nothing and
// reaches the call only through its CommandInputs. Keep the table's declared size equal to its
// number of entries: one too many would leave a last entry with an empty name and a null handler,
// which a call with an empty name would find and run.
struct Command {
    std::string_view name;
    Handler handler;
};

timer::TimerState& state(CommandInputs& in) { return in.app().timer_state(); }

// One line a command. Inputs are gathered in the order the command takes them.
constexpr std::array<Command, 27> COMMANDS = { {
    { "timer_get_state", [](In& in) { return in.run([&] { return timer::timer_get_state(state(in)); }); } },
    { "timer_start", [](In& in) { return in.run([&] { return timer::timer_start(in.app(), state(in)); }); } },
    { "timer_pause", [](In& in) { return in.run([&] { return timer::timer_pause(in.app(), state(in)); }); } },
    { "timer_resume", [](In& in) { return in.run([&] { return timer::timer_resume(in.app(), state(in)); }); } },
    { "timer_reset", [](In& in) { return in.run([&] { return timer::timer_reset(in.app(), state(in)); }); } },
    { "timer_skip", [](In& in) { return in.run([&] { return timer::timer_skip(in.app(), state(in)); }); } },
    { "settings_get", [](In& in) { return in.run([&] { return window::settings::settings_get(in.app()); }); } },
    { "settings_open", [](In& in) { return in.run([&] { return window::settings::settings_open(in.app()); }); } },
    { "settings_save",
        [](In& in) {
            // The page's object under "settings" becomes AppSettings through the converter given
            // here, before settings_save is called.
            auto settings
                = in.value_with<window::settings::AppSettings>("settings", window::settings::app_settings_from_json);
            return in.run([&] { return window::settings::settings_save(in.app(), state(in), settings); });
        } },
    { "update_open",
        [](In& in) {
            auto manual = in.boolean("manual");
            return in.run([&] { return update::update_open(in.window_label(), in.app(), manual); });
        } },
    { "update_show", [](In& in) { return in.run([&] { return update::update_show(in.window_label(), in.app()); }); } },
    { "update_hide", [](In& in) { return in.run([&] { return update::update_hide(in.window_label(), in.app()); }); } },
    { "update_set_title",
        [](In& in) {
            auto title = in.text("title");
            return in.run([&] { return update::update_set_title(in.window_label(), in.app(), title); });
        } },
    { "update_take_request",
        [](In& in) {
            // Unlike its neighbours this command gets the request state itself, not the app
            // handle.
            return in.run(
                [&] { return update::update_take_request(in.window_label(), in.app().update_request_state()); });
        } },
    { "activity_open", [](In& in) { return in.run([&] { return window::activity::activity_open(in.app()); }); } },
    { "activity_hide", [](In& in) { return in.run([&] { return window::activity::activity_hide(in.app()); }); } },
    { "notch_geometry",
        [](In& in) {
            // With the return type spelled out, the lambda yields a Result whatever
            // current_notch_geometry itself returns.
            return in.run(
                [&]() -> Result<os::NotchGeometry> { return os::current_notch_geometry(in.app().native_desktop()); });
        } },
    { "notch_window_ready",
        [](In& in) { return in.run([&] { return window::notch::notch_window_ready(in.app()); }); } },
    { "appearance_get", [](In& in) { return in.run([] { return os::appearance_get(); }); } },
    { "notification_get_status", [](In& in) { return in.run([] { return os::notification_get_status(); }); } },
    { "notification_open_settings",
        [](In& in) {
            // It starts a program: only the settings page, which offers it, may ask.
            return in.run([&]() -> Result<void> {
                // The label is compared exactly. The test sits inside run, so a call from another
                // window gets this text as the command's error, and nothing is opened.
                if (in.window_label() != "settings")
                    return Err(std::string("Only Settings can open the notification settings"));
                return os::open_notification_settings();
            });
        } },
    { "focus_session_save",
        [](In& in) {
            // The keys are in camelCase and must match what the page sends. The duration is an
            // input of its own; it is not worked out here from the two times.
            auto started_at = in.text("startedAt");
            auto ended_at = in.text("endedAt");
            auto duration = in.u32("durationSeconds");
            return in.run([&] { return data::focus_session_save(in.app(), started_at, ended_at, duration); });
        } },
    { "focus_daily_summary",
        [](In& in) {
            auto date = in.text("date");
            return in.run([&] { return data::focus_daily_summary(in.app(), date); });
        } },
    { "focus_heatmap",
        [](In& in) {
            auto start_date = in.text("startDate");
            auto end_date = in.text("endDate");
            return in.run([&] { return data::focus_heatmap(in.app(), start_date, end_date); });
        } },
    { "focus_hourly_summary",
        [](In& in) {
            auto start_date = in.text("startDate");
            auto end_date = in.text("endDate");
            return in.run([&] { return data::focus_hourly_summary(in.app(), start_date, end_date); });
        } },
    { "focus_streak",
        [](In& in) {
            auto today = in.text("today");
            return in.run([&] { return data::focus_streak(in.app(), today); });
        } },
    { "focus_statistics",
        [](In& in) {
            auto today = in.text("today");
            return in.run([&] { return data::focus_statistics(in.app(), today); });
        } },
} };

// Filled from COMMANDS at compile time, so names and order cannot drift from the table. If
// COMMANDS grows past this array's size, the write beyond its end stops the build.
constexpr std::array<std::string_view, 27> NAMES = [] {
    std::array<std::string_view, 27> names {};
    for (size_t i = 0; i < COMMANDS.size(); ++i)
        names[i] = COMMANDS[i].name;
    return names;
}();

// Kept by hand, with nothing tying it to COMMANDS: a new command that uses the session database
// must be added here as well, or command_worker gives it no worker and it runs on the main thread.
constexpr std::array<std::string_view, 6> DATABASE_COMMANDS = { "focus_session_save", "focus_daily_summary",
    "focus_heatmap", "focus_hourly_summary", "focus_streak", "focus_statistics" };

} // namespace

// The views returned point at string literals, so they stay valid after the call. With a worker of
// its own, a slow notification server does not hold up the database commands.
std::optional<std::string_view> command_worker(std::string_view name)
{
    if (std::ranges::find(DATABASE_COMMANDS, name) != DATABASE_COMMANDS.end())
        return "tindrel-data";
    // The server may be one the bus has to start, which can take up to the bus's time-out to answer.
    if (name == "notification_get_status")
        return "tindrel-notify";
    // A name outside the table ends here too; dispatch_command is what turns it down.
    return std::nullopt;
}

// The command takes no inputs, so one answer fits all the calls that wait for it. A command that
// writes, such as focus_session_save, must not join: the second save would be lost.
bool command_joins_waiting_call(std::string_view name) { return name == "notification_get_status"; }

bool dispatch_command(AppHandle& app, CommandCall const& call)
{
    // Searches the table in order, comparing call.name with each entry's name field.
    auto found = std::ranges::find(COMMANDS, call.name, &Command::name);
    if (found == COMMANDS.end())
        return false;
    CommandInputs inputs(app, found->name, call.args, call.window_label);
    // The handler finishes before respond is called, and respond has returned by the time this
    // function answers true. If the handler throws, respond is not called and the exception goes
    // on to the caller.
    call.respond(found->handler(inputs));
    return true;
}

std::string command_not_found(std::string_view name) { return format_text("Command {} not found", name); }

// The span refers to a constant that lives as long as the program, so callers may keep it.
std::span<std::string_view const> command_names() { return NAMES; }

} // namespace tindrel::app
