/*
 * Runs the D-Bus notification service against a scripted server on a private session bus and
 * checks what that server was handed, along with the choice of icon and the status read from the
 * bus. A fixture test starts a server with a capability list, installs a service connected to the
 * bus, reports a phase change, then reads the server's log and the fake player's runs. The
 * installed service and timer sound outlast a single test, so the fixture sets them up and puts
 * them back. The tests of the icon lookup itself use no bus, just temporary folders and
 * environment variables.
 */
#include "os/qt/dbus_notification_service.h"

#include "context/tray_declaration.h"
#include "os/notify.h"
#include "os/sound.h"
#include "support/fake_app.h"
#include "support/fake_player.h"
#include "framework/qt/support/private_bus.h"
#include "framework/qt/support/qt_test_app.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QProcess>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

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
        // Members are built in declaration order, so the application object exists before the bus,
        // the process and the connections that need Qt running.
        QCoreApplication& application = testing::ensure_core_application();
        testing::PrivateBus session;
        QProcess server;
        // Qt keeps connections by name: asking again for a name still in use returns the old
        // connection, whatever the address. One shared name lets TearDown drop what service()
        // opened.
        QString const connection_name = QStringLiteral("tindrel-notification-test");
        std::shared_ptr<FakeApp> app = FakeApp::create();
        FakePlayer player;
        // Compared as text with what the player noted; no test here opens the file.
        std::string const chime = "/opt/tindrel/sounds/phase-chime.wav";
        QString const icon = QStringLiteral("file:///opt/tindrel/icons/hicolor/256x256/apps/com.tindrel.desktop.png");

        void SetUp() override
        {
            // A fatal failure here makes gtest skip the test body, but TearDown still runs.
            ASSERT_FALSE(session.address.isEmpty()) << session.problem;
            // The fake player replaces the system's players, so a phase end makes no noise and its
            // runs can be counted.
            os::install_timer_sound(os::TimerSound { { player.path() }, chime });
        }

        void TearDown() override
        {
            // The service goes before its connection is closed, and the default sound comes back
            // because the fake player's path belongs to a fixture member that is gone after the
            // test.
            os::install_notification_service(nullptr);
            os::install_timer_sound(os::default_timer_sound());
            // The next test has a bus of its own; with the old name still registered, connectToBus
            // would hand it the connection to this one.
            QDBusConnection::disconnectFromBus(connection_name);
            testing::stop_owned(server);
        }

        // May be called again within a test: the previous server is stopped first, so the new
        // capabilities, given as a comma-separated list, replace the old ones.
        void start_server(QString const& capabilities)
        {
            testing::stop_owned(server);
            QString const script = QStringLiteral(TINDREL_SOURCE_DIR "/tests/os/qt/fake_notification_server.py");
            testing::start_owned(
                server, testing::system_python(), { script, session.address, capabilities, log_path() });
            // The server writes a line once it is up; without this wait a notification could be
            // sent before anyone is there to take it.
            ASSERT_TRUE(testing::wait_for_line(server))
                << "fake server did not start: " << server.readAllStandardError().toStdString();
            ASSERT_EQ(server.readLine().trimmed(), "ready");
        }

        QString log_path() const { return session.file("notifications.log"); }

        // The log holds one JSON object per line, and a file that does not exist gives an empty
        // list. It is read once without waiting, so the server must have written its record by the
        // time notify() returns.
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
        // Both channels are kept because a failed notification shows in the printed text and not
        // in the result: without a server the result is still a success. The snapshot sets just
        // the phase and leaves its other fields at their defaults.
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
        // The permission request made on the way reports to standard error; comparing the whole
        // text also rules out a failure line after it.
        EXPECT_EQ(outcome.printed, "notification permission granted: true\n");

        auto records = delivered();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0]["app_name"], "Tindrel");
        EXPECT_EQ(records[0]["app_icon"], icon.toStdString());
        EXPECT_EQ(records[0]["summary"], "Long break unlocked");
        EXPECT_EQ(records[0]["body"], "You finished a full focus cycle. Take a longer break.");
        // The whole object is compared, so an additional hint, such as a sound or pixel data
        // beside the icon name, fails the test as well.
        EXPECT_EQ(
            records[0]["hints"], Json({ { "desktop-entry", "com.tindrel.desktop" }, { "suppress-sound", true } }));
        // In the notification protocol -1 leaves the time on screen to the server.
        EXPECT_EQ(records[0]["expire_timeout"], -1);
        EXPECT_THAT(player.runs(), ElementsAre(chime));
    }

    // One chime per phase end: the program's player plays it, and no server, whether it plays sounds or not, is
    // handed the file or left to add a sound of its own.
    TEST_F(PrivateBus, every_server_stays_silent_and_the_chime_plays_once)
    {
        // Installed before a server is up and kept while three of them take turns, so the service
        // must not depend on what it found when it was built.
        os::install_notification_service(service());
        for (char const* capabilities : { "body,sound,actions", "body", "sound" }) {
            start_server(capabilities);
            // Removes the previous round's records, so the size check below counts one round. The
            // server is already running here: if it held the log open from its start, it would
            // write to the removed file and delivered() would find nothing.
            std::filesystem::remove(log_path().toStdString());
            // The player's list of runs grows over the rounds, so each round is measured against
            // its length beforehand.
            auto const played_before = player.runs().size();
            auto outcome = notify(TimerPhase::ShortBreak);
            ASSERT_TRUE(outcome.result) << outcome.result.error();
            auto records = delivered();
            ASSERT_EQ(records.size(), 1u) << capabilities;
            EXPECT_FALSE(records[0]["hints"].contains("sound-file")) << capabilities;
            EXPECT_FALSE(records[0]["hints"].contains("sound-name")) << capabilities;
            // The default of false makes a missing hint fail the check in the same way as a false
            // one.
            EXPECT_EQ(records[0]["hints"].value("suppress-sound", false), true) << capabilities;
            auto const runs = player.runs();
            ASSERT_EQ(runs.size(), played_before + 1) << capabilities;
            EXPECT_EQ(runs.back(), chime) << capabilities;
        }
    }

    RgbaFrame const& app_pixels() { return context::app_icon(); }

    // Each pixel of the art three times over in each direction: the edges stay hard.
    bool is_art_tripled(RgbaFrame const& icon)
    {
        RgbaFrame const& art = app_pixels();
        // The sizes are checked first because the loops below take their bounds from the icon and
        // index both buffers with them.
        if (icon.width != art.width * 3 || icon.height != art.height * 3
            || icon.rgba.size() != icon.width * icon.height * 4)
            return false;
        for (uint32_t y = 0; y < icon.height; ++y)
            for (uint32_t x = 0; x < icon.width; ++x)
                for (uint32_t c = 0; c < 4; ++c)
                    if (icon.rgba[(y * icon.width + x) * 4 + c] != art.rgba[((y / 3) * art.width + x / 3) * 4 + c])
                        return false;
        return true;
    }

    // Run from its build folder (`make run` draws no icon files there) where Tindrel is not installed, the name would
    // show as a broken image: the notification carries the pixels then.
    TEST(DbusNotificationIcon, the_build_copy_else_an_installed_name_else_the_pixels)
    {
        QTemporaryDir directory;
        ASSERT_TRUE(directory.isValid());
        std::filesystem::path const root = directory.path().toStdString();
        // The program file is never created: the lookup has to work from its path alone. The space
        // in the folder name is there for the URI check at the end.
        std::filesystem::path const program = root / "build dir" / "tindrel";
        std::filesystem::path const data = root / "share";
        // Passed in place of the desktop's own search folders, so icons installed on the machine
        // running the test cannot change the outcome.
        std::vector<std::filesystem::path> const folders = { data / "icons", data / "pixmaps" };
        // The content is no image, so a file must count by its place and name.
        auto place = [&](std::filesystem::path const& file) {
            std::filesystem::create_directories(file.parent_path());
            std::ofstream(file) << "icon";
        };

        struct Case {
            char const* name;
            std::vector<std::string> files; // under the data folder
            bool named;
        };
        Case const cases[] = {
            { "nothing installed", {}, false },
            { "another program's icon only", { "icons/hicolor/48x48/apps/org.example.other.png" }, false },
            { "the name in a folder that is no size's", { "icons/hicolor/apps/com.tindrel.desktop.png" }, false },
            { "installed at one size", { "icons/hicolor/48x48/apps/com.tindrel.desktop.png" }, true },
            { "installed as a scalable image", { "icons/hicolor/scalable/apps/com.tindrel.desktop.svg" }, true },
            { "a pixmap", { "pixmaps/com.tindrel.desktop.png" }, true },
        };
        // The name and the pixels exclude each other: a found icon gives the name with no pixels,
        // and otherwise the name is empty and the enlarged art is carried.
        for (auto const& c : cases) {
            // Starts each case from an empty data folder, or an icon placed for an earlier case
            // could satisfy a later one.
            std::filesystem::remove_all(data);
            std::filesystem::create_directories(data);
            for (auto const& file : c.files)
                place(data / file);
            auto const icon = DbusNotificationService::icon_for_executable(program, folders);
            if (c.named) {
                EXPECT_EQ(icon.app_icon, "com.tindrel.desktop") << c.name;
                EXPECT_TRUE(icon.pixels.rgba.empty()) << c.name;
            } else {
                EXPECT_EQ(icon.app_icon, "") << c.name;
                EXPECT_TRUE(is_art_tripled(icon.pixels))
                    << c.name << ": " << icon.pixels.width << "x" << icon.pixels.height;
            }
        }

        // The build's own drawing beside the program comes first, as a URI: the space is escaped.
        place(root / "build dir" / "icons/hicolor/256x256/apps/com.tindrel.desktop.png");
        // The pixmap of the last case is still in the data folder, so an installed name could be
        // had here too; the build's copy must win over it.
        auto const icon = DbusNotificationService::icon_for_executable(program, folders);
        EXPECT_EQ(icon.app_icon.toStdString(),
            "file://" + (root / "build%20dir/icons/hicolor/256x256/apps/com.tindrel.desktop.png").string());
        EXPECT_TRUE(icon.pixels.rgba.empty());
    }

    TEST(DbusNotificationIcon, the_desktop_looks_in_the_xdg_folders_in_order)
    {
        struct Saved {
            char const* name;
            // Empty for a variable that was not set, which differs from one set to an empty text:
            // the first is unset again at the end, the second is set to that text.
            std::optional<std::string> value;
        };
        std::vector<Saved> saved;
        for (char const* name : { "HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS" }) {
            char const* value = std::getenv(name);
            // The text is copied because the pointer from getenv may no longer hold once setenv
            // changes the variable.
            saved.push_back({ name, value ? std::optional<std::string>(value) : std::nullopt });
        }
        using Folders = std::vector<std::filesystem::path>;

        ::setenv("HOME", "/home/u", 1);
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_DATA_DIRS");
        // With both XDG variables unset their defaults apply. The user's folders come before the
        // system's, and pixmaps are looked for last and under the system folders alone.
        EXPECT_EQ(DbusNotificationService::icon_search_folders(),
            (Folders { "/home/u/.local/share/icons", "/home/u/.icons", "/usr/local/share/icons", "/usr/share/icons",
                "/usr/local/share/pixmaps", "/usr/share/pixmaps" }));

        ::setenv("XDG_DATA_HOME", "/data/home", 1);
        ::setenv("XDG_DATA_DIRS", "/a::relative:/b/", 1);
        // The list splits into "/a", "", "relative" and "/b/". The empty and the relative entry
        // are dropped and the trailing slash goes, which leaves /a and /b. HOME is still /home/u,
        // hence the .icons folder.
        EXPECT_EQ(DbusNotificationService::icon_search_folders(),
            (Folders { "/data/home/icons", "/home/u/.icons", "/a/icons", "/b/icons", "/a/pixmaps", "/b/pixmaps" }));

        // The checks above are EXPECTs, so a mismatch still reaches this loop and later tests find
        // the environment as it was.
        for (auto const& [name, value] : saved) {
            if (value)
                ::setenv(name, value->c_str(), 1);
            else
                ::unsetenv(name);
        }
    }

    TEST_F(PrivateBus, a_notification_without_an_icon_name_carries_the_pixels)
    {
        start_server("body");
        // Builds its own service, since service() would hand over the fixture's icon name.
        auto bus = QDBusConnection::connectToBus(session.address, connection_name);
        // With no build copy beside the path and no folders to search, the lookup ends at the
        // pixels.
        RgbaFrame const pixels = DbusNotificationService::icon_for_executable("/nonexistent/tindrel", {}).pixels;
        ASSERT_FALSE(pixels.rgba.empty());
        os::install_notification_service(
            std::make_shared<DbusNotificationService>(bus, NotificationIcon { QString(), pixels }));
        auto outcome = notify(TimerPhase::ShortBreak);
        ASSERT_TRUE(outcome.result) << outcome.result.error();

        auto records = delivered();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0]["app_icon"], "");
        QByteArray const bytes(reinterpret_cast<char const*>(pixels.rgba.data()), qsizetype(pixels.rgba.size()));
        // The record describes the image and gives a hash of its bytes. The 96 pixels per side are
        // three times 32, and a row takes 96 * 4 = 384 bytes, so 96 * 384 = 36864 bytes are
        // hashed.
        EXPECT_EQ(records[0]["hints"]["image-data"],
            (Json { { "width", 96 }, { "height", 96 }, { "rowstride", 384 }, { "has_alpha", true },
                { "bits_per_sample", 8 }, { "channels", 4 },
                { "sha256", QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString() } }));
        EXPECT_EQ(records[0]["hints"]["desktop-entry"], "com.tindrel.desktop");
    }

    TEST_F(PrivateBus, status_comes_from_the_server_capabilities)
    {
        struct Case {
            char const* capabilities;
            char const* json;
        };
        // "body" decides alertEnabled and "sound" decides soundEnabled. A server with no
        // capabilities still counts as enabled and authorized: it is enough that one answers. The
        // JSON is compared as text, so the order of the keys matters too.
        Case const cases[] = {
            { "actions,body,sound",
                R"({"enabled":true,"authorizationStatus":"Authorized","alertEnabled":true,"soundEnabled":true})" },
            { "body",
                R"({"enabled":true,"authorizationStatus":"Authorized","alertEnabled":true,"soundEnabled":false})" },
            { "", R"({"enabled":true,"authorizationStatus":"Authorized","alertEnabled":false,"soundEnabled":false})" },
        };
        os::install_notification_service(service());
        // One service meets three servers in turn, so capabilities remembered from the first would
        // fail the later cases.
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

        // A bus on which no server answers is a readable status, "Denied"; an error is kept for a
        // bus that cannot be reached, as the last test shows.
        auto status = os::notification_status();
        ASSERT_TRUE(status) << status.error();
        EXPECT_EQ(to_json(*status).dump(),
            R"({"enabled":false,"authorizationStatus":"Denied","alertEnabled":false,"soundEnabled":false})");

        auto permission = os::ensure_notification_permission();
        ASSERT_FALSE(permission);
        EXPECT_THAT(permission.error(), StartsWith("Failed to request notification permission: "));
        // A reason must follow the prefix; its wording is left open.
        EXPECT_GT(permission.error().size(), std::string("Failed to request notification permission: ").size());

        auto outcome = notify(TimerPhase::ShortBreak);
        // A failed notification does not fail the phase change. The reason goes to standard error,
        // with the same text the permission request returned, and the chime still plays.
        EXPECT_TRUE(outcome.result);
        EXPECT_EQ(outcome.printed, "timer system notification failed: " + permission.error() + "\n");
        EXPECT_THAT(player.runs(), ElementsAre(chime));
    }

    TEST_F(PrivateBus, without_a_bus_the_status_cannot_be_read)
    {
        QString const missing = "unix:path=" + session.file("no-such-bus");
        // A name of its own keeps this dead connection apart from the fixture's. TearDown does not
        // know the name, so the test drops it itself, after releasing the service that uses it.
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
