/*
 * Tests the worker that moves the timer on and deals with the end of a phase. Most tests run
 * single passes on the test's own thread with fake services, whose calls and events land in one
 * list in the order they happen. A second fixture adds the journal file, in which sessions that
 * could not be stored survive the program. The last tests run the real loop, mostly on another
 * thread, and get out of it or park it through the fake sleep.
 */
#include "timer/worker.h"

#include "data/pending_journal.h"
#include "framework/utf8.h"
#include "support/fake_app.h"
#include "support/manual_clock.h"
#include "support/scoped_time_zone.h"

#include <date/date.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <fstream>
#include <future>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tindrel::timer {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::FakeApp;
using ::testing::HasSubstr;
using testing::ManualClock;
using testing::ScopedTimeZone;

// Throws while the guard is alive and swallows the exception, so that only the mark on the lock
// remains.
template <typename T> void poison(Guarded<T>& guarded)
{
    try {
        auto guard = guarded.lock();
        throw std::runtime_error("holder failed");
    } catch (std::runtime_error const&) {
    }
}

// Drives passes by hand: the fake sleep moves the monotonic and the wall clock together, and
// every call out of the worker is written to one journal so the order can be checked.
struct TimerWorker : ::testing::Test {
    // Declared first, so the zone is set before anything else is built and put back after
    // everything else is gone. The +02:00 in the expected timestamps depends on it.
    ScopedTimeZone zone { "Europe/Berlin" };
    ManualClock clock;
    std::shared_ptr<FakeApp> app = FakeApp::create(clock.source());
    TimerState& state = app->timer_state();

    // 08:00 UTC, which is 10:00 local time in May.
    WallInstant wall = date::sys_days(date::year(2024) / date::May / 1) + 8h;
    // Added to each sleep on top of what the worker asked for, to play a machine that wakes it
    // late.
    std::chrono::nanoseconds extra_delay { 0 };
    std::vector<std::string> journal;
    std::vector<data::NewFocusSession> stored;
    // Each store call takes one result from the front, so a test lists the outcomes in the order
    // of the attempts.
    std::deque<Result<void>> store_results; // empty: success
    Result<NotificationSwitches> settings = NotificationSwitches {};
    Result<void> notify_result;
    TimerWorkerServices services;

    TimerWorker()
    {
        // Both clocks move by the same amount: the monotonic one decides when a phase ends, the
        // wall clock supplies the timestamps, and the expected values hold only while the two
        // agree.
        services.sleep = [this](std::chrono::nanoseconds duration) {
            clock.advance(duration + extra_delay);
            wall += std::chrono::duration_cast<std::chrono::system_clock::duration>(duration + extra_delay);
        };
        services.wall_now = [this] { return wall; };
        services.record_focus_session = [this](AppHandle&, data::NewFocusSession const& session) -> Result<void> {
            // Noted before the outcome is known, so refused attempts appear in the list too;
            // stored receives only the sessions that were accepted.
            journal.push_back("store " + session.started_at);
            Result<void> result;
            if (!store_results.empty()) {
                result = store_results.front();
                store_results.pop_front();
            }
            if (result)
                stored.push_back(session);
            return result;
        };
        services.load_notification_switches = [this](AppHandle&) { return settings; };
        services.notify_phase_change = [this](AppHandle&, TimerSnapshot const& snapshot) {
            journal.push_back("notify " + std::string(phase_name(snapshot.phase)));
            return notify_result;
        };
        // Events go into the same list as the service calls, which is what makes their relative
        // order visible. Each event is expected to carry a phase in its payload.
        app->on_event = [this](testing::RecordedEvent const& event) {
            journal.push_back(event.name + " " + event.payload["phase"].get<std::string>());
        };
    }

    // A running phase with `remaining` seconds left; the engine's own lengths stay as given.
    void run_phase(TimerPhase phase, uint32_t remaining, uint32_t completed = 0)
    {
        {
            // The inner block frees the engine lock before the clock lock is taken. Setting the
            // clock to the present means the first pass counts exactly the time its own sleep
            // adds.
            auto engine = state.engine.lock();
            engine->phase = phase;
            // The total comes from the engine's configured lengths, so a focus keeps 1500 seconds
            // as its length however few are left to run.
            engine->total_seconds = phase == TimerPhase::Focus ? engine->focus_seconds
                : phase == TimerPhase::LongBreak               ? engine->long_break_seconds
                                                               : engine->short_break_seconds;
            engine->remaining_seconds = remaining;
            engine->completed_focus_sessions = completed;
            engine->is_running = true;
            engine->is_paused = false;
        }
        *state.clock.lock() = clock.now();
        // Drops what earlier steps left behind, so a test sees only what its passes do.
        journal.clear();
        app->events.clear();
    }

    std::string pass()
    {
        ::testing::internal::CaptureStderr();
        // Runs on the calling thread and returns when the pass is over. The text handed back is
        // all that was printed to standard error meanwhile, so an empty string means a pass
        // without complaints.
        run_timer_worker_pass(*app, services);
        return ::testing::internal::GetCapturedStderr();
    }

    // Copies the queue while the temporary guard still holds the lock.
    std::deque<data::NewFocusSession> pending() { return *state.pending.lock(); }
};

TEST_F(TimerWorker, focus_end_ticks_then_stores_then_notifies_then_announces)
{
    // The pass sleeps one second first, which brings the wall clock to 10:00:01. The end is taken
    // there and the start is 1500 seconds earlier, at 09:35:01.
    run_phase(TimerPhase::Focus, 1);
    EXPECT_EQ(pass(), "");
    EXPECT_THAT(journal,
        ElementsAre("timer:tick shortBreak", "store 2024-05-01T09:35:01+02:00", "notify shortBreak",
            "timer:phase-changed shortBreak"));
    auto changed = app->events_named("timer:phase-changed");
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_TRUE(changed[0].target.empty());
    EXPECT_EQ(changed[0].payload.dump(),
        R"({"phase":"shortBreak","remainingSeconds":300,"totalSeconds":300,"completedFocusSessions":1,"isRunning":false,"isPaused":false})");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0], (data::NewFocusSession { "2024-05-01T09:35:01+02:00", "2024-05-01T10:00:01+02:00", 1500 }));
}

TEST_F(TimerWorker, running_seconds_only_tick)
{
    run_phase(TimerPhase::Focus, 10);
    pass();
    pass();
    EXPECT_THAT(journal, ElementsAre("timer:tick focus", "timer:tick focus"));
    EXPECT_EQ(app->events.back().payload["remainingSeconds"], 8);
}

TEST_F(TimerWorker, stored_start_is_one_phase_length_before_the_end_even_after_a_pause)
{
    // Ends at 10:25:00.5 local time after a ten-minute pause in the middle.
    wall = date::sys_days(date::year(2024) / date::May / 1) + 7h + 30min + 500ms;
    run_phase(TimerPhase::Focus, 3);
    pass();
    ASSERT_TRUE(timer_pause(*app, state));
    // Ten minutes of passes on a paused timer: they move both clocks but take nothing from the two
    // seconds left.
    for (int second = 0; second < 600; ++second)
        pass();
    ASSERT_TRUE(timer_resume(*app, state));
    // Sets the wall clock two seconds before the wanted end, so the two passes that follow finish
    // the phase at 10:25:00.5. The start is counted back from there by 1500 seconds, and the pause
    // does not enter into it.
    wall = date::sys_days(date::year(2024) / date::May / 1) + 8h + 24min + 58s + 500ms;
    pass();
    pass();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(
        stored[0], (data::NewFocusSession { "2024-05-01T10:00:00.500+02:00", "2024-05-01T10:25:00.500+02:00", 1500 }));
}

TEST_F(TimerWorker, stored_duration_is_the_phase_own_length_not_a_newer_setting)
{
    run_phase(TimerPhase::Focus, 2);
    // The new focus length of 1800 arrives while the phase runs, so it applies from the next focus
    // on and the stored duration stays 1500.
    ASSERT_TRUE(apply_timer_config_and_emit(*app, state, TimerConfig { 1800, 300, 900, 4 }));
    pass();
    pass();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].duration_seconds, 1500u);
}

TEST_F(TimerWorker, notification_follows_the_switch_of_the_phase_that_ended)
{
    // The two switches are set against each other in each row, so a worker that looked at the
    // phase that begins would fail. The row with three completed sessions ends the fourth focus
    // and gets a long break; the rows that end a break expect no store.
    struct Case {
        TimerPhase ending;
        uint32_t completed;
        bool focus_on;
        bool break_on;
        std::vector<std::string> expected;
    };
    Case const cases[] = {
        { TimerPhase::Focus, 0, true, false,
            { "timer:tick shortBreak", "store 2024-05-01T09:35:01+02:00", "notify shortBreak",
                "timer:phase-changed shortBreak" } },
        { TimerPhase::Focus, 0, false, true,
            { "timer:tick shortBreak", "store 2024-05-01T09:35:01+02:00", "timer:phase-changed shortBreak" } },
        { TimerPhase::Focus, 3, true, false,
            { "timer:tick longBreak", "store 2024-05-01T09:35:01+02:00", "notify longBreak",
                "timer:phase-changed longBreak" } },
        { TimerPhase::ShortBreak, 1, false, true, { "timer:tick focus", "notify focus", "timer:phase-changed focus" } },
        { TimerPhase::LongBreak, 4, true, false, { "timer:tick focus", "timer:phase-changed focus" } },
    };
    for (auto const& test : cases) {
        // Each pass moves the wall clock by a second, so it is set back to give the focus rows the
        // same timestamp.
        wall = date::sys_days(date::year(2024) / date::May / 1) + 8h;
        settings = NotificationSwitches {};
        settings->focus_notifications_enabled = test.focus_on;
        settings->break_notifications_enabled = test.break_on;
        run_phase(test.ending, 1, test.completed);
        EXPECT_EQ(pass(), "");
        EXPECT_EQ(journal, test.expected) << phase_name(test.ending) << " focus " << test.focus_on;
    }
}

TEST_F(TimerWorker, unreadable_settings_still_notify)
{
    // Settings that cannot be loaded count as switched on. A break is ended here, so no store call
    // mixes into the list.
    settings = Err("settings file is unreadable");
    run_phase(TimerPhase::ShortBreak, 1, 1);
    EXPECT_EQ(pass(), "failed to load notification settings: settings file is unreadable\n");
    EXPECT_THAT(journal, ElementsAre("timer:tick focus", "notify focus", "timer:phase-changed focus"));

    // The reason quotes the file: an escape sequence and a long value print as one short printable line, the whole
    // line within the cut.
    settings = Err("unknown variant `\x1b[2J" + std::string(5000, 'x') + "`");
    run_phase(TimerPhase::ShortBreak, 1, 1);
    std::string const start = "failed to load notification settings: unknown variant `?[2J";
    std::string const printed = pass();
    // The prefix, the run of x and the three dots add up to exactly MAX_PRINTED_LINE_BYTES; the
    // line break comes on top of that.
    EXPECT_EQ(printed, start + std::string(MAX_PRINTED_LINE_BYTES - start.size() - 3, 'x') + "...\n");
}

TEST_F(TimerWorker, failed_notification_is_printed_and_the_pass_goes_on)
{
    // The failure is only printed: the phase change is still announced after it.
    notify_result = Err("Timer sound failed: exit status: 1");
    run_phase(TimerPhase::Focus, 1);
    EXPECT_EQ(pass(), "timer notification failed: Timer sound failed: exit status: 1\n");
    EXPECT_EQ(journal.back(), "timer:phase-changed shortBreak");
}

TEST_F(TimerWorker, skipped_phase_stores_nothing_and_announces_nothing)
{
    run_phase(TimerPhase::Focus, 100);
    // The single tick in the list comes from the skip command itself. The passes after it find a
    // stopped break and have nothing to count.
    ASSERT_TRUE(timer_skip(*app, state));
    pass();
    pass();
    EXPECT_THAT(journal, ElementsAre("timer:tick shortBreak"));
    EXPECT_TRUE(stored.empty());
}

TEST_F(TimerWorker, late_pass_ends_the_phase_and_the_break_starts_at_full_length)
{
    run_phase(TimerPhase::Focus, 2);
    // The pass now takes five seconds with two left in the phase. The other three are dropped, so
    // the break begins at 300.
    extra_delay = 4s;
    pass();
    auto changed = app->events_named("timer:phase-changed");
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].payload["remainingSeconds"], 300);
    EXPECT_EQ(changed[0].payload["totalSeconds"], 300);
    EXPECT_EQ(stored.size(), 1u);
}

TEST_F(TimerWorker, failed_store_is_queued_and_retried_every_pass_until_stored)
{
    // The first failure meets the store at the end of the phase, the second meets the retry in the
    // next pass. The third attempt finds the list empty and succeeds.
    store_results = { Err("database is locked"), Err("database is locked") };
    run_phase(TimerPhase::Focus, 1);
    EXPECT_EQ(pass(), "focus session recording failed; queued for retry: database is locked\n");
    data::NewFocusSession const built { "2024-05-01T09:35:01+02:00", "2024-05-01T10:00:01+02:00", 1500 };
    EXPECT_THAT(pending(), ElementsAre(built));
    // The session is queued before the notification and the announcement.
    EXPECT_EQ(journal.back(), "timer:phase-changed shortBreak");

    // The timer stands in a stopped break by now, so the retry does not depend on a running phase.
    EXPECT_EQ(pass(), "pending focus session retry failed: database is locked\n");
    EXPECT_THAT(pending(), ElementsAre(built));

    EXPECT_EQ(pass(), "");
    EXPECT_TRUE(pending().empty());
    // Stored with the timestamps it was built with, not the time of the retry.
    EXPECT_THAT(stored, ElementsAre(built));
    EXPECT_EQ(pass(), "");
}

TEST_F(TimerWorker, retry_keeps_the_sessions_that_fail_again_in_order)
{
    data::NewFocusSession const a { "a-start", "a-end", 1500 };
    data::NewFocusSession const b { "b-start", "b-end", 1500 };
    data::NewFocusSession const c { "c-start", "c-end", 1500 };
    *state.pending.lock() = { a, b, c };
    // One result for each session in turn: a fails, b is stored, c fails. A failure does not stop
    // the round, and the two that remain keep their order.
    store_results = { Err("disk full"), {}, Err("disk still full") };
    ::testing::internal::CaptureStderr();
    retry_pending_focus_sessions(*app, state, services);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
        "pending focus session retry failed: disk full\npending focus session retry failed: disk still full\n");
    EXPECT_THAT(pending(), ElementsAre(a, c));
    EXPECT_THAT(stored, ElementsAre(b));
}

// The queue kept in a journal beside the database: sessions the database refused outlive the program.
struct JournaledTimerWorker : TimerWorker {
    // Base class members are built before this one, so the app the path is taken from exists
    // already.
    std::filesystem::path journal_path = *data::pending_journal_path(*app);
    std::deque<Result<void>> replay_results; // empty: success
    std::vector<data::NewFocusSession> replayed;

    JournaledTimerWorker()
    {
        // Giving the worker a path is what turns the journal on; the plain fixture leaves it unset
        // and keeps its queue in memory.
        services.pending_journal = journal_path;
        // Separate from the plain recorder because a journaled session may be in the database
        // already. Its own result list and its own record of successes show which of the two the
        // worker called.
        services.record_journaled_focus_session
            = [this](AppHandle&, data::NewFocusSession const& session) -> Result<void> {
            Result<void> result;
            if (!replay_results.empty()) {
                result = replay_results.front();
                replay_results.pop_front();
            }
            if (result)
                replayed.push_back(session);
            return result;
        };
    }

    std::deque<data::NewFocusSession> journaled() { return *data::read_pending_journal(journal_path); }

    std::string replay(bool* journal_usable = nullptr)
    {
        ::testing::internal::CaptureStderr();
        // Only the replay runs here, without a sleep or a timer step, so the printed text is the
        // replay's alone.
        bool const usable = replay_pending_journal(*app, state, services);
        if (journal_usable)
            *journal_usable = usable;
        return ::testing::internal::GetCapturedStderr();
    }

    static std::string contents(std::filesystem::path const& path)
    {
        // Opened as binary so that the comparison is byte for byte.
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
};

TEST_F(JournaledTimerWorker, a_session_the_database_refused_is_journaled_until_a_retry_stores_it)
{
    data::NewFocusSession const built { "2024-05-01T09:35:01+02:00", "2024-05-01T10:00:01+02:00", 1500 };
    // The phase end uses up this refusal and the first retry uses up the one below, so the third
    // pass is the one that gets the session stored.
    store_results = { Err("attempt to write a readonly database") };
    replay_results = { Err("attempt to write a readonly database") };
    run_phase(TimerPhase::Focus, 1);
    pass();
    EXPECT_THAT(journaled(), ElementsAre(built)) << "written when the store fails, before the program may end";
    pass();
    EXPECT_THAT(journaled(), ElementsAre(built));
    EXPECT_EQ(pass(), "");
    EXPECT_TRUE(stored.empty());
    EXPECT_THAT(replayed, ElementsAre(built)) << "retried through the store that skips a stored session";
    EXPECT_FALSE(std::filesystem::exists(journal_path)) << "removed once stored";
}

TEST_F(JournaledTimerWorker, the_next_run_replays_the_journal_and_keeps_what_fails_again_first_in_the_queue)
{
    data::NewFocusSession const a { "2024-05-01T09:00:00+02:00", "2024-05-01T09:25:00+02:00", 1500 };
    data::NewFocusSession const b { "2024-05-01T10:00:00+02:00", "2024-05-01T10:25:00+02:00", 1500 };
    data::NewFocusSession const c { "2024-05-01T11:00:00+02:00", "2024-05-01T11:25:00+02:00", 1500 };
    ASSERT_TRUE(data::write_pending_journal(journal_path, { a, b, c }));
    // Again one result for each session: a and c are stored and b is left. The file is cut down to
    // b as well, so a further run would not replay the other two.
    replay_results = { {}, Err("database is locked"), {} };
    bool usable = false;
    EXPECT_EQ(replay(&usable), "pending focus session retry failed: database is locked\n");
    EXPECT_TRUE(usable);
    EXPECT_THAT(replayed, ElementsAre(a, c));
    EXPECT_THAT(pending(), ElementsAre(b));
    EXPECT_THAT(journaled(), ElementsAre(b));

    // A phase that ends and fails now queues behind the older session, in the journal as well.
    replay_results = { Err("database is locked") };
    // The pass first retries b, which fails once more, and then ends the focus, whose store fails
    // too. That leaves b at the front and the new session behind it.
    store_results = { Err("database is locked") };
    run_phase(TimerPhase::Focus, 1);
    pass();
    ASSERT_EQ(pending().size(), 2u);
    EXPECT_EQ(pending().front(), b);
    EXPECT_THAT(journaled(), ElementsAre(b, pending().back()));

    // The queue in memory still holds two sessions, so the empty result shows that a replay reads
    // the file and leaves that queue alone.
    std::filesystem::remove(journal_path);
    replayed.clear();
    EXPECT_EQ(replay(), "") << "no journal: nothing to replay";
    EXPECT_TRUE(replayed.empty());
}

// A run stored the session and was killed before it rewrote the journal. The next run's replay fails (the database
// is busy), and the later retry must find the stored row instead of adding a second one.
TEST_F(JournaledTimerWorker, a_session_stored_before_a_kill_stays_one_row_when_its_replay_fails_and_a_retry_succeeds)
{
    data::NewFocusSession const left { "2024-05-01T09:00:00+02:00", "2024-05-01T09:25:00+02:00", 1500 };
    // Begins with the row the killed run had already stored.
    std::vector<data::NewFocusSession> rows { left };
    bool busy = true;
    // Adds without looking, so a retry that came through here would leave two equal rows and fail
    // the test.
    services.record_focus_session = [&](AppHandle&, data::NewFocusSession const& session) -> Result<void> {
        rows.push_back(session);
        return {};
    };
    services.record_journaled_focus_session = [&](AppHandle&, data::NewFocusSession const& session) -> Result<void> {
        if (busy)
            return Err("database is locked");
        // Looks for an equal session first and reports success when there is one, which lets the
        // worker drop it from the queue.
        if (std::find(rows.begin(), rows.end(), session) == rows.end())
            rows.push_back(session);
        return {};
    };
    ASSERT_TRUE(data::write_pending_journal(journal_path, { left }));
    EXPECT_EQ(replay(), "pending focus session retry failed: database is locked\n");
    EXPECT_THAT(pending(), ElementsAre(left));

    // The timer was never started; this pass has only the waiting session to deal with. A success
    // clears both the queue and the file.
    busy = false;
    EXPECT_EQ(pass(), "");
    EXPECT_THAT(rows, ElementsAre(left));
    EXPECT_TRUE(pending().empty());
    EXPECT_FALSE(std::filesystem::exists(journal_path));
}

TEST_F(JournaledTimerWorker, a_broken_journal_is_named_set_aside_with_its_bytes_and_new_sessions_get_a_fresh_one)
{
    std::filesystem::create_directories(journal_path.parent_path());
    // Text that breaks off in the middle of an object, as a half-written file would.
    std::ofstream(journal_path) << "[{\"startedAt\": \"2024-05-01T09:00:00+02:00\", \"endedAt\"";
    bool usable = false;
    std::string const printed = replay(&usable);
    EXPECT_TRUE(usable);
    EXPECT_THAT(
        printed, HasSubstr("pending focus session journal " + journal_path.string() + " is unreadable (not JSON)"));
    std::vector<std::filesystem::path> aside;
    // Whatever else lies in the folder must be the file set aside, since its name is chosen by the
    // worker. This works only while nothing else writes to that folder.
    for (auto const& entry : std::filesystem::directory_iterator(journal_path.parent_path()))
        if (entry.path() != journal_path)
            aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_THAT(printed, HasSubstr("it is kept as " + aside[0].string()));
    EXPECT_EQ(contents(aside[0]), "[{\"startedAt\": \"2024-05-01T09:00:00+02:00\", \"endedAt\"");
    EXPECT_TRUE(pending().empty());

    // A new failure has to make a fresh journal with one session in it and must leave the
    // set-aside bytes as they were.
    store_results = { Err("database is locked") };
    run_phase(TimerPhase::Focus, 1);
    pass();
    EXPECT_EQ(journaled().size(), 1u);
    EXPECT_EQ(contents(aside[0]), "[{\"startedAt\": \"2024-05-01T09:00:00+02:00\", \"endedAt\"");
}

TEST_F(JournaledTimerWorker, a_journal_that_cannot_be_written_leaves_the_session_queued_in_memory_and_says_so)
{
    // A file where the data folder should be: neither the database nor the journal can be written.
    services.pending_journal = journal_path.parent_path() / "not-a-folder" / "tindrel.pending-sessions.json";
    std::filesystem::create_directories(journal_path.parent_path());
    std::ofstream(journal_path.parent_path() / "not-a-folder") << "x";
    store_results = { Err("unable to open database file") };
    run_phase(TimerPhase::Focus, 1);
    std::string const printed = pass();
    EXPECT_THAT(printed, HasSubstr("focus session recording failed; queued for retry: unable to open database file\n"));
    EXPECT_THAT(printed, HasSubstr("unsaved focus sessions are kept in memory only: "));
    // The session joins the queue although the file could not be written, so later passes can
    // retry it as long as the program runs.
    EXPECT_EQ(pending().size(), 1u);
}

TEST_F(TimerWorker, poisoned_queue_skips_the_retry_and_drops_a_failed_session)
{
    *state.pending.lock() = { data::NewFocusSession { "queued", "queued", 1500 } };
    // Done after the queue was filled, so there is something a retry would have picked up.
    poison(state.pending);
    store_results = { Err("database is locked") };
    run_phase(TimerPhase::Focus, 1);
    // The retry has its turn before the phase end is handled, hence the order of the two lines.
    EXPECT_EQ(pass(),
        "pending focus session queue is unavailable\n"
        "focus session recording failed; queued for retry: database is locked\n");
    EXPECT_EQ(journal.back(), "timer:phase-changed shortBreak");
    // Still just the session from before the poisoning, as the new one was not added. The value
    // stays readable through lock(), which is how the test can look.
    EXPECT_EQ(pending().size(), 1u);
}

TEST_F(TimerWorker, poisoned_engine_ends_the_pass_quietly)
{
    // The phase would end in this pass, so a store, a notification or an event that got through
    // would show in the list.
    run_phase(TimerPhase::Focus, 1);
    poison(state.engine);
    EXPECT_EQ(pass(), "");
    EXPECT_TRUE(journal.empty());
}

TEST_F(TimerWorker, failed_tick_broadcast_is_printed_and_the_phase_end_still_happens)
{
    run_phase(TimerPhase::Focus, 1);
    // With emitting refused neither the tick nor the phase change reaches the event hook, so the
    // list holds only the two service calls.
    app->fail_emit = true;
    EXPECT_EQ(pass(), "timer tick event failed: Failed to emit timer event: event channel closed\n");
    EXPECT_THAT(journal, ElementsAre("store 2024-05-01T09:35:01+02:00", "notify shortBreak"));
}

TEST_F(TimerWorker, stopped_timer_broadcasts_nothing)
{
    pass();
    ASSERT_TRUE(timer_pause(*app, state));
    // The pause command sends a tick even on a stopped timer; without this the check below would
    // find it.
    journal.clear();
    pass();
    EXPECT_TRUE(journal.empty());
}

// Thrown by a fake sleep to leave the worker's loop, which goes on after any std::exception.
struct StopWorker { };

TEST(TimerWorkerLoop, sleeps_while_the_timer_stands_still_and_no_session_waits_for_a_retry)
{
    struct Case {
        char const* name;
        std::function<void(AppHandle&, TimerState&)> arrange;
        // Whether the worker should reach its first sleep by itself, or wait until something wakes
        // it.
        bool passes_at_once;
    };
    // ASSERT_TRUE leaves only the lambda when it fails, and it needs a function that returns void.
    auto const start = [](AppHandle& app, TimerState& state) { ASSERT_TRUE(timer_start(app, state)); };
    std::vector<Case> const cases {
        { "never started", [](AppHandle&, TimerState&) {}, false },
        { "running", start, true },
        { "paused",
            [&](AppHandle& app, TimerState& state) {
                start(app, state);
                ASSERT_TRUE(timer_pause(app, state));
            },
            false },
        { "reset",
            [&](AppHandle& app, TimerState& state) {
                start(app, state);
                ASSERT_TRUE(timer_reset(app, state));
            },
            false },
        { "a session waits for a retry",
            [](AppHandle&, TimerState& state) {
                *state.pending.lock() = { data::NewFocusSession { "s", "e", 1500 } };
            },
            true },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto app = FakeApp::create();
        TimerState& state = app->timer_state();
        c.arrange(*app, state);
        std::atomic<int> passes { 0 };
        TimerWorkerServices services;
        // A pass begins with this call, so counting here counts the passes begun. The throw ends
        // the loop at the first one, which is why the count cannot go above 1.
        services.sleep = [&](std::chrono::nanoseconds) {
            passes.fetch_add(1);
            throw StopWorker {};
        };
        // The exception has to be caught on the worker's own thread: one that left the thread
        // function would end the whole test process.
        std::thread worker([&] { EXPECT_THROW(run_timer_worker(*app, services), StopWorker); });
        // A new thread may wait long for a core on a busy machine: a pass that comes at once is waited for.
        auto const until = std::chrono::steady_clock::now() + (c.passes_at_once ? 60s : 50ms);
        // Ends early as soon as a pass is seen. A case that expects none waits the full 50 ms and
        // must still read 0.
        while (passes.load() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(1ms);
        EXPECT_EQ(passes.load(), c.passes_at_once ? 1 : 0);
        // A waiting worker would keep join() below from returning, so the timer is started to
        // bring it to its first sleep and out of the loop.
        if (!c.passes_at_once) {
            EXPECT_TRUE(timer_start(*app, state)) << "a start wakes the worker";
        }
        worker.join();
        EXPECT_EQ(passes.load(), 1);
    }
}

// The journal is replayed when the worker starts, before it first waits: a session that still cannot be stored
// makes the passes run so that it is retried.
TEST(TimerWorkerLoop, replays_the_journal_before_its_first_pass)
{
    auto app = FakeApp::create();
    data::NewFocusSession const left { "2024-05-01T09:00:00+02:00", "2024-05-01T09:25:00+02:00", 1500 };
    auto const journal = *data::pending_journal_path(*app);
    ASSERT_TRUE(data::write_pending_journal(journal, { left }));
    TimerWorkerServices services;
    services.pending_journal = journal;
    // Refuses the session, so it stays queued; with nothing waiting and the timer stopped, the
    // loop would not get as far as a pass.
    services.record_journaled_focus_session
        = [](AppHandle&, data::NewFocusSession const&) -> Result<void> { return Err("database is locked"); };
    // Throws before a pass can do anything, so the one printed line must come from the replay.
    services.sleep = [](std::chrono::nanoseconds) { throw StopWorker {}; };
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(run_timer_worker(*app, services), StopWorker);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "pending focus session retry failed: database is locked\n");
    EXPECT_THAT(*app->timer_state().pending.lock(), ElementsAre(left));
    EXPECT_THAT(*data::read_pending_journal(journal), ElementsAre(left));
}

TEST(TimerWorkerThread, spawn_returns_at_once_and_passes_run_on_their_own_thread)
{
    auto app = FakeApp::create();
    // Shared ownership, because the parked worker outlives this test and still holds the sleep
    // function with what it captured.
    auto second_sleep = std::make_shared<std::promise<std::thread::id>>();
    auto pass_seen = second_sleep->get_future();
    auto sleeps = std::make_shared<std::atomic<int>>(0);
    TimerWorkerServices services;
    // The time does not matter here: a full focus phase does not end within one pass, so nothing
    // is stored with it.
    services.wall_now = [] { return WallInstant {}; };
    // The first sleep returns so one pass runs; the second reports its thread and parks the
    // worker for the rest of the test process.
    services.sleep = [sleeps, second_sleep](std::chrono::nanoseconds duration) {
        EXPECT_EQ(duration, 1s);
        if (sleeps->fetch_add(1) == 0)
            return;
        // Reported before parking, since nothing after the next line runs.
        second_sleep->set_value(std::this_thread::get_id());
        // The temporary promise lives until the whole expression is done, so it is neither
        // fulfilled nor broken and the wait does not return.
        std::promise<void>().get_future().wait();
    };
    ASSERT_TRUE(timer_start(*app, app->timer_state()));
    spawn_timer_worker(app, services);
    // The minute is only an upper limit for a busy machine; the wait ends when the second sleep
    // begins.
    ASSERT_EQ(pass_seen.wait_for(60s), std::future_status::ready);
    EXPECT_NE(pass_seen.get(), std::this_thread::get_id());
    EXPECT_EQ(sleeps->load(), 2);
}

} // namespace
} // namespace tindrel::timer
