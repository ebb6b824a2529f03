/*
 * Checks the lawn picture and its geometry by comparing exact pixels, rectangles and offsets.
 * Small helpers turn a rendered frame into colours, so that one bottom strip can be spelled out
 * cell by cell and then serve as the reference for the other edges. The layout and offset tests
 * use y growing upward, while image rows count down from the top.
 */
#include "window/desktop_lawn/desktop_lawn_image.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace tindrel::window::desktop_lawn {
namespace {

using Rgba = std::array<uint8_t, 4>;

constexpr Rgba GROUND0 { 78, 159, 76, 178 };
constexpr Rgba GROUND1 { 111, 181, 87, 172 };
constexpr Rgba GROUND2 { 52, 139, 66, 170 };
constexpr Rgba GROUND3 { 88, 169, 79, 176 };
constexpr Rgba TUFT_A { 45, 139, 70, 174 };
constexpr Rgba TUFT_B { 92, 177, 88, 188 };
constexpr Rgba TUFT_C { 116, 190, 92, 168 };
constexpr Rgba NONE {};

Rgba pixel(RgbaFrame const& frame, uint32_t x, uint32_t y)
{
    // Four bytes per pixel, row after row. The size_t cast keeps the product out of 32-bit
    // arithmetic; x and y are not checked, so callers must stay inside the frame.
    auto const* p = frame.rgba.data() + (size_t(y) * frame.width + x) * 4;
    return { p[0], p[1], p[2], p[3] };
}

// The colour of each 4-pixel run of a row.
std::vector<Rgba> runs(RgbaFrame const& frame, uint32_t y)
{
    std::vector<Rgba> colors;
    // The width must be a multiple of 4, or the inner loop reads past the row's end. A 40-pixel
    // row gives 10 colours.
    for (uint32_t x = 0; x < frame.width; x += 4) {
        for (uint32_t i = 1; i < 4; ++i)
            EXPECT_EQ(pixel(frame, x + i, y), pixel(frame, x, y)) << x + i << "," << y;
        colors.push_back(pixel(frame, x, y));
    }
    return colors;
}

TEST(LawnTexture, an_empty_size_gives_one_pixel)
{
    RgbaFrame const frame = render_lawn_frame(0, 0, settings::LawnPosition::Bottom);
    EXPECT_EQ(frame.width, 1u);
    EXPECT_EQ(frame.height, 1u);
    EXPECT_EQ(frame.rgba.size(), 4u);
}

TEST(LawnTexture, bottom_strip_has_tufts_inside_and_ground_outside)
{
    RgbaFrame const frame = render_lawn_frame(40, 16, settings::LawnPosition::Bottom);
    EXPECT_EQ(runs(frame, 0), (std::vector<Rgba> { NONE, TUFT_B, NONE, NONE, NONE, NONE, TUFT_B, NONE, NONE, NONE }));
    EXPECT_EQ(
        runs(frame, 4), (std::vector<Rgba> { NONE, NONE, TUFT_C, NONE, TUFT_A, NONE, NONE, TUFT_C, NONE, TUFT_A }));
    EXPECT_EQ(runs(frame, 8),
        (std::vector<Rgba> {
            GROUND2, GROUND3, GROUND0, GROUND1, GROUND2, GROUND3, GROUND0, GROUND1, GROUND2, GROUND3 }));
    // The ground repeats every four cells and shifts by one per cell row: cell (c, r) has ground
    // number (c + r) mod 4, so row 12 (r = 3) starts with GROUND3.
    EXPECT_EQ(runs(frame, 12),
        (std::vector<Rgba> {
            GROUND3, GROUND0, GROUND1, GROUND2, GROUND3, GROUND0, GROUND1, GROUND2, GROUND3, GROUND0 }));
    // Clearing the low two bits gives the first row of the same cell: 7 becomes 4, 15 becomes 12.
    for (uint32_t y : { 1u, 2u, 3u, 5u, 7u, 9u, 15u })
        EXPECT_EQ(runs(frame, y), runs(frame, y & ~3u)) << y;
}

TEST(LawnTexture, every_edge_faces_the_screen_with_its_tufts)
{
    RgbaFrame const bottom = render_lawn_frame(40, 16, settings::LawnPosition::Bottom);
    RgbaFrame const top = render_lawn_frame(40, 16, settings::LawnPosition::Top);
    RgbaFrame const left = render_lawn_frame(16, 40, settings::LawnPosition::Left);
    RgbaFrame const right = render_lawn_frame(16, 40, settings::LawnPosition::Right);
    for (uint32_t depth = 0; depth < 16; ++depth)
        for (uint32_t along = 0; along < 40; ++along) {
            // Depth 0 is the bottom strip's top row, the side facing the screen. Top mirrors it,
            // right turns depth into columns, and left does so mirrored, hence 15 - depth.
            Rgba const expected = pixel(bottom, along, depth);
            ASSERT_EQ(pixel(top, along, 15 - depth), expected);
            ASSERT_EQ(pixel(right, depth, along), expected);
            ASSERT_EQ(pixel(left, 15 - depth, along), expected);
        }
}

TEST(LawnLayout, puts_the_strip_on_its_edge_and_moves_the_pet_along_it)
{
    // Progress is clamped to 0..1, with NaN taken as 0, and scales the free travel: bottom at 0.5
    // gives (1440 - 120) * 0.5 = 660, right at 0.5 gives 25 + (850 - 120) * 0.5 = 390.
    struct Case {
        settings::LawnPosition position;
        double progress;
        LawnLayout expected;
    } const cases[] = {
        { settings::LawnPosition::Bottom, 0.5, { { 0, 25, 1440, 16 }, { 660, 11, 120, 120 } } },
        { settings::LawnPosition::Bottom, -3, { { 0, 25, 1440, 16 }, { 0, 11, 120, 120 } } },
        { settings::LawnPosition::Bottom, std::nan(""), { { 0, 25, 1440, 16 }, { 0, 11, 120, 120 } } },
        { settings::LawnPosition::Top, 1, { { 0, 859, 1440, 16 }, { 1320, 755, 120, 120 } } },
        { settings::LawnPosition::Left, 0, { { 0, 25, 16, 850 }, { -20, 25, 120, 120 } } },
        { settings::LawnPosition::Left, 7, { { 0, 25, 16, 850 }, { -20, 755, 120, 120 } } },
        { settings::LawnPosition::Right, 0.5, { { 1424, 25, 16, 850 }, { 1340, 390, 120, 120 } } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(lawn_layout_for_pet(0, 25, 1440, 850, c.position, c.progress), c.expected)
            << int(c.position) << " at " << c.progress;
    // The travel would be 100 - 120 = -20, which must not push the pet left of the frame.
    EXPECT_EQ(lawn_layout_for_pet(0, 0, 100, 850, settings::LawnPosition::Bottom, 0.8).pet.x, 0) << "no room to travel";
}

TEST(LawnPetOffset, a_transparent_image_stays_put)
{
    RgbaFrame const empty { 120, 120, std::vector<uint8_t>(120 * 120 * 4, 0) };
    EXPECT_EQ(lawn_pet_image_offset(empty, settings::LawnPosition::Top, 0.5), (LawnPetOffset { 0, 0 }));
}

TEST(LawnPetOffset, moves_the_visible_pet_from_edge_to_edge)
{
    // Visible pixels in columns 10 to 99 and rows 30 to 109 of 120 x 120: 20 empty columns right, 10 rows below.
    RgbaFrame image { 120, 120, std::vector<uint8_t>(120 * 120 * 4, 0) };
    // Only the alpha byte is set, and only at the four corners of the visible box: alpha 1 already
    // counts as visible, even on black.
    for (uint32_t y : { 30u, 109u })
        for (uint32_t x : { 10u, 99u })
            image.rgba[(y * 120 + x) * 4 + 3] = 1;
    // Along the top, dx runs from -10 to 20, so 0.5 on a horizontal edge gives 5. On the sides dy
    // runs from -10 to 30. The top strip's 22 is the 30 empty rows above less 8.
    struct Case {
        settings::LawnPosition position;
        double progress;
        LawnPetOffset expected;
    } const cases[] = {
        { settings::LawnPosition::Top, 0, { -10, 22 } },
        { settings::LawnPosition::Top, 1, { 20, 22 } },
        { settings::LawnPosition::Bottom, 0.5, { 5, 0 } },
        { settings::LawnPosition::Left, 0, { -10, -10 } },
        { settings::LawnPosition::Left, 1, { -10, 30 } },
        { settings::LawnPosition::Right, 2, { 20, 30 } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(lawn_pet_image_offset(image, c.position, c.progress), c.expected)
            << int(c.position) << " at " << c.progress;

    // On a top strip a pet with less than 8 rows of room above does not rise.
    RgbaFrame high { 4, 4, std::vector<uint8_t>(4 * 4 * 4, 0) };
    // Byte 3 is the alpha of the top left pixel, so no row above is empty and 0 - 8 has to be held
    // at 0.
    high.rgba[3] = 255;
    EXPECT_EQ(lawn_pet_image_offset(high, settings::LawnPosition::Top, 0).dy, 0);
}

} // namespace
} // namespace tindrel::window::desktop_lawn
