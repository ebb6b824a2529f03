/*
 * Computes what the lawn looks like and where it goes, without touching a panel or shared state.
 * One function paints the strip texture, one places the strip and the pet's panel on the screen,
 * and one shifts the pet's image inside that panel. The last two are meant to receive the same
 * position and progress, as their movements add up to the pet's visible path.
 */
#include "window/desktop_lawn/desktop_lawn_image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace tindrel::window::desktop_lawn {

namespace {

using LawnColor = std::array<uint8_t, 4>;

constexpr std::array<LawnColor, 4> GROUND { {
    { 78, 159, 76, 178 },
    { 111, 181, 87, 172 },
    { 52, 139, 66, 170 },
    { 88, 169, 79, 176 },
} };
constexpr LawnColor TUFT_A { 45, 139, 70, 174 };
constexpr LawnColor TUFT_B { 92, 177, 88, 188 };
constexpr LawnColor TUFT_C { 116, 190, 92, 168 };

// Progress outside 0..1 is held at the ends; a progress that is not a number counts as 0.
double clamp_progress(double progress) { return std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0); }

// Distance of the panel from the start of the edge. On an edge of 1440 at progress 0.5 it is 0.5 *
// (1440 - 120) = 660; an edge no longer than the panel gives 0 instead of a negative distance.
double along(double progress, double length)
{
    return length > LAWN_PET_PANEL_SIZE ? progress * (length - LAWN_PET_PANEL_SIZE) : 0.0;
}

// Works in cells of 4 x 4 pixels; adding the two cell numbers shifts the pattern by one cell per
// depth row, giving diagonals. Place 8 at depth 4 gives k = 2 + 1 = 3 and so TUFT_C, while place 8
// at depth 0 gives k = 2 and no colour. A nullptr means the pixel stays transparent.
LawnColor const* lawn_color(uint32_t depth, uint32_t place)
{
    uint32_t const k = place / 4 + depth / 4;
    if (depth >= 8)
        return &GROUND[k % 4];
    switch (k % 5) {
    case 0:
        return depth >= 4 ? &TUFT_A : nullptr;
    case 1:
        return depth < 4 ? &TUFT_B : nullptr;
    case 3:
        return depth >= 4 ? &TUFT_C : nullptr;
    default:
        return nullptr;
    }
}

} // namespace

RgbaFrame render_lawn_frame(uint32_t width, uint32_t height, settings::LawnPosition position)
{
    width = std::max<uint32_t>(width, 1);
    height = std::max<uint32_t>(height, 1);
    // Starts fully transparent, so pixels without a colour need no writing. The size is widened to
    // size_t first, as the product could overflow 32 bits.
    RgbaFrame canvas { width, height, std::vector<uint8_t>(size_t(width) * height * 4, 0) };
    for (uint32_t row = 0; row < height; ++row) {
        for (uint32_t column = 0; column < width; ++column) {
            // Depth counts from the strip's inner edge, the one facing the middle of the screen.
            uint32_t depth = 0;
            uint32_t place = column;
            switch (position) {
            case settings::LawnPosition::Top:
                depth = height - 1 - row;
                break;
            case settings::LawnPosition::Bottom:
                depth = row;
                break;
            case settings::LawnPosition::Left:
                depth = width - 1 - column;
                place = row;
                break;
            case settings::LawnPosition::Right:
                depth = column;
                place = row;
                break;
            }
            if (LawnColor const* color = lawn_color(depth, place))
                std::memcpy(canvas.rgba.data() + (size_t(row) * width + column) * 4, color->data(), 4);
        }
    }
    return canvas;
}

// For Bottom on an area of 1440 x 900 at the origin, progress 0.5 gives the strip (0, 0, 1440, 16)
// and the pet (660, -14, 120, 120). The pet panel reaches 14 points past the area at the bottom
// and 20 at the left and right, but ends flush at the top.
LawnLayout lawn_layout_for_pet(
    double x, double y, double width, double height, settings::LawnPosition position, double progress)
{
    double const p = clamp_progress(progress);
    double const size = LAWN_PET_PANEL_SIZE;
    double const thick = LAWN_STRIP_THICKNESS;
    switch (position) {
    case settings::LawnPosition::Top:
        return { { x, y + height - thick, width, thick }, { x + along(p, width), y + height - size, size, size } };
    case settings::LawnPosition::Bottom:
        return { { x, y, width, thick }, { x + along(p, width), y - 14, size, size } };
    case settings::LawnPosition::Left:
        return { { x, y, thick, height }, { x - 20, y + along(p, height), size, size } };
    case settings::LawnPosition::Right:
        return { { x + width - thick, y, thick, height }, { x + width - 100, y + along(p, height), size, size } };
    }
    return {};
}

LawnPetOffset lawn_pet_image_offset(RgbaFrame const& pet_image, settings::LawnPosition position, double progress)
{
    uint32_t const width = pet_image.width;
    uint32_t const height = pet_image.height;
    // A buffer shorter than its stated size would be read past its end by the scan below.
    if (pet_image.rgba.size() < size_t(width) * height * 4)
        return {};
    bool found = false;
    uint32_t min_c = 0, max_c = 0, min_r = 0, max_r = 0;
    for (uint32_t row = 0; row < height; ++row)
        for (uint32_t column = 0; column < width; ++column) {
            if (pet_image.rgba[(size_t(row) * width + column) * 4 + 3] == 0)
                continue;
            // The first visible pixel seeds all four bounds; starting from their zeros, the
            // minimums could never rise above 0.
            if (!found) {
                min_c = max_c = column;
                min_r = max_r = row;
                found = true;
                continue;
            }
            min_c = std::min(min_c, column);
            max_c = std::max(max_c, column);
            min_r = std::min(min_r, row);
            max_r = std::max(max_r, row);
        }
    if (!found)
        return {};

    double const p = clamp_progress(progress);
    // The gaps are the empty margins around the visible pixels: with a width of 120 and the last
    // visible column 104, the right gap is 15.
    double const right_gap = double(width - 1 - max_c);
    double const bottom_gap = double(height - 1 - max_r);
    double const left_gap = double(min_c);
    double const top_gap = double(min_r);
    switch (position) {
    case settings::LawnPosition::Top:
        // With a left gap of 30 and a right gap of 10, dx runs from -30 through -10 to 10, taking
        // the visible pet from one image edge to the other. Upwards, a top gap of 20 gives a lift
        // of 12, leaving 8 pixels; a gap of 8 or less gives none.
        return { p * (right_gap + left_gap) - left_gap, std::max(top_gap - 8, 0.0) };
    case settings::LawnPosition::Bottom:
        return { p * (right_gap + left_gap) - left_gap, 0 };
    case settings::LawnPosition::Left:
        return { -left_gap, p * (bottom_gap + top_gap) - bottom_gap };
    case settings::LawnPosition::Right:
        // Vertical travel starts at the bottom, as y points up: progress 0 lowers the image by its
        // bottom gap, progress 1 raises it by its top gap.
        return { right_gap, p * (bottom_gap + top_gap) - bottom_gap };
    }
    return {};
}

} // namespace tindrel::window::desktop_lawn
