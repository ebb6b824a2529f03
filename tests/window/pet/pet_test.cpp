/*
 * Checks the menu bar pet from single pixels up to its animation. A pass reads the settings and
 * the timer, selects a behaviour, derives the frame counter from the time and the frame duration,
 * draws the icon, updates the tray and returns that duration as the wait before the next pass. The
 * animation repeats passes through the app's loop, which the tests run by hand with their own
 * clock, while a tray click draws directly. Behaviour lives in globals shared by these paths, so
 * the fixture resets them before and after each test.
 */
#include "window/pet/pet.h"

#include "support/fake_app.h"
#include "support/scaled_frame.h"
#include "timer/commands.h"
#include "window/canonical_pet/canonical_pet.h"

#include <gtest/gtest.h>

#include <vector>

namespace tindrel::window::pet {
namespace {

using namespace std::chrono_literals;
using testing::FakeApp;

constexpr uint64_t T = 1'700'000'000'000;

// Four bytes per pixel, rows without padding. The cast comes first so that the offset is computed
// in size_t.
Rgba pixel(RgbaFrame const& frame, uint32_t x, uint32_t y)
{
    auto const* p = frame.rgba.data() + (size_t(y) * frame.width + x) * 4;
    return { p[0], p[1], p[2], p[3] };
}

// The columns that hold at least one pixel of the colour.
std::pair<uint32_t, uint32_t> columns_of(RgbaFrame const& frame, Rgba const& color)
{
    // The range starts reversed, so a colour that does not occur gives { width, 0 }, which no
    // expected range equals.
    uint32_t first = frame.width, last = 0;
    for (uint32_t y = 0; y < frame.height; ++y)
        for (uint32_t x = 0; x < frame.width; ++x)
            if (pixel(frame, x, y) == color) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return { first, last };
}

// Builds the expected 18-pixel frame without the icon code, so that comparing the two means
// something.
RgbaFrame small_pet(settings::PetSpecies species, PetBehavior behavior, uint64_t counter)
{
    return testing::scale_canonical_pet_frame(canonical_pet::canonical_pet_frame(species, behavior, counter), 18);
}

void reset_pet_statics()
{
    HAPPY_UNTIL_MS = 0;
    EAT_UNTIL_MS = 0;
    LAST_MENU_BAR_INTERACTION_MS = 0;
    LAST_COMPLETED_FOCUS_SESSIONS = NO_COMPLETED_FOCUS_SESSIONS_SEEN;
}

// 299 is 4 x 60 + 59. Minutes do not roll over into hours: 10'800 seconds give three digits, which
// makes the icon wider.
TEST(CountdownText, writes_minutes_and_seconds_with_at_least_two_digits)
{
    EXPECT_EQ(countdown_text(1'500), "25:00");
    EXPECT_EQ(countdown_text(299), "04:59");
    EXPECT_EQ(countdown_text(10'800), "180:00");
    EXPECT_EQ(countdown_text(0), "00:00");
}

TEST(MenuBarIcon, idle_pet_is_the_scaled_frame_18_pixels_wide)
{
    RgbaFrame const icon = menu_bar_pet_icon_with_countdown(
        settings::PetSpecies::Rabbit, PetBehavior::Idle, 1, std::nullopt, settings::PixelTheme::Tomato);
    EXPECT_EQ(icon, small_pet(settings::PetSpecies::Rabbit, PetBehavior::Idle, 1));
}

// The shadow is translucent, so scaling and drawing must carry the alpha through rather than make
// the pixel opaque.
TEST(MenuBarIcon, keeps_the_shadow_alpha)
{
    RgbaFrame const icon = menu_bar_pet_icon_with_countdown(
        settings::PetSpecies::Fox, PetBehavior::Idle, 0, std::nullopt, settings::PixelTheme::Tomato);
    EXPECT_EQ(pixel(icon, 8, 15), (Rgba { 0, 0, 0, 56 }));
}

// The pet is 18 wide and moves 6 pixels a step. At counter 4 it starts at column 24, so only its
// first 12 columns fit and the rest is cut off; counters 5 and 6 both stand at column 0.
TEST(MenuBarIcon, walking_pet_steps_right_across_36_pixels)
{
    uint32_t const offsets[] = { 0, 6, 12, 18, 24, 0, 0, 6 };
    for (uint64_t counter = 0; counter < 8; ++counter) {
        RgbaFrame const icon = menu_bar_pet_icon_with_countdown(
            settings::PetSpecies::Pig, PetBehavior::Walk, counter, std::nullopt, settings::PixelTheme::Tomato);
        ASSERT_EQ(icon.width, 36u);
        ASSERT_EQ(icon.height, 18u);
        RgbaFrame const pet = small_pet(settings::PetSpecies::Pig, PetBehavior::Walk, counter);
        uint32_t const dx = offsets[counter];
        for (uint32_t y = 0; y < 18; ++y)
            for (uint32_t x = 0; x < 36; ++x) {
                bool const on_pet = x >= dx && x - dx < 18;
                Rgba const expected = on_pet ? pixel(pet, x - dx, y) : Rgba {};
                ASSERT_EQ(pixel(icon, x, y), expected) << "counter " << counter << " at " << x << "," << y;
            }
    }
}

// Text starts 4 pixels after the pet area, at 18 + 4 = 22 or, when walking, 36 + 4 = 40. Glyphs
// are 6 wide with gaps of 2 and none after the last: "25:00" takes 5 x 6 + 4 x 2 = 38, so 40 + 38
// = 78. A sixth glyph adds 8.
TEST(MenuBarIcon, countdown_widths_and_columns)
{
    Rgba const accent = theme_accent(settings::PixelTheme::Tomato);
    struct Case {
        PetBehavior behavior;
        char const* text;
        uint32_t width;
        uint32_t first_column;
    } const cases[] = {
        { PetBehavior::Walk, "25:00", 78, 40 },
        { PetBehavior::Idle, "04:59", 60, 22 },
        { PetBehavior::Idle, "180:00", 68, 22 },
        { PetBehavior::Walk, "180:00", 86, 40 },
    };
    for (auto const& c : cases) {
        RgbaFrame const icon = menu_bar_pet_icon_with_countdown(
            settings::PetSpecies::Kitten, c.behavior, 0, c.text, settings::PixelTheme::Tomato);
        // The scan includes the pet, so this works only while the kitten has no pixel in exactly
        // the accent colour.
        EXPECT_EQ(icon.width, c.width) << c.text;
        // Each text's first glyph has a dot in its left column and its last one in its right column.
        EXPECT_EQ(columns_of(icon, accent), std::make_pair(c.first_column, c.width - 1)) << c.text;
    }
}

// A glyph of 3 by 5 dots covers 6 by 10 pixels, rows 4 to 13, which leaves 4 rows free above and
// below in an 18-pixel icon.
TEST(MenuBarIcon, draws_glyphs_as_2_by_2_dots_from_row_4)
{
    RgbaFrame const icon = menu_bar_pet_icon_with_countdown(
        settings::PetSpecies::Kitten, PetBehavior::Idle, 0, "1", settings::PixelTheme::Tomato);
    Rgba const accent = theme_accent(settings::PixelTheme::Tomato);
    ASSERT_EQ(icon.width, 28u);
    // "1": .#. / ##. / .#. / .#. / ###
    std::array<char const*, 5> const glyph { ".#.", "##.", ".#.", ".#.", "###" };
    for (uint32_t r = 0; r < 5; ++r)
        for (uint32_t c = 0; c < 3; ++c)
            for (uint32_t d = 0; d < 4; ++d) {
                // d runs through the four pixels of a dot, d % 2 being the column and d / 2 the
                // row. The comparison works both ways: blank cells must not carry the accent.
                bool const dot = glyph[r][c] == '#';
                EXPECT_EQ(pixel(icon, 22 + 2 * c + d % 2, 4 + 2 * r + d / 2) == accent, dot) << r << "," << c;
            }
    EXPECT_NE(pixel(icon, 22, 3), accent);
    EXPECT_NE(pixel(icon, 22, 14), accent);
}

// Skipped characters leave no gap either, so "2a5:0b0 " equals "25:00". With nothing drawable even
// the 4 pixels before the text go, and the width is 36, that of the walking pet alone.
TEST(MenuBarIcon, characters_outside_the_font_take_no_place)
{
    auto const render = [](std::string_view text) {
        return menu_bar_pet_icon_with_countdown(
            settings::PetSpecies::Tomato, PetBehavior::Walk, 2, text, settings::PixelTheme::Pink);
    };
    EXPECT_EQ(render("2a5:0b0 "), render("25:00"));
    EXPECT_EQ(render("abc"), render(""));
    EXPECT_EQ(render("").width, 36u);
}

TEST(MenuBarIcon, countdown_takes_the_theme_accent)
{
    struct Case {
        settings::PixelTheme theme;
        Rgba color;
    } const cases[] = {
        { settings::PixelTheme::Warm, { 0xFF, 0x6F, 0x00, 255 } },
        { settings::PixelTheme::Native, { 0x34, 0xC7, 0x59, 255 } },
        { settings::PixelTheme::Neon, { 0x05, 0xD9, 0xE8, 255 } },
        { settings::PixelTheme::Pink, { 0xFF, 0x69, 0xB4, 255 } },
        { settings::PixelTheme::Tomato, { 0xF2, 0x56, 0x39, 255 } },
    };
    for (auto const& c : cases) {
        RgbaFrame const icon
            = menu_bar_pet_icon_with_countdown(settings::PetSpecies::Fox, PetBehavior::Idle, 0, "8", c.theme);
        // The "8" has a dot in its top left corner, so this pixel, the first of the text area,
        // shows the accent.
        EXPECT_EQ(pixel(icon, 22, 4), c.color) << int(c.theme);
    }
}

// A poisoned lock must not stop drawing. The width is that of a standing pet with five glyphs: 22
// + 38 = 60.
TEST(MenuBarIcon, renders_with_a_poisoned_render_lock)
{
    MENU_BAR_ICON_RENDER_LOCK.poison();
    RgbaFrame const icon = menu_bar_pet_icon_with_countdown(
        settings::PetSpecies::Fox, PetBehavior::Idle, 0, "00:00", settings::PixelTheme::Tomato);
    EXPECT_EQ(icon.width, 60u);
}

// An unreadable timer is treated like an idle one. Otherwise the title is empty, because the time
// is drawn in the image; a break that waits to be started still shows its 05:00.
TEST(MenuBarPetTexts, countdown_whenever_the_timer_is_not_idle)
{
    using timer::TimerPhase;
    EXPECT_EQ(menu_bar_pet_texts(std::nullopt).title, "Tindrel");
    EXPECT_FALSE(menu_bar_pet_texts(std::nullopt).countdown);
    auto idle = menu_bar_pet_texts(timer::TimerSnapshot { TimerPhase::Idle, 1500, 1500, 0, false, false });
    EXPECT_EQ(idle.title, "Tindrel");
    EXPECT_FALSE(idle.countdown);
    auto waiting = menu_bar_pet_texts(timer::TimerSnapshot { TimerPhase::ShortBreak, 300, 300, 1, false, false });
    EXPECT_EQ(waiting.title, "");
    EXPECT_EQ(waiting.countdown, "05:00");
}

struct MenuBarPet : ::testing::Test {
    void SetUp() override { reset_pet_statics(); }
    void TearDown() override { reset_pet_statics(); }

    // Clears the events caused by starting, so a test sees only its own. The tests that use it
    // expect 25:00, a phase that has just begun.
    void start_focus()
    {
        ASSERT_TRUE(timer::timer_start(*app, app->timer_state()));
        app->events.clear();
    }

    // The reader keeps its own copy, so later changes to the caller's settings do not reach it; a
    // test that changes them must make a new reader.
    static SettingsReader reader_of(settings::AppSettings settings)
    {
        return [settings](AppHandle&) -> Result<settings::AppSettings> { return settings; };
    }

    std::shared_ptr<FakeApp> app = FakeApp::create();
    SettingsReader failing_reader
        = [](AppHandle&) -> Result<settings::AppSettings> { return Err("Failed to read settings"); };
};

// Drawing a frame is best effort: neither a failing tray nor a missing one raises anything, and
// the icon count stays at 1.
TEST_F(MenuBarPet, applying_a_frame_sets_icon_then_title_and_drops_failures)
{
    RgbaFrame const icon { 1, 1, { 9, 9, 9, 255 } };
    apply_menu_bar_pet_frame(*app, { icon, std::string("Tindrel") });
    ASSERT_EQ(app->fake_tray->icons.size(), 1u);
    EXPECT_EQ(app->fake_tray->icons[0], icon);
    EXPECT_EQ(app->fake_tray->titles.back(), "Tindrel");

    app->fake_tray->fail = true;
    apply_menu_bar_pet_frame(*app, { icon, std::string() }); // nothing to see, nothing thrown
    app->fake_tray->fail = false;
    app->has_tray = false;
    apply_menu_bar_pet_frame(*app, { icon, std::string() });
    EXPECT_EQ(app->fake_tray->icons.size(), 1u);
}

// Setup counts as an interaction, so the time until an idle pet falls asleep runs from the start
// of the app.
TEST_F(MenuBarPet, setup_shows_the_idle_pet_with_the_product_name)
{
    ASSERT_TRUE(setup_menu_bar_pet(*app, settings::PetSpecies::Fox, T));
    EXPECT_EQ(LAST_MENU_BAR_INTERACTION_MS.load(), T);
    ASSERT_EQ(app->fake_tray->titles.size(), 1u);
    EXPECT_EQ(app->fake_tray->titles[0], "Tindrel");
    ASSERT_EQ(app->fake_tray->icons.size(), 1u);
    EXPECT_EQ(app->fake_tray->icons[0], small_pet(settings::PetSpecies::Fox, PetBehavior::Idle, 0));
}

// A missing tray is accepted and the interaction is still recorded, but an error from an existing
// tray is returned, unlike in apply_menu_bar_pet_frame.
TEST_F(MenuBarPet, setup_without_a_tray_succeeds_and_a_failing_tray_is_answered)
{
    app->has_tray = false;
    EXPECT_TRUE(setup_menu_bar_pet(*app, settings::PetSpecies::Fox, T));
    EXPECT_EQ(LAST_MENU_BAR_INTERACTION_MS.load(), T);
    app->has_tray = true;
    app->fake_tray->fail = true;
    auto result = setup_menu_bar_pet(*app, settings::PetSpecies::Fox, T);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "tray title failed");
}

// The returned wait is also the divisor of the frame counter, T / 299 here, so successive passes
// advance the animation by about one frame.
TEST_F(MenuBarPet, pass_on_an_idle_timer_shows_the_idle_pet_titled_tindrel)
{
    settings::AppSettings settings;
    settings.pet_species = settings::PetSpecies::Rabbit;
    settings.pet_speed = 100;
    auto const sleep = menu_bar_pet_pass(*app, reader_of(settings), T);
    EXPECT_EQ(sleep, 299ms);
    ASSERT_EQ(app->fake_tray->icons.size(), 1u);
    uint64_t const counter = pet_frame_counter(T, 299ms);
    EXPECT_EQ(app->fake_tray->icons[0], small_pet(settings::PetSpecies::Rabbit, PetBehavior::Idle, counter));
    EXPECT_EQ(app->fake_tray->titles[0], "Tindrel");
}

// Width 78 is 36 for the walk, 4 of space and 38 of text, hence accent columns 40 to 77.
TEST_F(MenuBarPet, pass_on_a_running_focus_phase_walks_with_the_countdown)
{
    start_focus();
    settings::AppSettings settings;
    settings.pixel_theme = settings::PixelTheme::Neon;
    auto const sleep = menu_bar_pet_pass(*app, reader_of(settings), T);
    EXPECT_EQ(sleep, 195'500us);
    ASSERT_EQ(app->fake_tray->icons.size(), 1u);
    RgbaFrame const& icon = app->fake_tray->icons[0];
    EXPECT_EQ(icon.width, 78u);
    EXPECT_EQ(columns_of(icon, theme_accent(settings::PixelTheme::Neon)), std::make_pair(40u, 77u));
    EXPECT_EQ(app->fake_tray->titles[0], "");
    // The same frame for square trays: the countdown as the label, the time inside the square.
    ASSERT_EQ(app->fake_tray->looks.size(), 1u);
    TrayLook const& look = app->fake_tray->looks[0];
    EXPECT_EQ(look.label, std::optional<std::string>("25:00"));
    EXPECT_EQ(look.tooltip, "Focus \u00b7 25:00 left");
    // Columns 5 to 18 are 14 wide and leave 5 free on each side of the 24-pixel square.
    EXPECT_EQ(
        columns_of(look.square_icon(24, true), theme_accent(settings::PixelTheme::Neon)), std::make_pair(5u, 18u));
}

// An explicit language wins. With System, the desktop's list decides: "zh-CN" ahead of "en" gives
// Chinese, and "en-GB" gives English. Each pass gets a new reader, since a reader holds a copy.
TEST_F(MenuBarPet, tooltip_speaks_the_settings_language_or_the_desktops)
{
    start_focus();
    settings::AppSettings settings;
    settings.language = settings::AppLanguage::Zh;
    menu_bar_pet_pass(*app, reader_of(settings), T);
    settings.language = settings::AppLanguage::System;
    app->desktop.languages = { "zh-CN", "en" };
    menu_bar_pet_pass(*app, reader_of(settings), T);
    app->desktop.languages = { "en-GB" };
    menu_bar_pet_pass(*app, reader_of(settings), T);
    ASSERT_EQ(app->fake_tray->looks.size(), 3u);
    EXPECT_EQ(app->fake_tray->looks[0].tooltip, "\u4e13\u6ce8 \u00b7 \u5269\u4f59 25:00");
    EXPECT_EQ(app->fake_tray->looks[1].tooltip, "\u4e13\u6ce8 \u00b7 \u5269\u4f59 25:00");
    EXPECT_EQ(app->fake_tray->looks[2].tooltip, "Focus \u00b7 25:00 left");
}

// Failing settings do not skip the pass: it draws with defaults and still returns a wait, so the
// animation can go on.
TEST_F(MenuBarPet, pass_falls_back_to_tomato_at_speed_50_when_settings_fail)
{
    start_focus();
    auto const sleep = menu_bar_pet_pass(*app, failing_reader, T);
    EXPECT_EQ(sleep, 195'500us);
    uint64_t const counter = pet_frame_counter(T, 195'500us);
    EXPECT_EQ(app->fake_tray->icons.at(0),
        menu_bar_pet_icon_with_countdown(
            settings::PetSpecies::Tomato, PetBehavior::Walk, counter, "25:00", settings::PixelTheme::Tomato));
}

// The focus phase is running, but its state cannot be read, so the pass draws the standing pet, 18
// pixels wide, under the product name.
TEST_F(MenuBarPet, pass_without_a_readable_timer_shows_no_countdown)
{
    start_focus();
    app->timer_state().engine.poison();
    menu_bar_pet_pass(*app, builtin_settings_reader, T);
    EXPECT_EQ(app->fake_tray->icons.at(0).width, 18u);
    EXPECT_EQ(app->fake_tray->titles.at(0), "Tindrel");
}

TEST_F(MenuBarPet, animation_steps_on_the_main_thread_once_per_frame_duration)
{
    uint64_t now = T;
    // The clock is captured by reference, so raising now moves the animation's time. Starting only
    // posts the first step; nothing is drawn until the loop runs it.
    start_menu_bar_pet_animation(app, builtin_settings_reader, [&] { return now; });
    EXPECT_TRUE(app->fake_tray->icons.empty()) << "the first step waits for the loop";
    EXPECT_EQ(app->run_posted(), 1u);
    ASSERT_EQ(app->fake_tray->icons.size(), 1u);

    std::vector<std::chrono::nanoseconds> delays;
    for (int step = 0; step < 3; ++step) {
        now += 600;
        // The click at T + 600 keeps the pet happy until T + 2'000, which covers the steps at T +
        // 600, T + 1'200 and T + 1'800. The first delay is still the idle 529 ms, because it was
        // queued before the click.
        if (step == 0)
            record_pet_click(now);
        auto const delay = app->run_next_delayed();
        ASSERT_TRUE(delay);
        delays.push_back(*delay);
    }
    // Idle at speed 50, then happy after the click: each step waits for the duration of the frame before it.
    EXPECT_EQ(delays, (std::vector<std::chrono::nanoseconds> { 529ms, 172'500us, 172'500us }));
    EXPECT_EQ(app->fake_tray->icons.size(), 4u);
    // A step queues its successor only when it runs, so steps cannot pile up.
    EXPECT_EQ(app->delayed.size(), 1u) << "always exactly one step ahead";
}

TEST_F(MenuBarPet, animation_ends_when_the_loop_refuses_its_next_step)
{
    start_menu_bar_pet_animation(app, builtin_settings_reader, [] { return T; });
    app->run_posted();
    // The second step is already queued when posting starts to fail, so it still runs and draws.
    // Its own successor is refused and not tried again, which ends the animation.
    app->fail_post = true;
    ASSERT_TRUE(app->run_next_delayed());
    EXPECT_EQ(app->fake_tray->icons.size(), 2u) << "the step itself still draws";
    EXPECT_FALSE(app->run_next_delayed()) << "no step after a refused one";

    auto refused = FakeApp::create();
    refused->fail_post = true;
    start_menu_bar_pet_animation(refused, builtin_settings_reader, [] { return T; });
    EXPECT_TRUE(refused->delayed.empty());
    EXPECT_TRUE(refused->fake_tray->icons.empty());
}

// The click opens the happy window and then draws frame 0 itself; the test never runs the loop.
// The countdown stays beside the pet because the timer is still running.
TEST_F(MenuBarPet, a_tray_click_shows_the_happy_pet_at_once)
{
    start_focus();
    settings::AppSettings settings;
    settings.pet_species = settings::PetSpecies::Pig;
    trigger_menu_bar_pet_happy(*app, reader_of(settings), T);
    EXPECT_EQ(HAPPY_UNTIL_MS.load(), T + 1'400);
    EXPECT_EQ(LAST_MENU_BAR_INTERACTION_MS.load(), T);
    ASSERT_EQ(app->fake_tray->icons.size(), 1u) << "set directly, not posted";
    EXPECT_EQ(app->fake_tray->icons[0],
        menu_bar_pet_icon_with_countdown(
            settings::PetSpecies::Pig, PetBehavior::Happy, 0, "25:00", settings::PixelTheme::Tomato));
    EXPECT_EQ(app->fake_tray->titles.at(0), "");
    EXPECT_EQ(select_pet_behavior(T + 1'399, std::nullopt), PetBehavior::Happy);
}

// The happy window does not depend on the tray or the settings, so it opens even when nothing can
// be drawn. Once a tray is there, failing settings give the default Tomato pet.
TEST_F(MenuBarPet, a_tray_click_without_tray_or_settings_still_makes_pets_happy)
{
    app->has_tray = false;
    trigger_menu_bar_pet_happy(*app, failing_reader, T);
    EXPECT_EQ(HAPPY_UNTIL_MS.load(), T + 1'400);
    app->has_tray = true;
    trigger_menu_bar_pet_happy(*app, failing_reader, T);
    EXPECT_EQ(app->fake_tray->icons.at(0), small_pet(settings::PetSpecies::Tomato, PetBehavior::Happy, 0));
    EXPECT_EQ(app->fake_tray->titles.at(0), "Tindrel");
}

} // namespace
} // namespace tindrel::window::pet
