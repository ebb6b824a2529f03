/*
 * Exercises the tray's icon, title, menu and click handling inside the process, without a bus of
 * its own. The fixture records tray events and menu ids through the two handlers, and tests feed
 * the tray made-up mouse events or emit the icon's activation signal. Clicks can arrive by both of
 * those ways, and the tests fix how the two combine so that one click is not delivered twice. The
 * last test paints thousands of frames and compares heap use before and after.
 */
#include "framework/qt/support/qt_test_app.h"
#include "framework/qt/tray/qt_tray.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

#include <malloc.h>

namespace tindrel::framework {
namespace {

struct QtTrayFixture : ::testing::Test {
    QApplication& application = testing::qt_test_application(); // before the tray
    std::shared_ptr<QtTray> tray = QtTray::create(context::tray_declaration());
    std::vector<TrayEvent> events;
    std::vector<std::string> menu_ids;

    void SetUp() override
    {
        tray->on_tray_event([this](TrayEvent const& event) { events.push_back(event); });
        tray->on_menu_event([this](std::string const& id) { menu_ids.push_back(id); });
    }

    // The position inside the widget is arbitrary; the tests expect only the global position to
    // come back in the tray's events.
    static void send_mouse(QWidget& target, QEvent::Type type, Qt::MouseButton button, QPointF global)
    {
        QMouseEvent event(type, QPointF(3, 4), global, button, button, Qt::NoModifier);
        QApplication::sendEvent(&target, &event);
    }
};

TEST_F(QtTrayFixture, icon_frames_must_be_complete)
{
    RgbaFrame frame { 2, 1, { 255, 0, 0, 255, 0, 255, 0, 255 } };
    EXPECT_TRUE(tray->set_icon(frame));
    EXPECT_FALSE(tray->icon().icon().isNull());
    // A 2 x 1 frame needs 2 * 1 * 4 = 8 bytes, and this leaves 7.
    frame.rgba.pop_back();
    auto refused = tray->set_icon(frame);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "the tray icon is not a complete RGBA image");
    // An empty frame has the zero bytes its size asks for, yet it is refused too.
    EXPECT_FALSE(tray->set_icon(RgbaFrame {}));
}

TEST_F(QtTrayFixture, the_title_is_kept_and_shown_as_the_tooltip_when_not_empty)
{
    EXPECT_EQ(tray->icon().toolTip(), "Tindrel");
    ASSERT_TRUE(tray->set_title(std::string("Focus")));
    EXPECT_EQ(tray->title(), std::optional<std::string>("Focus"));
    EXPECT_EQ(tray->icon().toolTip(), "Focus");
    ASSERT_TRUE(tray->set_title(std::string()));
    // The empty title is stored as given, which is not the same as having no title.
    EXPECT_EQ(tray->title(), std::optional<std::string>(""));
    EXPECT_EQ(tray->icon().toolTip(), "Tindrel") << "an empty title leaves the declared tooltip";
}

TEST_F(QtTrayFixture, menu_items_in_order_deliver_their_ids)
{
    ASSERT_TRUE(tray->set_menu(
        { MenuItem::item("timer-start", "Start"), MenuItem::make_separator(), MenuItem::item("app-quit", "Quit") }));
    ASSERT_NE(tray->menu(), nullptr);
    EXPECT_EQ(tray->icon().contextMenu(), tray->menu());
    auto actions = tray->menu()->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), "Start");
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), "Quit");
    // Triggered out of menu order, so the recorded ids must come from the actions themselves and
    // not from their sequence.
    actions[2]->trigger();
    actions[0]->trigger();
    EXPECT_EQ(menu_ids, (std::vector<std::string> { "app-quit", "timer-start" }));
}

TEST_F(QtTrayFixture, presses_and_releases_on_the_xembed_icon_reach_the_click_handler)
{
    QWidget icon_window;
    // The object name is what marks a widget as the tray's icon window, so a plain widget can
    // stand in for it.
    icon_window.setObjectName(QtTray::XEMBED_ICON_OBJECT_NAME);
    QWidget other;

    send_mouse(other, QEvent::MouseButtonRelease, Qt::LeftButton, { 10, 10 });
    EXPECT_TRUE(events.empty()) << "only the tray's own icon window counts";

    send_mouse(icon_window, QEvent::MouseButtonPress, Qt::LeftButton, { 1420, 12 });
    send_mouse(icon_window, QEvent::MouseButtonRelease, Qt::LeftButton, { 1421, 13 });
    send_mouse(icon_window, QEvent::MouseButtonRelease, Qt::RightButton, { 1421, 13 });
    // A double click is delivered as a press followed by a double-click event, which is why four
    // mouse events give five entries below.
    send_mouse(icon_window, QEvent::MouseButtonDblClick, Qt::LeftButton, { 1421, 13 });
    // The icon's own activation signal repeats what was delivered already.
    emit tray->icon().activated(QSystemTrayIcon::Trigger);

    // Holds just the compared parts of an event, so that the whole sequence is checked in one
    // comparison.
    struct Seen {
        TrayEventKind kind;
        MouseButton button;
        MouseButtonState state;
        double x;
        double y;
        bool operator==(Seen const&) const = default;
    };
    std::vector<Seen> seen;
    for (TrayEvent const& e : events)
        seen.push_back({ e.kind, e.button, e.button_state, e.x, e.y });
    // Qt gives mouse positions in logical pixels, and the tray reports them times the screen's
    // ratio: at a ratio of 2, x = 1420 is expected as 2840.
    double const s = qApp->primaryScreen()->devicePixelRatio();
    EXPECT_EQ(seen,
        (std::vector<Seen> {
            { TrayEventKind::Click, MouseButton::Left, MouseButtonState::Down, 1420 * s, 12 * s },
            { TrayEventKind::Click, MouseButton::Left, MouseButtonState::Up, 1421 * s, 13 * s },
            { TrayEventKind::Click, MouseButton::Right, MouseButtonState::Up, 1421 * s, 13 * s },
            { TrayEventKind::Click, MouseButton::Left, MouseButtonState::Down, 1421 * s, 13 * s },
            { TrayEventKind::DoubleClick, MouseButton::Left, MouseButtonState::Down, 1421 * s, 13 * s },
        }));
}

TEST_F(QtTrayFixture, a_host_activation_is_a_press_and_a_release)
{
    // No mouse event came before these signals, so here each click has to be made from the
    // activation alone. Trigger and Context give two events each and DoubleClick adds none, hence
    // four from three signals.
    emit tray->icon().activated(QSystemTrayIcon::Trigger);
    emit tray->icon().activated(QSystemTrayIcon::Context);
    emit tray->icon().activated(QSystemTrayIcon::DoubleClick);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].button, MouseButton::Left);
    EXPECT_EQ(events[0].button_state, MouseButtonState::Down);
    EXPECT_EQ(events[1].button, MouseButton::Left);
    EXPECT_EQ(events[1].button_state, MouseButtonState::Up);
    EXPECT_EQ(events[3].button, MouseButton::Right);
    EXPECT_EQ(events[3].button_state, MouseButtonState::Up);
}

// A frame of its own for each n: the countdown's frames never repeat within a phase.
RgbaFrame numbered_frame(uint32_t width, uint32_t height, uint32_t n)
{
    // The number is written into the first pixel, lowest byte first, so the frame needs at least
    // one pixel. For n = 500 the bytes are 244, 1, 0 and 128; the last is alpha, whose top bit is
    // forced on so the pixel is never fully transparent. Frames stay distinct for n below 2^31.
    RgbaFrame frame { width, height, std::vector<uint8_t>(size_t(width) * height * 4, 0) };
    for (size_t i = 0; i < 4; ++i)
        frame.rgba[i] = uint8_t(n >> (8 * i));
    frame.rgba[3] |= 0x80;
    return frame;
}

// Counts the bytes in use in malloc's arenas and not the size of the process, so free space the
// allocator holds on to there does not look like growth.
size_t heap_in_use() { return mallinfo2().uordblks; }

// Every frame of the pet and the countdown is a new icon, and the XEmbed tray paints each into its slot. Thousands
// of frames later the heap holds what it held: nothing is kept per frame. Counted in bytes, not timed.
TEST_F(QtTrayFixture, painting_thousands_of_xembed_frames_keeps_nothing_per_frame)
{
    struct Case {
        char const* path;
        std::function<void(QtTray&, uint32_t)> show;
    };
    Case const cases[] = {
        { "the wide icon", [](QtTray& t, uint32_t n) { ASSERT_TRUE(t.set_icon(numbered_frame(60, 22, n))); } },
        { "the square look with its tooltip",
            [](QtTray& t, uint32_t n) {
                TrayLook look;
                look.tooltip = "Focus \u00b7 " + std::to_string(n) + " left";
                // `n` is captured by value because the function moves into the tray with the look
                // and can be called after this lambda has returned.
                look.square_icon = [n](uint32_t side, bool) { return numbered_frame(side, side, n); };
                t.set_look(std::move(look));
            } },
    };
    // Lets caches and buffers of limited size fill up before the first measurement, so that their
    // one-time growth is not counted.
    constexpr uint32_t WARM_UP_FRAMES = 500;
    // Spread over this many frames, the allowed growth is about 52 bytes a frame, so even a small
    // leftover from each one fails the test.
    constexpr uint32_t FRAMES = 10000;
    // A frame leaves at least its cache key behind on the faulty path: some 200 bytes, 2 MB for all of them.
    constexpr size_t ALLOWED_GROWTH = 512 * 1024;
    // Keeps counting across the cases: the second starts at 10500, so it repeats no number of the
    // first.
    uint32_t n = 0;
    for (Case const& c : cases) {
        auto const show_and_paint = [&] {
            c.show(*tray, n++);
            // As Qt's XEmbed icon window paints the icon into its 22-pixel slot.
            QImage slot(22, 22, QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds undefined pixels, so it is cleared before the icon is blended
            // onto it.
            slot.fill(Qt::transparent);
            QPainter painter(&slot);
            tray->icon().icon().paint(&painter, slot.rect());
        };
        for (uint32_t i = 0; i < WARM_UP_FRAMES; ++i)
            show_and_paint();
        size_t const before = heap_in_use();
        for (uint32_t i = 0; i < FRAMES; ++i)
            show_and_paint();
        size_t const after = heap_in_use();
        // The sizes are unsigned: a heap that shrank would wrap round to a huge difference, so it
        // counts as no growth.
        EXPECT_LT(after > before ? after - before : 0, ALLOWED_GROWTH)
            << c.path << ": " << FRAMES << " frames grew the heap from " << before << " to " << after << " bytes";
    }
}

} // namespace
} // namespace tindrel::framework
