/*
 * Drives the page's commands through dispatch_command against a fake application and checks what
 * comes back. The fixture's call method makes the command record, counts the responses and keeps
 * the last result, so a test can tell an unhandled name, a failed command and a successful one
 * apart. Side effects are read from the fake afterwards: its events, its windows and the timer
 * engine. Work that a command posts for later runs only when a test calls run_posted.
 */
#include "app/commands.h"
#include "support/fake_app.h"
#include "window/settings/app_settings.h"

#include <gtest/gtest.h>

namespace tindrel::app {
namespace {

using testing::FakeApp;

// The page's names, exactly as the pages and the core agree on them.
constexpr std::string_view ALL_COMMANDS[]
    = { "timer_get_state", "timer_start", "timer_pause", "timer_resume", "timer_reset", "timer_skip", "settings_get",
          "settings_open", "settings_save", "update_open", "update_show", "update_hide", "update_set_title",
          "update_take_request", "activity_open", "activity_hide", "notch_geometry", "notch_window_ready",
          "appearance_get", "notification_get_status", "notification_open_settings", "focus_session_save",
          "focus_daily_summary", "focus_heatmap", "focus_hourly_summary", "focus_streak", "focus_statistics" };

// Commands whose behaviour is still to come answer this until they are wired.
struct Answer {
    bool handled { false };
    int responses { 0 };
    // Two layers: an empty optional means no response came, and a Result inside it holds either
    // JSON or an error. That is why tests check answer.result and *answer.result before they read
    // **answer.result.
    std::optional<Result<Json>> result;
};

struct CommandsFixture : ::testing::Test {
    std::shared_ptr<FakeApp> app = FakeApp::create();

    // The default caller is the popover, so a command reserved for another window needs its label
    // passed in.
    Answer call(std::string_view name, Json const& args = Json::object(), std::string_view label = "popover")
    {
        Answer answer;
        // The callback writes into the local answer by reference, so a command must respond before
        // dispatch_command returns; the reference must not be used after this method ends.
        CommandCall const command { name, args, label, [&](Result<Json> result) {
                                       ++answer.responses;
                                       answer.result = std::move(result);
                                   } };
        answer.handled = dispatch_command(*app, command);
        return answer;
    }
};

TEST_F(CommandsFixture, the_table_holds_exactly_the_27_names)
{
    auto names = command_names();
    // Equal sizes together with every expected name being found leave no room for an extra name,
    // as long as the list above has no duplicates. A new command has to be added there as well.
    ASSERT_EQ(names.size(), std::size(ALL_COMMANDS));
    for (std::string_view name : ALL_COMMANDS)
        EXPECT_NE(std::ranges::find(names, name), names.end()) << name;
}

TEST_F(CommandsFixture, every_command_is_handled_and_answered_exactly_once)
{
    // These windows exist so that the window commands have something to act on. An error still
    // counts as an answer here: the loop checks only that each name is handled and responded to
    // once.
    app->add_window("settings");
    app->add_window("activity");
    for (std::string_view name : ALL_COMMANDS) {
        Answer const answer = call(name);
        EXPECT_TRUE(answer.handled) << name;
        EXPECT_EQ(answer.responses, 1) << name;
    }
}

TEST_F(CommandsFixture, names_outside_the_table_are_not_handled_and_not_answered)
{
    // The match is exact: other letter case, a trailing space, a mere prefix, an empty name and a
    // longer name all miss. No response is sent for them, so the caller of dispatch_command has to
    // report the unknown name itself.
    for (std::string_view name :
        { "Timer_start", "TIMER_START", "timer_start ", "timer", "", "focus_statistics_x", "framework:emit" }) {
        Answer const answer = call(name);
        EXPECT_FALSE(answer.handled) << name;
        EXPECT_EQ(answer.responses, 0) << name;
    }
    EXPECT_EQ(command_not_found("Timer_start"), "Command Timer_start not found");
}

TEST_F(CommandsFixture, appearance_get_answers_the_snapshot_from_any_window)
{
    Answer const answer = call("appearance_get");
    ASSERT_TRUE(answer.result && *answer.result);
    EXPECT_EQ((**answer.result)["theme"], "system");
    EXPECT_EQ((**answer.result)["accent"].size(), 6u);
}

TEST_F(CommandsFixture, timer_get_state_ignores_its_arguments_and_answers_the_snapshot)
{
    // A new timer is idle with 1500 seconds, which is 25 minutes, both remaining and in total.
    Json const expected = Json::parse(R"({"phase":"idle","remainingSeconds":1500,"totalSeconds":1500,)"
                                      R"("completedFocusSessions":0,"isRunning":false,"isPaused":false})");
    for (Json const& args : { Json::object(), Json { { "manual", 1 } }, Json(nullptr), Json::array() }) {
        Answer const answer = call("timer_get_state", args);
        ASSERT_TRUE(answer.result && *answer.result) << args.dump();
        EXPECT_EQ(**answer.result, expected);
        EXPECT_EQ((*answer.result)->dump(), expected.dump()) << "key order is part of the contract";
    }
    // Reading the state four times must not broadcast anything; only changes do, as the next test
    // shows for timer_start.
    EXPECT_TRUE(app->events.empty());
}

TEST_F(CommandsFixture, timer_start_broadcasts_a_tick_and_answers_the_same_snapshot)
{
    Answer const answer = call("timer_start");
    ASSERT_TRUE(answer.result && *answer.result);
    EXPECT_EQ((**answer.result)["phase"], "focus");
    EXPECT_EQ((**answer.result)["isRunning"], true);
    auto ticks = app->events_named("timer:tick");
    ASSERT_EQ(ticks.size(), 1u);
    // An empty target stands for a broadcast to all windows rather than an event for one label.
    EXPECT_EQ(ticks[0].target, "");
    EXPECT_EQ(ticks[0].payload, **answer.result);
}

TEST_F(CommandsFixture, a_command_error_reaches_the_page_unchanged)
{
    // Poisoning the guard makes the engine unreadable before the command runs, which forces its
    // error path.
    app->timer_state().engine.poison();
    Answer const answer = call("timer_start");
    ASSERT_TRUE(answer.result);
    ASSERT_FALSE(*answer.result);
    EXPECT_EQ(answer.result->error(), "Timer state is unavailable");
}

TEST_F(CommandsFixture, window_commands_answer_null_and_present_later)
{
    auto settings = app->add_window("settings");
    auto activity = app->add_window("activity");
    // Made visible first, so that the hide further down has an effect to observe.
    activity->visible = true;

    Answer const opened = call("settings_open");
    ASSERT_TRUE(opened.result && *opened.result);
    EXPECT_EQ(**opened.result, Json(nullptr));
    EXPECT_FALSE(settings->visible) << "presentation runs after the answer";
    // Showing is posted and needs this call, whereas activity_hide below takes effect at once,
    // without another run.
    app->run_posted();
    EXPECT_TRUE(settings->visible);

    Answer const hidden = call("activity_hide");
    ASSERT_TRUE(hidden.result && *hidden.result);
    EXPECT_FALSE(activity->visible);
}

TEST_F(CommandsFixture, window_commands_without_their_window_fail_with_fixed_texts)
{
    // Each test gets a new fixture, so no window exists here and the lookups fail.
    EXPECT_EQ(call("settings_open").result->error(), "Settings window is unavailable");
    EXPECT_EQ(call("activity_open").result->error(), "Activity window is unavailable");
    EXPECT_EQ(call("activity_hide").result->error(), "Activity window is unavailable");
}

TEST_F(CommandsFixture, settings_save_stores_the_record_it_is_given_and_settings_get_reads_it_back)
{
    window::settings::AppSettings settings;
    settings.focus_minutes = 50;
    settings.pixel_theme = window::settings::PixelTheme::Neon;
    Answer const saved
        = call("settings_save", Json { { "settings", window::settings::to_json(settings) } }, "settings");
    ASSERT_TRUE(saved.result && *saved.result) << saved.result->error();
    EXPECT_EQ(**saved.result, window::settings::to_json(settings));
    // Saving also reaches the running timer, not just the stored record: 50 minutes become 50 * 60
    // = 3000 seconds in the engine.
    EXPECT_EQ(app->timer_state().engine.lock()->focus_seconds, 3000u);

    Answer const read = call("settings_get");
    ASSERT_TRUE(read.result && *read.result);
    EXPECT_EQ(**read.result, window::settings::to_json(settings));
}

TEST_F(CommandsFixture, settings_save_without_a_record_is_rejected_before_it_runs)
{
    Answer const missing = call("settings_save");
    ASSERT_TRUE(missing.result && !*missing.result);
    EXPECT_TRUE(missing.result->error().starts_with("invalid args `settings` for command `settings_save`: "))
        << missing.result->error();
    // The key is present this time, but focusMinutes is text, so the record itself is refused. The
    // final check covers both calls: neither refusal may send an event.
    Answer const wrong = call("settings_save", Json { { "settings", Json { { "focusMinutes", "many" } } } });
    ASSERT_TRUE(wrong.result && !*wrong.result);
    EXPECT_TRUE(app->events.empty());
}

TEST_F(CommandsFixture, focus_commands_take_their_arguments_in_order)
{
    Answer const missing = call("focus_streak", Json::object());
    EXPECT_EQ(missing.result->error(),
        "invalid args `today` for command `focus_streak`: command focus_streak missing required key today");

    // The first argument that cannot be had is reported, and nothing is stored.
    Answer const negative = call("focus_session_save",
        Json { { "startedAt", "2024-05-01T09:00:00+02:00" }, { "endedAt", "2024-05-01T09:25:00+02:00" },
            { "durationSeconds", -1 } });
    ASSERT_FALSE(*negative.result);
    EXPECT_TRUE(
        negative.result->error().starts_with("invalid args `durationSeconds` for command `focus_session_save`"));

    // The same session with a valid duration: 09:00 to 09:25 is 25 minutes, or 1500 seconds.
    Answer const saved = call("focus_session_save",
        Json { { "startedAt", "2024-05-01T09:00:00+02:00" }, { "endedAt", "2024-05-01T09:25:00+02:00" },
            { "durationSeconds", 1500 } });
    ASSERT_TRUE(*saved.result) << saved.result->error();
    EXPECT_EQ((**saved.result)["focusDate"], "2024-05-01");

    Answer const statistics = call("focus_statistics", Json { { "today", "2024-05-01" } });
    ASSERT_TRUE(*statistics.result) << statistics.result->error();
    // A total of 1500 and a single session also prove that the refused call above stored nothing.
    EXPECT_EQ((**statistics.result)["totalFocusSeconds"], 1500);
    EXPECT_EQ((**statistics.result)["todaySessions"], 1);

    Answer const heatmap = call("focus_heatmap", Json { { "startDate", "2024-04-30" }, { "endDate", "2024-05-01" } });
    ASSERT_TRUE(*heatmap.result) << heatmap.result->error();
    // Both ends of the range count, and a day without a session still gets its entry: 30 April and
    // 1 May make two.
    EXPECT_EQ((**heatmap.result).size(), 2u);
}

TEST_F(CommandsFixture, settings_notch_and_notification_commands_answer_their_records)
{
    Answer const settings = call("settings_get");
    ASSERT_TRUE(*settings.result) << settings.result->error();
    EXPECT_EQ((**settings.result)["petSpecies"], "tomato");
    // The number of keys is fixed here, so a setting added to or removed from the record must
    // change this count.
    EXPECT_EQ((**settings.result).size(), 16u);

    // Off the main thread the screen cannot be asked, so the command still succeeds but answers a
    // fallback with its reason. It also accepts null as its arguments.
    app->desktop.main_thread = false;
    Answer const notch = call("notch_geometry", Json(nullptr));
    ASSERT_TRUE(*notch.result);
    EXPECT_EQ((**notch.result)["fallbackReason"], "screen-unavailable");

    // Without a notification service the status read fails with its own text.
    Answer const status = call("notification_get_status");
    ASSERT_FALSE(*status.result);
    // Only the beginning is compared, which leaves the underlying cause after the colon free to
    // vary.
    EXPECT_TRUE(status.result->error().starts_with("Failed to read notification settings: "));
}

} // namespace
} // namespace tindrel::app
