#include "framework/appkit_coordinates.h"
#include "framework/paths.h"

#include <gtest/gtest.h>

namespace tindrel::framework {
namespace {

TEST(Paths, xdg_base_directories)
{
    EXPECT_EQ(*xdg_base_dir("/x/data", "/home/u", ".local/share"), "/x/data");
    EXPECT_EQ(*xdg_base_dir(nullptr, "/home/u", ".local/share"), "/home/u/.local/share");
    EXPECT_EQ(*xdg_base_dir("", "/home/u", ".config"), "/home/u/.config");
    EXPECT_EQ(*xdg_base_dir("relative/dir", "/home/u", ".config"), "/home/u/.config") << "relative values are ignored";
    EXPECT_FALSE(xdg_base_dir(nullptr, nullptr, ".config"));
    EXPECT_FALSE(xdg_base_dir(nullptr, "", ".config"));
}

TEST(Coordinates, top_down_and_appkit_meet_at_the_primary_displays_bottom_left)
{
    Rect const primary { 0, 0, 1440, 900 };
    EXPECT_EQ(appkit_from_top_down(Point { 0, 900 }, primary), (Point { 0, 0 }));
    EXPECT_EQ(appkit_from_top_down(Point { 100, 0 }, primary), (Point { 100, 900 }));
    EXPECT_EQ(appkit_from_top_down(Rect { 0, 25, 1440, 875 }, primary), (Rect { 0, 0, 1440, 875 }));
    // A second display to the right, taller and reaching higher than the primary one.
    EXPECT_EQ(appkit_from_top_down(Rect { 1440, -180, 1920, 1080 }, primary), (Rect { 1440, 0, 1920, 1080 }));

    // A primary display that the windowing system placed away from the origin.
    Rect const shifted { 1920, 100, 1440, 900 };
    EXPECT_EQ(appkit_from_top_down(Rect { 1920, 100, 1440, 900 }, shifted), (Rect { 0, 0, 1440, 900 }));
    for (Point p : { Point { 0, 0 }, Point { 2500.5, 333 }, Point { -10, 2000 } })
        EXPECT_EQ(top_down_from_appkit(appkit_from_top_down(p, shifted), shifted), p);
}

} // namespace
} // namespace tindrel::framework
