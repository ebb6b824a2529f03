#include "app/page_commands.h"
#include "app/setup.h"
#include "framework/diagnostics.h"
#include "framework/page_requests.h"
#include "framework/qt/support/private_bus.h"
#include "framework/qt/support/qt_test_app.h"
#include "os/notify.h"
#include "os/qt/dbus_notification_service.h"
#include "support/fake_app.h"

#include <QDBusConnection>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace tindrel::app {
namespace {

using namespace std::chrono_literals;
using testing::FakeApp;
using ::testing::StartsWith;

// A bus whose notification server must be started and then never takes its name, as an installed server of
// another desktop that waits for that desktop: every call to it waits for the bus's time-out (25 s), unless the bus
// goes away first. The server ends once the test writes the stop file.
struct SlowNotificationServer : ::testing::Test {
    QCoreApplication& application = testing::ensure_core_application();
    QTemporaryDir folder;
    QString const stop_file = folder.filePath("stop");
    QString const started_file = folder.filePath("started");
    testing::PrivateBus session { { { QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral(
            "/bin/sh -c 'touch %1; i=0; while [ ! -e %2 ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done'")
            .arg(started_file, stop_file) } } };
    QString const connection_name = QStringLiteral("tindrel-slow-notification-server");
    std::shared_ptr<FakeApp> app = FakeApp::create();

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_FALSE(session.address.isEmpty()) << session.problem;
        auto bus = QDBusConnection::connectToBus(session.address, connection_name);
        ASSERT_TRUE(bus.isConnected());
        os::install_notification_service(std::make_shared<os::DbusNotificationService>(bus, QStringLiteral("icon")));
    }

    void TearDown() override
    {
        std::ofstream(stop_file.toStdString()) << "stop";
        os::install_notification_service(nullptr);
        QDBusConnection::disconnectFromBus(connection_name);
    }

    // What is still waiting for the server fails then.
    void end_the_bus() { session.stop(); }
    bool server_was_started() const { return QFile::exists(started_file); }
};

// Answers posted to the main thread run meanwhile.
template <typename Ready> bool wait_until(FakeApp& app, std::chrono::milliseconds bound, Ready ready)
{
    auto const until = std::chrono::steady_clock::now() + bound;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        if (app.run_posted() == 0)
            std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Far below the bus's 25-s time-out, far above what the start takes under load.
constexpr auto PROMPTLY = 8s;
// The server is the test's own process, which a busy machine can be slow to start.
constexpr std::chrono::milliseconds SERVER_START { testing::OWN_PROCESS_WAIT_MS };

TEST_F(SlowNotificationServer, start_up_goes_on_and_the_permission_outcome_is_printed_once_it_comes)
{
    SetupServices services = system_setup_services();
    auto asked = std::make_shared<std::promise<Result<void>>>();
    services.ensure_notification_permission = [asked] {
        auto permitted = os::ensure_notification_permission();
        asked->set_value(permitted);
        return permitted;
    };
    services.spawn_appearance_watcher = [](AppHandlePtr) {};
    services.spawn_timer_worker = [](AppHandlePtr) {};
    services.start_menu_bar_pet_animation = [](AppHandlePtr, window::pet::SettingsReader) {};
    services.spawn_desktop_pet_and_lawn_workers = [](AppHandlePtr) {};
    window::tray::LastTrayClickAt last_click_at;
    window::tray::LastPopoverShow last_popover_show;
    services.tray.last_click_at = &last_click_at;
    services.tray.last_popover_show = &last_popover_show;

    QTemporaryFile printed;
    ASSERT_TRUE(printed.open());
    set_diagnostic_output(printed.handle());
    auto const started = std::chrono::steady_clock::now();
    auto setup = setup_app(*app, services);
    auto const took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(setup) << setup.error();
    EXPECT_LT(took, PROMPTLY) << "setup waited for the notification server";
    EXPECT_EQ(app->fake_tray->menu.size(), 10u) << "the tray is set up";

    // The question is out and still unanswered; once it fails, its outcome is printed as before.
    auto outcome = asked->get_future();
    EXPECT_TRUE(wait_until(*app, SERVER_START, [&] { return server_was_started(); })) << "the bus started no server";
    end_the_bus();
    ASSERT_EQ(outcome.wait_for(20s), std::future_status::ready);
    auto const permitted = outcome.get();
    ASSERT_FALSE(permitted);
    std::string text;
    EXPECT_TRUE(wait_until(*app, 5s, [&] {
        std::ifstream file(printed.fileName().toStdString());
        text.assign(std::istreambuf_iterator<char>(file), {});
        return text.find('\n') != std::string::npos;
    }));
    set_diagnostic_output(STDERR_FILENO);
    EXPECT_EQ(text, "notification permission setup failed: " + permitted.error() + "\n");
    EXPECT_THAT(permitted.error(), StartsWith("Failed to request notification permission: "));
}

TEST_F(SlowNotificationServer, pages_get_every_other_answer_while_the_status_waits_for_the_server)
{
    framework::PageRequests requests { *app, page_commands(), [] { return nullptr; } };
    std::vector<std::string> answered;
    auto record = [&answered](std::string name) {
        return [&answered, name](Result<std::string> result) {
            answered.push_back(name + (result ? " ok" : " failed: " + result.error()));
        };
    };
    auto const started = std::chrono::steady_clock::now();
    requests.handle("settings", "notification_get_status", "{}", record("status"));
    requests.handle("popover", "timer_get_state", "{}", record("timer"));
    requests.handle("activity", "focus_streak", R"({"today":"2024-05-01"})", record("streak"));
    EXPECT_TRUE(wait_until(*app, PROMPTLY, [&] { return answered.size() >= 2; }));
    EXPECT_LT(std::chrono::steady_clock::now() - started, PROMPTLY) << "the main thread waited for the server";
    EXPECT_EQ(answered, (std::vector<std::string> { "timer ok", "streak ok" }));

    EXPECT_TRUE(wait_until(*app, SERVER_START, [&] { return server_was_started(); })) << "the bus started no server";
    end_the_bus();
    ASSERT_TRUE(wait_until(*app, 20s, [&] { return answered.size() == 3; }));
    // A bus that went away is an error, which the settings page shows as such.
    EXPECT_THAT(answered.back(), StartsWith("status failed: Failed to read notification settings: "));
}

} // namespace
} // namespace tindrel::app
