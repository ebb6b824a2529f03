/*
 * Checks where a small window is placed at the top of a screen, under the notch if there is one.
 * One function computes the geometry from a screen's measurements; another takes the screen from
 * the desktop first and answers with a fixed geometry when it can't. The auxiliary areas have y
 * growing upwards, whereas the window's y counts down from the top, so 950 and 31 both lie near
 * the top edge of the 982-point screen.
 */
#include "os/notch.h"

#include "support/fake_desktop.h"

#include <gtest/gtest.h>

#include <limits>

namespace tindrel::os {
namespace {

using testing::FakeDesktop;

// A 1512 x 982 screen whose menu-bar band is 32 points high, with a notch 200 points wide.
Screen notched_screen()
{
    Screen screen = FakeDesktop::screen({ 0, 0, 1512, 982 }, { 0, 0, 1512, 950 });
    screen.safe_area_insets = { 32, 0, 0, 0 };
    // The left area ends at 656 and the right one starts at 856, which leaves 200 points for the
    // notch.
    screen.auxiliary_top_left_area = { 0, 950, 656, 32 };
    screen.auxiliary_top_right_area = { 856, 950, 656, 32 };
    return screen;
}

TEST(NotchGeometry, notch_between_the_auxiliary_areas_places_the_window_under_it)
{
    auto geometry = notch_geometry_of(notched_screen());
    EXPECT_TRUE(geometry.has_notch);
    // The 32-point inset less one point of overlap gives y 31. The height grows by that point from
    // 64 to 65, so the lower edge stays at 96.
    EXPECT_EQ(geometry.window_frame, (Rect { 656, 31, 200, 65 }));
    EXPECT_EQ(geometry.fallback_reason, std::nullopt);
    EXPECT_EQ(geometry.screen_frame, (Rect { 0, 0, 1512, 982 }));
    EXPECT_EQ(geometry.visible_frame, (Rect { 0, 0, 1512, 950 }));
    EXPECT_EQ(geometry.safe_area_insets, (EdgeInsets { 32, 0, 0, 0 }));
}

TEST(NotchGeometry, window_y_counts_from_the_screen_frame)
{
    Screen screen = notched_screen();
    screen.frame.x = 100;
    screen.frame.y = 40;
    // Moved along with the frame: 950 + 40 is 990, and 856 + 100 is 956.
    screen.auxiliary_top_left_area = { 100, 990, 656, 32 };
    screen.auxiliary_top_right_area = { 956, 990, 656, 32 };
    EXPECT_EQ(notch_geometry_of(screen).window_frame, (Rect { 756, 40 + 31, 200, 65 }));
}

TEST(NotchGeometry, inset_without_auxiliary_areas_centres_the_default_width)
{
    Screen screen = FakeDesktop::screen({ 10, 0, 1440, 900 }, { 10, 0, 1440, 868 });
    screen.safe_area_insets = { 32, 0, 0, 0 };
    auto geometry = notch_geometry_of(screen);
    EXPECT_TRUE(geometry.has_notch);
    EXPECT_EQ(geometry.window_frame, (Rect { 10 + (1440 - 240) / 2.0, 31, 240, 65 }));
    EXPECT_EQ(geometry.fallback_reason, std::nullopt);
}

TEST(NotchGeometry, unusable_measurements_fall_back_to_the_centred_estimate)
{
    struct Case {
        char const* name;
        Rect left_area;
        Rect right_area;
    };
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const inf = std::numeric_limits<double>::infinity();
    // The inset still proves a notch in these cases; only x and the width come from the estimate,
    // with (1512 - 240) / 2 giving 636. The overlapping areas would leave a gap of 700 - 800, or
    // -100 points, and areas at y 982 begin right at the upper edge of the screen, so they lie
    // outside it.
    Case const cases[] = {
        { "areas overlap", { 0, 950, 800, 32 }, { 700, 950, 812, 32 } },
        { "gap as wide as the screen", { -10, 950, 10, 32 }, { 1512, 950, 10, 32 } },
        { "areas below the screen", { 0, -5, 656, 32 }, { 856, -5, 656, 32 } },
        { "areas above the screen top", { 0, 982, 656, 32 }, { 856, 990, 656, 32 } },
        { "not a number", { nan, 950, 656, 32 }, { 856, 950, 656, 32 } },
        { "infinite", { 0, 950, 656, 32 }, { inf, 950, 656, 32 } },
    };
    for (auto const& c : cases) {
        Screen screen = notched_screen();
        screen.auxiliary_top_left_area = c.left_area;
        screen.auxiliary_top_right_area = c.right_area;
        auto geometry = notch_geometry_of(screen);
        EXPECT_TRUE(geometry.has_notch) << c.name;
        EXPECT_EQ(geometry.window_frame, (Rect { 636, 31, 240, 65 })) << c.name;
    }
}

TEST(NotchGeometry, screen_without_top_inset_has_no_notch)
{
    // The visible frame is 25 points shorter than the screen, yet y stays 0: that difference is
    // not taken as a band.
    auto geometry = notch_geometry_of(FakeDesktop::screen({ 0, 0, 1440, 900 }, { 0, 0, 1440, 875 }));
    EXPECT_FALSE(geometry.has_notch);
    EXPECT_EQ(geometry.window_frame, (Rect { 600, 0, 240, 64 }));
    EXPECT_EQ(geometry.fallback_reason, "safe-area-top-not-detected");

    // The measured band still places the frame when the inset is missing.
    Screen screen = notched_screen();
    // Without an inset there is no overlap, so the window starts at the full 32 points and keeps
    // its plain height of 64.
    screen.safe_area_insets.top = 0;
    geometry = notch_geometry_of(screen);
    EXPECT_FALSE(geometry.has_notch);
    EXPECT_EQ(geometry.window_frame, (Rect { 656, 32, 200, 64 }));
}

TEST(NotchGeometry, screen_narrower_than_the_window_starts_at_its_left_edge)
{
    // Centred, the 240-point window would start at 300 + (200 - 240) / 2, or 280, left of the
    // screen.
    auto geometry = notch_geometry_of(FakeDesktop::screen({ 300, 0, 200, 150 }, { 300, 0, 200, 150 }));
    EXPECT_EQ(geometry.window_frame.x, 300);
    EXPECT_FALSE(geometry.has_notch);
}

TEST(NotchGeometry, tiny_inset_overlaps_the_band_by_less_than_a_point)
{
    Screen screen = FakeDesktop::screen({ 0, 0, 1440, 900 }, { 0, 0, 1440, 900 });
    screen.safe_area_insets.top = 0.5;
    // The overlap is limited to the inset: 0.5 - 0.5 leaves y 0, and the height is 64 + 0.5.
    EXPECT_EQ(notch_geometry_of(screen).window_frame, (Rect { 600, 0, 240, 64.5 }));
}

TEST(NotchGeometry, off_the_main_thread_or_without_a_screen_nothing_is_measured)
{
    NotchGeometry fixed;
    fixed.screen_frame = fixed.visible_frame = fixed.window_frame = { 0, 0, 240, 64 };
    fixed.fallback_reason = "screen-unavailable";

    FakeDesktop desktop;
    desktop.screen_list = { notched_screen() };
    // Shows that this desktop does yield a notch, so the fixed answers below come from the thread
    // flag and the empty list.
    EXPECT_TRUE(current_notch_geometry(desktop).has_notch);

    desktop.main_thread = false;
    EXPECT_EQ(current_notch_geometry(desktop), fixed);

    desktop.main_thread = true;
    desktop.screen_list.clear();
    EXPECT_EQ(current_notch_geometry(desktop), fixed);
}

TEST(NotchGeometry, json_keys_and_kinds)
{
    EXPECT_EQ(to_json(notch_geometry_of(notched_screen())).dump(),
        R"({"hasNotch":true,"screenFrame":{"x":0.0,"y":0.0,"width":1512.0,"height":982.0},)"
        R"("visibleFrame":{"x":0.0,"y":0.0,"width":1512.0,"height":950.0},)"
        R"("safeAreaInsets":{"top":32.0,"left":0.0,"bottom":0.0,"right":0.0},)"
        R"("windowFrame":{"x":656.0,"y":31.0,"width":200.0,"height":65.0},"fallbackReason":null})");
    EXPECT_EQ(to_json(screen_unavailable_notch_geometry())["fallbackReason"], "screen-unavailable");
}

} // namespace
} // namespace tindrel::os
