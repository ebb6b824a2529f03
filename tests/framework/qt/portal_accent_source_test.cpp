/*
 * Runs PortalAccentSource against a private dbus-daemon and a scripted Python portal, so that the
 * colour read depends on the mode a test starts and not on the desktop. SetUp starts the bus and
 * learns its address from the daemon's output; start_portal and source() both need that address.
 * The client connection has one fixed name, so a test closes it before it asks for the next
 * source. Where the portal gives no usable answer, the expected colour is the palette's own
 * highlight.
 */
#include "framework/qt/portal_accent_source.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPalette>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/prctl.h>

namespace tindrel::framework {
namespace {

void ensure_gui_application()
{
    // QGuiApplication keeps using argc and argv after its constructor, so they are static and
    // outlive this call.
    static int argc = 1;
    static char name[] = "tindrel_qt_tests";
    static char* argv[] = { name, nullptr };
    if (!QCoreApplication::instance())
        new QGuiApplication(argc, argv);
}

void start_owned(QProcess& process, QString const& program, QStringList const& arguments)
{
    // Runs in the child between fork and exec. The setting survives the exec, so the kernel kills
    // the child when the thread that started it ends, even by a crash.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process.start(program, arguments);
}

// A private session bus on which the test decides whether and how a portal answers.
struct PortalBus : ::testing::Test {
    QTemporaryDir folder;
    QProcess daemon;
    QProcess portal;
    QString address;
    QString const connection_name = QStringLiteral("tindrel-portal-test");

    void SetUp() override
    {
        ensure_gui_application();
        ASSERT_TRUE(folder.isValid());
        QString const config = folder.filePath("bus.conf");
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the daemon reads the file.
        std::ofstream(config.toStdString())
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><auth>EXTERNAL</auth><listen>unix:dir="
            << folder.path().toStdString()
            << "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        start_owned(daemon, QStringLiteral("dbus-daemon"),
            { "--config-file=" + config, "--print-address=1", "--nofork", "--nopidfile" });
        ASSERT_TRUE(daemon.waitForStarted(5000));
        // The buffer is checked before each wait, since a line that has already arrived would
        // leave nothing to wait for. A failed ASSERT_TRUE leaves SetUp, which ends the loop.
        while (!daemon.canReadLine())
            ASSERT_TRUE(daemon.waitForReadyRead(5000));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    }

    void TearDown() override
    {
        QDBusConnection::disconnectFromBus(connection_name);
        for (QProcess* process : { &portal, &daemon }) {
            process->kill();
            process->waitForFinished(3000);
        }
    }

    void start_portal(QString const& mode)
    {
        start_owned(portal, QStringLiteral("/usr/bin/python3"),
            { QStringLiteral(TINDREL_SOURCE_DIR "/tests/framework/qt/fake_settings_portal.py"), address, mode });
        ASSERT_TRUE(portal.waitForStarted(5000));
        // The script's "ready" line is awaited so that read() is not called while Python is still
        // starting.
        while (!portal.canReadLine())
            ASSERT_TRUE(portal.waitForReadyRead(10000)) << portal.readAllStandardError().toStdString();
        ASSERT_EQ(portal.readLine().trimmed(), "ready");
    }

    PortalAccentSource source() { return PortalAccentSource(QDBusConnection::connectToBus(address, connection_name)); }

    static os::AccentComponents palette_highlight()
    {
        QColor const c = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight).toRgb();
        return { c.redF(), c.greenF(), c.blueF(), c.alphaF() };
    }
};

void expect_components(os::AccentComponents const& got, os::AccentComponents const& want, char const* what)
{
    EXPECT_DOUBLE_EQ(got.red, want.red) << what;
    EXPECT_DOUBLE_EQ(got.green, want.green) << what;
    EXPECT_DOUBLE_EQ(got.blue, want.blue) << what;
    EXPECT_DOUBLE_EQ(got.alpha, want.alpha) << what;
}

TEST_F(PortalBus, the_portal_accent_colour_is_read_from_either_portal_version)
{
    for (char const* mode : { "v2", "v1" }) {
        start_portal(mode);
        auto accent = source();
        expect_components(accent.read(), { 0.2, 0.4, 0.6, 1.0 }, mode);
        // The next round reuses the same QProcess and connection name, so the old portal must have
        // ended and the old connection be closed first.
        portal.kill();
        portal.waitForFinished(3000);
        QDBusConnection::disconnectFromBus(connection_name);
    }
}

TEST_F(PortalBus, without_a_usable_portal_answer_the_palette_highlight_is_used_without_waiting_long)
{
    {
        // The inner scope destroys the source before its connection is closed below.
        auto accent = source();
        expect_components(accent.read(), palette_highlight(), "no portal on the bus");
    }
    QDBusConnection::disconnectFromBus(connection_name);
    start_portal("unset");
    {
        auto accent = source();
        expect_components(accent.read(), palette_highlight(), "no accent colour chosen");
    }
    QDBusConnection::disconnectFromBus(connection_name);
    portal.kill();
    portal.waitForFinished(3000);
    start_portal("slow");
    auto accent = source();
    QElapsedTimer timer;
    timer.start();
    expect_components(accent.read(), palette_highlight(), "a portal that does not answer in time");
    // The bound leaves room for a slow machine but is far below the 25 seconds that D-Bus calls
    // commonly wait by default.
    EXPECT_LT(timer.elapsed(), 1500) << "the watcher is never held for long";
}

} // namespace
} // namespace tindrel::framework
