/*
 * Drives the tray over a private D-Bus session bus against a scripted panel in a child process,
 * and checks what that panel sees. Commands go to the panel on its standard input, and its answers
 * come back as JSON lines in a log file that the fixture polls while it runs the Qt event loop.
 * That loop must keep turning, because the panel's calls to the tray are answered on this thread.
 * Tests note the log's length before a change and search from there, so that older records cannot
 * satisfy a wait.
 */
#include "framework/qt/qt_tray.h"
#include "framework/qt/support/private_bus.h"
#include "framework/qt/support/qt_test_app.h"
#include "support/fake_app.h"
#include "window/canonical_pet/canonical_pet.h"
#include "window/pet/square_tray_icon.h"
#include "window/tray/tray.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <fstream>

namespace tindrel::framework {
namespace {

using testing::PrivateBus;
using timer::TimerPhase;
using timer::TimerSnapshot;

// The tray on a private session bus, with a fake watcher and host (a panel) in a child process.
struct StatusNotifierFixture : ::testing::Test {
    // Declared first so that the application exists before the bus and the host process, which are
    // Qt objects that rely on it.
    QApplication& application = testing::qt_test_application();
    PrivateBus bus;
    QProcess host;
    QString const connection_name = QStringLiteral("tindrel-status-notifier-test");
    std::shared_ptr<QtTray> tray;
    std::vector<TrayEvent> events;
    std::vector<std::string> menu_ids;
    std::vector<TrayHost> hosts;

    void SetUp() override { ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start"; }

    // The tray goes first, while its connection still works. The connection name is the same in
    // each test, so it must be dropped here for the next test to connect to its own new bus. The
    // bus itself ends later, with the fixture's members.
    void TearDown() override
    {
        tray.reset();
        QDBusConnection::disconnectFromBus(connection_name);
        testing::stop_owned(host);
    }

    void start_host()
    {
        QString const script = QStringLiteral(TINDREL_SOURCE_DIR "/tests/framework/qt/fake_status_notifier_host.py");
        testing::start_owned(host, testing::system_python(), { script, bus.address, bus.file("host.log") });
        ASSERT_TRUE(host.waitForStarted(5000));
        // One read may bring only part of a line, so this waits until a whole line is there.
        while (!host.canReadLine())
            ASSERT_TRUE(host.waitForReadyRead(10000))
                << "fake host did not start: " << host.readAllStandardError().toStdString();
        ASSERT_EQ(host.readLine().trimmed(), "ready");
    }

    // The handlers are set after the tray is created, so the host it starts with is not in
    // `hosts`; only later changes are.
    void make_tray()
    {
        tray = QtTray::create(context::tray_declaration(), QDBusConnection::connectToBus(bus.address, connection_name));
        tray->on_tray_event([this](TrayEvent const& event) { events.push_back(event); });
        tray->on_menu_event([this](std::string const& id) { menu_ids.push_back(id); });
        tray->on_host_changed([this](TrayHost changed) { hosts.push_back(changed); });
    }

    // Sends one line to the host and returns once the host has logged it as done. The search
    // covers the log from its start, so a command must not be repeated within a test: the wait
    // would match the earlier record and return too soon.
    void command(std::string const& line)
    {
        host.write((line + "\n").c_str());
        host.waitForBytesWritten(5000);
        wait_for(
            "the host to run `" + line + "`", [&](Json const& r) { return r["event"] == "done" && r["line"] == line; });
    }

    // The host's records so far; a line it is still writing is left for the next read.
    std::vector<Json> log() const
    {
        std::ifstream file(bus.file("host.log").toStdString());
        std::string const text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::vector<Json> records;
        // Only text that ends in a newline is parsed. With two full lines and half of a third, the
        // third search finds no newline and the loop stops with two records.
        for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            records.push_back(Json::parse(text.substr(start, end - start)));
        return records;
    }

    // Runs this side's event loop (the host's calls are answered there) until the host logs a record that
    // matches, after `from` records; answers it, or an empty record after 20 s (a loaded machine is slow).
    Json wait_for(std::string const& what, std::function<bool(Json const&)> const& matches, size_t from = 0)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // The whole file is read again on each turn, so `from` counts records from the start
            // of the log and stays valid while the host appends to it.
            auto const records = log();
            for (size_t i = from; i < records.size(); ++i)
                if (matches(records[i]))
                    return records[i];
            // processEvents returns at once when nothing is pending; the pause keeps this loop
            // from using a full core that the host may need.
            QThread::msleep(5);
        }
        // A non-fatal failure, since the fatal ASSERT macros cannot be used in a function that
        // returns a value.
        ADD_FAILURE() << "timed out waiting for " << what
                      << "; the host said: " << host.readAllStandardError().toStdString();
        return Json::object();
    }

    // The host logs the properties together with the reason it read them: the registration or the
    // name of a signal. Matching on `why` picks the reading that followed that event.
    Json properties_after(std::string const& why, size_t from)
    {
        return wait_for(
            why, [&](Json const& r) { return r["event"] == "properties" && r["why"] == why; }, from)["properties"];
    }

    // Each logged pixmap is a list of width, height, the bytes of the first pixel and the byte
    // count; this keeps the widths.
    static Json icon_sizes(Json const& properties)
    {
        Json sizes = Json::array();
        for (Json const& pixmap : properties["IconPixmap"])
            sizes.push_back(pixmap[0]);
        return sizes;
    }
};

TEST_F(StatusNotifierFixture, registers_with_the_watcher_and_answers_its_properties)
{
    // The watcher is up before the tray is made, so the tray has its host as soon as create
    // returns.
    start_host();
    make_tray();
    EXPECT_EQ(tray->host(), TrayHost::StatusNotifier);
    ASSERT_NE(tray->status_notifier_item(), nullptr);
    EXPECT_EQ(tray->xembed_icon(), nullptr) << "no XEmbed icon beside the item";

    Json const registered = wait_for("the registration", [](Json const& r) { return r["event"] == "registered"; });
    EXPECT_EQ(registered["service"], tray->status_notifier_item()->service_name().toStdString());
    Json const properties = properties_after("registered", 0);
    EXPECT_EQ(properties["Id"], "tindrel");
    EXPECT_EQ(properties["Title"], "Tindrel");
    EXPECT_EQ(properties["Status"], "Active");
    EXPECT_EQ(properties["Category"], "ApplicationStatus");
    EXPECT_EQ(properties["Menu"], "/MenuBar");
    EXPECT_EQ(properties["ItemIsMenu"], false);
    EXPECT_EQ(properties["XAyatanaLabel"], "");
    EXPECT_EQ(properties["XAyatanaLabelGuide"], "00:00");
    EXPECT_EQ(properties["ToolTip"], Json::parse(R"(["", [], "Tindrel", ""])"));
    // 4096 bytes are 32 x 32 pixels of 4 bytes each, and the first pixel is fully transparent.
    EXPECT_EQ(properties["IconPixmap"], Json::parse(R"([[32, 32, [0, 0, 0, 0], 4096]])")) << "the declared icon";

    // Pixels travel as ARGB in network byte order.
    size_t const seen = log().size();
    // The first pixel is opaque red, 255, 0, 0, 255 as RGBA, and arrives as 255, 255, 0, 0 with
    // alpha in front. Two pixels of 4 bytes give the 8.
    ASSERT_TRUE(tray->set_icon(RgbaFrame { 2, 1, { 255, 0, 0, 255, 0, 255, 0, 255 } }));
    EXPECT_EQ(properties_after("NewIcon", seen)["IconPixmap"], Json::parse(R"([[2, 1, [255, 255, 0, 0], 8]])"));
}

TEST_F(StatusNotifierFixture, counting_down_the_label_changes_with_its_signal_and_the_icon_is_the_square_pet)
{
    start_host();
    make_tray();
    wait_for("the registration", [](Json const& r) { return r["event"] == "properties"; });
    // One fixed frame serves all steps, so only the snapshot changes the look.
    auto const pet = window::canonical_pet::canonical_pet_frame(
        window::settings::PetSpecies::Tomato, window::pet::PetBehavior::Walk, 1);
    struct Step {
        std::optional<TimerSnapshot> snapshot;
        char const* label;
        char const* tooltip;
    };
    // 1500 seconds are 25 full minutes, and 1499 are 24 minutes and 59 seconds. Under a minute the
    // minutes still show as 00. An idle snapshot clears the label and brings back the plain
    // tooltip.
    Step const steps[] = {
        { TimerSnapshot { .phase = TimerPhase::Focus, .remaining_seconds = 1500, .is_running = true }, "25:00",
            "Focus \u00b7 25:00 left" },
        { TimerSnapshot { .phase = TimerPhase::Focus, .remaining_seconds = 1499, .is_running = true }, "24:59",
            "Focus \u00b7 24:59 left" },
        { TimerSnapshot { .phase = TimerPhase::ShortBreak, .remaining_seconds = 59, .is_paused = true }, "00:59",
            "Short break \u00b7 paused \u00b7 00:59 left" },
        { TimerSnapshot {}, "", "Tindrel" },
    };
    for (Step const& step : steps) {
        SCOPED_TRACE(step.label);
        // Taken before the look is set, so the waits below accept only records this step caused.
        size_t const seen = log().size();
        tray->set_look(window::pet::menu_bar_tray_look(pet, step.snapshot, window::settings::PixelTheme::Neon));
        Json const signal = wait_for(
            "the label signal", [](Json const& r) { return r["event"] == "signal" && r["name"] == "XAyatanaNewLabel"; },
            seen);
        // The signal carries the label and a second text that stays "00:00" at each step, even
        // when the label is empty.
        EXPECT_EQ(signal["args"], Json::array({ step.label, "00:00" }));
        Json const properties = properties_after("XAyatanaNewLabel", seen);
        EXPECT_EQ(properties["XAyatanaLabel"], step.label);
        EXPECT_EQ(properties["ToolTip"][2], step.tooltip);
        EXPECT_EQ(icon_sizes(properties), Json::parse("[16, 18, 20, 22, 24, 32, 44, 48]"));
    }
    // The same frame again changes nothing on the bus.
    size_t const seen = log().size();
    // No snapshot must give the same look as the idle snapshot of the last step.
    tray->set_look(window::pet::menu_bar_tray_look(pet, std::nullopt, window::settings::PixelTheme::Neon));
    // Absence cannot be waited for, so a full exchange with the host comes first: a signal sent by
    // set_look would be in the log by the time the host reports the command done.
    command("layout");
    auto const records = log();
    for (size_t i = seen; i < records.size(); ++i)
        EXPECT_NE(records[i]["event"], "signal") << records[i].dump();
}

TEST_F(StatusNotifierFixture, the_menu_layout_and_a_click_on_each_item)
{
    start_host();
    make_tray();
    ASSERT_TRUE(tray->set_menu(window::tray::tray_menu_items()));
    wait_for("the registration", [](Json const& r) { return r["event"] == "properties"; });
    command("layout");
    Json const layout = wait_for("the layout", [](Json const& r) { return r["event"] == "layout"; })["layout"];
    // A layout node is an id, its properties and its children; the root has id 0, and the entries
    // below have the same shape.
    EXPECT_EQ(layout[0], 0);
    EXPECT_EQ(layout[1], Json::parse(R"({"children-display": "submenu"})"));
    std::vector<std::string> shown;
    for (Json const& entry : layout[2]) {
        Json const& properties = entry[1];
        // Separators carry a type and ordinary entries a label; the dashes let both be compared in
        // one list.
        shown.push_back(properties.contains("type") ? "--" + properties["type"].get<std::string>()
                                                    : properties["label"].get<std::string>());
        EXPECT_EQ(entry[2], Json::array()) << "one level";
    }
    EXPECT_EQ(shown,
        (std::vector<std::string> {
            "Start", "Pause", "Reset", "Skip", "--separator", "Activity", "Settings", "Quit" }));

    // Entries answer to the ids 1 to 8 in menu order. The separator is 5, so eight clicks deliver
    // seven menu ids.
    for (int entry = 1; entry <= 8; ++entry)
        command("click " + std::to_string(entry));
    EXPECT_EQ(menu_ids,
        (std::vector<std::string> {
            "timer-start", "timer-pause", "timer-reset", "timer-skip", "activity-open", "settings-open", "app-quit" }))
        << "the separator does nothing";
}

TEST_F(StatusNotifierFixture, activate_opens_the_popover_at_the_point_and_other_buttons_stay_clicks)
{
    start_host();
    make_tray();
    wait_for("the registration", [](Json const& r) { return r["event"] == "properties"; });
    // The program's own click handler, on a 1440 x 900 screen with a 24-pixel panel at the bottom.
    auto app = testing::FakeApp::create();
    app->monitors = { Monitor { 0, 0, 1440, 900, 0, 0, 1440, 876, 1 } };
    window::tray::LastTrayClickAt last_click;
    window::tray::LastPopoverShow last_show;
    window::tray::TrayServices services;
    services.read_settings = window::pet::builtin_settings_reader;
    services.last_click_at = &last_click;
    services.last_popover_show = &last_show;
    // This replaces the recorder set in make_tray, so it has to record the events itself before
    // passing them on.
    tray->on_tray_event([&](TrayEvent const& event) {
        events.push_back(event);
        window::tray::handle_tray_click(*app, event, services);
    });

    // Each command yields a press and a release, so the right button fills events 0 and 1 and the
    // left button events 2 and 3.
    command("context 300 890");
    command("activate 700 890");
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].button, MouseButton::Right);
    EXPECT_EQ(events[1].button_state, MouseButtonState::Up);
    EXPECT_EQ(events[2].button, MouseButton::Left);
    EXPECT_EQ(events[2].button_state, MouseButtonState::Down);
    EXPECT_EQ(events[3].button_state, MouseButtonState::Up);
    EXPECT_EQ((Point { events[3].x, events[3].y }), (Point { 700, 890 }));

    auto popover = app->fake_window(window::tray::POPOVER_LABEL);
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(popover->visible);
    // The left edge, 540, lies 160 pixels left of the click at 700. The top is 876 - 365 = 511,
    // which puts the lower edge at 876, where the panel begins.
    EXPECT_EQ(popover->position, (Point { 540, 876 - 365 })) << "above the bottom panel, centred on the point";
}

TEST_F(StatusNotifierFixture, a_watcher_that_appears_later_docks_the_item)
{
    // The reverse order of the other tests: the tray exists before there is a watcher to register
    // with.
    make_tray();
    EXPECT_EQ(tray->host(), TrayHost::None) << "no watcher and no XEmbed tray";
    start_host();
    wait_for("the registration", [](Json const& r) { return r["event"] == "registered"; });
    EXPECT_EQ(tray->host(), TrayHost::StatusNotifier);
    // Exactly one change is reported; the None it started with is not.
    EXPECT_EQ(hosts, std::vector<TrayHost> { TrayHost::StatusNotifier });
}

} // namespace
} // namespace tindrel::framework
