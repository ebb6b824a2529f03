#include "os/qt/dbus_notification_service.h"

#include "os/notify.h"
#include "os/sound.h"
#include "support/fake_app.h"
#include "support/fake_player.h"
#include "framework/qt/support/private_bus.h"
#include "framework/qt/support/qt_test_app.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QProcess>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tindrel::os {
namespace {

    using ::testing::ElementsAre;
    using testing::FakeApp;
    using testing::FakePlayer;
    using ::testing::StartsWith;
    using timer::TimerPhase;
    using timer::TimerSnapshot;

    // A private session bus without service activation, so no real notification daemon can start on it.
    struct PrivateBus : ::testing::Test {
        QCoreApplication& application = testing::ensure_core_application();
        testing::PrivateBus session;
        QProcess server;
        QString const connection_name = QStringLiteral("tindrel-notification-test");
        std::shared_ptr<FakeApp> app = FakeApp::create();
        FakePlayer player;
        std::string const chime = "/opt/tindrel/sounds/phase-chime.wav";
        QString const icon = QStringLiteral("file:///opt/tindrel/icons/hicolor/256x256/apps/com.tindrel.desktop.png");

        void SetUp() override
        {
            ASSERT_FALSE(session.address.isEmpty()) << session.problem;
            os::install_timer_sound(os::TimerSound { { player.path() }, chime });
        }

        void TearDown() override
        {
            os::install_notification_service(nullptr);
            os::install_timer_sound(os::default_timer_sound());
            QDBusConnection::disconnectFromBus(connection_name);
            testing::stop_owned(server);
        }

        void start_server(QString const& capabilities)
        {
            testing::stop_owned(server);
            QString const script = QStringLiteral(TINDREL_SOURCE_DIR "/tests/os/qt/fake_notification_server.py");
            testing::start_owned(
                server, testing::system_python(), { script, session.address, capabilities, log_path() });
            ASSERT_TRUE(server.waitForStarted(5000));
            while (!server.canReadLine())
                ASSERT_TRUE(server.waitForReadyRead(10000))
                    << "fake server did not start: " << server.readAllStandardError().toStdString();
            ASSERT_EQ(server.readLine().trimmed(), "ready");
        }

        QString log_path() const { return session.file("notifications.log"); }

        std::vector<Json> delivered() const
        {
            std::vector<Json> records;
            std::ifstream log(log_path().toStdString());
            for (std::string line; std::getline(log, line);)
                records.push_back(Json::parse(line));
            return records;
        }

        std::shared_ptr<DbusNotificationService> service()
        {
            auto bus = QDBusConnection::connectToBus(session.address, connection_name);
            return std::make_shared<DbusNotificationService>(bus, icon);
        }

        struct Outcome {
            Result<void> result;
            std::string printed;
        };
        Outcome notify(TimerPhase phase)
        {
            ::testing::internal::CaptureStderr();
            auto result = os::notify_phase_change(*app, TimerSnapshot { .phase = phase });
            return { result, ::testing::internal::GetCapturedStderr() };
        }
    };

    TEST_F(PrivateBus, phase_notification_reaches_the_server_with_title_body_and_chime)
    {
        start_server("body,sound,actions");
        os::install_notification_service(service());
        auto outcome = notify(TimerPhase::LongBreak);
        ASSERT_TRUE(outcome.result) << outcome.result.error();
        EXPECT_EQ(outcome.printed, "notification permission granted: true\n");

        auto records = delivered();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0]["app_name"], "Tindrel");
        EXPECT_EQ(records[0]["app_icon"], icon.toStdString());
        EXPECT_EQ(records[0]["summary"], "Long break unlocked");
        EXPECT_EQ(records[0]["body"], "You finished a full focus cycle. Take a longer break.");
        EXPECT_EQ(
            records[0]["hints"], Json({ { "desktop-entry", "com.tindrel.desktop" }, { "suppress-sound", true } }));
        EXPECT_EQ(records[0]["expire_timeout"], -1);
        EXPECT_THAT(player.runs(), ElementsAre(chime));
    }

    // One chime per phase end: the program's player plays it, and no server, whether it plays sounds or not, is
    // handed the file or left to add a sound of its own.
    TEST_F(PrivateBus, every_server_stays_silent_and_the_chime_plays_once)
    {
        os::install_notification_service(service());
        for (char const* capabilities : { "body,sound,actions", "body", "sound" }) {
            start_server(capabilities);
            std::filesystem::remove(log_path().toStdString());
            auto const played_before = player.runs().size();
            auto outcome = notify(TimerPhase::ShortBreak);
            ASSERT_TRUE(outcome.result) << outcome.result.error();
            auto records = delivered();
            ASSERT_EQ(records.size(), 1u) << capabilities;
            EXPECT_FALSE(records[0]["hints"].contains("sound-file")) << capabilities;
            EXPECT_FALSE(records[0]["hints"].contains("sound-name")) << capabilities;
            EXPECT_EQ(records[0]["hints"].value("suppress-sound", false), true) << capabilities;
            auto const runs = player.runs();
            ASSERT_EQ(runs.size(), played_before + 1) << capabilities;
            EXPECT_EQ(runs.back(), chime) << capabilities;
        }
    }

    TEST(DbusNotificationIcon, the_build_copy_beside_the_program_else_the_installed_name)
    {
        QTemporaryDir directory;
        ASSERT_TRUE(directory.isValid());
        std::filesystem::path const root = directory.path().toStdString();
        std::filesystem::path const program = root / "build dir" / "tindrel";
        EXPECT_EQ(DbusNotificationService::app_icon_for_executable(program), "com.tindrel.desktop");

        std::filesystem::path const icon = root / "build dir" / "icons/hicolor/256x256/apps/com.tindrel.desktop.png";
        std::filesystem::create_directories(icon.parent_path());
        std::ofstream(icon) << "png";
        // A URI: the space is escaped.
        EXPECT_EQ(DbusNotificationService::app_icon_for_executable(program).toStdString(),
            "file://" + (root / "build%20dir/icons/hicolor/256x256/apps/com.tindrel.desktop.png").string());
    }

    TEST_F(PrivateBus, status_comes_from_the_server_capabilities)
    {
        struct Case {
            char const* capabilities;
            char const* json;
        };
        Case const cases[] = {
            { "actions,body,sound",
                R"({"enabled":true,"authorizationStatus":"Authorized","alertEnabled":true,"soundEnabled":true})" },
            { "body",
                R"({"enabled":true,"authorizationStatus":"Authorized","alertEnabled":true,"soundEnabled":false})" },
            { "", R"({"enabled":true,"authorizationStatus":"Authorized","alertEnabled":false,"soundEnabled":false})" },
        };
        os::install_notification_service(service());
        for (auto const& test : cases) {
            start_server(test.capabilities);
            auto status = os::notification_get_status();
            ASSERT_TRUE(status) << status.error();
            EXPECT_EQ(to_json(*status).dump(), test.json) << test.capabilities;
        }
    }

    TEST_F(PrivateBus, without_a_server_permission_fails_status_is_denied_and_the_sound_plays)
    {
        os::install_notification_service(service());

        auto status = os::notification_status();
        ASSERT_TRUE(status) << status.error();
        EXPECT_EQ(to_json(*status).dump(),
            R"({"enabled":false,"authorizationStatus":"Denied","alertEnabled":false,"soundEnabled":false})");

        auto permission = os::ensure_notification_permission();
        ASSERT_FALSE(permission);
        EXPECT_THAT(permission.error(), StartsWith("Failed to request notification permission: "));
        EXPECT_GT(permission.error().size(), std::string("Failed to request notification permission: ").size());

        auto outcome = notify(TimerPhase::ShortBreak);
        EXPECT_TRUE(outcome.result);
        EXPECT_EQ(outcome.printed, "timer system notification failed: " + permission.error() + "\n");
        EXPECT_THAT(player.runs(), ElementsAre(chime));
    }

    TEST_F(PrivateBus, without_a_bus_the_status_cannot_be_read)
    {
        QString const missing = "unix:path=" + session.file("no-such-bus");
        auto bus = QDBusConnection::connectToBus(missing, QStringLiteral("tindrel-missing-bus"));
        os::install_notification_service(std::make_shared<DbusNotificationService>(bus, icon));
        auto status = os::notification_status();
        ASSERT_FALSE(status);
        EXPECT_THAT(status.error(), StartsWith("Failed to read notification settings: "));
        os::install_notification_service(nullptr);
        QDBusConnection::disconnectFromBus(QStringLiteral("tindrel-missing-bus"));
    }

} // namespace
} // namespace tindrel::os
