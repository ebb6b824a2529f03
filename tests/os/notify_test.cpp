/*
 * Checks what happens when a timer phase begins: a notification is requested and delivered, and a
 * chime is played. Trouble with the notification only prints a line, while a failed chime decides
 * the result of the direct call. The fixture installs a fake service and a fake player for the
 * whole process, runs a phase and compares the result, the printed lines, the recorded requests
 * and the player's runs. The background variant calls the service while the test goes on, so that
 * test reads the recorded deliveries under a lock.
 */
#include "os/notify.h"

#include "os/sound.h"
#include "support/fake_app.h"
#include "support/fake_player.h"

#include "framework/diagnostics.h"
#include "framework/utf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace tindrel::os {
namespace {

    // The error text, or "success".
    template <typename T> std::string error_of(Result<T> const& result)
    {
        return result ? std::string("success") : result.error();
    }

    using ::testing::ElementsAre;
    using testing::FakeApp;
    using testing::FakePlayer;
    using ::testing::IsEmpty;
    using testing::PlayerExit;
    using timer::TimerPhase;
    using timer::TimerSnapshot;

    // A notification server whose answers are plain fields: a test sets grant, current or delivery
    // before the call and reads requested and delivered afterwards. Requests and deliveries are
    // noted even when the answer is a refusal or an error.
    class FakeNotificationService final : public NotificationService {
    public:
        Result<bool> request_authorization(NotificationOptions options) override
        {
            // A default-constructed future is not valid and must not be waited on, so ordinary
            // tests skip the wait. The wait comes before the lock: a test that holds back the
            // answer must still be able to take the lock and look at the lists. After 20 seconds
            // the call goes on anyway, so a failing test ends.
            if (answer_when.valid())
                answer_when.wait_for(std::chrono::seconds(20));
            std::lock_guard guard(lock);
            requested.push_back(options);
            return grant;
        }
        Result<NotificationSettings> settings() override { return current; }
        Result<void> deliver(NotificationRequest const& request) override
        {
            std::lock_guard guard(lock);
            delivered.push_back(request);
            return delivery;
        }

        // When set, the server answers only once it is ready (as a server the bus has to start).
        std::shared_future<void> answer_when;
        // Held while a request is noted, for a test that reads them from another thread.
        std::mutex lock;
        // With these defaults permission is granted and delivery succeeds, so a test sets only
        // what should go wrong.
        Result<bool> grant { true };
        Result<NotificationSettings> current { NotificationSettings {} };
        Result<void> delivery;
        std::vector<NotificationOptions> requested;
        std::vector<NotificationRequest> delivered;
    };

    struct PhaseNotifications : ::testing::Test {
        std::shared_ptr<FakeApp> app = FakeApp::create();
        std::shared_ptr<FakeNotificationService> service = std::make_shared<FakeNotificationService>();
        FakePlayer player;
        std::string const chime = "/opt/tindrel/sounds/phase-chime.wav";

        void SetUp() override
        {
            install_notification_service(service);
            // The first part lists the player programs to try, the second is the sound file handed
            // to them.
            install_timer_sound(TimerSound { { player.path() }, chime });
        }
        void TearDown() override
        {
            install_notification_service(nullptr);
            // The installed sound outlives the fixture, so the default is put back for later
            // tests.
            install_timer_sound(default_timer_sound());
        }

        struct Outcome {
            Result<void> result;
            std::string printed;
        };
        Outcome notify(TimerPhase phase)
        {
            ::testing::internal::CaptureStderr();
            // The direct call prints its lines before it returns, so the captured text is complete
            // when it is fetched.
            auto result = notify_phase_change(*app, TimerSnapshot { .phase = phase });
            return { result, ::testing::internal::GetCapturedStderr() };
        }
    };

    TEST_F(PhaseNotifications, each_beginning_phase_gets_its_title_body_and_sound)
    {
        struct Case {
            TimerPhase phase;
            char const* title;
            char const* body;
        };
        // The titles speak of what has just ended or been earned: a beginning focus phase
        // announces that the break is complete.
        Case const cases[] = {
            { TimerPhase::Focus, "Break complete", "Time to start the next focus session." },
            { TimerPhase::ShortBreak, "Focus complete", "Take a short break." },
            { TimerPhase::LongBreak, "Long break unlocked", "You finished a full focus cycle. Take a longer break." },
        };
        for (auto const& test : cases) {
            // Emptied so that the count of one holds for each phase. The player's runs are kept
            // and add up to the three chimes checked after the loop.
            service->delivered.clear();
            auto outcome = notify(test.phase);
            ASSERT_TRUE(outcome.result) << outcome.result.error();
            EXPECT_EQ(outcome.printed, "notification permission granted: true\n");
            ASSERT_EQ(service->delivered.size(), 1u);
            EXPECT_EQ(service->delivered[0].title, test.title);
            EXPECT_EQ(service->delivered[0].body, test.body);
            EXPECT_EQ(service->delivered[0].sound_name, "Glass");
        }
        EXPECT_THAT(player.runs(), ElementsAre(chime, chime, chime));
        ASSERT_FALSE(service->requested.empty());
        EXPECT_TRUE(service->requested[0].alert);
        EXPECT_TRUE(service->requested[0].sound);
    }

    TEST_F(PhaseNotifications, idle_does_nothing_at_all)
    {
        auto outcome = notify(TimerPhase::Idle);
        EXPECT_TRUE(outcome.result);
        EXPECT_EQ(outcome.printed, "");
        EXPECT_THAT(service->requested, IsEmpty());
        EXPECT_THAT(player.runs(), IsEmpty());
    }

    TEST_F(PhaseNotifications, refused_or_failed_notification_still_plays_the_sound_and_answers_success)
    {
        struct Case {
            char const* name;
            Result<bool> grant;
            Result<void> delivery;
            char const* printed;
        };
        // A refusal is an answer, so it prints the granted line with false and then the failure. A
        // failed request has no answer and prints the failure alone. A failed delivery comes after
        // a granted permission and prints both lines.
        Case const cases[] = {
            { "denied", false, {},
                "notification permission granted: false\n"
                "timer system notification failed: Notification permission was denied\n" },
            { "request failed", Err("no notification server"), {},
                "timer system notification failed: Failed to request notification permission: no notification "
                "server\n" },
            { "delivery failed", true, Err("server went away"),
                "notification permission granted: true\n"
                "timer system notification failed: Failed to show timer notification: server went away\n" },
        };
        for (auto const& test : cases) {
            service->grant = test.grant;
            service->delivery = test.delivery;
            // The cases share one player, so the chime is checked as one run more than before.
            size_t const runs_before = player.runs().size();
            auto outcome = notify(TimerPhase::ShortBreak);
            EXPECT_TRUE(outcome.result) << test.name;
            EXPECT_EQ(outcome.printed, test.printed) << test.name;
            EXPECT_EQ(player.runs().size(), runs_before + 1) << test.name;
        }
    }

    // Any program can own the notification service's name on the bus and write its errors as it likes: each line
    // that quotes one is printable and within the cut as a whole, its own words first.
    TEST_F(PhaseNotifications, a_servers_error_is_printed_cleaned_and_the_whole_line_cut)
    {
        std::string const hostile = "\x1b]52;c;ZWNobyBvd25lZA==\x07\x1b[2J\r\xE2\x80\xAE" + std::string(200'000, 'x');
        struct Case {
            char const* name;
            Result<bool> grant;
            Result<void> delivery;
            std::string start;
        };
        Case const cases[] = {
            { "request failed", Err(hostile), {},
                "timer system notification failed: Failed to request notification permission: "
                "?]52;c;ZWNobyBvd25lZA==??[2J??xxx" },
            { "delivery failed", true, Err(hostile),
                "notification permission granted: true\n"
                "timer system notification failed: Failed to show timer notification: "
                "?]52;c;ZWNobyBvd25lZA==??[2J??xxx" },
        };
        for (auto const& test : cases) {
            service->grant = test.grant;
            service->delivery = test.delivery;
            auto outcome = notify(TimerPhase::ShortBreak);
            EXPECT_TRUE(outcome.result) << test.name;
            EXPECT_TRUE(outcome.printed.starts_with(test.start)) << test.name << ": " << outcome.printed.substr(0, 300);
            EXPECT_TRUE(outcome.printed.ends_with("x...\n")) << test.name;
            // The search starts before the final line break and finds the one that ends the
            // previous line. With a single line it finds none, and npos + 1 wraps to 0, which
            // takes the whole text. The piece keeps its own line break, hence the + 1 in the limit
            // below.
            auto const last_line = outcome.printed.substr(outcome.printed.rfind('\n', outcome.printed.size() - 2) + 1);
            EXPECT_LE(last_line.size(), MAX_PRINTED_LINE_BYTES + 1) << test.name;
        }
    }

    TEST_F(PhaseNotifications, only_the_sound_decides_the_answer)
    {
        FakePlayer failing(PlayerExit { .status = 3 });
        install_timer_sound(TimerSound { { failing.path() }, chime });
        auto failed = notify(TimerPhase::Focus);
        EXPECT_EQ(error_of(failed.result), "Timer sound failed: tried " + failing.path() + " (exit status: 3)");
        EXPECT_EQ(service->delivered.size(), 1u);

        // A player that is not there gets another wording than one that ran and failed. The second
        // delivery shows again that the notification does not depend on the chime.
        install_timer_sound(TimerSound { { "/nonexistent/tindrel-player" }, chime });
        auto missing = notify(TimerPhase::Focus);
        EXPECT_EQ(error_of(missing.result),
            "Failed to play timer sound: tried /nonexistent/tindrel-player (not installed)");
        EXPECT_EQ(service->delivered.size(), 2u);
    }

    TEST_F(PhaseNotifications, in_the_background_neither_the_caller_nor_the_chime_waits_for_the_server)
    {
        std::promise<void> server_answers;
        service->answer_when = server_answers.get_future().share();
        FakePlayer failing(PlayerExit { .status = 3 });
        install_timer_sound(TimerSound { { failing.path() }, chime });
        std::string const printed_path = failing.directory() / "printed";
        int const printed = ::open(printed_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(printed, 0);
        // The output goes to a file because it must be read while background work is still adding
        // to it; a capture hands over its text only when it ends.
        set_diagnostic_output(printed);
        // Reads the file again every 10 ms until it is at least as long as expected or 20 seconds
        // have passed. It returns what is there, so missing output shows up as a text difference
        // and not as a hang.
        auto printed_when = [&](std::string const& expected) {
            std::string text;
            for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                 text.size() < expected.size() && std::chrono::steady_clock::now() < until;) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                std::ifstream file(printed_path);
                text.assign(std::istreambuf_iterator<char>(file), {});
            }
            return text;
        };

        // The player will exit with 3, yet the answer is success: the failure shows up later as a
        // printed line.
        EXPECT_TRUE(notify_phase_change_in_background(*app, TimerSnapshot { .phase = TimerPhase::LongBreak }));
        // Idle must leave no trace: two chimes and two deliveries are expected below, not three.
        EXPECT_TRUE(notify_phase_change_in_background(*app, TimerSnapshot { .phase = TimerPhase::Idle }));
        EXPECT_TRUE(notify_phase_change_in_background(*app, TimerSnapshot { .phase = TimerPhase::Focus }));
        // Both chimes play, and their failures are printed, while the server has not answered yet.
        std::string const failure
            = "timer notification failed: Timer sound failed: tried " + failing.path() + " (exit status: 3)\n";
        EXPECT_EQ(printed_when(failure + failure), failure + failure);
        EXPECT_THAT(failing.runs(), ElementsAre(chime, chime));
        {
            std::lock_guard guard(service->lock);
            EXPECT_THAT(service->delivered, IsEmpty());
        }

        server_answers.set_value();
        std::string const expected
            = failure + failure + "notification permission granted: true\nnotification permission granted: true\n";
        std::string const text = printed_when(expected);
        // Output is turned away from the file before its descriptor is closed, or a later line
        // would go to a closed descriptor.
        set_diagnostic_output(STDERR_FILENO);
        ::close(printed);
        EXPECT_EQ(text, expected);
        std::lock_guard guard(service->lock);
        ASSERT_EQ(service->delivered.size(), 2u);
        EXPECT_EQ(service->delivered[0].title, "Long break unlocked");
        EXPECT_EQ(service->delivered[1].title, "Break complete");
    }

    TEST_F(PhaseNotifications, permission_request_answers)
    {
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(ensure_notification_permission());
        // A refusal comes back as an error here, not as a success carrying false; the granted line
        // with false is printed as well.
        service->grant = false;
        EXPECT_EQ(error_of(ensure_notification_permission()), "Notification permission was denied");
        // This request gets no answer to print, so only the first two calls show up in the
        // captured text.
        service->grant = Err("org.freedesktop.Notifications is not on the bus");
        EXPECT_EQ(error_of(ensure_notification_permission()),
            "Failed to request notification permission: org.freedesktop.Notifications is not on the bus");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "notification permission granted: true\nnotification permission granted: false\n");
    }

    TEST_F(PhaseNotifications, status_reports_the_authorisation_and_the_two_settings)
    {
        using A = AuthorizationStatus;
        using S = NotificationSetting;
        struct Case {
            NotificationSettings settings;
            char const* json;
        };
        // The enabled flag follows the authorisation alone: Authorized, Provisional and Ephemeral
        // give true, even with alerts and sound both off. The other two flags are true just for a
        // setting of Enabled, so Denied with both settings on still reports alerts and sound as
        // enabled.
        Case const cases[] = {
            { { A::NotDetermined, S::Unknown, S::Unknown },
                R"({"enabled":false,"authorizationStatus":"NotDetermined","alertEnabled":false,"soundEnabled":false})" },
            { { A::Denied, S::Enabled, S::Enabled },
                R"({"enabled":false,"authorizationStatus":"Denied","alertEnabled":true,"soundEnabled":true})" },
            { { A::Authorized, S::Enabled, S::NotSupported },
                R"({"enabled":true,"authorizationStatus":"Authorized","alertEnabled":true,"soundEnabled":false})" },
            { { A::Provisional, S::Disabled, S::Disabled },
                R"({"enabled":true,"authorizationStatus":"Provisional","alertEnabled":false,"soundEnabled":false})" },
            { { A::Ephemeral, S::NotSupported, S::Enabled },
                R"({"enabled":true,"authorizationStatus":"Ephemeral","alertEnabled":false,"soundEnabled":true})" },
            { { A::Unknown, S::Enabled, S::Enabled },
                R"({"enabled":false,"authorizationStatus":"Unknown","alertEnabled":true,"soundEnabled":true})" },
        };
        for (auto const& test : cases) {
            service->current = test.settings;
            auto status = notification_get_status();
            ASSERT_TRUE(status);
            EXPECT_EQ(to_json(*status).dump(), test.json);
        }
    }

    TEST_F(PhaseNotifications, unreadable_settings_fail_the_status)
    {
        service->current = Err("timed out");
        EXPECT_EQ(error_of(notification_status()), "Failed to read notification settings: timed out");
    }

    TEST_F(PhaseNotifications, without_a_service_requests_fail_and_the_sound_still_plays)
    {
        // Undoes the fixture's installation. The permission step then fails already, so no granted
        // line is printed.
        install_notification_service(nullptr);
        EXPECT_EQ(error_of(notification_status()),
            "Failed to read notification settings: no notification service is installed");
        auto outcome = notify(TimerPhase::ShortBreak);
        EXPECT_TRUE(outcome.result);
        EXPECT_EQ(outcome.printed,
            "timer system notification failed: Failed to request notification permission: no notification service is "
            "installed\n");
        EXPECT_THAT(player.runs(), ElementsAre(chime));
    }

} // namespace
} // namespace tindrel::os
