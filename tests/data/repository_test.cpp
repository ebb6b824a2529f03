/*
 * Exercises the session database through its public functions, against database files kept in a
 * fake application's directories. `SessionStore` supplies the paths and the helpers that open,
 * fill and count, and `Summaries` adds one connection that stays open for the test while `store`
 * and `raw` write to the same file. The tests write rows, then read back summaries, the stored
 * schema or plain file bytes. Rows that insertion would not produce, such as uncompleted or
 * malformed ones, go in through `insert_raw_session`. Checks of file bytes come after the writing
 * connection is gone.
 */
#include "data/repository.h"

#include "data/commands.h"
#include "support/fake_app.h"
#include "support/raw_sessions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tindrel::data {
namespace {

    namespace fs = std::filesystem;
    using testing::FakeApp;

    // A success becomes a marker text, so a comparison with an expected message fails readably
    // instead of reading an error that is not there.
    template <typename R> std::string error_text(R const& result) { return result ? "<no error>" : result.error(); }

    // A file that cannot be opened reads as an empty string, so comparing with non-empty bytes
    // also shows that the file exists. Binary mode keeps the bytes unconverted.
    std::string read_bytes(fs::path const& path)
    {
        std::ifstream in(path, std::ios::binary);
        return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    }

    // Creates the missing parents, because callers write into directories that nothing has made
    // yet, and replaces an existing file. The stream is a temporary, so it is closed before the
    // function returns and a later read sees all the bytes.
    void write_bytes(fs::path const& path, std::string const& bytes)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // GoogleTest constructs a new fixture object for each test, so each one starts with its own
    // `FakeApp` and shares no rows with the others. The helpers throw on failure because the
    // ASSERT macros work only in functions returning void; GoogleTest reports the exception as a
    // failed test.
    class SessionStore : public ::testing::Test {
    protected:
        fs::path data_dir() { return *app->app_data_dir(); }
        fs::path database() { return data_dir() / "tindrel.sqlite3"; }
        // The older file lives in a sibling of the data directory, so creating it does not create
        // `data_dir()` itself.
        fs::path legacy_database() { return data_dir().parent_path() / "com.quillory.desktop" / "quillory.sqlite3"; }

        Connection open()
        {
            auto connection = open_database(*app);
            if (!connection)
                throw std::runtime_error(connection.error());
            // `*connection` refers to the value inside a local result, which is not moved
            // implicitly, so without the move this line would ask for a copy.
            return std::move(*connection);
        }

        // The end time just repeats the start: the duration is passed on its own and is not
        // computed from the two times, so each row counts 1500 seconds unless the test says
        // otherwise.
        FocusSession store(std::string started_at, uint32_t duration = 1500)
        {
            auto stored = record_focus_session(*app, { started_at, started_at, duration });
            if (!stored)
                throw std::runtime_error(stored.error());
            return *stored;
        }

        // The date only has to parse. It steers the figures about today and the current streak,
        // while the total covers completed rows of all dates.
        uint32_t total_sessions()
        {
            auto connection = open();
            return focus_statistics(connection, "2000-01-01")->total_sessions;
        }

        // Initialized with the fixture, so it is ready before a derived `SetUp` runs, and as a
        // base member it outlives the connection held in `Summaries`.
        std::shared_ptr<FakeApp> app = FakeApp::create();
    };

    // --- Opening and schema ---

    TEST_F(SessionStore, first_open_creates_directory_file_and_exact_schema_and_reopening_changes_nothing)
    {
        // Without this check a directory made by the fake application would let the test pass
        // without the open creating anything.
        ASSERT_FALSE(fs::exists(data_dir()));
        {
            // The returned connection is a temporary destroyed at the semicolon, so the schema
            // below is read after it is gone.
            open();
        }
        ASSERT_TRUE(fs::exists(database()));
        auto schema = testing::stored_schema(database());
        // SQLite keeps the text of a CREATE statement nearly as it was written, so even a change
        // of spacing in the schema fails here. The `sqlite_sequence` table is SQLite's own, added
        // because of AUTOINCREMENT.
        EXPECT_EQ(schema,
            "CREATE TABLE sessions (\n"
            "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
            "    started_at TEXT NOT NULL,\n"
            "    ended_at TEXT NOT NULL,\n"
            "    focus_date TEXT NOT NULL,\n"
            "    duration_seconds INTEGER NOT NULL,\n"
            "    completed INTEGER NOT NULL DEFAULT 1\n"
            ");\n"
            "CREATE TABLE sqlite_sequence(name,seq);\n"
            "CREATE INDEX idx_sessions_focus_date\n"
            "ON sessions(focus_date);\n"
            "CREATE INDEX idx_sessions_completed_focus_date_duration\n"
            "ON sessions(completed, focus_date, duration_seconds);\n");

        // With a row present, the second open has to leave both the tables and their content
        // alone: recreating them would still match the schema but lose the count of 1.
        store("2024-05-01T09:30:00+02:00");
        {
            open();
        }
        EXPECT_EQ(testing::stored_schema(database()), schema);
        EXPECT_EQ(total_sessions(), 1u);
    }

    TEST_F(SessionStore, a_file_that_is_not_a_database_is_reported_and_left_as_it_was)
    {
        // SQLite does not read the file's header until it first needs the content, so garbage gets
        // past the open and is reported by the schema step.
        write_bytes(database(), std::string(4096, 'x'));
        auto stored = record_focus_session(*app, { "2024-05-01T09:30:00+02:00", "x", 1500 });
        ASSERT_FALSE(stored);
        EXPECT_EQ(stored.error(), "Failed to initialize sessions schema: file is not a database");
        EXPECT_EQ(read_bytes(database()), std::string(4096, 'x'));
    }

    TEST_F(SessionStore, a_database_path_that_cannot_be_opened_is_reported)
    {
        // A directory at the file's path fails in the open itself, one step earlier than a file
        // with the wrong content does.
        fs::create_directories(database());
        auto stored = record_focus_session(*app, { "2024-05-01T09:30:00+02:00", "x", 1500 });
        ASSERT_FALSE(stored);
        // Only the prefix is compared, because the rest is the underlying reason; it is printed if
        // the check fails.
        EXPECT_TRUE(stored.error().starts_with("Failed to open database " + database().string() + ": "))
            << stored.error();
    }

    TEST_F(SessionStore, a_data_directory_that_cannot_be_created_is_reported)
    {
        // A plain file where the data directory's parent should be.
        write_bytes(data_dir().parent_path(), "in the way");
        auto stored = record_focus_session(*app, { "2024-05-01T09:30:00+02:00", "x", 1500 });
        ASSERT_FALSE(stored);
        EXPECT_TRUE(stored.error().starts_with("Failed to create data directory " + data_dir().string() + ": "))
            << stored.error();
    }

    // Runs `check` in a child process without the right to write the database, also when the tests run as root.
    void expect_without_write_permission(fs::path const& database, std::function<bool()> const& check)
    {
        ::chmod(database.c_str(), 0444);
        // The body runs in a child process, so dropping privileges does not affect the later
        // tests. Root ignores mode bits, hence the change of user; the group goes first, because
        // after `setuid` the right to change it is lost. Exit code 2 means the privileges could
        // not be dropped and 1 that `check` failed, and both fail the test. `_Exit` skips
        // destructors and exit handlers that belong to the parent.
        EXPECT_EXIT(
            {
                if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                    std::_Exit(2);
                std::_Exit(check() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
        ::chmod(database.c_str(), 0644);
    }

    TEST_F(SessionStore, a_database_without_write_permission_refuses_the_insert_and_keeps_its_rows)
    {
        // The file and its schema must exist beforehand, so that the refusal comes from the insert
        // and not from creating them.
        store("2024-05-01T09:30:00+02:00");
        auto before = read_bytes(database());
        // Let an unprivileged child reach and read the file.
        for (auto dir = data_dir(); dir != app->root.parent_path(); dir = dir.parent_path())
            ::chmod(dir.c_str(), 0755);

        // Failures recorded in the child would not reach the parent's test result, so the lambda
        // answers a bool and writes the actual text to stderr, which GoogleTest shows when the
        // exit code is wrong.
        expect_without_write_permission(database(), [&] {
            auto stored = record_focus_session(*app, { "2024-05-02T09:30:00+02:00", "x", 1500 });
            if (stored) {
                std::fprintf(stderr, "stored unexpectedly\n");
                return false;
            }
            std::fprintf(stderr, "%s\n", stored.error().c_str());
            return stored.error() == "Failed to insert focus session: attempt to write a readonly database";
        });
        // Write permission is back by now, so the count below can open the database in the normal
        // way.
        EXPECT_EQ(read_bytes(database()), before);
        EXPECT_EQ(total_sessions(), 1u);
    }

    TEST_F(SessionStore, two_writers_on_separate_connections_both_land_every_row)
    {
        {
            // Creating the file and schema first limits the contention between the threads to the
            // inserts.
            open();
        }
        constexpr int PER_WRITER = 40;
        // The hour marks which thread wrote a row, so each writer's rows land in their own hourly
        // bucket. It must be a single digit, because the text already supplies the leading zero.
        auto writer = [&](int hour) {
            for (int i = 0; i < PER_WRITER; ++i) {
                auto stored
                    = record_focus_session(*app, { "2024-05-01T0" + std::to_string(hour) + ":00:00Z", "x", 60 });
                EXPECT_TRUE(stored) << stored.error();
            }
        };
        std::thread worker(writer, 1);
        std::thread command(writer, 2);
        worker.join();
        command.join();

        auto connection = open();
        auto hours = hourly_summary(connection, "2024-05-01", "2024-05-01");
        ASSERT_TRUE(hours);
        // A row lost to a lock conflict would leave hour 1 or hour 2 below 40, and the failed call
        // would also be reported by its writer.
        EXPECT_EQ((*hours)[1].session_count, static_cast<uint32_t>(PER_WRITER));
        EXPECT_EQ((*hours)[2].session_count, static_cast<uint32_t>(PER_WRITER));
    }

    // --- The older product's file ---

    TEST_F(SessionStore, older_database_is_copied_once_and_then_ignored)
    {
        {
            fs::create_directories(legacy_database().parent_path());
            auto legacy = Connection::open(legacy_database());
            ASSERT_TRUE(legacy);
            ASSERT_TRUE(insert_completed_session(*legacy, { "2023-01-02T10:00:00+01:00", "old", 1200 }));
        }
        // Read after the block above has destroyed its connection, so these are the bytes of a
        // file at rest.
        auto legacy_bytes = read_bytes(legacy_database());

        auto path = database_path(*app);
        ASSERT_TRUE(path) << path.error();
        EXPECT_EQ(*path, database());
        // `database_path` does the copying by itself. Nothing has opened the new file yet, so it
        // has to match byte for byte.
        EXPECT_EQ(read_bytes(database()), legacy_bytes);
        EXPECT_EQ(std::distance(fs::directory_iterator(data_dir()), fs::directory_iterator()), 1) << "no leftovers";

        store("2024-05-01T09:30:00+02:00");
        // A later change of the older file is never picked up again.
        testing::insert_raw_session(legacy_database(), "2023-01-03T10:00:00+01:00", "2023-01-03", 900, 1);
        legacy_bytes = read_bytes(legacy_database());
        // This call resolves the path again, which would be the occasion for a second copy.
        store("2024-05-02T09:30:00+02:00");

        EXPECT_EQ(read_bytes(legacy_database()), legacy_bytes);
        auto connection = open();
        auto statistics = focus_statistics(connection, "2024-05-02");
        ASSERT_TRUE(statistics);
        // The three rows are the copied one of 1200 seconds and the two stored ones of 1500 each,
        // 4200 in all. The 900 seconds added to the older file after the copy must not appear.
        EXPECT_EQ(statistics->total_sessions, 3u);
        EXPECT_EQ(statistics->total_focus_seconds, 1200u + 1500u + 1500u);
    }

    TEST_F(SessionStore, older_database_is_ignored_when_a_database_exists)
    {
        store("2024-05-01T09:30:00+02:00");
        // These bytes are no database, so if they replaced the current file, the count below would
        // throw.
        write_bytes(legacy_database(), "older bytes");
        EXPECT_EQ(database_path(*app), database());
        EXPECT_EQ(total_sessions(), 1u);
        EXPECT_EQ(read_bytes(legacy_database()), "older bytes");
    }

    // The copy's temporary is a new file: links planted at names earlier versions used stay as they were.
    TEST_F(SessionStore, the_copy_of_the_older_database_leaves_links_at_temporary_names_alone)
    {
        // Plain text is enough here, since `database_path` copies the file without opening it as a
        // database.
        write_bytes(legacy_database(), "older bytes");
        fs::create_directories(data_dir());
        fs::path const own = data_dir().parent_path() / "own.txt";
        write_bytes(own, "the user's own");
        std::vector<fs::path> planted;
        // The names contain this process's id because the copy runs in the same process. Each link
        // points to `own.txt`, so writing through any of them would change that file.
        for (int counter = 0; counter < 64; ++counter)
            planted.push_back(database().string() + ".migrating-" + std::to_string(::getpid()) + "-"
                + std::to_string(counter));
        planted.push_back(database().string() + "." + std::to_string(::getpid()) + ".tmp");
        for (fs::path const& link : planted)
            fs::create_symlink(own, link);

        EXPECT_EQ(database_path(*app), database());
        EXPECT_EQ(read_bytes(database()), "older bytes");
        EXPECT_EQ(read_bytes(own), "the user's own");
        for (fs::path const& link : planted)
            EXPECT_TRUE(fs::is_symlink(link) && fs::read_symlink(link) == own) << link;
        // The 64 numbered links, the one ending in `.tmp` and the copied database make 66 entries;
        // a leftover temporary would make 67.
        EXPECT_EQ(std::distance(fs::directory_iterator(data_dir()), fs::directory_iterator()), 66) << "no leftovers";
    }

    TEST_F(SessionStore, a_failed_copy_leaves_nothing_behind_and_is_tried_again)
    {
        // A directory where the older file should be cannot be copied.
        fs::create_directories(legacy_database());
        auto path = database_path(*app);
        ASSERT_FALSE(path);
        EXPECT_TRUE(path.error().starts_with(
            "Failed to migrate legacy database " + legacy_database().string() + " to " + database().string() + ": "))
            << path.error();
        // The data directory is created before the copy and remains after it fails. `is_empty`
        // throws for a missing path, so this line checks that too.
        EXPECT_TRUE(fs::is_empty(data_dir()));
        EXPECT_TRUE(fs::is_directory(legacy_database()));

        // With a regular file in place of the directory, the next call has to succeed, which shows
        // that the earlier failure is not remembered. A file of zero bytes is copied like any
        // other.
        fs::remove(legacy_database());
        write_bytes(legacy_database(), "");
        EXPECT_EQ(database_path(*app), database());
        EXPECT_TRUE(fs::exists(database()));
    }

    TEST_F(SessionStore, a_directory_for_the_copy_that_cannot_be_created_is_reported)
    {
        // The older file has to be present for the copying branch to be taken; its directory error
        // is worded differently from the one for a plain open.
        write_bytes(legacy_database(), "");
        write_bytes(data_dir(), "a file in the way");
        auto path = database_path(*app);
        ASSERT_FALSE(path);
        EXPECT_TRUE(path.error().starts_with("Failed to create migrated data directory " + data_dir().string() + ": "))
            << path.error();
    }

    // --- Insertion ---

    TEST_F(SessionStore, insert_answers_the_row_as_stored)
    {
        auto connection = open();
        // Only the start is parsed, for its date. Both texts are stored as given, so the fraction
        // survives and an end that is no time at all is accepted.
        auto first = insert_completed_session(connection, { "2024-05-01T09:30:00.123456+02:00", "not a time", 1500 });
        ASSERT_TRUE(first) << first.error();
        EXPECT_EQ(
            *first, (FocusSession { 1, "2024-05-01T09:30:00.123456+02:00", "not a time", "2024-05-01", 1500, true }));
        // 4294967295 is the largest 32-bit unsigned value. It fits SQLite's 64-bit integers, but a
        // detour through a signed 32-bit type would return it as -1.
        auto second = insert_completed_session(connection, { "2024-05-01T10:00:00+02:00", "", 4294967295u });
        ASSERT_TRUE(second);
        EXPECT_EQ(second->id, 2);
        EXPECT_EQ(second->ended_at, "");
        EXPECT_EQ(second->duration_seconds, 4294967295u);
    }

    TEST_F(SessionStore, focus_date_is_the_start_date_in_its_own_offset_whatever_the_machine_zone)
    {
        ::setenv("TZ", "Asia/Tokyo", 1);
        ::tzset();
        // This instant is 04:30 on 11 March in UTC and 13:30 that day in Tokyo, so 10 March can
        // come only from the text itself. The second session tests the other direction: in UTC it
        // is still 10 March.
        auto stored = store("2024-03-10T23:30:00-05:00");
        ::unsetenv("TZ");
        ::tzset();
        EXPECT_EQ(stored.focus_date, "2024-03-10");
        EXPECT_EQ(store("2024-03-11T00:30:00+09:00").focus_date, "2024-03-11");
    }

    TEST_F(SessionStore, invalid_sessions_are_refused_and_nothing_is_written)
    {
        // Each case has a single defect, so its message can come from one check only. A start
        // without an offset ends too early, while 30 February has the right shape but is no real
        // day.
        struct Case {
            NewFocusSession session;
            char const* error;
        } cases[] = {
            { { "2024-05-01T09:30:00+02:00", "x", 0 }, "Focus session duration must be greater than zero" },
            { { "yesterday", "x", 1500 }, "Failed to parse session started_at: input contains invalid characters" },
            { { "2024-05-01T09:30:00", "x", 1500 }, "Failed to parse session started_at: premature end of input" },
            { { "2024-02-30T09:30:00Z", "x", 1500 }, "Failed to parse session started_at: input is out of range" },
        };
        for (auto const& c : cases) {
            auto stored = record_focus_session(*app, c.session);
            ASSERT_FALSE(stored) << c.error;
            EXPECT_EQ(stored.error(), c.error);
        }
        // The file was still opened and the schema applied.
        EXPECT_TRUE(fs::exists(database()));
        EXPECT_EQ(total_sessions(), 0u);
    }

    // --- Summaries ---

    class Summaries : public SessionStore {
    protected:
        // Opening here creates the file and its table before the test body runs, so `raw` has
        // something to insert into.
        void SetUp() override { connection.emplace(open()); }
        // The date is given separately from the start time and neither is checked, so a test can
        // make them malformed or mark a row as uncompleted, which `store` cannot do.
        void raw(std::string const& started_at, std::string const& focus_date, int64_t duration, int64_t completed = 1)
        {
            testing::insert_raw_session(database(), started_at, focus_date, duration, completed);
        }
        // Noon with a zero offset puts each of these sessions in hour 12 of its day, with the
        // default 1500 seconds.
        void on_days(std::initializer_list<char const*> days)
        {
            for (auto day : days)
                store(std::string(day) + "T12:00:00+00:00");
        }

        // Optional because the connection can be opened only once the fixture exists. It stays
        // open while other connections write, so each summary must see rows committed after it was
        // opened.
        std::optional<Connection> connection;
    };

    TEST_F(Summaries, empty_table_answers_zeros)
    {
        EXPECT_EQ(focus_statistics(*connection, "2024-05-01"), FocusStatistics {});
        EXPECT_EQ(streak_summary(*connection, "2024-05-01"), StreakSummary {});
        EXPECT_EQ(daily_summary(*connection, "2024-05-01"), (DailySummary { "2024-05-01", 0, 0 }));
        auto hours = hourly_summary(*connection, "2024-05-01", "2024-05-31");
        ASSERT_TRUE(hours);
        // The answer has an entry for each hour even without sessions, so the position in the list
        // equals the hour. The size is asserted first because the loop indexes without a check.
        ASSERT_EQ(hours->size(), 24u);
        for (uint32_t hour = 0; hour < 24; ++hour)
            EXPECT_EQ((*hours)[hour], (HourlySummary { hour, 0, 0 }));
    }

    TEST(Streaks, count_consecutive_days_ending_today)
    {
        // The expected pair is the current streak, then the longest. With days 1, 2, 3 and 5,
        // today the 4th gives 0 and 3, because a streak must include today; today the 3rd gives 3
        // and 3, the later day not counting towards the current one. Two sessions on 1 March count
        // as one day, so 28 February to 1 March makes 3.
        struct Case {
            std::vector<char const*> days;
            char const* today;
            StreakSummary expected;
        } cases[] = {
            { { "2024-01-01", "2024-01-02", "2024-01-03", "2024-01-05" }, "2024-01-05", { 1, 3 } },
            { { "2024-01-01", "2024-01-02", "2024-01-03", "2024-01-05" }, "2024-01-04", { 0, 3 } },
            { { "2024-01-01", "2024-01-02", "2024-01-03", "2024-01-05" }, "2024-01-03", { 3, 3 } },
            { { "2023-12-31", "2024-01-01" }, "2024-01-01", { 2, 2 } },
            { { "2024-02-28", "2024-02-29", "2024-03-01", "2024-03-01" }, "2024-03-01", { 3, 3 } },
            { { "2024-06-01" }, "2024-06-02", { 0, 1 } },
            { { "2024-01-01", "2024-01-03", "2024-01-04" }, "2024-01-04", { 2, 2 } },
        };
        for (auto const& c : cases) {
            // A new application for each case keeps the days of one row of the table out of the
            // next one's streaks.
            auto app = FakeApp::create();
            for (auto day : c.days)
                ASSERT_TRUE(record_focus_session(*app, { std::string(day) + "T12:00:00+00:00", "x", 1500 }));
            auto streak = focus_streak(*app, c.today);
            ASSERT_TRUE(streak) << streak.error();
            EXPECT_EQ(*streak, c.expected) << "today " << c.today;
        }
    }

    TEST_F(Summaries, only_completed_rows_count_anywhere)
    {
        store("2024-05-01T09:00:00+00:00", 600);
        raw("2024-05-01T09:30:00+00:00", "2024-05-01", 900, 0);
        raw("2024-05-02T09:30:00+00:00", "2024-05-02", 900, 0);

        EXPECT_EQ(daily_summary(*connection, "2024-05-01"), (DailySummary { "2024-05-01", 600, 1 }));
        // In order: total seconds, today's seconds, today's sessions, total sessions, current
        // streak and longest streak. The uncompleted row on 2 May gives today neither a session
        // nor a streak day.
        EXPECT_EQ(focus_statistics(*connection, "2024-05-02"), (FocusStatistics { 600, 0, 0, 1, 0, 1 }));
        auto hours = hourly_summary(*connection, "2024-05-01", "2024-05-02");
        ASSERT_TRUE(hours);
        // Both rows of 1 May start in hour 9, so counting the uncompleted one would give 1500
        // seconds instead of 600.
        EXPECT_EQ((*hours)[9], (HourlySummary { 9, 600, 1 }));
        auto days = heatmap(*connection, "2024-05-01", "2024-05-02");
        ASSERT_TRUE(days);
        EXPECT_EQ(*days, (std::vector<HeatmapDay> { { "2024-05-01", 600, 1 }, { "2024-05-02", 0, 0 } }));
    }

    TEST_F(Summaries, hours_and_dates_are_the_starts_own_whatever_the_machine_zone)
    {
        ::setenv("TZ", "Asia/Tokyo", 1);
        ::tzset();
        // Converted to Tokyo time or UTC, this session would fall on 11 March and the next one on
        // 9 March. Both belong to 10 March only by the offset in their own text.
        store("2024-03-10T23:30:00-05:00", 1500);
        store("2024-03-10T00:10:00+14:00", 300);
        auto hours = hourly_summary(*connection, "2024-03-10", "2024-03-10");
        auto day = daily_summary(*connection, "2024-03-10");
        ::unsetenv("TZ");
        ::tzset();
        // The zone is reset before this point, so an assertion that ends the test early cannot
        // leave Tokyo set for the following tests.
        ASSERT_TRUE(hours);
        EXPECT_EQ((*hours)[23], (HourlySummary { 23, 1500, 1 }));
        EXPECT_EQ((*hours)[0], (HourlySummary { 0, 300, 1 }));
        EXPECT_EQ(day, (DailySummary { "2024-03-10", 1800, 2 }));
    }

    TEST_F(Summaries, hourly_range_is_inclusive_and_compares_stored_dates)
    {
        on_days({ "2024-04-30", "2024-05-01", "2024-05-15", "2024-05-31", "2024-06-01" });
        auto hours = hourly_summary(*connection, "2024-05-01", "2024-05-31");
        ASSERT_TRUE(hours);
        // The sessions on the first and last day count with the one between them, giving 4500
        // seconds; 30 April and 1 June lie one day outside.
        EXPECT_EQ((*hours)[12], (HourlySummary { 12, 3 * 1500, 3 }));
        auto one_day = hourly_summary(*connection, "2024-05-15", "2024-05-15");
        ASSERT_TRUE(one_day);
        EXPECT_EQ((*one_day)[12].session_count, 1u);
    }

    TEST_F(Summaries, sums_wrap_at_32_bits)
    {
        store("2024-05-01T09:00:00+00:00", 4'000'000'000u);
        store("2024-05-01T09:30:00+00:00", 4'000'000'000u);
        // Each duration fits in 32 bits, but their sum does not: 8000000000 minus 4294967296
        // leaves 3705032704. All three summaries must wrap in the same way.
        constexpr uint32_t wrapped = static_cast<uint32_t>(8'000'000'000ull);
        EXPECT_EQ(daily_summary(*connection, "2024-05-01")->focus_seconds, wrapped);
        EXPECT_EQ((*hourly_summary(*connection, "2024-05-01", "2024-05-01"))[9].focus_seconds, wrapped);
        EXPECT_EQ(focus_statistics(*connection, "2024-05-01")->total_focus_seconds, wrapped);
    }

    TEST_F(Summaries, heatmap_answers_every_day_of_the_range_including_leap_days)
    {
        store("2024-02-29T08:00:00+01:00", 1500);
        store("2024-02-29T20:00:00+01:00", 300);
        store("2024-03-01T08:00:00+01:00", 600);
        auto days = heatmap(*connection, "2024-02-27", "2024-03-01");
        ASSERT_TRUE(days);
        // Days without sessions appear with zeros, in calendar order. The two sessions on 29
        // February add up to 1800 seconds.
        EXPECT_EQ(*days,
            (std::vector<HeatmapDay> {
                { "2024-02-27", 0, 0 }, { "2024-02-28", 0, 0 }, { "2024-02-29", 1800, 2 }, { "2024-03-01", 600, 1 } }));
        // Both ends count, so two neighbouring days give 2 and equal ends give 1.
        EXPECT_EQ(heatmap(*connection, "2023-12-31", "2024-01-01")->size(), 2u);
        EXPECT_EQ(heatmap(*connection, "2024-01-01", "2024-01-01")->size(), 1u);
        EXPECT_EQ(heatmap(*connection, "2023-01-01", "2023-12-31")->size(), 365u);
        EXPECT_EQ(heatmap(*connection, "2024-01-01", "2024-12-31")->size(), 366u) << "a leap year is the longest range";
    }

    // One query runs per day of the range, so a range from any page is bounded: a year holds every
    // range the activity window and the popover ask for (84 and 14 days).
    TEST_F(Summaries, heatmap_refuses_a_range_longer_than_a_leap_year)
    {
        // Because both ends count, the first range is the 366 days of 2024 plus one, just over the
        // limit. The second spans 10000 Gregorian years averaging 365.2425 days, which gives
        // 3652425.
        struct Case {
            char const* start;
            char const* end;
            char const* error;
        } const cases[] = {
            { "2023-12-31", "2024-12-31",
                "Failed to load heatmap: the range from 2023-12-31 to 2024-12-31 holds 367 days; at most 366 are "
                "allowed" },
            { "0000-01-01", "9999-12-31",
                "Failed to load heatmap: the range from 0000-01-01 to 9999-12-31 holds 3652425 days; at most 366 are "
                "allowed" },
        };
        for (auto const& c : cases)
            EXPECT_EQ(error_text(heatmap(*connection, c.start, c.end)), c.error) << c.start << " " << c.end;
    }

    TEST_F(Summaries, daily_summary_takes_any_date_text_as_given)
    {
        store("2024-05-01T09:00:00+00:00", 600);
        // Unlike the other summaries, this one does not parse its date. It compares the text with
        // the stored dates, so an unknown form matches no row and comes back with zeros.
        EXPECT_EQ(daily_summary(*connection, "05/01/2024"), (DailySummary { "05/01/2024", 0, 0 }));
        EXPECT_EQ(daily_summary(*connection, "'; DROP TABLE sessions; --"),
            (DailySummary { "'; DROP TABLE sessions; --", 0, 0 }));
        // The row is still found, so the quoted text before it was treated as a value and not run
        // as SQL.
        EXPECT_EQ(daily_summary(*connection, "2024-05-01"), (DailySummary { "2024-05-01", 600, 1 }));
    }

    TEST_F(Summaries, bad_input_answers_its_error_text)
    {
        using Call = std::function<std::string(Connection&)>;
        auto error_of = [](auto const& result) { return error_text(result); };
        // The functions answer different result types, so each lambda reduces its own to the error
        // text and one table can hold them all.
        struct Case {
            char const* name;
            Call call;
            char const* error;
        } cases[] = {
            { "hourly bad start", [&](Connection& c) { return error_of(hourly_summary(c, "2024-5-1", "2024-05-02")); },
                "Failed to parse date 2024-5-1: input contains invalid characters" },
            { "hourly bad end", [&](Connection& c) { return error_of(hourly_summary(c, "2024-05-01", "2024-05-32")); },
                "Failed to parse date 2024-05-32: input is out of range" },
            { "hourly reversed", [&](Connection& c) { return error_of(hourly_summary(c, "2024-05-02", "2024-05-01")); },
                "Hourly summary start date must be before or equal to end date" },
            { "heatmap bad start", [&](Connection& c) { return error_of(heatmap(c, "", "2024-05-02")); },
                "Failed to parse date : premature end of input" },
            { "heatmap reversed", [&](Connection& c) { return error_of(heatmap(c, "2024-01-01", "2023-12-31")); },
                "Heatmap start date must be before or equal to end date" },
            { "streak bad today", [&](Connection& c) { return error_of(streak_summary(c, "today")); },
                "Failed to parse date today: input contains invalid characters" },
            { "statistics bad today", [&](Connection& c) { return error_of(focus_statistics(c, "2024-02-30")); },
                "Failed to parse date 2024-02-30: input is out of range" },
        };
        for (auto const& c : cases)
            EXPECT_EQ(c.call(*connection), c.error) << c.name;
    }

    TEST_F(Summaries, damaged_stored_texts_end_the_summary_without_a_partial_answer)
    {
        store("2024-05-01T09:00:00+00:00");
        // This row has a malformed date with a good start time, and the next has the reverse, so
        // each summary stumbles over the column it parses.
        raw("2024-05-02T09:00:00+00:00", "2024/05/02", 600);
        raw("May 3rd, morning", "2024-05-03", 600);

        // Streaks parse the dates of days after today as well, so a bad row dated later than 1 May
        // still ends the call.
        EXPECT_EQ(error_text(streak_summary(*connection, "2024-05-01")),
            "Failed to parse date 2024/05/02: input contains invalid characters");
        EXPECT_EQ(error_text(focus_statistics(*connection, "2024-05-01")),
            "Failed to parse date 2024/05/02: input contains invalid characters");
        // Dates are compared as text, and a slash sorts after a hyphen, so `2024/05/02` lies
        // beyond the end of the range. The row of 3 May is inside it, and its start time is what
        // fails.
        EXPECT_EQ(error_text(hourly_summary(*connection, "2024-05-01", "2024-05-03")),
            "Failed to parse hourly started_at: input contains invalid characters");
        // Ranges that leave the damaged rows out still answer.
        EXPECT_TRUE(hourly_summary(*connection, "2024-05-01", "2024-05-01"));
    }

    TEST(SummaryJson, keys_are_exact_and_in_order)
    {
        // The serialized text is compared, so the order of the keys matters as much as their
        // spelling.
        EXPECT_EQ(to_json(FocusSession { 7, "a", "b", "2024-05-01", 1500, true }).dump(),
            R"({"id":7,"startedAt":"a","endedAt":"b","focusDate":"2024-05-01","durationSeconds":1500,"completed":true})");
        EXPECT_EQ(to_json(DailySummary { "x", 1, 2 }).dump(), R"({"date":"x","focusSeconds":1,"sessionCount":2})");
        EXPECT_EQ(to_json(std::vector<HeatmapDay> { { "2024-05-01", 1, 2 } }).dump(),
            R"([{"date":"2024-05-01","focusSeconds":1,"sessionCount":2}])");
        EXPECT_EQ(to_json(std::vector<HourlySummary> { { 23, 1, 2 } }).dump(),
            R"([{"hour":23,"focusSeconds":1,"sessionCount":2}])");
        EXPECT_EQ(to_json(StreakSummary { 1, 3 }).dump(), R"({"currentStreakDays":1,"longestStreakDays":3})");
        // Six different numbers make two swapped fields visible, which equal values would hide.
        EXPECT_EQ(to_json(FocusStatistics { 1, 2, 3, 4, 5, 6 }).dump(),
            R"({"totalFocusSeconds":1,"todayFocusSeconds":2,"todaySessions":3,"totalSessions":4,)"
            R"("currentStreakDays":5,"longestStreakDays":6})");
    }

} // namespace
} // namespace tindrel::data
