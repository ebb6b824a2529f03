/*
 * Drives claim_single_instance over a private session bus, where one named connection plays each
 * start, and checks how a claim ends: first, already running, name held by another, or no bus. A
 * first start that has to answer gets a thread of its own, because the later claim blocks the
 * test's thread. The other holders are a plain connection of this process and Python programs that
 * stay silent or refuse the call. Text that comes from such a holder must end up printable and
 * short.
 */
#include "framework/qt/session/single_instance.h"
#include "framework/qt/support/private_bus.h"
#include "framework/qt/support/qt_test_app.h"
#include "framework/utf8.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <unistd.h>

namespace tindrel::framework {
namespace {

using ::testing::HasSubstr;

// The refusing holder below spells out the object path and interface that go with this name, so
// they have to change together.
QString const SERVICE = QStringLiteral("com.tindrel.desktop");

// A session bus of the test's own; every start below is one connection to it.
struct SingleInstance : ::testing::Test {
    // Declared first, so the application object exists before the bus and its connections are
    // made.
    QCoreApplication& application = testing::ensure_core_application();
    testing::PrivateBus bus;
    // Qt keeps a named connection until disconnectFromBus and hands the old one out again for the
    // same name. Several tests use "later", so TearDown has to close what start() opened.
    QStringList connections;

    void SetUp() override { ASSERT_FALSE(bus.address.isEmpty()) << bus.problem; }

    void TearDown() override
    {
        for (QString const& name : connections)
            QDBusConnection::disconnectFromBus(name);
    }

    QDBusConnection start(QString const& name)
    {
        connections << name;
        return QDBusConnection::connectToBus(bus.address, name);
    }
};

TEST_F(SingleInstance, a_later_start_asks_the_first_to_show_its_popover_and_the_name_frees_when_it_ends)
{
    // Atomic because the callback runs in the loop's thread while this thread reads the count.
    std::atomic<int> asked { 0 };
    InstanceClaim first = claim_single_instance(start("first"), SERVICE, [&] { ++asked; });
    ASSERT_EQ(first.kind, InstanceClaimKind::First) << first.problem;

    // The first start answers from an event loop of its own while this thread waits for the answer.
    QThread loop;
    loop.start();
    // Calls are handled in the thread the owner belongs to. Left in this thread, it could not
    // answer while the second claim blocks here.
    first.owner->moveToThread(&loop);
    InstanceClaim second = claim_single_instance(start("second"), SERVICE, [] {});
    EXPECT_EQ(second.kind, InstanceClaimKind::AlreadyRunning);
    EXPECT_EQ(second.problem, "");
    EXPECT_EQ(second.owner, nullptr);
    // Read without any wait, so the callback must have run by the time the claim returns.
    EXPECT_EQ(asked, 1);
    InstanceClaim third = claim_single_instance(start("third"), SERVICE, [] {});
    EXPECT_EQ(third.kind, InstanceClaimKind::AlreadyRunning);
    EXPECT_EQ(asked, 2);
    loop.quit();
    // The thread must have ended before loop is destroyed, which happens before first and its
    // owner go.
    loop.wait();

    // The bus frees a name when the connection that owns it closes; first.owner itself is still
    // alive here.
    QDBusConnection::disconnectFromBus("first");
    InstanceClaim after = claim_single_instance(start("after"), SERVICE, [] {});
    EXPECT_EQ(after.kind, InstanceClaimKind::First) << after.problem;
}

// Something else holds the name: the later start must not claim a window answered, and must say who holds it.
TEST_F(SingleInstance, a_holder_that_is_not_a_running_start_is_named_by_its_process)
{
    // This connection takes the name but registers no object, so the later start's call fails, and
    // the holder's process is the test itself.
    QDBusConnection squatter = start("squatter");
    ASSERT_TRUE(squatter.registerService(SERVICE));
    InstanceClaim later = claim_single_instance(start("later"), SERVICE, [] {});
    EXPECT_EQ(later.kind, InstanceClaimKind::HeldByAnother);
    EXPECT_EQ(later.owner, nullptr);
    ASSERT_TRUE(later.holder_pid);
    EXPECT_EQ(*later.holder_pid, uint32_t(::getpid()));
    // Only the file name after the last slash is compared, so the test may be started by a
    // relative or a full path.
    EXPECT_THAT(
        later.holder_command, HasSubstr(QCoreApplication::applicationFilePath().section('/', -1).toStdString()));
    EXPECT_THAT(later.problem, HasSubstr("/com/tindrel/desktop"));
    std::string const message = unanswered_holder_message("Tindrel", SERVICE, later);
    EXPECT_THAT(message,
        ::testing::StartsWith("Tindrel cannot start: com.tindrel.desktop on the session bus is held by process "
            + std::to_string(::getpid()) + " ("));
    EXPECT_THAT(message, HasSubstr("), and no Tindrel window answered there ("));
}

// A holder that takes no calls at all is given a bounded wait, then named, its command line made safe to print.
TEST_F(SingleInstance, a_silent_holder_is_named_after_a_short_wait_with_its_command_line_made_printable)
{
    QProcess holder;
    // 300 bytes are more than the 203 allowed below, so the command line is certain to be cut.
    std::string const long_argument(300, 'x');
    // With -c, sys.argv[0] is "-c" itself: the escape string is argument 1, which the script
    // ignores, and the bus address and name are 2 and 3. After taking the name the script only
    // sleeps, so no call to it is answered.
    testing::start_owned(holder, testing::system_python(),
        { "-c",
            "import dbus,sys,time\n"
            "b=dbus.bus.BusConnection(sys.argv[2])\n"
            "b.request_name(sys.argv[3])\n"
            "print('ready',flush=True)\n"
            "time.sleep(60)",
            QStringLiteral("\x1b]0;title\x07\x1b[31m"), bus.address, SERVICE, QString::fromStdString(long_argument) });
    ASSERT_TRUE(testing::wait_for_line(holder)) << holder.readAllStandardError().toStdString();
    // Taken while the holder runs, since processId() is 0 once it has ended.
    auto const holder_pid = uint32_t(holder.processId());

    InstanceClaim later = claim_single_instance(
        start("later"), SERVICE, [] {}, 300);
    testing::stop_owned(holder);
    EXPECT_EQ(later.kind, InstanceClaimKind::HeldByAnother);
    EXPECT_EQ(later.problem, "no answer within 300 ms");
    ASSERT_TRUE(later.holder_pid);
    EXPECT_EQ(*later.holder_pid, holder_pid);
    EXPECT_THAT(later.holder_command, HasSubstr("python3 -c import dbus,sys,time?b=dbus.bus.BusConnection("));
    EXPECT_THAT(later.holder_command, HasSubstr("time.sleep(60) ?]0;title??[31m unix:"));
    EXPECT_THAT(later.holder_command, ::testing::EndsWith("...")) << "cut to a line's length";
    EXPECT_LE(later.holder_command.size(), 203u);
}

// A holder that answers with an error chooses that error's text and its own command line: both reach the user's
// terminal only made printable and cut to a line's length.
TEST_F(SingleInstance, a_refusing_holders_error_and_command_line_are_printed_cleaned_and_cut)
{
    // The outer Python replaces itself through execv, which keeps the process id and the output
    // pipe, so the "ready" line of the inner script still arrives here. The inner script sees the
    // bus address as argument 1 and the name as argument 2.
    QProcess holder;
    // The holder runs under a name that is no UTF-8 and carries an escape sequence; D-Bus itself carries only
    // UTF-8, so its error text can hold escape sequences, returns and bells but no stray bytes.
    testing::start_owned(holder, testing::system_python(),
        { "-c",
            "import os,sys\n"
            "os.execv(sys.executable,[b'\\xff\\xfeholder\\x1b[31m','-c',sys.argv[1],sys.argv[2],sys.argv[3]])",
            "import dbus,dbus.service,dbus.mainloop.glib,sys\n"
            "from gi.repository import GLib\n"
            "dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)\n"
            "b=dbus.bus.BusConnection(sys.argv[1])\n"
            "class Refuser(dbus.service.Object):\n"
            "  @dbus.service.method('com.tindrel.desktop.Instance')\n"
            "  def ShowPopover(self):\n"
            "    raise dbus.exceptions.DBusException("
            "'\\x1b]0;title\\x07\\x1b[31mrefused\\r\\x1b[2K'+'x'*100000,name='org.example.Refused')\n"
            "r=Refuser(b,'/com/tindrel/desktop')\n"
            "b.request_name(sys.argv[2])\n"
            "print('ready',flush=True)\n"
            "GLib.MainLoop().run()",
            bus.address, SERVICE });
    ASSERT_TRUE(testing::wait_for_line(holder)) << holder.readAllStandardError().toStdString();

    InstanceClaim later = claim_single_instance(start("later"), SERVICE, [] {});
    testing::stop_owned(holder);
    EXPECT_EQ(later.kind, InstanceClaimKind::HeldByAnother);
    EXPECT_THAT(later.problem, ::testing::StartsWith("?]0;title??[31mrefused??[2Kxxxx"));
    EXPECT_THAT(later.problem, ::testing::EndsWith("xxx...")) << "cut to a line's length";
    EXPECT_LE(later.problem.size(), 203u);
    // The two bytes that are no UTF-8 become one "?" each, and so does the escape after "holder".
    EXPECT_THAT(later.holder_command, ::testing::StartsWith("??holder?[31m -c import dbus,dbus.service,"));
    EXPECT_THAT(later.holder_command, ::testing::EndsWith("..."));

    std::string const message = unanswered_holder_message("Tindrel", SERVICE, later);
    EXPECT_TRUE(is_valid_utf8(message)) << message;
    // The cast matters where char is signed: bytes of 0x80 and above would be negative there and
    // count as control characters.
    EXPECT_EQ(std::count_if(message.begin(), message.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }),
        0)
        << message;
    EXPECT_LE(message.size(), MAX_PRINTED_LINE_BYTES) << "the whole line is cut once";
}

// A start claims the name before its event loop answers. A silent holder running this very program (the same file,
// whatever the path says) is such a start on its way; anything else is still named.
TEST_F(SingleInstance, a_silent_holder_running_the_same_program_is_a_start_on_its_way)
{
    QProcess holder;
    testing::start_owned(holder, testing::system_python(),
        { "-c",
            "import dbus,sys,time\n"
            "b=dbus.bus.BusConnection(sys.argv[1])\n"
            "b.request_name(sys.argv[2])\n"
            "print('ready',flush=True)\n"
            "time.sleep(60)",
            bus.address, SERVICE });
    ASSERT_TRUE(testing::wait_for_line(holder)) << holder.readAllStandardError().toStdString();
    // /proc/<pid>/exe leads to the file that really runs, whatever link such as python3 started
    // it. It has to be read while the holder lives.
    std::string const holder_program
        = QFileInfo(QString::fromStdString("/proc/" + std::to_string(holder.processId()) + "/exe"))
              .canonicalFilePath()
              .toStdString();
    ASSERT_FALSE(holder_program.empty());
    std::filesystem::path const link = bus.file("link-to-holder").toStdString();
    std::filesystem::create_symlink(holder_program, link);
    // Same bytes but another file, so a comparison by content would give the wrong answer for this
    // case.
    std::filesystem::path const copy = bus.file("copy-of-holder").toStdString();
    std::filesystem::copy_file(holder_program, copy);

    struct Case {
        char const* name;
        std::filesystem::path own_executable;
        InstanceClaimKind expected;
    };
    Case const cases[] = {
        { "the holder's program", holder_program, InstanceClaimKind::AlreadyRunning },
        { "a link to it under another name", link, InstanceClaimKind::AlreadyRunning },
        { "a copy with the same bytes", copy, InstanceClaimKind::HeldByAnother },
        { "a program that is not there", bus.file("missing").toStdString(), InstanceClaimKind::HeldByAnother },
    };
    for (Case const& c : cases) {
        QString const connection = QStringLiteral("later ") + QString::fromLatin1(c.name);
        // The last argument stands for the later start's own program, since the test binary is not
        // what the holder runs. Each case lasts the full 300 ms because the holder never answers.
        InstanceClaim later = claim_single_instance(
            start(connection), SERVICE, [] {}, 300, c.own_executable);
        QDBusConnection::disconnectFromBus(connection);
        EXPECT_EQ(later.kind, c.expected) << c.name;
        EXPECT_EQ(later.owner, nullptr) << c.name;
        if (c.expected == InstanceClaimKind::HeldByAnother) {
            // Comparing the optional itself also fails cleanly when it is empty, with no need to
            // dereference it.
            EXPECT_EQ(later.holder_pid, uint32_t(holder.processId())) << c.name;
        }
    }
    testing::stop_owned(holder);
}

TEST_F(SingleInstance, without_a_bus_the_program_runs_and_says_why)
{
    // The address is a bare path without a transport such as "unix:", so no connection comes about
    // and the claim gets one that is not connected.
    InstanceClaim claim
        = claim_single_instance(QDBusConnection::connectToBus(bus.file("no-bus-here"), "nowhere"), SERVICE, [] {});
    // This connection was not made through start(), so its name is added by hand for TearDown.
    connections << "nowhere";
    EXPECT_EQ(claim.kind, InstanceClaimKind::NoBus);
    EXPECT_NE(claim.problem, "");
}

} // namespace
} // namespace tindrel::framework
