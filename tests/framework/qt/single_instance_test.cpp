#include "framework/qt/single_instance.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <sys/prctl.h>

namespace tindrel::framework {
namespace {

QString const SERVICE = QStringLiteral("com.tindrel.desktop");

void ensure_core_application()
{
    static int argc = 1;
    static char name[] = "tindrel_qt_tests";
    static char* argv[] = { name, nullptr };
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// A session bus of the test's own; every start below is one connection to it.
struct SingleInstance : ::testing::Test {
    QTemporaryDir folder;
    QProcess daemon;
    QString address;
    QStringList connections;

    void SetUp() override
    {
        ensure_core_application();
        ASSERT_TRUE(folder.isValid());
        QString const config = folder.filePath("bus.conf");
        std::ofstream(config.toStdString())
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><auth>EXTERNAL</auth><listen>unix:dir="
            << folder.path().toStdString()
            << "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        daemon.start(QStringLiteral("dbus-daemon"),
            { "--config-file=" + config, "--print-address=1", "--nofork", "--nopidfile" });
        ASSERT_TRUE(daemon.waitForStarted(5000)) << "dbus-daemon did not start";
        while (!daemon.canReadLine())
            ASSERT_TRUE(daemon.waitForReadyRead(5000)) << "dbus-daemon printed no address";
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    }

    void TearDown() override
    {
        for (QString const& name : connections)
            QDBusConnection::disconnectFromBus(name);
        daemon.kill();
        daemon.waitForFinished(5000);
    }

    QDBusConnection start(QString const& name)
    {
        connections << name;
        return QDBusConnection::connectToBus(address, name);
    }
};

TEST_F(SingleInstance, a_later_start_asks_the_first_to_show_its_popover_and_the_name_frees_when_it_ends)
{
    std::atomic<int> asked { 0 };
    InstanceClaim first = claim_single_instance(start("first"), SERVICE, [&] { ++asked; });
    ASSERT_EQ(first.kind, InstanceClaimKind::First) << first.problem;

    // The first start answers from an event loop of its own while this thread waits for the answer.
    QThread loop;
    loop.start();
    first.owner->moveToThread(&loop);
    InstanceClaim second = claim_single_instance(start("second"), SERVICE, [] {});
    EXPECT_EQ(second.kind, InstanceClaimKind::AlreadyRunning);
    EXPECT_EQ(second.problem, "");
    EXPECT_EQ(second.owner, nullptr);
    EXPECT_EQ(asked, 1);
    InstanceClaim third = claim_single_instance(start("third"), SERVICE, [] {});
    EXPECT_EQ(third.kind, InstanceClaimKind::AlreadyRunning);
    EXPECT_EQ(asked, 2);
    loop.quit();
    loop.wait();

    QDBusConnection::disconnectFromBus("first");
    InstanceClaim after = claim_single_instance(start("after"), SERVICE, [] {});
    EXPECT_EQ(after.kind, InstanceClaimKind::First) << after.problem;
}

TEST_F(SingleInstance, a_holder_that_does_not_answer_still_counts_as_running)
{
    QDBusConnection squatter = start("squatter");
    ASSERT_TRUE(squatter.registerService(SERVICE));
    InstanceClaim later = claim_single_instance(
        start("later"), SERVICE, [] {}, 2000);
    EXPECT_EQ(later.kind, InstanceClaimKind::AlreadyRunning);
    EXPECT_NE(later.problem, "");
}

TEST_F(SingleInstance, without_a_bus_the_program_runs_and_says_why)
{
    InstanceClaim claim = claim_single_instance(
        QDBusConnection::connectToBus(folder.filePath("no-bus-here"), "nowhere"), SERVICE, [] {});
    connections << "nowhere";
    EXPECT_EQ(claim.kind, InstanceClaimKind::NoBus);
    EXPECT_NE(claim.problem, "");
}

} // namespace
} // namespace tindrel::framework
