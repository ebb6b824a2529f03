#include "framework/qt/support/private_bus.h"
#include "framework/qt/support/qt_test_app.h"
#include "os/qt/portal_accent_source.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPalette>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace tindrel::os {
namespace {

// A private session bus on which the test decides whether and how a portal answers.
struct PortalBus : ::testing::Test {
    QCoreApplication& application = testing::ensure_gui_application();
    testing::PrivateBus bus;
    QProcess portal;
    QString const connection_name = QStringLiteral("tindrel-portal-test");

    void SetUp() override { ASSERT_FALSE(bus.address.isEmpty()) << bus.problem; }

    void TearDown() override
    {
        QDBusConnection::disconnectFromBus(connection_name);
        portal.kill();
        portal.waitForFinished(3000);
    }

    void start_portal(QString const& mode)
    {
        testing::start_owned(portal, QStringLiteral("/usr/bin/python3"),
            { QStringLiteral(TINDREL_SOURCE_DIR "/tests/os/qt/fake_settings_portal.py"), bus.address, mode });
        ASSERT_TRUE(testing::wait_for_line(portal)) << portal.readAllStandardError().toStdString();
        ASSERT_EQ(portal.readLine().trimmed(), "ready");
    }

    PortalAccentSource source()
    {
        return PortalAccentSource(QDBusConnection::connectToBus(bus.address, connection_name));
    }

    int answered_reads()
    {
        portal.write("calls\n");
        if (!testing::wait_for_line(portal))
            return -1;
        return portal.readLine().trimmed().toInt();
    }

    static os::AccentComponents palette_highlight()
    {
        QColor const c = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight).toRgb();
        return { c.redF(), c.greenF(), c.blueF(), c.alphaF() };
    }
};

// Lets the main thread take the portal's answer: true once the source keeps one, false after a long wait.
bool settles(PortalAccentSource& accent)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < testing::OWN_PROCESS_WAIT_MS) {
        if (accent.noticed_changes())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return false;
}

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
        ASSERT_TRUE(settles(accent)) << mode;
        expect_components(accent.read(), { 0.2, 0.4, 0.6, 1.0 }, mode);
        portal.kill();
        portal.waitForFinished(3000);
        QDBusConnection::disconnectFromBus(connection_name);
    }
}

TEST_F(PortalBus, without_a_usable_portal_answer_the_palette_highlight_is_used)
{
    {
        auto accent = source();
        ASSERT_TRUE(settles(accent));
        expect_components(accent.read(), palette_highlight(), "no portal on the bus");
    }
    QDBusConnection::disconnectFromBus(connection_name);
    start_portal("unset");
    auto accent = source();
    ASSERT_TRUE(settles(accent));
    expect_components(accent.read(), palette_highlight(), "no accent colour chosen");
}

// `appearance_get` reads on the main thread: a portal that is slow to answer must not hold it, and its answer,
// however late, is the colour from then on. The portal answers only once the readings are done, so a reading that
// waited for it would wait until the bus gave up on the question, and the answer would be lost.
TEST_F(PortalBus, a_slow_portal_holds_no_reading_and_its_late_answer_is_kept)
{
    start_portal("held");
    auto accent = source();
    for (int i = 0; i < 20; ++i)
        expect_components(accent.read(), palette_highlight(), "before the portal answers");
    EXPECT_FALSE(accent.noticed_changes());
    portal.write("answer\n");
    ASSERT_TRUE(settles(accent)) << "the answer given after the readings is kept";
    expect_components(accent.read(), { 0.2, 0.4, 0.6, 1.0 }, "the late answer");
    EXPECT_EQ(answered_reads(), 1) << "one question at a time, however often it is read";
}

// Lets the main thread take the bus's signals until the source reads the wanted red, or a long wait passes.
bool red_becomes(PortalAccentSource& accent, double red)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < testing::OWN_PROCESS_WAIT_MS) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (accent.read().red == red)
            return true;
    }
    return false;
}

TEST_F(PortalBus, the_portal_is_asked_again_only_when_its_accent_colour_changes)
{
    start_portal("v2");
    auto accent = source();
    ASSERT_TRUE(settles(accent));
    for (int i = 0; i < 5; ++i)
        expect_components(accent.read(), { 0.2, 0.4, 0.6, 1.0 }, "the same colour each time");
    EXPECT_EQ(answered_reads(), 1) << "readings in between cost no bus traffic";

    portal.write("set 0.5 0.25 0.75\n");
    ASSERT_TRUE(red_becomes(accent, 0.5)) << "a changed colour is seen";
    expect_components(accent.read(), { 0.5, 0.25, 0.75, 1.0 }, "after the change");
    EXPECT_EQ(answered_reads(), 2);
}

TEST_F(PortalBus, while_a_changed_colour_is_asked_for_the_last_one_stays)
{
    start_portal("v2");
    auto accent = source();
    ASSERT_TRUE(settles(accent));
    portal.write("delay 2\n");
    portal.write("set 0.5 0.25 0.75\n");
    QElapsedTimer timer;
    timer.start();
    while (accent.noticed_changes() && timer.elapsed() < testing::OWN_PROCESS_WAIT_MS)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(accent.noticed_changes()) << "the change signal came";
    expect_components(accent.read(), { 0.2, 0.4, 0.6, 1.0 }, "the portal's last colour, not the palette's");
    ASSERT_TRUE(red_becomes(accent, 0.5));
    EXPECT_TRUE(accent.noticed_changes()) << "the new answer is kept";
}

TEST_F(PortalBus, a_portal_that_starts_later_is_asked_once_it_is_there)
{
    auto accent = source();
    expect_components(accent.read(), palette_highlight(), "no portal yet");
    start_portal("v2");
    EXPECT_TRUE(red_becomes(accent, 0.2)) << "the portal's colour replaces the palette's";
}

// Lets the main thread take events until the flag is set, or a long wait passes.
bool becomes_true(std::atomic<bool> const& flag)
{
    QElapsedTimer timer;
    timer.start();
    while (!flag && timer.elapsed() < testing::OWN_PROCESS_WAIT_MS)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return flag;
}

// The watcher sleeps until the source notices a change: the portal's signal or a new palette wakes it.
TEST_F(PortalBus, once_the_answer_is_kept_a_waiting_watcher_wakes_only_for_a_change)
{
    QPalette const palette_before = QGuiApplication::palette();
    start_portal("v2");
    auto accent = source();
    EXPECT_FALSE(accent.noticed_changes()) << "nothing kept yet: the watcher reads on its schedule";

    struct Case {
        char const* change;
        std::function<void()> make;
    } const cases[] = {
        { "the portal's signal", [&] { portal.write("set 0.5 0.25 0.75\n"); } },
        { "a new palette",
            [] {
                QPalette palette = QGuiApplication::palette();
                palette.setColor(QPalette::Highlight, QColor(10, 20, 30));
                QGuiApplication::setPalette(palette);
            } },
    };
    for (auto const& c : cases) {
        accent.read(); // asks again after the last change
        ASSERT_TRUE(settles(accent)) << c.change;
        auto const seen = accent.noticed_changes();
        ASSERT_TRUE(seen) << c.change;
        std::atomic<bool> woke { false };
        std::thread watcher([&] {
            accent.wait_for_change_after(*seen);
            woke = true;
        });
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_FALSE(woke) << c.change << ": woke with nothing changed";
        c.make();
        bool const woken = becomes_true(woke);
        EXPECT_TRUE(woken) << c.change;
        if (!woken) // never leave the thread waiting
            QGuiApplication::setPalette(QPalette(QColor(1, 2, 3)));
        watcher.join();
    }
    expect_components(accent.read(), { 0.5, 0.25, 0.75, 1.0 }, "the portal's new colour");
    QGuiApplication::setPalette(palette_before);
}

} // namespace
} // namespace tindrel::os
