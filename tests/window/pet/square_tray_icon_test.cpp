/*
 * Checks the tray icon's drawing and the texts that go with it: the countdown in the icon, the
 * tooltip and the label. The icon tests draw a countdown over a fox frame in a theme's accent
 * colour, then find the digits again by searching for that exact colour, so they measure positions
 * instead of comparing stored images. The tooltip tests run snapshots through both languages. The
 * last test joins the parts by comparing what menu_bar_tray_look gives with direct calls to the
 * same functions.
 */
#include "window/pet/square_tray_icon.h"

#include "support/scaled_frame.h"

#include "window/canonical_pet/canonical_pet.h"

#include <gtest/gtest.h>

namespace tindrel::window::pet {
namespace {

using timer::TimerPhase;
using timer::TimerSnapshot;

// Fixed arguments make each call give the same picture, which the tests rely on when they compare
// icons built from separate calls.
RgbaFrame fox() { return canonical_pet::canonical_pet_frame(settings::PetSpecies::Fox, PetBehavior::Idle, 0); }

Rgba pixel(RgbaFrame const& frame, uint32_t x, uint32_t y)
{
    // Rows lie one after another without padding, four bytes to a pixel: in a frame 24 wide, x 3
    // and y 2 start at byte (2 * 24 + 3) * 4 = 204. Nothing checks the bounds, so x and y must lie
    // inside the frame.
    auto const* p = frame.rgba.data() + (size_t(y) * frame.width + x) * 4;
    return { p[0], p[1], p[2], p[3] };
}

// The rows and columns that hold the colour: left, top, right, bottom.
std::array<uint32_t, 4> extent_of(RgbaFrame const& frame, Rgba const& color)
{
    // The box starts inside out so that the first match sets all four sides. If the colour is
    // absent it stays that way, for example 24, 24, 0, 0 for a square of 24.
    std::array<uint32_t, 4> extent { frame.width, frame.height, 0, 0 };
    for (uint32_t y = 0; y < frame.height; ++y)
        for (uint32_t x = 0; x < frame.width; ++x)
            if (pixel(frame, x, y) == color)
                extent = { std::min(extent[0], x), std::min(extent[1], y), std::max(extent[2], x),
                    std::max(extent[3], y) };
    return extent;
}

TEST(SquareTrayIcon, minutes_then_seconds_in_the_last_minute)
{
    // Minutes are rounded down: 1500 is exactly 25 minutes, while 1499 is 24 minutes and 59
    // seconds and shows as 24.
    EXPECT_EQ(square_icon_time_text(1500), "25");
    EXPECT_EQ(square_icon_time_text(1499), "24");
    EXPECT_EQ(square_icon_time_text(60), "1");
    // The last minute's seconds carry a colon: "54" alone would read as 54 minutes.
    EXPECT_EQ(square_icon_time_text(59), ":59");
    EXPECT_EQ(square_icon_time_text(54), ":54");
    EXPECT_EQ(square_icon_time_text(5), ":05");
    EXPECT_EQ(square_icon_time_text(0), ":00");
    // There is no hours form: 10800 / 60 gives three digits, the widest text the size cases below
    // draw.
    EXPECT_EQ(square_icon_time_text(10800), "180");
}

TEST(SquareTrayIcon, digits_fill_the_bottom_of_the_square_at_every_slot_size)
{
    Rgba const accent = theme_accent(settings::PixelTheme::Neon);
    struct Case {
        uint32_t size;
        char const* text;
        uint32_t dot; // pixels per dot of the 3 x 5 font
    };
    // Width alone does not decide the dot. "180" is 11 dots wide, so at 48 it takes 4 pixels a dot
    // (44 wide), as 5 would need 55. But "24" at size 24 keeps 2, although 3 would be only 21
    // wide.
    Case const cases[] = {
        { 22, "24", 2 },
        { 24, "24", 2 },
        { 44, "24", 4 },
        { 48, "24", 5 },
        { 16, "9", 1 },
        { 22, "180", 2 },
        { 48, "180", 4 },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " " + c.text);
        RgbaFrame const icon = square_tray_icon(fox(), c.text, accent, c.size);
        ASSERT_EQ(icon.width, c.size);
        ASSERT_EQ(icon.height, c.size);
        auto const glyphs = uint32_t(std::string_view(c.text).size());
        // This measures the digits only as long as no pixel of the scaled fox outside them has
        // exactly the accent colour.
        auto const [left, top, right, bottom] = extent_of(icon, accent);
        EXPECT_EQ(bottom, c.size - 1) << "the digits end on the last row";
        EXPECT_EQ(bottom - top + 1, 5 * c.dot) << "five dots high";
        EXPECT_EQ(right - left + 1, (4 * glyphs - 1) * c.dot) << "three dots a glyph, one between";
        // The division rounds down, so an odd spare pixel goes to the right: "24" at 48 is 35 wide
        // and leaves 6 columns on the left and 7 on the right.
        EXPECT_EQ(left, (c.size - (4 * glyphs - 1) * c.dot) / 2) << "centred across";
    }
}

TEST(SquareTrayIcon, digits_have_a_dark_outline_and_the_pet_sits_above)
{
    Rgba const accent = theme_accent(settings::PixelTheme::Tomato);
    RgbaFrame const icon = square_tray_icon(fox(), "5", accent, 24);
    auto const [left, top, right, bottom] = extent_of(icon, accent);
    // "5" starts with a full top row of dots: the row above it is outline.
    EXPECT_EQ(pixel(icon, left, top - 1)[3], 230);
    EXPECT_LT(pixel(icon, left, top - 1)[0], 40);
    bool pet_above = false;
    // Stops short of the outline row at top - 1. Asking for alpha 255 also keeps the outline,
    // which has 230, from passing as the pet.
    for (uint32_t y = 0; y + 1 < top; ++y)
        for (uint32_t x = 0; x < icon.width; ++x)
            pet_above = pet_above || pixel(icon, x, y)[3] == 255;
    EXPECT_TRUE(pet_above);
}

TEST(SquareTrayIcon, without_text_the_pet_fills_the_square)
{
    RgbaFrame const pet = fox();
    EXPECT_EQ(square_tray_icon(pet, std::nullopt, theme_accent(settings::PixelTheme::Warm), 44),
        testing::scale_canonical_pet_frame(pet, 44));
    // Two colons hold no digit; only the size of the result is fixed here. A size of zero must
    // give an empty picture.
    EXPECT_EQ(square_tray_icon(pet, "::", theme_accent(settings::PixelTheme::Warm), 22).width, 22u);
    EXPECT_EQ(square_tray_icon(pet, "24", theme_accent(settings::PixelTheme::Warm), 0).rgba.size(), 0u);
}

TEST(TrayTooltip, phase_and_remaining_time_while_not_idle)
{
    struct Case {
        std::optional<TimerSnapshot> snapshot;
        char const* tooltip;
    };
    // A default snapshot counts as idle and reads like no snapshot at all. A phase that is neither
    // running nor paused is "not started". Minutes are padded here, 05:00, unlike in the icon.
    Case const cases[] = {
        { std::nullopt, "Tindrel" },
        { TimerSnapshot {}, "Tindrel" },
        { TimerSnapshot { .phase = TimerPhase::Focus, .remaining_seconds = 1499, .is_running = true },
            "Focus \u00b7 24:59 left" },
        { TimerSnapshot { .phase = TimerPhase::LongBreak, .remaining_seconds = 900, .is_paused = true },
            "Long break \u00b7 paused \u00b7 15:00 left" },
        { TimerSnapshot { .phase = TimerPhase::ShortBreak, .remaining_seconds = 300 },
            "Short break \u00b7 not started \u00b7 05:00 left" },
    };
    for (Case const& c : cases)
        EXPECT_EQ(tray_tooltip(c.snapshot), c.tooltip);
}

TEST(TrayTooltip, speaks_the_chosen_language)
{
    struct Case {
        std::optional<TimerSnapshot> snapshot;
        char const* tooltip;
    };
    // The Chinese texts put the word for the remaining time before the clock, where English puts
    // "left" after it, so the parts cannot simply be swapped word for word.
    Case const cases[] = {
        { std::nullopt, "Tindrel" },
        { TimerSnapshot { .phase = TimerPhase::Focus, .remaining_seconds = 1499, .is_running = true },
            "\u4e13\u6ce8 \u00b7 \u5269\u4f59 24:59" },
        { TimerSnapshot { .phase = TimerPhase::LongBreak, .remaining_seconds = 900, .is_paused = true },
            "\u957f\u4f11\u606f \u00b7 \u5df2\u6682\u505c \u00b7 \u5269\u4f59 15:00" },
        { TimerSnapshot { .phase = TimerPhase::ShortBreak, .remaining_seconds = 300 },
            "\u77ed\u4f11\u606f \u00b7 \u672a\u5f00\u59cb \u00b7 \u5269\u4f59 05:00" },
    };
    for (Case const& c : cases)
        EXPECT_EQ(tray_tooltip(c.snapshot, TrayLanguage::Zh), c.tooltip);

    TimerSnapshot const running { .phase = TimerPhase::Focus, .remaining_seconds = 1500, .is_running = true };
    EXPECT_EQ(menu_bar_tray_look(fox(), running, settings::PixelTheme::Pink, TrayLanguage::Zh).tooltip,
        "\u4e13\u6ce8 \u00b7 \u5269\u4f59 25:00");
}

TEST(TrayTooltip, system_language_follows_the_first_preferred_language)
{
    using settings::AppLanguage;
    struct Case {
        AppLanguage setting;
        std::vector<std::string> preferred;
        TrayLanguage expected;
    };
    // An explicit setting beats the system's list. Under System only the first entry counts, in
    // either letter case and with any region after "zh"; an empty list or a lone "z" falls back to
    // English.
    Case const cases[] = {
        { AppLanguage::Zh, { "en-US" }, TrayLanguage::Zh },
        { AppLanguage::En, { "zh-CN" }, TrayLanguage::En },
        { AppLanguage::System, { "zh-Hant-TW", "en" }, TrayLanguage::Zh },
        { AppLanguage::System, { "ZH" }, TrayLanguage::Zh },
        { AppLanguage::System, { "en-GB", "zh-CN" }, TrayLanguage::En },
        { AppLanguage::System, {}, TrayLanguage::En },
        { AppLanguage::System, { "z" }, TrayLanguage::En },
    };
    for (Case const& c : cases)
        EXPECT_EQ(tray_language(c.setting, c.preferred), c.expected) << int(c.setting) << " " << c.preferred.size();
}

TEST(MenuBarTrayLook, label_and_square_icon_follow_the_snapshot)
{
    Rgba const accent = theme_accent(settings::PixelTheme::Pink);
    TimerSnapshot const running { .phase = TimerPhase::Focus, .remaining_seconds = 1500, .is_running = true };
    TrayLook const look = menu_bar_tray_look(fox(), running, settings::PixelTheme::Pink);
    EXPECT_EQ(look.label, std::optional<std::string>("25:00"));
    EXPECT_EQ(look.tooltip, "Focus \u00b7 25:00 left");
    ASSERT_TRUE(look.square_icon);
    // The flag decides whether the time is drawn into the square: true gives the minutes, 1500 /
    // 60 = 25, and false the bare pet.
    EXPECT_EQ(look.square_icon(22, true), square_tray_icon(fox(), "25", accent, 22));
    EXPECT_EQ(look.square_icon(22, false), square_tray_icon(fox(), std::nullopt, accent, 22)) << "beside a label";

    TrayLook const idle = menu_bar_tray_look(fox(), std::nullopt, settings::PixelTheme::Pink);
    EXPECT_FALSE(idle.label);
    // Even with the flag set, there is no time to draw without a snapshot.
    EXPECT_EQ(idle.square_icon(24, true), square_tray_icon(fox(), std::nullopt, accent, 24));
}

} // namespace
} // namespace tindrel::window::pet
