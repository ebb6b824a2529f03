/*
 * Checks the desktop pet's drawings pixel by pixel: the pet with its countdown on a 120 x 120
 * canvas, and the quick action bubble with its tag, icon and tail. Most checks search for an exact
 * colour and compare the box around it, which works because the colours looked for mark one part
 * of the drawing. Between the two, plain tables cover which action the timer state offers and
 * where the bubble goes, whose tail column is the kind of value the bubble drawing takes.
 */
#include "window/desktop_pet/desktop_pet_image.h"

#include "window/canonical_pet/canonical_pet.h"
#include "window/pet/pet.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tindrel::window::desktop_pet {
namespace {

pet::Rgba pixel(RgbaFrame const& frame, uint32_t x, uint32_t y)
{
    auto const* p = frame.rgba.data() + (size_t(y) * frame.width + x) * 4;
    return { p[0], p[1], p[2], p[3] };
}

// Both ends are inclusive, so the width is right - left + 1.
struct Box {
    uint32_t left, right, top, bottom;
    bool operator==(Box const&) const = default;
};

// Finds the smallest box around the pixels that match in all four channels, or nothing if there
// are none. One stray pixel of that colour widens the box.
std::optional<Box> box_of(RgbaFrame const& frame, pet::Rgba const& color)
{
    std::optional<Box> box;
    for (uint32_t y = 0; y < frame.height; ++y)
        for (uint32_t x = 0; x < frame.width; ++x)
            if (pixel(frame, x, y) == color) {
                // Starts from a real pixel, so the minimum and maximum below need no artificial
                // limits.
                if (!box)
                    box = Box { x, x, y, y };
                box->left = std::min(box->left, x);
                box->right = std::max(box->right, x);
                box->top = std::min(box->top, y);
                box->bottom = std::max(box->bottom, y);
            }
    return box;
}

TEST(DesktopPetFrame, places_the_pet_at_column_12_row_24_unchanged_at_full_opacity)
{
    RgbaFrame const pet = canonical_pet::canonical_pet_frame(settings::PetSpecies::Rabbit, pet::PetBehavior::Happy, 0);
    RgbaFrame const frame = render_desktop_pet_frame(
        settings::PetSpecies::Rabbit, pet::PetBehavior::Happy, 0, std::nullopt, settings::PixelTheme::Warm, 100);
    ASSERT_EQ(frame.width, 120u);
    ASSERT_EQ(frame.height, 120u);
    for (uint32_t y = 0; y < 120; ++y)
        for (uint32_t x = 0; x < 120; ++x) {
            // The pet is 96 x 96: centred across, (120 - 96) / 2 = 12, and resting on the bottom,
            // 24 + 96 = 120, so no lower limit for y is needed.
            bool const inside = x >= 12 && x < 108 && y >= 24;
            ASSERT_EQ(pixel(frame, x, y), inside ? pixel(pet, x - 12, y - 24) : pet::Rgba {}) << x << "," << y;
        }
}

TEST(DesktopPetFrame, centres_the_countdown_above_the_pet)
{
    pet::Rgba const accent = pet::theme_accent(settings::PixelTheme::Native);
    RgbaFrame const frame = render_desktop_pet_frame(
        settings::PetSpecies::Fox, pet::PetBehavior::Walk, 0, "25:00", settings::PixelTheme::Native, 100);
    // Characters are 3 dots wide with 1 dot between, at 3 pixels a dot: five take 5 * 4 - 1 = 19
    // dots or 57 pixels, and (120 - 57) / 2 rounds down to 31. Five dots of height fill rows 12 to
    // 26.
    EXPECT_EQ(box_of(frame, accent), (Box { 31, 87, 12, 26 }));
    // "2" starts with a full row of three 3 x 3 dots.
    for (uint32_t x = 31; x <= 39; ++x)
        EXPECT_EQ(pixel(frame, x, 12), accent) << x;
    EXPECT_NE(pixel(frame, 40, 12), accent);
}

TEST(DesktopPetFrame, a_text_of_ten_starts_at_column_1_and_eleven_draw_nothing)
{
    pet::Rgba const accent = pet::theme_accent(settings::PixelTheme::Pink);
    auto const render = [](std::string_view text) {
        return render_desktop_pet_frame(
            settings::PetSpecies::Kitten, pet::PetBehavior::Idle, 0, text, settings::PixelTheme::Pink, 100);
    };
    // Ten characters take 39 dots or 117 pixels and leave 1 column on the left. Eleven would need
    // 43 dots or 129 pixels, more than the canvas has.
    auto const ten = box_of(render("0000000000"), accent);
    ASSERT_TRUE(ten);
    EXPECT_EQ(ten->left, 1u);
    EXPECT_EQ(ten->right, 117u);
    EXPECT_FALSE(box_of(render("00000000000"), accent));
    EXPECT_EQ(render("x0x"), render("0")) << "other characters take no place";
}

TEST(DesktopPetFrame, pet_pixels_replace_countdown_dots)
{
    // Sleeping counter 5 puts a sleep mark at pet rows 0-3, columns 88-95: canvas 100-107, rows 24-27,
    // under the bottom row of the ninth "0" (columns 97-105, rows 24-26).
    RgbaFrame const frame = render_desktop_pet_frame(
        settings::PetSpecies::Kitten, pet::PetBehavior::Sleep, 5, "0000000000", settings::PixelTheme::Neon, 100);
    EXPECT_EQ(pixel(frame, 100, 24), (pet::Rgba { 0x8f, 0xc7, 0xff, 255 }));
    // Same row, left of the mark: where the pet's frame is transparent the dot stays, so the pet
    // is laid over the text and does not wipe it out.
    EXPECT_EQ(pixel(frame, 98, 24), pet::theme_accent(settings::PixelTheme::Neon));
}

TEST(DesktopPetFrame, opacity_scales_alpha_with_rounding)
{
    // Values above 100 count as 100. Halves round up: 255 * 50 / 100 = 127.5 gives 128, and at 1
    // percent 2.55 gives 3 and 0.56 gives 1.
    struct Case {
        uint32_t opacity;
        uint8_t opaque;
        uint8_t shadow;
    } const cases[] = { { 100, 255, 56 }, { 50, 128, 28 }, { 150, 255, 56 }, { 1, 3, 1 }, { 0, 0, 0 } };
    for (auto const& c : cases) {
        RgbaFrame const frame = render_desktop_pet_frame(
            settings::PetSpecies::Fox, pet::PetBehavior::Idle, 0, std::nullopt, settings::PixelTheme::Warm, c.opacity);
        // The fox's left ear at (28, 20) and its shadow at (20, 76) of the 96 x 96 frame.
        EXPECT_EQ(pixel(frame, 40, 44), (pet::Rgba { 45, 27, 18, c.opaque })) << c.opacity;
        // Only alpha is scaled. The ear keeps its 45, 27, 18 even at opacity 0, so the colours are
        // not premultiplied.
        EXPECT_EQ(pixel(frame, 32, 100), (pet::Rgba { 0, 0, 0, c.shadow })) << c.opacity;
    }
}

TEST(QuickActionStatusFor, offers_what_the_timer_allows)
{
    using timer::TimerPhase;
    using timer::TimerQuickAction;
    // Starting and resuming differ in status but lead to the same timer action, and pausing is one
    // action for focus and breaks alike. An idle timer and a focus phase not yet started offer the
    // same thing.
    struct Case {
        TimerPhase phase;
        bool running, paused;
        QuickActionStatus status;
        TimerQuickAction action;
    } const cases[] = {
        { TimerPhase::Idle, false, false, QuickActionStatus::StartFocus, TimerQuickAction::Focus },
        { TimerPhase::Focus, false, false, QuickActionStatus::StartFocus, TimerQuickAction::Focus },
        { TimerPhase::Focus, false, true, QuickActionStatus::ResumeFocus, TimerQuickAction::Focus },
        { TimerPhase::Focus, true, false, QuickActionStatus::PauseFocus, TimerQuickAction::Pause },
        { TimerPhase::ShortBreak, false, false, QuickActionStatus::StartBreak, TimerQuickAction::Break },
        { TimerPhase::LongBreak, false, true, QuickActionStatus::ResumeBreak, TimerQuickAction::Break },
        { TimerPhase::LongBreak, true, false, QuickActionStatus::PauseBreak, TimerQuickAction::Pause },
    };
    for (auto const& c : cases) {
        auto const status = quick_action_status_for({ c.phase, 60, 60, 0, c.running, c.paused });
        EXPECT_EQ(status, c.status) << int(c.phase) << c.running << c.paused;
        EXPECT_EQ(timer_quick_action_for(status), c.action);
    }
}

TEST(QuickActionBubblePlacement, stays_on_screen_with_the_tail_at_the_pet)
{
    // The bubble is 190 wide and centred on the pet: 500 + 60 - 95 = 465, tail at 95. When the
    // screen edge holds the bubble, the tail moves instead: for left 1320 the bubble stops at 1440
    // - 190 = 1250 and the tail is 1380 - 1250 = 130. The tail itself stays within 24 to 166. The
    // expected y is the bubble's top edge, 68 above the pet's top, held between 64 and 875.
    struct Case {
        double left, top;
        QuickActionBubblePlacement expected;
    } const cases[] = {
        { 500, 700, { 465, 768, 95 } },
        { 0, 700, { 0, 768, 60 } },
        { 1320, 700, { 1250, 768, 130 } },
        { 500, 870, { 465, 875, 95 } },
        { -200, 700, { 0, 768, 24 } },
        { 1500, 700, { 1250, 768, 166 } },
        { 500, -300, { 465, 64, 95 } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(desktop_pet_quick_action_bubble_placement(0, 0, 1440, 875, c.left, c.top), c.expected)
            << c.left << "," << c.top;
    // A frame narrower than the bubble keeps it at the frame's left edge.
    EXPECT_EQ(desktop_pet_quick_action_bubble_placement(100, 0, 200, 875, 100, 700).x, 100);
}

// Holds the colours of the Tomato bubble. The accent comes from the theme at run time, so a
// changed theme colour does not break these tests, while the other colours are fixed here.
struct BubbleImage : ::testing::Test {
    static constexpr pet::Rgba OUTLINE { 0x2D, 0x1C, 0x17, 255 };
    static constexpr pet::Rgba WHITE { 255, 255, 255, 255 };
    static constexpr pet::Rgba LIGHT { 0xFF, 0xF1, 0xED, 255 };
    static constexpr pet::Rgba MID { 0xFF, 0xAC, 0x9A, 255 };
    static constexpr pet::Rgba DARK { 0xA8, 0x27, 0x20, 255 };
    pet::Rgba const accent = pet::theme_accent(settings::PixelTheme::Tomato);

    // The default tail column, 95, is the middle of the 190-pixel image.
    static RgbaFrame bubble(QuickActionStatus status, bool pressed = false, double tail = 95)
    {
        return render_desktop_pet_quick_action_status_tag(settings::PixelTheme::Tomato, status, pressed, tail);
    }
};

TEST_F(BubbleImage, draws_outline_body_tag_divider_and_dot)
{
    RgbaFrame const image = bubble(QuickActionStatus::StartFocus);
    // Must hold before the pixel checks, which read at fixed positions without a bounds check.
    ASSERT_EQ(image.width, 190u);
    ASSERT_EQ(image.height, 64u);
    EXPECT_EQ(pixel(image, 4, 4), pet::Rgba {}) << "notched corner";
    EXPECT_EQ(pixel(image, 8, 4), OUTLINE);
    EXPECT_EQ(pixel(image, 4, 8), OUTLINE);
    EXPECT_EQ(pixel(image, 185, 43), OUTLINE);
    EXPECT_EQ(pixel(image, 186, 20), pet::Rgba {});
    // Across the bubble lie the tag in columns 8 to 47, the divider from 48, and the body in 52 to
    // 181, with the outline around them.
    EXPECT_EQ(pixel(image, 8, 8), accent);
    EXPECT_EQ(pixel(image, 47, 43), accent);
    EXPECT_EQ(pixel(image, 48, 20), OUTLINE);
    EXPECT_EQ(pixel(image, 52, 20), LIGHT);
    EXPECT_EQ(pixel(image, 181, 43), LIGHT);
    // If the accent is missing, the empty box has right 0 and the check fails without throwing.
    EXPECT_EQ(box_of(image, accent).value_or(Box {}).right, 177u) << "the dot at the body's top right";
    EXPECT_EQ(pixel(image, 174, 12), accent);
    EXPECT_EQ(pixel(image, 177, 15), accent);
}

TEST_F(BubbleImage, play_and_pause_icons)
{
    // White belongs to the icon alone, so its box gives the icon's size: the triangle is 12 x 20,
    // the pair of bars 16 x 16.
    Box const triangle { 20, 31, 16, 35 };
    Box const bars { 20, 35, 18, 33 };
    for (auto status : { QuickActionStatus::StartFocus, QuickActionStatus::ResumeFocus, QuickActionStatus::StartBreak,
             QuickActionStatus::ResumeBreak }) {
        RgbaFrame const image = bubble(status);
        EXPECT_EQ(box_of(image, WHITE), triangle);
        EXPECT_EQ(pixel(image, 28, 24), WHITE);
        // Column 28 is part of the triangle's tip, which is already blank one row above 24.
        EXPECT_EQ(pixel(image, 28, 23), accent);
    }
    for (auto status : { QuickActionStatus::PauseFocus, QuickActionStatus::PauseBreak }) {
        RgbaFrame const image = bubble(status);
        EXPECT_EQ(box_of(image, WHITE), bars);
        EXPECT_EQ(pixel(image, 23, 18), WHITE);
        EXPECT_EQ(pixel(image, 24, 25), accent) << "the gap between the bars";
        EXPECT_EQ(pixel(image, 32, 33), WHITE);
    }
}

TEST_F(BubbleImage, tail_points_at_the_rounded_column_and_stays_on_the_bubble)
{
    // The column is rounded first and then held between 16 and 174, which is 190 - 16; NaN ends up
    // at the lower limit.
    struct Case {
        double tail;
        int e;
    } const cases[] = { { 95.4, 95 }, { 95.5, 96 }, { 5, 16 }, { 400, 174 }, { std::nan(""), 16 } };
    for (auto const& c : cases) {
        RgbaFrame const image = bubble(QuickActionStatus::StartFocus, false, c.tail);
        // The tail is 16 pixels wide at its root, e - 8 to e + 7, with a fill of 8, and narrows to
        // e - 2 to e + 1 at row 59. At the limits the root covers columns 8 to 23 and 166 to 181,
        // inside the bubble's side outlines.
        auto const e = uint32_t(c.e);
        EXPECT_EQ(pixel(image, e - 8, 48), OUTLINE) << c.tail;
        EXPECT_EQ(pixel(image, e + 7, 51), OUTLINE) << c.tail;
        EXPECT_EQ(pixel(image, e - 4, 48), accent) << c.tail;
        EXPECT_EQ(pixel(image, e + 3, 51), accent) << c.tail;
        EXPECT_EQ(pixel(image, e - 4, 52), OUTLINE) << c.tail;
        EXPECT_EQ(pixel(image, e - 2, 59), OUTLINE) << c.tail;
        EXPECT_EQ(pixel(image, e + 1, 59), OUTLINE) << c.tail;
        EXPECT_EQ(pixel(image, e + 2, 59), pet::Rgba {}) << c.tail;
        EXPECT_EQ(pixel(image, e - 9, 48), pet::Rgba {}) << c.tail;
        // The tail ends at row 59; the last four rows stay clear across the whole width.
        for (uint32_t y = 60; y < 64; ++y)
            for (uint32_t x = 0; x < 190; ++x)
                ASSERT_EQ(pixel(image, x, y), pet::Rgba {});
    }
}

TEST_F(BubbleImage, pressed_differs_only_in_body_and_tag_colours)
{
    for (auto status : { QuickActionStatus::StartBreak, QuickActionStatus::PauseFocus }) {
        RgbaFrame const plain = bubble(status, false, 60);
        RgbaFrame const pressed = bubble(status, true, 60);
        // Counts the two allowed changes separately. They are told apart by colour and not by
        // place, so an accent pixel outside the tag that darkens would count as tag too.
        size_t body = 0, tag = 0;
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 190; ++x) {
                pet::Rgba const a = pixel(plain, x, y);
                pet::Rgba const b = pixel(pressed, x, y);
                if (a == b)
                    continue;
                if (a == LIGHT && b == MID)
                    ++body;
                else if (a == accent && b == DARK)
                    ++tag;
                else
                    FAIL() << "unexpected change at " << x << "," << y;
            }
        // Without these two checks, a pressed bubble drawn exactly like the plain one would pass.
        EXPECT_GT(body, 0u);
        EXPECT_GT(tag, 0u);
    }
}

} // namespace
} // namespace tindrel::window::desktop_pet
