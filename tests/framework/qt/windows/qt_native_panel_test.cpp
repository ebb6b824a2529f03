/*
 * Checks QtNativePanel from the outside: where its window lies, which pixels it draws, the shape
 * it takes, how panels stack and how mouse input comes back. The tests place a panel in AppKit
 * coordinates, hand it an RgbaFrame or a button, then grab the widget and compare pixels, or send
 * clicks to its window and compare the recorded events. The fixtures build on each other: a hidden
 * panel, a shown one that records events, and one in button mode. Compositing and the restack
 * counter are shared by all panels, so tests restore the first and read the second as differences.
 */
#include "framework/qt/windows/qt_native_panel.h"

#include "framework/qt/windows/appkit_coordinates.h"
#include "framework/qt/windows/compositing.h"
#include "framework/qt/support/qt_test_app.h"
#include "window/desktop_pet/desktop_pet_image.h"

#include <QGuiApplication>
#include <QRegion>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace tindrel::framework {
namespace {

    RgbaFrame solid(uint32_t width, uint32_t height, QRgb colour)
    {
        RgbaFrame frame { width, height, {} };
        // Pixels go in row by row, four bytes each in the order red, green, blue, alpha, with
        // straight alpha. Pixel i therefore has its alpha at byte 4 * i + 3, which the tests below
        // use to edit single pixels.
        for (uint32_t i = 0; i < width * height; ++i) {
            frame.rgba.push_back(uint8_t(qRed(colour)));
            frame.rgba.push_back(uint8_t(qGreen(colour)));
            frame.rgba.push_back(uint8_t(qBlue(colour)));
            frame.rgba.push_back(uint8_t(qAlpha(colour)));
        }
        return frame;
    }

    constexpr QRgb RED = qRgba(255, 0, 0, 255);
    constexpr QRgb BLUE = qRgba(0, 0, 255, 255);
    constexpr QRgb CLEAR = qRgba(0, 0, 0, 0);

    class QtNativePanelTest : public ::testing::Test {
    protected:
        // Qt needs an application object before the first widget, so it is made before any test
        // body can create a panel.
        QtNativePanelTest() { testing::qt_test_application(); }

        // Flips between the two systems: a Qt y is this height minus the AppKit y.
        double primary_height() const { return QGuiApplication::primaryScreen()->geometry().height(); }

        // The panel comes back hidden; a test that needs it on screen calls order_front() itself.
        std::unique_ptr<QtNativePanel> panel(Rect rect = { 100, 300, 120, 120 }, bool click_through = false)
        {
            PanelConfig config;
            config.content_rect = rect;
            config.ignores_mouse_events = click_through;
            return std::make_unique<QtNativePanel>(config);
        }

        static QImage shown(QtNativePanel const& panel)
        {
            // grab() renders the widget even while it is hidden. The conversion to ARGB32 undoes
            // premultiplication, so the pixels can be compared with straight colours such as RED.
            return panel.widget()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        }

        // The rectangle of pixels that are not transparent.
        static QRect painted_area(QImage const& image)
        {
            // Starts as a null rectangle, which takes on the first pixel united with it and stays
            // empty for an image that is wholly transparent. The result is a bounding box, so gaps
            // between painted pixels are included; tests that care about gaps compare shape()
            // instead.
            QRect area;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(image.pixel(x, y)) != 0)
                        area |= QRect(x, y, 1, 1);
            return area;
        }
    };

    TEST_F(QtNativePanelTest, is_a_frameless_tool_window_that_stays_on_top_and_never_takes_focus)
    {
        auto p = panel();
        // The window handle is read before the panel is first shown, so the native window has to
        // exist from construction on.
        Qt::WindowFlags const flags = p->widget()->windowHandle()->flags();
        for (auto flag : { Qt::Tool, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::WindowDoesNotAcceptFocus })
            EXPECT_TRUE(flags.testFlag(flag)) << flag;
        EXPECT_TRUE(p->widget()->testAttribute(Qt::WA_TranslucentBackground));
        EXPECT_NE(p->window_number(), 0u);

        EXPECT_FALSE(p->is_visible());
        p->order_front();
        EXPECT_TRUE(p->is_visible());
        EXPECT_NE(QGuiApplication::focusWindow(), p->widget()->windowHandle());
        EXPECT_EQ(QApplication::activeWindow(), nullptr);
        p->order_out();
        EXPECT_FALSE(p->is_visible());
    }

    TEST_F(QtNativePanelTest, is_placed_by_appkit_coordinates)
    {
        auto p = panel({ 100, 300, 120, 120 });
        // The top edge is at 300 + 120 = 420 above the bottom, which Qt counts from the top as the
        // screen height minus 420.
        EXPECT_EQ(p->widget()->geometry(), QRect(100, int(primary_height()) - 420, 120, 120));
        EXPECT_EQ(p->frame(), (Rect { 100, 300, 120, 120 }));

        // The top-left corner is the panel's top edge in AppKit terms; the window gets whole points, the frame keeps
        // fractions so that small steps add up.
        p->set_frame_top_left({ 10.25, 500.75 });
        // The bottom edge is 500.75 - 120 = 380.75. On a screen 800 high the window's top would be
        // 299.25 and lands on 299, which is 800 - 501.
        EXPECT_EQ(p->frame(), (Rect { 10.25, 380.75, 120, 120 }));
        EXPECT_EQ(p->widget()->geometry(), QRect(10, int(primary_height()) - 501, 120, 120));

        p->set_frame({ 0, 0, 1440, 16 });
        EXPECT_EQ(p->widget()->geometry(), QRect(0, int(primary_height()) - 16, 1440, 16));

        // One bad coordinate is enough to refuse the whole corner: the valid y of 10 is not taken
        // over either.
        p->set_frame_top_left({ std::numeric_limits<double>::quiet_NaN(), 10 });
        EXPECT_EQ(p->frame(), (Rect { 0, 0, 1440, 16 })) << "a corner that is not a number is refused";
    }

    TEST_F(QtNativePanelTest, draws_an_image_one_to_one_and_centred_or_stretched)
    {
        auto p = panel({ 0, 0, 120, 120 });
        p->set_image(solid(60, 40, RED), ImageScaling::None);
        QImage image = shown(*p);
        // Centring leaves (120 - 60) / 2 = 30 points at each side and (120 - 40) / 2 = 40 above
        // and below.
        EXPECT_EQ(painted_area(image), QRect(30, 40, 60, 40));
        EXPECT_EQ(image.pixel(60, 60), RED);

        p->set_image(solid(60, 40, BLUE), ImageScaling::AxesIndependently);
        image = shown(*p);
        // Each axis is scaled by its own factor, 2 across and 3 down, so the picture fills the
        // panel without keeping its proportions.
        EXPECT_EQ(painted_area(image), QRect(0, 0, 120, 120));
        EXPECT_EQ(image.pixel(119, 119), BLUE);

        // The same pixels when the image is exactly the panel's size.
        p->set_image(solid(120, 120, RED), ImageScaling::None);
        EXPECT_EQ(painted_area(shown(*p)), QRect(0, 0, 120, 120));
    }

    TEST_F(QtNativePanelTest, takes_the_shape_of_what_it_draws)
    {
        // Two regions are the same when no point lies in just one of them; how each is cut into
        // rectangles does not matter here.
        auto same = [](QRegion const& a, QRegion const& b) { return a.xored(b).isEmpty(); };
        auto p = panel({ 0, 0, 120, 120 });
        EXPECT_TRUE(same(p->shape(), QRegion(0, 0, 1, 1))) << "nothing drawn yet: one transparent point";

        p->set_image(solid(60, 40, RED), ImageScaling::None);
        EXPECT_TRUE(same(p->shape(), QRegion(30, 40, 60, 40)));
        EXPECT_EQ(p->shape().rectCount(), 1) << "equal rows make one rectangle";

        // A faint pixel still counts; a fully transparent one does not.
        RgbaFrame two_dots = solid(3, 1, CLEAR);
        // Bytes 3 and 11 are the alphas of the first and third pixel; the middle one stays at 0.
        // Stretched over 120 points each pixel becomes 40 wide, which leaves a hole from x 40 to
        // 79.
        two_dots.rgba[3] = 1;
        two_dots.rgba[11] = 255;
        p->set_image(two_dots, ImageScaling::AxesIndependently);
        EXPECT_TRUE(same(p->shape(), QRegion(0, 0, 40, 120) + QRegion(80, 0, 40, 120)));

        RgbaFrame diagonal = solid(2, 2, CLEAR);
        // Bytes 3 and 15 are the alphas of pixels (0, 0) and (1, 1). The 2 by 2 image is centred
        // at (120 - 2) / 2 = 59, so they land on (59, 59) and (60, 60).
        diagonal.rgba[3] = diagonal.rgba[15] = 255;
        p->set_image(diagonal, ImageScaling::None);
        EXPECT_TRUE(same(p->shape(), QRegion(59, 59, 1, 1) + QRegion(60, 60, 1, 1)));

        p->set_image(solid(120, 120, RED), ImageScaling::None);
        // The image is still set, but at alpha 0 nothing of it shows, so the shape falls back to
        // the single point of an empty panel.
        p->set_alpha(0);
        EXPECT_TRUE(same(p->shape(), QRegion(0, 0, 1, 1)));
    }

    // A pet over its soft shadow (black at 22 %) at the pet's opacity: a body pixel, a shadow pixel and nothing.
    RgbaFrame pet_over_shadow(double opacity)
    {
        RgbaFrame frame = solid(3, 1, CLEAR);
        // At opacity 0.4 the body's alpha is 102 and the shadow's is 22 (56 * 0.4 = 22.4,
        // rounded).
        uint8_t const body[4] = { 240, 90, 60, uint8_t(std::lround(255 * opacity)) };
        uint8_t const shadow[4] = { 0, 0, 0, uint8_t(std::lround(56 * opacity)) };
        // The body fills bytes 0 to 3 and the shadow bytes 4 to 7; the third pixel stays clear.
        std::copy(body, body + 4, frame.rgba.begin());
        std::copy(shadow, shadow + 4, frame.rgba.begin() + 4);
        return frame;
    }

    // Going through premultiplied pixels may move a colour channel by one.
    bool close(QRgb a, QRgb b)
    {
        // Only the colours get this slack; alpha must match exactly.
        return std::abs(qRed(a) - qRed(b)) <= 1 && std::abs(qGreen(a) - qGreen(b)) <= 1
            && std::abs(qBlue(a) - qBlue(b)) <= 1 && qAlpha(a) == qAlpha(b);
    }

    // A plain TEST without the panel fixture, as the function works on a QImage alone. At full
    // opacity alpha 255 stays and 56 goes; at 0.4 alpha 102 stays and 22 goes.
    TEST(SolidWithoutCompositor, keeps_pixels_half_as_opaque_as_the_body_solid_and_drops_the_rest)
    {
        struct Case {
            char const* what;
            double opacity;
        };
        for (Case const c : { Case { "a pet at full opacity", 1.0 }, Case { "a pet faded to 40 %", 0.4 } }) {
            auto image = image_from_frame(pet_over_shadow(c.opacity));
            ASSERT_TRUE(image) << c.what;
            QImage const solid = solid_without_compositor(*image);
            EXPECT_TRUE(close(solid.pixel(0, 0), qRgba(240, 90, 60, 255))) << c.what << ": the body in its colour";
            EXPECT_EQ(qAlpha(solid.pixel(1, 0)), 0) << c.what << ": the shadow is left out";
            EXPECT_EQ(qAlpha(solid.pixel(2, 0)), 0) << c.what;
        }
        // The lawn's grass is translucent all over: it shows solid.
        auto grass = image_from_frame(solid(2, 1, qRgba(78, 159, 76, 178)));
        // With the same alpha of 178 everywhere, no pixel is fainter than the rest, so all of them
        // stay and only their alpha rises to 255.
        EXPECT_TRUE(close(solid_without_compositor(*grass).pixel(1, 0), qRgba(78, 159, 76, 255)));
    }

    // The desktop pet's own frames at every opacity the settings offer, with the countdown over the pet: the pet
    // and every countdown dot show solid, the pet's shadow goes.
    TEST(SolidWithoutCompositor, shows_the_pet_and_its_countdown_at_every_pet_opacity)
    {
        using namespace window;
        auto const render = [](std::optional<std::string_view> text, uint32_t opacity) {
            return desktop_pet::render_desktop_pet_frame(
                settings::PetSpecies::Fox, pet::PetBehavior::Idle, 0, text, settings::PixelTheme::Tomato, opacity);
        };
        // The two frames at full opacity serve as maps. In the one without text, alpha 255 marks
        // the pet's body and anything lower but not 0 its shadow; the one with text then shows
        // where the countdown adds pixels.
        RgbaFrame const pet_only = render(std::nullopt, 100);
        RgbaFrame const with_text = render("25:00", 100);
        auto const alpha = [](RgbaFrame const& frame, size_t pixel) { return frame.rgba[pixel * 4 + 3]; };

        // 20 percent of 255 is 51, less than the 56 pet_over_shadow() gives a shadow at full
        // opacity, so one fixed alpha could not part body from shadow over this range. 49 and 50
        // lie on either side of one half.
        for (uint32_t const opacity : { 20u, 35u, 49u, 50u, 100u }) {
            auto const image = image_from_frame(render("25:00", opacity));
            ASSERT_TRUE(image);
            QImage const solid = solid_without_compositor(*image);
            int body = 0, body_shown = 0, dots = 0, dots_shown = 0, shadow_shown = 0;
            // One index runs through the solid image and both maps, so the three renders must have
            // the same size. It becomes x by the remainder and y by the quotient of the width.
            for (size_t i = 0; i < size_t(solid.width()) * size_t(solid.height()); ++i) {
                int const shown = qAlpha(solid.pixel(int(i % solid.width()), int(i / solid.width())));
                EXPECT_TRUE(shown == 0 || shown == 255) << "nothing half-transparent at opacity " << opacity;
                // The order of the cases matters: a countdown dot counts as a dot only where the
                // pet's own frame is empty. A dot over the shadow would be counted as shadow and,
                // once shown, fail the last check.
                if (alpha(pet_only, i) == 255) {
                    ++body;
                    body_shown += shown == 255;
                } else if (alpha(pet_only, i) > 0) {
                    shadow_shown += shown != 0;
                } else if (alpha(with_text, i) > 0) {
                    ++dots;
                    dots_shown += shown == 255;
                }
            }
            // Without these two checks a blank render would pass, since 0 shown of 0 is also
            // equal.
            ASSERT_GT(body, 0);
            ASSERT_GT(dots, 0);
            EXPECT_EQ(body_shown, body) << "the pet at opacity " << opacity;
            EXPECT_EQ(dots_shown, dots) << "the countdown at opacity " << opacity;
            EXPECT_EQ(shadow_shown, 0) << "the shadow at opacity " << opacity;
        }
    }

    TEST_F(QtNativePanelTest, without_a_compositor_draws_no_translucent_pixel_and_follows_one_that_starts_or_stops)
    {
        auto same = [](QRegion const& a, QRegion const& b) { return a.xored(b).isEmpty(); };
        // The panel has exactly the size of the test image, so image pixel x is also panel pixel
        // x.
        auto p = panel({ 0, 0, 3, 1 });
        p->set_image(pet_over_shadow(1.0), ImageScaling::None);
        ASSERT_TRUE(Compositing::current().active()) << "off X11 the panels keep their translucent look";
        EXPECT_TRUE(same(p->shape(), QRegion(0, 0, 2, 1)));
        EXPECT_EQ(qAlpha(shown(*p).pixel(1, 0)), 56);

        // No new image is set after the switch: the panel has to redraw and reshape itself from
        // the one it holds.
        Compositing::current().set_active(false);
        EXPECT_TRUE(same(p->shape(), QRegion(0, 0, 1, 1))) << "the shadow leaves the shape";
        EXPECT_TRUE(close(shown(*p).pixel(0, 0), qRgba(240, 90, 60, 255)));
        EXPECT_EQ(qAlpha(shown(*p).pixel(1, 0)), 0);
        // A new image while no compositor runs is drawn the same way.
        p->set_image(pet_over_shadow(0.4), ImageScaling::None);
        EXPECT_TRUE(close(shown(*p).pixel(0, 0), qRgba(240, 90, 60, 255)));

        // The state is shared by the whole process, so turning it back on also leaves it as the
        // next test expects it.
        Compositing::current().set_active(true);
        EXPECT_TRUE(same(p->shape(), QRegion(0, 0, 2, 1))) << "a compositor that starts brings the shadow back";
        // 102 is 255 * 0.4, the alpha of the image set while no compositor ran. The panel must
        // therefore keep the original pixels and not just their solid version.
        EXPECT_EQ(qAlpha(shown(*p).pixel(0, 0)), 102);
    }

    TEST_F(QtNativePanelTest, draws_the_image_in_its_content_frame_counted_from_the_bottom_left)
    {
        auto p = panel({ 0, 0, 120, 120 });
        p->set_image(solid(60, 40, RED), ImageScaling::None);
        p->set_content_frame({ 10, 20, 60, 40 });
        // The area's top edge is 20 + 40 = 60 above the bottom, so in the grabbed image it starts
        // at 120 - 60 = 60.
        EXPECT_EQ(painted_area(shown(*p)), QRect(10, 60, 60, 40));

        // An image larger than its area is centred and clipped to it.
        p->set_image(solid(100, 100, RED), ImageScaling::None);
        EXPECT_EQ(painted_area(shown(*p)), QRect(10, 60, 60, 40));
    }

    TEST_F(QtNativePanelTest, keeps_its_image_when_a_frame_has_the_wrong_number_of_bytes)
    {
        auto p = panel({ 0, 0, 120, 120 });
        p->set_image(solid(120, 120, RED), ImageScaling::None);
        RgbaFrame broken = solid(120, 120, BLUE);
        // 120 * 120 * 4 is 57600 bytes; one fewer makes the frame invalid, and the red image must
        // survive it.
        broken.rgba.pop_back();
        p->set_image(broken, ImageScaling::None);
        EXPECT_EQ(shown(*p).pixel(60, 60), RED);

        EXPECT_FALSE(image_from_frame(broken));
        // 2^31 * 2 pixels is 2^32, which wraps to 0 in 32 bits and would then match the empty byte
        // vector. The count has to be checked in a way that notices this.
        EXPECT_FALSE(image_from_frame({ 1u << 31, 2, {} })) << "a size whose byte count overflows";
        EXPECT_TRUE(image_from_frame({ 0, 0, {} })->isNull()) << "an empty frame is an empty image";
        // The resulting image is premultiplied: white at alpha 128 is stored as 255 * 128 / 255 =
        // 128 in every channel.
        EXPECT_EQ(image_from_frame(solid(1, 1, qRgba(255, 255, 255, 128)))->pixel(0, 0), qRgba(128, 128, 128, 128))
            << "frames are straight alpha";
    }

    TEST_F(QtNativePanelTest, alpha_fades_everything_the_panel_draws)
    {
        auto p = panel({ 0, 0, 120, 120 });
        p->set_image(solid(120, 120, RED), ImageScaling::None);
        p->set_alpha(0.22);
        // 0.22 * 255 is 56.1; the tolerance leaves room for rounding on the way through the
        // painter.
        EXPECT_NEAR(qAlpha(shown(*p).pixel(60, 60)), 0.22 * 255, 1.5);
        // Values above 1 are clamped to 1.
        p->set_alpha(7);
        EXPECT_EQ(p->alpha(), 1.0);
    }

    // The pet orders itself front on every frame, the lawn and its pet one after the other; only a panel that shows
    // or a change in the order on screen restacks them, since each restack would cover the menus and tooltips that
    // opened above them.
    TEST_F(QtNativePanelTest, restacks_when_a_panel_shows_or_the_order_changes_never_on_a_frame)
    {
        PanelConfig config;
        config.content_rect = { 100, 300, 120, 120 };
        auto pet = std::make_unique<QtNativePanel>(config);
        auto lawn = std::make_unique<QtNativePanel>(config);
        // Changed after the pet and the lawn were made, so those two share the default level and
        // just the bubble gets 101.
        config.level = 101;
        auto bubble = std::make_unique<QtNativePanel>(config);
        QCoreApplication::processEvents();
        // The counter belongs to the class and runs on across panels, so the test remembers a
        // starting value and looks at differences.
        uint64_t last = QtNativePanel::restack_count();
        // How often the panels were restacked since the last look, once the step that ordered them is done.
        auto const restacks = [&] {
            // Restacking waits for the event loop, which lets several calls in one step end in a
            // single restack. Reading the counter before this would miss it.
            QCoreApplication::processEvents();
            uint64_t const now = QtNativePanel::restack_count();
            // exchange() stores the new count and returns the old one, so each call covers just
            // the time since the previous call.
            return now - std::exchange(last, now);
        };

        pet->order_front();
        EXPECT_EQ(restacks(), 1u) << "the pet shows";
        for (int frame = 0; frame < 100; ++frame) {
            pet->set_image(solid(120, 120, frame % 2 ? RED : BLUE), ImageScaling::None);
            pet->set_frame_top_left({ 100.0 + frame, 420 });
            pet->order_front();
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(restacks(), 0u) << "a hundred frames";

        bubble->order_front();
        EXPECT_EQ(restacks(), 1u) << "the bubble shows";
        pet->order_front();
        EXPECT_EQ(restacks(), 0u) << "the pet is at the front of its level, below the bubble's";
        bubble->order_out();
        bubble->order_front();
        // Hiding and showing within one step still costs one restack, not two.
        EXPECT_EQ(restacks(), 1u) << "the bubble shows again";

        lawn->order_front();
        pet->order_front();
        EXPECT_EQ(restacks(), 1u) << "the lawn shows under the pet";
        // Within each step the lawn goes above the pet for a moment and the pet then goes back on
        // top. Only the order at the end of the step may count, or each frame would restack.
        for (int frame = 0; frame < 100; ++frame) {
            lawn->order_front();
            pet->order_front();
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(restacks(), 0u) << "a hundred frames of the lawn and its pet";
        lawn->order_front();
        EXPECT_EQ(restacks(), 1u) << "the lawn alone ordered front goes above the pet";

        lawn->set_level(20);
        EXPECT_EQ(restacks(), 1u) << "a lower level puts it back below the pet";
        // From 20 to 10 the lawn stays below the pet and the bubble, so the level changes but the
        // order does not.
        lawn->set_level(10);
        EXPECT_EQ(restacks(), 0u) << "a lower level still leaves the order as it was";
    }

    // Mouse events go through the window as the windowing system delivers them.
    class QtNativePanelMouseTest : public QtNativePanelTest {
    protected:
        void SetUp() override
        {
            m_panel = panel({ 100, 300, 120, 120 });
            // The opaque image gives the panel its full 120 by 120 shape.
            m_panel->set_image(solid(120, 120, RED), ImageScaling::None);
            // Stores each event as it arrives; the tests below compare this list with the input
            // they sent.
            m_panel->on_mouse([this](NativeMouseEvent const& event) { events.push_back(event); });
            m_panel->order_front();
        }
        QWindow* window() const { return m_panel->widget()->windowHandle(); }

        std::unique_ptr<QtNativePanel> m_panel;
        std::vector<NativeMouseEvent> events;
    };

    TEST_F(QtNativePanelMouseTest, delivers_left_presses_drags_and_releases_in_appkit_coordinates)
    {
        QTest::mousePress(window(), Qt::LeftButton, {}, QPoint(30, 40));
        QTest::mouseMove(window(), QPoint(40, 35));
        QTest::mouseRelease(window(), Qt::LeftButton, {}, QPoint(40, 35));

        ASSERT_EQ(events.size(), 3u);
        EXPECT_EQ(events[0].kind, NativeMouseEventKind::Down);
        // The window is 120 high, so 40 from the top is 80 from the bottom. Adding the panel's
        // corner (100, 300) gives the screen location (130, 380) checked next.
        EXPECT_EQ(events[0].location_in_window, (Point { 30, 80 }));
        EXPECT_EQ(events[0].location, (Point { 130, 380 }));
        EXPECT_EQ(events[1].kind, NativeMouseEventKind::Dragged);
        EXPECT_EQ(events[1].location_in_window, (Point { 40, 85 }));
        EXPECT_EQ(events[2].kind, NativeMouseEventKind::Up);
        EXPECT_EQ(events[2].location, (Point { 140, 385 }));
    }

    TEST_F(QtNativePanelMouseTest, location_in_window_follows_a_panel_moved_during_the_drag)
    {
        QTest::mousePress(window(), Qt::LeftButton, {}, QPoint(30, 40));
        // The handler moves the panel by 10 points right; the pointer then sits where it was grabbed.
        m_panel->set_frame_top_left({ 110, 420 });
        QTest::mouseMove(window(), QPoint(30, 40));
        QTest::mouseRelease(window(), Qt::LeftButton, {}, QPoint(30, 40));
        ASSERT_EQ(events.size(), 3u);
        // The panel's corner is now (110, 300), so the same spot in the window is 110 + 30 = 140
        // on screen. The location in the window equals the one at the press, which keeps a drag
        // from drifting.
        EXPECT_EQ(events[1].location, (Point { 140, 380 }));
        EXPECT_EQ(events[1].location_in_window, (Point { 30, 80 }));
    }

    TEST_F(QtNativePanelMouseTest, ignores_other_buttons_and_counts_a_double_click_as_two_presses)
    {
        QTest::mouseClick(window(), Qt::RightButton, {}, QPoint(30, 40));
        QTest::mouseClick(window(), Qt::MiddleButton, {}, QPoint(30, 40));
        EXPECT_TRUE(events.empty());

        // Qt reports the second press of a double click as its own event type; the panel has to
        // pass it on as another Down or the second click would lose its press.
        QTest::mouseDClick(window(), Qt::LeftButton, {}, QPoint(30, 40));
        std::vector<NativeMouseEventKind> kinds;
        for (auto const& event : events)
            kinds.push_back(event.kind);
        EXPECT_EQ(kinds,
            (std::vector { NativeMouseEventKind::Down, NativeMouseEventKind::Up, NativeMouseEventKind::Down,
                NativeMouseEventKind::Up }));
    }

    TEST_F(QtNativePanelMouseTest, a_click_through_panel_lets_every_mouse_event_pass)
    {
        m_panel->set_ignores_mouse_events(true);
        EXPECT_TRUE(window()->flags().testFlag(Qt::WindowTransparentForInput));
        EXPECT_TRUE(m_panel->is_visible()) << "changing the input flag must not hide the window";
        QTest::mouseClick(window(), Qt::LeftButton, {}, QPoint(30, 40));
        EXPECT_TRUE(events.empty());

        m_panel->set_ignores_mouse_events(false);
        EXPECT_FALSE(window()->flags().testFlag(Qt::WindowTransparentForInput));
        QTest::mouseClick(window(), Qt::LeftButton, {}, QPoint(30, 40));
        // The two events are the Down and the Up of one click, so the handler set before the flag
        // changed is still in place.
        EXPECT_EQ(events.size(), 2u);

        // Here the flag comes from the config, so it must be applied at construction and not just
        // by the setter.
        auto lawn = panel({ 0, 0, 1440, 16 }, true);
        EXPECT_TRUE(lawn->widget()->windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
        EXPECT_TRUE(lawn->ignores_mouse_events());
    }

    TEST_F(QtNativePanelMouseTest, a_handler_may_drop_the_panel)
    {
        // The reset destroys the panel in the middle of its own mouse delivery, so that code must
        // not touch the panel once the handler has returned.
        m_panel->on_mouse([this](NativeMouseEvent const&) { m_panel.reset(); });
        QTest::mousePress(window(), Qt::LeftButton, {}, QPoint(30, 40));
        EXPECT_EQ(m_panel, nullptr);
    }

    class QtNativeButtonTest : public QtNativePanelMouseTest {
    protected:
        void SetUp() override
        {
            // The base creates m_panel and must run first. The button set below then takes the
            // place of the base's image, on a panel resized to the pictures' 190 by 64.
            QtNativePanelMouseTest::SetUp();
            m_panel->set_frame({ 100, 300, 190, 64 });
            NativeButton button;
            button.image = solid(190, 64, RED);
            button.pressed_image = solid(190, 64, BLUE);
            m_panel->set_button(button, [this] { ++presses; });
        }
        // Reads the pixel at (5, 5); each picture is a single colour, so any pixel tells which of
        // the two is showing.
        QRgb centre() const { return shown(*m_panel).pixel(5, 5); }

        int presses { 0 };
    };

    TEST_F(QtNativeButtonTest, shows_the_pressed_picture_while_held_and_acts_on_release)
    {
        EXPECT_EQ(centre(), RED);
        QTest::mousePress(window(), Qt::LeftButton, {}, QPoint(20, 20));
        EXPECT_EQ(centre(), BLUE);
        // Holding the button changes the picture only; the action waits for the release.
        EXPECT_EQ(presses, 0);
        QTest::mouseRelease(window(), Qt::LeftButton, {}, QPoint(20, 20));
        EXPECT_EQ(centre(), RED);
        EXPECT_EQ(presses, 1);
    }

    TEST_F(QtNativeButtonTest, a_press_released_off_the_button_does_nothing)
    {
        QTest::mousePress(window(), Qt::LeftButton, {}, QPoint(20, 20));
        // x 300 lies beyond the 190-point width. The picture goes back to normal as soon as the
        // pointer leaves, before the release.
        QTest::mouseMove(window(), QPoint(300, 20));
        EXPECT_EQ(centre(), RED);
        QTest::mouseRelease(window(), Qt::LeftButton, {}, QPoint(300, 20));
        EXPECT_EQ(presses, 0);

        QTest::mouseClick(window(), Qt::RightButton, {}, QPoint(20, 20));
        EXPECT_EQ(presses, 0);
    }

    TEST_F(QtNativeButtonTest, draws_its_title_centred_and_raised_by_the_baseline_offset)
    {
        NativeButton button;
        // Both pictures are transparent, so the painted area is that of the title alone.
        button.image = solid(190, 64, CLEAR);
        button.pressed_image = solid(190, 64, CLEAR);
        button.title = "START FOCUS";
        button.title_color = { 0.176, 0.11, 0.09, 1 };
        m_panel->set_button(button, [] {});
        QRect const level = painted_area(shown(*m_panel));
        ASSERT_FALSE(level.isEmpty());
        EXPECT_LT(level.height(), 20) << "13-point text";
        // The middle of a 190 by 64 panel is (95, 32); the tolerances allow for the uneven outline
        // of the letters.
        EXPECT_NEAR(level.center().x(), 95, 2);
        EXPECT_NEAR(level.center().y(), 32, 3);

        button.title_baseline_offset = 6;
        m_panel->set_button(button, [] {});
        // A positive offset raises the text, which is a smaller y in the grabbed image. The
        // title's size and its x must not change.
        EXPECT_EQ(painted_area(shown(*m_panel)), level.translated(0, -6));

        m_panel->set_image(solid(190, 64, RED), ImageScaling::None);
        QTest::mouseClick(window(), Qt::LeftButton, {}, QPoint(20, 20));
        EXPECT_EQ(presses, 0) << "an image ends button mode";
    }

} // namespace
} // namespace tindrel::framework
