/*
 * Draws the desktop pet and its quick-action bubble into fresh RGBA bitmaps, and works out what
 * the bubble offers and where it sits. Both renderers start from a transparent canvas and
 * overwrite pixels without blending, so the order of the steps decides what stays visible. A timer
 * snapshot becomes a status, which selects the bubble's icon and maps to a timer action, while the
 * placement yields the tail position the bubble renderer takes. Nothing is kept between calls.
 */
#include "window/desktop_pet/desktop_pet_image.h"

#include "window/canonical_pet/canonical_pet.h"
#include "window/pet/pet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tindrel::window::desktop_pet {

namespace {

constexpr uint32_t PET_X = (DESKTOP_PET_SIZE - canonical_pet::CANONICAL_PET_SOURCE_SIZE) / 2;
constexpr uint32_t PET_Y = DESKTOP_PET_SIZE - canonical_pet::CANONICAL_PET_SOURCE_SIZE;
constexpr uint32_t COUNTDOWN_TOP = 12;
// A dot is a 3-pixel square and a glyph three dots wide, so an advance of 12 leaves a 3-pixel gap
// between characters.
constexpr uint32_t COUNTDOWN_DOT = 3;
constexpr uint32_t COUNTDOWN_ADVANCE = 12;
// x0 = (123 - 12 n) / 2 runs past the canvas from 11 characters on: such a text is not drawn.
constexpr uint32_t COUNTDOWN_MAX_CHARS = 10;

struct BubbleColors {
    pet::Rgba light;
    pet::Rgba mid;
    pet::Rgba dark;
};

// Indexed by the theme's numeric value, so the order of the rows matters.
constexpr std::array<BubbleColors, 5> BUBBLE_COLORS { {
    { { 0xFF, 0xF4, 0xE0, 255 }, { 0xFF, 0xC2, 0x80, 255 }, { 0xB4, 0x4E, 0x00, 255 } }, // warm
    { { 0xEB, 0xFA, 0xEF, 255 }, { 0xA6, 0xE6, 0xB8, 255 }, { 0x18, 0x7D, 0x34, 255 } }, // native
    { { 0xE5, 0xFC, 0xFD, 255 }, { 0x90, 0xEF, 0xF4, 255 }, { 0x00, 0x7F, 0x8C, 255 } }, // neon
    { { 0xFF, 0xEF, 0xF7, 255 }, { 0xFF, 0xB8, 0xDB, 255 }, { 0xA6, 0x2D, 0x68, 255 } }, // pink
    { { 0xFF, 0xF1, 0xED, 255 }, { 0xFF, 0xAC, 0x9A, 255 }, { 0xA8, 0x27, 0x20, 255 } }, // tomato
} };
constexpr pet::Rgba BUBBLE_OUTLINE { 0x2D, 0x1C, 0x17, 255 };
constexpr pet::Rgba BUBBLE_ICON { 0xFF, 0xFF, 0xFF, 255 };

RgbaFrame transparent_frame(uint32_t width, uint32_t height)
{
    return { width, height, std::vector<uint8_t>(size_t(width) * height * 4, 0) };
}

// Fills columns x0..x1 and rows y0..y1, both inclusive.
void fill(RgbaFrame& canvas, int x0, int x1, int y0, int y1, pet::Rgba const& color)
{
    // Clipping comes first: a rectangle wholly outside the canvas ends up with an empty range and
    // draws nothing.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, int(canvas.width) - 1);
    y1 = std::min(y1, int(canvas.height) - 1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            std::memcpy(canvas.rgba.data() + (size_t(y) * canvas.width + size_t(x)) * 4, color.data(), 4);
}

// The tail's centre column: rounded half away from zero, kept where the tail fits the bubble.
int tail_column(double tail_x)
{
    // A NaN would pass through the clamp, and converting it to int is undefined.
    if (std::isnan(tail_x))
        return 16;
    // The limits keep the tail's 16-pixel base, e - 8 to e + 7, within the outline's columns 8 to
    // 181.
    return static_cast<int>(std::clamp(std::round(tail_x), 16.0, 174.0));
}

} // namespace

RgbaFrame render_desktop_pet_frame(settings::PetSpecies species, pet::PetBehavior behavior, uint64_t counter,
    std::optional<std::string_view> text, settings::PixelTheme theme, uint32_t opacity)
{
    RgbaFrame const pet = canonical_pet::canonical_pet_frame(species, behavior, counter);
    RgbaFrame canvas = transparent_frame(DESKTOP_PET_SIZE, DESKTOP_PET_SIZE);

    // Text is dereferenced below only when this count is above zero.
    uint32_t const characters = pet::countdown_char_count(text);
    if (characters > 0 && characters <= COUNTDOWN_MAX_CHARS) {
        pet::Rgba const color = pet::theme_accent(theme);
        // Centres a text 12n - 3 pixels wide: five characters start at (123 - 60) / 2 = 31 and end
        // at column 87.
        uint32_t const x0 = (123 - COUNTDOWN_ADVANCE * characters) / 2;
        uint32_t i = 0;
        for (char c : *text) {
            if (!pet::is_countdown_char(c))
                continue;
            for (uint32_t r = 0; r < 5; ++r)
                for (uint32_t col = 0; col < 3; ++col)
                    if (pet::countdown_dot(c, r, col)) {
                        int const left = int(x0 + COUNTDOWN_ADVANCE * i + COUNTDOWN_DOT * col);
                        int const top = int(COUNTDOWN_TOP + COUNTDOWN_DOT * r);
                        fill(canvas, left, left + 2, top, top + 2, color);
                    }
            // Counts drawn characters only, so a skipped one leaves no gap.
            ++i;
        }
    }

    // Opacity scales the pet's alpha alone; the countdown keeps its accent colour as it is.
    uint32_t const percent = std::min<uint32_t>(opacity, 100);
    for (uint32_t row = 0; row < pet.height; ++row) {
        for (uint32_t column = 0; column < pet.width; ++column) {
            uint8_t const* source = pet.rgba.data() + (size_t(row) * pet.width + column) * 4;
            if (source[3] == 0)
                continue;
            // Replaces whatever is there, a countdown dot included.
            uint8_t* target = canvas.rgba.data() + (size_t(row + PET_Y) * DESKTOP_PET_SIZE + column + PET_X) * 4;
            target[0] = source[0];
            target[1] = source[1];
            target[2] = source[2];
            // Adding 50 rounds to nearest: 50 percent of 255 gives 12800 / 100 = 128.
            target[3] = static_cast<uint8_t>((percent * source[3] + 50) / 100);
        }
    }
    return canvas;
}

// Running takes precedence over paused, and a phase that is neither is offered as a start. Idle
// yields StartFocus whatever the flags say.
QuickActionStatus quick_action_status_for(timer::TimerSnapshot const& snapshot)
{
    switch (snapshot.phase) {
    case timer::TimerPhase::ShortBreak:
    case timer::TimerPhase::LongBreak:
        if (snapshot.is_running)
            return QuickActionStatus::PauseBreak;
        return snapshot.is_paused ? QuickActionStatus::ResumeBreak : QuickActionStatus::StartBreak;
    case timer::TimerPhase::Focus:
        if (snapshot.is_running)
            return QuickActionStatus::PauseFocus;
        return snapshot.is_paused ? QuickActionStatus::ResumeFocus : QuickActionStatus::StartFocus;
    case timer::TimerPhase::Idle:
        break;
    }
    return QuickActionStatus::StartFocus;
}

// Start and resume share one action, so the difference between them only matters to the status.
timer::TimerQuickAction timer_quick_action_for(QuickActionStatus status)
{
    switch (status) {
    case QuickActionStatus::StartFocus:
    case QuickActionStatus::ResumeFocus:
        return timer::TimerQuickAction::Focus;
    case QuickActionStatus::StartBreak:
    case QuickActionStatus::ResumeBreak:
        return timer::TimerQuickAction::Break;
    case QuickActionStatus::PauseFocus:
    case QuickActionStatus::PauseBreak:
        return timer::TimerQuickAction::Pause;
    }
    return timer::TimerQuickAction::Focus;
}

QuickActionBubblePlacement desktop_pet_quick_action_bubble_placement(
    double min_x, double min_y, double max_x, double max_y, double pet_left, double pet_top)
{
    double const anchor_x = pet_left + DESKTOP_PET_SIZE / 2.0;
    double const anchor_y = pet_top + 4;
    // The upper bound never drops below min_x, because std::clamp needs ordered bounds; on a
    // screen narrower than the bubble the left edge wins. With a frame from 0 to 1440 and the pet
    // at 1320, the anchor is 1380 and x is held at 1250 instead of 1285.
    double const x = std::clamp(
        anchor_x - QUICK_ACTION_BUBBLE_WIDTH / 2.0, min_x, std::max(max_x - QUICK_ACTION_BUBBLE_WIDTH, min_x));
    // Y grows upwards, so the top is the anchor plus the height. Near the upper screen edge max_y
    // caps it and the bubble slides down over the pet.
    double const top
        = std::clamp(anchor_y + QUICK_ACTION_BUBBLE_HEIGHT, std::min(min_y + QUICK_ACTION_BUBBLE_HEIGHT, max_y), max_y);
    // Taken from the clamped x, so the tail still points at the pet when the bubble was pushed
    // sideways: 1380 - 1250 = 130, against 95 when centred.
    double const tail_x = std::clamp(anchor_x - x, 24.0, 166.0);
    return { x, top, tail_x };
}

RgbaFrame render_desktop_pet_quick_action_status_tag(
    settings::PixelTheme theme, QuickActionStatus status, bool pressed, double tail_x)
{
    // A theme value past the table uses its last row.
    auto const theme_index = std::min<size_t>(static_cast<size_t>(theme), BUBBLE_COLORS.size() - 1);
    BubbleColors const& colors = BUBBLE_COLORS[theme_index];
    pet::Rgba const body = pressed ? colors.mid : colors.light;
    pet::Rgba const tag = pressed ? colors.dark : pet::theme_accent(theme);

    RgbaFrame canvas = transparent_frame(QUICK_ACTION_BUBBLE_WIDTH, QUICK_ACTION_BUBBLE_HEIGHT);
    // A 4-pixel outline with notched corners, the body, the tag and the divider between them.
    fill(canvas, 8, 181, 4, 47, BUBBLE_OUTLINE);
    // Together with the previous rectangle this leaves a 4 x 4 notch at each corner.
    fill(canvas, 4, 185, 8, 43, BUBBLE_OUTLINE);
    fill(canvas, 8, 181, 8, 43, body);
    fill(canvas, 8, 47, 8, 43, tag);
    fill(canvas, 48, 51, 8, 43, BUBBLE_OUTLINE);
    fill(canvas, 174, 177, 12, 15, tag);

    // Two bars offer a pause; otherwise three columns of shrinking height form a triangle pointing
    // right.
    if (status == QuickActionStatus::PauseFocus || status == QuickActionStatus::PauseBreak) {
        fill(canvas, 20, 23, 18, 33, BUBBLE_ICON);
        fill(canvas, 32, 35, 18, 33, BUBBLE_ICON);
    } else {
        fill(canvas, 20, 23, 16, 35, BUBBLE_ICON);
        fill(canvas, 24, 27, 20, 31, BUBBLE_ICON);
        fill(canvas, 28, 31, 24, 27, BUBBLE_ICON);
    }

    int const e = tail_column(tail_x);
    fill(canvas, e - 8, e + 7, 48, 51, BUBBLE_OUTLINE);
    fill(canvas, e - 4, e + 3, 52, 55, BUBBLE_OUTLINE);
    fill(canvas, e - 2, e + 1, 56, 59, BUBBLE_OUTLINE);
    // Drawn last, over the middle of the tail's top step, so the outline remains only on both
    // sides of it.
    fill(canvas, e - 4, e + 3, 48, 51, tag);
    return canvas;
}

} // namespace tindrel::window::desktop_pet
