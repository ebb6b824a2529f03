/*
 * Drives the Qt tray over D-Bus against a scripted panel and checks what that panel sees and what
 * the tray reports back. The panel runs in a child process on a private bus: a test writes it one
 * command per line, and it appends JSON records to a log that the test polls. The panel's calls
 * are answered by this process, so most waits must run the Qt event loop while they poll; the
 * tests of closing read the log without it on purpose. A test usually notes the log's length,
 * acts, then looks only at records after that index. Tray callbacks gather clicks, menu ids and
 * host changes in vectors of the fixture.
 */
#include "framework/qt/support/private_bus.h"
#include "framework/qt/support/qt_test_app.h"
#include "framework/qt/tray/qt_tray.h"
#include "support/fake_app.h"
#include "window/canonical_pet/canonical_pet.h"
#include "window/pet/square_tray_icon.h"
#include "window/tray/tray.h"

#include <QCursor>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace tindrel::framework {
namespace {

using testing::PrivateBus;
using timer::TimerPhase;
using timer::TimerSnapshot;

// Sets an environment variable for the scope, and puts back what was there.
class ScopedVariable {
public:
    // The old value and whether there was one are read in the initialisers, before the body
    // overwrites the variable. Only the name's pointer is kept, so the name must outlive the
    // scope; the callers pass literals.
    ScopedVariable(char const* name, QByteArray const& value)
        : m_name(name)
        , m_old(qgetenv(name))
        , m_had(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedVariable()
    {
        // A variable that was set to nothing and one that was not set both read back as an empty
        // array, so the flag decides between restoring and unsetting.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    char const* m_name;
    QByteArray m_old;
    bool m_had;
};

// The tray on a private session bus, with a fake watcher and host (a panel) in a child process.
struct StatusNotifierFixture : ::testing::Test {
    // Declared first, so the application exists before any other member is built and the Qt
    // objects below can rely on it.
    QApplication& application = testing::qt_test_application();
    PrivateBus bus;
    QProcess host;
    // Qt keeps connections by name and hands back the existing one for a name in use. A tray made
    // again within a test therefore shares the connection, and TearDown must close it so that the
    // next test's bus gets a new one.
    QString const connection_name = QStringLiteral("tindrel-status-notifier-test");
    std::shared_ptr<QtTray> tray;
    // This and the two vectors below are filled by the callbacks make_tray installs, which run
    // while this side's event loop is being run.
    std::vector<TrayEvent> events;
    std::vector<std::string> menu_ids;
    std::vector<TrayHost> hosts;

    // A fatal failure here makes gtest skip the test body, so no test runs without a bus; TearDown
    // is still called.
    void SetUp() override { ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start"; }

    void TearDown() override
    {
        // The tray goes first, while its connection is still open, then the connection, and the
        // host last, so the item never outlives the bus connection it was given.
        tray.reset();
        QDBusConnection::disconnectFromBus(connection_name);
        testing::stop_owned(host);
    }

    // The assertions return from this helper only. A test that calls it goes on after a failure,
    // and its later waits then fail as well.
    void start_host()
    {
        QString const script
            = QStringLiteral(TINDREL_SOURCE_DIR "/tests/framework/qt/tray/fake_status_notifier_host.py");
        testing::start_owned(host, testing::system_python(), { script, bus.address, bus.file("host.log") });
        ASSERT_TRUE(testing::wait_for_line(host))
            << "fake host did not start: " << host.readAllStandardError().toStdString();
        // The host prints this line once it has started; commands and a tray made before it would
        // race with the host's own start.
        ASSERT_EQ(host.readLine().trimmed(), "ready");
    }

    // Needs only the bus, so it can be called before start_host, as the late watcher test does.
    // The callbacks are installed after create returns: a host found while creating is read from
    // tray->host() and is not in the hosts vector.
    void make_tray()
    {
        tray = QtTray::create(context::tray_declaration(), QDBusConnection::connectToBus(bus.address, connection_name));
        tray->on_tray_event([this](TrayEvent const& event) { events.push_back(event); });
        tray->on_menu_event([this](std::string const& id) { menu_ids.push_back(id); });
        tray->on_host_changed([this](TrayHost changed) { hosts.push_back(changed); });
    }

    // Waits for this run of the command, not an earlier one of the same line.
    void command(std::string const& line)
    {
        // Taken before the write, since the host may log its record at once. A second identical
        // command would otherwise match the first one's record.
        size_t const seen = log().size();
        host.write((line + "\n").c_str());
        host.waitForBytesWritten(5000);
        // The host logs "done" with the command's own text when it has run it, so records made by
        // the command are already in the log when this returns.
        wait_for(
            "the host to run `" + line + "`", [&](Json const& r) { return r["event"] == "done" && r["line"] == line; },
            seen);
    }

    // The host's records so far; a line it is still writing is left for the next read.
    std::vector<Json> log() const
    {
        // The whole file is read again each time, and a file that is not there yet gives no
        // records. Indexes from log().size() stay valid because the log only grows during a test.
        std::ifstream file(bus.file("host.log").toStdString());
        std::string const text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::vector<Json> records;
        // Only text up to a newline is parsed. With one full line and half of a second in the
        // file, this returns one record, and the half line is not handed to the parser, which
        // would throw on it.
        for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            records.push_back(Json::parse(text.substr(start, end - start)));
        return records;
    }

    // Runs this side's event loop (the host's calls are answered there) until the host logs a record that
    // matches, after `from` records; answers it, or an empty record after a long wait (a loaded machine is slow).
    Json wait_for(std::string const& what, std::function<bool(Json const&)> const& matches, size_t from = 0)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < testing::OWN_PROCESS_WAIT_MS) {
            // Without this the host's calls to the item would stay unanswered and the awaited
            // record would not come. It handles events for up to 20 ms, then the log is read
            // again.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            auto const records = log();
            // The earliest match wins. An index equal to the log's length is fine: the loop has
            // nothing to look at until new records arrive.
            for (size_t i = from; i < records.size(); ++i)
                if (matches(records[i]))
                    return records[i];
            QThread::msleep(5);
        }
        // A timeout is recorded but does not stop the test; the caller goes on with an object that
        // has no keys, so further failures after this one are usually just its consequences.
        ADD_FAILURE() << "timed out waiting for " << what
                      << "; the host said: " << host.readAllStandardError().toStdString();
        return Json::object();
    }

    // Gives the host lines without running this side's event loop, as when the program's loop has ended: waits
    // until the host has run them (made its calls), reading its log only.
    void command_with_loop_ended(std::vector<std::string> const& lines)
    {
        // All lines are written before the single wait, so the host works through them while this
        // side stays silent. command() would not do here, as its wait runs the event loop and
        // would answer the calls.
        size_t const seen = log().size();
        for (std::string const& line : lines)
            host.write((line + "\n").c_str());
        host.waitForBytesWritten(5000);
        // Counts finished lines rather than matching their text: as many "done" records as lines
        // must follow the noted index.
        ASSERT_TRUE(log_holds(
            lines.size(), [](Json const& r) { return r["event"] == "done"; }, seen))
            << "the host did not run the lines";
    }

    // Whether the host's log holds `count` records that match after `from` within a long wait; reads the log only.
    bool log_holds(size_t count, std::function<bool(Json const&)> const& matches, size_t from)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < testing::OWN_PROCESS_WAIT_MS) {
            auto const records = log();
            // Clamped because an iterator beyond the end is invalid. With 5 records and a start of
            // 7, the range is empty and counts as 0.
            auto const first = records.begin() + std::ptrdiff_t(std::min(from, records.size()));
            if (size_t(std::count_if(first, records.end(), matches)) >= count)
                return true;
            // A plain sleep, with no event handling, so a true result shows that the records came
            // without this side's loop.
            QThread::msleep(10);
        }
        return false;
    }

    // Runs this side's event loop for `ms` milliseconds.
    static void spin_for(int ms)
    {
        // For letting time pass while the tray's own timers still fire; a plain sleep would hold
        // them back.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
    }

    // The host reads the item's properties after an event and logs them with the event's name as
    // the reason, "registered" or a signal such as "NewIcon". The event is compared first so that
    // "why" is looked up only on property records. Pass the log's length from before the change,
    // or an older reading is returned.
    Json properties_after(std::string const& why, size_t from)
    {
        return wait_for(
            why, [&](Json const& r) { return r["event"] == "properties" && r["why"] == why; }, from)["properties"];
    }

    // A pixmap is logged as width, height, first pixel and byte count, as in [32, 32, [0, 0, 0,
    // 0], 4096]. Only the widths are kept, in the order the item sends them.
    static Json icon_sizes(Json const& properties)
    {
        Json sizes = Json::array();
        for (Json const& pixmap : properties["IconPixmap"])
            sizes.push_back(pixmap[0]);
        return sizes;
    }
};

// The host is started first, so the tray finds a watcher while it is being created and has chosen
// its kind of icon by the time make_tray returns.
TEST_F(StatusNotifierFixture, registers_with_the_watcher_and_answers_its_properties)
{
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
    EXPECT_EQ(properties["ToolTip"], Json::parse(R"(["", [], "Tindrel", ""])"));
    // 32 x 32 pixels of 4 bytes make the 4096, and the first pixel is fully transparent.
    EXPECT_EQ(properties["IconPixmap"], Json::parse(R"([[32, 32, [0, 0, 0, 0], 4096]])")) << "the declared icon";

    // Pixels travel as ARGB in network byte order.
    size_t const seen = log().size();
    // Two pixels given as RGBA, an opaque red and an opaque green. The red one, 255 0 0 255, must
    // arrive with its alpha moved to the front as 255 255 0 0, and the size is 2 x 1 x 4 = 8
    // bytes.
    ASSERT_TRUE(tray->set_icon(RgbaFrame { 2, 1, { 255, 0, 0, 255, 0, 255, 0, 255 } }));
    EXPECT_EQ(properties_after("NewIcon", seen)["IconPixmap"], Json::parse(R"([[2, 1, [255, 255, 0, 0], 8]])"));
}

// Walks one tray through several looks and checks that each reaches the host as a label signal,
// and that the properties read after the signal already hold the new values.
TEST_F(StatusNotifierFixture, counting_down_the_label_changes_with_its_signal_and_the_icon_is_the_square_pet)
{
    ScopedVariable const desktop("XDG_CURRENT_DESKTOP", "GNOME");
    ScopedVariable const runtime_dir("XDG_RUNTIME_DIR", "/nonexistent/runtime"); // the frames travel as pixels
    start_host();
    make_tray();
    // Waits for the property reading and not just the registration, so that the host's first
    // reading is over before the steps note their place in the log.
    wait_for("the registration", [](Json const& r) { return r["event"] == "properties"; });
    auto const pet = window::canonical_pet::canonical_pet_frame(
        window::settings::PetSpecies::Tomato, window::pet::PetBehavior::Walk, 1);
    struct Step {
        std::optional<TimerSnapshot> snapshot;
        char const* label;
        char const* tooltip;
    };
    // Each label differs from the one before it, which the wait for a label signal relies on: an
    // unchanged label need not be signalled. 1500 seconds are 25:00, 1499 are 24 x 60 + 59 and so
    // 24:59, and 59 keep their zero minutes as 00:59. A default snapshot leaves just the program's
    // name in the tooltip.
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
        size_t const seen = log().size();
        tray->set_look(window::pet::menu_bar_tray_look(pet, step.snapshot, window::settings::PixelTheme::Neon));
        Json const signal = wait_for(
            "the label signal", [](Json const& r) { return r["event"] == "signal" && r["name"] == "XAyatanaNewLabel"; },
            seen);
        // The second argument is the label's guide, which stays the same while the time counts
        // down.
        EXPECT_EQ(signal["args"], Json::array({ step.label, "00:00" }));
        Json const properties = properties_after("XAyatanaNewLabel", seen);
        EXPECT_EQ(properties["XAyatanaLabel"], step.label);
        EXPECT_EQ(properties["ToolTip"][2], step.tooltip);
        EXPECT_EQ(icon_sizes(properties), Json::parse("[16, 18, 20, 22, 24, 32, 44, 48]"));
    }
    // The same frame again changes nothing on the bus.
    size_t const seen = log().size();
    // No snapshot at all must look the same as the default snapshot of the last step, so the tray
    // has nothing to announce.
    tray->set_look(window::pet::menu_bar_tray_look(pet, std::nullopt, window::settings::PixelTheme::Neon));
    // Absence can't be waited for, so the host makes a call to the item instead. D-Bus keeps the
    // messages of one connection in order, so a signal sent before the answer arrives before it
    // and would be in the log by now.
    command("layout");
    auto const records = log();
    for (size_t i = seen; i < records.size(); ++i)
        EXPECT_NE(records[i]["event"], "signal") << records[i].dump();
}

// MATE's notification area draws an item that has an XAyatanaLabel as that label alone, an empty one as nothing:
// only hosts that draw the label beside the icon get one, and elsewhere the time is in the icon.
TEST_F(StatusNotifierFixture, the_label_is_exported_only_where_the_host_draws_it_beside_the_icon)
{
    ScopedVariable const runtime_dir("XDG_RUNTIME_DIR", "/nonexistent/runtime"); // the frames travel as pixels
    struct Case {
        char const* desktop;
        bool label;
    };
    // The variable is a colon-separated list, so GNOME counts wherever it stands in it, as in
    // "Budgie:GNOME".
    Case const cases[] = {
        { "GNOME", true },
        { "ubuntu:GNOME", true },
        { "Budgie:GNOME", true },
        { "Unity", true },
        { "MATE", false },
        { "XFCE", false },
        { "KDE", false },
        { "LXQt", false },
        { "", false },
    };
    start_host();
    auto const pet = window::canonical_pet::canonical_pet_frame(
        window::settings::PetSpecies::Tomato, window::pet::PetBehavior::Walk, 1);
    TimerSnapshot const counting { .phase = TimerPhase::Focus, .remaining_seconds = 1500, .is_running = true };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.desktop);
        // Set before the tray is made, so that the item registers under this desktop already; the
        // old value comes back at the end of each round.
        ScopedVariable const desktop("XDG_CURRENT_DESKTOP", c.desktop);
        // Noted before the old tray goes, so the registration found below can only be the new
        // item's.
        size_t seen = log().size();
        // Dropped explicitly, because the assignment in make_tray would destroy the old tray only
        // after the new one was created, and both would be on the same connection for a while.
        tray.reset();
        make_tray();
        Json const registered = properties_after("registered", seen);
        // Tests whether the property is there at all and not whether it has text, since a host
        // that sees an empty label may draw just that.
        EXPECT_EQ(registered.contains("XAyatanaLabel"), c.label) << registered.dump();
        EXPECT_EQ(registered.contains("XAyatanaLabelGuide"), c.label);
        EXPECT_EQ(registered["Status"], "Active") << "the icon itself is shown everywhere";

        seen = log().size();
        tray->set_look(window::pet::menu_bar_tray_look(pet, counting, window::settings::PixelTheme::Neon));
        Json const counted = properties_after("NewIcon", seen);
        EXPECT_EQ(icon_sizes(counted), Json::parse("[16, 18, 20, 22, 24, 32, 44, 48]"));
        // Where the label is exported, its signal can be waited for. Elsewhere its absence has to
        // be shown, which needs the layout call and a look through every new record; not every
        // record has a name, hence the lookup with a default.
        if (c.label) {
            EXPECT_EQ(properties_after("XAyatanaNewLabel", seen)["XAyatanaLabel"], "25:00");
            continue;
        }
        command("layout"); // every signal of the new look has reached the host
        auto const records = log();
        for (size_t i = seen; i < records.size(); ++i)
            EXPECT_NE(records[i].value("name", ""), "XAyatanaNewLabel") << records[i].dump();
    }
}

// Follows a frame from its first showing through a change, a return and a new tray, checking the
// name the host is given and the files behind it.
TEST_F(StatusNotifierFixture, where_hosts_cache_icon_names_each_frame_is_a_file_written_once_and_named)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    ScopedVariable const desktop("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    ScopedVariable const runtime_dir("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    start_host();
    make_tray();
    Json const first = properties_after("registered", 0);
    std::string const theme = first["IconThemePath"];
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // theme folder lies inside the runtime folder.
    EXPECT_EQ(theme.rfind(runtime.path().toStdString() + "/", 0), 0u) << theme;
    EXPECT_EQ(first["IconName"], "") << "the declared icon travels as pixels";

    auto const frame = [](window::pet::PetBehavior behavior, int index) {
        return window::canonical_pet::canonical_pet_frame(window::settings::PetSpecies::Tomato, behavior, index);
    };
    auto const look = [&](window::pet::PetBehavior behavior, int index) {
        return window::pet::menu_bar_tray_look(
            frame(behavior, index), std::nullopt, window::settings::PixelTheme::Neon);
    };
    size_t seen = log().size();
    tray->set_look(look(window::pet::PetBehavior::Walk, 0));
    Json const walk0 = properties_after("NewIcon", seen);
    std::string const name = walk0["IconName"];
    EXPECT_EQ(name.rfind("tindrel-frame-", 0), 0u) << name;
    EXPECT_EQ(walk0["IconPixmap"], Json::array()) << "no pixels beside the name";
    // Each size has its own folder in the icon theme, for example hicolor/16x16/apps, and the
    // image in it must have exactly that size.
    for (int size : { 16, 22, 24, 32, 48 }) {
        SCOPED_TRACE(size);
        QImage const file(QString::fromStdString(
            theme + "/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/" + name + ".png"));
        ASSERT_EQ(file.size(), QSize(size, size));
        RgbaFrame const drawn = look(window::pet::PetBehavior::Walk, 0).square_icon(uint32_t(size), false);
        // This image only borrows the frame's bytes, rows of size x 4 bytes without padding, 64
        // for size 16. The frame must therefore stay alive until the conversion has made its own
        // copy. Both sides are brought to one format, as images in different formats do not
        // compare equal.
        QImage const expected = QImage(drawn.rgba.data(), size, size, size * 4, QImage::Format_RGBA8888)
                                    .convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(file.convertToFormat(QImage::Format_ARGB32), expected) << "the frame's own pixels";
    }
    // One more copy lies directly in the theme folder, at 32 x 32.
    EXPECT_EQ(QImage(QString::fromStdString(theme + "/" + name + ".png")).size(), QSize(32, 32));

    seen = log().size();
    tray->set_look(look(window::pet::PetBehavior::Walk, 1));
    std::string const second = properties_after("NewIcon", seen)["IconName"];
    EXPECT_NE(second, name);

    // Back to the first frame: the same name, and its files are not written again.
    QString const first_file = QString::fromStdString(theme + "/hicolor/16x16/apps/" + name + ".png");
    // The file is removed as a probe: were the tray to write the frame again, it would be back.
    // This also means the later checks expect it to stay missing.
    ASSERT_TRUE(QFile(first_file).remove());
    seen = log().size();
    tray->set_look(look(window::pet::PetBehavior::Walk, 0));
    EXPECT_EQ(properties_after("NewIcon", seen)["IconName"], name);
    EXPECT_FALSE(QFile::exists(first_file)) << "written once";

    // The same frame again sends nothing.
    seen = log().size();
    tray->set_look(look(window::pet::PetBehavior::Walk, 0));
    command("layout");
    auto const records = log();
    for (size_t i = seen; i < records.size(); ++i)
        EXPECT_NE(records[i]["event"], "signal") << records[i].dump();

    // The next start of the session finds the frames of the last one: the same folder, nothing written again.
    tray.reset();
    make_tray();
    seen = log().size();
    tray->set_look(look(window::pet::PetBehavior::Walk, 0));
    // The new item may be read once with the declared icon and again with the frame, or with the
    // frame at once. Matching on the frame's name accepts either order, where waiting for a
    // particular reason would not.
    Json const again = wait_for(
        "the new item's frame",
        [&](Json const& r) { return r["event"] == "properties" && r["properties"]["IconName"] == name; },
        seen)["properties"];
    EXPECT_EQ(again["IconThemePath"], theme);
    // Still missing from the removal above, so the new item took the frame as already written and
    // did not judge that by this one file.
    EXPECT_FALSE(QFile::exists(first_file));
}

// The desktop is one where frames would otherwise be named files. With a runtime folder that does
// not exist, the item must fall back to sending every size as pixels.
TEST_F(StatusNotifierFixture, without_a_runtime_directory_the_frames_travel_as_pixels)
{
    ScopedVariable const desktop("XDG_CURRENT_DESKTOP", "GNOME");
    ScopedVariable const runtime_dir("XDG_RUNTIME_DIR", "/nonexistent/runtime");
    start_host();
    make_tray();
    // Called only to wait; the host's first reading must be over before the log's length is noted.
    properties_after("registered", 0);
    size_t const seen = log().size();
    auto const pet = window::canonical_pet::canonical_pet_frame(
        window::settings::PetSpecies::Tomato, window::pet::PetBehavior::Walk, 0);
    tray->set_look(window::pet::menu_bar_tray_look(pet, std::nullopt, window::settings::PixelTheme::Neon));
    Json const properties = properties_after("NewIcon", seen);
    EXPECT_EQ(properties["IconName"], "");
    EXPECT_EQ(properties["IconThemePath"], "");
    EXPECT_EQ(icon_sizes(properties), Json::parse("[16, 18, 20, 22, 24, 32, 44, 48]"));
}

TEST_F(StatusNotifierFixture, the_menu_layout_and_a_click_on_each_item)
{
    start_host();
    make_tray();
    ASSERT_TRUE(tray->set_menu(window::tray::tray_menu_items()));
    wait_for("the registration", [](Json const& r) { return r["event"] == "properties"; });
    command("layout");
    Json const layout = wait_for("the layout", [](Json const& r) { return r["event"] == "layout"; })["layout"];
    // An entry is its id, its properties and its children. Id 0 is the root, which stands for the
    // menu itself and has no label.
    EXPECT_EQ(layout[0], 0);
    EXPECT_EQ(layout[1], Json::parse(R"({"children-display": "submenu"})"));
    std::vector<std::string> shown;
    for (Json const& entry : layout[2]) {
        Json const& properties = entry[1];
        // Separators carry a type and no label, so the type is looked for first; the dashes keep
        // it apart from a label of the same text.
        shown.push_back(properties.contains("type") ? "--" + properties["type"].get<std::string>()
                                                    : properties["label"].get<std::string>());
        EXPECT_EQ(entry[2], Json::array()) << "one level";
    }
    EXPECT_EQ(shown,
        (std::vector<std::string> { "Open Timer", "--separator", "Start", "Pause", "Reset", "Skip", "--separator",
            "Activity", "Settings", "Quit" }));

    // Ids count from 1 in the order of the list, separators included. Entries 2 and 7 are
    // separators, so ten clicks give eight menu ids, and 9 is Settings, which later tests click by
    // that number.
    for (int entry = 1; entry <= 10; ++entry)
        command("click " + std::to_string(entry));
    EXPECT_EQ(menu_ids,
        (std::vector<std::string> { "popover-open", "timer-start", "timer-pause", "timer-reset", "timer-skip",
            "activity-open", "settings-open", "app-quit" }))
        << "the separators do nothing";
}

// A host may ask for any of these one by one, and an error for one could cost the whole icon, so
// each must give some answer even if it has little to say.
TEST_F(StatusNotifierFixture, every_property_a_host_may_get_answers)
{
    ScopedVariable const desktop("XDG_CURRENT_DESKTOP", "GNOME"); // with the label
    start_host();
    make_tray();
    wait_for("the registration", [](Json const& r) { return r["event"] == "properties"; });
    char const* const names[] = { "Category", "Id", "Title", "Status", "WindowId", "IconName", "IconPixmap",
        "OverlayIconName", "OverlayIconPixmap", "AttentionIconName", "AttentionIconPixmap", "AttentionMovieName",
        "IconThemePath", "ToolTip", "ItemIsMenu", "Menu", "IconAccessibleDesc", "AttentionAccessibleDesc",
        "XAyatanaLabel", "XAyatanaLabelGuide", "XAyatanaOrderingIndex" };
    for (char const* name : names) {
        SCOPED_TRACE(name);
        size_t const seen = log().size();
        command(std::string("get ") + name);
        // The record is already in the log when the command returns, so this finds it on the first
        // read; the noted index keeps out the answers of earlier properties.
        Json const got = wait_for(
            "the property", [](Json const& r) { return r["event"] == "get"; }, seen);
        EXPECT_FALSE(got.contains("error")) << got.dump();
    }
    Json const all = properties_after("registered", 0);
    EXPECT_EQ(all["IconAccessibleDesc"], "Tindrel");
    EXPECT_EQ(all["AttentionAccessibleDesc"], "Tindrel");
    EXPECT_EQ(all["Title"], "Tindrel");
}

TEST_F(StatusNotifierFixture, every_menu_call_is_answered_and_a_missing_entry_or_property_is_an_error)
{
    start_host();
    make_tray();
    ASSERT_TRUE(tray->set_menu(window::tray::tray_menu_items()));
    wait_for("the registration", [](Json const& r) { return r["event"] == "properties"; });
    struct Case {
        char const* call;
        Json answer; // null where an error is expected
    };
    // Entry 2 is a separator and has a type but no label; the root, 0, has only its
    // children-display. 99 and -1 name no entry, and each call that takes an id must refuse them.
    // The root's AboutToShow answers false, meaning the host need not fetch the layout again.
    Case const cases[] = {
        { "menu GetProperty 1 label", "Open Timer" },
        { "menu GetProperty 3 label", "Start" },
        { "menu GetProperty 2 type", "separator" },
        { "menu GetProperty 2 label", nullptr },
        { "menu GetProperty 0 children-display", "submenu" },
        { "menu GetProperty 2 icon-name", nullptr },
        { "menu GetProperty 0 label", nullptr },
        { "menu GetProperty 99 label", nullptr },
        { "menu GetProperty -1 label", nullptr },
        { "menu GetLayout 99", nullptr },
        { "menu Event 99", nullptr },
        { "menu AboutToShow 99", nullptr },
        { "menu AboutToShow 0", false },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.call);
        size_t const seen = log().size();
        command(c.call);
        Json const answer = wait_for(
            "the menu's answer", [](Json const& r) { return r["event"] == "menu"; }, seen);
        if (c.answer.is_null()) {
            EXPECT_EQ(answer.value("error", ""), "org.freedesktop.DBus.Error.InvalidArgs") << answer.dump();
        } else {
            EXPECT_FALSE(answer.contains("error")) << answer.dump();
            EXPECT_EQ(answer["answer"], c.answer);
        }
    }
    EXPECT_TRUE(menu_ids.empty()) << "a click on a missing entry does nothing";
}

TEST_F(StatusNotifierFixture, activate_opens_the_popover_at_the_point_and_other_buttons_stay_clicks)
{
    start_host();
    make_tray();
    wait_for("the registration", [](Json const& r) { return r["event"] == "properties"; });
    // The program's own click handler, on a 1440 x 900 screen with a 24-pixel panel at the bottom.
    auto app = testing::FakeApp::create();
    // The first four numbers are the whole screen and the next four the area left for windows: 900
    // less the panel's 24 gives the height of 876.
    app->monitors = { Monitor { 0, 0, 1440, 900, 0, 0, 1440, 876, 1 } };
    window::tray::LastTrayClickAt last_click;
    window::tray::LastPopoverShow last_show;
    window::tray::TrayServices services;
    services.read_settings = window::pet::builtin_settings_reader;
    services.last_click_at = &last_click;
    services.last_popover_show = &last_show;
    // Replaces the handler make_tray installed, so it has to record the events itself. It refers
    // to locals of this test, and the services hold pointers to the two records above.
    tray->on_tray_event([&](TrayEvent const& event) {
        events.push_back(event);
        window::tray::handle_tray_click(*app, event, services);
    });

    command("context 300 890");
    command("activate 700 890");
    // Each command arrives as a press and a release: 0 and 1 belong to the right button, 2 and 3
    // to the left.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].button, MouseButton::Right);
    EXPECT_EQ(events[1].button_state, MouseButtonState::Up);
    EXPECT_EQ(events[2].button, MouseButton::Left);
    EXPECT_EQ(events[2].button_state, MouseButtonState::Down);
    EXPECT_EQ(events[3].button_state, MouseButtonState::Up);
    EXPECT_EQ((Point { events[3].x, events[3].y }), (Point { 700, 890 }));

    EXPECT_TRUE(events[3].position_from_host);

    auto popover = app->fake_window(window::tray::POPOVER_LABEL);
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(popover->visible);
    // Centred on 700, the left edge is 160 to its left at 540. The top is 365 above the panel's
    // upper edge at 876, which is 511.
    EXPECT_EQ(popover->position, (Point { 540, 876 - 365 })) << "above the bottom panel, centred on the point";

    // The tray keeps the host's last position for openings without a click of their own, until a new watcher.
    auto const known = tray->icon_position();
    ASSERT_TRUE(known);
    EXPECT_EQ((Point { known->x, known->y }), (Point { 700, 890 }));
    size_t const seen = log().size();
    command("stop-watcher");
    command("start-watcher");
    // The item must register again by itself when a watcher returns. Searching from the noted
    // index skips its first registration.
    wait_for(
        "the second registration", [](Json const& r) { return r["event"] == "registered"; }, seen);
    EXPECT_FALSE(tray->icon_position()) << "a stale position is not used for the new host";
}

// MATE's notification area gives a click's point relative to its own applet window (a click on an icon at the
// screen's right end arrives as 0, 24): there the pointer, which is on the icon, says where the click was.
TEST_F(StatusNotifierFixture, the_host_point_of_a_click_is_used_unless_the_host_gives_it_within_its_applet)
{
    start_host();
    make_tray();
    wait_for("the registration", [](Json const& r) { return r["event"] == "properties"; });
    QCursor::setPos(1000, 20);
    // Read back and not assumed, since the platform may put the pointer elsewhere than asked; the
    // expectation below uses what it really reports.
    QPoint const pointer = QCursor::pos();
    struct Case {
        char const* desktop;
        bool host_point;
    };
    Case const cases[] = {
        { "XFCE", true },
        { "KDE", true },
        { "ubuntu:GNOME", true },
        { "", true },
        { "MATE", false },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.desktop);
        // The tray already exists here and is kept for all cases, so the desktop has to be looked
        // up when the click comes and not remembered from creation.
        ScopedVariable const desktop("XDG_CURRENT_DESKTOP", c.desktop);
        // Emptied for each case, so that index 1 below is the release of this case's click.
        events.clear();
        command("activate 3 24");
        ASSERT_EQ(events.size(), 2u) << "a press and a release";
        EXPECT_EQ(events[1].position_from_host, c.host_point);
        Point const expected = c.host_point ? Point { 3, 24 } : Point { double(pointer.x()), double(pointer.y()) };
        EXPECT_EQ((Point { events[1].x, events[1].y }), expected);
    }
}

// The reverse order of the other tests: the tray is made with no watcher on the bus and must
// notice the one that comes.
TEST_F(StatusNotifierFixture, a_watcher_that_appears_later_docks_the_item)
{
    make_tray();
    EXPECT_EQ(tray->host(), TrayHost::None) << "no watcher and no XEmbed tray";
    start_host();
    wait_for("the registration", [](Json const& r) { return r["event"] == "registered"; });
    EXPECT_EQ(tray->host(), TrayHost::StatusNotifier);
    // Exactly one change is reported. Having no host at the start is the initial state and not a
    // change.
    EXPECT_EQ(hosts, std::vector<TrayHost> { TrayHost::StatusNotifier });
}

} // namespace
} // namespace tindrel::framework

namespace tindrel::framework {
namespace {

// The host hands over a launch token just before an activation or a menu click: that action runs with the token,
// an action without one runs alone, and a token no action claims is ended by itself.
TEST_F(StatusNotifierFixture, a_launch_token_goes_with_the_action_that_follows_it)
{
    start_host();
    make_tray();
    ASSERT_TRUE(tray->set_menu(window::tray::tray_menu_items()));
    wait_for("the registration", [](Json const& r) { return r["event"] == "properties"; });
    command("layout");
    // What the runner saw: the token, and what the action did while the launch was open.
    std::vector<std::pair<std::string, std::string>> launches;
    // The tray hands over the token together with the action, and this callback has to run the
    // action itself. The counts before and after show what it did.
    tray->on_launch_token([&](QString const& token, std::function<void()> const& action) {
        size_t const ids = menu_ids.size();
        size_t const clicks = events.size();
        // A token that ends without an action comes with an empty function, and calling that would
        // throw.
        if (action)
            action();
        std::string const did = menu_ids.size() > ids ? menu_ids.back() : events.size() > clicks ? "click" : "nothing";
        launches.emplace_back(token.toStdString(), did);
    });

    // Four launches come out of the commands below. The click on 9 takes the first token; the next
    // activation has none and so adds no launch; the one after takes its own. "replaced" is
    // followed by another token before any action, so it ends with nothing and the secondary click
    // takes the newer one.
    command(R"(token "settings-token")");
    command("click 9");
    command("activate 10 10");
    command(R"(token "activate-token")");
    command("activate 10 10");
    command(R"(token "replaced")");
    command(R"(token "secondary-token")");
    command("secondary 10 10");
    using Launches = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(launches,
        (Launches { { "settings-token", "settings-open" }, { "activate-token", "click" }, { "replaced", "nothing" },
            { "secondary-token", "click" } }));
    EXPECT_EQ(menu_ids, std::vector<std::string> { "settings-open" });
    // Three clicks, two activations and a secondary one, each with a press and a release, make 6.
    EXPECT_EQ(events.size(), 6u) << "the activation without a token was delivered as well";

    command(R"(token "unclaimed")");
    // Runs past the time a token may wait for its action, with half a second to spare for a slow
    // timer. The loop has to run, or the wait would not end.
    spin_for(StatusNotifierItem::LAUNCH_TOKEN_CLAIM_MS + 500);
    ASSERT_EQ(launches.size(), 5u);
    EXPECT_EQ(launches.back(), (std::pair<std::string, std::string> { "unclaimed", "nothing" }));
}

TEST_F(StatusNotifierFixture, a_launch_token_that_cannot_name_a_launch_is_refused)
{
    start_host();
    make_tray();
    wait_for("the registration", [](Json const& r) { return r["event"] == "properties"; });
    std::vector<std::string> tokens;
    tray->on_launch_token([&](QString const& token, std::function<void()> const& action) {
        tokens.push_back(token.toStdString());
        if (action)
            action();
    });
    // The quotes are part of the command's text. 1025 characters must be refused.
    std::string const too_long = "\"" + std::string(1025, 'a') + "\"";
    for (std::string const& token :
        { std::string(R"("")"), std::string(R"("a\u001b[2Jb")"), std::string(R"("line\nbreak")"), too_long }) {
        SCOPED_TRACE(token.substr(0, 40));
        size_t const seen = log().size();
        command("token " + token);
        Json const answer = wait_for(
            "the token's answer", [](Json const& r) { return r["event"] == "token"; }, seen);
        EXPECT_EQ(answer.value("error", ""), "org.freedesktop.DBus.Error.InvalidArgs") << answer.dump();
    }
    // The refused tokens must leave nothing behind: this click is delivered as usual, with its
    // press and release, but the token callback is not called.
    command("activate 10 10");
    EXPECT_TRUE(tokens.empty()) << "no refused token goes with the activation";
    EXPECT_EQ(events.size(), 2u);
}

} // namespace
} // namespace tindrel::framework

namespace tindrel::framework {
namespace {

// Quit ends the program's loop while the host's calls may still wait for their answers (the host sends a click's
// token, the click and the menu's closing one after the other). Closed before the exit, the item answers every
// one of them without the loop running again, runs no action any more, and hands the waiting token on to be ended.
TEST_F(StatusNotifierFixture, closing_before_exit_answers_the_calls_that_came_in_and_ends_the_waiting_launch)
{
    start_host();
    make_tray();
    ASSERT_TRUE(tray->set_menu(window::tray::tray_menu_items()));
    wait_for("the registration", [](Json const& r) { return r["event"] == "properties"; });
    command("layout");
    std::vector<std::pair<std::string, bool>> launches; // the token, and whether an action came with it
    tray->on_launch_token([&](QString const& token, std::function<void()> const& action) {
        // Whether there is an action is noted before it runs, since here the difference between
        // ending a launch and performing one is what counts.
        launches.emplace_back(token.toStdString(), bool(action));
        if (action)
            action();
    });

    size_t const seen = log().size();
    // These commands send their call without waiting for the answer, so the host can finish all
    // four lines while this side is silent; each answer is logged separately when it comes.
    std::vector<std::string> const calls
        = { R"(async token "after-quit")", "async click 9", "async closed", "async about 0" };
    command_with_loop_ended(calls);
    tray->close_before_exit();
    auto const answered = [](Json const& r) { return r["event"] == "answer"; };
    // Only the log is read here, so four answers can have come only from the closing itself and
    // not from a later turn of the loop.
    EXPECT_TRUE(log_holds(calls.size(), answered, seen)) << "a call waits for its answer";
    for (Json const& record : log()) {
        if (answered(record)) {
            EXPECT_FALSE(record.contains("error")) << record.dump();
        }
    }
    // The click came in after the token but must not claim it: the token is handed on once,
    // without an action.
    EXPECT_EQ(launches, (std::vector<std::pair<std::string, bool>> { { "after-quit", false } }));
    EXPECT_TRUE(menu_ids.empty()) << "a click answered while closing runs nothing";
}

// The host that handed over a token goes with its watcher (a desktop's shell restarting or its tray turned off): no
// action follows, so the launch ends then rather than when the token's wait runs out.
TEST_F(StatusNotifierFixture, a_waiting_launch_ends_when_the_watcher_goes)
{
    start_host();
    make_tray();
    wait_for("the registration", [](Json const& r) { return r["event"] == "properties"; });
    std::vector<std::string> ended;
    tray->on_launch_token([&](QString const& token, std::function<void()> const& action) {
        // Only endings are recorded; a token that came with an action would not be noted and the
        // check below would fail.
        if (!action)
            ended.push_back(token.toStdString());
    });
    QElapsedTimer since_token;
    command(R"(token "waiting")");
    // Started after the command has returned, so the tray has had the token a little longer than
    // this shows. The 300 ms taken off the limit below allow for that, so that an ending seen in
    // time is due to the watcher and not to the token's own wait running out.
    since_token.start();
    command("stop-watcher");
    while (ended.empty() && since_token.elapsed() < StatusNotifierItem::LAUNCH_TOKEN_CLAIM_MS - 300)
        spin_for(20);
    EXPECT_EQ(ended, std::vector<std::string> { "waiting" }) << "the launch is still open when the watcher has gone";
    EXPECT_EQ(tray->host(), TrayHost::StatusNotifier) << "the item waits for a watcher to come back";
}

} // namespace
} // namespace tindrel::framework
