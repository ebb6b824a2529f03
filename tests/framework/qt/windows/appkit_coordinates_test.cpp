/*
 * Checks the conversion between AppKit coordinates, where y grows upwards from the primary
 * display's bottom-left corner, and Qt's, where y grows downwards. Points are converted both ways,
 * rectangles by their edges.
 */
#include "framework/qt/windows/appkit_coordinates.h"

#include <gtest/gtest.h>

namespace tindrel::framework {
namespace {

    struct PointCase {
        char const* name;
        QRectF primary;
        Point appkit;
        QPointF qt;
    };

    TEST(AppKitCoordinates, points_flip_y_against_the_primary_display)
    {
        // Qt's y is the primary's top plus its height minus AppKit's y, and x is shifted by the
        // primary's left: in the last case 180 + 900 - 900 = 180 and 1920 + 0 = 1920.
        PointCase const cases[] = {
            { "bottom-left of the primary", { 0, 0, 1440, 900 }, { 0, 0 }, { 0, 900 } },
            { "top-left of the primary", { 0, 0, 1440, 900 }, { 0, 900 }, { 0, 0 } },
            { "inside", { 0, 0, 1440, 900 }, { 100, 800 }, { 100, 100 } },
            { "fractions stay", { 0, 0, 1440, 900 }, { 10.5, 20.25 }, { 10.5, 879.75 } },
            { "a display above the primary", { 0, 0, 1440, 900 }, { 200, 1000 }, { 200, -100 } },
            { "a display left of the primary", { 0, 0, 1440, 900 }, { -1280, 300 }, { -1280, 600 } },
            { "primary not at the origin", { 1920, 180, 1440, 900 }, { 0, 900 }, { 1920, 180 } },
        };
        for (auto const& c : cases) {
            AppKitCoordinates const coordinates(c.primary);
            EXPECT_EQ(coordinates.to_qt(c.appkit), c.qt) << c.name;
            EXPECT_EQ(coordinates.to_appkit(c.qt), c.appkit) << c.name;
        }
    }

    TEST(AppKitCoordinates, rects_keep_their_size_and_swap_bottom_for_top)
    {
        AppKitCoordinates const coordinates(QRectF(0, 0, 1440, 900));
        // A 120-point panel whose top edge is 96 points above the bottom of the screen.
        Rect const pet { 0, -24, 120, 120 };
        // The top edge is at -24 + 120 = 96, so Qt's y is 900 - 96 = 804.
        EXPECT_EQ(coordinates.to_qt(pet), QRectF(0, 804, 120, 120));
        EXPECT_EQ(coordinates.to_appkit(QRectF(0, 804, 120, 120)), pet);

        // A strip flush with the bottom edge: 900 - (0 + 16) = 884.
        Rect const strip { 0, 0, 1440, 16 };
        EXPECT_EQ(coordinates.to_qt(strip), QRectF(0, 884, 1440, 16));
    }

} // namespace
} // namespace tindrel::framework
