/*
 * Drives PageRequests the way a window's page would: handle() takes the window's label, an
 * operation and its arguments as JSON text, and a callback receives JSON text or an error. Some
 * answers come before handle() returns; those that need the database or the notification server
 * arrive through work posted to the fake app, and only when a test calls run_posted(). By holding
 * the database or the server back, the tests can tell which answers wait, which do not, and in
 * what order they come.
 */
#include "framework/page_requests.h"

#include "app/page_commands.h"
#include "data/repository.h"
#include "os/notification_service.h"
#include "support/fake_app.h"
#include "support/raw_sessions.h"

#include <condition_variable>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace tindrel::framework {
namespace {

using testing::FakeApp;
using namespace std::chrono_literals;

struct RequestsFixture : ::testing::Test {
    std::shared_ptr<FakeApp> app = FakeApp::create();
    // Empty until a test fills it, and for that long the operations on it report that launch at
    // login is not set up.
    std::optional<Autostart> autostart;
    // Has to stay below `app` and `autostart`: members are initialised in the order of
    // declaration, and `*app` is dereferenced here. The lambda looks at the optional at each call,
    // so filling it later takes effect without a new PageRequests.
    PageRequests requests { *app, app::page_commands(),
        [this]() -> Autostart const* { return autostart ? &*autostart : nullptr; } };

    // Asks and waits for the answer, running what the database worker posts to the main thread meanwhile.
    Result<std::string> request(std::string_view label, std::string_view operation, std::string_view args = "{}")
    {
        // The callback shares ownership of the slot, so an answer that comes after this function
        // has given up still has a valid place to go.
        auto answer = std::make_shared<std::optional<Result<std::string>>>();
        requests.handle(label, operation, args, [answer](Result<std::string> result) { *answer = std::move(result); });
        // Sleeps only when nothing was posted. 30000 idle passes of at least 1 ms each make the
        // limit about half a minute or more.
        for (int spins = 0; !*answer && spins < 30000; ++spins) {
            if (app->run_posted() == 0)
                std::this_thread::sleep_for(1ms);
        }
        // Turns a missing answer into an ordinary error, so the test fails instead of hanging.
        if (!*answer)
            return Err("no answer");
        return std::move(**answer);
    }
};

TEST_F(RequestsFixture, commands_answer_with_their_json_text)
{
    auto state = request("popover", "timer_get_state");
    ASSERT_TRUE(state) << state.error();
    // The full text is compared, so the order of the keys counts as well. 1500 seconds are the 25
    // minutes of an idle timer.
    EXPECT_EQ(*state,
        R"({"phase":"idle","remainingSeconds":1500,"totalSeconds":1500,"completedFocusSessions":0,"isRunning":false,"isPaused":false})");
}

TEST_F(RequestsFixture, unknown_commands_and_bad_json_are_refused_with_clear_texts)
{
    // Command names are matched with their case: `timer_start` exists, `Timer_start` does not.
    EXPECT_EQ(request("popover", "Timer_start").error(), "Command Timer_start not found");
    EXPECT_EQ(
        request("popover", "timer_start", "{not json").error(), "the arguments of timer_start are not valid JSON");
    // The second request named a real command, so its arguments must have been refused before the
    // timer started and sent an event.
    EXPECT_TRUE(app->events.empty());
}

TEST_F(RequestsFixture, arguments_nested_too_deeply_are_refused_before_anything_happens)
{
    // Copying or writing out JSON recurses once a level: a page's deeply nested payload must not end the program.
    std::string const deep = R"({"event":"x","payload":)" + std::string(200000, '[') + std::string(200000, ']') + "}";
    // The 200000 arrays sit inside the outer object, far beyond the limit of 64.
    auto emitted = request("settings", "framework:emit", deep);
    ASSERT_FALSE(emitted);
    EXPECT_EQ(emitted.error(), "the arguments of framework:emit are nested more than 64 levels deep");
    EXPECT_TRUE(app->events.empty());

    // A depth count that took no notice of quotes would see more than 1000 levels here and refuse
    // the request.
    std::string const nested_string = R"({"event":"x","payload":")" + std::string(1000, '[') + R"("})";
    EXPECT_TRUE(request("settings", "framework:emit", nested_string)) << "brackets inside a text are no nesting";
    // Exactly 64 levels, the deepest that passes. The arguments are of no use to the command, so
    // the check is only that nobody complains about nesting.
    std::string const deepest_allowed = std::string(64, '[') + std::string(64, ']');
    EXPECT_EQ(request("settings", "timer_get_state", deepest_allowed).error().find("nested"), std::string::npos);
}

TEST_F(RequestsFixture, emit_reaches_every_window_with_its_payload)
{
    auto emitted
        = request("update", "framework:emit", R"({"event":"update:availability","payload":{"version":"0.4.0"}})");
    ASSERT_TRUE(emitted) << emitted.error();
    EXPECT_EQ(*emitted, "null");
    ASSERT_EQ(app->events.size(), 1u);
    // The empty target stands for all windows; the label of the sending window does not narrow it.
    EXPECT_EQ(app->events[0].target, "");
    EXPECT_EQ(app->events[0].name, "update:availability");
    // Compared as parsed JSON, so spacing and key order do not matter here.
    EXPECT_EQ(app->events[0].payload, Json::parse(R"({"version":"0.4.0"})"));

    ASSERT_TRUE(request("settings", "framework:emit", R"({"event":"update:availability"})"));
    EXPECT_EQ(app->events[1].payload, Json(nullptr)) << "a missing payload is null";
}

TEST_F(RequestsFixture, emit_without_an_event_name_or_with_a_closed_channel_fails)
{
    // A missing name, an empty one, a number and arguments that are no object all end in the same
    // error.
    for (char const* args : { "{}", R"({"event":""})", R"({"event":7})", "[]" })
        EXPECT_EQ(request("settings", "framework:emit", args).error(), "framework:emit needs an event name") << args;
    // Makes the fake app's emit fail; its text has to reach the page unaltered.
    app->fail_emit = true;
    EXPECT_EQ(request("settings", "framework:emit", R"({"event":"x"})").error(), "event channel closed");
}

// The answer is JSON text, so the quotes belong to it.
TEST_F(RequestsFixture, app_version) { EXPECT_EQ(*request("pet", "framework:app-version"), "\"0.3.3\""); }

TEST_F(RequestsFixture, forbidden_operations_are_refused_before_anything_happens)
{
    // Permission depends on the window and the operation together. The restart refused to
    // `popover` here is open to `update`, and the link refused to `activity` gets past this check
    // when `settings` asks for it.
    EXPECT_EQ(request("settings", "framework:window-set-size", R"({"width":10,"height":10})").error(),
        "framework:window-set-size is not allowed for the window `settings`");
    EXPECT_EQ(request("popover", "framework:process-restart").error(),
        "framework:process-restart is not allowed for the window `popover`");
    EXPECT_EQ(
        request("activity", "framework:open-url",
            R"({"url":"x-apple.systempreferences:com.apple.Notifications-Settings.extension?bundleID=com.tindrel.desktop"})")
            .error(),
        "framework:open-url is not allowed for the window `activity`");
    // An operation that does not exist has an error of its own instead of being reported as not
    // allowed.
    EXPECT_EQ(request("update", "framework:nope").error(), "Framework operation framework:nope not found");
}

TEST_F(RequestsFixture, updater_and_restart_fail_clearly_until_they_are_set_up)
{
    std::optional<Result<std::string>> answer;
    // Calls handle() directly and runs no posted work, so the answer has to be there by the time
    // the call returns.
    requests.handle("update", "framework:updater-check", "{}", [&](Result<std::string> r) { answer = r; });
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->error(), "the updater is not set up");
    EXPECT_EQ(
        request("update", "framework:process-restart").error(), "Failed to restart: the process restart is not set up");

    // Counts instead of restarting. The request from `settings` has to be refused before it gets
    // this far, which keeps the count at 1.
    int restarts = 0;
    requests.set_restart([&]() -> Result<void> {
        ++restarts;
        return {};
    });
    EXPECT_EQ(*request("update", "framework:process-restart"), "null");
    EXPECT_FALSE(request("settings", "framework:process-restart"));
    EXPECT_EQ(restarts, 1) << "only the update window may restart the program";
}

TEST_F(RequestsFixture, the_notification_settings_link_cannot_be_opened_on_linux)
{
    // `settings` may use this operation, so the error comes from opening the link and not from the
    // permission check.
    auto opened = request("settings", "framework:open-url",
        R"({"url":"x-apple.systempreferences:com.apple.Notifications-Settings.extension?bundleID=com.tindrel.desktop"})");
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().find("cannot be opened on Linux"), std::string::npos) << opened.error();
}

TEST_F(RequestsFixture, autostart_round_trip_from_a_page)
{
    EXPECT_EQ(request("settings", "framework:autostart-is-enabled").error(), "launch at login is not set up");

    // Filling the optional is enough, as `requests` asks for it again at each operation.
    autostart.emplace(app->root / "autostart", "/opt/tindrel/tindrel");
    EXPECT_EQ(*request("settings", "framework:autostart-is-enabled"), "false");
    EXPECT_EQ(*request("settings", "framework:autostart-enable"), "null");
    // The popover may read the state too, and sees what `settings` has just changed.
    EXPECT_EQ(*request("popover", "framework:autostart-is-enabled"), "true");
    EXPECT_TRUE(std::filesystem::exists(app->root / "autostart" / "tindrel.desktop"));
    EXPECT_EQ(*request("settings", "framework:autostart-disable"), "null");
    EXPECT_EQ(*request("settings", "framework:autostart-is-enabled"), "false");
    EXPECT_EQ(*request("settings", "framework:autostart-disable"), "null") << "disabling twice is fine";
}

TEST_F(RequestsFixture, database_commands_answer_in_order_while_another_connection_holds_the_file)
{
    // Goes before the lock because the save has to write to the database itself.
    ASSERT_TRUE(request("activity", "focus_session_save",
        R"({"startedAt":"2024-05-01T09:00:00Z","endedAt":"2024-05-01T09:25:00Z","durationSeconds":1500})"));
    auto const database = *app->app_data_dir() / data::DATABASE_FILE_NAME;

    std::vector<std::string> answered;
    // Makes a callback that adds a name and its outcome, so the vector shows the order of the
    // answers. The name is copied, as the argument is gone when the answer comes; `answered` is
    // only referred to and has to outlive the requests.
    auto record = [&answered](std::string name) {
        return
            [&answered, name](Result<std::string> result) { answered.push_back(name + (result ? " ok" : " failed")); };
    };
    // Holds the database as another connection would, which keeps the next two requests waiting.
    testing::DatabaseWriteLock lock(database);
    requests.handle("activity", "focus_statistics", R"({"today":"2024-05-01"})", record("statistics"));
    requests.handle("activity", "focus_streak", R"({"today":"2024-05-01"})", record("streak"));
    // The main thread is free meanwhile: every other command still answers at once.
    requests.handle("popover", "timer_get_state", "{}", record("timer"));
    requests.handle("popover", "framework:app-version", "{}", record("version"));
    app->run_posted();
    // Both were asked after the database commands and yet are answered first.
    EXPECT_EQ(answered, (std::vector<std::string> { "timer ok", "version ok" }));

    // Has to come before the loop, which would otherwise wait for answers that the lock holds
    // back.
    lock.release();
    for (int spins = 0; answered.size() < 4 && spins < 30000; ++spins) {
        if (app->run_posted() == 0)
            std::this_thread::sleep_for(1ms);
    }
    // Once the lock is gone, the two database answers come in the order they were asked.
    EXPECT_EQ(answered, (std::vector<std::string> { "timer ok", "version ok", "statistics ok", "streak ok" }));
}

TEST_F(RequestsFixture, database_answers_come_back_on_the_main_thread_only)
{
    std::optional<Result<std::string>> answer;
    requests.handle("activity", "focus_streak", R"({"today":"2024-05-01"})",
        [&answer](Result<std::string> result) { answer = std::move(result); });
    std::this_thread::sleep_for(50ms); // time for the worker to finish; its answer waits for the loop
    // run_posted() has not been called yet, so an answer present here would have been delivered
    // straight from the worker's thread.
    EXPECT_FALSE(answer);
    for (int spins = 0; !answer && spins < 30000; ++spins) {
        if (app->run_posted() == 0)
            std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(answer);
    // The first star opens the optional, the second the result. With no session saved, both
    // streaks are zero.
    EXPECT_EQ(**answer, R"({"currentStreakDays":0,"longestStreakDays":0})");
}

// A notification server that answers the status only once the test lets it, as one the bus started and that has
// not answered yet; it counts the questions.
class HeldNotificationServer final : public os::NotificationService {
public:
    Result<bool> request_authorization(os::NotificationOptions) override { return true; }
    // Runs on the asking thread: it counts the question, wakes a test waiting in
    // wait_until_asked(), then blocks until answer(). The wait gives up the mutex, so the other
    // methods can take it meanwhile. The result is an error even after the release.
    Result<os::NotificationSettings> settings() override
    {
        std::unique_lock lock(m_mutex);
        ++m_asked;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_answering; });
        return Err("Did not receive a reply");
    }
    Result<void> deliver(os::NotificationRequest const&) override { return {}; }

    bool wait_until_asked(int times)
    {
        std::unique_lock lock(m_mutex);
        // The condition is tested before waiting, so a question that came earlier is noticed as
        // well. After 60 seconds without enough questions the result is false.
        return m_changed.wait_for(lock, 60s, [&] { return m_asked >= times; });
    }
    void answer()
    {
        std::lock_guard lock(m_mutex);
        m_answering = true;
        m_changed.notify_all();
    }
    int asked()
    {
        std::lock_guard lock(m_mutex);
        return m_asked;
    }

private:
    std::mutex m_mutex;
    // Serves both directions, a question having come in and the answer being allowed, so each side
    // wakes all waiters and each waiter tests its own condition.
    std::condition_variable m_changed;
    int m_asked { 0 };
    // Stays true once set, so a question asked after answer() returns without blocking.
    bool m_answering { false };
};

// Settings asks for the status when its tab opens and at each focus gain. While the server has not answered, each
// new request joins the question already out instead of queueing one more wait of the bus's time-out behind it,
// so every one of them has the answer (here the bus's error) as soon as the server gives it.
TEST_F(RequestsFixture, status_requests_while_the_server_is_silent_share_the_one_question)
{
    // The test keeps its own handle to the installed server, to release it and read its count.
    auto server = std::make_shared<HeldNotificationServer>();
    os::install_notification_service(server);
    std::vector<std::string> answered;
    auto record = [&answered](std::string name) {
        return [&answered, name](Result<std::string> result) {
            answered.push_back(name + (result ? " ok" : " failed: " + result.error()));
        };
    };
    requests.handle("settings", "notification_get_status", "{}", record("tab"));
    // The first question has to be inside the server before the others are made. Without this
    // wait, they might not find a question already out, and the test would depend on timing.
    ASSERT_TRUE(server->wait_until_asked(1));
    requests.handle("settings", "notification_get_status", "{}", record("focus"));
    requests.handle("settings", "notification_get_status", "{}", record("tab again"));
    requests.handle("popover", "timer_get_state", "{}", record("timer"));
    app->run_posted();
    // The timer command does not wait for the server, so its answer comes while the three status
    // requests are still open.
    EXPECT_EQ(answered, std::vector<std::string> { "timer ok" });

    server->answer();
    for (int spins = 0; answered.size() < 4 && spins < 30000; ++spins) {
        if (app->run_posted() == 0)
            std::this_thread::sleep_for(1ms);
    }
    // The leading " failed: " comes from the recorder and is 9 characters long; cutting it off
    // below leaves the error as the page gets it.
    std::string const failure = " failed: Failed to read notification settings: Did not receive a reply";
    EXPECT_EQ(
        answered, (std::vector<std::string> { "timer ok", "tab" + failure, "focus" + failure, "tab again" + failure }));
    // Three requests, but the server was asked once.
    EXPECT_EQ(server->asked(), 1);

    // Once answered, the next request is a new question.
    EXPECT_EQ(request("settings", "notification_get_status").error(), failure.substr(9));
    EXPECT_EQ(server->asked(), 2);
    // The service is installed outside the fixture and would otherwise stay in place for the tests
    // that follow.
    os::install_notification_service(nullptr);
}

} // namespace
} // namespace tindrel::framework
