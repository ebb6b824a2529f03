/*
 * Checks the focus commands against a fake app's own database, from saving a session to the
 * summaries, heatmap, streak and statistics computed from it. Answers are compared as exact JSON
 * text, so field names, their order and number formats are part of what is tested. Recording a
 * session once is tested for its three outcomes: stored, already there, or an error. The last test
 * puts a broken database file in place and expects all the commands to fail alike.
 */
#include "data/commands.h"

#include "support/fake_app.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace tindrel::data {
namespace {

    namespace fs = std::filesystem;
    using testing::FakeApp;

    // Turns either outcome into one string, so a single comparison covers both, and a failure
    // where JSON was expected shows its error message.
    template <typename R> std::string json_or_error(R const& result)
    {
        return result ? to_json(*result).dump() : "error: " + result.error();
    }

    TEST(FocusCommands, answer_the_exact_json_of_their_records)
    {
        auto app = FakeApp::create();
        // The focus date is the date written in the start text. In UTC this session starts at
        // 04:30 on 2 May, but it counts for 1 May, and both times come back exactly as given.
        EXPECT_EQ(
            json_or_error(focus_session_save(*app, "2024-05-01T23:30:00.5-05:00", "2024-05-01T23:55:00.5-05:00", 1500)),
            R"({"id":1,"startedAt":"2024-05-01T23:30:00.5-05:00","endedAt":"2024-05-01T23:55:00.5-05:00",)"
            R"("focusDate":"2024-05-01","durationSeconds":1500,"completed":true})");
        // The end is stored without being parsed, so a text that is no time does not stop the
        // save.
        ASSERT_TRUE(focus_session_save(*app, "2024-05-02T08:00:00+00:00", "x", 600));

        EXPECT_EQ(json_or_error(focus_daily_summary(*app, "2024-05-01")),
            R"({"date":"2024-05-01","focusSeconds":1500,"sessionCount":1})");
        // Both ends of the range are included, and a day without sessions appears with zeros
        // instead of being left out.
        EXPECT_EQ(json_or_error(focus_heatmap(*app, "2024-04-30", "2024-05-02")),
            R"([{"date":"2024-04-30","focusSeconds":0,"sessionCount":0},)"
            R"({"date":"2024-05-01","focusSeconds":1500,"sessionCount":1},)"
            R"({"date":"2024-05-02","focusSeconds":600,"sessionCount":1}])");
        EXPECT_EQ(json_or_error(focus_streak(*app, "2024-05-02")), R"({"currentStreakDays":2,"longestStreakDays":2})");
        EXPECT_EQ(json_or_error(focus_statistics(*app, "2024-05-02")),
            R"({"totalFocusSeconds":2100,"todayFocusSeconds":600,"todaySessions":1,"totalSessions":2,)"
            R"("currentStreakDays":2,"longestStreakDays":2})");

        // The answer has an entry for each hour of the day, used or not, so the index is the hour.
        // The hour is the local one from the start text: the session begun at 23:30-05:00 falls in
        // hour 23, not in hour 4 of UTC.
        auto hours = focus_hourly_summary(*app, "2024-05-01", "2024-05-02");
        ASSERT_TRUE(hours);
        auto json = to_json(*hours);
        ASSERT_EQ(json.size(), 24u);
        EXPECT_EQ(json[0].dump(), R"({"hour":0,"focusSeconds":0,"sessionCount":0})");
        EXPECT_EQ(json[8].dump(), R"({"hour":8,"focusSeconds":600,"sessionCount":1})");
        EXPECT_EQ(json[23].dump(), R"({"hour":23,"focusSeconds":1500,"sessionCount":1})");
    }

    // A journal of unsaved sessions may list one stored just before the program ended: it is not stored twice.
    TEST(FocusCommands, a_session_recorded_once_is_stored_a_single_time)
    {
        auto app = FakeApp::create();
        NewFocusSession const session { "2024-05-01T09:35:01+02:00", "2024-05-01T10:00:01+02:00", 1500 };
        auto first = record_focus_session_once(*app, session);
        ASSERT_TRUE(first) << first.error();
        // The value tells whether a row was added: true for the first call, false for the repeat,
        // which is still a success and not an error.
        EXPECT_TRUE(*first);
        auto again = record_focus_session_once(*app, session);
        ASSERT_TRUE(again) << again.error();
        EXPECT_FALSE(*again);
        NewFocusSession longer = session;
        // One second more makes it a different session although start and end are equal, so the
        // day adds up to 1500 + 1501 = 3001 seconds in two sessions.
        longer.duration_seconds = 1501;
        EXPECT_TRUE(*record_focus_session_once(*app, longer)) << "another session on the same start";
        EXPECT_EQ(json_or_error(focus_daily_summary(*app, "2024-05-01")),
            R"({"date":"2024-05-01","focusSeconds":3001,"sessionCount":2})");
        auto refused = record_focus_session_once(*app, NewFocusSession { "yesterday", "x", 1500 });
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().rfind("Failed to parse session started_at: ", 0), 0u) << refused.error();
    }

    TEST(FocusCommands, every_command_answers_the_opening_error_first)
    {
        auto app = FakeApp::create();
        auto database = *app->app_data_dir() / "tindrel.sqlite3";
        fs::create_directories(database.parent_path());
        // These bytes are not an SQLite header, so the failure comes when the schema is set up.
        // The hourly command is given invalid dates as well, which shows that the database is
        // opened before the arguments are judged.
        std::ofstream(database) << std::string(2048, 'z');

        std::function<std::string()> commands[] = {
            [&] { return json_or_error(focus_session_save(*app, "2024-05-01T09:00:00Z", "x", 1)); },
            [&] { return json_or_error(focus_daily_summary(*app, "2024-05-01")); },
            [&] { return json_or_error(focus_hourly_summary(*app, "not", "dates")); },
            [&] { return json_or_error(focus_heatmap(*app, "2024-05-01", "2024-05-01")); },
            [&] { return json_or_error(focus_streak(*app, "2024-05-01")); },
            [&] { return json_or_error(focus_statistics(*app, "2024-05-01")); },
        };
        for (auto const& command : commands)
            EXPECT_EQ(command(), "error: Failed to initialize sessions schema: file is not a database");
    }

} // namespace
} // namespace tindrel::data
